// The colour table: lookups, loading, partial replacement, the current
// attribute.
#include "screen/colors.h"

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

using screen_test::ScreenTest;

// Checks how colour numbers turn into text attributes (BFARBE) and graphics indices (GFARBE), and
// how BFLADE and BFARBT change the table both read. SATTRI is then followed into the cells of a
// window. The table is shared, so the order of steps within a test matters.
class Colours : public ScreenTest {};

TEST_F(Colours, Lookups) {
    const struct {
        int16_t colour, attribute;
    } attributes[] = {{5, 0x0701}, {200, 200}, {5 + 0x1000, 0x0701}, {1, 0x0107}, {136, 0}, {137, 137}};
    // Adding 0x1000 to colour 5 changes nothing, and 137 and 200 come back as they are.
    for (const auto& c : attributes) EXPECT_EQ(BFARBE(c.colour), c.attribute) << c.colour;
    const struct {
        int16_t colour, index;
    } graphics[] = {{0, 0x19}, {1, 1}, {11, 7}, {0x0105, 5}, {49, 0x19}, {64, 0x0F}, {12, 0x020F}, {200, 200}};
    for (const auto& c : graphics) EXPECT_EQ(GFARBE(c.colour), c.index) << c.colour;
}

TEST_F(Colours, LoadingAndReplacing) {
    const uint8_t off[2] = {0, 0};
    const int16_t two = 2;
    BFLADE(off, two);
    EXPECT_EQ(BFARBE(int16_t{5}), 5);  // table not in use
    // Brings the table back into use; the check for 0x0701 below relies on it.
    screen::colors_reset();

    // Words with the low byte first: 1 puts the table in use, then come colours 1 and 2.
    const uint8_t record[6] = {1, 0, 0x34, 0x12, 0x78, 0x56};
    const int16_t six = 6, too_many = 300;
    BFLADE(record, six);
    EXPECT_EQ(BFARBE(int16_t{1}), 0x1234);
    EXPECT_EQ(BFARBE(int16_t{2}), 0x5678);
    BFLADE(off, too_many);
    EXPECT_EQ(BFARBE(int16_t{5}), 0x0701);

    int16_t table[137] = {};
    table[3] = 0x0A0B;
    table[4] = 0x0C0D;
    table[49] = 0x0042;
    // Both ends are included, and the index in the table is the colour number.
    BFARBT(table, int16_t{3}, int16_t{4});
    EXPECT_EQ(BFARBE(int16_t{3}), 0x0A0B);
    EXPECT_EQ(BFARBE(int16_t{4}), 0x0C0D);
    BFARBT(table, int16_t{49}, int16_t{50});
    EXPECT_EQ(GFARBE(int16_t{0}), 0x42);    // entry 65 follows entry 49
    BFARBT(table, int16_t{4}, int16_t{4});  // first not below last: no change
    // The range is refused whole, not cut short: table[1] is 0, but colour 1 keeps 0x1234.
    BFARBT(table, int16_t{0}, int16_t{137});
    EXPECT_EQ(BFARBE(int16_t{1}), 0x1234);
}

TEST_F(Colours, CurrentAttribute) {
    const int16_t w = swind(0, 0, 2, 10, 0, 2);
    EXPECT_EQ(SATTRI(int16_t{8}), 0x050F);
    BTEXT(int16_t{0}, int16_t{0}, "a", 1);
    // Read back from the cell, since BTEXT writes with the attribute SATTRI set last.
    EXPECT_EQ(attr_at(w, 0, 0), 0x050F);
    EXPECT_EQ(SATTRI(int16_t{-1}), 0x0701);
    BTEXT(int16_t{0}, int16_t{1}, "b", 1);
    EXPECT_EQ(attr_at(w, 0, 1), 0x0701);
    EXPECT_EQ(SATTRI(int16_t{0}), 0);
    EXPECT_EQ(SATTRI(int16_t{-5}), -5);
}

}  // namespace
