// The printer layer: the profile store in the general configuration, the
// print job on a printer of the settings' printer list, and its PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "gdiprn/device.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "platform/printdev.h"
#include "platform/process.h"
#include "profile_fixture.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "system_folder.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/cnf.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace {

using profile_fixture::add_profile;
using profile_fixture::ProfileSpec;

// Answers every box: the yes letter while `g_yes` is set, else Esc (no);
// keeps the text the last box shows.
bool g_yes = false;
int g_boxes = 0;
std::string g_box_text;
int32_t answer_boxes(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    ++g_boxes;
    char text[512];
    const int16_t n = PTVKOP(int16_t{1}, text, sizeof text, int16_t{sizeof text});
    g_box_text.assign(text, static_cast<size_t>(std::max<int16_t>(n, 0)));
    plat::InputEvent ev;
    if (g_yes && g_boxes < 50)
        ev.ch = 'J';
    else
        ev.key = plat::Key::kEscape;
    plat::display_post_event(ev);
    return 0;
}

class GdiprnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-gdiprn"));
        dir_ = folder_.path();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        ASSERT_NO_FATAL_FAILURE(profile_fixture::start_print_layer(answer_boxes));
        g_yes = false;
        g_boxes = 0;
        g_box_text.clear();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        ASSERT_EQ(CNFNEU(1), 0);
        std::filesystem::create_directory(dir_ + "/out");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ +
                                                  "/out\ndpi=300\npaper=210x297\noffset=5x5\n"
                                                  "minextent=100x100\nmaxextent=420x1000\n"
                                                  "[Ohne Grenzen]\nfolder=" +
                                                  dir_ + "/out\nmaxextent=0x0\n[Kurz]\nfolder=" + dir_ +
                                                  "/out\noffset=5x5\nminextent=50x50\nmaxextent=420x300\n");
    }
    void TearDown() override {
        gdiprn::reset_device();
        plat::print::print_reset();
        rt::close(rt::kProtocolUnit);
        CNF_RESET();
        screen_test::stop_screen();
        block::heap_reset();
        folder_.leave();
    }

    // An empty store (the rebuild answered with yes).
    void empty_store() {
        g_yes = true;
        ASSERT_EQ(DRU_ANZPROFS(), 0);
        g_yes = false;
    }

    static std::vector<uint8_t> request(int16_t profile, float width_cm = 0, float length_cm = 0) {
        std::vector<uint8_t> r(gdiprn::kRequestSize, 0);
        velk::put_le16(r.data(), static_cast<uint16_t>(profile));
        velk::put_le16(r.data() + gdiprn::kRequestCopies, 1);
        velk::put_f32(r.data() + gdiprn::kRequestPaperWidth, width_cm);
        velk::put_f32(r.data() + gdiprn::kRequestPaperLength, length_cm);
        return r;
    }
    static int16_t start(const std::vector<uint8_t>& req, int16_t mode = 1) {
        const char doc[] = "VELKOR-TEST";
        return DRU_INI(mode, req.data(), doc, sizeof doc);
    }
    static void line(const std::string& s) {
        const auto n = static_cast<int16_t>(s.size());
        DRU_TEXT(int16_t{1}, int16_t{0}, s.data(), n, int16_t{0}, int16_t{0}, n);
    }
    std::vector<std::string> pdfs() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/out")) out.push_back(e.path().string());
        return out;
    }
    static int shown(int16_t n) {
        int c = 0;
        for (int16_t m : gdiprn::messages_shown()) c += m == n;
        return c;
    }

    screen::Geometry geometry_;
    screen_test::SystemFolder folder_;
    std::string dir_;
};

TEST_F(GdiprnTest, MissingStoreAsksOnceAndYesGivesAnEmptyStoreWithTheAsciiPage) {
    EXPECT_EQ(DRU_ANZPROFS(), -2715);  // no: nothing written
    EXPECT_EQ(g_boxes, 1);
    uint8_t page[8] = {};
    EXPECT_EQ(CNFLES(1, 1215, page, 8), 0);

    empty_store();
    EXPECT_EQ(g_boxes, 2);
    ASSERT_EQ(CNFLES(1, 1215, page, 8), 8);
    EXPECT_EQ(velk::get_le16(page), 92);
    EXPECT_EQ(velk::get_le16(page + 2), 66);
    EXPECT_EQ(velk::get_le16(page + 4), 120);
    EXPECT_EQ(velk::get_le16(page + 6), 66);
    EXPECT_EQ(DRU_ANZPROFS(), 0);
    EXPECT_EQ(g_boxes, 2);  // the store is marked now: no more questions
}

TEST_F(GdiprnTest, OldAsciiPageIsTakenOverByTheRebuild) {
    uint8_t old[8] = {};
    velk::put_le16(old, 80);
    velk::put_le16(old + 2, 72);
    velk::put_le16(old + 4, 136);
    velk::put_le16(old + 6, 72);
    ASSERT_EQ(CNFSHR(1, 1270, old, 8), 0);
    empty_store();
    uint8_t page[8] = {};
    ASSERT_EQ(CNFLES(1, 1215, page, 8), 8);
    EXPECT_EQ(velk::get_le16(page + 4), 136);
    EXPECT_EQ(CNFLES(1, 1270, page, 8), 0);
}

// The page size of a profile, called through the library's export table:
// as the profile records it, and 0.1 cm smaller for a drawing.
TEST_F(GdiprnTest, PageSizeOfAProfileThroughTheExport) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    using Size = int16_t (*)(const int16_t&, float&, float&);
    plat::LibHandle lib = plat::lib_find_loaded("_GDIPRN.DLL");
    ASSERT_NE(lib, nullptr);
    const auto bl_size = reinterpret_cast<Size>(plat::lib_routine(lib, "DRU_BL_SIZE"));
    const auto typ_para = reinterpret_cast<Size>(plat::lib_routine(lib, "DRU_TYP_PARA"));
    ASSERT_NE(bl_size, nullptr);
    ASSERT_NE(typ_para, nullptr);
    float w = -1, h = -1;
    EXPECT_EQ(bl_size(int16_t{1}, w, h), 0);
    EXPECT_FLOAT_EQ(w, 20.0f);
    EXPECT_FLOAT_EQ(h, 28.7f);
    EXPECT_EQ(typ_para(int16_t{1}, w, h), 0);
    EXPECT_FLOAT_EQ(w, 19.9f);
    EXPECT_FLOAT_EQ(h, 28.6f);
    // A profile that is not there: its status, the sizes left alone.
    for (int16_t missing : {int16_t{0}, int16_t{2}}) {
        w = h = -1;
        EXPECT_LT(bl_size(missing, w, h), 0) << missing;
        EXPECT_LT(typ_para(missing, w, h), 0) << missing;
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
}

// A delete whose configuration write fails at any point (disk full, half a
// record written) leaves the store as it was, every profile readable under
// its number, or deleted as asked; never one profile twice and another gone.
TEST_F(GdiprnTest, ADeleteThatFailsPartwayLeavesTheStoreAsItWas) {
    const std::vector<std::string> names = {"Eins", "Zwei", "Drei", "Vier"};
    const auto names_in_store = [] {
        std::vector<std::string> out;
        const int16_t count = DRU_ANZPROFS();
        for (int16_t n = 1; n <= count; ++n) {
            uint8_t rec[gdiprn::kProfileSize] = {};
            if (DRU_GETTYP(n, rec) != 0 || velk::get_le16(rec) != static_cast<uint16_t>(n)) {
                out.push_back("?");
                continue;
            }
            out.emplace_back(reinterpret_cast<const char*>(rec + gdiprn::kProfileName));
            const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
            if (settings != 0) HEAP_FREE(settings);
        }
        return out;
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        bool fired = true;
        for (int64_t nth = 1; fired && nth < 40; ++nth) {
            SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + " at write " + std::to_string(nth));
            std::filesystem::remove(dir_ + "/VELK75.CNF");
            ASSERT_EQ(CNFNEU(1), 0);
            empty_store();
            for (size_t i = 0; i < names.size(); ++i) {
                ProfileSpec s;
                s.name = names[i];
                s.settings_length = static_cast<int16_t>(gdiprn::kSettingsSize + 100 * static_cast<int>(i));
                ASSERT_GT(add_profile(s), 0);
            }
            plat::io_fail_arm(nth, fault, "*VELK75.CNF");
            const int16_t r = DRU_DELTYP(int16_t{2});
            fired = plat::io_fail_fired();
            plat::io_fail_disarm();
            const std::vector<std::string> now = names_in_store();
            if (r == 0)
                EXPECT_EQ(now, (std::vector<std::string>{"Eins", "Drei", "Vier"}));
            else
                EXPECT_EQ(now, names);
        }
        EXPECT_FALSE(fired) << "every write of the delete was made to fail";
    }
}

