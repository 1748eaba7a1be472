// The format description module on keyword texts written here: the three
// lists of the new record file, the lines it ignores or refuses, files
// converted before, and commit and roll-back, also when a step fails.
#include "cv_forms/cv_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/lvs.h"
#include "block/mdb.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

VELK_EXPORT void VERS_CV_FORMS(char* text, int32_t text_len, const int16_t& mode);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
// A reference to the one shared report, so assigning Report{} to it empties that object in place;
// the tests do this to look only at the messages and counts of the steps that follow.
Report& rep = cvmod_test::report();

// A file that cannot be opened gives empty bytes and no failure. The commit test relies on this
// when it compares a file that may be absent with the old text.
Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Binary mode keeps each CR LF pair as written, and an existing file of that name is replaced
// whole.
void write_text(const fs::path& p, const std::string& lines) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << lines;
}

// The status starts at 77, a value no test here expects, so a mode that leaves it unset fails the
// comparison instead of passing as 0.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_FORMS(mode, status);
    return status;
}

// The text is read into a larger zeroed buffer and cut to the length the read returns; a length of
// 0 or less gives empty bytes, which then fail the size checks.
Bytes text_bytes(int16_t n) {
    Bytes b(40000);
    const int16_t len = PTX_LESB(n, int16_t{0}, b.data(), int16_t{32767});
    b.resize(static_cast<size_t>(len > 0 ? len : 0));
    return b;
}

// A list read back, with typed access.
struct List {
    // The control block below holds the address of these bytes, so a copied List would still point
    // into the bytes of its source.
    Bytes bytes;
    LvsControl c{};
    explicit List(Bytes b) : bytes(std::move(b)) {
        // The 300 zero bytes go on before the address is taken, because growing the vector may
        // move it. The capacity is 16 bits wide, so a list of more than 32467 bytes would not fit
        // it.
        bytes.resize(bytes.size() + 300, 0);
        c.buffer = velk::to_addr(bytes.data());
        c.capacity = static_cast<int16_t>(bytes.size());
        c.used = LVS_ENDE(c);
    }
    // The data of a record, empty when there is none.
    Bytes get(int16_t section, int16_t type) {
        uint8_t buf[260] = {};
        const int16_t off = C_LVS_SSUCH(c, section, type);
        if (off < 0) return {};
        int16_t t = 0;
        // The length returned counts two bytes beyond the data: 7 gives the five bytes of "KONST",
        // and 2 or less gives an empty result. An empty result therefore does not tell a missing
        // record from one without data.
        const int16_t len = C_LVS_SLES(c, off, t, velk::to_addr(buf), int16_t{255});
        return Bytes(buf, buf + (len > 2 ? len - 2 : 0));
    }
    bool has_section(int16_t s) {
        int16_t n = s;
        return LVS_ASUCH(int16_t{0}, c, n) >= 0;
    }
};

