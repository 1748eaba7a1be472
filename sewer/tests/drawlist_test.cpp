// The network list of the drawing state against the network files of the
// project folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "kanal/drawstate.h"
#include "kanal/netdraw.h"
#include "test_dir.h"

namespace {

namespace stdfs = std::filesystem;

// Runs KZ_VER against a folder of its own, with network files made under chosen names, and reads
// the result back through listed_networks and the flag words. The mode number picks the action, so
// a test is a sequence of modes whose order matters. List, private heap and working folder are
// state of the whole process, which is why they are reset on both sides of each test.
class KanalDrawList : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        kanal::drawstate_reset();
        // The directory walk takes its handles from the private heap.
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
    }
    // The old working folder comes back here, before tmp_ is destroyed, so the process no longer
    // stands in the temporary folder by then.
    void TearDown() override {
        kanal::drawstate_reset();
        block::heap_reset();
        stdfs::current_path(old_);
    }
    // The content is the same for every file, since the tests vary only the names.
    static void file(const char* name) { std::ofstream(name) << "*\r\n"; }
    static int32_t flags(int16_t n) { return KZ_VER(int16_t{10}, n, int16_t{0}); }
    // The number goes in as a copy, so anything KZ_VER writes back is lost; mode 6, which hands a
    // number back, is therefore called directly with a variable.
    static void ver(int16_t mode, int16_t n) { KZ_VER(mode, n, int16_t{0}); }
    // The start-up order: gone files out, new files in, sorted.
    static void start() {
        int16_t none = 0;
        for (int16_t mode : {int16_t{21}, int16_t{22}, int16_t{20}}) KZ_VER(mode, none, int16_t{0});
    }
    plat_test::TempDir tmp_;
    stdfs::path old_;
};

TEST_F(KanalDrawList, FollowsTheNetworkFilesAndKeepsFlagWords) {
    file("KAN00300.VLK");
    file("KAN00100.VLK");
    // Letters in the place of the number, and the other extension in the next line, both keep a
    // file out of the expected list.
    file("KANABC00.VLK");
    file("KAN00200.BLK");
    file("kan00400.vlk");  // found whatever the case of its name
    start();
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{1, 3, 4}));
    EXPECT_EQ(flags(1), 0);
    EXPECT_EQ(flags(3), 0);

    file("KAN00500.VLK");
    start();
    // Flag words 1 and 4 are set between two starts. The second start drops 3 and 4 from 1, 3, 4,
    // 5, so 5 moves up two places and must take its 4 along.
    ver(3, 1);
    ver(8, 5);
    stdfs::remove("KAN00300.VLK");
    stdfs::remove("kan00400.vlk");
    start();
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{1, 5}));
    EXPECT_EQ(flags(1), 1);
    EXPECT_EQ(flags(5), 4);
}

TEST_F(KanalDrawList, RemovalAndCurrentNetwork) {
    for (int16_t n : {int16_t{2}, int16_t{4}, int16_t{6}}) ver(1, n);
    ver(8, 6);
    ver(2, 4);
    EXPECT_EQ(kanal::listed_networks(), (std::vector<int16_t>{2, 6}));
    EXPECT_EQ(flags(6), 4) << "the entry behind keeps its flag word";

    ver(3, 3);
    ver(3, 5);
    // Network 5 ends with both bits, 1 + 2 = 3, while network 3, put through mode 3 just before,
    // is back at 0.
    ver(4, 5);
    EXPECT_EQ(flags(3), 0);
    EXPECT_EQ(flags(5), 3);
    int16_t current = 0;
    KZ_VER(int16_t{6}, current, int16_t{0});
    EXPECT_EQ(current, 5);
    // Mode 5 hands bit 2 over to network 2: 5 falls from 3 to 1, and 2 goes from 0 to 2.
    ver(5, 2);
    EXPECT_EQ(flags(5), 1) << "stays drawn, no longer current";
    EXPECT_EQ(flags(2), 2);
    int16_t none = 0;
    KZ_VER(int16_t{7}, none, int16_t{0});
    EXPECT_TRUE(kanal::listed_networks().empty());
    // Preset to a number that mode 6 could not have found in the emptied list, so an unchanged 9
    // shows that nothing was written.
    current = 9;
    KZ_VER(int16_t{6}, current, int16_t{0});
    EXPECT_EQ(current, 9) << "no current network leaves the number";
}

TEST_F(KanalDrawList, ListHoldsAtMost999Networks) {
    // Zeros pad the number to three digits, so 7 gives KAN00700.VLK and 999 gives KAN99900.VLK.
    for (int i = 1; i <= 999; ++i)
        file(("KAN" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "00.VLK").c_str());
    int16_t extra = 1000;
    ver(1, extra);
    start();
    EXPECT_EQ(kanal::listed_networks().size(), 999u);
    EXPECT_EQ(KZ_VER(int16_t{11}, extra, int16_t{0}), -1);
}

// Memory refused while the list is kept: no exception reaches the guard, a
// mode that could not do its work answers -1, and the list stays a list
// (each network once, flag words with their numbers, nothing else).
TEST_F(KanalDrawList, RefusedMemoryLeavesAWholeList) {
    file("KAN00100.VLK");
    file("KAN00200.VLK");
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            // Preparation for each run: network 1 carries flag word 1, and network 3 is listed
            // without having a file.
            kanal::drawstate_reset();
            ver(3, 1);
            ver(1, 3);
        },
        [&] {
            int64_t failed = 0;
            int16_t none = 0;
            // When nothing is refused, mode 21 drops 3, mode 22 adds 2 and mode 20 sorts. Adding 4
            // and 5 and removing 4 then leaves 1, 2, 5.
            for (int16_t mode : {int16_t{21}, int16_t{22}, int16_t{20}})
                if (KZ_VER(mode, none, int16_t{0}) != 0) ++failed;
            for (int16_t n : {int16_t{4}, int16_t{5}}) ver(1, n);
            ver(5, 5);
            ver(2, 4);
            return failed;
        },
        [&](const plat_test::AllocStep& step, int64_t failed) {
            EXPECT_EQ(step.guarded, 0);
            const std::vector<int16_t> listed = kanal::listed_networks();
            EXPECT_EQ(std::set<int16_t>(listed.begin(), listed.end()).size(), listed.size());
            // Network 3 may survive a refused mode 21, but 4 must be gone in every case because
            // its removal comes last.
            for (int16_t n : listed) EXPECT_TRUE(n == 1 || n == 2 || n == 3 || n == 5) << n;
            EXPECT_EQ(flags(1), 1);
            EXPECT_EQ(flags(5), 2);
            // Only the three start modes are counted as failed, so the exact list is demanded only
            // when all of them answered 0.
            if (failed == 0) {
                EXPECT_EQ(listed, (std::vector<int16_t>{1, 2, 5}));
            }
        });
    // Without a single allocation the walk would have proved nothing.
    EXPECT_GT(allocations, 0);
}

}  // namespace
