// The settings masks of the point presets, the point-data changers, the
// behaviour at existing numbers and the coordinate input.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <new>
#include <regex>
#include <vector>

#include "block/stb.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "pointdb_fixture.h"
#include "ptmgr/checks.h"
#include "ptmgr/korsys.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "rounds.h"
#include "../src/pbo_internal.h"
#include "screen/textwin.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

class SettingsMasks : public PointDbTest {
  protected:
    // True when a row of a shown window contains the text.
    static bool on_screen(const std::string& text) {
        for (const mask_test::Seen& s : mask_test::seen())
            for (const std::string& row : s.rows)
                if (row.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SettingsMasks, PresetsShowTheNextStarNumberAndTheBasesFirstFreeNumber) {
    add("B1", 1, 1);
    char star[16];
    const std::string none = field("", 16);
    ASSERT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{1}, none.data(), 16, star, 16), 0);
    // Numbering mode, star number (display only), then the base.
    script("<Tab>\nB\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PINI(int16_t{0}, int16_t{0}), 1);
    std::string shown_star(star, 16);
    shown_star.erase(shown_star.find_last_not_of(' ') + 1);
    EXPECT_TRUE(on_screen(shown_star));
    EXPECT_TRUE(on_screen("B2"));
    uint8_t r[128];
    ASSERT_EQ(PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(r)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 4), 16), field("B", 16));
    EXPECT_EQ(velk::get_i16(r + 2), 1);  // the default numbering kept
    EXPECT_EQ(PBH_MSK_PINI(int16_t{1}, int16_t{0}), -9);
}

TEST_F(SettingsMasks, SmallFactorKeepsTheChangeMaskOpenWhateverItsSwitch) {
    for (const size_t at : {size_t{148}, size_t{156}, size_t{164}}) {
        uint8_t r[256];
        ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
        velk::put_f64(r + 148, 1.0);
        velk::put_f64(r + 156, 1.0);
        velk::put_f64(r + 164, 1.0);
        velk::put_f64(r + at, 0.0005);  // its switch stays no
        ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
        shown().clear();
        script("<Alt+Enter>\n<Esc>");
        EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 0) << at;
        ASSERT_EQ(shown().size(), 1u) << at;
        EXPECT_EQ(shown()[0].text, 7292);
    }
    // Usable factors: stored.
    uint8_t r[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    velk::put_f64(r + 148, 2.0);
    velk::put_f64(r + 156, -1.0);
    velk::put_f64(r + 164, 1.0);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    shown().clear();
    script("<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 1);
    EXPECT_TRUE(shown().empty());
}

TEST_F(SettingsMasks, MergeBehaviourIsChosenAndStored) {
    // "Nachfragen" typed into the behaviour choice; Esc stores nothing.
    script("N\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 1);
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 5);
    EXPECT_EQ(velk::get_i16(r + 8), -1);  // the protocol switch as it was
    script("A\n<Esc>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 0);
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 5);
}

TEST_F(SettingsMasks, CursorPlaceChoiceIsStoredAsItsPlace) {
    // Easting: "1. Stelle vor dem Punkt" is choice 8, place 1.
    script("<Tab>\n1\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 1);
    uint8_t c[128], h[132];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, h), 0);
    EXPECT_EQ(velk::get_i16(c + 10), 1);
    EXPECT_EQ(velk::get_i16(c + 14), 3);  // the northing's default place kept
    EXPECT_EQ(velk::get_i16(h + 6), 2);
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{1}), -9);
}

