// The profile dialogs: printer and font lists, line and column counts, the
// default profile, the settings, margin and font masks, the profile mask
// with its column check, the working table and the store dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "cad_menu_fixture.h"
#include "gdiprn/device.h"
#include "gfxkit/gfxkit.h"
#include "gdiprn/dialogs.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/printdev.h"
#include "platform/process.h"
#include "profile_fixture.h"
#include "runtime/fmtio.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen_fixture.h"
#include "system_folder.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

using profile_fixture::add_profile;
using profile_fixture::ProfileSpec;

// Keys given before they are asked for; Esc once they are used up.
std::deque<plat::InputEvent>& keys() {
    static std::deque<plat::InputEvent> k;
    return k;
}
// Runs each time the input starts waiting, before the next key is given.
std::function<void()>& on_wait() {
    static std::function<void()> f;
    return f;
}
int32_t answer_with_keys(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    if (on_wait()) on_wait()();
    plat::InputEvent ev;
    ev.key = plat::Key::kEscape;
    if (!keys().empty()) {
        ev = keys().front();
        keys().pop_front();
    }
    plat::display_post_event(ev);
    return 0;
}
void type(const std::string& text) {
    for (char c : text) {
        plat::InputEvent ev;
        ev.ch = static_cast<uint8_t>(c);
        keys().push_back(ev);
    }
}
void press(plat::Key k, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = modifiers;
    keys().push_back(ev);
}
void confirm() { press(plat::Key::kEnter, plat::kModAlt); }

// Every cell of the screen, row by row.
std::string screen_text() {
    std::string s;
    for (int16_t r = 0; r < 25; ++r) {
        for (int16_t c = 0; c < 80; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            s += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        s += '\n';
    }
    return s;
}

// Every displayed row that holds `label`, over all the screens seen.
std::vector<std::string> rows_with(const std::vector<std::string>& screens, const std::string& label) {
    std::vector<std::string> out;
    for (const std::string& sc : screens) {
        size_t from = 0;
        for (size_t end; (end = sc.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string row = sc.substr(from, end - from);
            if (row.find(label) != std::string::npos) out.push_back(row);
        }
    }
    return out;
}

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-gdidlg"));
        dir_ = folder_.path();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);  // the menu bar's memory
        screen_test::start_screen(geometry_);
        ASSERT_NO_FATAL_FAILURE(profile_fixture::start_print_layer(answer_with_keys));
        gdiprn::work_table(gdiprn::kWtDrop, 0, nullptr);
        plat::msgbox_reset();
        keys().clear();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        ASSERT_EQ(CNFNEU(1), 0);
        std::filesystem::create_directory(dir_ + "/out");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ +
                                                  "/out\ndpi=300\npaper=210x297\noffset=5x5\n"
                                                  "minextent=100x100\nmaxextent=420x1000\n"
                                                  "[Plotter A0 mit langem Namen]\nfolder=" +
                                                  dir_ + "/out\ndpi=600\npaper=841x1189\n");
        // An empty store, marked.
        uint8_t rec[8] = {};
        std::memcpy(rec + 2, "DRU75", 6);
        ASSERT_EQ(CNFSHR(1, 1210, rec, 8), 0);
    }
    void TearDown() override {
        gdiprn::work_table(gdiprn::kWtDrop, 0, nullptr);
        gdiprn::reset_device();
        plat::print::print_reset();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen_test::stop_screen();
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        folder_.leave();
    }

    static int shown(int16_t n) {
        int c = 0;
        for (int16_t m : gdiprn::messages_shown()) c += m == n;
        return c;
    }
    std::string protocol() {
        rt::close(rt::kProtocolUnit);
        const std::string all = profile_fixture::read_all(dir_ + "/protocol.txt");
        rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt");
        return all;
    }
    static std::string name_of(const uint8_t* rec) {
        const char* p = reinterpret_cast<const char*>(rec + gdiprn::kProfileName);
        return std::string(p, strnlen(p, 40));
    }
    static std::string stored_name(int16_t n) {
        uint8_t rec[gdiprn::kProfileSize] = {};
        if (DRU_VELKTYP(n, rec) != 0) return "?";
        return name_of(rec);
    }

    screen::Geometry geometry_;
    screen_test::SystemFolder folder_;
    std::string dir_;
};

TEST_F(DialogsTest, PrinterListGivesCountAndWidthThenFillsOnlyABufferLargeEnough) {
    velk::addr32_t buffer = 0;
    int16_t count = 0;
    const int16_t width = DRU_QUERYPRINTERS(int16_t{1}, buffer, count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(width, 28);  // "Plotter A0 mit langem Namen" + 1
    std::vector<char> names(static_cast<size_t>(width) * 2, 'x');
    buffer = velk::to_addr(names.data());
    int16_t small = 1;
    EXPECT_EQ(DRU_QUERYPRINTERS(int16_t{0}, buffer, small), -2709);
    EXPECT_EQ(names[0], 'x');  // nothing written
    // Read as strings only once filled: an unfilled buffer has no zero byte.
    ASSERT_EQ(DRU_QUERYPRINTERS(int16_t{0}, buffer, count), 2);
    EXPECT_STREQ(names.data(), "PDF-Ordner");
    EXPECT_STREQ(names.data() + width, "Plotter A0 mit langem Namen");

    profile_fixture::write_printers(dir_, "");
    EXPECT_EQ(DRU_QUERYPRINTERS(int16_t{1}, buffer, count), -2708);
}

TEST_F(DialogsTest, LinesAndColumnsFollowResolutionPageMarginsAndFont) {
    const float none[4] = {0, 0, 0, 0};
    EXPECT_EQ(DRU_ROWCOLPAGE(int16_t{0}, none), -2705);  // no printer
    EXPECT_EQ(DRU_XYBLATT(int16_t{0}), -2705.0f);
    const int16_t n = add_profile(ProfileSpec{});
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_VELKTYP(n, rec), 0);
    ASSERT_EQ(DRU_OPENPROF(rec), 0);
    ASSERT_EQ(DRU_FONT(int16_t{120}, int16_t{1}, n), 0);  // 40 px high, 25 px wide
    // The printable page is 200 x 287 mm at 300 dpi.
    struct Case {
        int16_t which;
        float margins[4];  // top, left, bottom, right
        int16_t expected;
    } cases[] = {
        {0, {0, 0, 0, 0}, 84},      // round(300 * 28.7 / 2.54) = 3390 / 40
        {1, {0, 0, 0, 0}, 94},      // 2362 / 25
        {1, {0, 25.4f, 0, 0}, 82},  // one inch less: 2062 / 25
        {0, {10, 0, 10, 0}, 78},    // 3154 / 40
        {1, {0, -1, 0, 0}, -2704},  // a negative margin
    };
    for (const Case& c : cases) EXPECT_EQ(DRU_ROWCOLPAGE(c.which, c.margins), c.expected) << c.which;
    EXPECT_FLOAT_EQ(DRU_XYBLATT(int16_t{0}), 20.0f);
    EXPECT_FLOAT_EQ(DRU_XYBLATT(int16_t{1}), 28.7f);
    DRU_CLOSEPROF();
}

