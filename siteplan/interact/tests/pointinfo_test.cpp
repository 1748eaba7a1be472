// The point information window and the point data line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "filesys/dll.h"
#include "interact_fixture.h"
#include "platform/keyscript.h"
#include "ptmgr/korsys.h"
#include "ptmgr/settings.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "block/stb.h"
#include "sitelib/codes.h"
#include "sitelib/pointinfo.h"
#include "sitelib/pointsearch.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/texts_table.h"
#include "velk/texts.h"

namespace {

// Number and remark share 26 characters of the line.
TEST(PointDataLine, NumberAndRemarkShareTheirColumns) {
    struct Case {
        const char* number;
        const char* remark;
        std::string start, end;
    };
    for (const Case& c : {Case{"P1              ", "abcd        ", "P1              ", "abcd      "},
                          Case{"123456789012345 ", "abcdefghijk ", "123456789012345", "abcdefghijk"},
                          Case{"1234567890123456", "abcdefghijkl", "1234567890123456", "abcdefghij"},
                          Case{"12345678901234  ", "abcdefghijkl", "12345678901234", "abcdefghijkl"}}) {
        const std::string line = sitelib::point_data_line(c.number, 1.0, 2.0, 3.0, 7, c.remark);
        ASSERT_EQ(line.size(), 66u);
        EXPECT_EQ(line.substr(0, c.start.size()), c.start) << c.number;
        EXPECT_EQ(line.substr(c.start.size(), 12), "       1.000") << c.number;
        EXPECT_EQ(line.substr(c.start.size() + 24 + 10, 6), "    7 ") << c.number;
        EXPECT_EQ(line.substr(66 - c.end.size()), c.end) << c.number;
    }
}

class PointInfoWindow : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    }
    void TearDown() override {
        forget_points();
        SitePlanScreen::TearDown();
    }
    static int32_t point(const std::string& name, double e, double n, double height, int16_t date) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::string number = name;
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = e;
        p.northing = n;
        p.create_date = date;
        int16_t mask = 0x0011;
        if (!std::isnan(height)) {
            p.height = height;
            mask = 0x0031;
        }
        return PDB_PNEU(int16_t{0}, mask, p);
    }
    // The rows of the information window while it is open (the filled-in
    // places, shown in the field attribute, read back as blanks).
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
        for (int16_t r = 0; r < 20; ++r) {
            std::string t = screen::window_row(w, r);
            std::replace(t.begin(), t.end(), '_', ' ');
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (!t.empty()) out.push_back(t);
        }
        return out;
    }
};

// The default mask: no origin or stamp lines, a point without height shows
// blanks; a second fill shows the second point. A mask selecting the stamp
// shows "--.--.--" for a date of 0.
TEST_F(PointInfoWindow, TheLinesOfTheDefaultMask) {
    int32_t first = point("P1", 100.0, 200.0, 10.5, 0);
    int32_t second = point("P2", 120.0, 210.0, NAN, 0);
    char number[16];
    std::memset(number, ' ', 16);
    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, int32_t{0}, first, number, 16), 0);
    std::vector<std::string> shown = rows();
    EXPECT_TRUE(has(shown, " Punktnummer      P1")) << shown.size();
    EXPECT_TRUE(has(shown, "     100.000 Hoch      200.000"));
    EXPECT_TRUE(has(shown, "     10.500"));
    EXPECT_FALSE(has(shown, "Herkunft"));
    EXPECT_FALSE(has(shown, "Erstellt"));
    EXPECT_TRUE(has(shown, "Nebenkoordinate  Nein"));
    EXPECT_FALSE(has(shown, ">>"));
    EXPECT_EQ(LP_PKTINF32(int16_t{0x01}, int32_t{0}, second, number, 16), 0);
    shown = rows();
    EXPECT_TRUE(has(shown, " Punktnummer      P2"));
    EXPECT_TRUE(has(shown, "e" + std::string(48, ' ') + "Schutz"));  // a height of blanks
    EXPECT_FALSE(has(shown, "10.500"));
    LP_PKTINF32(int16_t{0x20}, int32_t{0}, second, number, 16);

    int16_t time = 0, date = 0;
    char user[2];
    ASSERT_EQ(PDB_PTDU(int16_t{12}, first, time, date, user, 2), 0);  // no creation stamp
    const int32_t stamps = (1 << 0) | (1 << 10);
    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, stamps, first, number, 16), 0);
    EXPECT_TRUE(has(rows(), " Erstellt am      --.--.--     um --:--:--  von --"));
    LP_PKTINF32(int16_t{0x20}, stamps, first, number, 16);
}