// "Cursor setzen" off: the three fields after it take no input, so Tab goes
// on to the northing's switch.
TEST_F(SettingsMasks, CursorSwitchOffSkipsItsThreeFields) {
    uint8_t c[128];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
    ASSERT_EQ(velk::get_i16(c + 2), 1);
    ASSERT_EQ(velk::get_i16(c + 6), 1);
    script("N\n<Tab>\nN\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 1);
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
    EXPECT_EQ(velk::get_i16(c + 2), 0);
    EXPECT_EQ(velk::get_i16(c + 6), 0);
}

// The whole screen as the user sees it at each wait: the cells of the top
// window at each place.
std::vector<std::vector<std::string>>& screens() {
    static std::vector<std::vector<std::string>> s;
    return s;
}
int32_t screen_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    // Called inside the key wait, so a walk may refuse its memory: that
    // screen is then not kept, and nothing reaches the wait's guard.
    try {
        std::vector<std::string> rows;
        for (int16_t r = 0; r < 25; ++r) {
            std::string row;
            for (int16_t c = 0; c < 80; ++c) {
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
            }
            rows.push_back(row);
        }
        screens().push_back(rows);
    } catch (const std::bad_alloc&) {}
    return 0;
}
// Row and column of the text on the first screen seen; -1 when absent.
std::pair<int, int> place_of(const std::string& text) {
    if (screens().empty()) return {-1, -1};
    for (size_t r = 0; r < screens()[0].size(); ++r) {
        const size_t at = screens()[0][r].find(text);
        if (at != std::string::npos) return {static_cast<int>(r), static_cast<int>(at)};
    }
    return {-1, -1};
}

// The coordinate input's mask opens centred; the point settings masks above
// and left of the centre.
TEST_F(SettingsMasks, CoordinateInputOpensCentred) {
    screens().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(screen_watcher));
    script("<Esc>");
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 0);
    // Mask 7247: 20 rows of 62 columns in a frame, on 25 x 80 cells.
    EXPECT_EQ(place_of("Koordinateneingabe"), (std::pair<int, int>{(25 - 22) / 2 + 1, (80 - 64) / 2 + 2}));
    screens().clear();
    script("<Esc>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 0);
    // Mask 7305: 13 rows of 74 columns, 10 rows and columns off the centre.
    const std::pair<int, int> merge = place_of("Abgleich mit vorhandenen");
    EXPECT_LT(merge.first, (25 - 15) / 2 + 1);
    EXPECT_LT(merge.second, (80 - 76) / 2 + 2);
}

// The coordinate input as the user sees it, on every wait while Tab walks
// through its fields: each axis with its own labels, every cursor-place
// choice whole on its row, and the frame whole around the mask (a choice
// drawn wider than its place would run over its neighbour or the frame).
TEST_F(SettingsMasks, CoordinateInputShowsEachAxisWholeInItsFrame) {
    screens().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(screen_watcher));
    std::string keys;
    for (int i = 0; i < 13; ++i) keys += "<Tab>\n";
    script(keys + "<Esc>");
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 0);
    ASSERT_EQ(screens().size(), 14u);
    const std::pair<int, int> title = place_of("Koordinateneingabe");
    ASSERT_GE(title.first, 1);
    // The frame: its left side below the title down to the bottom corner,
    // its right side where the top line ends.
    const std::vector<std::string>& first = screens()[0];
    const int top = title.first - 1, left = title.second - 2;
    const int right = static_cast<int>(first[static_cast<size_t>(top)].find_last_not_of(' '));
    int bottom = top + 1;
    while (bottom < 24 && first[static_cast<size_t>(bottom + 1)][static_cast<size_t>(left)] ==
                              first[static_cast<size_t>(top + 1)][static_cast<size_t>(left)])
        ++bottom;
    ++bottom;
    ASSERT_GT(right, left);
    const std::regex choice("Cursor setzen auf +[1-8]\\.[ _]Stelle[ _](vor|nach)[ _]dem[ _]Punkt");
    for (size_t k = 0; k < screens().size(); ++k) {
        SCOPED_TRACE("wait " + std::to_string(k));
        const std::vector<std::string>& rows = screens()[k];
        std::string shown;
        for (int r = top + 1; r < bottom; ++r) {
            EXPECT_EQ(rows[static_cast<size_t>(r)][static_cast<size_t>(left)], rows[top + 1][left]) << "row " << r;
            EXPECT_EQ(rows[static_cast<size_t>(r)][static_cast<size_t>(right)], rows[top + 1][right]) << "row " << r;
            shown += rows[static_cast<size_t>(r)].substr(static_cast<size_t>(left + 1), 62) + "\n";
        }
        for (const char* label :
             {"letzten Rechtswert verwenden", "letzten Hochwert verwenden", "letzte H\x94he verwenden"})
            EXPECT_NE(shown.find(label), std::string::npos) << label;
        int choices = 0;
        for (int r = top + 1; r < bottom; ++r)
            choices += std::regex_search(rows[static_cast<size_t>(r)], choice) ? 1 : 0;
        EXPECT_EQ(choices, 3) << shown;
    }
}

