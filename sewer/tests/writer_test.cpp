// The network file writer of the imports: entries, keys, values, line
// breaks, catchment areas and the replacing of the network file.
#include "kanal/writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "kanal/reader.h"
#include "alloc_walk.h"
#include "kanal_fixture.h"
#include "velk/cnf.h"

namespace {

namespace stdfs = std::filesystem;
using kanal_test::KanalScreen;

// Drives the network file writer as an import does: writer_begin(), head, project and network,
// then manholes and pipes, and writer_finish() to keep or drop the result. Most tests then compare
// the lines of KAN00300.VLK, one reads the file back through KANEIN. The block layer, the
// configuration and the working directory are shared by the whole process, so SetUp() puts them
// into a known state and TearDown() resets them. The helpers build records that are complete
// enough to be written, and a test changes only the fields it is about.
class KanalWriter : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        KANVER1(int16_t{0});
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(dir_);
        CNF_RESET();
        // The area created here is the one set_import_flags() writes to, so it has to come after
        // the reset.
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        K_PROJI(0, project_);
        std::memset(header_.NTEXT, ' ', sizeof header_.NTEXT);
        VS_INI(0, header_);
        header_.FLAG = 1 + 32;  // manholes from the file, inverts at the centre
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with the writer still open. Dropping its output
        // comes first, while the working directory is still dir_ and the block layer is still up.
        kanal::writer_finish(false);
        CNF_RESET();
        KANVER1(int16_t{0});
        stdfs::current_path(old_cwd_);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    // The file of network 3 as written: its lines.
    static std::vector<std::string> lines() {
        // Binary mode shows the line ends as they are on disk; the \r is then taken off by hand. A
        // missing file gives an empty list.
        std::ifstream in("KAN00300.VLK", std::ios::binary);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    // Each of the three calls after writer_begin() adds three lines, so the first entry of a test
    // starts at index 9.
    void begin(int16_t origin) {
        kanal::writer_begin(3, origin);
        SC_KOPF(0);
        SC_PROJEKT(0, project_);
        SC_NETZ(3, header_, "Testnetz", 8);
    }
    // The start node repeats the manhole's own name. An end node of "$$END" marks the last
    // manhole, otherwise it stays blank. The name must fit into SKNOT, as it is copied without a
    // length check.
    static IS manhole(const char* name, bool end) {
        IS r;
        IS_INI(0, r);
        std::memset(r.SKNOT, ' ', sizeof r.SKNOT);
        std::memcpy(r.SKNOT, name, std::strlen(name));
        std::memcpy(r.AKNOT, r.SKNOT, sizeof r.AKNOT);
        std::memset(r.EKNOT, ' ', sizeof r.EKNOT);
        if (end) std::memcpy(r.EKNOT, "$$END", 5);
        r.OKD = 105.5f;
        r.R1 = 10;
        r.H1 = 20;
        return r;
    }
    // A pipe is the record of its upper manhole with the end node filled in, so the same record
    // can be given to both SC_SCHACHT and SC_HALTUNG.
    static IS pipe(const char* a, const char* b) {
        IS r = manhole(a, false);
        std::memset(r.EKNOT, ' ', sizeof r.EKNOT);
        std::memcpy(r.EKNOT, b, std::strlen(b));
        r.SA = 101;
        r.SE = 100.5f;
        r.LENEIN = 50;
        r.HPROF = 300;
        return r;
    }
    static void set_import_flags(int16_t flags) {
        uint8_t record[80] = {};
        // The flags lie at byte 2 of an 80-byte record whose other bytes are zero. Each call
        // replaces the whole record, so flags of an earlier case do not linger.
        std::memcpy(record + 2, &flags, 2);
        ASSERT_GE(CNF_SHR(int16_t{2}, int16_t{11800}, velk::to_addr(record), int16_t{80}), 0);
    }
    static std::string stars() { return std::string(80, '*'); }

    K_PROJ project_;
    VS header_;
    stdfs::path old_cwd_;
};

TEST_F(KanalWriter, ProjectAndNetworkOnly) {
    begin(kanal::kFlut);
    ASSERT_TRUE(kanal::writer_finish(true));
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 9u);
    // Only the first 80 characters are compared here, so this check says nothing about what may
    // follow the stars.
    EXPECT_EQ(l[0].substr(0, 80), stars());
    EXPECT_EQ(l[1].substr(0, 13), "***  Version ");
    EXPECT_NE(l[1].find("Datei KAN00300.VLK"), std::string::npos);
    EXPECT_EQ(l[2].substr(0, 80), stars());
    EXPECT_EQ(l[3], "PROJ");
    EXPECT_EQ(l[4], "PNUM=\" \",PTEX=\" \",AGEB=\" \"") << "blank values are a quoted blank";
    EXPECT_EQ(l[5].substr(0, 80), stars());
    EXPECT_EQ(l[6], "NETZ");
    // DHER follows the origin passed to begin(). SHER and SOHL come from the bits 1 and 32 that
    // SetUp() puts into header_.FLAG.
    EXPECT_EQ(l[7], "SHER=\"KAN-DATEI\",DHER=\"FLUT\",NTEX=\"Testnetz\",SOHL=\"MITTE\"");
    EXPECT_EQ(l[8].substr(0, 80), stars());
}