// Each pair is a width in bytes and a value, written low byte first, and the zeros at the end are
// dropped. {4,16}, {2,0}, {2,1}, {2,0} makes ten bytes, 16 0 0 0 0 0 1 0 0 0, of which the first
// seven stay. Fields that are all zero come out empty, while the list keeps one zero byte for
// them, so those expectations are written as Bytes{0}.
Bytes le(std::initializer_list<std::pair<int, int64_t>> fields) {
    Bytes b;
    for (auto [width, v] : fields)
        for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
    while (!b.empty() && b.back() == 0) b.pop_back();  // as the list stores them
    return b;
}
Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A position record: i16 0, i32 length, i16 flag, i32 column, 8 zeros, a blank.
Bytes position(int length, int flag, int column) {
    // The blank in the last byte is not zero, so a position record keeps all 21 bytes where other
    // records lose their trailing zeros.
    Bytes b(21, 0);
    velk::put_le32(b.data() + 2, static_cast<uint32_t>(length));
    velk::put_le16(b.data() + 6, static_cast<uint16_t>(flag));
    velk::put_le32(b.data() + 8, static_cast<uint32_t>(column));
    b[20] = ' ';
    return b;
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The records of a new format file: number -> (kind, data).
struct Record {
    // Filled from the flags that MDB_LES hands back for the record.
    int16_t kind = 0;
    Bytes data;
};
// Tries the numbers -1 and 1 to 10 and leaves out those that cannot be read; records beyond 10
// would go unseen. A file that does not open fails the test and gives an empty map.
std::map<int32_t, Record> records_of(const std::string& name) {
    std::map<int32_t, Record> out;
    const int16_t set = MDB_AUF(int16_t{2}, name.c_str(), static_cast<int32_t>(name.size()));
    EXPECT_GT(set, 0) << name;
    if (set <= 0) return out;
    for (int32_t n = -1; n <= 10; ++n) {
        if (n == 0) continue;
        Bytes buf(32767);
        int16_t mode = 0, len = 0, flags = 0;
        int32_t rec = n;
        const velk::addr32_t a = velk::to_addr(buf.data());
        if (MDB_LES(mode, set, rec, a, int16_t{32767}, len, flags) < 0) continue;
        buf.resize(static_cast<size_t>(len));
        out[n] = Record{flags, buf};
    }
    MDB_ZU(int16_t{2}, set);
    return out;
}

class CvForms : public cvmod_test::ModuleTest<cv_forms::set_report_hooks> {
  protected:
    // Clears what an earlier test left before the heap and then the blocks are initialised. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        velk::ptv::reset();
    }
    // Takes the layers down in the reverse order of their set-up: record files, blocks, then the
    // heap.
    void TearDown() override {
        ModuleTest::TearDown();
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        filesys::reset_state();
        plat::files_reset();
    }
    // Survey, convert and commit; the status of the conversion.
    int16_t convert_all(int16_t expect_found) {
        EXPECT_EQ(run(0), expect_found);
        const int16_t s = run(1);
        // The status of the commit is dropped; callers judge it by the folder's names and the
        // records they read back.
        run(3);
        return s;
    }
};

TEST_F(CvForms, VersionRoutineAndTemplates) {
    char text[8];
    // The routine fills a text field of eight characters, padded with blanks and without an end
    // mark, so the strings are built with an explicit length. Mode 0 gives the version, mode 1 the
    // date.
    VERS_CV_FORMS(text, 8, int16_t{0});
    EXPECT_EQ(std::string(text, 8), " 7.515  ");
    VERS_CV_FORMS(text, 8, int16_t{1});
    EXPECT_EQ(std::string(text, 8), "10.03.99");
    // The two byte texts, end mark included.
    EXPECT_EQ(text_bytes(17515).size(), 475u);
    EXPECT_EQ(text_bytes(17516).size(), 765u);
    List t(text_bytes(17515));
    EXPECT_EQ(t.get(0, 1), str("Punkt"));
    EXPECT_EQ(t.get(0, 2), (Bytes{0, 0, 0, 0, 0x0D, 0x0A}));
    EXPECT_EQ(t.get(2, 7), le({{4, 16}, {2, 0}, {2, 1}, {2, 0}}));
    EXPECT_EQ(t.get(10, 1), cat(Bytes{2, 0}, str("Punkt_T")));
    EXPECT_EQ(t.get(10, 5), le({{2, 1}, {4, 41}}));
    EXPECT_EQ(t.get(6, 5), le({{2, 2}, {4, 4}}));
    // The template has a position record in section 2 already; the tests below expect none there
    // once a P line comes without a length.
    EXPECT_EQ(t.get(2, 20), position(0, 1, 10));
    List d(text_bytes(17516));
    EXPECT_EQ(d.get(0, 1), str("Punktliste"));
    EXPECT_EQ(d.get(1, 1), cat(Bytes{1, 0, 17, 0, 0, 0}, str("Punkt>Punktnummer")));
    EXPECT_EQ(d.get(7, 10), str("Punkt>Punkt_I"));
    EXPECT_EQ(d.get(8, 10), str("Punkt>Punkt_R"));
    EXPECT_EQ(d.get(4, 3), Bytes{1});
    EXPECT_EQ(d.get(1, 3), Bytes{0});
    EXPECT_EQ(d.get(11, 2), Bytes{0});
    EXPECT_TRUE(d.get(9, 10).empty());
    EXPECT_EQ(d.get(20, 1), cat(Bytes{2, 0, 4, 0, 0, 0}, cat(str("Punkt>Schutz_Flags"), Bytes{0, ' '})));
}

