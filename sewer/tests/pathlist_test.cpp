// Path lists walked entry by entry, and their removal at the library's end.
#include "kanal/pathlist.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "kanal/geometry.h"
#include "kanal_fixture.h"

namespace {

using kanal_test::KanalScreen;

// Each test runs with dir_ as the working directory, since the list files are created and looked
// up by bare name. The block set holds records 1 to 3 with SA 101, 102 and 103, so the SA that
// comes back tells which record was read.
class KanalPathList : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        header_.NETZ = 12;
        header_.LUN = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(header_.LUN, 0);
        for (int16_t n = 1; n <= 3; ++n) {
            IS r{};
            r.SA = 100.0f + n;
            ASSERT_TRUE(kanal::write_record(header_.LUN, n, r));
        }
    }
    void TearDown() override {
        BLKDZU(int16_t{2}, header_.LUN);
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Writes the entries as bare 16-bit integers in the machine's byte order, with no header.
    // Opening truncates the file, so a second call with the same name replaces the list.
    static void list(const std::string& name, const std::vector<int16_t>& entries) {
        std::ofstream out(name, std::ios::binary);
        for (const int16_t e : entries) out.write(reinterpret_cast<const char*>(&e), 2);
    }
    VS header_{};
    std::filesystem::path old_cwd_;
};

TEST_F(KanalPathList, WalksEntriesAndTheirRecords) {
    ASSERT_EQ(kanal::path_list_name(12), "TLS01200.VLK");
    list("TLS01200.VLK", {3, 1, 2});
    struct Case {
        int16_t mode, n, record, status;
        float first, second;  // SA of the records read; 0 zeroed, -1 left as it was
    };
    // The list is 3, 1, 2. Entry 1 gives record 3 (SA 103) and, as second, the record of entry 2
    // (SA 101). At the last entry mode 1 returns record 2 with status 1 and leaves second alone,
    // while mode 0 returns record 0 and reads nothing. Past the end, mode 1 zeroes both records;
    // an entry number below 1 gives status -4.
    const Case cases[] = {
        {0, 1, 3, 0, 103.0f, 101.0f},   {0, 2, 1, 0, 101.0f, 102.0f}, {1, 3, 2, 1, 102.0f, -1.0f},
        {1022, 3, 2, 1, 102.0f, -1.0f}, {0, 3, 0, 0, -1.0f, -1.0f},   {1, 4, 0, 1, 0.0f, 0.0f},
        {1, 0, 0, -4, -1.0f, -1.0f},    {1, -5, 0, -4, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        IS first{}, second{};
        // No case expects SA -1 as a read value or 77 as a result, so an output that S_LISTE left
        // unset shows up.
        first.SA = -1.0f;
        second.SA = -1.0f;
        int16_t record = 77, status = 77;
        S_LISTE(c.mode, c.n, header_, record, first, second, status);
        EXPECT_EQ(record, c.record) << c.mode << " " << c.n;
        EXPECT_EQ(status, c.status) << c.mode << " " << c.n;
        EXPECT_FLOAT_EQ(first.SA, c.first) << c.mode << " " << c.n;
        EXPECT_FLOAT_EQ(second.SA, c.second) << c.mode << " " << c.n;
    }
    // A list ended by an entry 0 before the file's end.
    list("TLS01200.VLK", {2, 0, 3});
    IS first{}, second{};
    int16_t record = 0, status = 0;
    S_LISTE(int16_t{1}, int16_t{1}, header_, record, first, second, status);
    EXPECT_EQ(record, 2);
    EXPECT_EQ(status, 1);
}

TEST_F(KanalPathList, MissingListAndRemoval) {
    IS first{}, second{};
    int16_t record = 0, status = 0;
    script("<Enter>");
    S_LISTE(int16_t{1}, int16_t{1}, header_, record, first, second, status);
    EXPECT_EQ(status, -3);
    list("TLS01200.VLK", {1});
    // LIS_DEL is given no network, so a list other than that of network 12 has to go too. The SOL
    // file shares the extension and must survive.
    list("TLS00300.VLK", {1});
    std::ofstream("SOL00101.VLK") << "NETZ 12\n";
    LIS_DEL();
    EXPECT_FALSE(std::filesystem::exists("TLS01200.VLK"));
    EXPECT_FALSE(std::filesystem::exists("TLS00300.VLK"));
    EXPECT_TRUE(std::filesystem::exists("SOL00101.VLK"));
}

}  // namespace