// Work memory refused while the head, project or network lines are made:
// the file is never put in place (the old network file stays), and no
// exception reaches a writer routine's guard.
TEST_F(KanalWriter, RefusedMemoryKeepsTheOldFile) {
    const int64_t allocations =
        plat_test::allocation_walk([&] { std::ofstream("KAN00300.VLK", std::ios::binary) << "alt\r\n"; },
                                   [&] {
                                       begin(kanal::kFlut);
                                       return int64_t{kanal::writer_finish(true) ? 1 : 0};
                                   },
                                   [&](const plat_test::AllocStep& step, int64_t kept) {
                                       for (const char* r : {"SC_KOPF", "SC_PROJEKT", "SC_NETZ"})
                                           if (step.guarded > 0) {
                                               EXPECT_STRNE(velk::guard_last_routine(), r);
                                           }
                                       // There is no state in between: either all nine lines are
                                       // there or the old file is untouched.
                                       if (kept == 1) {
                                           EXPECT_EQ(lines().size(), 9u);
                                       } else {
                                           EXPECT_EQ(lines(), std::vector<std::string>{"alt"});
                                       }
                                   });
    // Without this check the test would also pass if no allocation had been met at all.
    EXPECT_GT(allocations, 0);
}

TEST_F(KanalWriter, LongValuesWrapBeforeColumnEighty) {
    kanal::writer_begin(3, kanal::kFlut);
    SC_KOPF(0);
    char line[80];
    // KPOS gathers the values in this buffer from call to call, so it starts blank and must be the
    // same one throughout the loop and in ENDZEILE.
    std::memset(line, ' ', sizeof line);
    for (int i = 0; i < 12; ++i) {
        // The values are 16 to 43 characters long, so the breaks fall at different columns.
        const std::string v = "Wert " + std::to_string(i) + std::string(10 + 3 * i % 30, 'x');
        KPOS(int16_t{0}, int16_t{20}, int16_t{4}, v.data(), static_cast<int32_t>(v.size()), line, sizeof line);
    }
    // Writes out what is still waiting in the buffer and closes the entry with a single star.
    ENDZEILE(int16_t{1}, line, sizeof line);
    ASSERT_TRUE(kanal::writer_finish(true));
    const std::vector<std::string> l = lines();
    ASSERT_GT(l.size(), 6u);
    int values = 0;
    // No project or network was written, so the entry begins right after the three head lines. The
    // comma at a break is dropped, and the count of keys shows that no value got lost there.
    for (size_t i = 3; i < l.size(); ++i) {
        EXPECT_LE(l[i].size(), 79u) << l[i];
        EXPECT_NE(l[i].back(), ',') << l[i];
        for (size_t at = l[i].find("STRA="); at != std::string::npos; at = l[i].find("STRA=", at + 1)) ++values;
    }
    EXPECT_EQ(values, 12);
    EXPECT_EQ(l.back(), "*");
}

