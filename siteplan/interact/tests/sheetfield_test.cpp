// The sheet field's second button picks the sheet in the graphics: the
// sheet confirmed on the CAD command line goes into the field; "nichts"
// leaves the field as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interact_fixture.h"
#include "sitelib/pickers.h"
#include "sitelib/sheets.h"
#include "velk/messages.h"
#include "velk/abi.h"

namespace {

class SheetField : public interact_test::SitePlanScreen {
  protected:
    static void sheet(const char* name, double x) {
        int16_t table = 0, count = 0, status = -1;
        BLAT_STB(int16_t{0}, table, count, status);
        ASSERT_EQ(status, 0);
        sitelib::SheetRecord s{};
        velk::set_field(s.name, 12, name);
        s.width = s.height = 4.0f;  // 40 m at 1:1000
        s.x = x;
        s.y = 20.0;
        int16_t position = 0;
        ASSERT_GT(BLT_EINF(table, position, s), 0);
    }
    static int32_t call(int16_t message, int16_t handle, int16_t b) {
        int32_t a = 0;
        return POZ_CALL(message, handle, &a, &b);
    }
};

TEST_F(SheetField, SecondButtonPicksTheSheetInTheGraphics) {
    sheet("B1", 20.0);
    sheet("B2", 120.0);
    struct Case {
        std::vector<int16_t> codes;  // chosen on the command line
        const char* field;
    };
    for (const Case& c : {Case{{2, 2}, "B2"}, Case{{9999}, "B1"}}) {
        SCOPED_TRACE(c.field);
        char name[12];
        velk::set_field(name, 12, "B1");
        const int16_t h = MAF_BLAT(int16_t{16}, velk::to_addr(name), int16_t{1});
        ASSERT_GT(h, 0);
        for (int16_t code : c.codes) cad_test::steps().push_back(choose(code));
        call(velk::msg::kFldEnter, h, int16_t{1});
        int16_t key = 3001;
        int32_t a = 0;
        POZ_CALL(velk::msg::kFldKey, h, &a, &key);
        EXPECT_EQ(key, 0);
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_EQ(velk::field_string(name, 12), c.field);
        EXPECT_EQ(call(velk::msg::kFldCheck, h, int16_t{1}), 0);
        POZ_LOE(h);
    }
}

}  // namespace
