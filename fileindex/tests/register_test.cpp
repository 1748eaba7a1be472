// Registration of data files: UPDEINT, ISOPEN/ISCLOSE, descriptions,
// alignment records, kind definitions and the block system's hook.
#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "dindex_fixture.h"
#include "platform/msgbox.h"
#include "velk/exec_info.h"

namespace {

using namespace dindex_test;

// Fills the name field with blanks first, as shorter names must come out padded: "PROGA" is stored
// as "PROGA   ". Neither copy adds a NUL; name must fit the field and user must have at least two
// characters.
void set_program(const char* name, const char* user) {
    velk::runinfo::ProgramBlock& p = velk::runinfo::program();
    std::memset(p.name, ' ', sizeof p.name);
    std::memcpy(p.name, name, std::strlen(name));
    std::memcpy(p.handover, user, 2);
}

// UPDEINT answers 1 when it makes a record and 0 when one exists, whether or not it had to be
// rewritten. The test therefore looks at the record and the database bytes to tell the two apart.
TEST_F(IndexTest, UpdateAfterWriteStampsOnlyChangedFiles) {
    write_file(proj() / "DATA.VLK", "12345");
    open_db();
    set_program("PROGA", "AA");
    EXPECT_EQ(UPDEINT(int16_t{0}, "DATA.VLK", 8), 0);  // taken when the database was made
    write_file(proj() / "NEU.VLK", "abc");
    EXPECT_EQ(UPDEINT(int16_t{0}, "NEU.VLK", 7), 1);
    // Offsets used in the 96-byte record: key at 0 (12 bytes), description at 14 (40), created
    // date at 54, changed date at 58, user at 66 (2), program at 68 (8), kind text at 76 (18) and
    // the project data mark at 94.
    const std::vector<uint8_t> made = read_record(key("NEU.VLK"));
    ASSERT_EQ(made.size(), 96u);
    EXPECT_EQ(size_of(made), 3);
    EXPECT_EQ(field(made, 66, 2), "AA");
    EXPECT_EQ(field(made, 68, 8), "PROGA   ");
    EXPECT_NE(velk::get_le16(&made[54]), 0);  // created date from the folder

    // Unchanged: nothing is written, the last user and program stay.
    const std::vector<uint8_t> file_before = read_bytes(db());
    set_program("PROGB", "BB");
    EXPECT_EQ(UPDEINT(int16_t{0}, "NEU.VLK", 7), 0);
    // Comparing the whole database shows that PROGB left no trace, since a mere call without a
    // changed file must not stamp anything.
    EXPECT_EQ(read_bytes(db()), file_before);
    // Changed: size and stamp follow.
    write_file(proj() / "NEU.VLK", "abcdef");
    EXPECT_EQ(UPDEINT(int16_t{0}, "NEU.VLK", 7), 0);
    const std::vector<uint8_t> changed = read_record(key("NEU.VLK"));
    EXPECT_EQ(size_of(changed), 6);
    EXPECT_EQ(field(changed, 68, 8), "PROGB   ");

    // The database doesn't register itself, and a name with nine characters before the point
    // doesn't fit the 8+3 key.
    EXPECT_EQ(UPDEINT(int16_t{0}, "DATINFO7.DIS", 12), -1);
    EXPECT_EQ(UPDEINT(int16_t{0}, "ABCDEFGHI.X", 11), -1);
    close_db();
    EXPECT_EQ(UPDEINT(int16_t{0}, "NEU.VLK", 7), 0);  // not open: nothing to do
}

TEST_F(IndexTest, DescriptionOfAFileWithoutRecord) {
    open_db();
    char d[40];
    // The buffer is filled with x so that a blanked result can be told from an untouched one: -1
    // (no record) blanks it, -2 (name that does not fit) leaves it alone.
    std::memset(d, 'x', sizeof d);
    EXPECT_EQ(INFOTRD(int16_t{0}, "NONE.DAT", 8, d, 40), -1);
    EXPECT_EQ(std::string(d, 40), std::string(40, ' '));
    std::memset(d, 'x', sizeof d);
    EXPECT_EQ(INFOTRD(int16_t{0}, "TOOLONGNAME.DAT", 15, d, 40), -2);
    EXPECT_EQ(std::string(d, 40), std::string(40, 'x'));  // untouched
    EXPECT_EQ(INFOTWR(int16_t{0}, "NONE.DAT", 8, "Beschreibung", 12), 0);
    const std::vector<uint8_t> r = read_record(key("NONE.DAT"));
    ASSERT_EQ(r.size(), 96u);
    EXPECT_EQ(field(r, 14, 12), "Beschreibung");
    // Not in the folder: created and changed now.
    EXPECT_NE(velk::get_le16(&r[54]), 0);
    EXPECT_EQ(velk::get_le16(&r[54]), velk::get_le16(&r[58]));
    // Both writers, the one for the description and the one for a whole record, refuse the
    // database's own name; the last check shows that no record slipped in.
    EXPECT_EQ(INFOTWR(int16_t{0}, "DATINFO7.DIS", 12, "x", 1), -1);
    uint8_t own[96] = {};
    DIS_SATZINI(own);
    EXPECT_EQ(INFOWR(int16_t{0}, "DATINFO7.DIS", 12, int16_t{0}, own), -1);
    EXPECT_TRUE(read_record(key("DATINFO7.DIS")).empty());
    // A key given as it is.
    EXPECT_EQ(INFOTWR(int16_t{-1}, "KEYED    DAT", 12, "k", 1), 0);
    // The key is the name padded to 9 characters plus the extension, 12 in all. Mode -1 took it
    // ready made, and mode 0 must build the same key from "KEYED.DAT".
    EXPECT_EQ(INFOTRD(int16_t{0}, "KEYED.DAT", 9, d, 40), 0);
}

TEST_F(IndexTest, AlignmentRecords) {
    open_db();
    // The first argument picks the kind: 4 gives flags 16, 0 gives flags 4. The key is a plus sign
    // and the number right-aligned in four places, so 7 becomes "+   7" padded to 12.
    EXPECT_EQ(IAXWR(int16_t{4}, int16_t{1500}, "Gruppe", 6), 0);
    const std::vector<uint8_t> group = read_record("+1500       ");
    ASSERT_EQ(group.size(), 96u);
    EXPECT_EQ(flags_of(group), 16);
    EXPECT_EQ(field(group, 76, 18), "Gruppe f\x81r LPL    ");
    EXPECT_EQ(field(group, 14, 6), "Gruppe");
    EXPECT_EQ(IAXWR(int16_t{0}, int16_t{7}, "", 0), 0);
    EXPECT_EQ(flags_of(read_record("+   7       ")), 4);
    EXPECT_EQ(IAXWR(int16_t{0}, int16_t{2000}, "", 0), -1);
    // An alignment first seen as virtual, then written as an alignment: its
    // kind text follows its kind flags.
    uint8_t blank_record[96] = {};
    DIS_SATZINI(blank_record);
    ASSERT_EQ(INFOWR(int16_t{2}, "", 0, int16_t{9}, blank_record), 0);
    ASSERT_EQ(flags_of(read_record("+   9       ")), 8);
    // Kept now because the next IAXWR replaces the text; it is needed below to show that the text
    // really changed along with the flags.
    const std::string virtual_text = field(read_record("+   9       "), 76, 18);
    EXPECT_EQ(IAXWR(int16_t{0}, int16_t{9}, "", 0), 0);
    const std::vector<uint8_t> nine = read_record("+   9       ");
    EXPECT_EQ(flags_of(nine), 4);
    EXPECT_EQ(field(nine, 76, 18), field(read_record("+   7       "), 76, 18));
    EXPECT_NE(field(nine, 76, 18), virtual_text);

    EXPECT_EQ(DIS_AXINFO(int16_t{7}), 0);
    // The second argument is a bit number and the third its new value. Bits 3 and 0 give 8 + 1 =
    // 9, and clearing bit 3 leaves 1. Without a record, as for 8, both calls answer -1.
    EXPECT_EQ(DIS_AXFLAG(int16_t{7}, int16_t{3}, int16_t{1}), 0);
    EXPECT_EQ(DIS_AXFLAG(int16_t{7}, int16_t{0}, int16_t{1}), 0);
    EXPECT_EQ(DIS_AXINFO(int16_t{7}), 9);
    EXPECT_EQ(DIS_AXFLAG(int16_t{7}, int16_t{3}, int16_t{0}), 0);
    EXPECT_EQ(DIS_AXINFO(int16_t{7}), 1);
    EXPECT_EQ(DIS_AXINFO(int16_t{8}), -1);
    EXPECT_EQ(DIS_AXFLAG(int16_t{8}, int16_t{1}, int16_t{1}), -1);
}

TEST_F(IndexTest, KindDefinitionsByPattern) {
    // INFOINI7.DIS in the system folder: 80-byte definitions, key = extension, blank, name pattern.
    const std::string file = (root_ / "VELK" / "INFOINI7.DIS").string();
    // The length is one more than the path's, so it takes in the NUL that c_str() guarantees. 80
    // is the length of a definition and 12 that of its key.
    const int16_t t = STB_NEU(int16_t{1}, file.c_str(), static_cast<int32_t>(file.size()) + 1, int16_t{80}, int16_t{2},
                              int16_t{12}, int16_t{0}, int16_t{0});
    ASSERT_GT(t, 0);
    // Lays out one definition: key at 0, kind text at 12, flags at 30, program at 32, description
    // template at 40, the rest blank. A failed ASSERT leaves just this lambda, not the test.
    auto define = [&](const char* key12, const char* kind, int16_t flags, const char* program, const char* tmpl) {
        uint8_t d[80];
        std::memset(d, ' ', sizeof d);
        std::memcpy(d, key12, 12);
        std::memcpy(d + 12, kind, std::strlen(kind));
        velk::put_le16(d + 30, static_cast<uint16_t>(flags));
        std::memcpy(d + 32, program, std::strlen(program));
        std::memcpy(d + 40, tmpl, std::strlen(tmpl));
        ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(d)), 0);
    };
    define("KST P??H?T??", "Kostenstelle", 1, "KOSTEN", "Kosten Achse ### Variante ##");
    define("VLK GRA?????", "Gradiente", 1, "GRAD", "Gradiente ### / ##");
    define("VLK LPL?????", "Lageplan", 1, "", "");
    ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);

    open_db();
    // One line only, so the description comes from the template. The # runs take the digits after
    // GRA in turn: 012 becomes " 12" and 03 becomes " 3", giving "Gradiente  12 /  3".
    write_file(proj() / "GRA01203.VLK", "head\n");
    EXPECT_EQ(UPDEINT(int16_t{0}, "GRA01203.VLK", 12), 1);
    std::vector<uint8_t> r = read_record(key("GRA01203.VLK"));
    ASSERT_EQ(r.size(), 96u);
    EXPECT_EQ(field(r, 76, 9), "Gradiente");
    EXPECT_EQ(flags_of(r), 1);
    EXPECT_EQ(field(r, 14, 18), "Gradiente  12 /  3");
    // The definition's program stands until a program stamps the record.
    std::vector<uint8_t> fresh(96);
    DIS_SATZINI(fresh.data());
    // Only the key is filled in, which is enough for DIS_DATART to find the definition and take
    // over its program.
    std::memcpy(fresh.data(), key("GRA01203.VLK").data(), 12);
    EXPECT_EQ(DIS_DATART(fresh.data()), 1);
    EXPECT_EQ(field(fresh, 68, 8), "GRAD    ");
    // An alignment file's second line is its description.
    write_file(proj() / "GRA00101.VLK", "line one\r\n*Achse eins\r\n");
    EXPECT_EQ(UPDEINT(int16_t{0}, "GRA00101.VLK", 12), 1);
    // The second line wins over the template, without its leading star and line end. Its 10
    // characters are padded to the 12 compared.
    EXPECT_EQ(field(read_record(key("GRA00101.VLK")), 14, 12), "Achse eins  ");

    // P??H?T??.KST matches P12H3T45 KST.
    uint8_t def[80];
    const std::string k = key("P12H3T45.KST");
    EXPECT_GT(DIS_INFOINI(k.data(), 12, def), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(def + 12), 12), "Kostenstelle");
    EXPECT_EQ(DIS_EXIINI("P12H3T45.KST", 12), 1);
    // X stands where the pattern asks for H, and a letter outside the question marks must match
    // exactly.
    EXPECT_EQ(DIS_EXIINI("P12X3T45.KST", 12), 0);
    EXPECT_EQ(DIS_EXIINI("OTHER.TXT", 9), 0);
}