// The information mask as the user sees it: the long names of the two main
// systems whole (40 characters) and the frame whole on their rows.
TEST_F(SettingsMasks, InformationMaskShowsTheSystemsLongNamesWhole) {
    ASSERT_GE(PDB_KOSY_INI(int16_t{0}), 0);
    const std::string names[2] = {"Lagesystem der Landesvermessung Zone 3 L",
                                  "Hoehensystem Normalhoehennull des Amts H"};
    {
        const std::string file = std::string("KORSYS.STB") + '\0';
        const int16_t table = STB_AUF(int16_t{0}, file.data(), static_cast<int32_t>(file.size()));
        ASSERT_GT(table, 0);
        for (int16_t system = 1; system <= 2; ++system) {
            KosySatz r{};
            r.number = system;
            const int16_t at = STB_SUCH(table, velk::to_addr(&r));
            ASSERT_GT(at, 0);
            ASSERT_GE(STB_LES(table, at, velk::to_addr(&r)), 0);
            ASSERT_EQ(names[system - 1].size(), 40u);
            std::memcpy(r.long_name, names[system - 1].data(), 40);
            ASSERT_GE(STB_SHR(table, at, velk::to_addr(&r)), 0);
        }
        ASSERT_GE(STB_ZU(int16_t{0}, table), 0);
    }
    screens().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(screen_watcher));
    script("<Esc>");
    EXPECT_EQ(MSK_PINFO(int16_t{0}, int16_t{0}), 0);
    ASSERT_FALSE(screens().empty());
    const std::pair<int, int> title = place_of("Informationen zum Punktbestand");
    ASSERT_GE(title.first, 1);
    const int left = title.second - 2;
    const std::string& blank_row = screens()[0][static_cast<size_t>(title.first + 1)];
    for (int system = 0; system < 2; ++system) {
        SCOPED_TRACE(names[system]);
        // Display fields show their blanks as '_'.
        std::string row = screens()[0][static_cast<size_t>(title.first + 2 + system)];
        std::replace(row.begin(), row.end(), '_', ' ');
        const size_t at = row.find(names[system]);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_EQ(row[static_cast<size_t>(left)], blank_row[static_cast<size_t>(left)]);
        const size_t right = row.find_first_not_of(' ', at + 40);
        ASSERT_NE(right, std::string::npos) << "no frame after the name";
        EXPECT_EQ(row[right], blank_row[right]) << "the frame broken";
        EXPECT_NE(row[right], ' ');
    }
}

// The protocol file of the merge behaviour and the conversion tables of the
// point change are shown and edited in their masks: a new protocol file is
// taken, blank tables stand while their switches are off.
TEST_F(SettingsMasks, FileNameFieldsAreShownAndTakeInput) {
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    velk::put_le16(r + 8, 0);
    std::memcpy(r + 10, "ALT.PRT       ", 14);
    ASSERT_EQ(PVW_EINS_11509(int16_t{2}, r), 0);
    screens().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(screen_watcher));
    script("<Esc>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 0);
    const std::pair<int, int> at = place_of("Protokoll");
    ASSERT_GE(at.first, 0);
    EXPECT_NE(screens()[0][static_cast<size_t>(at.first)].find("ALT.PRT"), std::string::npos)
        << screens()[0][static_cast<size_t>(at.first)];
    // The file name typed over: a file not there yet is taken and stored.
    screens().clear();
    script("<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\nNEU.PRT\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 1);
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 10), 7), "NEU.PRT");
    EXPECT_EQ(velk::get_i16(r + 8), 0);
    EXPECT_TRUE(shown().empty()) << shown()[0].text;

    // The change mask with the code table blank and its switch off is
    // stored; the remark table is shown.
    std::ofstream("CODES.TAB") << "1, 2\n";
    uint8_t c[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, c), 0);
    std::memcpy(c + 88, "CODES.TAB", 9);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, c), 0);
    screens().clear();
    shown().clear();
    script("<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 1);
    EXPECT_TRUE(shown().empty());
    bool table_shown = false;
    for (const auto& rows : screens())
        for (const std::string& row : rows)
            if (row.find("Konvertierungstabelle") != std::string::npos && row.find("CODES.TAB") != std::string::npos)
                table_shown = true;
    EXPECT_TRUE(table_shown);
}