TEST_F(CvForms, ConvertsFieldLinesIntoTheThreeLists) {
    write_text(file("PUNKTE.FMT"),
               "* Punktformat\r\n"
               "V,Mein Format\r\n"
               "\r\n"
               "K,irgendwas\r\n"
               "P,1\r\n"
               "Y,12,14,-3,R\r\n"
               "X,27,14,3,L\r\n"
               "Z,0,8,2\r\n"
               "A\r\n"
               "Q,5,6,7\r\n"
               "T,50,0,0,L,KONST\r\n");
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(fs::exists(file("PUNKTE.F75")));
    EXPECT_EQ(rep.window.back(), "1 von 1 FMT-Dateien sind umgeformt.");
    // The closing count is shown in the window only and must not reach the protocol.
    EXPECT_FALSE(said(rep.protocol, "FMT-Dateien sind umgeformt"));
    EXPECT_EQ(rep.progress, 1);
    EXPECT_EQ(rep.warnings, 0);
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"PUNKTE.FMT"}));

    auto recs = records_of("PUNKTE.FMT");
    // Checked before the records are used, because operator[] on the map would add an empty record
    // for a missing number and hide the loss.
    ASSERT_EQ(recs.size(), 4u);
    ASSERT_EQ(recs[-1].data.size(), 100u);
    EXPECT_EQ(velk::get_le16(recs[-1].data.data()), 7500);
    EXPECT_TRUE(std::all_of(recs[-1].data.begin() + 2, recs[-1].data.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(recs[1].kind, 3);
    EXPECT_EQ(recs[2].kind, 1);
    EXPECT_EQ(recs[3].kind, 260);
    // The third record is the second byte text unchanged, whatever the description says.
    EXPECT_EQ(recs[3].data, text_bytes(17516));

    List f(recs[1].data);
    // P without a length: no position record, a layout record of length 0
    // (all zeros, stored as one byte), text width 1.
    EXPECT_EQ(f.get(2, 7), Bytes{0});
    EXPECT_TRUE(f.get(2, 20).empty());
    EXPECT_EQ(f.get(2, 5), le({{2, 1}, {4, 1}}));
    // Y: decimals -3 become 3 with layout flags 2; right aligned.
    EXPECT_EQ(f.get(3, 7), le({{4, 14}, {2, 3}, {2, 2}, {2, 2}}));
    // The width for Y is 8 although its length is 14: the length plus one applies to the text
    // sections 2 and 10 only.
    EXPECT_EQ(f.get(3, 5), le({{2, 0}, {4, 8}}));
    EXPECT_EQ(f.get(3, 20), position(14, 1, 12));
    // X has the same length and decimals as Y, but positive decimals give layout flags 1 and L
    // gives alignment 0. Without its trailing zeros the record is 14 0 0 0 3 0 1.
    EXPECT_EQ(f.get(4, 7), le({{4, 14}, {2, 3}, {2, 1}, {2, 0}}));
    // T: the text's length, no alignment, flag 0 in its position record.
    EXPECT_EQ(f.get(10, 7), le({{4, 5}, {2, 0}, {2, 0}, {2, 0}}));
    // A text's width is its length plus one: "KONST" has 5 characters and gives 6, as the P line
    // of length 0 gives 1.
    EXPECT_EQ(f.get(10, 5), le({{2, 1}, {4, 6}}));
    EXPECT_EQ(f.get(10, 10), str("KONST"));
    EXPECT_EQ(f.get(10, 20), position(5, 0, 50));
    // Z with column 0 and A without one were ignored: their sections went.
    for (int16_t s : {2, 3, 4, 10}) EXPECT_TRUE(f.has_section(s)) << s;
    for (int16_t s : {5, 6, 7, 8, 9}) EXPECT_FALSE(f.has_section(s)) << s;

    List h(recs[2].data);
    EXPECT_EQ(h.get(0, 1), str("Formatdefinition  Version 7.000"));
    // The blank inside "Mein Format" is taken out of the stored name.
    EXPECT_EQ(h.get(0, 2), str("MeinFormat"));
    // The same two values as record 5 of section 2 in the field list.
    EXPECT_EQ(h.get(2, 10), le({{2, 1}, {4, 1}}));
}

// P and T lines without a length still leave their sections a layout
// record that says length 0.
TEST_F(CvForms, LinesWithoutALengthKeepALayoutRecordOfLengthZero) {
    write_text(file("KURZ.FMT"), "P,1\r\nT,60\r\n");
    ASSERT_EQ(convert_all(1), 0);
    auto recs = records_of("KURZ.FMT");
    List f(recs[1].data);
    for (int16_t s : {2, 10}) {
        SCOPED_TRACE(s);
        // The search is called directly, since it shows that the record itself exists and not just
        // what its data looks like.
        EXPECT_GE(C_LVS_SSUCH(f.c, s, int16_t{7}), 0);
        EXPECT_EQ(f.get(s, 7), Bytes{0});
        EXPECT_TRUE(f.get(s, 20).empty());
    }
    // A T line without a text stores a single zero byte, not an empty record.
    EXPECT_EQ(f.get(10, 10), Bytes{0});
}

TEST_F(CvForms, FormatNameAndCommentOnlyFiles) {
    // The explicit length of 16 keeps the NUL after "7500" and the blanks behind it; without it
    // the string would end at the fourth character.
    const std::string def = std::string("7500\0           ", 16);
    struct Case {
        const char* text;
        std::string name;
    };
    // A V line without a name gives the same default as no V line at all, and blanks after a name
    // are dropped.
    const Case cases[] = {
        {"* nur Kommentar\r\n* noch einer\r\n", def},
        {"V,\r\n", def},
        {"V,ABC   \r\nP,1,8\r\n", "ABC"},
    };
    for (const Case& c : cases) {
        write_text(file("F.FMT"), c.text);
        ASSERT_EQ(convert_all(1), 0) << c.text;
        auto recs = records_of("F.FMT");
        ASSERT_EQ(recs.size(), 4u) << c.text;
        EXPECT_EQ(List(recs[2].data).get(0, 2), str(c.name)) << c.text;
        // The two cases that get the default name are also the two without any field line.
        if (c.name == def) {
            // Only section 0 stays in the field list.
            List f(recs[1].data);
            EXPECT_EQ(recs[1].data.size(), 16u);
            EXPECT_EQ(f.get(0, 1), str("Punkt"));
        }
        fs::remove(file("F.FMT"));
    }
}

TEST_F(CvForms, ADataErrorSparesTheOldFileAndTheRunGoesOn) {
    write_text(file("A.FMT"), "* x\r\nQ,5,(3\r\n");
    write_text(file("B.FMT"), "P,1,10\r\n");
    // The survey counts both files; the damaged line is found only by the conversion.
    ASSERT_EQ(run(0), 2);
    // A data error costs one warning and its own file but is no failed step, so the status stays 0
    // and B.FMT is still converted.
    EXPECT_EQ(run(1), 0);
    // Comment lines count too, which makes the damaged line number 2.
    EXPECT_TRUE(said(rep.protocol, "Datenfehler in der Zeile 2  der Datei A.FMT !"));
    EXPECT_TRUE(said(rep.window, "Datenfehler in der Zeile 2  der Datei A.FMT !"));
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_FALSE(fs::exists(file("A.F75")));
    EXPECT_TRUE(fs::exists(file("B.F75")));
    EXPECT_EQ(rep.window.back(), "1 von 2 FMT-Dateien sind umgeformt.");
    run(3);
    EXPECT_EQ(slurp(file("A.FMT")), Bytes(str("* x\r\nQ,5,(3\r\n")));
    EXPECT_EQ(records_of("B.FMT").size(), 4u);
}

// A name with two points is converted under its own name, never into the
// file whose name ends at its first point.
TEST_F(CvForms, ANameWithTwoPointsKeepsItsOwnFile) {
    write_text(file("A.FMT"), "V,ABC   \r\nP,1,8\r\n");
    write_text(file("A.B.FMT"), "V,XYZ   \r\nP,1,8\r\n");
    ASSERT_EQ(convert_all(2), 0);
    EXPECT_EQ(rep.window.back(), "2 von 2 FMT-Dateien sind umgeformt.");
    EXPECT_EQ(names(), (std::vector<std::string>{"A.B.FMT", "A.FMT"}));
    // The format name tells which text ended up in which file, so a swap or an overwrite would
    // show.
    EXPECT_EQ(List(records_of("A.FMT")[2].data).get(0, 2), str("ABC"));
    EXPECT_EQ(List(records_of("A.B.FMT")[2].data).get(0, 2), str("XYZ"));
}

TEST_F(CvForms, FilesConvertedBeforeAreLeftAlone) {
    write_text(file("A.FMT"), "P,1,10\r\n");
    write_text(file("B.FMT"), "X,1,10\r\n");
    ASSERT_EQ(convert_all(2), 0);
    const Bytes a = slurp(file("A.FMT"));
    // Empties the report so that the protocol below can be compared whole with the lines of the
    // second run alone.
    rep = Report{};
    write_text(file("B.F75"), "stale");  // left by an interrupted run
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.protocol,
              (std::vector<std::string>{"Umformung Formatdefinitionsdateien ..", "Die Datei A.FMT ist schon umgeformt.",
                                        "Die Datei B.FMT ist schon umgeformt."}));
    EXPECT_EQ(rep.window.back(), "0 von 2 FMT-Dateien sind umgeformt.");
    run(3);
    // The stale B.F75 must be gone after the commit, although B.FMT was not converted in this run.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.FMT", "B.FMT"}));
    EXPECT_EQ(slurp(file("A.FMT")), a);
}

