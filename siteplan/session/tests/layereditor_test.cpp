// The layer editor run with scripted keys: deleting, creating, merging,
// and the journal that saving finishes and cancelling rolls back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "block/stb.h"
#include "platform/process.h"
#include "velk/help.h"
#include "sitelib/layereditor.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "../../store/tests/lines_fixture.h"
#include "../../store/tests/store_fixture.h"

using namespace store_test;

namespace {

// After "Ende": a table that could not be written is told and the editor
// stays open, so the user answers the message and ends again (unused when
// the first "Ende" ends the run).
constexpr const char* kEndAgain = "\n<Enter>\n<Alt+T>\ne";

class LayerEditor : public StoreTest {
  protected:
    static void add(int16_t number, const std::string& name, int16_t flags = 3) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = flags;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        int16_t v = static_cast<int16_t>(flags & 0xff);
        LAG_KLS(int16_t{2}, number, v);
    }
    static int16_t number_of(const std::string& name) {
        int16_t layer = 0, count = 0;
        char long_name[40];
        return SCH_EINTRAG32(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()), long_name, 40, layer, count) >
                       0
                   ? layer
                   : int16_t{0};
    }
    static int16_t active() {
        int16_t v = -1;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    // The layer table as "name:number" per row in its order, "/long name"
    // added where there is one.
    static std::string table_rows() {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        std::string out;
        for (int16_t i = 1; h > 0 && i <= n; ++i) {
            uint8_t raw[sitelib::kLayerRecordSize];
            if (STB_LES(h, i, velk::to_addr(raw)) < 0) continue;
            sitelib::LayerRecord r{};
            sitelib::unpack_layer(raw, r);
            std::string name(r.name, sizeof r.name), long_name(r.long_name, sizeof r.long_name);
            name.erase(name.find_last_not_of(' ') + 1);
            long_name.erase(long_name.find_last_not_of(' ') + 1);
            out += (out.empty() ? "" : ",") + name + ":" + std::to_string(r.number) +
                   (long_name.empty() ? "" : "/" + long_name);
        }
        return out;
    }
    // A tree of the layer at the easting, on coordinates.
    static void tree(int16_t layer, double x) {
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{1}, int16_t{4}, l, uint8_t{0});
        ASSERT_GT(file, 0);
        alignas(8) sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.x = x;
        t.crown = 2.0f;
        int16_t record = 0;
        ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
    }
    // The eastings of the layer's trees, as the record files give them.
    static std::vector<double> trees_of(int16_t layer) {
        std::vector<double> out;
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{2}, int16_t{4}, l, uint8_t{0});
        if (file <= 0) return out;
        for (int16_t record = 1; record < 100; ++record) {
            alignas(8) sitelib::TreeRecord t{};
            int16_t mode = 0, r = record, code = 0;
            if (BAUM_LES32(mode, file, r, code, t) != 0) break;
            out.push_back(t.x);
        }
        return out;
    }
    static bool any_seen(const std::string& text) {
        for (const auto& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

// A layer deleted and one created in the same run: the deleted number is
// not handed out again until "Ende" has finished the run and removed the
// deleted layer's files.
TEST_F(LayerEditor, ADeletedNumberIsFreeOnlyAfterTheRun) {
    add(1, "EINS");
    add(2, "ZWEI");
    make_file("LSD00101.MD7", 7000, 1);
    LVERWI();
    script("<Ctrl+D>\nj\nj\n<Alt+I>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne" +
           std::string(kEndAgain));
    SCH_EDIT();
    EXPECT_TRUE(any_seen("Daten der Schicht EINS endg")) << seen().size();
    EXPECT_EQ(number_of("NEU"), 3);
    EXPECT_EQ(number_of("EINS"), 0);
    EXPECT_FALSE(std::filesystem::exists("LSD00101.MD7"));
    int16_t layer = 0;
    EXPECT_EQ(SCH_NEUNR(layer, int16_t{0}), 0);
    EXPECT_EQ(layer, 1);
}

// "Ende" carries its hot key: the pull-down names Alt+X beside it.
TEST_F(LayerEditor, TheTableMenuNamesTheHotKeyOfEnde) {
    add(1, "EINS");
    add(2, "ZWEI");
    make_file("LSD00101.MD7", 7000, 1);
    LVERWI();
    script("<Ctrl+D>\nj\nj\n<Alt+T>\ne");
    SCH_EDIT();
    std::string ende;
    for (const auto& w : seen())
        for (const std::string& r : w.rows)
            if (r.find("Ende") != std::string::npos && r.find("Drucken") == std::string::npos) ende = r;
    EXPECT_NE(ende.find("Alt+X"), std::string::npos) << ende;
    EXPECT_EQ(number_of("EINS"), 0);
    EXPECT_EQ(number_of("ZWEI"), 2);
    EXPECT_FALSE(std::filesystem::exists("LSD00101.MD7"));
    EXPECT_EQ(table_rows(), "ZWEI:2");
}

// A deleted layer gives back its points' references, those of a file made
// in this session too (in block memory only until it is closed).
class LayerEditorPoints : public lines_test::LineTest {};

TEST_F(LayerEditorPoints, ADeletedLayerGivesBackItsPoints) {
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    ASSERT_GT(table, 0);
    sitelib::LayerRecord r{};
    r.number = 6;
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, "SECHS", 5);
    std::memset(r.long_name, ' ', sizeof r.long_name);
    r.plot = 1;
    r.flags = 3;
    r.sequence = 1;
    uint8_t raw[sitelib::kLayerRecordSize];
    sitelib::pack_layer(r, raw);
    ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(raw)), 0);
    r.number = 7;  // a layer after it, so that the table is not left empty
    std::memcpy(r.name, "SIEBEN", 6);
    sitelib::pack_layer(r, raw);
    ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(raw)), 0);
    LVERWI();
    const int32_t p = point(0, 0);
    const int16_t file = open(int16_t{1}, int16_t{4}, int16_t{6});  // new
    ASSERT_GT(file, 0);
    alignas(8) sitelib::TreeRecord t{};
    BAUM_INI(t);
    t.reference = p;
    t.x = t.y = 9.0e6;  // outside the view: its drawing polls no key
    int16_t record = 0, status = 0;
    ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
    PKT_VZINC(p, int16_t{1}, int16_t{0}, status);
    ASSERT_FALSE(std::filesystem::exists("LSD00406.MD7"));
    // Enter for the stop-key polls of the marking and of the erasing.
    script("<Ctrl+D>\n<Enter>\nj\n<Enter>\nj\n<Alt+T>\ne");
    SCH_EDIT();
    int16_t count = -1, mask = 0;
    PKT_VZLES(p, count, mask, status);
    EXPECT_EQ(count, 0);
}

