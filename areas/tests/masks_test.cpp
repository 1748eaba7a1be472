// The area masks driven as a user would: cancelling keeps the computation
// record, the reduced fields of host kind 1, the name check of a change,
// the description mask, the rounding mask and the area display table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/store_fixture.h"
#include "block/heap.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tbx/tbx.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/messages.h"

namespace {

using dialog_test::Seen;
using dialog_test::steps;
using store_test::StoreTest;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;

// An area record (400 bytes) with its name, computed and target area.
std::vector<uint8_t> area(const std::string& name, double computed = 0.0, double target = 0.0) {
    std::vector<uint8_t> r(400, 0);
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    std::memset(r.data() + 44, ' ', 240);
    velk::put_f64(&r[18], computed);
    velk::put_f64(&r[26], computed);
    velk::put_f64(&r[36], target);
    velk::put_le16(&r[14], 1);
    velk::put_le16(&r[286], 1);
    return r;
}

bool any_row_has(const Seen& s, const std::string& text) {
    for (const std::string& row : s.rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}
bool seen_text(const std::string& text) {
    for (const Seen& s : dialog_test::seen())
        if (any_row_has(s, text)) return true;
    return false;
}

class AreaMasks : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The area data mask has 25 rows: its framed window needs a screen
        // of 27 rows, which the usual 25-row screen of the tests cuts short
        // (its buttons on row 23 would lie below the window).
        geometry_.rows = 30;
        geometry_.client_height = 480;
        BFINI(k0, k0);
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        ASSERT_GT(SWIND(k0, k0, int16_t{30}, int16_t{80}, k1, screen::kOptNoSave), 0);
        flaeche::state_reset();
        flaeche::ui_reset();
    }
    void TearDown() override {
        if (names_ > 0) STB_ZU(k0, names_);
        StoreTest::TearDown();
    }
    // The data file opened by the area management, with ACKER and WIESE
    // in its stored name table; `file` and `areas` are the loaded handles.
    static void two_areas_stored(int16_t& file, int16_t& areas) {
        int16_t st = -9;
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file);
        FLB_Z_FLTAB(k1, areas);
        for (const char* n : {"ACKER", "WIESE"}) {
            std::vector<uint8_t> r = area(n, 10.0);
            ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(r.data())), 0);
        }
        ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    }
    // A click on the shown window's "OK".
    static void click_ok(const Seen& s) {
        for (int r = -1; r <= s.height; ++r)
            if (s.row(r).find("OK") != std::string::npos) return click_label(s, r, "OK");
        ADD_FAILURE() << "no OK";
        press(plat::Key::kEscape);
    }
    // The area name table with areas of these names.
    int16_t names(const std::vector<std::string>& list) {
        names_ = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
        for (const std::string& n : list) {
            std::vector<uint8_t> r = area(n, 10.0);
            EXPECT_GT(STB_SHR(names_, k0, velk::to_addr(r.data())), 0);
        }
        return names_;
    }
    static void press(plat::Key key) { post_key(key); }
    // Esc for every wait the test did not plan, so that a failing test
    // ends instead of waiting for a key.
    static void guard() {
        for (int i = 0; i < 8; ++i) steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    }
    static size_t left() { return steps().size() >= 8 ? steps().size() - 8 : steps().size(); }
    static void dump() {
        for (const Seen& s : dialog_test::seen()) {
            std::string all;
            for (const std::string& r : s.rows) all += r + "\n";
            ADD_FAILURE() << all;
        }
    }
    int16_t names_ = 0;
};

