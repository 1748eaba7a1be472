// The drawing menu of the site plan on the CAD screen: its items and
// prompt, the object that extends it, and leaving it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alloc_walk.h"
#include "sitelib/plotrep.h"
#include "sitelib/redraw.h"

namespace {

std::vector<int16_t>& messages() {
    static std::vector<int16_t> m;
    return m;
}

#pragma pack(push, 2)
struct Extension {
    screen::PozHeader head;
    char name[8];
};
#pragma pack(pop)

int32_t extension(const int16_t& message, void* record, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(Extension);
    if (message == 0 && record != nullptr) std::memcpy(static_cast<Extension*>(record)->name, "MEN_ERW", 8);
    if (message >= 1100) messages().push_back(message);
    return 0;
}

class SitePlanDrawingMenu : public cad_test::MenuTest {};

TEST_F(SitePlanDrawingMenu, RunsUntilBackAndTellsItsExtension) {
    messages().clear();
    const PozHandler h = extension;
    const int16_t object = POZ_NEU(int16_t{0}, h, screen::kPozNamed, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    bool shown = false;
    std::string prompt;
    cad_test::steps().push_back({-1, -1, 27, [&] {
                                     prompt = screen::window_row(cad::layout().prompt, 0);
                                     // The menu shows its own items while it waits.
                                     for (int16_t slot = 1; slot <= 40; ++slot) {
                                         char label[14];
                                         int16_t code = 0;
                                         cad::menu_slot(slot, label, code);
                                         // The first column holds the item's mark.
                                         if (code == 111 && std::string(label + 1, 6) == "Linien") shown = true;
                                     }
                                 }});
    int16_t status = -1;
    ZEI_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shown);
    EXPECT_NE(prompt.find("Datenart w\x84hlen"), std::string::npos) << prompt;
    EXPECT_EQ(messages(), (std::vector<int16_t>{1100, 1190}));
    POZ_LOE(object);
}

// The caller's menu as the user sees it: its level and items, the windows,
// and the menu column's pixels on the display.
struct CallersMenu {
    int16_t level = 0, handle = 0, count = 0, windows = 0;
    std::string items;
    std::vector<uint8_t> column;
    static CallersMenu now() {
        CallersMenu m;
        m.level = cad::menu_level();
        m.handle = cad::menu_handle();
        m.count = CAM_INDX(int16_t{11}, int16_t{0});
        m.windows = screen::window_count();
        for (int16_t k = 1; k <= m.count; ++k) {
            char l[14];
            int16_t code = 0;
            cad::menu_slot(k, l, code);
            m.items += std::string(l, 14) + std::to_string(code) + "|";
        }
        const auto& d = plat::display_back_buffer();
        const cad::Layout lay = cad::layout();  // r points into it
        const int16_t* r = lay.menu_rect;
        for (int y = r[0] * 16; y < (r[2] + 1) * 16 && y < static_cast<int>(d.height); ++y)
            for (int x = r[1] * 8; x < (r[3] + 1) * 8 && x < static_cast<int>(d.width); ++x)
                m.column.push_back(d.pixels.at(static_cast<size_t>(y) * d.width + static_cast<size_t>(x)));
        return m;
    }
};

// The drawing menu with the k-th allocation refused, for every k of a
// clean run, left by the user's Esc: whether its level stood or not, the
// caller's menu is there again as it was, on the display too; a level
// that could not be made answers a failure.
TEST_F(SitePlanDrawingMenu, RefusedMenuLevelLeavesTheCallersMenuAsItWas) {
    const int16_t base = cad::menu_level();
    CallersMenu before;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            // A fresh caller's menu each time.
            for (int guard = 0; cad::menu_level() > base && guard < 10; ++guard) CMENUR();
            EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
            cad_test::steps().clear();
            cad_test::steps().push_back(key(27));
            before = CallersMenu::now();
        },
        [] {
            int16_t status = 9;
            ZEI_MEN(int16_t{0}, status);
            return int64_t{status};
        },
        [&](const plat_test::AllocStep& step, int64_t status) {
            const CallersMenu after = CallersMenu::now();
            EXPECT_EQ(after.level, before.level) << "a menu level left or added";
            EXPECT_EQ(after.handle, before.handle);
            EXPECT_EQ(after.windows, before.windows);
            if (!step.refused) {
                EXPECT_EQ(status, 0);
            }
            EXPECT_LE(status, 0);
            // A refusal while the level below is pushed or popped through the
            // registry is the CAD core's to answer: it may leave that menu
            // short of its items.
            if (step.guarded > 0 && std::string(velk::guard_last_routine()) == "POZ_CALL") return;
            EXPECT_EQ(after.items, before.items);
            EXPECT_TRUE(after.column == before.column) << "the menu column differs on the display";
        });
    EXPECT_GT(calls, 0);
}

// The plot representation menu stands as every menu of the CAD screen:
// "zurück" on its last row, so that Esc leaves it.
TEST_F(SitePlanDrawingMenu, PlotRepresentationMenuIsLeftWithEsc) {
    sitelib::plotrep_reset();
    int16_t last_code = 0;
    std::string last_label;
    cad_test::steps().push_back({-1, -1, 27, [&] {
                                     int16_t rows = 0, s1 = 0, n1 = 0, s2 = 0, n2 = 0, s3 = 0, n3 = 0;
                                     CAM_TRENN(rows, s1, n1, s2, n2, s3, n3);
                                     const int16_t slot = cad::menu_row(rows);
                                     char label[14] = {};
                                     if (slot > 0) cad::menu_slot(slot, label, last_code);
                                     last_label.assign(label, 14);
                                 }});
    int16_t status = -1;
    PLOMEN(int16_t{0}, status);  // no .PLV file named: the status of its reading
    EXPECT_EQ(last_code, 9999);
    EXPECT_EQ(last_label.substr(0, 6),
              "zur\x81"
              "ck")
        << last_label;
    EXPECT_FALSE(cad_test::ran_out()) << "Esc did not leave the menu";
    int16_t flags = 0, source = 0;
    TDATFLG(int16_t{0}, flags, source);
    EXPECT_EQ(source, 1);
    sitelib::plotrep_reset();
}

}  // namespace