// Names typed without extension in the settings masks' file-name fields
// get the pattern's: "PROT" is stored as the protocol PROT.PRT, and "KONV"
// names the conversion table KONV.TAB that exists.
TEST_F(SettingsMasks, FileNamesTypedWithoutExtensionGetThePatterns) {
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    velk::put_le16(r + 8, 0);
    std::memcpy(r + 10, "ALT.PRT       ", 14);
    ASSERT_EQ(PVW_EINS_11509(int16_t{2}, r), 0);
    mask_test::seen().clear();
    shown().clear();
    script("<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\nPROT\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 1);
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 10), 14), field("PROT.PRT", 14));
    EXPECT_TRUE(on_screen("PROT.PRT"));

    // The code switch on, then the table named without its extension.
    std::ofstream("KONV.TAB") << "K, 1, 2\n";
    uint8_t c[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, c), 0);
    std::memset(c + 44, ' ', 24);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, c), 0);
    mask_test::seen().clear();
    shown().clear();
    script("<Tab>\n<Tab>\nJ\n<Tab>\n<Tab>\n<Tab>\nKONV\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>");
    EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 1);
    EXPECT_FALSE(on_screen("nicht vorhanden"));
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, c), 0);
    EXPECT_EQ(velk::get_i16(c + 38), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c + 44), 24), field("KONV.TAB", 24));
    EXPECT_TRUE(on_screen("KONV.TAB"));
}

// A secondary position not valid, with no system: Enter leaves the mask
// without a check of the system.
TEST_F(SettingsMasks, NoSystemCheckedWhenTheSecondaryPositionIsNotValid) {
    ptmgr::pbo::Work w{};
    w.secondary_default = 0;
    w.secondary_system = 0;
    script("<Alt+Enter>\n<Esc>");
    EXPECT_EQ(PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &w), 1);
    EXPECT_FALSE(was_shown(7215));
    EXPECT_EQ(w.secondary_valid, 0);

    // A group that only shows a system the table lacks holds no mask either.
    texts({{kMask, mask_test::mask_text(3, 60, {{0, 10, 8}, {1, 10, 3}, {1, 20, 8}, {2, 5, 8}, {2, 20, 9}},
                                        {"Text:", "System:", ""})}});
    const int16_t mask = mask_new(23, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    char text[8];
    std::memset(text, ' ', 8);
    bind(mask, EDT_TEXT(int16_t{0}, int16_t{8}, int16_t{0}, int16_t{7}, velk::to_addr(text), int16_t{8}, int16_t{1}),
         1);
    int16_t number = 9;
    const int16_t group =
        MAF_KOSY(int16_t{256}, int16_t{1}, int16_t{0}, velk::to_addr(&number), 0, 0, 0, 0, 0, 0, 0, int16_t{2});
    ASSERT_GT(group, 0);
    bind(mask, group, 2, 2);
    script("X\n<Alt+Enter>\n<Esc>");
    EXPECT_NE(run(mask), velk::mask::kCancelled);
    EXPECT_FALSE(was_shown(7215));
    EXPECT_EQ(number, 9);
    MSK_LOE(mask);
}