TEST_F(AreaMasks, CancelKeepsRecordAfterPreviewAndTargetZeroIsNotUsed) {
    std::vector<uint8_t> a = area("GARTEN", 120.0, 0.0);
    velk::put_le16(&a[34], 1);  // stored as using the target
    uint8_t ber[420];
    std::memset(ber, 0x5A, sizeof ber);
    int16_t st = -9;
    FLB_FLBER_DAT(k2, k2, ber, a.data(), st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(velk::get_f64(ber + 50), 0.0) << "no target, no difference";
    EXPECT_EQ(velk::get_i16(ber + 20), 0) << "a target of 0 is never used";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ber + 318), 100), std::string(100, ' '));
    std::vector<uint8_t> before(ber, ber + 420);

    const int16_t mask = FLB_FLBER_AUF(k0, k2, ber);
    ASSERT_GT(mask, 0);
    steps().push_back([](const Seen& s) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find("Druckvorschau") != std::string::npos) return click_label(s, r, "Druckvorschau");
        ADD_FAILURE() << "no preview button";
    });
    steps().push_back([](const Seen&) { press(plat::Key::kEnter); });  // the message of the preview
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    guard();
    int16_t changed = 9;
    const int16_t computation = 1;
    EXPECT_EQ(FLB_FLBER_BEARB(k0, k2, ber, computation, mask, changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(FLB_FLBER_ZU(k0, mask), 0);
    EXPECT_EQ(std::vector<uint8_t>(ber, ber + 420), before);
    EXPECT_EQ(left(), 0u);
    if (HasFailure()) dump();
}

TEST_F(AreaMasks, HostKindOneLeavesReducedFieldsEmptyAndKeepsNumbers) {
    std::vector<uint8_t> a = area("GARTEN", 120.0, 0.0);
    for (const int16_t kind : {k1, k2}) {
        uint8_t ber[420] = {};
        int16_t st = -9;
        FLB_FLBER_DAT(k2, kind, ber, a.data(), st);
        const int16_t mask = FLB_FLBER_AUF(k0, kind, ber);
        ASSERT_GT(mask, 0);
        int16_t z = 0;
        auto width = [&](int16_t field) { return MSK_FCALL(velk::msg::kFldWidth, field, &z, &z, mask); };
        EXPECT_EQ(width(5), 0) << "kind " << kind << ": the label gets no object";
        if (kind == 1)
            EXPECT_EQ(width(6), 0);
        else
            EXPECT_EQ(width(6), 14);
        EXPECT_GT(width(7), 0) << "the description button keeps field 7";
        EXPECT_EQ(FLB_FLBER_ZU(k0, mask), 0);
    }
    uint8_t ber[420] = {};
    EXPECT_EQ(FLB_FLBER_AUF(k0, int16_t{3}, ber), -1);
    EXPECT_EQ(FLB_FLBER_AUF(k1, k1, ber), -1);
}

TEST_F(AreaMasks, ChangeRefusesAnotherAreasNameAndPassesItsOwn) {
    // The change takes the area out of the name table while it is edited.
    const int16_t table = names({"ACKER"});
    std::vector<uint8_t> a = area("WIESE", 10.0);
    uint8_t ber[420] = {};
    int16_t st = -9;
    FLB_FLDAT_DAT(k0, k2, ber, a.data(), st);
    velk::put_le16(ber, static_cast<uint16_t>(table));
    const int16_t mask = FLB_FLDAT_AUF(k2, k2, ber);
    ASSERT_GT(mask, 0);
    int16_t z = 0, field = 1;
    EXPECT_EQ(MSK_FCALL(velk::msg::kFldCheck, field, &z, &field, mask), 0) << "its own name passes";
    std::memcpy(ber + 4, "ACKER", 5);
    EXPECT_EQ(MSK_FCALL(velk::msg::kFldLeave, field, &z, &field, mask) & 0x80, 0)
        << "a field the user did not change is left unchecked";
    steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
    guard();
    EXPECT_EQ(MSK_FCALL(velk::msg::kFldCheck, field, &z, &field, mask), 9) << "OK checks it";
    EXPECT_TRUE(seen_text("\"ACKER\" ist schon vorhanden!"));
    std::memset(ber + 4, ' ', 14);
    steps().clear();
    steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
    guard();
    EXPECT_EQ(MSK_FCALL(velk::msg::kFldCheck, field, &z, &field, mask), 9) << "a blank name";
    EXPECT_TRUE(seen_text("eindeutigen Namen"));
    steps().clear();
    FLB_FLDAT_ZU(k0, mask);
}

TEST_F(AreaMasks, RoundingMaskEscKeepsWordsEnterTakesThem) {
    int16_t words[6] = {9, 9, 9, 1, 1, 1};
    int16_t mask = FLB_RUND_MSK(k0, k2, words);
    ASSERT_GT(mask, 0);
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(any_row_has(s, "Koordinaten runden auf"));
        EXPECT_TRUE(any_row_has(s, "keine Rundung"));
        post_key(plat::Key::kDown);
    });
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    guard();
    int16_t changed = 9;
    EXPECT_EQ(FLB_RUND_BEARB(k0, k2, words, mask, changed), 0);
    FLB_RUND_ZU(k0, mask);
    EXPECT_EQ(changed, 0);
    const int16_t same[6] = {9, 9, 9, 1, 1, 1};
    EXPECT_EQ(std::memcmp(words, same, sizeof same), 0);
}

TEST_F(AreaMasks, DisplayTableHeightFollowsAreaCount) {
    for (const int n : {3, 30}) {
        std::vector<std::string> list;
        for (int i = 0; i < n; ++i) list.push_back("F" + std::to_string(100 + i));
        const int16_t table = names(list);
        int16_t height = 0;
        steps().push_back([&](const Seen&) {
            // The table window: the tallest one on the screen.
            for (int16_t i = 1; i <= screen::window_count(); ++i) {
                const WindowRecord& w = *screen::window_at(i);
                if (w.bottom - w.top > height && w.bottom - w.top < 25) height = static_cast<int16_t>(w.bottom - w.top);
            }
            press(plat::Key::kEscape);
        });
        guard();
        EXPECT_EQ(FLB_FLWAHL_TAB(k0, k2, table), 0) << "left by Esc";
        steps().clear();
        EXPECT_EQ(height, n == 3 ? 12 : 22) << n << " areas: rows and frame";
        STB_ZU(k0, names_);
        names_ = 0;
    }
    const int16_t empty = names({});
    EXPECT_EQ(FLB_FLWAHL_TAB(k0, k2, empty), -2);
}