TEST_F(GdiprnTest, DeletingTheMiddleProfileRenumbersTheLastOne) {
    empty_store();
    for (const char* name : {"Eins", "Zwei", "Drei"}) {
        ProfileSpec s;
        s.name = name;
        ASSERT_GT(add_profile(s), 0);
    }
    ASSERT_EQ(DRU_ANZPROFS(), 3);
    ASSERT_EQ(DRU_DELTYP(2), 0);
    EXPECT_EQ(DRU_ANZPROFS(), 2);
    uint8_t rec[gdiprn::kProfileSize] = {};
    ASSERT_EQ(DRU_GETTYP(2, rec), 0);
    EXPECT_EQ(velk::get_le16(rec), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec + gdiprn::kProfileName), "Drei");
    const velk::addr32_t settings = velk::get_le32(rec + gdiprn::kProfileSettingsAddress);
    ASSERT_NE(settings, 0u);
    HEAP_FREE(settings);
    EXPECT_EQ(DRU_PROFNUMMER("Drei", 40), 2);
    EXPECT_EQ(DRU_PROFNUMMER("Zwei", 40), 0);
    EXPECT_EQ(DRU_GETTYP(3, rec), -2712);
    EXPECT_EQ(DRU_GETTYP(0, rec), -2712);
}

// A damaged store: the lengths it gives are checked against its records.
TEST_F(GdiprnTest, StoredLengthsThatDisagreeWithTheRecordsAreRefused) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    struct Case {
        const char* what;
        int32_t table_length;  // in record 1211
        int16_t settings;      // at offset 526 of the record
    } cases[] = {
        {"table longer than the record", 552 + 64 + 100, 64},
        {"table shorter than a profile", 100, 64},
        {"settings length beyond the record", 552 + 64, 200},
        {"negative settings length", 552 + 64, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t table[6] = {};
        velk::put_le16(table, 1);
        velk::put_le32(table + 2, static_cast<uint32_t>(c.table_length));
        ASSERT_EQ(CNFSHR(1, 1211, table, 6), 0);
        std::vector<uint8_t> rec(552 + 64, 0);
        ASSERT_EQ(CNFLES(1, 1221, rec.data(), static_cast<int16_t>(rec.size())), 552 + 64);
        velk::put_le16(rec.data() + gdiprn::kProfileSettingsLength, static_cast<uint16_t>(c.settings));
        ASSERT_EQ(CNFSHR(1, 1221, rec.data(), static_cast<int16_t>(rec.size())), 0);
        uint8_t out[gdiprn::kProfileSize] = {};
        EXPECT_EQ(DRU_GETTYP(1, out), -2714);
        // Restore the good state for the next row.
        velk::put_le32(table + 2, 552 + 64);
        ASSERT_EQ(CNFSHR(1, 1211, table, 6), 0);
        velk::put_le16(rec.data() + gdiprn::kProfileSettingsLength, 64);
        ASSERT_EQ(CNFSHR(1, 1221, rec.data(), static_cast<int16_t>(rec.size())), 0);
        ASSERT_EQ(DRU_VELKTYP(1, out), 0);
    }
}

TEST_F(GdiprnTest, TargetListOffersOnlyWhatReachesTheNeededColumns) {
    empty_store();
    ProfileSpec narrow;
    narrow.name = "Schmal";
    narrow.narrow_columns = 120;
    ProfileSpec wide;
    wide.name = "Breit";
    wide.narrow_columns = 136;
    ProfileSpec other;
    other.name = "Fremd";
    other.platform = 1;  // made on the other platform
    add_profile(narrow);
    add_profile(wide);
    add_profile(other);
    struct Case {
        int16_t mode, minimum;
        std::vector<int16_t> codes;
    } cases[] = {
        {0, 132, {2, 0}},         // the ASCII page has 92/120 columns: no ASCII entry
        {0, 120, {1, 2, -1, 0}},  // the narrow ASCII font reaches 120
        {2, 0, {1, 2, -1}},       // mode 2: no print control file
        {1, 0, {1, 2}},           // profiles only
    };
    for (const Case& c : cases) {
        velk::addr32_t table = 0;
        int16_t count = 0, length = 0;
        DRU_TYP_TAB_TEXT(c.mode, table, count, length, 1, c.minimum);
        ASSERT_EQ(length, 42);
        std::vector<int16_t> codes;
        for (int16_t i = 0; i < count; ++i) codes.push_back(velk::get_i16(velk::from_addr<uint8_t>(table) + 42 * i));
        EXPECT_EQ(codes, c.codes) << "mode " << c.mode << " minimum " << c.minimum;
    }
    velk::addr32_t table = 0;
    int16_t count = 0, length = 0;
    DRU_TYP_TAB_TEXT(-1, table, count, length, 1, 0);
    EXPECT_EQ(table, 0u);
}

TEST_F(GdiprnTest, FontTableTellsWhichFontReachesTheColumns) {
    empty_store();
    add_profile(ProfileSpec{});  // 96 and 132 columns
    uint8_t table[68] = {};
    EXPECT_EQ(DRU_FONT_TAB(1, table, 120, 1), 2);
    EXPECT_EQ(DRU_FONT_TAB(1, table, 90, 1), 3);
    EXPECT_EQ(DRU_FONT_TAB(1, table, 200, 1), 0);
    EXPECT_EQ(DRU_FONT_TAB(1, table, 0, 1), 3);
    EXPECT_EQ(DRU_FONT_TAB(1, table, 0, 2), 2);
    EXPECT_EQ(DRU_FONT_TAB(5, table, 0, 1), -2705);
}

TEST_F(GdiprnTest, ListTextBecomesOnePdfWithItsPages) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    ASSERT_EQ(start(request(1)), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    DRU_NEWPAGE();
    line(
        "Erste Seite: Punkt 1001  \x81"
        "ber");  // code page 850 u-umlaut
    line("Zweite Zeile");
    const std::string ff = "\f";
    DRU_TEXT(int16_t{0}, int16_t{0}, ff.data(), 1, int16_t{0}, int16_t{0}, int16_t{1});
    line("Zweite Seite");
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    const auto files = pdfs();
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf = profile_fixture::read_all(files[0]);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(profile_fixture::pdf_pages(pdf), 2);
    EXPECT_EQ(plat::print::last_pages(), 2);
    const std::vector<std::string> texts = plat::print::last_texts();
    const std::vector<std::string> want = {
        "Erste Seite: Punkt 1001  \x81"
        "ber",
        "Zweite Zeile", "Zweite Seite"};
    EXPECT_EQ(texts, want);
    // The profile is remembered as the last one used for lists.
    char last[41] = {};
    EXPECT_GT(CNFLES(1, 1213, last, 40), 0);
    EXPECT_STREQ(last, "Ordner");
}

// The request's file name is its 14 bytes, even when they hold no zero.
TEST_F(GdiprnTest, PrintToFileTakesTheNameWithinItsFourteenBytes) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    std::vector<uint8_t> req = request(1);
    req[3] = 1;
    std::memcpy(req.data() + gdiprn::kRequestFile, "PLANAUSGAB.PDF", 14);
    for (int i = 0; i < 36; ++i) req[static_cast<size_t>(gdiprn::kRequestPens + i)] = 'X';  // pens follow
    ASSERT_EQ(start(req), 0);
    DRU_NEWPAGE();
    line("Umgeleitet");
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/PLANAUSGAB.PDF"));
    EXPECT_TRUE(pdfs().empty());
}

// A document that cannot start leaves the printer open: the job runs, and
// its end fails and leaves it open too, until a job ends well.
TEST_F(GdiprnTest, JobWhoseDocumentCannotStartLeavesThePrinterOpen) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    std::vector<uint8_t> req = request(1);
    req[3] = 1;  // print to a file, but no name: the document cannot start
    EXPECT_EQ(start(req), -2711);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    EXPECT_EQ(DRU_END(), -1);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    // The next job starts normally and closes the printer at its end.
    ASSERT_EQ(start(request(1)), 0);
    DRU_NEWPAGE();
    line("Weiter");
    EXPECT_EQ(DRU_END(), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    EXPECT_EQ(pdfs().size(), 1u);
}