// The coordinates with the project's decimals: three, or four with bit 2
// of the project flag word; a seven-digit northing keeps the "Schutz" of
// the line in its place, inside the window.
TEST_F(PointInfoWindow, CoordinatesWithTheProjectsDecimals) {
    int32_t p = point("P1", 3512345.1234, 5712345.5678, 10.5, 0);
    char number[16];
    std::memset(number, ' ', 16);
    struct Case {
        uint16_t flags;
        const char* format;
    };
    for (const Case& c : {Case{0, " Rechts           %12.3f Hoch %12.3f     Schutz"},
                          Case{4, " Rechts           %12.4f Hoch %12.4f     Schutz"}}) {
        velk::runinfo::project().flags = c.flags;
        char expected[100];
        std::snprintf(expected, sizeof expected, c.format, 3512345.1234, 5712345.5678);
        EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, int32_t{0}, p, number, 16), 0);
        const std::vector<std::string> shown = rows();
        velk::runinfo::project().flags = 0;
        LP_PKTINF32(int16_t{0x20}, int32_t{0}, p, number, 16);
        EXPECT_TRUE(has(shown, expected)) << c.flags << ": " << (shown.size() > 3 ? shown[3] : "");
    }
}

// A marked point shows "Ja" after "Markierung"; a point with a secondary
// position offers its ">>" and one without does not, fill after fill.
TEST_F(PointInfoWindow, MarkingAndTheSecondaryPosition) {
    int32_t plain = point("P1", 100.0, 200.0, 10.5, 0);
    int32_t second = point("P2", 110.0, 210.0, 11.5, 0);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, second, int16_t{-1}, int16_t{1}, 111.0, 211.0), 0);
    ASSERT_EQ(PKFIND(second), 0);
    PKFLAG(int16_t{12}, int16_t{1});
    char number[16];
    std::memset(number, ' ', 16);
    const int32_t marking = (1 << 0) | (1 << 1);
    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, marking, second, number, 16), 0);
    EXPECT_TRUE(has(rows(), "Markierung Ja"));
    EXPECT_EQ(LP_PKTINF32(int16_t{0x01}, marking, plain, number, 16), 0);
    EXPECT_TRUE(has(rows(), "Markierung Nein"));
    LP_PKTINF32(int16_t{0x20}, marking, plain, number, 16);

    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, int32_t{0}, second, number, 16), 0);
    EXPECT_TRUE(has(rows(), "Nebenkoordinate  Ja    >>"));
    EXPECT_EQ(LP_PKTINF32(int16_t{0x01}, int32_t{0}, plain, number, 16), 0);
    EXPECT_FALSE(has(rows(), ">>"));
    LP_PKTINF32(int16_t{0x20}, int32_t{0}, plain, number, 16);
}

// The secondary masks show the values and the system; a point without
// them gets no mask at all.
TEST_F(PointInfoWindow, TheSecondaryMasks) {
    int32_t plain = point("P1", 100.0, 200.0, 10.5, 0);
    int32_t second = point("P2", 110.0, 210.0, 11.5, 0);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, second, int16_t{-1}, int16_t{1}, 111.25, 211.5), 0);
    ASSERT_GE(PDB_PHO_WR(int16_t{1}, second, int16_t{-1}, int16_t{2}, 12.75), 0);
    // The window's own secondary lines show the values with their buttons.
    char number[16];
    std::memset(number, ' ', 16);
    const int32_t lines = (1 << 0) | (1 << 13) | (1 << 15) | (1 << 16) | (1 << 18);
    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, lines, second, number, 16), 0);
    EXPECT_TRUE(has(rows(), " Nebenlage Rechts      111.250 Hoch      211.500  >>"));
    EXPECT_TRUE(has(rows(), " Nebenh\x94he            12.750  >>"));
    LP_PKTINF32(int16_t{0x20}, lines, second, number, 16);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    struct Case {
        void (*show)(const int16_t&, const int32_t&);
        std::vector<std::string> shown, hidden;
    };
    for (const Case& c : {Case{PKTINF_NEBKOR, {"Nebenkoordinaten", "111.250", "211.500"}, {"12.750"}},
                          Case{PKTINF_NEBHOE, {"12.750"}, {"111.250"}}}) {
        std::vector<std::string> seen;
        cad_test::Step look = key(0);
        look.check = [&seen] { seen = rows(); };
        cad_test::steps().push_back(look);
        cad_test::steps().push_back(key(27));
        c.show(int16_t{0}, second);
        EXPECT_TRUE(cad_test::steps().empty());
        for (const std::string& t : c.shown) EXPECT_TRUE(has(seen, t)) << t;
        for (const std::string& t : c.hidden) EXPECT_FALSE(has(seen, t)) << t;
        EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
        // Nothing to show: no mask and no input asked.
        c.show(int16_t{0}, plain);
        c.show(int16_t{0}, int32_t{0});
        EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
    }
}

