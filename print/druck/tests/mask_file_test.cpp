// The output mask on an existing file: the file-name field asks whether to
// overwrite, append or cancel, and the answer decides how the file opens.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "dindex/dindex.h"
#include "druck_fixture.h"
#include "iofail_walk.h"
#include "platform/loader.h"
#include "rounds.h"
#include "screen/window.h"

namespace {

// The project's file index open, as the program frame has it; closed on
// every way out of the test, an assertion's too, so a walk step that fails
// one leaves no file open.
struct IndexOpen {
    bool open = INFOAUF(int16_t{1}) == 1;
    ~IndexOpen() {
        if (open) (void)INFOZU(int16_t{1});  // its answer is not what these tests check
    }
};

using druck_test::DruckTest;

constexpr int16_t kOneLineText = 241;
constexpr const char* kOld = "ALTE AUSGABE\r\n";

class DruckMaskFileTest : public DruckTest {
  protected:
    void SetUp() override {
        DruckTest::SetUp();
        write_configuration({"Ingenieurbuero Muster"});
        write_project();
    }
};

void press(plat::Key k, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = modifiers;
    druck_test::scripted_keys().push_back(ev);
}
void type(const std::string& text) {
    for (char c : text) {
        plat::InputEvent ev;
        ev.ch = static_cast<uint8_t>(c);
        druck_test::scripted_keys().push_back(ev);
    }
}

// Keys of the overwrite/append/cancel window: Enter takes the marked key
// (overwrite at first), Tab marks the next one.
enum class Step { kEnter, kTab, kEscape, kConfirmMask };

TEST_F(DruckMaskFileTest, AnswerOfTheExistingFileDecidesOverwriteOrAppend) {
    struct Case {
        const char* what;
        std::vector<Step> window;  // after the mask is confirmed
        bool appended;
    } cases[] = {
        {"overwrite creates the file anew", {Step::kEnter}, false},
        {"append keeps what was there", {Step::kTab, Step::kEnter}, true},
        // Cancel keeps the mask open on the name: confirming asks again.
        {"cancel, then append",
         {Step::kTab, Step::kTab, Step::kEnter, Step::kConfirmMask, Step::kTab, Step::kEnter},
         true},
        {"Esc cancels, then overwrite", {Step::kEscape, Step::kConfirmMask, Step::kEnter}, false},
    };
    for (const Case& c : cases) {
        write_file("LISTE.DRU", kOld);
        ASSERT_EQ(DINI(0), 0) << c.what;
        press(plat::Key::kEscape);  // closes the message that no printer is set up
        press(plat::Key::kTab);     // to the file name
        type("LISTE.DRU");
        for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
        press(plat::Key::kEnter, plat::kModAlt);
        for (Step s : c.window) {
            switch (s) {
                case Step::kEnter: press(plat::Key::kEnter); break;
                case Step::kTab: press(plat::Key::kTab); break;
                case Step::kEscape: press(plat::Key::kEscape); break;
                case Step::kConfirmMask: press(plat::Key::kEnter, plat::kModAlt); break;
            }
        }
        ASSERT_EQ(DWOHIN(0, 0), 0) << c.what;
        ASSERT_TRUE(druck_test::scripted_keys().empty()) << c.what << ": the window did not take its keys";
        ASSERT_EQ(DZEIL(kOneLineText), 0) << c.what;
        DENDE();
        const std::string all = file("LISTE.DRU");
        EXPECT_EQ(all.rfind(kOld, 0) == 0, c.appended) << c.what;
        EXPECT_NE(all.find("Es ist noch kein Druckausgabeziel"), std::string::npos) << c.what;
    }
}

// The output mask opens centred on the screen: its frame as far from the
// top as from the bottom and from the left as from the right (within the
// odd cell), its first label on the row below the frame.
TEST_F(DruckMaskFileTest, OutputMaskOpensCentred) {
    ASSERT_EQ(DINI(0), 0);
    WindowRecord mask{};
    std::string shown;
    druck_test::on_wait() = [&] {
        const std::string s = druck_test::screen_text();
        if (s.find(" Ausgabeziel") == std::string::npos) return;
        mask = *screen::window_at(screen::window_count());
        shown = s;
    };
    press(plat::Key::kEscape);  // closes the message that no printer is set up
    press(plat::Key::kEscape);  // cancels the mask
    EXPECT_EQ(DWOHIN(0, 0), -1);
    druck_test::on_wait() = nullptr;
    ASSERT_FALSE(shown.empty());
    const int height = mask.bottom - mask.top, width = mask.right - mask.left;
    EXPECT_EQ(mask.top, (25 - height) / 2);
    EXPECT_EQ(mask.left, (80 - width) / 2);
    const size_t at = shown.find(" Ausgabeziel");
    EXPECT_EQ(static_cast<int>(at / 81), mask.top + 1);
    EXPECT_EQ(static_cast<int>(at % 81), mask.left + 1);
    DENDE();
}

// The file name of the first output mask starts as ".DRU", selected when
// the field is entered: a whole name typed replaces it, a cursor key keeps
// it for editing. The next job's mask starts with the file the job before
// wrote.
// Whether a mask row shows `name` as the whole of a field (an editable
// field shows its blanks as underscores).
bool shows_name(const std::string& row, const std::string& name) {
    const size_t at = row.find(" " + name);
    if (at == std::string::npos) return false;
    const size_t end = at + 1 + name.size();
    return end >= row.size() || row[end] == ' ' || row[end] == '_';
}

TEST_F(DruckMaskFileTest, FirstFileNameStartsAsTheExtensionAndATypedNameReplacesIt) {
    struct Case {
        const char* what;
        std::vector<plat::Key> keys;  // in the name field, before the text
        const char* typed;
        const char* file;  // the file written
    } cases[] = {
        {"a whole name replaces the extension", {}, "AUSGABE.TXT", "AUSGABE.TXT"},
        {"Home keeps it, the name goes in front", {plat::Key::kHome}, "LISTE", "LISTE.DRU"},
        {"End keeps it, the cursor moves in it",
         {plat::Key::kEnd, plat::Key::kLeft, plat::Key::kLeft, plat::Key::kLeft, plat::Key::kLeft},
         "LISTE",
         "LISTE.DRU"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        druck_test::on_wait() = [&] {
            const std::string s = druck_test::screen_text();
            const size_t at = s.find(" Dateiname");
            if (at != std::string::npos) shown.push_back(s.substr(s.rfind('\n', at) + 1, 81));
        };
        ASSERT_EQ(DINI(0), 0) << c.what;
        press(plat::Key::kEscape);  // closes the message that no printer is set up
        press(plat::Key::kTab);     // to the file name
        for (plat::Key k : c.keys) press(k);
        type(c.typed);
        press(plat::Key::kEnter, plat::kModAlt);
        ASSERT_EQ(DWOHIN(0, 0), 0) << c.what;
        ASSERT_TRUE(druck_test::scripted_keys().empty()) << c.what << ": the mask did not take its keys";
        ASSERT_EQ(DZEIL(kOneLineText), 0) << c.what;
        DENDE();
        ASSERT_GE(shown.size(), 3u) << c.what;
        EXPECT_TRUE(shows_name(shown[0], ".DRU")) << c.what << ": " << shown[0];
        EXPECT_TRUE(shows_name(shown.back(), c.file)) << c.what << ": " << shown.back();
        EXPECT_NE(file(c.file).find("Es ist noch kein Druckausgabeziel"), std::string::npos) << c.what;
        EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator(),
                                [](const auto& e) {
                                    const std::string n = e.path().filename().string();
                                    return n.find(".DRU") != std::string::npos || n.find(".TXT") != std::string::npos;
                                }),
                  1)
            << c.what;

        // The next job's mask starts with the file this one wrote.
        shown.clear();
        ASSERT_EQ(DINI(0), 0);
        press(plat::Key::kEscape);
        press(plat::Key::kEscape);  // cancels the mask
        EXPECT_EQ(DWOHIN(0, 0), -1);
        druck_test::on_wait() = nullptr;
        DENDE();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shows_name(shown[0], c.file)) << c.what << ": " << shown[0];
        std::filesystem::remove(dir_ + "/" + c.file);
        druck::test::reset();  // the next case starts without an earlier output file
    }
}