// A layer whose tree file lies in the folder twice, under names equal but
// for case, is one file: deleting the layer gives back its point once, and
// the point another layer's tree stands on stays in use.
TEST_F(LayerEditorPoints, ALayerFileNamedTwiceGivesBackItsPointsOnce) {
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    ASSERT_GT(table, 0);
    for (const auto& [number, name] : {std::pair<int16_t, const char*>{6, "SECHS"}, {7, "SIEBEN"}}) {
        sitelib::LayerRecord r{};
        r.number = number;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name, std::strlen(name));
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.plot = 1;
        r.flags = 3;
        r.sequence = 1;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(table, int16_t{0}, velk::to_addr(raw)), 0);
    }
    const int32_t p = point(0, 0);
    int16_t status = 0;
    for (const int16_t layer : {int16_t{6}, int16_t{7}}) {
        const int16_t file = open(int16_t{1}, int16_t{4}, layer);
        ASSERT_GT(file, 0);
        alignas(8) sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.reference = p;
        t.x = t.y = 9.0e6;  // outside the view: its drawing polls no key
        int16_t record = 0;
        ASSERT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
        ASSERT_EQ(MDVZU(int16_t{0}, file), 0);
        PKT_VZINC(p, int16_t{1}, int16_t{0}, status);
    }
    std::filesystem::copy_file("LSD00406.MD7", "lsd00406.md7");
    LVERWI();
    script("<Ctrl+D>\n<Enter>\nj\n<Enter>\nj\n<Alt+T>\ne");
    SCH_EDIT();
    int16_t count = -1, mask = 0;
    PKT_VZLES(p, count, mask, status);
    EXPECT_EQ(count, 1);  // the tree of layer 7
    int16_t layer = 7;
    const int16_t seven = MDVERW(int16_t{2}, int16_t{4}, layer, uint8_t{0});
    ASSERT_GT(seven, 0);
    alignas(8) sitelib::TreeRecord t{};
    int16_t mode = 0, record = 1, code = 0;
    ASSERT_EQ(BAUM_LES32(mode, seven, record, code, t), 0);
    EXPECT_EQ(t.reference, p);
}

