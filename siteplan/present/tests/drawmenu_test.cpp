// The drawing menu of the site plan on the CAD screen: its items and
// prompt, the object that extends it, and leaving it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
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

}  // namespace