TEST_F(IndexTest, OpenAndCloseRegisterTheFile) {
    open_db();
    const int16_t binary = 1;
    const int16_t rw = 2;
    const int16_t h = ISOPEN(binary, "bin.dat", 7, rw);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(stdfs::exists(proj() / "BIN.DAT") || stdfs::exists(proj() / "bin.dat"));
    EXPECT_EQ(ISCLOSE(h), 0);
    EXPECT_EQ(ISCLOSE(h), -1);  // not open any more
    EXPECT_EQ(read_record(key("BIN.DAT")).size(), 96u);

    // Mode 0 opens a text file and hands out a unit number for rt::write, here between 101 and
    // 200, where binary mode gives a handle.
    const int16_t unit = ISOPEN(int16_t{0}, "list.txt", 8, int16_t{0});
    EXPECT_GE(unit, 101);
    EXPECT_LE(unit, 200);
    EXPECT_EQ(rt::write(unit, "(A)", {rt::arg("zeile")}), 0);
    EXPECT_EQ(ISCLOSE(unit), 0);
    const std::vector<uint8_t> r = read_record(key("LIST.TXT"));
    ASSERT_EQ(r.size(), 96u);
    EXPECT_EQ(size_of(r), 7);  // "zeile" and CR LF

    // Bit 4: the record is left alone at close.
    const int16_t quiet = ISOPEN(int16_t{1 | 4}, "quiet.dat", 9, rw);
    ASSERT_GT(quiet, 0);
    EXPECT_EQ(ISCLOSE(quiet), 0);
    EXPECT_TRUE(read_record(key("QUIET.DAT")).empty());
    EXPECT_EQ(ISOPEN(binary, "", 0, rw), -1);
}

