// Flow paths on small networks built here: pipes given as start and end
// manhole, the graph fields filled as the network reader fills them.
#include "kanal/flowpath.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "kanal/geometry.h"
#include "kanal/lookup.h"
#include "kanal/pathlist.h"
#include "kanal/record.h"
#include "kanal_fixture.h"
#include "platform/files.h"
#include "platform/cp850.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "velk/texts_table.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

using Pipes = std::vector<std::pair<const char*, const char*>>;  // start, end ("$$END": outfall)

class KanalFlowPath : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        kanal::lookup_reset();
        forget_points();
        // The host's keyed messages: 1022 after a swapped search, 1003 no path.
        std::string table(2 * 84, ' ');
        put_entry(table, 0, 1022, "Weg nur mit getauschten Schaechten gefunden. Uebernehmen?");
        put_entry(table, 84, 1003, "Kein Weg zwischen den Schaechten gefunden.");
        host_ = velk::texttab::build_table({velk::texttab::Text{15015, table}});
        ASSERT_GE(velk::texts::register_table(0x5EE1, host_.data(), static_cast<uint32_t>(host_.size())), 0);
    }
    void TearDown() override {
        velk::texts::unregister_table(0x5EE1);
        if (header_.LUN > 0) BLKDZU(int16_t{2}, header_.LUN);
        forget_points();
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    static void forget_points() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    static void put_entry(std::string& table, size_t at, int16_t code, const std::string& text) {
        table[at] = static_cast<char>(code & 0xFF);
        table[at + 1] = static_cast<char>(code >> 8);
        table[at + 2] = table[at + 3] = 0;
        table.replace(at + 4, text.size(), text);
    }
    static void text(char* field, const std::string& s) {
        std::memset(field, ' ', 18);
        std::memcpy(field, s.data(), s.size());
    }
    // Record n is pipe n; an outfall is a pipe to "$$END".
    void network(const Pipes& pipes) {
        header_.NETZ = 12;
        header_.LUN = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(header_.LUN, 0);
        header_.NSATZ = static_cast<int32_t>(pipes.size());
        for (size_t i = 0; i < pipes.size(); ++i) {
            IS r{};
            text(r.AKNOT, pipes[i].first);
            text(r.EKNOT, pipes[i].second);
            for (size_t k = 0; k < pipes.size(); ++k) {
                const auto n = static_cast<int16_t>(k + 1);
                if (std::strcmp(pipes[k].first, pipes[i].first) == 0) r.NFS[r.NNS++] = n;
                if (std::strcmp(pipes[k].first, pipes[i].second) == 0) r.NF[r.NNF++] = n;
                if (std::strcmp(pipes[k].second, pipes[i].first) == 0) r.VG[r.NVG++] = n;
            }
            ASSERT_TRUE(kanal::write_record(header_.LUN, static_cast<int32_t>(i + 1), r));
        }
    }
    int16_t search(const std::string& from, const std::string& to) {
        char a[18], b[18];
        text(a, from);
        text(b, to);
        int16_t mode = 7;
        return KAN_FLR(mode, header_, a, sizeof a, b, sizeof b);
    }
    // The path list file's entries up to its end mark; empty when there is
    // none.
    static std::vector<int16_t> path() {
        std::vector<int16_t> out;
        std::ifstream in("TLS01200.VLK", std::ios::binary);
        int16_t v = 0;
        while (in.read(reinterpret_cast<char*>(&v), 2) && v != 0) out.push_back(v);
        return out;
    }
    // A window showed the text (given in UTF-8).
    static bool shows(const kanal_test::Seen& s, const std::string& part) { return s.shows(plat::utf8_to_cp850(part)); }

    VS header_{};
    std::filesystem::path old_cwd_;
    std::vector<uint8_t> host_;
};