TEST_F(GdiprnTest, PaperFromTheDrawing) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    // Width or length 0: the profile's paper (210 x 297 less 5 mm each side).
    for (auto [w, l] : {std::pair{0.0f, 30.0f}, std::pair{30.0f, 0.0f}}) {
        ASSERT_EQ(start(request(1, w, l), 0), 0);
        EXPECT_EQ(DRU_DEVPAR(5), 200.0f);
        EXPECT_EQ(DRU_DEVPAR(6), 287.0f);
        EXPECT_EQ(DRU_END(), 0);
    }
    // Both given: a user paper of the drawing plus offsets, at least the
    // printer's smallest + 1 cm.
    ASSERT_EQ(start(request(1, 5.0f, 30.0f), 0), 0);
    EXPECT_GE(DRU_DEVPAR(5), 110.0f - 10.0f);
    EXPECT_GE(DRU_DEVPAR(6), 301.0f);
    EXPECT_EQ(DRU_END(), 0);
    // Wider than the printer's widest paper: refused, and the box names the
    // page's width (50 cm + 2 x 5 mm offset + 2 mm) and the widest.
    EXPECT_EQ(start(request(1, 50.0f, 30.0f), 0), -2711);
    EXPECT_EQ(shown(6313), 1);
    const size_t page = g_box_text.find("Seite (51.20 cm)"), widest = g_box_text.find("(42.00 cm).");
    EXPECT_NE(page, std::string::npos) << g_box_text;
    EXPECT_NE(widest, std::string::npos) << g_box_text;
    EXPECT_LT(page, widest) << g_box_text;
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
}

TEST_F(GdiprnTest, UnknownLargestPaperAsksAndNoRefusesTheJob) {
    empty_store();
    ProfileSpec s;
    s.printer = "Ohne Grenzen";
    ASSERT_EQ(add_profile(s), 1);
    EXPECT_EQ(start(request(1, 30.0f, 40.0f), 0), -2711);
    EXPECT_EQ(g_boxes, 2);  // the rebuild and this question
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    g_yes = true;
    EXPECT_EQ(start(request(1, 30.0f, 40.0f), 0), 0);
    EXPECT_EQ(DRU_END(), 0);
}

TEST_F(GdiprnTest, PageShorterThanTheDrawingIsTriedAgainThenRefused) {
    empty_store();
    ProfileSpec s;
    s.printer = "Kurz";  // its longest paper is 300 mm
    ASSERT_EQ(add_profile(s), 1);
    EXPECT_EQ(start(request(1, 20.0f, 35.0f), 0), -2720);
    EXPECT_EQ(shown(6319), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    const std::string protocol = profile_fixture::read_all(dir_ + "/protocol.txt");
    EXPECT_NE(protocol.find("Papierformat aus Zeichnung"), std::string::npos);
}

TEST_F(GdiprnTest, ProfilesThatCannotBeUsedHereAreRefused) {
    empty_store();
    ProfileSpec other;
    other.platform = 1;
    ProfileSpec changed;
    changed.name = "Alt";
    changed.settings_length = 40;  // a settings record of another size
    ProfileSpec missing;
    missing.name = "Weg";
    missing.printer = "Gibt es nicht";
    ASSERT_EQ(add_profile(other), 1);
    ASSERT_EQ(add_profile(changed), 2);
    ASSERT_EQ(add_profile(missing), 3);
    struct Case {
        int16_t profile, result, text;
    } cases[] = {{1, -2719, 6295}, {2, -2724, 0}, {3, -2720, 6285}};
    for (const Case& c : cases) {
        uint8_t rec[gdiprn::kProfileSize] = {};
        ASSERT_EQ(DRU_GETTYP(c.profile, rec), 0);
        EXPECT_EQ(DRU_OPENPROF(rec), c.result) << c.profile;
        if (c.text != 0) {
            EXPECT_EQ(shown(c.text), 1) << c.profile;
        }
        EXPECT_EQ(DRU_JOBRUNNING(), 0);
        HEAP_FREE(velk::get_le32(rec + gdiprn::kProfileSettingsAddress));
    }
    // Through the job start the changed settings give text 6317.
    EXPECT_EQ(start(request(2)), -2720);
    EXPECT_EQ(shown(6317), 1);
}

TEST_F(GdiprnTest, UnknownOperationsAndKeys) {
    EXPECT_EQ(DRU_SETCOPIES(2, 1), -2701);
    EXPECT_EQ(DRU_SETCOPIES(1, 3), 3);
    EXPECT_EQ(DRU_SETCOPIES(0, 0), 3);
    EXPECT_EQ(DRU_SETCOPIES(-1, 0), 1);
    EXPECT_EQ(DRU_DEVPAR(9), -2701.0f);
    const std::string t = "x";
    EXPECT_EQ(DRU_TEXT(int16_t{1}, int16_t{0}, t.data(), 1, int16_t{0}, int16_t{0}, int16_t{1}), -1);
}

}  // namespace

// ---- Drawing output ----