// Confirming the mask on the ".DRU" it starts with takes it as it stands:
// the name check tests the name part's length only under the short-name
// rules, which the file index does not apply, so the list goes into ".DRU".
TEST_F(DruckMaskFileTest, ConfirmingTheUntouchedExtensionTakesItAsTheName) {
    ASSERT_EQ(DINI(0), 0);
    press(plat::Key::kEscape);  // closes the message that no printer is set up
    press(plat::Key::kEnter, plat::kModAlt);
    ASSERT_EQ(DWOHIN(0, 0), 0);
    ASSERT_TRUE(druck_test::scripted_keys().empty());
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_NE(file(".DRU").find("Es ist noch kein Druckausgabeziel"), std::string::npos);
}

// The output mask's description, stored while each call on the project's
// file index fails in turn: one that did not reach the index is told with
// the file's name and the list still goes into the file; one that reached
// it is not told.
TEST_F(DruckMaskFileTest, ADescriptionTheIndexDidNotStoreIsTold) {
    const IndexOpen index;
    ASSERT_TRUE(index.open);
    const auto stored_description = [] {
        char key[12];
        uint8_t record[96] = {};
        if (DIS_NAMEIN("LISTE.DRU", 9, key, 12) != 0 || DIS_INFORD(key, 12, record) != 0) return std::string();
        return std::string(reinterpret_cast<const char*>(record + 14), 11);
    };
    std::string shown;
    int told = 0;
    plat_test::Walk walk;
    walk.setup = [&] {
        druck::test::reset();
        std::filesystem::remove("LISTE.DRU");
        druck_test::scripted_keys().clear();
        press(plat::Key::kEscape);  // closes the message that no printer is set up
        press(plat::Key::kTab);     // to the file name
        type("LISTE.DRU");
        press(plat::Key::kTab);  // to the description
        type("Abzug Liste");
        for (int i = 0; i < 40; ++i) press(plat::Key::kDelete);
        press(plat::Key::kEnter, plat::kModAlt);
        shown.clear();
        druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
    };
    walk.run = [&] {
        if (DINI(0) != 0) return int64_t{-9};
        const int16_t r = DWOHIN(0, 0);
        if (r == 0) (void)DZEIL(kOneLineText);
        DENDE();
        return int64_t{r};
    };
    walk.check = [&](bool, int64_t result) {
        druck_test::on_wait() = nullptr;
        EXPECT_EQ(result, 0);
        const std::vector<int16_t>& numbers = druck::test::messages();
        const bool stored = stored_description() == "Abzug Liste";
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), int16_t{22225}), stored ? 0 : 1);
        if (!stored) {
            ++told;
            EXPECT_NE(shown.find("Die Bezeichnung der Datei LISTE.DRU konnte nicht gespeichert werden!"),
                      std::string::npos);
        }
        EXPECT_NE(file("LISTE.DRU").find("Es ist noch kein Druckausgabeziel"), std::string::npos);
    };
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kFail, "*DATINFO7.DIS"), 0);
    EXPECT_GT(told, 0) << "no step kept the description from the index";
}