// "Flächenberech" of the site plan's drawing menu, outside the area
// management: in the display table "Bearbeiten" opens the area, whose
// "Teilflächen" lists its partial areas from the area file. Afterwards the
// module holds no file or table again, and the file is closed.
TEST_F(AreaMasks, DisplayTableEditsAnAreaAndListsItsPartialAreas) {
    const char name[] = "FLB_DAT.TBX";
    int16_t file = FLB_TBX_NEU(k0, name, 11, k0);
    ASSERT_GT(file, 0);
    const int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    ASSERT_GT(parts, 0);
    for (const char* n : {"P1", "P2"}) {
        std::vector<uint8_t> r(400, 0);
        velk::set_field(reinterpret_cast<char*>(r.data()), 14, n);
        velk::put_le16(&r[14], 1);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    STB_ZU(k0, parts);
    const int16_t areas = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
    for (const char* n : {"ACKER", "WIESE"}) {
        std::vector<uint8_t> r = area(n, 100.0);
        if (n[0] == 'A') velk::put_le16(&r[288], static_cast<uint16_t>(key));
        ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(r.data())), 0);
    }
    ASSERT_EQ(FLB_FLSTB_SHR(k0, file, areas), 0);
    STB_ZU(k0, areas);
    ASSERT_EQ(FLB_TBX_ZU(k0, file, name, 11), 0);

    const auto click = [](const Seen& s, const std::string& label) {
        for (int r = -1; r <= s.height; ++r)
            if (s.row(r).find(label) != std::string::npos) return click_label(s, r, label);
        ADD_FAILURE() << "no " << label;
    };
    std::vector<std::string> listed;
    steps().push_back([&](const Seen& s) { click(s, "Bearbeiten"); });
    steps().push_back([&](const Seen& s) { click(s, "Teilfl"); });
    steps().push_back([&](const Seen& s) {
        for (int r = 0; r < s.height; ++r) listed.push_back(s.row(r));
        press(plat::Key::kEscape);
    });
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });  // the area's mask
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });  // the display table
    guard();
    int16_t answer = 9;
    FLB_ZEICH(int16_t{125}, answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(left(), 0u);
    const auto holds = [&listed](const std::string& text) {
        for (const std::string& row : listed)
            if (row.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(holds("P1") && holds("P2")) << testing::PrintToString(listed);
    EXPECT_FALSE(holds("WIESE"));
    int16_t held = 9;
    FLB_Z_DATEI(k1, held);
    EXPECT_EQ(held, 0);
    FLB_Z_FLTAB(k1, held);
    EXPECT_EQ(held, 0);
    file = FLB_TBX_AUF(k0, name, 11);
    EXPECT_GT(file, 0) << "closed, so it opens again";
    if (file > 0) FLB_TBX_ZU(k0, file, name, 11);
    if (HasFailure()) dump();
}

// The pick table of the partial areas shows the columns of their
// selection table: valid value, sign, compute mark and absolute value.
TEST_F(AreaMasks, PartialAreaPickTableShowsTheSelectionColumns) {
    const int16_t parts = names({"P1", "P2"});
    std::vector<std::string> missing;
    steps().push_back([&](const Seen& s) {
        for (const char* heading : {"Name", "Sollfl", "ltig", "VZ", "ber.", "Abs.", "Kode"})
            if (!any_row_has(s, heading)) missing.push_back(heading);
        press(plat::Key::kEscape);
    });
    guard();
    int16_t part = 0;
    EXPECT_EQ(FLB_TF_TABWAHL(k0, k2, parts, part), 0) << "left by Esc";
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}

TEST_F(AreaMasks, DisplayTableToggleTwiceRestoresTheSwitch) {
    const int16_t table = names({"ACKER", "WIESE"});
    auto draw_flag = [table] {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(table, k1, velk::to_addr(r)), 0);
        return velk::get_i16(r + 286);
    };
    std::vector<int16_t> flags;
    steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
    steps().push_back([&](const Seen&) {
        flags.push_back(draw_flag());
        press(plat::Key::kEnter);
    });
    steps().push_back([&](const Seen&) {
        flags.push_back(draw_flag());
        press(plat::Key::kEscape);
    });
    bool asked = false;
    steps().push_back([&](const Seen& s) {
        asked = any_row_has(s, "verwerfen?");
        post_key(plat::Key::kNone, 'j');
    });
    guard();
    EXPECT_EQ(FLB_FLWAHL_TAB(k0, k2, table), 0);
    EXPECT_TRUE(asked) << "the changed table asks before it is left by Esc";
    EXPECT_EQ(flags, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(draw_flag(), 1);
}

TEST_F(AreaMasks, BatchOfPartialAreasCancelledLeavesTableAndOkWritesIt) {
    // Target-only partial areas: the run needs no line.
    int16_t words[6] = {9, 9, 9, 1, 1, 1};
    FLB_Z_RUND(k2, words);
    const int16_t parts = names({"P1", "P2"});
    for (int16_t i = 1; i <= 2; ++i) {
        uint8_t r[400] = {};
        ASSERT_GT(STB_LES(parts, i, velk::to_addr(r)), 0);
        velk::put_le16(r + 16, 1);  // to compute
        velk::put_f64(r + 36, 50.0 * i);
        ASSERT_GE(STB_SHR(parts, i, velk::to_addr(r)), 0);
    }
    auto bytes = [parts] {
        std::vector<uint8_t> all;
        for (int16_t i = 1; i <= 2; ++i) {
            uint8_t r[400] = {};
            EXPECT_GT(STB_LES(parts, i, velk::to_addr(r)), 0);
            all.insert(all.end(), r, r + 400);
        }
        return all;
    };
    const std::vector<uint8_t> before = bytes();
    bool sum_shown = false;
    steps().push_back([&](const Seen& s) {
        sum_shown = any_row_has(s, "150.000");
        press(plat::Key::kEscape);
    });
    guard();
    int16_t status = -9;
    const int16_t file = 1;
    FLB_TF_STAPBER(k0, k2, file, parts, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sum_shown) << "the sum of both targets";
    EXPECT_EQ(bytes(), before);
    steps().clear();
    steps().push_back([](const Seen& s) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
        press(plat::Key::kEnter);
    });
    guard();
    FLB_TF_STAPBER(k0, k2, file, parts, status);
    EXPECT_EQ(status, 1) << "written back";
    uint8_t r[400] = {};
    ASSERT_GT(STB_LES(parts, k1, velk::to_addr(r)), 0);
    EXPECT_EQ(velk::get_f64(r + 36), 50.0);
    steps().clear();
}

TEST_F(AreaMasks, ComputedAreaStoredOnOkWithTheSumOfItsPartialAreas) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    ASSERT_GT(file, 0);
    ASSERT_GT(areas, 0);
    // Target-only partial areas: 40 added, 15 deducted.
    const int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    ASSERT_GT(parts, 0);
    for (const auto& [name, sign, target] : {std::tuple{"P1", 1, 40.0}, std::tuple{"P2", 0, 15.0}}) {
        std::vector<uint8_t> r = area(name);
        velk::put_le16(&r[14], static_cast<uint16_t>(sign));
        velk::put_le16(&r[16], 1);
        velk::put_f64(&r[36], target);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    std::vector<uint8_t> hof = area("HOF");
    velk::put_le16(&hof[288], static_cast<uint16_t>(key));
    ASSERT_EQ(STB_SHR(areas, k0, velk::to_addr(hof.data())), 1);
    int16_t p = parts, one = 1;
    FLB_Z_TFTAB(k2, p);
    FLB_Z_AKTFL(k2, one);
    bool shown = false;
    steps().push_back([&](const Seen& s) {
        shown = any_row_has(s, "25.000");
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
        press(plat::Key::kEnter);
    });
    guard();
    FLB_FL_BER1(k0, k2, file, k1, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(shown) << "the result mask shows the sum";
    steps().clear();
    // Stored: the area in the name table of the file.
    const int16_t stored = FLB_FLSTB_LES(k0, file);
    ASSERT_GT(stored, 0);
    uint8_t r[400] = {};
    ASSERT_GT(STB_LES(stored, k1, velk::to_addr(r)), 0);
    EXPECT_EQ(velk::get_f64(r + 18), 25.0);
    STB_ZU(k0, stored);
    FLB_DAT_ZU(k0, k2, st);
    EXPECT_EQ(st, 0);
}

TEST_F(AreaMasks, ChangeCancelledKeepsTheAreaCurrentInItsPlace) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    for (const char* name : {"ACKER", "MOOR", "WIESE"}) {
        std::vector<uint8_t> r = area(name);
        ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(r.data())), 0);
    }
    auto name_at = [&](int16_t entry) {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(areas, entry, velk::to_addr(r)), 0);
        return std::string(reinterpret_cast<char*>(r), 14);
    };
    // Esc: the area is back in its place, current, as it was.
    int16_t current = 2;
    steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    guard();
    FLB_FL_AEND1(k0, k2, file, current, st);
    steps().clear();
    EXPECT_EQ(st, 0);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(name_at(2).substr(0, 4), "MOOR");
    EXPECT_EQ(STB_INFO(areas, int16_t{7}), 3);
    FLB_DAT_ZU(k0, k2, st);
}