TEST_F(IndexTest, OpenNeverEmptiesAFileItCannotOpen) {
    write_file(proj() / "HELD.DAT", "precious");
    open_db();
    plat::OpenSpec exclusive;
    exclusive.access = plat::Access::kReadWrite;
    exclusive.share = plat::Share::kNone;
    // Held without sharing, so ISOPEN can't get the file. It must fail and leave the 8 bytes of
    // "precious" in place; the holder is closed first so that they can be read back.
    const int32_t other = plat::file_open((proj() / "HELD.DAT").string(), exclusive);
    ASSERT_GT(other, 0);
    EXPECT_EQ(ISOPEN(int16_t{1}, "HELD.DAT", 8, int16_t{0x42}), -1);
    plat::file_close(other);
    EXPECT_EQ(read_bytes(proj() / "HELD.DAT").size(), 8u);
}

TEST_F(IndexTest, FullOpenFileTableRefusesBeforeOpening) {
    open_db();
    std::vector<int16_t> handles;
    // 128 open files fill the table. Bit 4 in the mode keeps the closes from making 128 records.
    for (int i = 0; i < 128; ++i) {
        char name[13];
        std::snprintf(name, sizeof name, "F%03d.DAT", i);
        const int16_t h = ISOPEN(int16_t{1 | 4}, name, 8, int16_t{2});
        ASSERT_GT(h, 0) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(ISOPEN(int16_t{1}, "EXTRA.DAT", 9, int16_t{2}), -1);
    // The refusal must come before the file is created, otherwise each failed call would leave an
    // empty file behind.
    EXPECT_FALSE(stdfs::exists(proj() / "EXTRA.DAT"));
    for (int16_t h : handles) EXPECT_EQ(ISCLOSE(h), 0);
}

TEST_F(IndexTest, AskedDescriptionIsWrittenAtOpen) {
    open_db();
    // The asker gets the name as 12 blank-padded characters and fills the description in place. 0
    // accepts it, while the 9 used further down cancels. The 12 characters are copied without a
    // NUL.
    dindex::set_description_asker([](const char* name, char* description) -> int16_t {
        EXPECT_EQ(std::string(name, 12), "ASKED.DAT   ");
        std::memcpy(description, "vom Benutzer", 12);
        return 0;
    });
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "asked.dat", 9, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_EQ(field(read_record(key("ASKED.DAT")), 14, 12), "vom Benutzer");
    ISCLOSE(h);
    // Cancelled: no record at open, made at close.
    dindex::set_description_asker([](const char*, char*) -> int16_t { return 9; });
    const int16_t h2 = ISOPEN(int16_t{1 | 0x10}, "later.dat", 9, int16_t{2});
    EXPECT_TRUE(read_record(key("LATER.DAT")).empty());
    ISCLOSE(h2);
    EXPECT_EQ(read_record(key("LATER.DAT")).size(), 96u);
}

TEST_F(IndexTest, BlockSystemWritesAreRegistered) {
    open_db();
    block::blocks_reset();
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    const char name[] = "BLOCKS.DAT";
    const int16_t set = BLKDAUF(int16_t{3}, name, sizeof name - 1);
    ASSERT_GT(set, 0);
    const std::string data = "block data";
    ASSERT_EQ(BLK_DSHR(set, int32_t{0}, velk::to_addr(data.data()), static_cast<int16_t>(data.size())),
              static_cast<int16_t>(data.size()));
    EXPECT_EQ(BLKDZU(int16_t{3}, set), 0);
    block::blocks_reset();
    const std::vector<uint8_t> r = read_record(key("BLOCKS.DAT"));
    ASSERT_EQ(r.size(), 96u);
    // Compared with the real file size and not with the 10 bytes written, as the test makes no
    // claim about what else the block system stores in the file.
    EXPECT_EQ(size_of(r), static_cast<int32_t>(stdfs::file_size(proj() / "BLOCKS.DAT")));
}

TEST_F(IndexTest, ReadOnlyNoticeIsThisLibrarysText) {
    // Boxes recorded earlier would spoil the count of exactly one below.
    plat::clear_recorded_boxes();
    write_file(proj() / "RO.DAT", "x");
    stdfs::permissions(proj() / "RO.DAT",
                       stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write,
                       stdfs::perm_options::remove);
    open_db();
    const int16_t h = ISOPEN(int16_t{1}, "RO.DAT", 6, int16_t{2});
    // A read-only file is still handed out although read and write access was asked for; the user
    // just gets the notice.
    ASSERT_GT(h, 0);
    ISCLOSE(h);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].text.substr(0, 34), "Die Datei RO.DAT ist schreibgesch\x81");
}

}  // namespace

