// Origin names, the origin field and the 30-entry lists.
#include <gtest/gtest.h>

#include "ptmgr/origins.h"
#include "ptmgr_fixture.h"

namespace ptmgr_test {
namespace {

// Each case gives mode, code, expected answer and expected name; a refusal (-99) must still hand
// back a blank name, not leave the buffer alone.
TEST(Origins, NamesComeFromTheOriginTable) {
    struct Case {
        int16_t mode, code, result;
        const char* name;
    };
    const Case cases[] = {
        {0, 9, 0, "Tastatur"}, {0, 215, 0, "Querprofil"},  // the last entry
        {0, 0, 0, ""},                                     // code 0 is in the table with a blank name
        {0, 3, -99, ""},                                   // not in the table
        {1, 9, -99, ""},                                   // another mode
    };
    for (const Case& c : cases) {
        char name[40];
        // Filled with 'x' so that the compare over all 40 characters fails if the call leaves part
        // of the buffer unwritten.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(PKT_HER_TXT(c.mode, c.code, name, 40), c.result) << c.code;
        EXPECT_EQ(std::string(name, 40), field(c.name, 40)) << c.code;
    }
}

TEST(Origins, FieldOnlyWithItsOptionBit) {
    int16_t code = 9;
    EXPECT_EQ(PKT_HER_FELD(int16_t{0}, velk::to_addr(&code), int16_t{1}), -9);
}

// Reads a list as up to 30 pairs, value at 2 * i and key at 2 * i + 1. A key of 0 ends it, so
// pairs behind a gap are not returned.
std::vector<std::pair<int16_t, int16_t>> entries(const int16_t* list) {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (int i = 0; i < 30 && list[2 * i + 1] != 0; ++i) out.emplace_back(list[2 * i], list[2 * i + 1]);
    return out;
}

TEST(Lists30, RoleListReplacesTheKeyAndKeepsTheOrder) {
    int16_t list[60] = {};
    for (int16_t k = 1; k <= 4; ++k) ASSERT_EQ(PVW_LISTE30(int16_t{1}, static_cast<int16_t>(10 * k), k, list), 1);
    // Key 2 already stands second with value 20: that pair goes, the later ones move up and {99,
    // 2} is put at the end.
    ASSERT_EQ(PVW_LISTE30(int16_t{1}, int16_t{99}, int16_t{2}, list), 1);
    const std::vector<std::pair<int16_t, int16_t>> want = {{10, 1}, {30, 3}, {40, 4}, {99, 2}};
    EXPECT_EQ(entries(list), want);
    EXPECT_EQ(list[9], 0);  // the old fifth entry is cleared
    // Mode 2 keeps the entry of the same key.
    ASSERT_EQ(PVW_LISTE30(int16_t{2}, int16_t{77}, int16_t{1}, list), 1);
    // Key 1 is already there as {10, 1}, so the four pairs become five.
    EXPECT_EQ(entries(list).size(), 5u);
    EXPECT_EQ(PVW_LISTE30(int16_t{3}, int16_t{1}, int16_t{1}, list), -99);

    int16_t full[60] = {};
    for (int16_t k = 1; k <= 30; ++k) ASSERT_EQ(PVW_LISTE30(int16_t{1}, k, k, full), 1);
    // All 30 pairs are taken and none has key 31, so nothing can be replaced.
    EXPECT_EQ(PVW_LISTE30(int16_t{1}, int16_t{31}, int16_t{31}, full), -99);
    EXPECT_EQ(entries(full).size(), 30u);
    EXPECT_EQ(PVW_LISTE30(int16_t{1}, int16_t{5}, int16_t{30}, full), 1);  // its own key makes room
    EXPECT_EQ(full[59], 30);
}

TEST(Lists30, FlagListSetsAndClearsByKey) {
    // Here the key comes first and its flag second, the reverse of the role list: key 6 is
    // list[2], its flag list[3].
    int16_t list[60] = {5, 0, 6, 0, 7, 1};
    EXPECT_EQ(PVW_LISTE30_FLAG(int16_t{1}, int16_t{6}, list), 0);
    EXPECT_EQ(list[3], 1);
    EXPECT_EQ(PVW_LISTE30_FLAG(int16_t{2}, int16_t{7}, list), 0);
    EXPECT_EQ(list[5], 0);
    EXPECT_EQ(PVW_LISTE30_FLAG(int16_t{1}, int16_t{8}, list), -99);
    // list[3] is still 1 from the first call, so the 0 below comes from mode 0, which was not
    // given key 6.
    EXPECT_EQ(PVW_LISTE30_FLAG(int16_t{0}, int16_t{0}, list), 0);
    EXPECT_EQ(list[3], 0);
    EXPECT_EQ(PVW_LISTE30_FLAG(int16_t{3}, int16_t{5}, list), -99);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

class InfoMask : public PtmgrTest {};

TEST_F(InfoMask, MissingStampsShowDashes) {
    // Zeroed, so the creation date and time stay 0, which the mask shows as dashes.
    ptbase::PKT_SATZ p{};
    std::memset(p.number, ' ', 16);
    std::memcpy(p.create_user, "AB", 2);
    std::memcpy(p.change_user, "CD", 2);
    // Packed as years since 1980, month and day: 1980 + 46 is 2026.
    p.change_date = static_cast<int16_t>((46 << 9) | (12 << 5) | 13);  // 13.12.26
    // A time of 0 counts as missing even beside a valid date, so row 3 shows the date but dashes
    // for the time.
    p.change_time = 0;
    p.origin_position = 9;
    p.origin_height = 12;
    p.reference_count = 3;
    EXPECT_EQ(PKT_IMSK(int16_t{0}, int16_t{2}, p), -9);
    EXPECT_EQ(PKT_IMSK(int16_t{1}, int16_t{0}, p), -9);
    script("<Esc>");
    EXPECT_EQ(PKT_IMSK(int16_t{0}, int16_t{1}, p), 0);
    ASSERT_FALSE(mask_test::seen().empty());
    const std::vector<std::string>& rows = mask_test::seen().back().rows;
    // Rows up to index 7 are read below.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[2].substr(14, 8), "--.--.--");
    EXPECT_EQ(rows[2].substr(28, 8), "--:--:--");
    EXPECT_EQ(rows[2].substr(42, 2), "AB");
    EXPECT_EQ(rows[3].substr(14, 8), "13.12.26");
    EXPECT_EQ(rows[3].substr(28, 8), "--:--:--");
    EXPECT_NE(rows[5].find("Tastatur"), std::string::npos);
    EXPECT_NE(rows[6].find("Punktkopie"), std::string::npos);
    EXPECT_EQ(rows[2].substr(38, 3), "von");
    EXPECT_NE(rows[7].find("3"), std::string::npos);
}

}  // namespace
}  // namespace ptmgr_test