// The secondary position mask shows the system of the value in its own
// fields: number, short and long name, kind, each in its place; and the
// system fields look as a group of the point management with the options
// 0x106 shows them in the same mask.
TEST_F(PointInfoWindow, TheSecondarySystemInItsFields) {
    int32_t second = point("P2", 110.0, 210.0, 11.5, 0);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, second, int16_t{-1}, int16_t{1}, 111.25, 211.5), 0);
    // Rows 3 to 5 of the top window (the system's), with the attributes
    // of their cells.
    auto system_rows = [] {
        std::vector<std::string> out;
        const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
        for (int16_t r = 3; r <= 5; ++r) {
            const std::string t = screen::window_row(w, r);
            std::string attributes;
            for (int16_t c = 0; c < static_cast<int16_t>(t.size()); ++c) {
                uint8_t ch = 0;
                uint16_t a = 0;
                screen::window_cell(w, r, c, ch, a);
                attributes += static_cast<char>('a' + (a & 0x0F));
            }
            out.push_back(t);
            out.push_back(attributes);
        }
        return out;
    };
    auto shown = [&](const std::function<void()>& run) {
        std::vector<std::string> seen;
        cad_test::Step look = key(27);
        look.check = [&] { seen = system_rows(); };
        cad_test::steps().push_back(look);
        run();
        EXPECT_TRUE(cad_test::steps().empty());
        return seen;
    };
    const std::vector<std::string> window = shown([&] { PKTINF_NEBKOR(int16_t{0}, second); });
    ASSERT_EQ(window.size(), 6u);
    auto plain = [](std::string t) {
        std::replace(t.begin(), t.end(), '_', ' ');
        return t;
    };
    EXPECT_EQ(plain(window[0]).substr(0, 22), " Koordinatensystem   1") << window[0];
    EXPECT_TRUE(has(plain(window[2]), "Bezeichnung       Hauptlagesystem ")) << window[2];
    EXPECT_TRUE(has(plain(window[4]), "Systemart         ")) << window[4];
    EXPECT_TRUE(has(plain(window[4]), "bergeordnetes Lagesystem ")) << window[4];

    const std::vector<std::string> reference = shown([] {
        const int16_t mask = MSK_NEU(uint16_t{7}, int16_t{3770}, int16_t{1000}, int16_t{1000}, int32_t{0});
        ASSERT_GT(mask, 0);
        static double easting = 111.25, northing = 211.5;
        for (double* v : {&easting, &northing}) {
            const int16_t f =
                EDT_REAL(int16_t{0}, int16_t{12}, int16_t{3}, int16_t{0}, velk::to_addr(v), int16_t{8}, int16_t{0});
            MSK_FELD(int16_t{1}, f, v == &easting ? int16_t{1} : int16_t{2}, mask);
        }
        static int16_t number = 1;
        const int16_t group =
            MAF_KOSY(int16_t{0x106}, int16_t{1}, int16_t{0}, velk::to_addr(&number), 0, 0, 0, 0, 0, 0, 0, int16_t{3});
        ASSERT_GT(group, 0);
        MSK_FELD(int16_t{4}, group, int16_t{3}, mask);
        int16_t key = 0;
        MSK_BEARB(int16_t{0}, mask, key);
        MSK_LOE(mask);
    });
    EXPECT_EQ(window, reference);
}

