// The layer and sheet fields in a real mask draw their choice button only
// while their table has an entry to choose, as the code and line-style
// fields do; an empty table shows the field without it.
#include <gtest/gtest.h>

#include <string>

#include "present_fixture.h"
#include "sitelib/layers.h"
#include "sitelib/pickers.h"
#include "sitelib/sheets.h"
#include "sitelib/files.h"
#include "velk/cnf.h"
#include "velk/mask.h"

using namespace present_test;

namespace {

// Both are text numbers for MSK_NEU. The tests find rows by labels these masks show: "Schichtname"
// and "Bezeichnung" in the first, "Blattname" in the second.
constexpr int16_t kNewLayerMask = 2834, kSheetNameMask = 2424;

// Each test fills a table, makes a picker on local buffers, binds it to a mask and checks what a
// queued step saw or did while MSK_BEARB ran.
class PickerButtons : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        CNF_RESET();
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
    }
    void TearDown() override {
        sitelib::store_reset();
        CNF_RESET();
        PresentTest::TearDown();
    }
    // Runs the mask with the field on field 1 and gives the row that shows
    // `label` as the user sees it while the mask waits; Esc leaves.
    static std::string shown_row(int16_t text, int16_t field, int16_t fields, const std::string& label) {
        using namespace velk::mask;
        const int16_t mask = MSK_NEU(uint16_t{kOwnWindow | kFramed}, text, int16_t{1000}, int16_t{1000}, int32_t{0});
        EXPECT_GT(mask, 0);
        // ASSERT_GT cannot be used in a function that returns a string, so a failed mask yields an
        // empty row, which the callers assert against.
        if (mask <= 0) return {};
        MSK_FELD(fields, field, int16_t{1}, mask);
        std::string row;
        // The step has to be queued before MSK_BEARB, which returns only when the mask ends. Its
        // captures by reference hold because it runs inside that call.
        dialog_test::steps().push_back([&](const dialog_test::Seen& w) {
            for (int r = 0; r < w.height; ++r)
                if (w.row(r).find(label) != std::string::npos) row = w.row(r);
            dialog_test::DialogTest::post_key(plat::Key::kEscape);
        });
        int16_t key = 0;
        MSK_BEARB(int16_t{0}, mask, key);
        // This removes the mask; the field's handle stays with the caller, which deletes it with
        // POZ_LOE.
        MSK_LOE(mask);
        EXPECT_TRUE(dialog_test::steps().empty());
        return row;
    }
};

TEST_F(PickerButtons, LayerFieldShowsItsButtonOnlyWithLayers) {
    // The empty pass must come first: the store is not reset between passes, so a layer added
    // earlier would still be there.
    for (const bool with_layer : {false, true}) {
        SCOPED_TRACE(with_layer ? "a layer in the table" : "an empty table");
        int16_t n = 0;
        const int16_t layers = SHIDAT(int16_t{1}, n);
        ASSERT_GT(layers, 0);
        if (with_layer) {
            sitelib::LayerRecord layer{};
            layer.number = 1;
            velk::set_field(layer.name, 14, "S1");
            uint8_t raw[sitelib::kLayerRecordSize];
            // The table takes the packed bytes of the record, not the LayerRecord struct itself.
            sitelib::pack_layer(layer, raw);
            ASSERT_GT(STB_SHR(layers, int16_t{0}, velk::to_addr(raw)), 0);
        }
        SHIDAT(int16_t{2}, n);
        char name[14], long_name[40];
        velk::set_field(name, 14, "");
        velk::set_field(long_name, 40, "");
        // With flags 2 and a long-name buffer the picker covers two mask fields, hence the count 2
        // given to shown_row. The buffers must outlive the handle.
        const int16_t h = MAF_SCHI(int16_t{2}, velk::to_addr(name), velk::to_addr(long_name), int16_t{1});
        ASSERT_GT(h, 0);
        const std::string row = shown_row(kNewLayerMask, h, int16_t{2}, "Schichtname");
        // Without this check an unfound label would pass the empty-table case, since an empty row
        // holds no button either.
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.find('\x1f') != std::string::npos, with_layer) << "[" << row << "]";
        POZ_LOE(h);
    }
}

