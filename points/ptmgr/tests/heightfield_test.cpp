// The height field in a mask: zeroing from the project's cursor place and
// the height taken from the point table.
#include <gtest/gtest.h>

#include "pointdb_fixture.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/settings.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr_test {
namespace {

class HeightField : public PointDbTest {
  protected:
    double run_field(int16_t options, double start, const std::string& keys) {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 12}, {1, 2, 8}, {1, 20, 9}}, {"Höhe:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        double h = start;
        const int16_t f = MAF_HOE(options, int16_t{7}, velk::to_addr(&h), int16_t{1});
        EXPECT_GT(f, 0);
        bind(mask, f, 1);
        script(keys);
        run(mask);
        MSK_LOE(mask);
        return h;
    }
};

TEST_F(HeightField, ZeroedFromTheCursorPlaceInAFreshMask) {
    // The project's defaults: cursor and zeroing on at place 2.
    EXPECT_EQ(run_field(64, 123.456, "<Alt+Enter>"), 100.0);
    uint8_t r[132];
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    velk::put_le16(r + 6, static_cast<uint16_t>(-2));
    ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, r), 0);
    EXPECT_EQ(run_field(64, 123.456, "<Alt+Enter>"), 123.4);
    EXPECT_EQ(run_field(0, 123.456, "<Alt+Enter>"), 123.456);
}

// F6 keeps the cursor's place as the project's place (switch on), F7 turns
// the switch off; both in record 11517, as the coordinate field does.
TEST_F(HeightField, F6KeepsTheCursorPlaceAndF7DropsIt) {
    uint8_t r[132];
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    velk::put_le16(r + 2, 0);
    velk::put_le16(r + 6, 5);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, r), 0);
    EXPECT_EQ(run_field(64, 123.456, "<Home>\n<Right>\n<F6>\n<Alt+Enter>"), 123.456);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 1);
    EXPECT_NE(velk::get_i16(r + 6), 5);
    run_field(64, 123.456, "<F7>\n<Alt+Enter>");
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 0);
}

TEST_F(HeightField, TableButtonTakesThePointsHeight) {
    add("100", 1, 1, 12.5);
    add("200", 2, 2, 47.25);
    EXPECT_EQ(run_field(1, 0.0, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Esc>"), 47.25);
    // Without option bit 0 there is no table.
    EXPECT_EQ(run_field(0, 0.0, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>"), 0.0);
}

// What the height field answers the mask for the table key: a field object
// in the mask that hands every message to the height field.
struct TableKey {
    int16_t real = 0, key_after = 0;
    int32_t answer = 0;
    bool seen = false;
};
TableKey& table_key() {
    static TableKey t;
    return t;
}
int32_t relay(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    const bool table = message == velk::msg::kFldKey && b != nullptr && *static_cast<int16_t*>(b) == 273;
    const int32_t answer = POZ_CALL(message, table_key().real, a, b);
    if (table) table_key() = {table_key().real, *static_cast<int16_t*>(b), answer, true};
    return answer;
}

TEST_F(HeightField, TableKeyAnswersTheFieldsStateAndKeyOfAChoice) {
    add("100", 1, 1, 12.5);
    add("200", 2, 2, 0.0, 0x0011);  // no height
    struct Case {
        const char* table_keys;
        double height;
        int16_t key;
        bool taken;  // extra state bits 8 and 9 in the answer
    };
    const Case cases[] = {
        {"<Enter>", 12.5, 1000, true}, {"<Down>\n<Enter>", 0.0, 1000, false}, {"<Esc>", 0.0, 0, false}};
    for (const Case& c : cases) {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 12}, {1, 2, 8}, {1, 20, 9}}, {"Höhe:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        double h = 0.0;
        table_key() = {};
        table_key().real = MAF_HOE(int16_t{1}, int16_t{7}, velk::to_addr(&h), int16_t{1});
        ASSERT_GT(table_key().real, 0);
        const PozHandler handler = relay;
        const int16_t zero = 0;
        const int16_t front = POZ_NEU(zero, handler, int16_t{2}, zero, zero);
        bind(mask, front, 1);
        script(std::string("<F2>\n") + c.table_keys + "\n<Alt+Enter>\n<Esc>");
        run(mask);
        MSK_LOE(mask);
        POZ_LOE(front);
        POZ_LOE(table_key().real);
        ASSERT_TRUE(table_key().seen) << c.table_keys;
        EXPECT_EQ(h, c.height) << c.table_keys;
        EXPECT_EQ(table_key().key_after, c.key) << c.table_keys;
        EXPECT_GE(table_key().answer, 0) << c.table_keys;
        EXPECT_EQ((table_key().answer & 0x300) == 0x300, c.taken) << c.table_keys;
        EXPECT_NE(table_key().answer & 1, 0) << c.table_keys;  // the field's own state: it takes input
    }
}

}  // namespace
}  // namespace ptmgr_test
