// The raster choice tables driven by keys: display numbers, the active
// raster, and the marked rasters.
#include <fstream>

#include "imgsite_fixture.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textwin.h"

namespace {

using namespace imgsite_test;

constexpr int16_t kOk = 30001, kThird = 30003, kCancel = 30004;

class ImgSiteDialogs : public ImgSiteTest {
  protected:
    static void press(std::initializer_list<int16_t> keys) {
        for (int16_t k : keys) cad_test::steps().push_back(key(k));
    }
    static void down(int n) {
        for (int i = 0; i < n; ++i) cad_test::steps().push_back(key(screen::kKeyDown));
    }
    static std::string active() {
        char name[kImgNameSize] = {};
        RAL_AKTI(int16_t{0}, name);
        return name;
    }
    void three() {
        for (const char* n : {"a.ral", "b.ral", "c.ral"}) make(n, 'I', 8, 4, 4, 0, 4);
        set_list({"a.ral", "b.ral", "c.ral"});
    }
};

TEST_F(ImgSiteDialogs, EmptyProjectShowsNothingAndOkChangesNothing) {
    press({kOk});
    RAL_WAHL(int16_t{0});
    press({kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(active(), "");
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ImgSiteDialogs, DisplayNumbersToggleAndRenumber) {
    three();
    // Removing number 2 of 3 moves 3 down to 2; adding it again puts it last.
    down(1);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "c.ral"}));
    down(1);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"a.ral", "c.ral", "b.ral"}));
    // Delete only removes, Insert only adds; the cursor moves on after each.
    press({screen::kKeyDelete, screen::kKeyDelete, screen::kKeyUp, screen::kKeyUp, screen::kKeyInsert, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list(), (std::vector<std::string>{"c.ral", "a.ral"}));
    // "alle aus" then cancel keeps the list; then OK empties it.
    press({kThird, kCancel});
    RAL_WAHL(int16_t{2});
    EXPECT_EQ(list().size(), 2u);  // unchanged
    press({kThird, kOk});
    RAL_WAHL(int16_t{2});
    EXPECT_TRUE(list().empty());
}

TEST_F(ImgSiteDialogs, ListNeverGrowsPast100) {
    std::vector<std::string> names;
    for (int i = 0; i <= kImgListMax; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "r%03d.ral", i);
        std::ofstream(n) << "x";
        names.emplace_back(n);
    }
    set_list(std::vector<std::string>(names.begin(), names.begin() + kImgListMax));
    down(kImgListMax);
    press({screen::kKeyEnter, kOk});
    RAL_WAHL(int16_t{2});
    const std::vector<std::string> l = list();
    ASSERT_EQ(l.size(), size_t{kImgListMax});
    EXPECT_EQ(l.back(), names[kImgListMax - 1]);
}

TEST_F(ImgSiteDialogs, ActiveRasterChoiceRefusesReadOnlyFiles) {
    three();
    ASSERT_EQ(plat::file_set_attributes("b.ral", plat::kAttrReadOnly), 0);
    down(1);
    press({screen::kKeyEnter});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], (std::pair<int16_t, std::string>{9228, "b.ral"}));
    down(2);
    press({kOk});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "c.ral");
    // The cursor starts on the active raster; "kein akt.Bild" clears it.
    press({kThird});
    RAL_WAHL(int16_t{0});
    EXPECT_EQ(active(), "");
    (void)plat::file_set_attributes("b.ral", plat::kAttrNormal);
}

TEST_F(ImgSiteDialogs, MarkedRastersComeBackInTableOrder) {
    three();
    std::vector<char> names(size_t{kImgListMax} * kImgNameSize, 'x');
    int16_t count = -1;
    press({screen::kKeyInsert, screen::kKeyDown, screen::kKeyDown, screen::kKeyInsert, 600});
    RAL_MARK(int16_t{0}, count, names.data());
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(&names[0], "a.ral");
    EXPECT_STREQ(&names[kImgNameSize], "c.ral");
    press({screen::kKeyInsert, screen::kKeyEscape});
    RAL_MARK(int16_t{0}, count, names.data());
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

std::string screen_text() {
    std::string s;
    for (int16_t r = 0; r < 60; ++r) {
        for (int16_t c = 0; c < 100; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            s += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        s += '\n';
    }
    return s;
}

class ImgSiteInfo : public ImgSiteTest {};

TEST_F(ImgSiteInfo, ShowsTheActiveRastersFacts) {
    RAL_INFO();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9218);
    make("two.ral", 'B', 1, 8, 4, 100, 50);
    activate("two.ral");
    std::string shown;
    cad_test::steps().push_back({-1, -1, screen::kKeyEscape, [&] { shown = screen_text(); }});
    RAL_INFO();
    for (const char* want :
         {"RASTER - Dateninfo", "two.ral", "zweifarbig", "8.000", "100.000", "1.00000", "Nein", "1/254/0", "0/255/0"})
        EXPECT_NE(shown.find(want), std::string::npos) << want << "\n" << shown;
}

}  // namespace

namespace {

class ImgSiteColourField : public ImgSiteTest {};

TEST_F(ImgSiteColourField, NameChangeFillsTheForegroundColour) {
    make("two.ral", 'B', 1, 8, 8, 0, 8);
    make("grey.ral", 'I', 8, 8, 8, 0, 8);
    char name[14];
    char description[40];
    std::memset(description, ' ', sizeof description);
    int16_t rgb[3] = {-1, -1, -1};
    const int16_t first = 1, name_field = 1;
    const int16_t f = MAF_RAL_RGB(name_field, velk::to_addr(name), velk::to_addr(description), 0,
                                  velk::to_addr(&rgb[0]), velk::to_addr(&rgb[1]), velk::to_addr(&rgb[2]), first);
    ASSERT_GT(f, 0);
    auto changed = [&](const char* n, int16_t field) {
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, n, std::strlen(n));
        int16_t none = 0, at = field;
        POZ_CALL(int16_t{118}, f, &none, &at);
    };
    changed("two.ral", name_field);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    EXPECT_TRUE(messages_.empty());
    // Another field's change says nothing; the name field's own change warns.
    changed("grey.ral", 3);
    EXPECT_TRUE(messages_.empty());
    changed("grey.ral", name_field);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, 9276);
    EXPECT_EQ(std::vector<int16_t>(rgb, rgb + 3), (std::vector<int16_t>{1, 254, 0}));
    POZ_LOE(f);
    EXPECT_EQ(open_rasters(), 0);
}

}  // namespace