namespace {

class GdiprnDrawingTest : public GdiprnTest {
  protected:
    // A drawing job on the folder printer, one page of 20 x 10 cm at scale 1.
    void start_drawing() {
        empty_store();
        ASSERT_EQ(add_profile(ProfileSpec{}), 1);
        std::vector<uint8_t> req = request(1);
        for (int pen = 0; pen < 127; ++pen) {
            uint8_t* e = req.data() + gdiprn::kRequestPens + 12 * pen;
            velk::put_le16(e, static_cast<uint16_t>(pen));
            velk::put_f32(e + 6, 0.35f);
        }
        ASSERT_EQ(start(req, 0), 0);
        ASSERT_EQ(DRU_BL_INI(1, 20.0f, 10.0f, 1.0f), 0);
    }
    static int calls() { return plat::print::page_calls(gdiprn::job_handle()); }
    static void pkt(int32_t x, int32_t y, int16_t op) { DRU_PKT(x, y, op); }
};

TEST_F(GdiprnDrawingTest, PolylinesAreDrawnOnAMoveAPenChangeOrAFlush) {
    start_drawing();
    DRU_PEN(2);
    pkt(10, 10, 0);
    pkt(10, 10, 0);  // the same point again: the line stays open, nothing drawn
    EXPECT_EQ(calls(), 0);
    pkt(100, 10, 1);
    pkt(100, 100, 1);
    EXPECT_EQ(calls(), 0);
    DRU_PEN(3);  // a pen change draws the old line and goes on from its last point
    pkt(200, 100, 1);
    EXPECT_EQ(calls(), 1);
    pkt(300, 300, 0);  // a move draws it
    EXPECT_EQ(calls(), 2);
    pkt(0, 0, -1);  // the flush draws the single point
    EXPECT_EQ(calls(), 3);
    EXPECT_EQ(DRU_BL_END(), 0);
    EXPECT_EQ(DRU_END(), 0);
    EXPECT_EQ(pdfs().size(), 1u);
}

TEST_F(GdiprnDrawingTest, LongLinesAndPolygonsNeverOverrunTheirBuffers) {
    start_drawing();
    DRU_PEN(1);
    pkt(0, 0, 0);
    for (int32_t i = 1; i <= 40000; ++i) pkt(i % 2000, i / 2000 + (i % 7), 1);
    EXPECT_EQ(calls(), 2);  // two full buffers drawn
    pkt(0, 0, -1);
    pkt(0, 0, 10);
    for (int32_t i = 1; i < 10000; ++i)
        pkt(static_cast<int32_t>(1000 + 900 * std::cos(i * 0.000628)),
            static_cast<int32_t>(1000 + 900 * std::sin(i * 0.000628)), 11);
    pkt(0, 0, 12);
    EXPECT_EQ(calls(), 4);
    EXPECT_EQ(DRU_PEN(129), -2710);
    EXPECT_EQ(DRU_END(), 0);
}

TEST_F(GdiprnDrawingTest, FivePointsOfASquareGiveARectangleClip) {
    start_drawing();
    int32_t square[10] = {10, 10, 110, 10, 110, 110, 10, 110, 10, 10};
    ASSERT_EQ(DRU_CLIPPOL(1, square, 5), 0);
    EXPECT_TRUE(gdiprn::clip_is_rectangle());
    // The caller's points are device coordinates now: y is flipped on the page.
    const int32_t height = static_cast<int32_t>(DRU_DEVPAR(7) * 10.0f);
    EXPECT_EQ(square[0], 10);
    EXPECT_EQ(square[1], height - 10);
    int32_t triangle[8] = {0, 0, 100, 0, 50, 80, 0, 0};
    ASSERT_EQ(DRU_CLIPPOL(1, triangle, 4), 0);
    EXPECT_FALSE(gdiprn::clip_is_rectangle());
    EXPECT_EQ(DRU_CLIPSET(3), -1);
    EXPECT_EQ(DRU_CLIPSET(0), 0);
    EXPECT_EQ(DRU_END(), 0);
}

// A bitmap page job: every page is one complete image in the file.
TEST_F(GdiprnTest, BitmapPagesAreWholeBmpImages) {
    struct Case {
        int16_t bits;
        uint32_t offset;
    } cases[] = {{8, 1078}, {24, 54}};
    for (const Case& c : cases) {
        uint8_t params[10] = {};
        velk::put_le16(params, 50);  // dots per inch
        velk::put_le16(params + 2, static_cast<uint16_t>(c.bits));
        velk::put_le16(params + 4, 1);
        ASSERT_EQ(DRU_BMPPARA(0, params), 0);
        std::vector<uint8_t> req = request(-3);
        std::memcpy(req.data() + gdiprn::kRequestFile, "SEITE.BMP", 9);
        ASSERT_EQ(start(req, 0), 0);
        for (int page = 0; page < 2; ++page) {
            ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
            DRU_PEN(5);
            DRU_PKT(0, 0, 0);
            DRU_PKT(100, 50, 1);
            ASSERT_EQ(DRU_BL_END(), 0);
        }
        ASSERT_EQ(DRU_END(), 0);
        const std::string bmp = profile_fixture::read_all(dir_ + "/SEITE.BMP");
        ASSERT_GT(bmp.size(), 54u);
        const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        const uint32_t one = velk::get_le32(p + 2);
        EXPECT_EQ(velk::get_le32(p + 10), c.offset) << c.bits;
        EXPECT_EQ(bmp.size(), 2u * one);  // two pages, two images
        EXPECT_EQ(bmp.substr(one, 2), "BM");
    }
}

TEST_F(GdiprnTest, FailedBitmapPageWriteIsAFailureAndLeavesNoFile) {
    std::vector<uint8_t> req = request(-3);
    std::memcpy(req.data() + gdiprn::kRequestFile, "SEITE.BMP", 9);
    ASSERT_EQ(start(req, 0), 0);
    ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
    plat::io_fail_arm(1, plat::IoFault::kShortWrite);
    EXPECT_LT(DRU_BL_END(), 0);
    plat::io_fail_disarm();
    EXPECT_EQ(shown(6312), 1);
    EXPECT_EQ(DRU_END(), -1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/SEITE.BMP"));
}

// Bitmap files: every size and offset is checked against the file.
// The device used out of order shows the developer's boxes, each with its
// routine as caption.
TEST_F(GdiprnDrawingTest, DeviceUsedOutOfOrderShowsItsBoxes) {
    plat::clear_recorded_boxes();
    EXPECT_EQ(DRU_BL_END(), -2705);  // no job: no printer context
    pkt(0, 0, 0);
    pkt(10, 10, 1);
    EXPECT_EQ(DRU_PKT(0, 0, int16_t{-1}), -1);  // the line has no device
    start_drawing();
    pkt(0, 0, 10);
    pkt(5, 5, 11);
    pkt(0, 0, 10);  // the first polygon was never output
    pkt(1, 1, 12);
    std::ofstream(dir_ + "/TEXT.BMP", std::ios::binary) << "Kein Bild, nur Text";
    EXPECT_EQ(DRU_BMPFILE("FEHLT.BMP", 9, 0, 0, 0, 0), -2);
    EXPECT_EQ(DRU_BMPFILE("TEXT.BMP", 8, 0, 0, 0, 0), -2);
    uint8_t head[40] = {};
    velk::put_le32(head, 40);
    velk::put_le32(head + 4, 2);
    velk::put_le32(head + 8, 2);
    velk::put_le16(head + 12, 1);
    velk::put_le16(head + 14, 16);  // a depth the transparent path does not know
    const uint8_t bits[16] = {};
    EXPECT_EQ(DRU_RAST(1, 0, 0, 0, 10, 10, head, bits), -2);
    EXPECT_EQ(DRU_END(), 0);
    ProfileSpec no_font;
    no_font.name = "Ohne Schrift";
    no_font.normal_height = 0;
    const int16_t n = add_profile(no_font);
    ASSERT_GT(n, 0);
    EXPECT_EQ(DRU_FONT(gdiprn::kFontCreate, int16_t{1}, n), -1);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DRU_BL_AUSGEBEN", "Drucker-DC noch nicht gesetzt."},
        {"DRU_LINE", "Ausgabeger"},
        {"Poly_Verw", "Altes Polygon noch nicht ausgegeben"},
        {"DRU_LOADBMP", "Datei nicht gefunden"},
        {"DRU_LOADBMP", "Angegebene Datei ist keine Bitmap-Datei"},
        {"DRU_RAST", "Noch nicht behandeltes Rasterformat!"},
        {"DRU_SETFONT", "Font konnte nicht erzeugt werden"},
    };
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, expected[i].first) << i;
        EXPECT_EQ(boxes[i].text.rfind(expected[i].second, 0), 0u) << boxes[i].text;
    }
}

TEST_F(GdiprnDrawingTest, BitmapFilesAreCheckedBeforeUse) {
    start_drawing();
    const auto bmp = [](int32_t w, int32_t h, int bits, uint32_t offset, size_t cut) {
        const uint32_t stride = static_cast<uint32_t>((bits * w + 31) / 32 * 4);
        std::string b(offset + stride * static_cast<uint32_t>(std::abs(h)), '\0');
        auto* p = reinterpret_cast<uint8_t*>(b.data());
        p[0] = 'B';
        p[1] = 'M';
        velk::put_le32(p + 2, static_cast<uint32_t>(b.size()));
        velk::put_le32(p + 10, offset);
        velk::put_le32(p + 14, 40);
        velk::put_le32(p + 18, static_cast<uint32_t>(w));
        velk::put_le32(p + 22, static_cast<uint32_t>(h));
        velk::put_le16(p + 26, 1);
        velk::put_le16(p + 28, static_cast<uint16_t>(bits));
        return b.substr(0, b.size() - cut);
    };
    struct Case {
        const char* what;
        std::string data;
        int16_t result;
    } cases[] = {
        {"24-bit image", bmp(4, 3, 24, 54, 0), 0},
        {"8-bit image with its colours", bmp(4, -3, 8, 1078, 0), 0},
        {"only the mark", std::string("BM") + std::string(10, '\0'), -2},
        {"pixels cut short", bmp(4, 3, 24, 54, 5), -2},
        {"offset beyond the file", bmp(4, 3, 24, 5000, 4990), -2},
        {"colour table overlapping the pixels", bmp(4, 3, 8, 100, 0), -2},
        {"no mark", "XX" + bmp(4, 3, 24, 54, 0).substr(2), -2},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ + "/BILD.BMP", std::ios::binary) << c.data;
        const std::string name = "BILD.BMP";
        EXPECT_EQ(DRU_BMPFILE(name.data(), static_cast<int32_t>(name.size()), 0, 0, 0, 0), c.result) << c.what;
    }
    const std::string missing = "FEHLT.BMP";
    EXPECT_EQ(DRU_BMPFILE(missing.data(), 9, 0, 0, 0, 0), -2);
    EXPECT_EQ(DRU_END(), 0);
}

}  // namespace

namespace {

TEST_F(GdiprnTest, TransportFilesCarryProfilesAndRefuseOtherFiles) {
    g_yes = true;  // answers the information boxes too
    ASSERT_EQ(DRU_ANZPROFS(), 0);
    ProfileSpec a, b;
    a.name = "Eins";
    b.name = "Zwei";
    b.settings_length = 0;
    ASSERT_EQ(add_profile(a), 1);
    ASSERT_EQ(add_profile(b), 2);
    ASSERT_EQ(gdiprn::export_profiles("PROFILE.DPR", {1, 2}), 2);
    std::vector<std::vector<uint8_t>> got;
    ASSERT_EQ(gdiprn::read_transport("PROFILE.DPR", got), 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 552u + 64u);
    EXPECT_EQ(got[1].size(), 552u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[1].data() + gdiprn::kProfileName), "Zwei");