// The changed area's name table cannot be written (the data file's write
// fails): the area stays under its old name with its old values, in
// memory as on the file, the user is told, and the other areas are left
// as they were. Typed again with the file writable, the change is stored.
TEST_F(AreaMasks, ChangeThatCannotBeStoredKeepsTheAreaAsItWas) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    const std::vector<std::pair<std::string, double>> stock{{"ACKER", 11.0}, {"MOOR", 22.0}, {"WIESE", 33.0}};
    for (const auto& [name, target] : stock) {
        std::vector<uint8_t> r = area(name, 10.0, target);
        ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(r.data())), 0);
    }
    ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    auto entries = [](int16_t table) {
        std::vector<std::pair<std::string, double>> out;
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int16_t i = 1; i <= n; ++i) {
            uint8_t r[400] = {};
            EXPECT_GT(STB_LES(table, i, velk::to_addr(r)), 0);
            std::string name(reinterpret_cast<char*>(r), 14);
            out.emplace_back(name.substr(0, name.find_last_not_of(' ') + 1), velk::get_f64(r + 36));
        }
        return out;
    };
    auto on_file = [&] {
        const int16_t stored = FLB_FLSTB_LES(k0, file);
        EXPECT_GT(stored, 0);
        auto out = entries(stored);
        STB_ZU(k0, stored);
        return out;
    };
    // In the mask of MOOR: the name typed over with ZAUN, the target
    // with 55, OK clicked.
    bool mask_shown = false, typed_shown = false;
    auto change = [&] {
        steps().push_back([&](const Seen& s) {
            mask_shown = any_row_has(s, "MOOR");
            post_key(plat::Key::kNone, 'Z');
        });
        for (const char c : std::string("AUN")) steps().push_back([c](const Seen&) { post_key(plat::Key::kNone, c); });
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        steps().push_back([](const Seen&) { post_key(plat::Key::kNone, '5'); });
        steps().push_back([](const Seen&) { post_key(plat::Key::kNone, '5'); });
        steps().push_back([&](const Seen& s) {
            typed_shown = any_row_has(s, "ZAUN") && any_row_has(s, "55");
            for (int r = -1; r <= s.height; ++r)
                if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
            ADD_FAILURE() << "no OK button";
            press(plat::Key::kEscape);
        });
    };
    change();
    bool told = false;
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"ZAUN\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {}, code = 5, current = 2, part = 0;
    request[2] = 23801;
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_FL_AEND(k0, k2, request, code, file, current, part, st);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(fired) << "the name table was to be written";
    EXPECT_TRUE(mask_shown);
    EXPECT_TRUE(typed_shown);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    EXPECT_EQ(entries(areas), stock) << "MOOR as it was, the others untouched";
    EXPECT_EQ(current, 2) << "MOOR still current";
    EXPECT_EQ(on_file(), stock);

    // Typed again with the file writable: stored, in memory and on the file.
    mask_shown = typed_shown = false;
    change();
    guard();
    FLB_FL_AEND1(k0, k2, file, current, st);
    steps().clear();
    EXPECT_TRUE(mask_shown);
    EXPECT_EQ(st, 0);
    const std::vector<std::pair<std::string, double>> changed{{"ACKER", 11.0}, {"WIESE", 33.0}, {"ZAUN", 55.0}};
    EXPECT_EQ(entries(areas), changed);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(on_file(), changed);
    FLB_DAT_ZU(k0, k2, st);
}