TEST_F(KanalFlowPath, PathInFlowDirection) {
    network({{"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "$$END"}});
    EXPECT_EQ(search("a", "c"), kanal::kFlrFound);
    EXPECT_EQ(path(), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(seen().empty());
    // The host walks the written list.
    IS first{}, second{};
    int16_t record = 0, status = 9;
    S_LISTE(int16_t{1}, int16_t{3}, header_, record, first, second, status);
    EXPECT_EQ(record, 3);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(first.AKNOT, 1), "C");
    // Start and end equal: the manhole's record alone.
    EXPECT_EQ(search("B", "B"), kanal::kFlrSame);
    EXPECT_EQ(path(), (std::vector<int16_t>{2}));
    EXPECT_EQ(search("", ""), kanal::kFlrBlank);
    EXPECT_EQ(search("  ", "C"), kanal::kFlrBlank);
}

TEST_F(KanalFlowPath, AgainstTheFlowTheHostDecides) {
    network({{"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "$$END"}});
    script("j");
    EXPECT_EQ(search("C", "A"), kanal::kFlrSwappedFirst);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Weg nur mit getauschten")) << seen()[0].all();
    EXPECT_EQ(path(), (std::vector<int16_t>{1, 2, 3}));
    seen().clear();
    script("n");
    EXPECT_EQ(search("C", "A"), kanal::kFlrSwappedSecond);
    // Starting at the outfall fails in flow direction; the swapped search
    // runs from the end manhole.
    seen().clear();
    script("j");
    EXPECT_EQ(search("D", "B"), kanal::kFlrSwappedFirst);
    EXPECT_EQ(path(), (std::vector<int16_t>{2, 3, 4}));
}

// A host text that lacks the entry: the box tells what is missing instead
// of putting the message loaded last before the user as this one, and Enter
// on it is no first answer. The other entry, shown just before, loads that
// last message.
TEST_F(KanalFlowPath, HostEntryMissingIsToldNotTheLastMessage) {
    struct Case {
        const char* name;
        int16_t kept;  // the one entry the host's text holds
        const char* text;
        const char *first_from, *first_to, *first_keys;  // the search that shows it
        const char *from, *to;                           // the search whose entry is missing
        int16_t result;
        const char* missing;
    };
    const Case cases[] = {
        {"question after a swapped search", 1003, "Kein Weg zwischen den Schaechten gefunden.", "X", "B", "<Enter>",
         "C", "A", kanal::kFlrSwappedSecond, "Datensatz 1022 in Struktur 15015 wurde nicht gefunden."},
        {"no path", 1022, "Weg nur mit getauschten Schaechten gefunden. Uebernehmen?", "C", "A", "j", "A", "X",
         kanal::kFlrNone, "Datensatz 1003 in Struktur 15015 wurde nicht gefunden."},
    };
    network({{"A", "B"}, {"B", "C"}, {"C", "$$END"}, {"X", "$$END"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velk::texts::unregister_table(0x5EE1);
        std::string table(84, ' ');
        put_entry(table, 0, c.kept, c.text);
        host_ = velk::texttab::build_table({velk::texttab::Text{15015, table}});
        ASSERT_GE(velk::texts::register_table(0x5EE1, host_.data(), static_cast<uint32_t>(host_.size())), 0);
        const std::string stale(c.text, 12);
        seen().clear();
        script(c.first_keys);
        (void)search(c.first_from, c.first_to);
        ASSERT_EQ(seen().size(), 1u);
        ASSERT_TRUE(seen()[0].shows(stale)) << seen()[0].all();
        // "j" would take a question shown in its place as the first answer.
        seen().clear();
        script("j\n<Enter>");
        EXPECT_EQ(search(c.from, c.to), c.result);
        ASSERT_FALSE(seen().empty());
        EXPECT_TRUE(seen()[0].shows(c.missing)) << seen()[0].all();
        for (const auto& box : seen()) EXPECT_FALSE(box.shows(stale)) << box.all();
    }
}

// A path list that could not be written is no path: the host is never
// handed the list of an earlier search, nor a cut one. Each file call of
// the search fails in turn.
TEST_F(KanalFlowPath, PathListThatCannotBeWrittenIsNoPath) {
    network({{"A", "B"}, {"B", "C"}, {"C", "D"}, {"D", "$$END"}});
    // The number the next block set gets: a set left open moves it.
    const auto next_set = [] {
        const int16_t probe = BLKDAUF(int16_t{0}, "", 0);
        BLKDZU(int16_t{2}, probe);
        return probe;
    };
    const int16_t free_set = next_set();
    int failures = 0;
    for (int64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 200);
        ASSERT_EQ(search("A", "B"), kanal::kFlrFound);  // an earlier search's list
        ASSERT_EQ(path(), (std::vector<int16_t>{1, 2}));
        seen().clear();
        script("<Enter>\n<Enter>\n<Enter>\n<Enter>");
        plat::io_fail_arm(k);
        const int16_t result = search("A", "D");
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_EQ(next_set(), free_set) << "no set left open";
        if (result == kanal::kFlrFound) {
            EXPECT_EQ(path(), (std::vector<int16_t>{1, 2, 3, 4}));
            // The host walks the new list to its end.
            IS first{}, second{};
            int16_t record = 0, status = 9;
            S_LISTE(int16_t{1}, int16_t{4}, header_, record, first, second, status);
            EXPECT_EQ(record, 4);
            EXPECT_EQ(status, 1);
        } else {
            ++failures;
            EXPECT_EQ(result, kanal::kFlrNone);
            EXPECT_TRUE(path().empty()) << "no list the host could walk";
            EXPECT_FALSE(seen().empty()) << "the failure is shown";
        }
        if (!fired) break;
    }
    EXPECT_GT(failures, 0);
}

TEST_F(KanalFlowPath, NoPathAndNoEndlessWalk) {
    struct Case {
        const char* name;
        Pipes pipes;
        const char *from, *to;
        bool no_pipes_at_b;  // B's record counts no pipe of its own
    };
    const Case cases[] = {
        {"unconnected", {{"A", "B"}, {"B", "$$END"}, {"X", "Y"}, {"Y", "$$END"}}, "A", "Y", false},
        {"unknown start", {{"A", "B"}, {"B", "$$END"}}, "Q", "B", false},
        {"cycle", {{"A", "B"}, {"B", "C"}, {"C", "A"}, {"X", "$$END"}}, "A", "X", false},
        {"cycle through a branch", {{"A", "B"}, {"A", "C"}, {"B", "A"}, {"C", "A"}, {"X", "$$END"}}, "A", "X", false},
        {"no pipes", {{"A", "B"}, {"B", "C"}, {"C", "$$END"}, {"X", "$$END"}}, "A", "X", true},
    };
    for (const Case& c : cases) {
        if (header_.LUN > 0) BLKDZU(int16_t{2}, header_.LUN);
        network(c.pipes);
        if (c.no_pipes_at_b) {
            IS b{};
            ASSERT_TRUE(kanal::read_record(header_.LUN, 2, b));
            b.NNS = 0;
            ASSERT_TRUE(kanal::write_record(header_.LUN, 2, b));
        }
        seen().clear();
        script("<Enter>");
        EXPECT_EQ(search(c.from, c.to), kanal::kFlrNone) << c.name;
        ASSERT_EQ(seen().size(), 1u) << c.name;
        EXPECT_TRUE(seen()[0].shows("Kein Weg zwischen")) << c.name << "\n" << seen()[0].all();
    }
}

TEST_F(KanalFlowPath, BranchWithOneWayToTheEnd) {
    // At A the path divides; the way over X ends at an outfall.
    network({{"A", "X"}, {"A", "B"}, {"X", "$$END"}, {"B", "C"}, {"C", "$$END"}});
    EXPECT_EQ(search("A", "C"), kanal::kFlrFound);
    EXPECT_TRUE(seen().empty()) << "no choice for a single way";
    EXPECT_EQ(path(), (std::vector<int16_t>{2, 4, 5}));
    // A branch further down the path, behind the first pipe.
    if (header_.LUN > 0) BLKDZU(int16_t{2}, header_.LUN);
    network({{"S", "A"}, {"A", "X"}, {"A", "B"}, {"X", "$$END"}, {"B", "C"}, {"C", "$$END"}});
    EXPECT_EQ(search("S", "C"), kanal::kFlrFound);
    EXPECT_EQ(path(), (std::vector<int16_t>{1, 3, 5, 6}));
}

TEST_F(KanalFlowPath, TwoWaysTheUserChooses) {
    const Pipes pipes = {{"A", "B"}, {"A", "X"}, {"B", "D"}, {"X", "D"}, {"D", "$$END"}};
    network(pipes);
    script("<Alt+Enter>");
    EXPECT_EQ(search("A", "D"), kanal::kFlrFound);
    ASSERT_EQ(seen().size(), 1u);
    const kanal_test::Seen& box = seen()[0];
    EXPECT_TRUE(shows(box, "Mehrere Wege in Fließrichtung vorhanden!")) << box.all();
    EXPECT_TRUE(box.shows("Verzweigungsschacht  A")) << box.all();
    EXPECT_TRUE(box.shows("Ziel-Schacht         D")) << box.all();
    EXPECT_TRUE(box.shows("Zwischenschacht      B")) << box.all();
    EXPECT_EQ(path(), (std::vector<int16_t>{1, 3, 5}));
    // The other way, chosen by its intermediate manhole.
    seen().clear();
    script("X\n<Alt+Enter>");
    EXPECT_EQ(search("A", "D"), kanal::kFlrFound);
    EXPECT_EQ(path(), (std::vector<int16_t>{2, 4, 5}));

    // Cancelled: no path list is written.
    std::filesystem::remove("TLS01200.VLK");
    seen().clear();
    script("<Esc>");
    EXPECT_EQ(search("A", "D"), kanal::kFlrCancelled);
    EXPECT_FALSE(std::filesystem::exists("TLS01200.VLK"));
}

TEST_F(KanalFlowPath, OutfallWithATwinInterruptsThePath) {
    // C is an outfall; C2 at the same place (within 0.001) goes on to E.
    network({{"A", "B"}, {"B", "C"}, {"C", "$$END"}, {"C2", "E"}, {"E", "$$END"}});
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    const std::pair<const char*, double> points[] = {
        {"A", 0.0}, {"B", 10.0}, {"C", 20.0}, {"C2", 20.0005}, {"E", 30.0}};
    for (const auto& [number, east] : points) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::memset(p.number, ' ', sizeof p.number);
        std::memcpy(p.number, number, std::strlen(number));
        p.easting = east;
        p.northing = 5.0;
        ASSERT_GT(PDB_PNEU(int16_t{0}, int16_t{0x0131}, p), 0) << number;
    }
    int16_t twin = 0;
    FLR_ENDS("C", 1, header_, twin);
    EXPECT_EQ(twin, 1);
    twin = 0;
    FLR_ENDS("E", 1, header_, twin);
    EXPECT_EQ(twin, 0);

    script("<Enter>");
    EXPECT_EQ(search("A", "E"), kanal::kFlrNone);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(shows(seen()[0], "Fließrichtung unterbrochen: C ist ein Endschacht!")) << seen()[0].all();
}

}  // namespace