    std::string file = profile_fixture::read_all(dir_ + "/PROFILE.DPR");
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"mark 74", std::string(1, '\x4a') + file.substr(1)},
        {"cut in the first record", file.substr(0, 300)},
        {"settings cut short", file.substr(0, 552 + 8 + 10)},
        {"shorter than the head", file.substr(0, 6)},
        {"a negative count", file.substr(0, 4) + std::string("\xFE\xFF", 2) + file.substr(6)},
    };
    for (const Case& c : cases) {
        std::ofstream(dir_ + "/BAD.DPR", std::ios::binary) << c.data;
        const size_t before = gdiprn::messages_shown().size();
        EXPECT_EQ(gdiprn::read_transport("BAD.DPR", got), -1) << c.what;
        EXPECT_TRUE(got.empty());
        ASSERT_EQ(gdiprn::messages_shown().size(), before + 1) << c.what;
        EXPECT_EQ(gdiprn::messages_shown().back(), 6307) << c.what;
    }
}

}  // namespace

namespace {

// A bitmap page job of 10 x 5 cm at 50 dots per inch: 200 x 102 pixels, the
// logical y axis up from device row 98.
class BitmapPageTest : public GdiprnTest {
  protected:
    void start_page(int16_t bits, int16_t rle = 0, float scale = 1.0f, bool with_page = true, uint8_t mix = 0,
                    int16_t background = 1) {
        uint8_t params[10] = {};
        velk::put_le16(params, 50);
        velk::put_le16(params + 2, static_cast<uint16_t>(bits));
        velk::put_le16(params + 4, static_cast<uint16_t>(background));
        velk::put_le16(params + 6, static_cast<uint16_t>(rle));
        ASSERT_EQ(DRU_BMPPARA(0, params), 0);
        std::vector<uint8_t> req = request(-3);
        std::memcpy(req.data() + gdiprn::kRequestFile, "SEITE.BMP", 9);
        req[gdiprn::kRequestMix] = mix;
        for (int pen = 0; pen < 127; ++pen) {
            uint8_t* e = req.data() + gdiprn::kRequestPens + 12 * pen;
            velk::put_le16(e, static_cast<uint16_t>(2 * pen));
            velk::put_le16(e + 2, static_cast<uint16_t>(255 - pen));
            velk::put_le16(e + 4, static_cast<uint16_t>(7 * pen % 256));
            velk::put_f32(e + 6, 0.5f);
        }
        ASSERT_EQ(start(req, 0), 0);
        if (with_page) {
            ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, scale), 0);
        }
    }
    std::string finish() {
        EXPECT_EQ(DRU_BL_END(), 0);
        EXPECT_EQ(DRU_END(), 0);
        return profile_fixture::read_all(dir_ + "/SEITE.BMP");
    }
    // 0xRRGGBB of a pixel of a 24-bit page, row 0 at the top.
    // A page not written whole (a failed write) reads as no pixel: 0xFFFFFFFF.
    static uint32_t pixel(const std::string& bmp, int32_t x, int32_t y) {
        if (bmp.size() < 54) return 0xFFFFFFFFu;
        const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
        const int64_t w = velk::get_i32(p + 18), h = velk::get_i32(p + 22);
        if (w <= 0 || h <= 0 || x < 0 || x >= w || y < 0 || y >= h) return 0xFFFFFFFFu;
        const int64_t stride = (24 * w + 31) / 32 * 4;
        const int64_t at = int64_t{velk::get_le32(p + 10)} + stride * (h - 1 - y) + 3 * x;
        if (at + 3 > static_cast<int64_t>(bmp.size())) return 0xFFFFFFFFu;
        const uint8_t* px = p + at;
        return (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
    }
    // The colour indices of an 8-bit page, top row first, decoding run
    // lengths when the page is compressed.
    // A page not written whole reads as no indices.
    static std::vector<uint8_t> indices(const std::string& bmp) {
        if (bmp.size() < 54) return {};
        const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
        const int32_t w = velk::get_i32(p + 18), h = velk::get_i32(p + 22);
        const uint32_t compression = velk::get_le32(p + 30);
        const size_t end = std::min<size_t>(velk::get_le32(p + 2), bmp.size());
        size_t at = velk::get_le32(p + 10);
        if (w <= 0 || h <= 0 || w > 100000 || h > 100000 || at > bmp.size()) return {};
        if (compression == 0 &&
            at + static_cast<uint64_t>((8 * w + 31) / 32 * 4) * static_cast<uint64_t>(h) > bmp.size())
            return {};
        std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h), 0xEE);
        const auto put = [&](int32_t x, int32_t row, uint8_t v) {
            if (x < w && row >= 0) out[static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) + x] = v;
        };
        if (compression == 0) {
            const int32_t stride = (8 * w + 31) / 32 * 4;
            for (int32_t row = 0; row < h; ++row)
                for (int32_t x = 0; x < w; ++x) put(x, row, p[at + static_cast<size_t>(stride) * row + x]);
            return out;
        }
        int32_t x = 0, row = 0;
        while (at + 1 < end) {
            const uint8_t a = p[at], b = p[at + 1];
            at += 2;
            if (a > 0) {
                for (int k = 0; k < a; ++k) put(x++, row, b);
            } else if (b == 0) {
                x = 0;
                ++row;
            } else if (b == 1) {
                break;
            } else if (b >= 3) {
                if (at + b > end) break;
                for (int k = 0; k < b; ++k) put(x++, row, p[at + k]);
                at += b + (b % 2);
            } else {
                ADD_FAILURE() << "delta escape";
                break;
            }
        }
        EXPECT_EQ(row, h - 1);
        return out;
    }
    // A drawing with long runs, short runs and single pixels.
    static void draw_pattern() {
        DRU_COLR(0, 98, 198, -98, 255, 255, 255);
        for (int16_t pen = 2; pen < 9; ++pen) {
            DRU_PEN(pen);
            DRU_PKT(3 * pen, 5, 0);
            DRU_PKT(150 - 7 * pen, 90 - pen * 9, 1);
        }
        for (int32_t x = 0; x < 198; x += 3) DRU_RECT(x, 20 + x % 11, 0, 0, static_cast<uint16_t>(x % 17));
    }
};

TEST_F(BitmapPageTest, RunLengthPagesHoldTheSamePixelsAsPlainOnes) {
    start_page(8);
    draw_pattern();
    const std::string plain = finish();
    start_page(8, 1);
    draw_pattern();
    const std::string rle = finish();
    const auto* p = reinterpret_cast<const uint8_t*>(rle.data());
    EXPECT_EQ(velk::get_le32(p + 30), 1u);  // run-length encoded, 8 bits
    EXPECT_EQ(velk::get_le32(p + 10), 1078u);
    EXPECT_EQ(velk::get_le32(p + 2), rle.size());
    EXPECT_EQ(velk::get_le32(p + 34), rle.size() - 1078);
    EXPECT_LT(rle.size(), plain.size() / 4);
    EXPECT_EQ(indices(rle), indices(plain));
}

TEST_F(BitmapPageTest, PageNeedingMoreThanTwiceTheFreeMemoryAsksFirst) {
    plat::MemoryStatus low;
    low.avail_physical = 1000;
    plat::set_memory_status_override(&low);
    for (const bool yes : {false, true}) {
        g_yes = yes;
        uint8_t params[10] = {};
        velk::put_le16(params, 50);
        velk::put_le16(params + 2, 24);
        ASSERT_EQ(DRU_BMPPARA(0, params), 0);
        std::vector<uint8_t> req = request(-3);
        std::memcpy(req.data() + gdiprn::kRequestFile, "SEITE.BMP", 9);
        ASSERT_EQ(start(req, 0), 0);
        EXPECT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), yes ? 0 : -2711);
        if (yes) {
            EXPECT_EQ(DRU_BL_END(), 0);
        }
        EXPECT_EQ(DRU_END(), yes ? 0 : -1);
        EXPECT_EQ(std::filesystem::exists(dir_ + "/SEITE.BMP"), yes);
    }
    plat::set_memory_status_override(nullptr);
    EXPECT_EQ(shown(6306), 2);
}

