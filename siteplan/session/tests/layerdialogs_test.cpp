// The layer choice window, its new-layer mask, the layer overview and the
// choice of the active layer, run with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/stb.h"
#include "mesh/tables.h"
#include "screen/window.h"
#include "sitelib/layerdialogs.h"
#include "sitelib/layereditor.h"
#include "sitelib/layers.h"
#include "../../store/tests/store_fixture.h"
#include "tbx/tbx.h"
#include "velk/exec_info.h"

using namespace store_test;

namespace {

class LayerDialogs : public StoreTest {
  protected:
    void TearDown() override {
        velk::runinfo::project().flags = 0;
        StoreTest::TearDown();
    }
    static void add(int16_t number, const std::string& name) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
    }
    static int16_t layers() {
        int16_t n = 0;
        SHIDAT(int16_t{0}, n);
        return n;
    }
    static int16_t active() {
        int16_t v = -1;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    // The rows of every window seen, for a failure's message.
    static std::string screens() {
        std::string out;
        for (const auto& s : seen())
            for (const std::string& r : s.rows) out += r + "\n";
        return out;
    }
    static bool any_seen(const std::string& text) {
        for (const auto& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(LayerDialogs, TheChoiceWindowStartsAtTheGivenLayer) {
    add(1, "A");
    add(2, "B");
    add(3, "C");
    struct Case {
        int16_t given, chosen;
    };
    for (const Case c : {Case{3, 3}, Case{42, 1}, Case{0, 1}}) {
        script("<Enter>");
        int16_t layer = c.given;
        char name[14];
        EXPECT_EQ(SCHI_WA(int16_t{0}, int16_t{0}, layer, name, 14), 0) << screens();
        EXPECT_EQ(layer, c.chosen) << c.given;
    }
    script("<Esc>");
    int16_t layer = 2;
    char name[14];
    EXPECT_EQ(SCHI_WA(int16_t{0}, int16_t{2831}, layer, name, 14), 27);
    EXPECT_EQ(layer, 2);
    EXPECT_TRUE(any_seen("Auswahl einer aktiven Schicht")) << screens();
}

// "neu anlegen": a name that differs from one in the table only in case
// and blanks is refused; a new one is made, chosen and closes the window.
TEST_F(LayerDialogs, ANewLayerFromTheChoiceWindow) {
    add(1, "Mauer");
    script("<Alt+N>\nMA UER\n<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>\n<Esc>");
    int16_t layer = 1;
    char name[14];
    EXPECT_EQ(SCHI_WA(int16_t{1}, int16_t{0}, layer, name, 14), 27) << screens();
    EXPECT_TRUE(any_seen("Diesen Schichtnamen gibt es schon!")) << screens();
    EXPECT_EQ(layers(), 1);

    struct Case {
        int16_t mode, state;
    };
    int16_t number = 2;
    for (const Case c : {Case{1, 3}, Case{1 | 256, 0}}) {
        seen().clear();
        const std::string typed = "Neu" + std::to_string(number);
        script("<Alt+N>\n" + typed + "\n<Enter>\n<Enter>\n<Enter>");
        layer = 1;
        EXPECT_EQ(SCHI_WA(c.mode, int16_t{0}, layer, name, 14), 0) << screens();
        EXPECT_EQ(layer, number);
        EXPECT_EQ(std::string(name, 14), typed + std::string(14 - typed.size(), ' '));
        int16_t v = -1;
        LAG_KLS(int16_t{1}, layer, v);
        EXPECT_EQ(v & 0xff, c.state);
        sitelib::LayerRecord r{};
        ASSERT_GT(SCH_SATZ(layer, r), 0);
        EXPECT_EQ(r.flags, c.state);
        ++number;
    }
    EXPECT_GT(sitelib::drawing_order_table(), 0);  // rebuilt with mode bit 0
}

// "neu anlegen" whose layer table cannot be written: the user is told, the
// new layer stays in the open table and is on disk once the table can be
// written.
TEST_F(LayerDialogs, ANewLayerTheTableCannotStoreIsTold) {
    add(1, "Mauer");
    int16_t n = 0;
    ASSERT_GT(SHIDAT(int16_t{4}, n), 0);
    ASSERT_TRUE(std::filesystem::create_directory("SCHICHTN.STB.$ST"));
    script("<Alt+N>\nNeu\n<Enter>\n<Enter>\n<Enter>\n<Enter>");  // the mask, then the message
    int16_t layer = 1;
    char name[14];
    EXPECT_EQ(SCHI_WA(int16_t{1}, int16_t{0}, layer, name, 14), 0) << screens();
    EXPECT_EQ(layer, 2);
    EXPECT_TRUE(any_seen("Die Datei SCHICHTN.STB kann nicht geschrieben werden!")) << screens();
    EXPECT_EQ(layers(), 2);
    std::filesystem::remove("SCHICHTN.STB.$ST");
    ASSERT_GT(SHIDAT(int16_t{2}, n), 0);
    sitelib::store_reset();
    EXPECT_EQ(layers(), 2);  // read back from the file
}

// A layer named with a blank is found by its name, blanks and case aside:
// typing it again, or without the blank, is refused and makes no layer.
TEST_F(LayerDialogs, ANewLayerNamedLikeOneWithABlankIsRefused) {
    add(1, "Alte Mauer");
    for (const std::string typed : {"alte mauer", "AlteMauer"}) {
        SCOPED_TRACE(typed);
        seen().clear();
        script("<Alt+N>\n" + typed + "\n<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>\n<Esc>");
        int16_t layer = 1;
        char name[14];
        EXPECT_EQ(SCHI_WA(int16_t{1}, int16_t{0}, layer, name, 14), 27) << screens();
        EXPECT_TRUE(any_seen("Diesen Schichtnamen gibt es schon!")) << screens();
        EXPECT_EQ(layers(), 1);
    }
}

// The overview counts the records of every file of a layer, the triangles
// of a closed triangle file too (read by its name); Enter on a row other
// than the active layer's offers to make it active.
TEST_F(LayerDialogs, TheOverviewCountsRecords) {
    add(3, "DREI");
    add(4, "VIER");
    make_file("LSD00103.MD7", 75, 2);
    make_file("LSD10904.MD7", 75, 0);  // no records: no count
    const char triangles[14] = {'L', 'S', 'D', '0', '0', '9', '0', '4', '.', 'M', 'D', '7', '\0', ' '};
    const int16_t t = LDR_DRE_NEU(int16_t{1}, triangles, 14, int16_t{1});
    ASSERT_GT(t, 0);
    for (int i = 0; i < 3; ++i) {
        uint8_t data[8] = {};
        uint8_t entry[10] = {};
        int32_t number = 0;
        ASSERT_EQ(TBX_DS_SHR(int16_t{0}, t, number, velk::to_addr(data), int32_t{8}, velk::to_addr(entry)), 0);
    }
    ASSERT_EQ(LDR_DRE_ZU(int16_t{0}, t), 0);
    LVERWI();
    velk::runinfo::project().flags = 0x80;
    EXPECT_EQ(SETASH(int16_t{3}), 0);

    const std::vector<std::string> rows = sitelib::layer_overview();
    ASSERT_EQ(rows.size(), 2u);
    const std::string dash = "       -      ", wide = "          -   ";
    EXPECT_EQ(rows[0],
              "DREI          " + std::string("       2      ") + dash + dash + dash + wide + dash + dash + wide);
    EXPECT_EQ(rows[1], "VIER          " + dash + dash + dash + dash + wide + dash + "       3      " + wide);

    script("<Down>\n<Enter>\nn\n<Down>\n<Enter>\nj");  // VIER: first "nein", then "ja"
    EXPECT_EQ(SCH_UEBER(int16_t{1}), 0) << screens();
    EXPECT_EQ(active(), 3);
    EXPECT_EQ(SCH_UEBER(int16_t{1}), 0) << screens();
    EXPECT_TRUE(any_seen("Soll die Schicht VIER die aktive")) << screens();
    EXPECT_EQ(active(), 4);

    // Mode 0: the position of the row chosen; Esc takes the active layer.
    script("<Up>\n<Enter>");
    EXPECT_EQ(SCH_UEBER(int16_t{0}), 1);
    script("<Esc>");
    EXPECT_EQ(SCH_UEBER(int16_t{0}), 2);
    EXPECT_EQ(SCH_UEBER(int16_t{7}), -1);
}

// The overview with each allocation refused in turn answers the refusal
// itself (its guard never catches it) and leaves no window.
TEST_F(LayerDialogs, TheOverviewAnswersARefusedAllocation) {
    add(3, "DREI");
    add(4, "VIER");
    make_file("LSD00103.MD7", 75, 2);
    LVERWI();
    const int16_t windows = screen::window_count();
    plat_test::allocation_walk([this] { script("<Esc>"); }, [] { return int64_t{SCH_UEBER(int16_t{0})}; },
                               [&](const plat_test::AllocStep& step, int64_t) {
                                   dialog_test::steps().clear();
                                   if (step.guarded > 0) {
                                       EXPECT_STRNE(velk::guard_last_routine(), "SCH_UEBER");
                                   }
                                   EXPECT_EQ(screen::window_count(), windows);
                               });
}

// An older contour file is a record file: the overview counts its records
// whether it is closed (read by its name) or open.
TEST_F(LayerDialogs, TheOverviewCountsAnOlderContourFile) {
    add(5, "FUENF");
    make_file("LSD10905.MD7", 7500, 2);
    LVERWI();
    velk::runinfo::project().flags = 0x80;
    EXPECT_EQ(SETASH(int16_t{5}), 0);
    for (const bool opened : {false, true}) {
        if (opened) {
            int16_t l = 5;
            ASSERT_GT(MDVERW(int16_t{1}, int16_t{109}, l, uint8_t{0}), 0);
        }
        const std::vector<std::string> rows = sitelib::layer_overview();
        ASSERT_EQ(rows.size(), 1u);
        const std::string contours = rows[0].substr(rows[0].size() - 14);
        EXPECT_NE(contours.find('2'), std::string::npos) << opened << " " << rows[0];
    }
}

// F1 in each layer window, and in the editor's open menu, opens the help
// window on that window's own page.
TEST_F(LayerDialogs, HelpInEachLayerWindowShowsItsPage) {
    add(1, "EINS");
    add(2, "ZWEI");
    int16_t layer = 1;
    char name[14];
    struct Case {
        const char* window;
        std::function<void()> run;
        const char* keys;
        const char* page;  // a line of its page
    };
    const Case cases[] = {
        {"layer editor", [] { SCH_EDIT(); }, "<F1>\n<Esc>\n<Alt+T>\ne", "gilt sofort in der Tabelle"},
        {"its table menu", [] { SCH_EDIT(); }, "<Alt+T>\n<F1>\n<Esc>\ne", "Drucken    druckt die Schichttabelle"},
        {"choice window", [&] { SCHI_WA(int16_t{0}, int16_t{0}, layer, name, 14); }, "<F1>\n<Esc>\n<Esc>",
         "mit den Pfeiltasten oder der"},
        {"new layer", [&] { SCHI_WA(int16_t{1}, int16_t{0}, layer, name, 14); }, "<Alt+N>\n<F1>\n<Esc>\n<Esc>\n<Esc>",
         "Name der neuen Schicht"},
        {"overview", [] { SCH_UEBER(int16_t{0}); }, "<F1>\n<Esc>\n<Esc>", "Symbole, Texte, B"},
        {"overview with triangles",
         [] {
             velk::runinfo::project().flags = 0x80;
             SCH_UEBER(int16_t{0});
         },
         "<F1>\n<Esc>\n<Esc>", "Symbole, Texte, B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        seen().clear();
        script(c.keys);
        c.run();
        EXPECT_TRUE(any_seen(c.page)) << screens();
        EXPECT_FALSE(any_seen("nicht gefunden")) << screens();
    }
    EXPECT_EQ(layers(), 2);
}

}  // namespace