// A changed partial area whose table cannot be written (the data file's
// write fails): it stays under its old name with its old target, in
// memory as on the file, current, and the user is told; the other partial
// area is left as it was. Typed again with the file writable, it is
// stored.
TEST_F(AreaMasks, PartialAreaChangeThatCannotBeStoredKeepsItAsItWas) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    ASSERT_GT(parts, 0);
    const std::vector<std::pair<std::string, double>> stock{{"P1", 40.0}, {"P2", 15.0}};
    for (const auto& [name, target] : stock) {
        std::vector<uint8_t> r = area(name);
        velk::put_f64(&r[36], target);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    std::vector<uint8_t> hof = area("HOF");
    velk::put_le16(&hof[288], static_cast<uint16_t>(key));
    ASSERT_EQ(STB_SHR(areas, k0, velk::to_addr(hof.data())), 1);
    ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    int16_t p = parts, one = 1;
    FLB_Z_TFTAB(k2, p);
    FLB_Z_AKTFL(k2, one);
    FLB_Z_AKTTF(k2, one);
    auto entries = [](int16_t table) {
        std::vector<std::pair<std::string, double>> out;
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int16_t i = 1; i <= n; ++i) {
            uint8_t r[400] = {};
            EXPECT_GT(STB_LES(table, i, velk::to_addr(r)), 0);
            std::string name(reinterpret_cast<char*>(r), 14);
            out.emplace_back(name.substr(0, name.find_last_not_of(' ') + 1), velk::get_f64(r + 36));
        }
        return out;
    };
    auto on_file = [&] {
        const int16_t stored = FLB_TFSTB_LES(k0, file, key);
        EXPECT_GT(stored, 0);
        auto out = entries(stored);
        STB_ZU(k0, stored);
        return out;
    };
    // In the mask of the partial area shown: the name typed over with
    // Z and the digit, the target with two of them, OK clicked.
    bool mask_shown = false, typed_shown = false;
    auto change = [&](const std::string& shown, char digit) {
        steps().push_back([&, shown](const Seen& s) {
            mask_shown = any_row_has(s, shown);
            post_key(plat::Key::kNone, 'Z');
        });
        steps().push_back([digit](const Seen&) { post_key(plat::Key::kNone, digit); });
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        steps().push_back([](const Seen&) { press(plat::Key::kTab); });
        steps().push_back([digit](const Seen&) { post_key(plat::Key::kNone, digit); });
        steps().push_back([digit](const Seen&) { post_key(plat::Key::kNone, digit); });
        steps().push_back([&, digit](const Seen& s) {
            typed_shown = any_row_has(s, std::string("Z") + digit) && any_row_has(s, std::string(2, digit));
            for (int r = -1; r <= s.height; ++r)
                if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
            ADD_FAILURE() << "no OK button";
            press(plat::Key::kEscape);
        });
    };
    change("P1", '7');
    bool told = false;
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"Z7\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {}, code = 15, current = 1, part = 1;
    request[2] = 23801;
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_AEND(k0, k2, request, code, file, current, part, st);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(fired) << "the partial-area table was to be written";
    if (!told) dump();
    EXPECT_TRUE(mask_shown);
    EXPECT_TRUE(typed_shown);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    EXPECT_EQ(entries(parts), stock) << "P1 as it was, P2 untouched";
    EXPECT_EQ(part, 1) << "P1 still current";
    EXPECT_EQ(on_file(), stock);

    // Typed again with the file writable: stored, in memory and on the
    // file.
    mask_shown = typed_shown = false;
    change("P1", '7');
    guard();
    uint8_t rec[400] = {};
    ASSERT_GT(STB_LES(areas, k1, velk::to_addr(rec)), 0);
    FLB_TF_AEND1(k0, k2, request, code, file, rec, part, st);
    steps().clear();
    EXPECT_TRUE(mask_shown);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(part, 2) << "Z7 current";
    const std::vector<std::pair<std::string, double>> changed{{"P2", 15.0}, {"Z7", 77.0}};
    EXPECT_EQ(entries(parts), changed);
    EXPECT_EQ(on_file(), changed);

    // Stored, but the area's new sums cannot be written: the user is told
    // with the area's name, and the failure is the status.
    mask_shown = told = false;
    change("Z7", '8');
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"HOF\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    plat::io_fail_arm(2, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_AEND(k0, k2, request, code, file, current, part, st);
    const bool second = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(second) << "the name table was to be written";
    EXPECT_TRUE(mask_shown);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    const std::vector<std::pair<std::string, double>> stored{{"P2", 15.0}, {"Z8", 88.0}};
    EXPECT_EQ(on_file(), stored) << "the partial area itself was written";
    FLB_DAT_ZU(k0, k2, st);
}