// A record file that no longer opens is not taken for a text.
TEST_F(CvForms, ADamagedRecordFileStaysAsItIs) {
    write_text(file("A.FMT"), "P,1,10\r\n");
    ASSERT_EQ(convert_all(1), 0);
    // The temporary bytes live until the end of this statement, long enough for the string to copy
    // its first 40.
    std::string damaged(reinterpret_cast<const char*>(slurp(file("A.FMT")).data()), 40);
    write_text(file("A.FMT"), damaged);  // cut inside its header
    rep = Report{};
    ASSERT_EQ(run(0), 1);
    // A damaged file is skipped with a warning and does not fail the run.
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(said(rep.protocol, "Warnung: Datei A.FMT ist beschädigt und bleibt unverändert!"));
    EXPECT_EQ(rep.warnings, 1);
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.FMT"}));
    EXPECT_EQ(slurp(file("A.FMT")), Bytes(damaged.begin(), damaged.end()));
}

TEST_F(CvForms, RollBackLeavesNoNewFile) {
    write_text(file("A.FMT"), "P,1,10\r\n");
    write_text(file("B.FMT"), "Y,1,10\r\n");
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.FMT", "B.FMT"}));
    EXPECT_EQ(slurp(file("A.FMT")), Bytes(str("P,1,10\r\n")));
    EXPECT_EQ(rep.progress, 2);

    // With this answer the conversion ends with -1 and without its closing count, and the
    // roll-back must still remove whatever it had written. No new survey is needed, as the first
    // roll-back left both old texts in place.
    rep.answer = -1;
    EXPECT_EQ(run(1), -1);
    EXPECT_TRUE(rep.window.back().find("FMT-Dateien sind umgeformt") == std::string::npos);
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.FMT", "B.FMT"}));
}