// The list key on the system of a point without secondary values: the
// choice table left with Esc leaves the system as it was, so leaving the
// field holds no box; Enter in the table takes the system chosen.
TEST_F(SettingsMasks, SystemListLeftWithEscapeEntersNothing) {
    const std::string s = field("LOK", 8), l = field("LOK lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, s.data(), 8, l.data(), 40), 3);
    struct Case {
        const char* what;
        const char* table_keys;
        int16_t system;
    };
    const Case cases[] = {{"Esc in the table", "<Esc>", 0}, {"Enter in the table", "<Enter>", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown().clear();
        mask_test::seen().clear();
        ptmgr::pbo::Work w{};
        w.secondary_default = 0;
        w.secondary_system = 0;
        script(std::string("<F2>\n") + c.table_keys + "\n<Tab>\n<Alt+Enter>\n<Esc>\n<Esc>");
        EXPECT_EQ(PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &w), 1);
        EXPECT_TRUE(on_screen("LOK")) << "the choice table was not shown";
        EXPECT_FALSE(was_shown(7215)) << shown()[0].insert;
        EXPECT_EQ(w.secondary_system, c.system);
        EXPECT_EQ(w.secondary_valid, 0);
    }
}

TEST_F(SettingsMasks, MarkerCrossNeedsAPositionAndAKnownKind) {
    const int32_t with = add("1", 10.0, 20.0), without = add("2", 0, 0, 0, 0x0001);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{1}, int16_t{1}, int16_t{4}, with), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{3}, int16_t{4}, with), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{1}, int16_t{4}, without), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{2}, int16_t{4}, with), 0);
}

// Each settings mask confirmed with a change while the k-th call on the
// project file fails (and comes back short): its record reads back as
// before or as after; stored is answered only when it is after, and a
// change not stored is told.
// The settings masks with a change typed into each and the record it
// stores.
struct SettingsMask {
    const char* name;
    int16_t (*run)(const int16_t&, const int16_t&);
    int16_t record, version, length, defaults;
    const char* keys;
};
const SettingsMask kSettingsMasks[] = {
    {"PBH_MSK_PINI", &PBH_MSK_PINI, 11506, 3, 128, 7278, "<Tab>\nB\n<Tab>\n<Alt+Enter>"},
    {"PBH_MSK_PSHR", &PBH_MSK_PSHR, 11509, 7, 128, 7308, "N\n<Alt+Enter>"},
    {"PBH_MSK_ABW", &PBH_MSK_ABW, 11508, 1, 128, 7298, "<Tab>\n0.5\n<Tab>\n<Alt+Enter>"},
    {"PBH_MSK_PSPEI", &PBH_MSK_PSPEI, 11510, 1, 128, 7447, "J\n<Alt+Enter>"},
    {"PBH_MSK_KOOR", &PBH_MSK_KOOR, 11516, 3, 128, 7244, "<Tab>\n1\n<Alt+Enter>"},
};

TEST_F(SettingsMasks, AChangeTheProjectFileDoesNotTakeIsTold) {
    const int16_t kind = 2;
    for (const SettingsMask& m : kSettingsMasks) {
        SCOPED_TRACE(m.name);
        // Before: the defaults with a mark in the record's unused end.
        std::vector<uint8_t> before(static_cast<size_t>(m.length));
        ASSERT_EQ(PVW_CNF_LES(int16_t{0}, m.version, m.record, m.defaults, m.length, velk::to_addr(before.data())), 0);
        before.back() = 0x5A;
        const auto setup = [&] {
            ASSERT_EQ(CNFSHR(kind, m.record, before.data(), m.length), 0);
            shown().clear();
            script(m.keys);
        };
        const auto stored = [&] {
            std::vector<uint8_t> r(static_cast<size_t>(m.length) + 16);
            const int16_t got = CNFLES(kind, m.record, r.data(), static_cast<int16_t>(r.size()));
            r.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
            return r;
        };
        setup();
        ASSERT_EQ(m.run(int16_t{0}, int16_t{0}), 1);
        const std::vector<uint8_t> after = stored();
        ASSERT_NE(after, before) << "the keys change nothing";
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short");
            const plat_test::Walk walk{setup, [&] { return int64_t{m.run(int16_t{0}, int16_t{0})}; },
                                       [&](bool failed, int64_t result) {
                                           const std::vector<uint8_t> got = stored();
                                           EXPECT_TRUE(got == before || got == after) << "a mix, result " << result;
                                           if (result == 1 || !failed) {
                                               EXPECT_EQ(result, 1);
                                               EXPECT_TRUE(got == after) << "told as stored, but not stored";
                                           }
                                           if (failed && got != after) {
                                               EXPECT_LT(result, 0);
                                               EXPECT_TRUE(was_shown(23608)) << "the change lost without a word";
                                           }
                                       }};
            EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK7.PRD"), 0);
        }
    }
}