// Deleting the active layer leaves none active; cancelling the editor puts
// the layer, its files and its activity back.
TEST_F(LayerEditor, CancellingBringsADeletedActiveLayerBack) {
    add(1, "EINS");
    add(2, "ZWEI");
    make_file("LSD00102.MD7", 7000, 1);
    LVERWI();
    ASSERT_EQ(SETASH(int16_t{2}), 0);
    int16_t during = -1;
    dialog_test::steps().push_back([](const dialog_test::Seen&) {});  // the window
    dialog_test::steps().push_back([](const dialog_test::Seen&) {});  // first question
    dialog_test::steps().push_back([](const dialog_test::Seen&) {});  // second question
    dialog_test::steps().push_back([&during](const dialog_test::Seen&) { during = active(); });
    script("<Ctrl+D>\nj\nj\n<Alt+T>\na\nj\n<Esc>");
    SCH_EDIT();
    EXPECT_EQ(during, 0);
    EXPECT_EQ(active(), 2);
    EXPECT_EQ(number_of("ZWEI"), 2);
    EXPECT_TRUE(std::filesystem::exists("LSD00102.MD7"));
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(key_of(1), 2 + 256 * 1);
}

// A new layer's drawing sequence offers one place, after the last layer:
// F2 on the field lists it and Enter takes it.
TEST_F(LayerEditor, ANewLayersSequenceOffersThePlaceAfterTheLast) {
    add(1, "EINS");
    add(2, "ZWEI");
    script("<Alt+I>\nNEU\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<F2>\n<Enter>\n<Alt+Enter>\n<Alt+T>\ne");
    SCH_EDIT();
    int16_t n = 0;
    const int16_t table = SHIDAT(int16_t{1}, n);
    ASSERT_GT(table, 0);
    char key[sitelib::kLayerNameLength];
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, "NEU", 3);
    const int16_t at = STB_SUCH(table, velk::to_addr(key));
    ASSERT_GT(at, 0);
    uint8_t raw[sitelib::kLayerRecordSize];
    ASSERT_GE(STB_LES(table, at, velk::to_addr(raw)), 0);
    EXPECT_EQ(velk::get_i16(raw + 60), 3);
}

// F1 in the create and in the change mask shows the page of the layer
// editor's help that describes the mask (1 create, 2 change); the editor's
// own help is back when the mask is gone.
TEST_F(LayerEditor, HelpInTheLayerMaskShowsItsPage) {
    add(1, "EINS");
    struct Case {
        const char* keys;  // the mask, F1 there, Esc twice, Esc out of the editor
        const char* page;
    };
    for (const Case& c : {Case{"<Alt+I>\n<F1>\n<Esc>\n<Esc>\n<Esc>", "Seite 1/"},
                          Case{"<Enter>\n<F1>\n<Esc>\n<Esc>\n<Esc>", "Seite 2/"}}) {
        SCOPED_TRACE(c.page);
        seen().clear();
        // The help asked for at each wait.
        std::vector<int16_t> help;
        for (int i = 0; i < 8; ++i)
            dialog_test::steps().push_back([&help](const dialog_test::Seen&) { help.push_back(HLF_INFO(int16_t{1})); });
        script(c.keys);
        SCH_EDIT();
        dialog_test::steps().clear();
        ASSERT_GE(help.size(), 5u);
        const auto& window = seen()[2];
        bool shown = false;
        for (const std::string& r : window.rows) shown = shown || r.find(c.page) != std::string::npos;
        EXPECT_TRUE(shown) << window.rows.front();
        EXPECT_EQ(help[2], 2906);
        EXPECT_EQ(help[4], help[0]);  // the editor's again
    }
}

// The key of another button in the create mask is not OK: the mask runs
// again with the typed name, and no layer is made.
TEST_F(LayerEditor, AnotherButtonsKeyRunsTheLayerMaskAgain) {
    add(1, "EINS");
    size_t clicked = 0;
    bool left = false;
    for (int i = 0; i < 12; ++i)
        dialog_test::steps().push_back([&clicked, &left](const dialog_test::Seen& s) {
            bool mask = false, typed = false;
            for (const std::string& r : s.rows) {
                mask = mask || r.find("Neue Schicht") != std::string::npos;
                typed = typed || r.find("NEU ") != std::string::npos;
            }
            if (!mask || !typed || left) return;
            if (clicked != 0) {
                left = true;  // the mask again: Esc leaves it
                dialog_test::DialogTest::post_key(plat::Key::kEscape);
                return;
            }
            clicked = seen().size();
            click_other_button(s, int16_t{10020});
        });
    script("<Alt+I>\nNEU\n<Alt+T>\ne");
    SCH_EDIT();
    dialog_test::steps().clear();
    ASSERT_GT(clicked, 0u);
    EXPECT_TRUE(left);
    EXPECT_EQ(number_of("NEU"), 0);
    EXPECT_EQ(table_rows(), "EINS:1");
}