// Its ">>" runs the mask with the other input objects out of the input
// list (it reads the keyboard alone) and puts them back afterwards.
TEST_F(PointInfoWindow, TheSecondaryPositionButton) {
    int32_t second = point("P2", 110.0, 210.0, 11.5, 0);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, second, int16_t{-1}, int16_t{1}, 111.25, 211.5), 0);
    const std::filesystem::path keys = std::filesystem::path(tmp_.path()) / "keys.txt";
    std::ofstream(keys, std::ios::binary) << "<Esc>\n";
    setenv("VELK_INPUT", keys.c_str(), 1);
    plat::keyscript_reset();
    cad_test::steps().push_back(key(-10110));
    cad_test::steps().push_back(key(13));
    char number[16];
    std::memset(number, ' ', 16);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    EXPECT_EQ(LP_PKTINF32(int16_t{0x71}, int32_t{0}, second, number, 16), 0);
    plat::ScriptItem left{};
    EXPECT_FALSE(plat::keyscript_next(left));  // the mask took the Esc
    EXPECT_TRUE(cad_test::steps().empty());    // the window took the Enter
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), int16_t{1});
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
}

// The buttons of the waiting window take clicks: a click beside them does
// nothing, ">>" runs the mask of the secondary position (it takes the
// scripted Esc), OK closes the window.
TEST_F(PointInfoWindow, ItsButtonsTakeClicks) {
    int32_t second = point("P2", 110.0, 210.0, 11.5, 0);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, second, int16_t{-1}, int16_t{1}, 111.25, 211.5), 0);
    const std::filesystem::path keys = std::filesystem::path(tmp_.path()) / "keys.txt";
    std::ofstream(keys, std::ios::binary) << "<Esc>\n";
    setenv("VELK_INPUT", keys.c_str(), 1);
    plat::keyscript_reset();
    // The absolute cell of a label in the topmost window showing it.
    auto cell = [](const std::string& label) {
        return [label]() -> std::pair<int, int> {
            for (int16_t i = screen::window_count(); i >= 1; --i) {
                const WindowRecord* w = screen::window_at(i);
                for (int16_t r = -1; r <= 24; ++r) {
                    const size_t at = screen::window_row(w->number, r).find(label);
                    if (at != std::string::npos) return {w->top + 1 + r, w->left + 1 + static_cast<int>(at)};
                }
            }
            ADD_FAILURE() << "no window shows " << label;
            return {-1, -1};
        };
    };
    cad_test::steps().push_back(press(cell("Punktnummer")));  // nothing there: the window stays
    cad_test::steps().push_back(press(cell(">>")));
    cad_test::steps().push_back(press(cell("OK")));  // in the bottom frame line
    char number[16];
    std::memset(number, ' ', 16);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    EXPECT_EQ(LP_PKTINF32(int16_t{0x71}, int32_t{0}, second, number, 16), 0);
    plat::ScriptItem left{};
    EXPECT_FALSE(plat::keyscript_next(left));  // the mask of ">>" took the Esc
    EXPECT_TRUE(cad_test::steps().empty());    // the window took the click on OK
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), int16_t{1});
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
}

// The "Info" button stands its own label's length and three columns left
// of the window's right edge: a longer label of the host's is shown whole.
TEST_F(PointInfoWindow, TheInfoButtonTakesItsLabelsLength) {
    int32_t p = point("P1", 100.0, 200.0, 10.5, 0);
    char entry[34];
    ASSERT_EQ(PTX_LESB(int16_t{3767}, int16_t{0}, entry, int16_t{34}), 34);
    const std::string label = "Information";
    std::memset(entry + 14, ' ', 20);
    std::memcpy(entry + 14, label.data(), label.size());
    std::vector<velk::texttab::Text> texts{{3767, std::string(entry, sizeof entry)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error)) << error;
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    constexpr uint32_t kHost = 4713;
    ASSERT_GE(velk::texts::register_table(kHost, table.data(), static_cast<uint32_t>(table.size())), 0);
    char number[16];
    std::memset(number, ' ', 16);
    const int32_t every_line = (1 << 20) - 1;
    ASSERT_EQ(LP_PKTINF32(int16_t{0x11}, every_line, p, number, 16), 0);
    const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
    bool whole = false;
    for (int16_t r = 0; r < 24; ++r) {
        const std::string row = screen::window_row(w, r);
        const size_t at = row.find(label);
        if (at == std::string::npos) continue;
        whole = true;
        EXPECT_EQ(row.size() - (at + label.size()), 3u) << row;
    }
    EXPECT_TRUE(whole);
    LP_PKTINF32(int16_t{0x20}, every_line, p, number, 16);
    velk::texts::unregister_table(kHost);
}