// Each settings mask opened while the k-th read of the project file fails:
// a record that cannot be read keeps its mask closed (-9) and is never
// written over with the defaults; the user's values read back as they were.
TEST_F(SettingsMasks, ARecordThatCannotBeReadKeepsItsMaskClosedAndIsNotWrittenOver) {
    const int16_t kind = 2;
    for (const SettingsMask& m : kSettingsMasks) {
        SCOPED_TRACE(m.name);
        std::vector<uint8_t> before(static_cast<size_t>(m.length));
        ASSERT_EQ(PVW_CNF_LES(int16_t{0}, m.version, m.record, m.defaults, m.length, velk::to_addr(before.data())), 0);
        before.back() = 0x5A;  // the user's own, not the defaults
        const auto stored = [&] {
            std::vector<uint8_t> r(static_cast<size_t>(m.length) + 16);
            const int16_t got = CNFLES(kind, m.record, r.data(), static_cast<int16_t>(r.size()));
            r.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
            return r;
        };
        int reads_refused = 0;
        const plat_test::Walk walk{[&] {
                                       CNF_RESET();  // a file whose directory could not be read stays shut
                                       ASSERT_EQ(CNFSHR(kind, m.record, before.data(), m.length), 0);
                                       shown().clear();
                                       mask_test::seen().clear();
                                       script(m.keys);
                                   },
                                   [&] { return int64_t{m.run(int16_t{0}, int16_t{0})}; },
                                   [&](bool failed, int64_t result) {
                                       CNF_RESET();
                                       const std::vector<uint8_t> got = stored();
                                       if (result == 1) {
                                           EXPECT_NE(got, before);
                                           return;
                                       }
                                       EXPECT_TRUE(failed) << result;
                                       if (result == -9) {
                                           ++reads_refused;
                                           EXPECT_EQ(got, before) << "written over with the defaults";
                                           EXPECT_TRUE(mask_test::seen().empty()) << "a mask opened";
                                       } else {
                                           // A store that failed later is the walk above's.
                                           EXPECT_EQ(result, -7);
                                           EXPECT_TRUE(was_shown(23608));
                                       }
                                   }};
        EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kRead, "*VELK7.PRD"), 0);
        EXPECT_GT(reads_refused, 0);
    }
}

// The coordinate input's two records (easting's and height's cursor place
// changed) with the k-th call on the project file failing or short: both
// read back as before or both as after, never one of them stored.
TEST_F(SettingsMasks, CoordinateAndHeightInputAreStoredTogether) {
    uint8_t coordinates[128], heights[132];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, coordinates), 0);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, heights), 0);
    const auto places = [] {
        uint8_t c[128], h[132];
        EXPECT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
        EXPECT_EQ(PVW_EINS_HOE(int16_t{1}, h), 0);
        return std::make_pair(velk::get_i16(c + 10), velk::get_i16(h + 6));
    };
    const auto before = places(), after = std::make_pair(int16_t{1}, int16_t{1});
    ASSERT_NE(before, after);
    const auto setup = [&] {
        ASSERT_EQ(PVW_EINS_KOOR(int16_t{2}, coordinates), 0);
        ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, heights), 0);
        shown().clear();
        // The easting's place, then eight fields on the height's.
        script("<Tab>\n1\n<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\n<Tab>\n1\n<Alt+Enter>");
    };
    setup();
    ASSERT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 1);
    ASSERT_EQ(places(), after);
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short");
        const plat_test::Walk walk{setup, [] { return int64_t{PBH_MSK_KOOR(int16_t{0}, int16_t{0})}; },
                                   [&](bool failed, int64_t result) {
                                       const auto now = places();
                                       EXPECT_TRUE(now == before || now == after)
                                           << "one record stored: " << now.first << ", " << now.second;
                                       EXPECT_EQ(result == 1, now == after) << result;
                                       if (!failed) {
                                           EXPECT_EQ(result, 1);
                                       }
                                       if (result != 1) {
                                           EXPECT_EQ(result, -7);
                                           EXPECT_TRUE(was_shown(23608));
                                       }
                                   }};
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK7.PRD"), 0);
    }
}