TEST_F(DialogsTest, DefaultProfileTakesTheFirstPrinterAndTheLargestFittingFonts) {
    uint8_t rec[gdiprn::kProfileSize];
    std::memset(rec, 0xAB, sizeof rec);
    ASSERT_EQ(DRU_DEFPROF(rec), 0);
    EXPECT_EQ(velk::get_le16(rec), 1);
    EXPECT_EQ(name_of(rec), "Profil1");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + gdiprn::kProfilePrinter), "PDF-Ordner");
    EXPECT_EQ(rec[gdiprn::kProfileServer], 0);
    // 10 points is the largest size with 92 columns on 2362 pixels, 8 with 120.
    EXPECT_EQ(velk::get_i16(rec + gdiprn::kProfileNormalSize), 10);
    EXPECT_EQ(velk::get_i16(rec + gdiprn::kProfileNarrowSize), 8);
    EXPECT_EQ(velk::get_i32(rec + gdiprn::kProfileNormalFont + gdiprn::kFontHeight), 41);
    EXPECT_EQ(rec[gdiprn::kProfileNormalFont + gdiprn::kFontCharSet], 255);
    EXPECT_GE(velk::get_i16(rec + gdiprn::kProfileNormalColumns), 92);
    EXPECT_GE(velk::get_i16(rec + gdiprn::kProfileNarrowColumns), 120);
    EXPECT_FLOAT_EQ(velk::get_f32(rec + gdiprn::kProfilePageWidth), 20.0f);
    EXPECT_EQ(velk::get_i16(rec + gdiprn::kProfilePlatform), 0);
    EXPECT_EQ(velk::get_f32(rec + gdiprn::kProfileTopMargin), 0.0f);
    ASSERT_EQ(velk::get_i16(rec + gdiprn::kProfileSettingsLength), gdiprn::kSettingsSize);
    const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    ASSERT_NE(settings, 0u);
    EXPECT_EQ(std::memcmp(velk::from_addr<uint8_t>(settings), "VDM1", 4), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);  // the printer is closed again
    // The new profile can be stored and printed with.
    EXPECT_EQ(DRU_ADDTYP(rec), 0);
    HEAP_FREE(settings);
    EXPECT_EQ(stored_name(1), "Profil1");
}

TEST_F(DialogsTest, ColumnCheckOf132KeepsANarrowerProfileUnsaved) {
    // Fonts of 25 and 18 pixels give 89 and 124 columns beside a left
    // margin of 10 mm.
    const int16_t n = add_profile(ProfileSpec{});
    type("Breit");
    confirm();
    EXPECT_EQ(DRU_CONF_NUM(int16_t{0}, n, int16_t{132}), 0);
    EXPECT_EQ(shown(6300), 1);
    EXPECT_EQ(stored_name(n), "Ordner");

    // Without a minimum the same edit is saved, with the counts of the page.
    type("Breit");
    confirm();
    EXPECT_EQ(DRU_CONF_NUM(int16_t{0}, n, int16_t{0}), 0);
    EXPECT_EQ(stored_name(n), "Breit");
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_VELKTYP(n, rec), 0);
    EXPECT_EQ(velk::get_i16(rec + gdiprn::kProfileNarrowColumns), 124);
    EXPECT_EQ(velk::get_i16(rec + gdiprn::kProfileNormalColumns), 89);
    EXPECT_EQ(shown(6300), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    EXPECT_EQ(DRU_CONF_NUM(int16_t{0}, int16_t{9}, int16_t{0}), -1);  // no such profile
}

TEST_F(DialogsTest, ProfileMaskKeepsTheCallersRecordWhenCancelledAndRefusesATakenName) {
    ProfileSpec other;
    other.name = "Andere";
    add_profile(other);
    const int16_t n = add_profile(ProfileSpec{});
    std::vector<uint8_t> settings;
    std::vector<uint8_t> rec = profile_fixture::profile_record(ProfileSpec{}, settings);
    velk::put_le16(rec.data(), static_cast<uint16_t>(n));
    const std::vector<uint8_t> before = rec;
    type("Anders");
    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_CONF(int16_t{1}, rec.data()), 0);
    EXPECT_EQ(rec, before);

    type("Andere");
    confirm();  // 6299, answered with Esc, then the mask again
    press(plat::Key::kEscape);
    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_CONF(int16_t{1}, rec.data()), 0);
    EXPECT_EQ(shown(6299), 1);
    EXPECT_EQ(rec, before);

    type("Neu");
    confirm();
    EXPECT_EQ(DRU_CONF(int16_t{1}, rec.data()), 1);
    EXPECT_EQ(name_of(rec.data()), "Neu");
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
}

TEST_F(DialogsTest, ProfileMaskWithAnUnknownPrinterShowsTheOpenFailure) {
    ProfileSpec s;
    s.printer = "Gibt es nicht";
    const int16_t n = add_profile(s);
    uint8_t rec[gdiprn::kProfileSize] = {};
    velk::put_le16(rec, static_cast<uint16_t>(n));
    EXPECT_EQ(DRU_CONF(int16_t{0}, rec), -2720);
    EXPECT_EQ(shown(6298), 1);
    const velk::addr32_t at = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    if (at != 0) HEAP_FREE(at);
    uint8_t missing[gdiprn::kProfileSize] = {};
    velk::put_le16(missing, 7);
    EXPECT_EQ(DRU_CONF(int16_t{0}, missing), -2712);
}

TEST_F(DialogsTest, SettingsMaskTurnsThePageAndNeedsAnOpenPrinterWithSettings) {
    const int16_t n = add_profile(ProfileSpec{});
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_GETTYP(n, rec), 0);
    EXPECT_EQ(DRU_DOCPROP("", 0, rec), -2707);  // no printer open
    ASSERT_EQ(DRU_OPENPROF(rec), 0);
    uint8_t bare[gdiprn::kProfileSize] = {};
    std::memcpy(bare, rec, sizeof bare);
    velk::put_le32(bare + gdiprn::kProfileSettingsAddress, 0);
    EXPECT_EQ(DRU_DOCPROP("", 0, bare), -2717);

    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_DOCPROP("", 0, rec), 0);
    type("2");
    press(plat::Key::kTab);
    type("Q");
    confirm();
    EXPECT_EQ(DRU_DOCPROP("", 0, rec), 1);
    const auto* s = velk::from_addr<uint8_t>(velk::get_le32(rec + gdiprn::kProfileSettingsAddress));
    EXPECT_EQ(velk::get_i16(s + gdiprn::kSettingsCopies), 2);
    EXPECT_EQ(velk::get_i16(s + gdiprn::kSettingsOrientation), gdiprn::kLandscape);
    EXPECT_FLOAT_EQ(velk::get_f32(rec + gdiprn::kProfilePageWidth), 28.7f);
    EXPECT_FLOAT_EQ(velk::get_f32(rec + gdiprn::kProfilePageHeight), 20.0f);
    DRU_CLOSEPROF();
    HEAP_FREE(velk::get_le32(rec + gdiprn::kProfileSettingsAddress));
}