// The output mask through the export: its result lands in the mode; after
// a cancel modes 0 and 1 return at once, mode 2 runs the mask again.
TEST_F(DruckMaskFileTest, OutputMaskThroughTheExport) {
    using Mask = void (*)(int16_t&);
    plat::LibHandle lib = plat::lib_find_loaded("_DRUCK.DLL");
    ASSERT_NE(lib, nullptr);
    const auto dwahl = reinterpret_cast<Mask>(plat::lib_routine(lib, "DWAHL"));
    ASSERT_NE(dwahl, nullptr);
    ASSERT_EQ(DINI(0), 0);
    press(plat::Key::kEscape);  // closes the message that no printer is set up
    press(plat::Key::kEscape);  // cancels the mask
    int16_t mode = 0;
    dwahl(mode);
    EXPECT_EQ(mode, 9);
    EXPECT_TRUE(druck_test::scripted_keys().empty());
    for (int16_t m : {int16_t{0}, int16_t{1}}) {
        press(plat::Key::kEscape);
        mode = m;
        dwahl(mode);
        EXPECT_EQ(mode, m);
        EXPECT_EQ(druck_test::scripted_keys().size(), 1u);  // nothing shown
        druck_test::scripted_keys().clear();
    }
    press(plat::Key::kEscape);
    press(plat::Key::kTab);
    type("LISTE.DRU");
    for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
    press(plat::Key::kEnter, plat::kModAlt);
    mode = 2;
    dwahl(mode);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(druck_test::scripted_keys().empty());
    EXPECT_TRUE(std::filesystem::exists("LISTE.DRU"));
    DENDE();
}

// The output mask over an older file with each allocation refused in turn
// (every 13th in `make test`: the mask takes hundreds): no exception leaves
// the routines and none needs its guard; no window is left behind and the
// help id is the caller's again; the file holds the older list or the whole
// new one and nothing is left beside it. (A refused key may change the name
// typed, so a list may go elsewhere.)
TEST_F(DruckMaskFileTest, OutputMaskAnswersRefusedMemory) {
    const int16_t help = IHILFE(int16_t{0});
    IHILFE(help);
    const auto keys = [] {
        druck_test::scripted_keys().clear();
        press(plat::Key::kEscape);  // closes the message that no printer is set up
        press(plat::Key::kTab);     // to the file name
        type("LISTE.DRU");
        for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
        press(plat::Key::kEnter, plat::kModAlt);
        press(plat::Key::kEnter);  // overwrite
    };
    const auto run = [] {
        if (DINI(0) != 0) return int64_t{-9};
        int64_t sum = DWOHIN(0, 0);
        sum += DZEIL(kOneLineText);
        DENDE();
        return sum;
    };
    write_file("LISTE.DRU", kOld);
    keys();
    ASSERT_EQ(run(), 0);
    const size_t whole = lines("LISTE.DRU").size();
    ASSERT_GT(whole, 3u);
    int16_t windows = 0;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            druck::test::reset();
            write_file("LISTE.DRU", kOld);
            keys();
            windows = screen::window_count();
        },
        run,
        [&](const plat_test::AllocStep& step, int64_t result) {
            const std::string routine = step.guarded > 0 ? velk::guard_last_routine() : "";
            EXPECT_TRUE(routine.rfind("D", 0) != 0) << routine;
            EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
            EXPECT_EQ(IHILFE(help), help);
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            if (file("LISTE.DRU") != kOld) {
                EXPECT_EQ(lines("LISTE.DRU").size(), whole);
            }
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/LISTE.DR$"));
        },
        20000, velk_test::rounds(13, 1));
    EXPECT_GT(allocations, 100);
}

}  // namespace
