// The builder's files read back: the project file and the file information
// database through the system's own readers, the old store at its field
// offsets, and the old number tree walked as the converter walks it.
#include "converter_run.h"
#include "mkproj70/mkproj70.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "block/heap.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using mkproj70::Bytes;
using mkproj70_test::slurp;
namespace fs = std::filesystem;

// Passes the path length with its terminating zero counted, as CNF_PLES is called throughout these
// tests. A result of zero or less becomes an empty vector, so a record that is absent and a read
// that failed look the same to the caller; a test that expects an empty result can't tell the two
// apart.
Bytes prd_record(const fs::path& file, int16_t number) {
    uint8_t buf[200] = {};
    const std::string path = file.string();
    const int16_t n =
        CNF_PLES(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size() + 1), number, buf, int16_t{sizeof buf});
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

// Uses EXPECT because a function that returns a value can't use ASSERT. After a failed parse the
// test therefore goes on with whatever the description holds so far, and later failures may only
// be consequences of the first.
mkproj70::Description parse(const std::string& text) {
    std::istringstream in(text);
    mkproj70::Description d;
    std::string error;
    EXPECT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    return d;
}

// Walks the old number tree depth first: record index -> number (the path,
// blanks removed).
std::map<int32_t, std::string> walk_tree(const Bytes& t) {
    // After 2648 bytes of header come nodes of 264 bytes, each 66 numbers of four bytes. Nodes and
    // slots both count from 1, which is why the offset takes one off each. Slots 1 to 64 stand for
    // the characters 32 to 95, slot 65 for '~', and slot 66 holds the record of a number that ends
    // at the node itself.
    std::map<int32_t, std::string> out;
    const auto node_count = static_cast<int32_t>((t.size() - 2648) / 264);
    auto value = [&](int32_t node, int s) { return velk::get_i32(t.data() + 2648 + 264 * (node - 1) + 4 * (s - 1)); };
    // The tree spells a leading star as '~', since '*' is turned back only here. Blanks go as
    // padding, so the result can be compared with plain numbers.
    auto name = [](const std::string& path) {
        std::string n;
        for (char c : path)
            if (c != ' ') n += c == '~' ? '*' : c;
        return n;
    };
    // A std::function rather than auto, because the lambda calls itself and needs a named type to
    // capture.
    std::function<void(int32_t, const std::string&)> visit = [&](int32_t node, const std::string& path) {
        for (int s = 1; s <= 65; ++s) {
            const char c = s == 65 ? '~' : static_cast<char>(s + 31);
            const int32_t v = value(node, s);
            // The sign decides what a slot means: negative is a leaf and gives the record
            // directly, positive is the next node, zero is unused. With "1" and "12" stored, '1'
            // (character 49, slot 18) leads to a child node; slot 66 of that child names record 1,
            // and the walk goes on below it to reach "12".
            if (v < 0) out[-v] = name(path + c);
            // The upper bound keeps a node number beyond the data from being read outside the
            // buffer; such a link is passed over and its numbers are then missing from the result.
            if (v > 0 && v <= node_count) {
                if (value(v, 66) > 0) out[value(v, 66)] = name(path + c);
                visit(v, path + c);
            }
        }
    };
    visit(1, "");
    return out;
}

// The libraries under test keep state for the whole process, so each test starts by resetting it.
// Tests may change the current folder; TearDown puts it back before tmp_ is destroyed, as members
// go only after TearDown has run.
class Mkproj70 : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::current_dir(old_cwd_);
        filesys::reset_state();
        block::heap_reset();
        // Must follow heap_reset, which would otherwise undo the initialisation.
        _HEAP_INI();
        screen::registry_reset();
        dindex::reset();
    }
    void TearDown() override {
        dindex::reset();
        block::heap_reset();
        plat::set_current_dir(old_cwd_);
    }
    fs::path dir() const { return tmp_.path(); }

    plat_test::TempDir tmp_;
    std::string old_cwd_;
};