// On a bitmap page the device parameters are the page's: its pixels, its
// resolution and the drawing's page at its scale, as the file shows them.
TEST_F(BitmapPageTest, DeviceParametersAreThoseOfThePage) {
    const struct {
        float scale;
        float width_px, height_px, width_mm, height_mm;
    } cases[] = {
        {1.0f, 200, 102, 101, 51},
        // Mirrored: the absolute scale counts.
        {-2.0f, 399, 202, 201, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // Each job's page values, none before its first page (the second
        // job does not see the first one's).
        ASSERT_NO_FATAL_FAILURE(start_page(24, 0, c.scale, false));
        for (int16_t key = 3; key <= 6; ++key) EXPECT_EQ(DRU_DEVPAR(key), 0.0f) << key;
        ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, c.scale), 0);
        EXPECT_EQ(DRU_DEVPAR(1), 50.0f);
        EXPECT_EQ(DRU_DEVPAR(2), 50.0f);
        EXPECT_EQ(DRU_DEVPAR(3), c.width_px);
        EXPECT_EQ(DRU_DEVPAR(4), c.height_px);
        EXPECT_EQ(DRU_DEVPAR(5), c.width_mm);
        EXPECT_EQ(DRU_DEVPAR(6), c.height_mm);
        EXPECT_FLOAT_EQ(DRU_DEVPAR(7), 50.0f / 2.54f);
        EXPECT_FLOAT_EQ(DRU_DEVPAR(8), 50.0f / 2.54f);
        const std::string bmp = finish();
        ASSERT_GT(bmp.size(), 54u);
        const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
        EXPECT_EQ(velk::get_i32(p + 18), static_cast<int32_t>(c.width_px));
        EXPECT_EQ(velk::get_i32(p + 22), static_cast<int32_t>(c.height_px));
    }
}

// Raster images over a red page: a 2 x 2 image (green, blue / blue, blue)
// stretched to 40 x 40 pixels at (20, 38); green is the transparent colour.
TEST_F(BitmapPageTest, RasterImagesLeaveOutTheTransparentColour) {
    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
    const auto image = [](int bits, int32_t size) {
        // Header, two colours (0 green, 1 blue), rows bottom-up.
        std::vector<uint8_t> head(40 + 8, 0);
        velk::put_le32(head.data(), 40);
        velk::put_le32(head.data() + 4, static_cast<uint32_t>(size));
        velk::put_le32(head.data() + 8, static_cast<uint32_t>(size));
        velk::put_le16(head.data() + 12, 1);
        velk::put_le16(head.data() + 14, static_cast<uint16_t>(bits));
        velk::put_le32(head.data() + 32, 2);
        head[41] = 255;  // colour 0: green
        head[44] = 255;  // colour 1: blue
        const int32_t stride = (bits * size + 31) / 32 * 4;
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(size), 0);
        for (int32_t row = 0; row < size; ++row)
            for (int32_t x = 0; x < size; ++x) {
                const bool top_left = x < size / 2 && row >= size / 2;  // bottom-up rows
                uint8_t* r = rows.data() + static_cast<ptrdiff_t>(stride) * row;
                if (bits == 8) r[x] = top_left ? 0 : 1;
                if (bits == 1 && !top_left) r[x / 8] = static_cast<uint8_t>(r[x / 8] | (0x80 >> (x % 8)));
            }
        return std::make_pair(head, rows);
    };
    struct Case {
        const char* what;
        int bits;
        int32_t size;
        int32_t transparent;
        uint32_t top_left;
    } cases[] = {
        {"opaque", 8, 2, 0, kGreen},
        {"transparent, image smaller than the target", 8, 2, 1, kRed},
        {"transparent, image larger than the target", 8, 80, 1, kRed},
        {"transparent, one bit with colour 0 transparent", 1, 2, 1, kRed},
    };
    for (const Case& c : cases) {
        start_page(24);
        EXPECT_EQ(DRU_COLR(0, 98, 198, -98, 255, 0, 0), 0);
        int16_t r = 0, gr = 255, b = 0;
        ASSERT_EQ(DRU_TCOL(1, r, gr, b), 0);
        const auto [head, rows] = image(c.bits, c.size);
        EXPECT_EQ(DRU_RAST(c.transparent, 0, 20, 60, 40, -40, head.data(), rows.data()), 0) << c.what;
        const std::string bmp = finish();
        EXPECT_EQ(pixel(bmp, 25, 43), c.top_left) << c.what;
        EXPECT_EQ(pixel(bmp, 45, 43), kBlue) << c.what;
        EXPECT_EQ(pixel(bmp, 25, 63), kBlue) << c.what;
        EXPECT_EQ(pixel(bmp, 10, 10), kRed) << c.what;
    }
    int16_t r = 0, gr = 0, b = 0;
    EXPECT_EQ(DRU_TCOL(0, r, gr, b), 0);
    EXPECT_EQ(gr, 255);
    EXPECT_EQ(DRU_TCOL(2, r, gr, b), -2701);
    std::vector<uint8_t> bad(48, 0);  // a header of size 0
    EXPECT_EQ(DRU_RAST(0, 0, 0, 0, 10, 10, bad.data(), bad.data()), -2);
}

// An 80 x 80 image of alternating black and white rows shrunk to 40 x 40
// pixels: with halftone (8- and 24-bit images, or a caller's mode 14) each
// page pixel averages two rows into grey; with the other modes (1- and
// 4-bit images, or a caller's mode 13) it stays black or white.
TEST_F(BitmapPageTest, ShrunkRasterImagesAreSmoothedByTheirDepthsStretchMode) {
    const auto image = [](int bits) {
        constexpr int32_t kSize = 80;
        std::vector<uint8_t> head(40 + (bits == 24 ? 0 : 4 * (1 << bits)), 0);
        velk::put_le32(head.data(), 40);
        velk::put_le32(head.data() + 4, kSize);
        velk::put_le32(head.data() + 8, kSize);
        velk::put_le16(head.data() + 12, 1);
        velk::put_le16(head.data() + 14, static_cast<uint16_t>(bits));
        if (bits != 24) {
            velk::put_le32(head.data() + 32, 2);
            head[44] = head[45] = head[46] = 255;  // colour 0 black, 1 white
        }
        const int32_t stride = (bits * kSize + 31) / 32 * 4;
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * kSize, 0);
        for (int32_t row = 1; row < kSize; row += 2) {
            uint8_t* r = rows.data() + static_cast<ptrdiff_t>(stride) * row;
            if (bits == 24) std::fill_n(r, 3 * kSize, 255);
            for (int32_t x = 0; x < kSize && bits != 24; ++x) {
                const int at = x * bits;
                r[at / 8] = static_cast<uint8_t>(r[at / 8] | (1 << (8 - bits - at % 8)));
            }
        }
        return std::make_pair(head, rows);
    };
    const struct {
        int bits;
        int32_t stretch;
        bool grey;
    } cases[] = {
        {24, 0, true}, {8, 0, true}, {4, 0, false}, {1, 0, false}, {24, 13, false}, {1, 14, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, stretch " << c.stretch);
        start_page(24);
        const auto [head, rows] = image(c.bits);
        EXPECT_EQ(DRU_RAST(0, c.stretch, 20, 60, 40, -40, head.data(), rows.data()), 0);
        const std::string bmp = finish();
        int grey = 0, pure = 0;
        for (int32_t y = 40; y < 76; ++y)
            for (int32_t x = 22; x < 58; ++x) {
                const uint32_t v = pixel(bmp, x, y);
                grey += v == 0x808080;
                pure += v == 0 || v == 0xFFFFFF;
            }
        EXPECT_EQ(grey, c.grey ? 36 * 36 : 0);
        EXPECT_EQ(pure, c.grey ? 0 : 36 * 36);
        EXPECT_EQ(pixel(bmp, 10, 10), 0xFFFFFFu);  // the page around it untouched
    }
}