// The areas of a loaded name table with their display switches.
std::vector<std::pair<std::string, int16_t>> switches(int16_t table) {
    std::vector<std::pair<std::string, int16_t>> out;
    const int16_t n = STB_INFO(table, int16_t{7});
    for (int16_t i = 1; i <= n; ++i) {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(table, i, velk::to_addr(r)), 0);
        std::string name(reinterpret_cast<char*>(r), 14);
        out.emplace_back(name.substr(0, name.find_last_not_of(' ') + 1), velk::get_i16(r + 286));
    }
    return out;
}

// The display table's changes cannot be written (the data file's write
// fails): the loaded name table goes back to what the file holds and the
// user is told. With the file writable the same change is stored.
TEST_F(AreaMasks, DisplayTableChangeThatCannotBeStoredIsUndoneAndTold) {
    int16_t st = -9;
    int16_t file = 0, areas = 0;
    two_areas_stored(file, areas);
    if (HasFatalFailure()) return;
    auto on_file = [&] {
        const int16_t stored = FLB_FLSTB_LES(k0, file);
        EXPECT_GT(stored, 0);
        auto out = switches(stored);
        STB_ZU(k0, stored);
        return out;
    };
    const std::vector<std::pair<std::string, int16_t>> stock{{"ACKER", 1}, {"WIESE", 1}};
    // Enter flips ACKER's switch; OK clicked.
    bool flipped_shown = false;
    auto flip = [&] {
        steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
        steps().push_back([&](const Seen& s) {
            flipped_shown = true;
            click_ok(s);
        });
    };
    flip();
    bool told = false;
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "konnten nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    uint8_t off = 0;
    FLB_MEN_FLG(k2, off);
    int16_t answer = 9;
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_ZEICH(int16_t{125}, answer);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(fired) << "the name table was to be written";
    if (!told) dump();
    EXPECT_TRUE(flipped_shown);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_EQ(switches(areas), stock) << "the loaded table as the file holds it";
    EXPECT_EQ(on_file(), stock);

    flip();
    guard();
    FLB_MEN_FLG(k2, off);
    FLB_ZEICH(int16_t{125}, answer);
    steps().clear();
    const std::vector<std::pair<std::string, int16_t>> changed{{"ACKER", 0}, {"WIESE", 1}};
    EXPECT_EQ(switches(areas), changed);
    EXPECT_EQ(on_file(), changed);
    FLB_DAT_ZU(k0, k2, st);
}

// Two refusals: the display table's change cannot be written (the data
// file's write fails), and memory is refused at each step after OK in
// turn, the taking back of the change included. The loaded name table
// keeps every area, as the file holds it, and a failure is never answered
// as stored.
TEST_F(AreaMasks, DisplayTableChangeTakenBackWholeUnderASecondRefusal) {
    int16_t st = -9;
    int16_t file = 0, areas = 0;
    two_areas_stored(file, areas);
    if (HasFatalFailure()) return;
    const std::vector<std::pair<std::string, int16_t>> stock{{"ACKER", 1}, {"WIESE", 1}};
    auto on_file = [&] {
        const int16_t stored = FLB_FLSTB_LES(k0, file);
        if (stored <= 0) return std::vector<std::pair<std::string, int16_t>>{};
        auto out = switches(stored);
        (void)STB_ZU(k0, stored);  // a table in memory
        return out;
    };
    const int16_t windows = screen::window_count();
    bool refused = true;
    for (int64_t k = 1; refused && k < 400; ++k) {
        SCOPED_TRACE(k);
        steps().clear();
        steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
        steps().push_back([k](const Seen& s) {
            click_ok(s);
            plat::alloc_fail_arm(k, true);
        });
        steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
        guard();
        plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
        const int16_t result = FLB_ZEICH_TAB(k0, k1);
        plat::io_fail_disarm();
        refused = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        steps().clear();
        EXPECT_LT(result, 1) << "not stored, answered as stored";
        EXPECT_EQ(switches(areas), stock) << "the loaded table as the file holds it";
        EXPECT_EQ(on_file(), stock);
        EXPECT_EQ(screen::window_count(), windows);
        if (HasFailure()) break;
    }
    EXPECT_FALSE(refused) << "the walk reached its end";
    FLB_DAT_ZU(k0, k2, st);
}