TEST_F(DialogsTest, PageSetupTakesChangedMarginsInHundredthsAndCancelKeepsThem) {
    std::vector<uint8_t> settings;
    std::vector<uint8_t> rec = profile_fixture::profile_record(ProfileSpec{}, settings);
    const std::vector<uint8_t> before = rec;
    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_PAGESETUP("", 0, rec.data(), nullptr), 0);
    EXPECT_EQ(rec, before);
    confirm();  // unchanged
    EXPECT_EQ(DRU_PAGESETUP("", 0, rec.data(), nullptr), 0);
    EXPECT_EQ(rec, before);
    type("12.5");
    confirm();
    EXPECT_NE(DRU_PAGESETUP("", 0, rec.data(), nullptr), 0);
    EXPECT_FLOAT_EQ(velk::get_f32(rec.data() + gdiprn::kProfileTopMargin), 1250.0f);
    EXPECT_FLOAT_EQ(velk::get_f32(rec.data() + gdiprn::kProfileLeftMargin), 1000.0f);
}

TEST_F(DialogsTest, FontChoiceNeedsAPrinterAndGivesTheSizeWithItsHeight) {
    uint8_t font[gdiprn::kFontDescription + 2] = {};
    EXPECT_EQ(DRU_CHOOFONT(int16_t{0}, font), -1);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "DRU_CHOOFONT");
    const int16_t n = add_profile(ProfileSpec{});
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_VELKTYP(n, rec), 0);
    ASSERT_EQ(DRU_OPENPROF(rec), 0);
    EXPECT_EQ(DRU_CHOOFONT(int16_t{1}, nullptr), -2);
    press(plat::Key::kTab);
    type("12");
    confirm();
    EXPECT_EQ(DRU_CHOOFONT(int16_t{0}, font), 12);
    EXPECT_EQ(velk::get_i32(font + gdiprn::kFontHeight), 50);  // 12 x 300 / 72
    EXPECT_STREQ(reinterpret_cast<char*>(font + gdiprn::kFontFace), "DejaVu Sans Mono");
    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_CHOOFONT(int16_t{1}, font), -1);
    DRU_CLOSEPROF();
}

TEST_F(DialogsTest, WorkTableKeepsEditsUntilSavedButDeletesStoredProfilesAtOnce) {
    for (const char* name : {"Eins", "Zwei", "Drei"}) {
        ProfileSpec s;
        s.name = name;
        ASSERT_GT(add_profile(s), 0);
    }
    using namespace gdiprn;
    EXPECT_FALSE(work_table_active());
    EXPECT_EQ(work_table(kWtLoad, 0, nullptr), 3);
    EXPECT_TRUE(work_table_active());
    uint8_t rec[kProfileSize] = {};
    EXPECT_EQ(work_table(kWtCopyWithSettings, 3, rec), kWtUnchanged);
    EXPECT_EQ(velk::get_i16(rec + kProfileSettingsLength), kSettingsSize);
    const velk::addr32_t block = velk::get_le32(rec + kProfileSettingsAddress);
    ASSERT_NE(block, 0u);
    std::memcpy(rec + kProfileName, "Dritte\0", 7);
    EXPECT_EQ(work_table(kWtReplace, 3, rec), kWtChanged);
    ProfileSpec s;
    s.name = "Vier";
    std::vector<uint8_t> settings;
    std::vector<uint8_t> four = profile_fixture::profile_record(s, settings);
    EXPECT_EQ(work_table(kWtAppend, 0, four.data()), 4);
    EXPECT_EQ(work_table(kWtReplace, 4, four.data()), kWtNewChanged);
    EXPECT_TRUE(work_table_changed());
    EXPECT_EQ(stored_name(3), "Drei");  // nothing saved yet

    EXPECT_EQ(work_table(kWtDelete, 2, nullptr), 0);  // "Zwei" leaves the store now
    EXPECT_EQ(DRU_ANZPROFS(), 2);
    EXPECT_EQ(work_table(kWtCount, 0, nullptr), 3);
    EXPECT_EQ(work_table(kWtCopy, 2, rec), kWtChanged);
    EXPECT_EQ(velk::get_i16(rec), 2);  // "Dritte" moved up
    EXPECT_EQ(work_table(9, 1, rec), -2701);

    EXPECT_EQ(work_table_save(), 0);
    EXPECT_FALSE(work_table_changed());
    EXPECT_EQ(DRU_ANZPROFS(), 3);
    EXPECT_EQ(stored_name(1), "Eins");
    EXPECT_EQ(stored_name(2), "Dritte");
    EXPECT_EQ(stored_name(3), "Vier");
    uint8_t full[kProfileSize] = {};
    ASSERT_EQ(DRU_GETTYP(int16_t{2}, full), 0);  // the settings went along
    EXPECT_EQ(velk::get_i16(full + kProfileSettingsLength), kSettingsSize);
    HEAP_FREE(velk::get_le32(full + kProfileSettingsAddress));
    HEAP_FREE(block);
    EXPECT_EQ(work_table_state(3), kWtUnchanged);
}

TEST_F(DialogsTest, DumpWritesEveryProfileAndRefusesAnEmptyOrBrokenStore) {
    EXPECT_EQ(DRU_DUMPCNF(), -2708);
    ProfileSpec old;
    old.name = "Alt";
    old.platform = 1;
    add_profile(ProfileSpec{});
    add_profile(old);
    EXPECT_EQ(DRU_DUMPCNF(), 0);
    const std::string p = protocol();
    for (const char* line :
         {"Dump Druckerkonfiguration", "  Kennung: DRU75", "  Anzahl Profile: 2", "  Satz Nr. 1221 L", "nge: 616",
          "    Name: Ordner", "    Windows-Drucker: PDF-Ordner", "    Plattform: Windows NT",
          "    Plattform: Windows 95", "    Windows-Druckerdaten: 64 Bytes", "Ende Dump Druckerkonfiguration"})
        EXPECT_NE(p.find(line), std::string::npos) << line;
    // A record shorter than its length entry.
    uint8_t shortened[100] = {};
    ASSERT_EQ(CNFSHR(1, 1222, shortened, 100), 0);
    EXPECT_EQ(DRU_DUMPCNF(), -2714);
}

TEST_F(DialogsTest, PaperExtentsOfAProfilesPrinter) {
    const int16_t n = add_profile(ProfileSpec{});
    ProfileSpec gone;
    gone.printer = "Weg";
    const int16_t m = add_profile(gone);
    struct Case {
        int16_t key, profile;
        int32_t expected;
    } cases[] = {
        {1, n, 1000},  {2, n, 1000},  {3, n, 10000}, {4, n, 4200},  // tenths of a millimetre
        {5, n, -2701}, {1, 9, -2712}, {1, m, -2705},
    };
    for (const Case& c : cases) EXPECT_EQ(DRU_TYPMINMAX(c.key, c.profile), c.expected) << c.key << " " << c.profile;
}