// Mode 0x100 tells whether a point lies under the open window (widened
// by 10 pixels) without showing anything.
TEST_F(PointInfoWindow, WhetherTheWindowHidesAPoint) {
    int32_t far = point("P1", 1.0, 1.0, 1.0, 0);
    char number[16];
    std::memset(number, ' ', 16);
    ASSERT_EQ(LP_PKTINF32(int16_t{0x11}, int32_t{1}, far, number, 16), 0);
    int16_t top = 0, left = 0, height = 0, width = 0;
    ABSCUR(int16_t{5}, top, left, height, width);
    float gx = 0, gy = 0;
    PLOTRI(static_cast<int16_t>(left + width / 2), static_cast<int16_t>(top + height / 2), gx, gy);
    double x = 0, y = 0;
    LGR_GRA_LAG(gx, gy, x, y);
    int32_t under = point("P2", x, y, 1.0, 0);
    const std::string before = screen::window_row(BFENAKT(int16_t{0}, int16_t{0}), int16_t{0});
    EXPECT_EQ(LP_PKTINF32(int16_t{0x100}, int32_t{1}, under, number, 16), 1);
    EXPECT_EQ(LP_PKTINF32(int16_t{0x100}, int32_t{1}, far, number, 16), 0);
    EXPECT_EQ(screen::window_row(BFENAKT(int16_t{0}, int16_t{0}), int16_t{0}), before);  // still P1
    LP_PKTINF32(int16_t{0x20}, int32_t{1}, far, number, 16);
}

// By number when the reference is 0; an unknown number gives -1 and a mask
// of no line -2 without a window; mode 0x100 tells whether the point lies
// under the window without showing it.
TEST_F(PointInfoWindow, LookUpAndVisibility) {
    const int32_t p = point("P7", 100.0, 100.0, 1.0, 0);
    char number[16];
    std::memset(number, ' ', 16);
    std::memcpy(number, "P7", 2);
    int32_t reference = 0;
    EXPECT_EQ(LP_PKTINF32(int16_t{0x100}, int32_t{1}, reference, number, 16), 0);
    EXPECT_EQ(reference, p);
    std::memcpy(number, "P9", 2);
    reference = 0;
    EXPECT_EQ(LP_PKTINF32(int16_t{0x100}, int32_t{1}, reference, number, 16), -1);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    EXPECT_EQ(LP_PKTINF32(int16_t{0x11}, int32_t{1} << 9, reference, number, 16), -2);
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
}

// The dialogue runs under a CAD menu, which takes the picks and typing.
class PointSearchDialogue : public PointInfoWindow {
  protected:
    void SetUp() override {
        PointInfoWindow::SetUp();
        EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    }
};

// The first call asks with the caller's prompt for an existing point;
// "Fadenkreuz" with option 0x08 switches to the crosshair and its prompt,
// and a pick there gives the position without a point.
TEST_F(PointSearchDialogue, TheCrosshairAndItsPrompt) {
    point("P1", 100.0, 100.0, 1.0, 0);
    const int16_t prompt_window = cad::layout().prompt;
    std::vector<std::string> prompts;
    auto look = [&] {
        cad_test::Step s = key(0);
        s.check = [&prompts, prompt_window] { prompts.push_back(row_text(prompt_window, 0)); };
        return s;
    };
    cad_test::steps().push_back(look());
    cad_test::steps().push_back(key(-1000));
    cad_test::steps().push_back(look());
    cad_test::steps().push_back(click(300, 200));
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = 77;
    request[4] = 2611;
    int32_t index = 5;
    double x = 0, y = 0, px_ = 0, py_ = 0;
    point_at(300, 200, px_, py_);
    EXPECT_EQ(LP_PSUCH(int16_t{0x08}, request, int16_t{0x03}, index, x, y), 77);
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(x, px_);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find("Punktnummer"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[1].find("Koordinate mit dem Fadenkreuz bestimmen"), std::string::npos) << prompts[1];
}