// Changing a layer puts the changed record in before the old one goes: a
// name that another layer holds with a blank is refused and the layer stays;
// a new name takes its place in key order with the row on it (the delete
// question names the row's layer); a name with a blank keeps its record when
// only the long name changes.
TEST_F(LayerEditor, AChangedLayerIsNeverLost) {
    struct Case {
        const char* to_mask;  // from the first row, "A B"
        const char* typed;    // over the name, or in the long name after Tab
        const char* rows;     // the table afterwards
        const char* row;      // the layer of the row then
    };
    const Case cases[] = {
        {"<Down>\n<Enter>\n", "a b", "A B:2,EINS:1,ZWEI:3", "EINS"},
        {"<Down>\n<Down>\n<Enter>\n", "BBB", "A B:2,BBB:3,EINS:1", "BBB"},
        {"<Down>\n<Enter>\n", "ZZZ", "A B:2,ZWEI:3,ZZZ:1", "ZZZ"},
        {"<Enter>\n<Tab>\n", "Lang", "A B:2/Lang,EINS:1,ZWEI:3", "A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        int16_t n = 0;
        SHIDAT(int16_t{2}, n);
        std::filesystem::remove("SCHICHTN.STB");
        add(1, "EINS");
        add(2, "A B");
        add(3, "ZWEI");
        seen().clear();
        const std::string wipe = std::string(c.typed) == "Lang" ? "" : "<Delete>\n<Delete>\n<Delete>\n<Delete>\n";
        const bool refused = std::string(c.typed) == "a b";
        // A refused name: the message, then the mask again, left with Esc.
        script(c.to_mask + wipe + c.typed + "\n<Alt+Enter>\n" + (refused ? "<Enter>\n<Esc>\n" : "") +
               "<Ctrl+D>\nn\n<Alt+T>\ne" + kEndAgain);
        SCH_EDIT();
        EXPECT_EQ(table_rows(), c.rows);
        EXPECT_EQ(any_seen("Diesen Schichtnamen gibt es schon!"), refused);
        EXPECT_TRUE(any_seen(std::string("Daten der Schicht ") + c.row + " l")) << c.row;
    }
}

// A layer whose name holds a blank is found by its stored name: deleting
// it removes the layer with its files, and a copy onto it, as onto any
// layer with data, is refused with 2854.
TEST_F(LayerEditor, ALayerNamedWithABlank) {
    add(1, "A B");
    add(2, "ZWEI");
    make_file("LSD00101.MD7", 7000, 1);
    LVERWI();
    script("<Ctrl+D>\nj\nj\n<Alt+T>\ne" + std::string(kEndAgain));
    SCH_EDIT();
    EXPECT_EQ(table_rows(), "ZWEI:2");
    EXPECT_FALSE(std::filesystem::exists("LSD00101.MD7"));

    add(1, "A B");
    tree(1, 100.0);
    tree(2, 200.0);
    LVERWI();
    seen().clear();
    // ZWEI (the second row) copied onto "A B": refused, then cancelled.
    // The keys for the mask follow once it is seen; a mask that could not
    // be made is told instead, and the user ends the editor.
    script("<Down>\n<Alt+K>");
    bool decided = false;
    for (int i = 0; i < 40; ++i)
        dialog_test::steps().push_back([this, &decided](const dialog_test::Seen& s) {
            const auto shows = [&s](const char* text) {
                return std::any_of(s.rows.begin(), s.rows.end(),
                                   [text](const std::string& r) { return r.find(text) != std::string::npos; });
            };
            if (decided) return;
            if (shows("Schichtdaten kopieren")) {
                decided = true;
                script(
                    "<Enter>\nA "
                    "B\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Esc>\n<Esc>\n<Alt+T>\ne" +
                    std::string(kEndAgain));
            } else if (shows("Maske konnte nicht aufgebaut")) {
                decided = true;
                script("<Enter>\n<Alt+T>\ne" + std::string(kEndAgain));
            }
        });
    SCH_EDIT();
    dialog_test::steps().clear();
    EXPECT_TRUE(any_seen("Zielschicht A B ist schon vorhanden")) << seen().size();
    EXPECT_EQ(table_rows(), "A B:1,ZWEI:2");
    EXPECT_EQ(trees_of(1), std::vector<double>{100.0});
}

// A copy that the editor's cancel took back leaves nothing behind: the
// next copy into the same layer number holds its own source's data, also
// where the files of the cancelled copy had been open.
TEST_F(LayerEditor, ACancelledCopyLeavesNothingForTheNextCopy) {
    add(1, "A");
    add(2, "B");
    tree(1, 100.0);
    tree(2, 200.0);
    LVERWI();
    // Copy the row's layer into a new layer of the typed name, all its data.
    const auto copy_into = [](const std::string& name) {
        return "<Alt+K>\n<Enter>\n" + name + "\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n";
    };
    // Copy A, cancel the editor and discard; then in the editor again copy
    // B (the second row) and end.
    script(copy_into("NEU") + "<Alt+T>\na\nj");
    SCH_EDIT();
    script("<Down>\n" + copy_into("NEU2") + "<Alt+T>\ne");
    SCH_EDIT();
    EXPECT_EQ(number_of("NEU"), 0);
    EXPECT_EQ(number_of("NEU2"), 3) << table_rows();
    EXPECT_EQ(trees_of(3), std::vector<double>{200.0});
    EXPECT_EQ(trees_of(1), std::vector<double>{100.0});
}

// A merge with no central table to take layers from adds none and says so.
TEST_F(LayerEditor, AMergeWithNothingMissingAddsNone) {
    add(1, "EINS");
    script("<Alt+B>\n<Up>\n<Enter>\n<Esc>\n<Alt+T>\ne");
    SCH_EDIT();
    EXPECT_TRUE(any_seen("0 neue Schichten angelegt"));
    int16_t n = 0;
    SHIDAT(int16_t{0}, n);
    EXPECT_EQ(n, 1);
}

}  // namespace