TEST_F(DialogsTest, FontListCountsTheFixedPitchFontsOfTheOpenPrinter) {
    velk::addr32_t none = 0;
    EXPECT_EQ(DRU_QUERYFONTS(velk::to_addr(&none), int16_t{1}), -2705);
    const int16_t n = add_profile(ProfileSpec{});
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_VELKTYP(n, rec), 0);
    ASSERT_EQ(DRU_OPENPROF(rec), 0);
    EXPECT_EQ(DRU_QUERYFONTS(velk::to_addr(&none), int16_t{0}), 1);
    std::vector<uint8_t> list(2 * gdiprn::kFontEntry, 0);
    velk::addr32_t at = velk::to_addr(list.data());
    EXPECT_EQ(DRU_QUERYFONTS(velk::to_addr(&at), int16_t{1}), 1);
    EXPECT_EQ(velk::get_i32(list.data()), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(list.data() + 4), "DejaVu Sans Mono");
    DRU_CLOSEPROF();
}

// A text table older than the library: the editor does not open, the
// user is told, and the store is left alone.
TEST_F(DialogsTest, TableEditorRefusesAnOlderTextTable) {
    add_profile(ProfileSpec{});
    char old_date[] = "01.01.90";
    ASSERT_GE(PTS_TEXT(int16_t{1}, int16_t{6250}, old_date, 8, int16_t{8}), 0);
    press(plat::Key::kEscape);  // the message
    EXPECT_EQ(PROFTAB(), -1);
    char back[8];
    PTS_TEXT(int16_t{2}, int16_t{0}, back, 8, int16_t{8});
    EXPECT_EQ(shown(6251), 1);
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(gdiprn::work_table_active());
    EXPECT_EQ(DRU_ANZPROFS(), 1);
}

TEST_F(DialogsTest, TableEditorAppendsANewProfileAndSavesItWhenLeftWithYes) {
    add_profile(ProfileSpec{});
    press(plat::Key::kNone);
    keys().back().ch = 'I';
    keys().back().modifiers = plat::kModAlt;  // "neu"
    confirm();                                // the profile mask of the default profile
    press(plat::Key::kEscape);                // "Abbrechen": changed, so it asks
    type("J");
    EXPECT_EQ(PROFTAB(), 27);
    EXPECT_EQ(DRU_ANZPROFS(), 2);
    EXPECT_EQ(stored_name(2), "Profil2");
    EXPECT_FALSE(gdiprn::work_table_active());
}

TEST_F(DialogsTest, TableEditorDeletesAStoredProfileAtOnceAndRefusesOneOfTheOtherPlatform) {
    ProfileSpec old;
    old.name = "Alt";
    old.platform = 1;
    add_profile(old);
    ProfileSpec two;
    two.name = "Zwei";
    add_profile(two);
    press(plat::Key::kEnter);   // "ändern" on the profile of the other platform
    press(plat::Key::kEscape);  // closes 6295
    press(plat::Key::kNone);
    keys().back().ch = 4;  // Ctrl+D: "löschen"
    keys().back().modifiers = plat::kModCtrl;
    type("J");
    press(plat::Key::kEscape);  // nothing left unsaved: no question
    EXPECT_EQ(PROFTAB(), 27);
    EXPECT_EQ(shown(6295), 1);
    EXPECT_EQ(shown(6292), 0);
    EXPECT_EQ(DRU_ANZPROFS(), 1);
    EXPECT_EQ(stored_name(1), "Zwei");
}

// Profile 2 cannot be read, so row 2 of the table is stored profile 3. The
// first "Schließen" meets a configuration another program holds: the editor
// says so and keeps the edit, which the second "Schließen" stores.
TEST_F(DialogsTest, TableEditorKeepsEditsAFailedSaveRefusedAndWritesByStoreNumber) {
    for (const char* name : {"Eins", "Zwei", "Drei"}) {
        ProfileSpec s;
        s.name = name;
        ASSERT_GT(add_profile(s), 0);
    }
    uint8_t damaged[100] = {};
    ASSERT_EQ(CNFSHR(1, 1222, damaged, 100), 0);
    const std::string config = dir_ + "/VELK75.CNF";
    ASSERT_TRUE(std::filesystem::exists(config));
    auto alt = [](char c) {
        press(plat::Key::kNone);
        keys().back().ch = static_cast<uint8_t>(c);
        keys().back().modifiers = plat::kModAlt;
    };
    press(plat::Key::kDown);
    press(plat::Key::kEnter);  // "ändern" on "Drei"
    type("Dritte");
    confirm();
    alt('T');
    type("S");                  // "Schließen" while the configuration is held
    press(plat::Key::kEscape);  // closes the failure box
    alt('T');
    type("S");  // "Schließen" again, now free
    int32_t held = 0;
    int table_menus = 0;
    on_wait() = [&] {
        if (keys().empty() || keys().front().ch != 'T' || keys().front().modifiers != plat::kModAlt) return;
        if (++table_menus == 1) {
            plat::OpenSpec other;
            other.share = plat::Share::kRead;
            held = plat::file_open(config, other);
            ASSERT_GT(held, 0);
        } else {
            plat::file_close(held);
            held = 0;
            EXPECT_EQ(stored_name(3), "Drei");  // nothing stored by the failed save
        }
    };
    PROFTAB();
    on_wait() = nullptr;
    if (held > 0) plat::file_close(held);
    EXPECT_EQ(table_menus, 2);
    EXPECT_EQ(shown(22309), 1);
    EXPECT_EQ(DRU_ANZPROFS(), 3);
    EXPECT_EQ(stored_name(3), "Dritte");
    uint8_t back[200] = {};
    EXPECT_EQ(CNFLES(1, 1222, back, 200), 100);  // profile 2 untouched

    press(plat::Key::kDown);
    press(plat::Key::kNone);
    keys().back().ch = 4;  // Ctrl+D: "löschen" on row 2, stored profile 3
    keys().back().modifiers = plat::kModCtrl;
    type("J");
    press(plat::Key::kEscape);
    PROFTAB();
    EXPECT_EQ(DRU_ANZPROFS(), 2);
    EXPECT_EQ(stored_name(1), "Eins");
    EXPECT_EQ(CNFLES(1, 1222, back, 200), 100);
}