// The objects alive at the first wait of a mask (its field objects among
// them), counted with the armed refusal withdrawn: a walk refuses only what
// is made before the user sees the mask.
int32_t& objects_at_first_wait() {
    static int32_t n = -1;
    return n;
}
int32_t first_wait(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || objects_at_first_wait() >= 0) return 0;
    plat::alloc_fail_disarm();
    int32_t alive = 0;
    for (int16_t h = 1; h <= screen::kPozMaxHandle && h > 0; ++h) {
        velk::addr32_t at = 0;
        if (POZ_ZEIG(h, at) == 0 && at != 0) ++alive;
    }
    objects_at_first_wait() = alive;
    return 0;
}

int32_t placeholder(const int16_t& message, void*, void*, void*) {
    return message == screen::kPozMsgSize ? int32_t{sizeof(screen::PozHeader)} : int32_t{0};
}

// Each settings mask with room in the object registry for k more objects
// only: a mask that runs has every object a clean run has (a field it
// could not make ends the mask with -9, its window gone).
TEST_F(SettingsMasks, AMaskShortOfAFieldDoesNotRun) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(first_wait));
    struct Mask {
        const char* name;
        int16_t (*run)(const int16_t&, const int16_t&);
    };
    const Mask masks[] = {
        {"PBH_MSK_PINI", &PBH_MSK_PINI}, {"PBH_MSK_PAND", &PBH_MSK_PAND},   {"PBH_MSK_PSHR", &PBH_MSK_PSHR},
        {"PBH_MSK_ABW", &PBH_MSK_ABW},   {"PBH_MSK_PSPEI", &PBH_MSK_PSPEI},
    };
    const int16_t depth = BF_INFO(int16_t{100});
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.name);
        const auto run = [&] {
            objects_at_first_wait() = -1;
            shown().clear();
            script("<Alt+Enter>\n<Esc>\n<Esc>\n<Esc>");
            return m.run(int16_t{0}, int16_t{0});
        };
        ASSERT_EQ(run(), 1);
        const int32_t clean = objects_at_first_wait();
        ASSERT_GT(clean, 0);
        bool ran_whole = false;
        std::vector<int16_t> held;
        const PozHandler h = placeholder;
        const auto fill = [&] {
            for (;;) {
                const int16_t o = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
                if (o <= 0) break;
                held.push_back(o);
            }
        };
        for (int32_t room = 0; room <= 80 && !ran_whole; ++room) {
            SCOPED_TRACE("room for " + std::to_string(room) + " objects");
            fill();
            for (int32_t i = 0; i < room && !held.empty(); ++i) {
                POZ_LOE(held.back());
                held.pop_back();
            }
            const int16_t result = run();
            const int32_t objects = objects_at_first_wait() - static_cast<int32_t>(held.size());
            EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window left behind";
            if (result == 1 || result == 0) {
                EXPECT_EQ(objects, clean) << "the mask ran short of an object, answer " << result;
                ran_whole = result == 1;
            } else {
                EXPECT_EQ(result, -9);
            }
        }
        for (const int16_t o : held) POZ_LOE(o);
        EXPECT_TRUE(ran_whole);
    }
}

}  // namespace
}  // namespace ptmgr_test