// A new clip region made without selecting it takes the old one off the
// page: what follows is drawn everywhere until the new one is selected.
TEST_F(BitmapPageTest, ANewClipRegionTakesTheOldOneOffThePage) {
    // The page's colours are the pens' (2i, 255 - i, 7i).
    const auto colour = [](uint32_t i) { return (2 * i) << 16 | (255 - i) << 8 | (7 * i); };
    start_page(24);
    int32_t left[10] = {10, 10, 50, 10, 50, 50, 10, 50, 10, 10};
    int32_t right[10] = {100, 10, 150, 10, 150, 50, 100, 50, 100, 10};
    ASSERT_EQ(DRU_CLIPPOL(1, left, 5), 0);
    DRU_RECT(-10, -10, 300, 200, 1);
    ASSERT_EQ(DRU_CLIPPOL(0, right, 5), 0);
    DRU_RECT(-10, -10, 300, 200, 2);
    ASSERT_EQ(DRU_CLIPSET(1), 0);
    DRU_RECT(-10, -10, 300, 200, 3);
    const std::string bmp = finish();
    // Device rows run from the top: logical y 30 is row height - 30.
    const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
    const int32_t height = velk::get_i32(p + 22);
    EXPECT_EQ(pixel(bmp, 30, height - 30), colour(2));
    EXPECT_EQ(pixel(bmp, 75, height - 30), colour(2));
    EXPECT_EQ(pixel(bmp, 180, 5), colour(2));
    EXPECT_EQ(pixel(bmp, 125, height - 30), colour(3));
}

// The request's mix mode decides what a line and a filled rectangle leave on
// the page (pen 5 is 0x08FB1C), on white and on a dark grey page (0x404040);
// text stays as it is. A mode above 7 writes its trace line and draws as
// the pen is; the next job of the plain mode draws plainly again.
TEST_F(BitmapPageTest, TheRequestsMixModeDecidesWhatThePensLeave) {
    struct Case {
        uint8_t mix;
        int16_t background;
        uint32_t drawn;
    } cases[] = {
        {0, 1, 0x08FB1C}, {1, 1, 0xF704E3}, {2, 1, 0x08FB1C}, {3, 1, 0xF704E3}, {4, 1, 0x000000}, {5, 1, 0xF704E3},
        {6, 1, 0xF704E3}, {7, 1, 0x08FB1C}, {9, 1, 0x08FB1C}, {2, 4, 0x004000}, {6, 4, 0x48BB5C}, {4, 4, 0x08BB1C},
    };
    const std::string protocol = dir_ + "/protocol.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mix " << int{c.mix} << " background " << c.background);
        rt::close(rt::kProtocolUnit);
        std::filesystem::remove(protocol);
        ASSERT_EQ(rt::open(rt::kProtocolUnit, protocol), 0);
        ASSERT_NO_FATAL_FAILURE(start_page(24, 0, 1.0f, false, c.mix, c.background));
        // The second page holds the drawing: the mode is set again there.
        ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
        ASSERT_EQ(DRU_BL_END(), 0);
        ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
        DRU_PEN(int16_t{5});
        DRU_PKT(20, 50, 0);
        DRU_PKT(180, 50, 1);
        DRU_RECT(20, 20, 10, 10, 4);
        const std::string both = finish();
        const std::string second = both.substr(both.size() / 2);
        // The line's pixels in column 100 around device row 48, off the page's ground.
        const uint32_t ground = c.background == 1 ? 0xFFFFFFu : 0x404040u;
        uint32_t line_pixel = ground;
        for (int32_t row = 44; row <= 52 && line_pixel == ground; ++row) line_pixel = pixel(second, 100, row);
        EXPECT_EQ(line_pixel, c.drawn) << "the line";
        EXPECT_EQ(pixel(second, 25, 73), c.drawn) << "the rectangle";
        rt::close(rt::kProtocolUnit);
        const std::string trace = profile_fixture::read_all(protocol);
        EXPECT_EQ(trace.find("ltiger Mix-Modus. Default wird benutzt.") != std::string::npos, c.mix > 7) << trace;
        ASSERT_EQ(rt::open(rt::kProtocolUnit, protocol), 0);
    }
    ASSERT_NO_FATAL_FAILURE(start_page(24));
    DRU_PEN(int16_t{5});
    DRU_PKT(20, 50, 0);
    DRU_PKT(180, 50, 1);
    const std::string plain = finish();
    uint32_t line_pixel = 0xFFFFFFu;
    for (int32_t row = 44; row <= 52 && line_pixel == 0xFFFFFFu; ++row) line_pixel = pixel(plain, 100, row);
    EXPECT_EQ(line_pixel, 0x08FB1Cu);
}

// The print palette: a description's colours, else the default ones.
TEST_F(BitmapPageTest, PaletteFromADescriptionOrTheDefault) {
    struct Case {
        bool described;
        uint32_t colour_0, colour_1;
    } cases[] = {{true, 0x0A141E, 0xC8C8C8}, {false, 0x000000, 0x0000AB}};
    for (const Case& c : cases) {
        start_page(24);
        uint8_t description[4 + 2 * 4] = {0x00, 0x03, 2, 0, 10, 20, 30, 0, 200, 200, 200, 0};
        const velk::addr32_t at = c.described ? velk::to_addr(description) : velk::addr32_t{0};
        EXPECT_EQ(DRU_CREATEPAL(at), 1);
        DRU_RECT(10, 50, 20, 20, 0);
        DRU_RECT(50, 50, 20, 20, 1);
        const std::string bmp = finish();
        EXPECT_EQ(pixel(bmp, 20, 40), c.colour_0);
        EXPECT_EQ(pixel(bmp, 60, 40), c.colour_1);
    }
}

// List text: single-line box characters become lines, the signs code page
// 850 lacks keep their old glyphs, a whole string leaves the cursor.
TEST_F(GdiprnTest, ListTextDrawsBoxCharactersAsLines) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    ASSERT_EQ(start(request(1)), 0);
    DRU_NEWPAGE();
    const int32_t job = gdiprn::job_handle();
    struct Case {
        const char* what;
        std::string text;
        int16_t whole;
        int calls;
    } cases[] = {
        {"plain text is one run", "Punkt 1001", 0, 1},
        {"a frame: runs, two lines for the cross, one for the bar",
         "A\xC5\xC4"
         "B",
         0, 5},
        {"alpha in its old glyph between runs", "x=\xE0+1", 0, 3},
        {"a whole string is one text",
         "A\xC5\xC4"
         "B",
         1, 1},
    };
    for (const Case& c : cases) {
        const int before = std::max(0, plat::print::page_calls(job));
        const auto n = static_cast<int16_t>(c.text.size());
        DRU_TEXT(int16_t{1}, c.whole, c.text.data(), n, int16_t{0}, int16_t{0}, n);
        EXPECT_EQ(plat::print::page_calls(job) - before, c.calls) << c.what;
    }
    // A bitmap file at text cells; none without an output context.
    const std::string bmp = [] {
        std::string b(54 + 4 * 2, '\0');
        auto* p = reinterpret_cast<uint8_t*>(b.data());
        p[0] = 'B';
        p[1] = 'M';
        velk::put_le32(p + 10, 54);
        velk::put_le32(p + 14, 40);
        velk::put_le32(p + 18, 1);
        velk::put_le32(p + 22, 2);
        velk::put_le16(p + 26, 1);
        velk::put_le16(p + 28, 24);
        return b;
    }();
    std::ofstream(dir_ + "/LOGO.BMP", std::ios::binary) << bmp;
    const std::string name = "LOGO.BMP";
    EXPECT_EQ(DRU_BMP_ZS(name.data(), 8, 2, 3, 4, 2), 0);
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_EQ(DRU_BMP_ZS(name.data(), 8, 2, 3, 4, 2), -1);
    const std::vector<std::string> want = {"Punkt 1001",
                                           "A",
                                           "B",
                                           "x=",
                                           "+1",
                                           "A\xC5\xC4"
                                           "B"};
    std::vector<std::string> texts;
    for (const std::string& t : plat::print::last_texts())
        if (!t.empty()) texts.push_back(t);
    EXPECT_EQ(texts, want);
}

}  // namespace