// "löschen" in the table editor while every write of the configuration
// fails in turn (or is cut short): a profile the store keeps stays in the
// table and the user reads that it could not be deleted; one the store
// gave up is gone from both. Never a profile lost, never success told for
// a profile still there.
TEST_F(DialogsTest, TableEditorTellsADeleteTheStoreRefused) {
    const std::vector<std::string> names = {"Eins", "Zwei", "Drei"};
    const auto stored = [] {
        std::vector<std::string> out;
        for (int16_t n = 1; n <= DRU_ANZPROFS(); ++n) out.push_back(stored_name(n));
        return out;
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        std::string shown_text;
        int before = 0;
        plat_test::Walk walk;
        walk.setup = [&] {
            CNF_RESET();
            std::filesystem::remove(dir_ + "/VELK75.CNF");
            ASSERT_EQ(CNFNEU(1), 0);
            uint8_t mark[8] = {};
            std::memcpy(mark + 2, "DRU75", 6);
            ASSERT_EQ(CNFSHR(1, 1210, mark, 8), 0);
            for (const std::string& n : names) {
                ProfileSpec s;
                s.name = n;
                ASSERT_GT(add_profile(s), 0);
            }
            before = shown(22313);
            keys().clear();
            press(plat::Key::kDown);
            press(plat::Key::kNone);
            keys().back().ch = 4;  // Ctrl+D: "löschen" on "Zwei"
            keys().back().modifiers = plat::kModCtrl;
            type("J");
            shown_text.clear();
            on_wait() = [&] { shown_text += screen_text(); };
        };
        walk.run = [] { return int64_t{PROFTAB()}; };
        walk.check = [&](bool, int64_t) {
            on_wait() = nullptr;
            EXPECT_FALSE(gdiprn::work_table_active());
            const std::vector<std::string> now = stored();
            if (now.size() == 2) {
                EXPECT_EQ(now, (std::vector<std::string>{"Eins", "Drei"}));
                EXPECT_EQ(shown(22313), before);
                return;
            }
            EXPECT_EQ(now, names);
            EXPECT_EQ(shown(22313), before + 1);
            EXPECT_NE(shown_text.find("Das Druckerprofil konnte nicht gel"), std::string::npos) << shown_text;
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK75.CNF"), 0);
    }
}

// "Überschreiben" in the import while the configuration is held by another
// program: the profile to be overwritten cannot leave the store, so the
// imported one is not put beside it under the same name; the user reads
// why, and the table keeps the old profile alone.
TEST_F(DialogsTest, ImportOverwriteThatCannotDeleteTakesNothing) {
    add_profile(ProfileSpec{});
    ASSERT_EQ(gdiprn::export_profiles("PROF.DPR", {1}), 1);
    gdiprn::work_table(gdiprn::kWtLoad, 0, nullptr);
    type("PROF.DPR");
    confirm();
    press(plat::Key::kEscape);  // 6308
    press(plat::Key::kEscape);  // 6299
    type(
        "\x9a"
        "berschr");  // "Überschreiben"
    confirm();
    plat::OpenSpec other;
    other.share = plat::Share::kRead;
    const int32_t held = plat::file_open(dir_ + "/VELK75.CNF", other);
    ASSERT_GT(held, 0);
    std::string shown_text;
    on_wait() = [&] { shown_text += screen_text(); };
    const int16_t taken = gdiprn::import_dialog();
    on_wait() = nullptr;
    plat::file_close(held);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(shown(22313), 1);
    EXPECT_NE(shown_text.find("Das Druckerprofil konnte nicht gel"), std::string::npos) << shown_text;
    EXPECT_EQ(gdiprn::work_table(gdiprn::kWtCount, 0, nullptr), 1);
    EXPECT_EQ(gdiprn::work_table_state(1), gdiprn::kWtUnchanged);
    EXPECT_EQ(DRU_ANZPROFS(), 1);
    EXPECT_EQ(stored_name(1), "Ordner");
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
}

// The default profile is looked at on its printer, whose settings block
// the caller owns: a job that starts and ends afterwards (a metafile) must
// not free it, nor may the dialog end a job that was running.
TEST_F(DialogsTest, DefaultProfileLeavesTheCallersSettingsAndARunningJobAlone) {
    add_profile(ProfileSpec{});
    std::vector<uint8_t> req(gdiprn::kRequestSize, 0);
    velk::put_le16(req.data(), 1);
    velk::put_le16(req.data() + gdiprn::kRequestCopies, 1);
    const char doc[] = "VELKOR-TEST";
    ASSERT_EQ(DRU_INI(int16_t{1}, req.data(), doc, sizeof doc), 0);
    const std::string text = "Vor dem Dialog";
    DRU_TEXT(int16_t{1}, int16_t{0}, text.data(), static_cast<int16_t>(text.size()), int16_t{0}, int16_t{0},
             static_cast<int16_t>(text.size()));
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_DEFPROF(rec), 0);
    const velk::addr32_t block = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(DRU_JOBRUNNING(), 1) << "the job runs on";
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_EQ(plat::print::last_texts(), std::vector<std::string>{text});

    std::vector<uint8_t> meta(gdiprn::kRequestSize, 0);
    velk::put_le16(meta.data(), static_cast<uint16_t>(-2));
    std::memcpy(meta.data() + gdiprn::kRequestFile, "PLAN.EMF", 8);
    ASSERT_EQ(DRU_INI(int16_t{0}, meta.data(), doc, sizeof doc), 0);
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_EQ(std::memcmp(velk::from_addr<uint8_t>(block), "VDM1", 4), 0);
    EXPECT_EQ(HEAP_FREE(block), 0) << "the caller's block is still the caller's";
}

TEST_F(DialogsTest, StoreWritesTraceAnInconsistentLengthTable) {
    ASSERT_GT(add_profile(ProfileSpec{}), 0);
    ASSERT_GT(add_profile(ProfileSpec{}), 0);
    uint8_t shortened[6] = {};
    ASSERT_EQ(CNFSHR(1, 1211, shortened, 6), 0);
    std::vector<uint8_t> settings;
    std::vector<uint8_t> rec = profile_fixture::profile_record(ProfileSpec{}, settings);
    EXPECT_EQ(DRU_SETTYP(int16_t{1}, rec.data()), -2714);
    EXPECT_EQ(DRU_ADDTYP(rec.data()), -2714);
    EXPECT_EQ(DRU_DELTYP(int16_t{1}), -2714);
    const std::string p = protocol();
    EXPECT_NE(p.find("DRU_SETTYP (DRU_CNF.C): Profile inkonsistent 1"), std::string::npos) << p;
    EXPECT_NE(p.find("DRU_DELTYP (DRU_CNF.C): Profile inkonsistent 1"), std::string::npos) << p;
}

TEST_F(DialogsTest, ImportRenamesAClashingProfileAndOffersAnotherPrinterForAnUnknownOne) {
    add_profile(ProfileSpec{});
    ProfileSpec lost;
    lost.name = "Verloren";
    lost.printer = "Weg";
    add_profile(lost);
    ASSERT_EQ(gdiprn::export_profiles("PROF.DPR", {1, 2}), 2);
    ASSERT_EQ(DRU_DELTYP(int16_t{2}), 0);
    gdiprn::work_table(gdiprn::kWtLoad, 0, nullptr);
    type("PROF.DPR");
    confirm();                  // the file mask
    press(plat::Key::kEscape);  // 6308: valid, two profiles
    press(plat::Key::kEscape);  // 6299: "Ordner" is there already
    press(plat::Key::kTab);     // the clash mask: new name
    type("Kopie");
    confirm();
    press(plat::Key::kEscape);  // 6285 of the printer that is not there
    press(plat::Key::kEscape);  // 6310
    confirm();                  // another printer: the first of the list
    EXPECT_EQ(gdiprn::import_dialog(), 2);
    EXPECT_EQ(shown(6310), 1);
    ASSERT_EQ(gdiprn::work_table(gdiprn::kWtCount, 0, nullptr), 3);
    uint8_t rec[gdiprn::kProfileSize] = {};
    EXPECT_EQ(gdiprn::work_table(gdiprn::kWtCopy, 2, rec), gdiprn::kWtNew);
    EXPECT_EQ(name_of(rec), "Kopie");
    EXPECT_EQ(velk::get_i16(rec), 2);
    EXPECT_EQ(gdiprn::work_table(gdiprn::kWtCopy, 3, rec), gdiprn::kWtNew);
    EXPECT_EQ(name_of(rec), "Verloren");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + gdiprn::kProfilePrinter), "PDF-Ordner");
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
}