TEST_F(KanalWriter, ManholeEntries) {
    struct Case {
        int16_t origin, import_flags;
        const char* name;
        bool end;
        const char *keyword, *params, *close;
    };
    // The keyword depends on origin and name together: "B#1" becomes BAUW for kZeit but stays SCHA
    // for kFlut. The import flags 64 + 128 turn SLAE=1000, SWAN=0 into SLAE=-1, SWAN=120; the 800
    // set in the loop appears in neither. The last manhole closes with a row of stars, another one
    // with a single star.
    const Case cases[] = {
        {kanal::kFlut, 0, "S1", true, "SCHA S1,105.500",
         "RECH=10.000,HOCH=20.000,STYP=\"T\",SLAE=1000,SWAN=0,SFUN=0.000", "stars"},
        {kanal::kFlut, 64 + 128, "S2", false, "SCHA S2,105.500",
         "RECH=10.000,HOCH=20.000,STYP=\"T\",SLAE=-1,SWAN=120,SFUN=0.000", "*"},
        {kanal::kZeit, 0, "B#1", true, "BAUW B#1,105.500",
         "RECH=10.000,HOCH=20.000,STYP=\"0\",SLAE=1000,SWAN=0,SFUN=0.000", "stars"},
        {kanal::kFlut, 0, "B#1", true, "SCHA B#1,105.500",
         "RECH=10.000,HOCH=20.000,STYP=\"T\",SLAE=1000,SWAN=0,SFUN=0.000", "stars"},
    };
    for (const Case& c : cases) {
        set_import_flags(c.import_flags);
        begin(c.origin);
        IS r = manhole(c.name, c.end);
        std::memcpy(r.STYP, "T", 1);
        r.SLANG = 800;  // whatever the import delivered
        SC_SCHACHT(0, r);
        ASSERT_TRUE(kanal::writer_finish(true));
        const std::vector<std::string> l = lines();
        ASSERT_EQ(l.size(), 12u) << c.name;
        EXPECT_EQ(l[9], c.keyword);
        EXPECT_EQ(l[10], c.params);
        // Two characters are taken for the single star, so that a row of stars, which would begin
        // with "**", does not pass.
        EXPECT_EQ(l[11].substr(0, std::string(c.close) == "*" ? 2 : 80), std::string(c.close) == "*" ? "*" : stars());
    }
}

TEST_F(KanalWriter, PipeWithItsCatchmentAreas) {
    // Two further areas in the area file, from byte 16 on.
    const int16_t set = BLKDAUF(int16_t{1}, "FLU00300.FLA", 12);
    ASSERT_GT(set, 0);
    uint8_t records[48] = {};
    // A record is 16 bytes: name in 0 to 4, area at 5, paved share at 9, people at 11, the rest
    // zero. The numbers lie at odd offsets, hence memcpy.
    for (int i = 0; i < 3; ++i) {
        uint8_t* r = records + 16 * i;
        const std::string n = "F" + std::to_string(i + 1);
        std::memcpy(r, (n + "    ").data(), 5);
        const float area = 1.5f * static_cast<float>(i);
        const int16_t paved = static_cast<int16_t>(10 * i), people = static_cast<int16_t>(i);
        std::memcpy(r + 5, &area, 4);
        std::memcpy(r + 9, &paved, 2);
        std::memcpy(r + 11, &people, 2);
    }
    ASSERT_EQ(BLK_DSHR(set, int32_t{0}, velk::to_addr(records), int16_t{48}), 48);
    // The set is given back before the writer needs the area file.
    ASSERT_EQ(BLKDZU(int16_t{3}, set), 0);

    set_import_flags(256);
    begin(kanal::kFlut);
    IS r = pipe("A", "B");
    r.PKZ = 1;
    std::memcpy(r.FLNR, "F0   ", 5);
    r.FLGR = 2.25f;
    r.FLBEF = 45;
    r.FLEW = 12;
    // Area 1 comes from the pipe record itself. The two further ones start at byte 16, which skips
    // record F1 and yields F2 and F3 as areas 2 and 3.
    r.FLANZ = 2;
    r.FLPOS = 16;
    SC_HALTUNG(0, r);
    // A pipe without areas still gets one area entry, with a blank number and zeros.
    IS none = pipe("B", "C");
    SC_HALTUNG(0, none);
    ASSERT_TRUE(kanal::writer_finish(true));
    const std::vector<std::string> l = lines();
    std::string all;
    for (const std::string& s : l) all += s + "\n";
    EXPECT_NE(all.find("HALT A,B,101.000,100.500\n"), std::string::npos) << all;
    EXPECT_NE(all.find(",PKZ =1\n"), std::string::npos) << all;
    // The profile height is 300, so the wall is 30.
    EXPECT_NE(all.find("RWAN=30"), std::string::npos) << "pipe wall a tenth of the profile height";
    EXPECT_NE(all.find("\n1NRFL=\"F0\",1FLAE=2.250,1BEFE=45,1EINW=12\n"), std::string::npos);
    EXPECT_NE(all.find("\n2NRFL=\"F2\",2FLAE=1.500,2BEFE=10,2EINW=1\n3NRFL=\"F3\",3FLAE=3.000,3BEFE=20,3EINW=2\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\n1NRFL=\" \",1FLAE=0.000,1BEFE=0,1EINW=0\n"), std::string::npos) << "a pipe without areas";
    EXPECT_NE(all.find("HALT B,C,"), std::string::npos);
}