namespace {

// A merge with the central table over a layer named with a blank: the
// layer present under its stored name "A B" is left as it is, and the
// central layers the project lacks after it are added.
TEST_F(LayerEditor, AMergeKeepsALayerNamedWithABlankAndAddsTheRest) {
    // The central table of the system folder holds "A B" and "NEU".
    std::filesystem::create_directory("VELK");
    const std::string folder = (std::filesystem::current_path() / "VELK").string();
    // The system configuration there, for this test only.
    struct SystemConfiguration {
        std::string old;
        bool had = plat::env_get("VELK", old);
        ~SystemConfiguration() {
            CNFZU(int16_t{1});
            if (had)
                plat::env_set("VELK", old);
            else
                plat::env_unset("VELK");
        }
    } restored;
    plat::env_set("VELK", folder);
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    std::string system = folder;
    system.resize(260, ' ');
    ASSERT_GE(CNFSHR(int16_t{1}, int16_t{5000}, system.data(), int16_t{260}), 0);
    add(5, "A B");
    add(6, "NEU");
    int16_t n = 0;
    SHIDAT(int16_t{2}, n);
    std::filesystem::rename("SCHICHTN.STB", "VELK/SCHICHTN.STB");
    add(1, "A B");
    add(2, "ZWEI");
    tree(1, 100.0);
    LVERWI();
    seen().clear();
    // The question is answered with a click on its OK.
    for (int i = 0; i < 3; ++i) dialog_test::steps().push_back([](const dialog_test::Seen&) {});
    dialog_test::steps().push_back([](const dialog_test::Seen& s) {
        for (int r = -1; r <= s.height; ++r)
            if (s.row(r).find("OK") != std::string::npos) return dialog_test::DialogTest::click_label(s, r, "OK");
        ADD_FAILURE() << "no OK";
    });
    script("<Alt+B>\n<Up>\n<Enter>\n\n<Esc>\n<Alt+T>\ne");
    SCH_EDIT();
    EXPECT_TRUE(any_seen("1 neue Schicht")) << seen().size();
    EXPECT_EQ(table_rows(), "A B:1,NEU:3,ZWEI:2");
    EXPECT_EQ(trees_of(1), std::vector<double>{100.0});
}

}  // namespace

namespace {

// A split into a layer named with a blank: the data moved goes into the
// files of that layer, under its own number, and no layer is added.
TEST_F(LayerEditor, ASplitIntoALayerNamedWithABlank) {
    add(1, "EINS");
    add(2, "A B");
    tree(1, 100.0);
    LVERWI();
    seen().clear();
    // EINS (the second row) split into "A B" with all its data.
    script(
        "<Down>\n<Alt+B>\n<Down>\n<Down>\n<Enter>\n<Enter>\nA "
        "B\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Alt+T>\ne");
    SCH_EDIT();
    EXPECT_EQ(table_rows(), "A B:2,EINS:1");
    EXPECT_EQ(trees_of(2), std::vector<double>{100.0});
    EXPECT_TRUE(trees_of(1).empty());
    EXPECT_TRUE(trees_of(3).empty()) << "no files of a layer the table lacks";
}

}  // namespace