TEST_F(DialogsTest, ExportWritesTheMarkedProfilesAndAsksAgainWhenNoneIsMarked) {
    ProfileSpec one;
    one.name = "Eins";
    add_profile(one);
    ProfileSpec two;
    two.name = "Zwei";
    add_profile(two);
    press(plat::Key::kEscape);  // the table without a mark
    type("J");                  // 6309: choose again
    press(plat::Key::kNone);
    keys().back().ch = 'M';
    keys().back().modifiers = plat::kModAlt;
    type("a");  // "alles markieren"
    press(plat::Key::kEnter);
    type("PROF.DPR");
    confirm();                  // the file mask
    press(plat::Key::kEscape);  // 6311
    EXPECT_EQ(gdiprn::export_dialog(), 2);
    EXPECT_EQ(shown(6309), 1);
    EXPECT_EQ(shown(6311), 1);
    EXPECT_NE(protocol().find("Profilname \t Zwei"), std::string::npos);
    std::vector<std::vector<uint8_t>> profiles;
    ASSERT_EQ(gdiprn::read_transport("PROF.DPR", profiles), 2);
    EXPECT_EQ(name_of(profiles[1].data()), "Zwei");
    EXPECT_EQ(profiles[1].size(), static_cast<size_t>(gdiprn::kProfileSize + gdiprn::kSettingsSize));
}

TEST_F(DialogsTest, AnotherPrinterInTheProfileMaskBringsItsDefaultFontsAndSettings) {
    std::vector<uint8_t> settings;
    std::vector<uint8_t> rec = profile_fixture::profile_record(ProfileSpec{}, settings);
    velk::put_le16(settings.data() + gdiprn::kSettingsOrientation, gdiprn::kLandscape);
    press(plat::Key::kTab);
    type("Pl");
    confirm();  // leaving the field takes the plotter's defaults
    EXPECT_EQ(DRU_CONF(int16_t{1}, rec.data()), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(rec.data() + gdiprn::kProfilePrinter), "Plotter A0 mit langem Namen");
    // 14 points fit on 841 mm at 600 dpi for both fonts.
    EXPECT_EQ(velk::get_i16(rec.data() + gdiprn::kProfileNormalSize), 14);
    EXPECT_EQ(velk::get_i16(rec.data() + gdiprn::kProfileNarrowSize), 14);
    EXPECT_EQ(velk::get_i32(rec.data() + gdiprn::kProfileNormalFont + gdiprn::kFontHeight), 116);
    EXPECT_FLOAT_EQ(velk::get_f32(rec.data() + gdiprn::kProfilePageWidth), 84.1f);
    EXPECT_EQ(velk::get_i16(settings.data() + gdiprn::kSettingsOrientation), gdiprn::kPortrait);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    // A record read without its settings comes back with the driver's defaults.
    const int16_t n = add_profile(ProfileSpec{});
    uint8_t bare[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_VELKTYP(n, bare), 0);
    confirm();
    EXPECT_EQ(DRU_CONF(int16_t{1}, bare), 1);
    ASSERT_EQ(velk::get_i16(bare + gdiprn::kProfileSettingsLength), gdiprn::kSettingsSize);
    const velk::addr32_t block = velk::get_le32(bare + gdiprn::kProfileSettingsAddress);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(std::memcmp(velk::from_addr<uint8_t>(block), "VDM1", 4), 0);
    HEAP_FREE(block);
}

TEST_F(DialogsTest, ImportSkipsAClashingProfileWhenTheUserSaysSo) {
    add_profile(ProfileSpec{});
    ASSERT_EQ(gdiprn::export_profiles("PROF.DPR", {1}), 1);
    gdiprn::work_table(gdiprn::kWtLoad, 0, nullptr);
    type("PROF.DPR");
    confirm();
    press(plat::Key::kEscape);  // 6308
    press(plat::Key::kEscape);  // 6299
    type(
        "\x9a"
        "bersp");            // "Überspringen"
    press(plat::Key::kTab);  // leaving the choice greys the name
    confirm();
    EXPECT_EQ(gdiprn::import_dialog(), 0);
    EXPECT_EQ(gdiprn::work_table(gdiprn::kWtCount, 0, nullptr), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
}

TEST_F(DialogsTest, ProfileListForDrawingsLeavesOutOtherPlatformsAndPreselectsTheLastUsed) {
    velk::addr32_t table = 0;
    int16_t count = 0, length = 0;
    EXPECT_EQ(DRU_TYP_TAB(int16_t{0}, table, count, length), -2708);
    for (const auto& [name, platform] : {std::pair{"Eins", 0}, std::pair{"Alt", 1}, std::pair{"Drei", 0}}) {
        ProfileSpec s;
        s.name = name;
        s.platform = static_cast<int16_t>(platform);
        add_profile(s);
    }
    EXPECT_EQ(DRU_TYP_TAB(int16_t{0}, table, count, length), 1);  // nothing used yet: the first
    ASSERT_EQ(CNFSHR(1, 1212, "Drei", 5), 0);
    EXPECT_EQ(DRU_TYP_TAB(int16_t{0}, table, count, length), 3);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(length, 42);
    const auto* e = velk::from_addr<uint8_t>(table);
    EXPECT_EQ(velk::get_i16(e), 1);
    EXPECT_EQ(velk::get_i16(e + 42), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 44), "Drei");
    EXPECT_EQ(DRU_TYP_TAB(int16_t{-1}, table, count, length), 0);
    EXPECT_EQ(table, 0u);
}

// ---- The CAD menu while the profile mask is open ----

class DialogsCadTest : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        on_wait() = nullptr;
        ASSERT_NO_FATAL_FAILURE(menu_.start({{"Kopf", 0}, {"Ende", 9999}}));
    }
    void TearDown() override {
        on_wait() = nullptr;
        menu_.stop();
        DialogsTest::TearDown();
    }
    cad_test::MenuScreen menu_;
};