// Two layer fields, one under the other: a click on the second one's
// button while the cursor stands in the first fills the second.
TEST_F(PickerButtons, TheButtonOfTheNextFieldIsThatFieldsOwn) {
    using namespace velk::mask;
    int16_t n = 0;
    const int16_t layers = SHIDAT(int16_t{1}, n);
    ASSERT_GT(layers, 0);
    for (const char* name : {"S1", "S2"}) {
        sitelib::LayerRecord layer{};
        // The digit in the name gives the number: "S2" becomes '2' - '0' = 2.
        layer.number = static_cast<int16_t>(name[1] - '0');
        velk::set_field(layer.name, 14, name);
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(layer, raw);
        ASSERT_GT(STB_SHR(layers, int16_t{0}, velk::to_addr(raw)), 0);
    }
    SHIDAT(int16_t{2}, n);
    char first[14], second[14];
    velk::set_field(first, 14, "S1");
    // Both fields start as S1, so a choice of S2 shows which buffer the button wrote to.
    velk::set_field(second, 14, "S1");
    const int16_t mask =
        MSK_NEU(uint16_t{kOwnWindow | kFramed}, kNewLayerMask, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t one = MAF_SCHI(int16_t{0}, velk::to_addr(first), velk::addr32_t{0}, int16_t{1});
    // The last argument matches the mask position given to MSK_FELD below, here 2.
    const int16_t two = MAF_SCHI(int16_t{0}, velk::to_addr(second), velk::addr32_t{0}, int16_t{2});
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    MSK_FELD(int16_t{1}, one, int16_t{1}, mask);
    MSK_FELD(int16_t{1}, two, int16_t{2}, mask);
    dialog_test::steps().push_back([](const dialog_test::Seen& w) {
        for (int r = 0; r < w.height; ++r)
            if (w.row(r).find("Bezeichnung") != std::string::npos) {
                dialog_test::DialogTest::click_label(w, r, "\x1f");
                return;
            }
        ADD_FAILURE() << "no second field";
    });
    // Queued behind the click, so Down and Enter reach the list that the click opened.
    script("<Down>\n<Enter>\n<Alt+Enter>");  // the second layer in the table, then OK
    int16_t key = 0;
    EXPECT_EQ(MSK_BEARB(int16_t{0}, mask, key), 0);
    EXPECT_TRUE(dialog_test::steps().empty());
    MSK_LOE(mask);
    POZ_LOE(one);
    POZ_LOE(two);
    // The buffers are fixed-width fields, so the first two characters are compared instead of a C
    // string.
    EXPECT_EQ(std::string(first, 2), "S1");
    EXPECT_EQ(std::string(second, 2), "S2");
}

TEST_F(PickerButtons, SheetFieldShowsItsButtonOnlyWithSheets) {
    for (const bool with_sheet : {false, true}) {
        SCOPED_TRACE(with_sheet ? "a sheet in the table" : "an empty table");
        // Starting status at -1 makes the assertion fail if BLAT_STB leaves it untouched.
        int16_t table = 0, count = 0, status = -1;
        BLAT_STB(int16_t{0}, table, count, status);
        ASSERT_EQ(status, 0);
        if (with_sheet) {
            sitelib::SheetRecord sheet{};
            velk::set_field(sheet.name, 12, "B1");
            int16_t position = 0;
            ASSERT_GT(BLT_EINF(table, position, sheet), 0);
        }
        char name[12];
        velk::set_field(name, 12, "");
        // 4096 is bit 12, which lets the field's check accept a blank name.
        const int16_t h = MAF_BLAT(int16_t{4096}, velk::to_addr(name), int16_t{1});
        ASSERT_GT(h, 0);
        const std::string row = shown_row(kSheetNameMask, h, int16_t{1}, "Blattname");
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.find('\x1f') != std::string::npos, with_sheet) << "[" << row << "]";
        POZ_LOE(h);
    }
}

}  // namespace