// Whichever file operation of the commit fails, the description is never
// lost: its name holds the old text or the new file, a failure is counted,
// and a second commit finishes the work.
TEST_F(CvForms, AFailingCommitNeverLosesTheDescription) {
    const std::string old_text = "P,1,10\r\n";
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           // The round before ends with A.FMT as a record file, so
                                           // each round begins again from an empty folder and the
                                           // old text.
                                           for (const std::string& n : names()) fs::remove(file(n));
                                           write_text(file("A.FMT"), old_text);
                                           // A failed assertion leaves only this lambda, not the
                                           // whole test.
                                           ASSERT_EQ(run(0), 1);
                                           ASSERT_EQ(run(1), 0);
                                           // From here on the report counts only the errors of the
                                           // commit.
                                           rep = Report{};
                                       },
                                       [&] {
                                           run(3);
                                           return int64_t{0};
                                       },
                                       [&](bool failed, int64_t) {
                                           // During the commit the old text may stand under its
                                           // own name or aside as A.FM$; either place is enough.
                                           const bool old_somewhere = slurp(file("A.FMT")) == str(old_text) ||
                                                                      slurp(file("A.FM$")) == str(old_text);
                                           // A new file still under its working name means the
                                           // commit did not finish: that is allowed only after a
                                           // failed operation, with the old text kept and an error
                                           // counted.
                                           if (fs::exists(file("A.F75"))) {
                                               EXPECT_TRUE(failed);
                                               EXPECT_TRUE(old_somewhere);
                                               EXPECT_GE(rep.errors, 1);
                                           }
                                           // Run after a complete commit as well, where it must
                                           // change nothing; after a broken one it has to leave
                                           // A.FMT alone in the folder, with its four records.
                                           run(3);
                                           EXPECT_EQ(names(), (std::vector<std::string>{"A.FMT"}));
                                           EXPECT_EQ(records_of("A.FMT").size(), 4u);
                                       }}),
              2);
}

}  // namespace
