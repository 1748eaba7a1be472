// The module switch's configuration dialog: rows added in the editor come
// back as switch entries; leaving without a change changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "velk/modswitch_dialog.h"

namespace {

using mask_test::MaskTest;
namespace ms = velk::modswitch;

class SwitchDialogTest : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static std::vector<ms::Entry> two() {
        ms::Entry a, b;
        a.menu = 3;
        a.label = "Lageplan";
        a.module = "LAGEPL";
        b.menu = 5;
        b.label = "Gradiente";
        b.module = "GRADI";
        return {a, b};
    }
    bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SwitchDialogTest, LeavingUnchangedKeepsTheEntries) {
    std::vector<ms::Entry> entries = two();
    script("<Alt+T>\ns");  // "Tabelle", "schließen"
    EXPECT_FALSE(ms::dialog::configure(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(
        saw("Men\x81"
            "eintrag"));  // the column headings
    EXPECT_TRUE(saw("LAGEPL"));
    EXPECT_TRUE(saw("Gradiente"));
    EXPECT_EQ(screen::window_count(), 1);
}

TEST_F(SwitchDialogTest, AnInsertedRowBecomesAnEntry) {
    std::vector<ms::Entry> entries = two();
    // Insert a row through the mask, then leave the table with "schließen".
    script("<Alt+I>\n4\n<Tab>\nneuprog\n<Tab>\nNeues Programm\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns");
    EXPECT_TRUE(ms::dialog::configure(entries));
    EXPECT_TRUE(saw("Eingabe der Parameter f"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].menu, 4);  // the rows in the order of menu and program
    EXPECT_EQ(entries[1].module, "NEUPROG");
    EXPECT_EQ(entries[1].program, 0);  // not in the program table
    EXPECT_EQ(entries[1].label, "Neues Programm");
    EXPECT_EQ(entries[2].module, "GRADI");
}

}  // namespace