namespace {

using namespace dindex_test;

TEST_F(IndexTest, ProjectDataFileMark) {
    open_db();
    EXPECT_EQ(UPDEINTPRD(int16_t{1}, "PRDLIST.DAT", 11), 0);
    std::vector<uint8_t> r = read_record(key("PRDLIST.DAT"));
    ASSERT_EQ(r.size(), 96u);
    // The mark is a 16-bit value: -1 when set by a first argument of 1, 0 when cleared.
    EXPECT_EQ(velk::get_i16(&r[94]), -1);
    EXPECT_EQ(UPDEINTPRD(int16_t{0}, "PRDLIST.DAT", 11), 0);
    EXPECT_EQ(velk::get_i16(&read_record(key("PRDLIST.DAT"))[94]), 0);
    // A name that doesn't begin with PRD is refused. With the database closed the answer is -1 as
    // well, unlike UPDEINT, which gives 0 there.
    EXPECT_EQ(UPDEINTPRD(int16_t{1}, "LIST.DAT", 8), -1);
    close_db();
    EXPECT_EQ(UPDEINTPRD(int16_t{1}, "PRDLIST.DAT", 11), -1);
}

TEST_F(IndexTest, IndexFlagsAndCopyIntoATable) {
    open_db();
    for (const char* n : {"A.DAT", "B.DAT"}) ASSERT_EQ(INFOTWR(int16_t{0}, n, 5, "d", 1), 0);
    const std::string a = key("A.DAT"), b = key("B.DAT");
    int16_t number = 0, flags = 0;
    // The low part of the first argument picks the operation (0 set, 1 or, 2 and), and 0x100
    // extends it to every entry. A.DAT goes from 2 to 2 | 0x40, then to 5, then to 5 & 4 = 4.
    EXPECT_EQ(DIS_LFLAG(int16_t{1}, a.data(), 12, int16_t{0x40}), 0);  // or, one entry
    ASSERT_EQ(DIS_LSUCH(a.data(), 12, number, flags), 0);
    EXPECT_EQ(flags, 2 | 0x40);
    EXPECT_EQ(DIS_LFLAG(int16_t{0x100}, "", 0, int16_t{5}), 0);  // set, every entry
    ASSERT_EQ(DIS_LSUCH(b.data(), 12, number, flags), 0);
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(DIS_LFLAG(int16_t{0x102}, "", 0, int16_t{4}), 0);  // and, every entry
    ASSERT_EQ(DIS_LSUCH(a.data(), 12, number, flags), 0);
    EXPECT_EQ(flags, 4);
    EXPECT_EQ(flags_of(read_record(a)), 2);  // the records keep theirs

    // The target has the record length 96 and key length 12 of the database records; after the
    // copy it must report 2, one for each file.
    const int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{96}, int16_t{2}, int16_t{12}, int16_t{0}, int16_t{0});
    ASSERT_GT(t, 0);
    DIS_LISTEXT(t);
    EXPECT_EQ(STB_INFO(t, int16_t{7}), 2);
    STB_ZU(int16_t{0}, t);
}

}  // namespace