// The display table reached from "Zeichnen" while the area management
// runs works on the module's loaded name table: a switch flipped and then
// dropped with Esc is not kept there, so neither the next drawing nor the
// next store of an area function sees it.
TEST_F(AreaMasks, DisplayTableLeftByEscKeepsNoChangeInTheLoadedTable) {
    int16_t st = -9;
    int16_t file = 0, areas = 0;
    two_areas_stored(file, areas);
    if (HasFatalFailure()) return;
    const std::vector<std::pair<std::string, int16_t>> stock{{"ACKER", 1}, {"WIESE", 1}};
    // Enter flips ACKER's switch, Esc leaves, "j" drops the change.
    std::vector<std::pair<std::string, int16_t>> during;
    bool asked = false;
    steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
    steps().push_back([&](const Seen&) {
        during = switches(areas);
        press(plat::Key::kEscape);
    });
    steps().push_back([&](const Seen& s) {
        asked = any_row_has(s, "verwerfen?");
        post_key(plat::Key::kNone, 'j');
    });
    guard();
    uint8_t off = 0;
    FLB_MEN_FLG(k2, off);
    int16_t answer = 9;
    FLB_ZEICH(int16_t{125}, answer);
    EXPECT_EQ(left(), 0u);
    steps().clear();
    EXPECT_TRUE(asked);
    EXPECT_EQ(during, (std::vector<std::pair<std::string, int16_t>>{{"ACKER", 0}, {"WIESE", 1}}))
        << "the switch was flipped in the table";
    int16_t held = 0;
    FLB_Z_FLTAB(k1, held);
    EXPECT_EQ(held, areas) << "the module's table stays loaded";
    EXPECT_EQ(switches(areas), stock) << "the dropped change is not in the loaded table";
    // The next store of an area function writes the loaded table.
    ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    const int16_t stored = FLB_FLSTB_LES(k0, file);
    ASSERT_GT(stored, 0);
    EXPECT_EQ(switches(stored), stock) << "the dropped change is not on the file";
    STB_ZU(k0, stored);
    FLB_DAT_ZU(k0, k2, st);
}