// The profile mask greys a shown CAD menu while it is open and shows it
// again on every way out; run from a mask that greyed the menu already (the
// output mask's "Profil ändern"), it leaves the menu greyed for that mask.
TEST_F(DialogsCadTest, ProfileMaskGreysTheCadMenuOnlyWhenItIsShown) {
    const int16_t n = add_profile(ProfileSpec{});
    struct Case {
        const char* what;
        bool greyed_before, confirmed;
    } cases[] = {
        {"menu shown, mask cancelled", false, false},
        {"menu shown, mask confirmed", false, true},
        {"menu greyed by an outer mask, cancelled", true, false},
        {"menu greyed by an outer mask, confirmed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.greyed_before) CAM_ANZEIG(int16_t{10});
        std::vector<int32_t> seen;
        on_wait() = [&] { seen.push_back(CADINFO(int16_t{201})); };
        if (c.confirmed)
            confirm();
        else
            press(plat::Key::kEscape);
        std::vector<uint8_t> settings;
        std::vector<uint8_t> rec = profile_fixture::profile_record(ProfileSpec{}, settings);
        velk::put_le16(rec.data(), static_cast<uint16_t>(n));
        EXPECT_EQ(DRU_CONF(int16_t{1}, rec.data()), c.confirmed ? 1 : 0);
        on_wait() = nullptr;
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen.front(), 1) << "greyed while the mask waits";
        EXPECT_EQ(CADINFO(int16_t{201}), c.greyed_before ? 0 : 1) << "as it was before the mask";
        if (c.greyed_before) CAM_ANZEIG(int16_t{0});
        keys().clear();
    }
}

// Each value of the printer masks stands on the row of its label, as the
// display shows them: the row under the title is a blank row of the mask.
TEST_F(DialogsTest, PrinterMasksShowEveryValueBesideItsLabel) {
    ProfileSpec s;
    s.name = "Buero";
    add_profile(s);
    std::vector<std::string> screens;
    on_wait() = [&] { screens.push_back(screen_text()); };
    press(plat::Key::kEnter);   // "ändern": the profile mask
    press(plat::Key::kEscape);  // leaves it unchanged
    press(plat::Key::kEscape);  // closes the table
    EXPECT_EQ(PROFTAB(), 27);
    on_wait() = nullptr;
    struct Case {
        const char* label;
        const char* value;
    } cases[] = {
        {" Profilname", "Buero"},
        {" Windows-Drucker", "PDF-Ordner"},
        {" R\x84nder (mm)  oben", "10"},
        {" Standardschrift   Schriftart", "DejaVu"},
        {" Schmalschrift     Schriftart", "DejaVu"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> rows = rows_with(screens, c.label);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const std::string& r) { return r.find(c.value) != std::string::npos; }))
            << c.label << ": " << (rows.empty() ? std::string("not shown") : rows.front());
    }
    // The printer list is not drawn over the heads of the margins.
    const std::vector<std::string> margins = rows_with(screens, " R\x84nder (mm)");
    ASSERT_FALSE(margins.empty());
    EXPECT_NE(margins.front().find("rechts"), std::string::npos);

    // The settings mask of "Einstellungen...": the copies beside "Kopien".
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_GETTYP(1, rec), 0);
    ASSERT_EQ(DRU_OPENPROF(rec), 0);
    screens.clear();
    on_wait() = [&] { screens.push_back(screen_text()); };
    type("3");
    press(plat::Key::kEscape);
    EXPECT_EQ(DRU_DOCPROP("", 0, rec), 0);
    on_wait() = nullptr;
    const std::vector<std::string> copies = rows_with(screens, " Kopien");
    ASSERT_FALSE(copies.empty());
    EXPECT_NE(copies.back().find("3"), std::string::npos) << copies.back();
    DRU_CLOSEPROF();
    HEAP_FREE(velk::get_le32(rec + gdiprn::kProfileSettingsAddress));
}

}  // namespace

// ---- The store under failing writes and refused memory ----

class StoreFailureTest : public DialogsTest {
  protected:
    // A fresh marked store holding the named profiles.
    void fresh_store(const std::vector<std::string>& names) {
        CNF_RESET();
        std::filesystem::remove(dir_ + "/VELK75.CNF");
        ASSERT_EQ(CNFNEU(1), 0);
        uint8_t mark[8] = {};
        std::memcpy(mark + 2, "DRU75", 6);
        ASSERT_EQ(CNFSHR(1, 1210, mark, 8), 0);
        for (const std::string& n : names) {
            ProfileSpec s;
            s.name = n;
            ASSERT_GT(add_profile(s), 0);
        }
    }
    // Each stored profile read whole (record and settings), by name with
    // its settings length; "?" for one that cannot be read.
    static std::vector<std::string> store() {
        std::vector<std::string> out;
        const int16_t count = DRU_ANZPROFS();
        if (count < 0) return {"count " + std::to_string(count)};
        for (int16_t n = 1; n <= count; ++n) {
            uint8_t rec[gdiprn::kProfileSize] = {};
            if (DRU_GETTYP(n, rec) != 0) {
                out.push_back("?");
                continue;
            }
            const velk::addr32_t at = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
            if (at != 0) HEAP_FREE(at);
            if (velk::get_i16(rec) != n) out.push_back("number?");
            out.push_back(name_of(rec) + "/" + std::to_string(velk::get_i16(rec + gdiprn::kProfileSettingsLength)));
        }
        return out;
    }
};

// A store whose count cannot be read, whatever allocation is refused on
// the way, is never offered for rebuilding (which deletes every profile):
// the count answers a failure, and once memory is there again the store
// reads back with every profile.
TEST_F(StoreFailureTest, CountThatCannotBeReadNeverOffersTheRebuild) {
    ASSERT_NO_FATAL_FAILURE(fresh_store({"Eins", "Zwei"}));
    const std::vector<std::string> whole = store();
    int asked = 0;
    plat_test::allocation_walk(
        [&] {
            asked = 0;
            on_wait() = [&] {
                ++asked;
                type("J");  // a rebuild, were it offered, would be taken
            };
        },
        [] { return int64_t{DRU_ANZPROFS()}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            on_wait() = nullptr;
            keys().clear();
            EXPECT_EQ(asked, 0);
            // A guard of another library may answer its routine; ours
            // answer for themselves.
            if (step.guarded > 0) {
                EXPECT_NE(std::string(velk::guard_last_routine()).rfind("DRU_", 0), 0u);
            }
            if (step.refused) {
                EXPECT_TRUE(result == 2 || result < 0) << result;
            }
            EXPECT_EQ(store(), whole);
        });
}