namespace {

using namespace dindex_test;

// A record whose read fails is no "none": the reader says so, and no writer
// makes a new record over it (its description, dates and user stay).
TEST_F(IndexTest, ARecordThatCannotBeReadIsNotWrittenOver) {
    write_file(proj() / "OLD.DAT", "1234");
    open_db();
    ASSERT_EQ(INFOTWR(int16_t{0}, "OLD.DAT", 7, "Alte Daten", 10), 0);
    ASSERT_EQ(IAXWR(int16_t{4}, int16_t{7}, "Achse sieben", 12), 0);
    ASSERT_EQ(UPDEINTPRD(int16_t{0}, "PRDA.DAT", 8), 0);
    char d[40];
    EXPECT_EQ(dindex::read_description(int16_t{0}, "NONE.DAT", 8, d, 40), -1);
    // Pairs a name for the failure message with a call. The lambdas capture nothing, so they
    // convert to plain function pointers and use literals for everything they need.
    struct Case {
        const char* what;
        int16_t (*call)();
    } cases[] = {
        {"INFOTWR", [] { return INFOTWR(int16_t{0}, "OLD.DAT", 7, "", 0); }},
        {"UPDEINT",
         [] {
             // Growing from 4 to 6 bytes forces UPDEINT past its unchanged check. This write
             // doesn't use up the armed fault, which is bound to DATINFO7.DIS.
             write_file("OLD.DAT", "123456");  // changed: the record would be written
             return UPDEINT(int16_t{0}, "OLD.DAT", 7);
         }},
        {"UPDEINTPRD", [] { return UPDEINTPRD(int16_t{1}, "PRDA.DAT", 8); }},
        {"IAXWR", [] { return IAXWR(int16_t{0}, int16_t{7}, "", 0); }},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that the byte comparison covers just the one writer that
        // met the failed read.
        const std::vector<uint8_t> before = read_bytes(db());
        // The next read of the database is the record's.
        plat::io_fail_arm(1, plat::IoFault::kRead, "DATINFO7.DIS");
        EXPECT_LT(c.call(), 0) << c.what;
        plat::io_fail_disarm();
        EXPECT_EQ(read_bytes(db()), before) << c.what;
    }
    plat::io_fail_arm(1, plat::IoFault::kRead, "DATINFO7.DIS");
    std::memset(d, 'x', sizeof d);
    // read_description tells a failed read (kUnreadable) from a missing record (-1), and it blanks
    // the buffer in both cases.
    EXPECT_EQ(dindex::read_description(int16_t{0}, "OLD.DAT", 7, d, 40), dindex::kUnreadable);
    EXPECT_EQ(std::string(d, 40), std::string(40, ' '));
    // Armed again because the previous call used up the single fault. INFOTRD folds the failure
    // into its -1.
    plat::io_fail_arm(1, plat::IoFault::kRead, "DATINFO7.DIS");
    EXPECT_EQ(INFOTRD(int16_t{0}, "OLD.DAT", 7, d, 40), -1) << "its answers stay those of the interface";
    plat::io_fail_disarm();
    EXPECT_EQ(dindex::read_description(int16_t{0}, "OLD.DAT", 7, d, 40), 0);
    EXPECT_EQ(std::string(d, 10), "Alte Daten");
    // With a positive first argument the name is not used: 7 reads the description of alignment 7.
    EXPECT_EQ(dindex::read_description(int16_t{7}, "", 0, d, 40), 0);
    EXPECT_EQ(std::string(d, 12), "Achse sieben");
}

}  // namespace