// The display table run while the area management is not: it opens the
// data file itself and closes it again. With each write of the file
// failing or writing short in turn (its close included) the change is
// stored whole or not at all, and a failure is the table's status and told
// to the user.
TEST_F(AreaMasks, DisplayTableOnItsOwnFileFailsWholeAtEveryWrite) {
    int16_t st = -9;
    int16_t file = 0, areas = 0;
    two_areas_stored(file, areas);
    if (HasFatalFailure()) return;
    FLB_DAT_ZU(k0, k2, st);
    tbx::tbx_reset();
    flaeche::state_reset();
    const auto read_file = [] {
        std::ifstream in("FLB_DAT.TBX", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string stored = read_file();
    // ACKER's drawing switch as the file holds it.
    const auto switch_on_file = [] {
        const int16_t t = FLB_TBX_AUF(k0, "FLB_DAT.TBX", 11);
        if (t <= 0) return int16_t{-1};
        const int16_t names = FLB_FLSTB_LES(k0, t);
        int16_t on = -1;
        uint8_t r[400] = {};
        if (names > 0 && STB_INFO(names, int16_t{7}) == 2 && STB_LES(names, k1, velk::to_addr(r)) > 0)
            on = velk::get_i16(r + 286);
        if (names > 0) STB_ZU(k0, names);
        FLB_TBX_ZU(k0, t, nullptr, 0);
        tbx::tbx_reset();
        return on;
    };
    bool told = false;
    const auto setup = [&] {
        steps().clear();
        dialog_test::seen().clear();
        tbx::tbx_reset();
        std::ofstream("FLB_DAT.TBX", std::ios::binary | std::ios::trunc) << stored;
        // Enter flips ACKER's switch; OK; Enter on a message.
        steps().push_back([](const Seen&) { press(plat::Key::kEnter); });
        steps().push_back(click_ok);
        told = false;
        steps().push_back([&told](const Seen& s) {
            told = any_row_has(s, "konnten nicht gespeichert werden");
            press(plat::Key::kEnter);
        });
        guard();
    };
    const auto run = [] { return int64_t{FLB_ZEICH_TAB(k0, k1)}; };
    const auto check = [&](bool failed, int64_t result) {
        steps().clear();
        const int16_t on = switch_on_file();
        EXPECT_TRUE(on == 0 || on == 1) << "ACKER as before or as after";
        if (!failed) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(on, 0);
            return;
        }
        EXPECT_LT(result, 0) << "a failed write answered as stored";
        EXPECT_TRUE(told) << "the user is told";
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        EXPECT_GT(plat_test::failure_walk({setup, run, check}, fault, "FLB_DAT.TBX"), 0);
    }
}

// A computed partial area confirmed with OK whose table cannot be written
// (the data file's write fails): it stays as the file holds it and the
// user is told.
TEST_F(AreaMasks, PartialAreaComputationThatCannotBeStoredIsTold) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    ASSERT_GT(parts, 0);
    for (const auto& [name, target] : {std::pair{"P1", 40.0}, std::pair{"P2", 15.0}}) {
        std::vector<uint8_t> r = area(name);
        velk::put_le16(&r[16], 1);
        velk::put_f64(&r[36], target);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    std::vector<uint8_t> hof = area("HOF");
    velk::put_le16(&hof[288], static_cast<uint16_t>(key));
    ASSERT_EQ(STB_SHR(areas, k0, velk::to_addr(hof.data())), 1);
    ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    int16_t p = parts, one = 1;
    FLB_Z_TFTAB(k2, p);
    FLB_Z_AKTFL(k2, one);
    FLB_Z_AKTTF(k2, one);
    auto first = [](int16_t table) {
        std::vector<uint8_t> r(400, 0);
        EXPECT_GT(STB_LES(table, k1, velk::to_addr(r.data())), 0);
        return r;
    };
    auto on_file = [&] {
        const int16_t stored = FLB_TFSTB_LES(k0, file, key);
        EXPECT_GT(stored, 0);
        auto out = first(stored);
        STB_ZU(k0, stored);
        return out;
    };
    const std::vector<uint8_t> stock = first(parts);
    // OK clicked in the result mask.
    auto ok = [] {
        steps().push_back([](const Seen& s) {
            for (int r = -1; r <= s.height; ++r)
                if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
            ADD_FAILURE() << "no OK button";
            press(plat::Key::kEscape);
        });
    };
    ok();
    bool told = false;
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"P1\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {}, code = 13, current = 1, part = 1;
    request[2] = 23801;
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_BER(k0, k2, request, code, file, current, part, st);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(fired) << "the partial-area table was to be written";
    if (!told) dump();
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    EXPECT_EQ(first(parts), stock) << "P1 as the file holds it";
    EXPECT_EQ(on_file(), stock);

    // Written, but the area's sums cannot be: the user is told with the
    // area's name.
    ok();
    told = false;
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"HOF\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    // The partial-area table's writes come first, the name table's after.
    plat::io_fail_arm(2, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_BER(k0, k2, request, code, file, current, part, st);
    const bool second = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(second) << "the name table was to be written";
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    FLB_DAT_ZU(k0, k2, st);
}

// A partial area whose delete cannot be written (the data file's write
// fails) stays, in memory as on the file, current, and the user is told.
TEST_F(AreaMasks, PartialAreaDeleteThatCannotBeStoredKeepsIt) {
    int16_t st = -9;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    int16_t file = 0, areas = 0;
    FLB_Z_DATEI(k1, file);
    FLB_Z_FLTAB(k1, areas);
    int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    ASSERT_GT(parts, 0);
    for (const char* name : {"P1", "P2"}) {
        std::vector<uint8_t> r = area(name);
        velk::put_f64(&r[36], 10.0);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(r.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    std::vector<uint8_t> hof = area("HOF");
    velk::put_le16(&hof[288], static_cast<uint16_t>(key));
    ASSERT_EQ(STB_SHR(areas, k0, velk::to_addr(hof.data())), 1);
    ASSERT_GE(FLB_FLSTB_SHR(k0, file, areas), 0);
    int16_t p = parts, one = 1;
    FLB_Z_TFTAB(k2, p);
    FLB_Z_AKTFL(k2, one);
    FLB_Z_AKTTF(k2, one);
    auto names = [](int16_t table) {
        std::vector<std::string> out;
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int16_t i = 1; i <= n; ++i) {
            uint8_t r[400] = {};
            EXPECT_GT(STB_LES(table, i, velk::to_addr(r)), 0);
            std::string name(reinterpret_cast<char*>(r), 14);
            out.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
        return out;
    };
    bool asked = false, told = false;
    steps().push_back([&](const Seen& s) {
        asked = any_row_has(s, "Soll die Teilfl");
        post_key(plat::Key::kNone, 'j');
    });
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"P1\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {}, code = 16, current = 1, part = 1;
    request[2] = 23801;
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_LOE(k0, k2, request, code, file, current, part, st);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(fired) << "the partial-area table was to be written";
    if (!told) dump();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    const std::vector<std::string> both{"P1", "P2"};
    EXPECT_EQ(names(parts), both) << "P1 kept";
    EXPECT_EQ(part, 1) << "and current";
    const int16_t stored = FLB_TFSTB_LES(k0, file, key);
    ASSERT_GT(stored, 0);
    EXPECT_EQ(names(stored), both);
    STB_ZU(k0, stored);

    // Deleted on the file, but the area's new sums cannot be written: the
    // user is told with the area's name.
    asked = told = false;
    steps().push_back([&](const Seen& s) {
        asked = any_row_has(s, "Soll die Teilfl");
        post_key(plat::Key::kNone, 'j');
    });
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "\"HOF\" konnte nicht gespeichert werden");
        press(plat::Key::kEnter);
    });
    guard();
    // The partial-area table's writes come first, the name table's after.
    plat::io_fail_arm(8, plat::IoFault::kFail, "FLB_DAT.TBX");
    FLB_TF_LOE(k0, k2, request, code, file, current, part, st);
    const bool second = plat::io_fail_fired();
    plat::io_fail_disarm();
    steps().clear();
    ASSERT_TRUE(second) << "the name table was to be written";
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_LT(st, 0) << "the failure is the status";
    const int16_t after = FLB_TFSTB_LES(k0, file, key);
    ASSERT_GT(after, 0);
    EXPECT_EQ(names(after), std::vector<std::string>{"P2"});
    STB_ZU(k0, after);
    FLB_DAT_ZU(k0, k2, st);
}

}  // namespace