// A typed number that does not exist is reported and the dialogue goes on;
// an existing one is chosen with its coordinates.
TEST_F(PointSearchDialogue, TypedNumbers) {
    const int32_t p1 = point("P1", 100.0, 120.0, 1.0, 0);
    type("P9");
    std::vector<std::string> box;
    cad_test::Step message = key(13);
    message.check = [&box] { box = window_rows(6); };
    cad_test::steps().push_back(message);
    type("P1");
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = 77;
    int32_t index = 0;
    double x = 0, y = 0;
    EXPECT_EQ(LP_PSUCH(int16_t{0}, request, int16_t{0x02}, index, x, y), 77);
    EXPECT_EQ(index, p1);
    EXPECT_DOUBLE_EQ(y, 120.0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(has(box, "Punkt P9 nicht gefunden!")) << ::testing::PrintToString(box);  // no gap of blanks
}

// "mark. Punkte" picks among the marked points, whatever search mask an
// earlier function left (the point marking leaves the unmarked ones).
TEST_F(PointSearchDialogue, MarkedPointsPickAMarkedPoint) {
    point_under("U1", 300, 200);
    const int32_t marked = mark_point(point_under("M1", 310, 200));
    PKFMSK(int16_t{1}, int16_t{0});  // as the marking of points leaves it
    int16_t drawn = 3;
    LAG_GFLAG(int16_t{2}, drawn);
    cad_test::steps().push_back(key(-1001));
    cad_test::steps().push_back(click(300, 200));
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = 77;
    int32_t index = 0;
    double x = 0, y = 0;
    EXPECT_EQ(LP_PSUCH(int16_t{0}, request, int16_t{0x10}, index, x, y), 77);
    EXPECT_EQ(index, marked);
    EXPECT_TRUE(cad_test::steps().empty());
}

// Choosing the item that started the choice again: 0 from PKTSUX, -1 from
// PKTSUXO; another item comes back as chosen.
TEST_F(PointSearchDialogue, TheStartingItemAgain) {
    int32_t index = 3;
    int16_t code = 6;
    cad_test::steps().push_back(key(-6));
    PKTSUX(int16_t{0}, int16_t{0}, index, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(index, 3);
    code = 6;
    cad_test::steps().push_back(key(-6));
    PKTSUXO(int16_t{0}, int16_t{0}, int16_t{0}, index, code);
    EXPECT_EQ(code, -1);
    code = 6;
    cad_test::steps().push_back(key(-7));
    PKTSUX(int16_t{0}, int16_t{0}, index, code);
    EXPECT_EQ(code, 7);
}

// The point presets in the site plan, whose code picker is the site plan's:
// the preset code 0, in no code table, is stored with the mask; Esc is
// never needed.
TEST_F(PointInfoWindow, PresetsTakeCodeZero) {
    ASSERT_NE(filesys::loaded_routine("_SITELIB.DLL", "MAF_DKOD"), 0u);
    // The point code table holds codes, 0 not among them.
    const std::string path = "PUKODE.STB";
    const int16_t file = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{42}, int16_t{1},
                                 int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(file, 0);
    uint8_t code[42];
    velk::put_le16(code, 5);
    std::memset(code + 2, ' ', 40);
    std::memcpy(code + 2, "Baum", 4);
    ASSERT_GT(STB_SHR(file, int16_t{0}, velk::to_addr(code)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, file), 0);
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    const int32_t beeps = screen::beep_count();
    cad_test::steps().push_back(cad_test::MenuTest::key(int16_t{10}));
    EXPECT_EQ(PBH_MSK_PINI(int16_t{0}, int16_t{0}), 1);
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(screen::beep_count(), beeps);
    uint8_t r[128];
    ASSERT_EQ(PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(r)), 0);
    EXPECT_EQ(velk::get_i16(r + 20), 0);
    KTB_ZU(int16_t{0}, int16_t{0});
}

}  // namespace