// P1 covers the standard set with one record dropped and one added as raw hex; P2 has the bare
// version record. Comparing with version_record and title_record checks the way through the file,
// while the literal bytes pin the content itself.
TEST_F(Mkproj70, ProjectFileRecordsReadBackThroughTheSystem) {
    const auto d = parse(
        "project P1   # a comment\n"
        "prd standard \"Demo Projekt\"\n"
        "prd drop 20020\n"
        "prd record 20202 00112233\n"
        "project P2\n"
        "prd 700\n");
    std::string error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const fs::path p1 = dir() / "P1" / "VELK7.PRD";
    EXPECT_EQ(prd_record(p1, 1), mkproj70::version_record(700, "7.0"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prd_record(p1, 1).data()) + 8, 3), "7.0");
    EXPECT_EQ(prd_record(p1, 20010), mkproj70::title_record("Demo Projekt"));
    EXPECT_TRUE(prd_record(p1, 20020).empty());
    EXPECT_EQ(prd_record(p1, 20050), (Bytes{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(prd_record(p1, 20202), (Bytes{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(prd_record(dir() / "P2" / "VELK7.PRD", 1).size(), 16u);
    // Without "prd standard" there is no title, and the file is its 4016-byte frame plus the one
    // 16-byte version record.
    EXPECT_TRUE(prd_record(dir() / "P2" / "VELK7.PRD", 20010).empty());
    // A new file of the system's own has the same frame.
    EXPECT_EQ(fs::file_size(dir() / "P2" / "VELK7.PRD"), 4016u + 16u);
}

TEST_F(Mkproj70, FileIndexEntriesAreFoundByTheFileIndex) {
    const auto d = parse(
        "project P\n"
        "index alignment 7 \"Achse sieben\"\n"
        "index alignment 1003\n"
        "index file PLAN.GRF \"Lageplan\"\n");
    std::string error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    // INFOAUF is given no path, so the project folder has to be the current one before the index
    // is opened.
    plat::set_current_dir((dir() / "P").string());
    ASSERT_EQ(INFOAUF(int16_t{0}), 1);
    uint8_t rec[dindex::kRecordSize] = {};
    ASSERT_EQ(INFORD(int16_t{2}, "", 0, int16_t{7}, rec), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec) + 14, 12), "Achse sieben");
    // The word at offset 12 tells the entries apart: 4 for alignment 7, 16 for number 1003.
    EXPECT_EQ(velk::get_i16(rec + 12), 4);
    ASSERT_EQ(INFORD(int16_t{2}, "", 0, int16_t{1003}, rec), 0);
    EXPECT_EQ(velk::get_i16(rec + 12), 16);
    // The builder must keep 1003 as its own entry. Turning it into alignment 3 is the converter's
    // work, so number 3 must not be found yet.
    EXPECT_NE(INFORD(int16_t{2}, "", 0, int16_t{3}, rec), 0);
    INFOZU(int16_t{0});
}

// Every field gets a different value, so two swapped offsets can't cancel out. The expected size
// is a 52-byte header, two records of 76 bytes and the 30 bytes of an incomplete third record.
TEST_F(Mkproj70, OldStoreRecordsSitAtTheirOffsets) {
    const auto d = parse(
        "project P\n"
        "points 71\n"
        "points reference 1000.5 2000.25\n"
        "point A12 3500001.5 5600002.25 101.125 code 7 remark \"Grenzstein\" date 98 5 6 time 1234 "
        "references 2 origin 3 mark 4 90 modules 5 counter 77 flags 0x3800\n"
        "point 9 1 2 3 deleted\n"
        "points partial 30\n");
    std::string error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const Bytes s = slurp(dir() / "P" / "velkx.pks");
    ASSERT_EQ(s.size(), 52u + 2 * 76u + 30u);
    EXPECT_EQ(velk::get_i16(s.data() + 2), 71);
    EXPECT_EQ(velk::get_f64(s.data() + 20), 1000.5);
    EXPECT_EQ(velk::get_f64(s.data() + 28), 2000.25);
    const uint8_t* r = s.data() + 52;
    // The number fills 12 columns: the letter in front, the digits ending in column 11, the last
    // column blank.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 12), "A        12 ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 12, 12), "Grenzstein  ");
    // The record holds the two coordinates in the reverse order of the description: the second is
    // at 24, the first at 32. The reference point in the header keeps the order given.
    EXPECT_EQ(velk::get_f64(r + 24), 5600002.25);
    EXPECT_EQ(velk::get_f64(r + 32), 3500001.5);
    EXPECT_EQ(velk::get_f64(r + 40), 101.125);
    // Seven consecutive words from offset 50 to 62, in the order references, flags, origin, code,
    // the two mark values, modules.
    const int16_t words[] = {2, 0x3800, 3, 7, 4, 90, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(velk::get_i16(r + 50 + 2 * i), words[i]) << i;
    EXPECT_EQ(velk::get_i32(r + 68), 77);
    // Day in the low five bits, month in the next four, the year as given above them: 98, 5, 6
    // make 50176 + 160 + 6 = 50342. This exceeds a signed word, hence the unsigned read.
    EXPECT_EQ(velk::get_le16(r + 72), (98 << 9) | (5 << 5) | 6);
    EXPECT_EQ(velk::get_le16(r + 74), 1234);
    // The second record's flag word, at the same offset 52 where the first has 0x3800; a deleted
    // point carries the top bit.
    EXPECT_EQ(velk::get_le16(r + 76 + 52), 0x8000);
}

TEST_F(Mkproj70, NumberTreeLeadsEveryNumberToItsRecord) {
    mkproj70::OldStore store;
    // Numbers that share beginnings, one that is a beginning of another,
    // a star number, 12 characters, a deleted point and a damaged stored key.
    const char* numbers[] = {"1", "12", "123", "A1", "AB12345678", "*42", "ABCDEFGHIJKL", "7", "8", "99"};
    for (const char* n : numbers) {
        mkproj70::OldPoint p;
        p.number = n;
        store.points.push_back(p);
    }
    // Indexes here count from 0, records in the tree from 1. Record 8 ("7") is deleted and record
    // 10 ("99") is kept out, which leaves 8 entries with 9 as the highest. Record 9 must still be
    // reached as "8", although its stored key is damaged.
    store.points[7].flags = mkproj70::kOldDeleted;
    store.points[8].stored = "8;?";
    store.points[9].in_tree = false;
    const Bytes t = mkproj70::old_number_tree_bytes(store);
    EXPECT_EQ(velk::get_i16(t.data() + 236), 71);
    EXPECT_EQ(velk::get_i32(t.data() + 8), 8);   // entries
    EXPECT_EQ(velk::get_i32(t.data() + 12), 9);  // highest record
    const auto found = walk_tree(t);
    const std::map<int32_t, std::string> want = {{1, "1"},          {2, "12"},        {3, "123"},          {4, "A1"},
                                                 {5, "AB12345678"}, {6, "*00000042"}, {7, "ABCDEFGHIJKL"}, {9, "8"}};
    EXPECT_EQ(found, want);
}

// The same count and seed must give the same bytes, while another seed must already change the
// first point. Numbers start at 1, so the element at index 49 is "50".
TEST_F(Mkproj70, GeneratedPointsAreRepeatable) {
    const auto a = mkproj70::generated_points(50, 7), b = mkproj70::generated_points(50, 7);
    mkproj70::OldStore sa, sb;
    sa.points = a;
    sb.points = b;
    EXPECT_EQ(mkproj70::old_store_bytes(sa), mkproj70::old_store_bytes(sb));
    EXPECT_EQ(a[49].number, "50");
    EXPECT_NE(mkproj70::generated_points(50, 8)[0].easting, a[0].easting);
}

// The message is compared whole, including the line, which counts from 1 with the project line
// included. In the hex case the digit count is even, so it is the 'g' that is refused; 2000 lies
// just past the upper limit.
TEST_F(Mkproj70, BadDescriptionsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"prd 700\n", "line 1: no project started"},
        {"project P\nfoo 1\n", "line 2: unknown kind foo"},
        {"project ../x\n", "line 1: project: one folder name"},
        {"project P\nprd record 5 0g\n", "line 2: record: bytes as an even number of hex digits"},
        {"project P\npoint 1 2 x 4\n", "line 2: not a number: x"},
        {"project P\npoint 1 2 3 4 date 98 5\n", "line 2: point: date needs 3 value(s)"},
        {"project P\nindex alignment 2000\n", "line 2: not a whole number from 1 to 1999: 2000"},
        {"project P\nindex file TOOLONGNAME.X\n",
         "line 2: index file: a name of up to 8 characters and an extension of up to 3"},
        {"project P\ncosts ../P01A1A2B.CTL\n", "line 2: a file name of up to 12 characters"},
        {"project P\ncosts P01A1A2B.CTL x\n", "line 2: not a whole number from 0 to 1000000: x"},
        {"project P\nfmt A.FMT\n", "line 2: fmt: a file name and one line"},
        {"project P\nkan KAN00100.VLK a b\n", "line 2: kan: a file name and one line"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        mkproj70::Description d;
        std::string error;
        EXPECT_FALSE(mkproj70::parse_description(in, d, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The second value of a costs line varies the content, and the optional third sets the file size,
// here one byte below the full 1054. Lines of fmt with the same file name add up in one file in
// their given order.
TEST_F(Mkproj70, CostFilesAndFormatDescriptions) {
    std::istringstream in(
        "project P\ncosts P01A1A2B.CTL 5\ncosts P02A1A2B.CTL 0 1053\n"
        "fmt A.FMT \"V,NAME\"\nfmt A.FMT \"P,1,10\"\n");
    mkproj70::Description d;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const Bytes cost = slurp(dir() / "P" / "P01A1A2B.CTL");
    ASSERT_EQ(cost.size(), 1054u);
    EXPECT_EQ(cost, mkproj70::cost_file_bytes(5));
    EXPECT_NE(cost, mkproj70::cost_file_bytes(6));
    EXPECT_EQ(fs::file_size(dir() / "P" / "P02A1A2B.CTL"), 1053u);
    const Bytes fmt = slurp(dir() / "P" / "A.FMT");
    EXPECT_EQ(std::string(fmt.begin(), fmt.end()), "V,NAME\r\nP,1,10\r\n");
}

// Text goes into the file unchanged, inner blanks included, and each line ends with CR LF.
TEST_F(Mkproj70, SewerNetworkAndCatchmentAreaFiles) {
    std::istringstream in(
        "project P\nkan KAN00100.VLK \"NETZ 1\"\nkan KAN00100.VLK \"SCHACHT S1, TYP=2\"\n"
        "fli FLU00100.FLI \"12    S1\"\n");
    mkproj70::Description d;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const Bytes kan = slurp(dir() / "P" / "KAN00100.VLK");
    EXPECT_EQ(std::string(kan.begin(), kan.end()), "NETZ 1\r\nSCHACHT S1, TYP=2\r\n");
    const Bytes fli = slurp(dir() / "P" / "FLU00100.FLI");
    EXPECT_EQ(std::string(fli.begin(), fli.end()), "12    S1\r\n");
}

// Alignment files: the blocks the description asks for, each alignment's
// list where the layout puts it; lines that cannot be one are refused.
TEST_F(Mkproj70, AlignmentFiles) {
    // Alignment 4 comes first here but must be stored after alignment 2. Its 16 main points need
    // three blocks: 32 + 186 bytes of headers leave room for 7 points of 114 bytes (1016 of 1024),
    // a following block takes 8, and the last point needs a third.
    std::istringstream in("project P\nalign 4 16 kind 2 track 2 text \"Gleis\"\nalign 2 3\n");
    mkproj70::Description d;
    std::string error;
    ASSERT_TRUE(mkproj70::parse_description(in, d, error)) << error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const Bytes f = slurp(dir() / "P" / "ACHSHPKT.MDS");
    // Directory, alignment 2 (one block), alignment 4 (7 + 8 + 1 main points).
    ASSERT_EQ(f.size(), 32u + 5 * 1024u);
    EXPECT_EQ(velk::get_i16(f.data() + 10), 5);
    const std::vector<mkproj70::OldAlignment> v =
        std::any_cast<std::vector<mkproj70::OldAlignment>>(d.projects[0].data["align"]);
    EXPECT_EQ(mkproj70::alignment_first_block(v, 2), 2);
    EXPECT_EQ(mkproj70::alignment_first_block(v, 4), 3);
    // Block 3 counted from 1, so two blocks are skipped after the 32-byte file header.
    const uint8_t* first = f.data() + 32 + 2 * 1024;
    EXPECT_EQ(velk::get_i16(first), 2);                 // owner: the second list's serial
    EXPECT_EQ(velk::get_i16(first + 20), 16);           // records
    EXPECT_EQ(first[32], 2);                            // kind
    EXPECT_EQ(velk::get_i16(first + 32 + 8), 2);        // second track word
    EXPECT_EQ(velk::get_i16(first + 32 + 186 + 4), 1);  // the old flag of the first main point

    // Number and count of zero, a keyword without its value, an unknown keyword, and the same
    // alignment given twice.
    for (const char* bad : {"align 0 3", "align 1 0", "align 1 3 kind", "align 1 3 colour 2", "align 1 3\nalign 1 4"}) {
        std::istringstream b(std::string("project P\n") + bad + "\n");
        mkproj70::Description db;
        EXPECT_FALSE(mkproj70::parse_description(b, db, error)) << bad;
    }
}

// Turnout files and the old turnout index (the turnout module's tests read
// them back through the turnout library); lines that cannot be one are refused.
TEST_F(Mkproj70, TurnoutFileAndOldIndex) {
    // An empty turnout number is allowed and is stored as six blanks. The wlist entries are
    // independent of the turnouts: record 7 is accepted though the file has only three.
    mkproj70::Description d = parse(
        "project P\nturnouts !005\nturnout 12 1000 2000\nturnout \"\" 1010.5 2000 main 3 branch -4\n"
        "wlist 12 2\nwlist 3 7\n");
    std::string error;
    ASSERT_TRUE(mkproj70::write_description(dir(), d, error)) << error;
    const Bytes f = slurp(dir() / "P" / "PWEICHEN.MD7");
    ASSERT_EQ(f.size(), 4096u + 16 + 2 * 176);  // the table in the first block, tag record, two turnouts
    EXPECT_EQ(velk::get_le16(f.data()), 25709);
    EXPECT_EQ(velk::get_i32(f.data() + 28), 3);  // records
    const uint8_t* tag = f.data() + 4096 + 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag), 4), "!005");
    EXPECT_EQ(velk::get_i32(tag + 4), 2);
    const uint8_t* second = f.data() + 4096 + 16 + 176 + 8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), 6), "      ");
    EXPECT_EQ(velk::get_i16(second + 6), 3);
    EXPECT_EQ(velk::get_i16(second + 8), -4);
    EXPECT_EQ(velk::get_f64(second + 14), 1010.5);
    const Bytes stb = slurp(dir() / "P" / "PWEICHEN.STB");
    ASSERT_EQ(stb.size(), 16u + 8 + 2 * 128);
    // Number 3 was described last but comes first, because the blank-padded key sorts before that
    // of 12; as bare text "12" would precede "3".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stb.data() + 24), 14), "        3     ");  // key order
    EXPECT_EQ(velk::get_i32(stb.data() + 24 + 14), 7);

    // Among these, 1234567 is one character too long for the six-character number field, and
    // others lack a value or use an unknown keyword.
    for (const char* bad : {"turnouts !003", "turnout 1234567 0 0", "turnout 1 0", "turnout 1 0 0 main",
                            "turnout 1 0 0 side 2", "wlist 1 1", "wlist 1"}) {
        std::istringstream b(std::string("project P\n") + bad + "\n");
        mkproj70::Description db;
        EXPECT_FALSE(mkproj70::parse_description(b, db, error)) << bad;
    }
}

TEST_F(Mkproj70, TheToolWritesTheProjectsOfADescription) {
    // The unnamed stream is destroyed at the end of the statement, so the text is written and
    // closed before the tool starts. The same holds for bad.txt below.
    std::ofstream(dir() / "demo.txt") << "project EINS\nprd standard Eins\npoints 70\npoints generate 10 3\n";
    int32_t code = -1;
    // Two results are checked apart: the return value says whether the program was started, code
    // is its own exit code. A bad description thus still gives 0 here and 1 in code.
    ASSERT_EQ(
        plat::process_start({MKPROJ70_TOOL, (dir() / "demo.txt").string(), (dir() / "out").string()}, true, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fs::file_size(dir() / "out" / "EINS" / "velkx.pks"), 52u + 10 * 76u);
    EXPECT_TRUE(fs::exists(dir() / "out" / "EINS" / "velkx.pkn"));
    EXPECT_TRUE(fs::exists(dir() / "out" / "EINS" / "VELK7.PRD"));
    std::ofstream(dir() / "bad.txt") << "project X\nprd nonsense\n";
    ASSERT_EQ(plat::process_start({MKPROJ70_TOOL, (dir() / "bad.txt").string(), (dir() / "out").string()}, true, &code),
              0);
    EXPECT_EQ(code, 1);
}

}  // namespace