namespace {

// Records of an enhanced metafile: type, size and where the record starts.
struct EmfRecord {
    uint32_t type, size;
    size_t at;
};
std::vector<EmfRecord> emf_records(const std::string& emf) {
    std::vector<EmfRecord> out;
    const auto* p = reinterpret_cast<const uint8_t*>(emf.data());
    for (size_t at = 0; at + 8 <= emf.size();) {
        const uint32_t size = velk::get_le32(p + at + 4);
        out.push_back({velk::get_le32(p + at), size, at});
        if (size < 8 || size % 4 != 0) break;
        at += size;
    }
    return out;
}

// A metafile job: one file whose records add up to it, with the drawing.
TEST_F(GdiprnTest, MetafileJobWritesOneEnhancedMetafile) {
    std::vector<uint8_t> req = request(-2);
    std::memcpy(req.data() + gdiprn::kRequestFile, "PLAN.EMF", 8);
    velk::put_le16(req.data() + gdiprn::kRequestPens + 12 * 2 + 4, 200);  // pen 3 blue
    ASSERT_EQ(start(req, 0), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
    DRU_PEN(3);
    DRU_PKT(0, 0, 0);
    DRU_PKT(100, 50, 1);
    DRU_PKT(200, 0, 1);
    DRU_PKT(10, 10, 10);
    DRU_PKT(50, 10, 11);
    DRU_PKT(50, 40, 12);
    EXPECT_EQ(DRU_COLR(300, 100, 40, 40, 255, 0, 0), 0);
    ASSERT_EQ(DRU_BL_END(), 0);
    ASSERT_EQ(DRU_END(), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    const std::string emf = profile_fixture::read_all(dir_ + "/PLAN.EMF");
    ASSERT_GT(emf.size(), 108u);
    const auto* p = reinterpret_cast<const uint8_t*>(emf.data());
    EXPECT_EQ(velk::get_le32(p), 1u);
    EXPECT_EQ(velk::get_le32(p + 40), 0x464D4520u);  // " EMF"
    EXPECT_EQ(velk::get_le32(p + 48), emf.size());
    const std::vector<EmfRecord> records = emf_records(emf);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().at + records.back().size, emf.size());
    EXPECT_EQ(records.back().type, 14u);  // end of file
    EXPECT_EQ(velk::get_le32(p + 52), records.size());
    // The description: the program's mark, then the document from its eighth character.
    const uint32_t chars = velk::get_le32(p + 60), offset = velk::get_le32(p + 64);
    std::string description;
    for (uint32_t i = 0; i < chars; ++i) description.push_back(static_cast<char>(p[offset + 2 * i]));
    EXPECT_EQ(description, std::string("VELKOR VELKPLOT 7.5\0TEST\0\0", 26));
    // The polyline in device pixels (y up from the page's bottom at 590),
    // the filled triangle and the colour rectangle.
    int lines = 0, polygons = 0, images = 0;
    for (const EmfRecord& r : records) {
        if (r.type == 87) {
            ++lines;
            EXPECT_EQ(velk::get_le32(p + r.at + 24), 3u);
            EXPECT_EQ(velk::get_i16(p + r.at + 28), 0);
            EXPECT_EQ(velk::get_i16(p + r.at + 30), 590);
            EXPECT_EQ(velk::get_i16(p + r.at + 32), 100);
            EXPECT_EQ(velk::get_i16(p + r.at + 34), 540);
        }
        polygons += r.type == 86;
        if (r.type == 81) {
            ++images;
            // The colour rectangle's stretch mode (colour on colour) set before it.
            const EmfRecord& mode = (&r)[-1];
            EXPECT_EQ(mode.type, 21u);
            EXPECT_EQ(velk::get_le32(p + mode.at + 8), 3u);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(polygons, 1);
    EXPECT_EQ(images, 1);
}

TEST_F(GdiprnTest, MetafileThatCannotBeWrittenLeavesNoFile) {
    std::vector<uint8_t> req = request(-2);
    std::memcpy(req.data() + gdiprn::kRequestFile, "FEHLT\\P.EMF", 11);  // no such folder
    EXPECT_EQ(start(req, 0), -2720);
    EXPECT_EQ(shown(6303), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    std::memcpy(req.data() + gdiprn::kRequestFile, "PLAN.EMF\0\0\0", 11);
    ASSERT_EQ(start(req, 0), 0);
    ASSERT_EQ(DRU_BL_INI(1, 10.0f, 5.0f, 1.0f), 0);
    DRU_PKT(0, 0, 0);
    DRU_PKT(100, 50, 1);
    ASSERT_EQ(DRU_BL_END(), 0);
    plat::io_fail_arm(1, plat::IoFault::kShortWrite);
    EXPECT_EQ(DRU_END(), -1);
    plat::io_fail_disarm();
    EXPECT_EQ(shown(6304), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/PLAN.EMF"));
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string().rfind("VEMF", 0), 0u) << e.path();  // no new file left
}

// A list job and a drawing job (points, a polygon and a clip region) with
// each allocation refused in turn: no call is caught by its guard, and a
// job that lost a line, a point or its clip on the way ends with -1 and
// leaves no PDF; one that ends with 0 printed every line (memory refused
// while the PDF is written is the print device's to answer).
TEST_F(GdiprnTest, AJobThatLostACallToRefusedMemoryEndsAsFailed) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    const std::vector<std::string> lines = {"Zeile eins", "Zeile zwei \xC4\xC4", "Zeile drei"};
    struct Job {
        const char* what;
        int16_t mode;
        std::function<bool()> calls;  // false: a call answered that memory was refused
    } jobs[] = {
        {"list", 1,
         [&] {
             DRU_NEWPAGE();
             bool whole = true;
             for (const std::string& l : lines) {
                 const auto n = static_cast<int16_t>(l.size());
                 whole &= DRU_TEXT(int16_t{1}, int16_t{0}, l.data(), n, int16_t{0}, int16_t{0}, n) == 0;
             }
             return whole;
         }},
        {"drawing", 0,
         [] {
             bool whole = DRU_BL_INI(1, 10.0f, 5.0f, 1.0f) == 0;
             int32_t clip[10] = {10, 10, 300, 10, 300, 200, 10, 200, 10, 10};
             whole &= DRU_CLIPPOL(1, clip, 5) == 0;
             DRU_PEN(int16_t{2});
             for (int32_t i = 0; i < 20; ++i) whole &= DRU_PKT(5 * i, 100 + i % 3, i == 0 ? 0 : 1) == 0;
             whole &= DRU_PKT(50, 50, 10) == 0 && DRU_PKT(90, 50, 11) == 0 && DRU_PKT(70, 80, 12) == 0;
             whole &= DRU_CLIPSET(2) == 0;
             return DRU_BL_END() == 0 && whole;
         }},
    };
    const std::vector<uint8_t> req = request(1);
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        int16_t started = 0, ended = 0;
        bool whole = false;
        plat_test::allocation_walk(
            [&] {
                gdiprn::reset_device();
                plat::print::print_reset();
                CNF_RESET();
                for (const std::string& f : pdfs()) std::filesystem::remove(f);
                started = ended = -9;
                whole = false;
            },
            [&] {
                started = start(req, job.mode);
                if (started != 0) return int64_t{started};
                whole = job.calls();
                ended = DRU_END();
                return int64_t{ended};
            },
            [&](const plat_test::AllocStep& step, int64_t) {
                if (step.guarded > 0) {
                    EXPECT_NE(std::string(velk::guard_last_routine()).rfind("DRU_", 0), 0u)
                        << velk::guard_last_routine();
                }
                if (started == 0 && !whole) {
                    EXPECT_EQ(ended, -1) << "a call was lost";
                    EXPECT_TRUE(pdfs().empty()) << "no PDF stands for the job";
                }
                if (ended == 0) {
                    EXPECT_EQ(pdfs().size(), 1u);
                    if (job.mode != 0) {
                        EXPECT_EQ(plat::print::last_texts().size(), lines.size());
                    }
                }
                if (DRU_JOBRUNNING() != 0) DRU_END();
                if (DRU_JOBRUNNING() != 0) DRU_CLOSEPROF();
            });
    }
}

// The start of a list job with each allocation refused in turn: no
// exception leaves it, and a start refused for want of memory answers
// -2800 with no job left running; one that met no refusal has started.
TEST_F(GdiprnTest, ListJobStartAnswersRefusedMemory) {
    empty_store();
    ASSERT_EQ(add_profile(ProfileSpec{}), 1);
    const std::vector<uint8_t> req = request(1);
    // The configuration file is read anew for each step: memory refused
    // inside its own write of the last profile leaves its reader failing.
    plat_test::allocation_walk(
        [&] {
            gdiprn::reset_device();
            CNF_RESET();
        },
        [&] { return int64_t{start(req)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                EXPECT_NE(std::string(velk::guard_last_routine()).rfind("DRU_", 0), 0u) << velk::guard_last_routine();
            }
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            if (result == -2800) {
                EXPECT_EQ(DRU_JOBRUNNING(), 0);
            }
            // A start refused otherwise keeps the printer open
            // until the end reports it.
            if (DRU_JOBRUNNING() != 0) DRU_END();
            if (DRU_JOBRUNNING() != 0) DRU_CLOSEPROF();
        });
}

}  // namespace