// Saving the working table (a profile changed, its settings dropped, and
// a new one) while each write of the store fails in turn or is cut short:
// a save that fails says so and keeps the table changed; every profile
// reads back whole, as before or as saved, none lost, none twice.
TEST_F(StoreFailureTest, TableSaveLeavesEveryProfileWholeAndTheTableChanged) {
    using namespace gdiprn;
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        plat_test::Walk walk;
        walk.setup = [&] {
            fresh_store({"Eins", "Zwei"});
            ASSERT_EQ(work_table(kWtLoad, 0, nullptr), 2);
            uint8_t rec[kProfileSize] = {};
            ASSERT_EQ(work_table(kWtCopy, 2, rec), kWtUnchanged);
            std::memcpy(rec + kProfileName, "Zweite\0", 7);
            velk::put_le16(rec + kProfileSettingsLength, 0);  // without its settings now
            ASSERT_EQ(work_table(kWtReplace, 2, rec), kWtChanged);
            ProfileSpec s;
            s.name = "Drei";
            std::vector<uint8_t> settings;
            std::vector<uint8_t> three = profile_fixture::profile_record(s, settings);
            ASSERT_EQ(work_table(kWtAppend, 0, three.data()), 3);
        };
        walk.run = [] { return int64_t{work_table_save()}; };
        walk.check = [&](bool, int64_t result) {
            const std::vector<std::string> now = store();
            if (result == 0) {
                EXPECT_EQ(now, (std::vector<std::string>{"Eins/64", "Zweite/0", "Drei/64"}));
                EXPECT_FALSE(work_table_changed());
            } else {
                EXPECT_LT(result, 0);
                EXPECT_TRUE(work_table_changed());
                // Profile by profile: as before or as saved.
                ASSERT_GE(now.size(), 2u) << ::testing::PrintToString(now);
                EXPECT_EQ(now[0], "Eins/64");
                EXPECT_TRUE(now[1] == "Zwei/64" || now[1] == "Zweite/0") << now[1];
                if (now.size() == 3) {
                    EXPECT_EQ(now[2], "Drei/64");
                }
                EXPECT_LE(now.size(), 3u) << ::testing::PrintToString(now);
                // What was not stored is still to be saved.
                if (now[1] == "Zwei/64") {
                    EXPECT_EQ(work_table_state(2), kWtChanged);
                }
                if (now.size() == 2) {
                    EXPECT_EQ(work_table_state(3), kWtNew);
                }
            }
            work_table(kWtDrop, 0, nullptr);
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK75.CNF"), 0);
    }
}

// The export over an older transport file of the same name, every write,
// rename and close of the transport file failing in turn or cut short:
// the export answers that nothing was written and the older file is left
// as it was, never a file of fewer profiles or one cut short, and no
// half-made file beside it.
TEST_F(StoreFailureTest, ExportThatCannotBeWrittenKeepsTheOlderFile) {
    ASSERT_NO_FATAL_FAILURE(fresh_store({"Eins", "Zwei"}));
    ASSERT_EQ(gdiprn::export_profiles("PROF.DPR", {1}), 1);
    const std::string older = profile_fixture::read_all(dir_ + "/PROF.DPR");
    // The profiles a transport file holds, by name and whole size.
    const auto held = [] {
        std::vector<std::vector<uint8_t>> profiles;
        std::vector<std::string> out;
        if (gdiprn::read_transport("PROF.DPR", profiles) < 0) return std::vector<std::string>{"unreadable"};
        for (const auto& p : profiles) out.push_back(name_of(p.data()) + "/" + std::to_string(p.size()));
        return out;
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        plat_test::Walk walk;
        walk.setup = [&] { std::ofstream(dir_ + "/PROF.DPR", std::ios::binary) << older; };
        walk.run = [] { return int64_t{gdiprn::export_profiles("PROF.DPR", {1, 2})}; };
        walk.check = [&](bool, int64_t result) {
            for (const auto& e : std::filesystem::directory_iterator(dir_))
                EXPECT_EQ(e.path().filename().string().rfind("VDPR", 0), std::string::npos) << e.path();
            if (result == 2) {
                EXPECT_EQ(held(), (std::vector<std::string>{"Eins/616", "Zwei/616"}));
                return;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(profile_fixture::read_all(dir_ + "/PROF.DPR"), older);
        };
        // The transport file and the file it is written under first.
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*DPR*"), 0);
    }
}

// The store's routines with each allocation refused in turn: no exception
// leaves them and none needs its guard; a refusal is a failure status, and
// the store reads back whole (as before, or as after a change that was
// done).
TEST_F(StoreFailureTest, StoreRoutinesAnswerRefusedMemory) {
    using namespace gdiprn;
    struct Case {
        const char* what;
        std::function<int64_t()> run;
        int64_t done;
        std::vector<std::string> after;  // the store after the change
    };
    const std::vector<std::string> whole = {"Eins/64", "Zwei/64", "Drei/64"};
    std::vector<uint8_t> settings;
    ProfileSpec four_spec;
    four_spec.name = "Vier";
    std::vector<uint8_t> four = profile_fixture::profile_record(four_spec, settings);
    const std::vector<Case> cases = {
        {"read with settings",
         [] {
             uint8_t rec[kProfileSize] = {};
             const int16_t r = DRU_GETTYP(int16_t{2}, rec);
             const velk::addr32_t at = velk::get_le32(rec + kProfileSettingsAddress);
             if (at != 0) HEAP_FREE(at);
             return int64_t{r};
         },
         0, whole},
        {"number", [] { return int64_t{DRU_PROFNUMMER("Drei", 4)}; }, 3, whole},
        {"rewrite", [&] { return int64_t{DRU_SETTYP(int16_t{2}, four.data())}; }, 0, {"Eins/64", "Vier/64", "Drei/64"}},
        {"append", [&] { return int64_t{DRU_ADDTYP(four.data())}; }, 0, {"Eins/64", "Zwei/64", "Drei/64", "Vier/64"}},
        {"delete", [] { return int64_t{DRU_DELTYP(int16_t{1})}; }, 0, {"Zwei/64", "Drei/64"}},
        {"target table",
         [] {
             velk::addr32_t table = 0;
             int16_t count = 0, length = 0;
             const int16_t r = DRU_TYP_TAB_TEXT(int16_t{0}, table, count, length, int16_t{1}, int16_t{0});
             const int16_t made = count;
             DRU_TYP_TAB_TEXT(int16_t{-1}, table, count, length, int16_t{1}, int16_t{0});
             return int64_t{r < 0 ? r : made};
         },
         5, whole},
        {"working table",
         [] {
             const int16_t r = work_table(kWtLoad, 0, nullptr);
             work_table(kWtDrop, 0, nullptr);
             return int64_t{r};
         },
         3, whole},
    };
    ASSERT_NO_FATAL_FAILURE(fresh_store({"Eins", "Zwei", "Drei"}));
    CNF_RESET();
    const std::string stored = profile_fixture::read_all(dir_ + "/VELK75.CNF");
    const auto put_back = [&] {
        CNF_RESET();
        std::ofstream(dir_ + "/VELK75.CNF", std::ios::binary) << stored;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_test::allocation_walk(put_back, c.run, [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                EXPECT_NE(std::string(velk::guard_last_routine()).rfind("DRU_", 0), 0u);
            }
            // Reading routines change nothing: the store is
            // read back after those that write.
            const bool writes = c.after != whole;
            const std::vector<std::string> now = writes ? store() : whole;
            if (result == c.done) {
                EXPECT_EQ(now, c.after);
                return;
            }
            EXPECT_TRUE(step.refused) << result;
            // The number of a name: 0 is "not found". A profile
            // whose record the configuration layer could not
            // read for want of memory is left out of the
            // working and the target table, as any unreadable
            // one is.
            if (std::string(c.what).find("table") != std::string::npos) {
                EXPECT_LT(result, c.done);
            } else {
                EXPECT_LE(result, 0);
            }
            EXPECT_EQ(now, whole);
        });
    }
}