TEST_F(KanalWriter, FileReplacedOnlyWhenKept) {
    std::ofstream("KAN00300.VLK", std::ios::binary) << "alt\r\n";
    begin(kanal::kFlut);
    IS a = manhole("A", false);
    SC_SCHACHT(0, a);
    EXPECT_FALSE(kanal::writer_finish(false));
    ASSERT_EQ(lines(), std::vector<std::string>{"alt"}) << "a failed import leaves the old file";
    // The new lines go to a file of this name first; dropping the import must remove it as well.
    EXPECT_FALSE(stdfs::exists("KAN00300.VL$"));

    header_.FLAG = 1 + 2;
    begin(kanal::kZeit);
    // One record serves as manhole A and as the pipe from A to B. With the end manhole B that
    // makes the two records counted at the end.
    IS p = pipe("A", "B");
    SC_SCHACHT(0, p);
    SC_HALTUNG(0, p);
    IS b = manhole("B", true);
    SC_SCHACHT(0, b);
    EXPECT_TRUE(kanal::writer_finish(true));
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 3;
    int16_t status = -1;
    KANEIN(kanal::kReadCheck, h, status);
    EXPECT_EQ(status, 0) << "the written file reads back";
    EXPECT_EQ(+h.NSATZ, 2);
}

// What the reader would refuse is still written as it comes out, but the
// file does not take the network file's place.
TEST_F(KanalWriter, FileTheReaderWouldRefuseKeepsTheOldOne) {
    struct Case {
        const char* what;
        void (*change)(IS& first, IS& second, IS& end);
    };
    // The unchanged case must succeed, which shows that a refusal comes from the one change. A
    // length of 1.0E9 does not fit its number field. The lower-case "a" still counts as manhole A,
    // so that pipe would end where it starts.
    const Case cases[] = {
        {"good", [](IS&, IS&, IS&) {}},
        {"length of 1.0E9", [](IS& a, IS&, IS&) { a.LENEIN = 1.0e9; }},
        {"quote in the street", [](IS& a, IS&, IS&) { std::memcpy(a.STR, "Am \"Berg\"", 10); }},
        {"comma in a manhole", [](IS& a, IS&, IS&) { std::memcpy(a.EKNOT, "B,1", 3); }},
        {"pipe twice", [](IS& a, IS& b, IS&) { std::memcpy(b.EKNOT, a.EKNOT, sizeof b.EKNOT); }},
        {"pipe to its own manhole", [](IS&, IS& b, IS&) { std::memcpy(b.EKNOT, "a  ", 3); }},
        {"manhole twice", [](IS&, IS&, IS& e) { std::memcpy(e.SKNOT, "A", 1); }},
    };
    for (const Case& c : cases) {
        // Written anew for each case, because the good one replaces it.
        std::ofstream("KAN00300.VLK", std::ios::binary) << "alt\r\n";
        begin(kanal::kFlut);
        IS a = pipe("A", "B"), b = pipe("A", "C");
        b.FLAG = 1;
        IS end = manhole("B", true);
        c.change(a, b, end);
        SC_SCHACHT(0, a);
        SC_HALTUNG(0, a);
        SC_HALTUNG(0, b);
        SC_SCHACHT(0, end);
        const bool good = std::string(c.what) == "good";
        // The fault is already known before the file is finished, so an import can ask for it
        // early.
        EXPECT_EQ(kanal::writer_ok(), good) << c.what;
        EXPECT_EQ(kanal::writer_finish(true), good) << c.what;
        if (!good) {
            EXPECT_EQ(lines(), std::vector<std::string>{"alt"}) << c.what;
        }
    }
}

TEST(KanalWriterFormat, FortranFields) {
    // 1000000000.000 needs 14 characters; a number too wide for its field becomes stars instead of
    // being cut to a wrong value.
    EXPECT_EQ(kanal::fixed(1.0e9, 12, 3), "************");
    EXPECT_EQ(kanal::fixed(-12.3456, 12, 3), "     -12.346");
    EXPECT_EQ(kanal::integer(100000, 5), "*****");
    EXPECT_EQ(kanal::integer(-1, 5), "   -1");
    EXPECT_EQ(kanal::integer(7, 2), " 7");
    EXPECT_EQ(kanal::fixed(-0.0004, 12, 3), "       0.000") << "no sign when every digit shown is 0";
    // 0.0625 is exact in binary and so a true tie: rounding to even would give 0.062.
    EXPECT_EQ(kanal::fixed(0.0625, 12, 3), "       0.063") << "halves away from zero";
}

}  // namespace
