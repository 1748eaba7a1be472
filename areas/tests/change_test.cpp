// Changing and deleting areas and partial areas on the CAD screen: a new
// name moves the entry and keeps it current, the last area deleted leaves
// only "neu", a "no" lets the user pick the next one, and the line link of
// a partial area is removed from the line choice.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "../src/logic.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "flaeche/parts.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "screen/window.h"
#include "tbx/tbx.h"
#include "test_dir.h"

namespace {

using cad_test::ran_out;
using cad_test::Step;
using cad_test::steps;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2, k7 = 7;
constexpr int16_t kTab = 9, kOk = 10, kEsc = 27, kDelete = 265, kTargetOnly = -30002, kLinkKey = 10001, kTableOk = 600;

std::vector<uint8_t> record(const std::string& name) {
    std::vector<uint8_t> r(400, 0);
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    std::memset(r.data() + 44, ' ', 240);
    return r;
}

class AreaChange : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        flaeche::state_reset();
        flaeche::menuflag_reset();
        flaeche::ui_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        int16_t st = -9;
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        request_[2] = 23801;
    }
    void TearDown() override {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    // Areas with target-only partial areas of these names, all stored.
    void add(const std::string& name, const std::vector<std::string>& parts) {
        const int16_t t = FLB_TFSTB_LES(k0, file_, k0);
        ASSERT_GT(t, 0);
        for (const std::string& p : parts) {
            std::vector<uint8_t> r = record(p);
            velk::put_le16(&r[14], 1);
            velk::put_le16(&r[34], 1);
            velk::put_f64(&r[36], 10.0);
            ASSERT_GT(STB_SHR(t, k0, velk::to_addr(r.data())), 0);
        }
        const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, t);
        STB_ZU(k0, t);
        ASSERT_GT(key, 0);
        std::vector<uint8_t> a = record(name);
        velk::put_le16(&a[286], 1);
        velk::put_le16(&a[288], static_cast<uint16_t>(key));
        ASSERT_GT(STB_SHR(areas_, k0, velk::to_addr(a.data())), 0);
        ASSERT_GE(FLB_FLSTB_SHR(k0, file_, areas_), 0);
    }
    // Makes the area current with its partial-area table loaded.
    void current(int16_t entry, int16_t part) {
        uint8_t a[400] = {};
        ASSERT_GT(STB_LES(areas_, entry, velk::to_addr(a)), 0);
        int16_t t = FLB_TFSTB_LES(k0, file_, velk::get_i16(a + 288));
        ASSERT_GT(t, 0);
        FLB_Z_TFTAB(k2, t);
        area_ = entry;
        part_ = part;
        FLB_Z_AKTFL(k2, area_);
        FLB_Z_AKTTF(k2, part_);
    }
    static void keys(const std::vector<int16_t>& ks) {
        for (const int16_t k : ks) steps().push_back(key(k));
    }
    // The data file closed and opened again: what it holds on disk.
    void reopen() {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        area_ = part_ = 0;
    }
    // A new, empty data file.
    void fresh() {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        std::filesystem::remove("FLB_DAT.TBX");
        steps().clear();
        reopen();
    }
    // The first field's text replaced (five characters deleted) and OK.
    static void rename(const std::string& text) {
        keys({kDelete, kDelete, kDelete, kDelete, kDelete});
        for (char c : text) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
        keys({kOk});
    }
    static std::string name_at(int16_t table, int16_t entry) {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(table, entry, velk::to_addr(r)), 0);
        std::string n(reinterpret_cast<char*>(r), 14);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    // Whether the window on top (a message box while it waits) shows `text`.
    static bool on_top(const std::string& text) {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r)
            if (screen::window_row(w.number, r).find(text) != std::string::npos) return true;
        return false;
    }
    // A step that answers a message box, noting whether it told the user
    // that ACKER was not stored.
    static Step told_step(bool& told) {
        Step s = key(13);
        s.check = [&told] { told = told || on_top("\"ACKER\" konnte nicht gespeichert"); };
        return s;
    }
    // A key as the window takes it from the keyboard.
    static Step typed(plat::Key k) {
        Step s{-1, -1, cad_test::kWindowEvents};
        s.check = [k] {
            plat::InputEvent ev;
            ev.key = k;
            plat::display_post_event(ev);
        };
        return s;
    }
    static std::string bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t file_ = 0, areas_ = 0, area_ = 0, part_ = 0;
    int16_t request_[12] = {};
};

TEST_F(AreaChange, NewNameMovesTheAreaAndKeepsItCurrentEscWritesNothing) {
    add("ACKER", {"P"});
    add("MOOR", {"P"});
    add("WIESE", {"P"});
    current(1, 0);
    rename("ZAUN");
    keys({kEsc});  // the selection of the next area
    int16_t code = 5, status = -9;
    FLB_FL_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(name_at(areas_, 3), "ZAUN");
    EXPECT_EQ(area_, 3) << "current in its new place";
    const int16_t stored = FLB_FLSTB_LES(k0, file_);
    EXPECT_EQ(name_at(stored, 3), "ZAUN") << "the name table written";
    STB_ZU(k0, stored);
    // Esc in the mask: the area as it was, the file untouched.
    const std::string before = bytes("FLB_DAT.TBX");
    keys({kEsc, kEsc});
    FLB_FL_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(name_at(areas_, 3), "ZAUN");
    EXPECT_EQ(bytes("FLB_DAT.TBX"), before);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, LastAreaDeletedLeavesOnlyNew) {
    add("ACKER", {"P"});
    current(1, 1);
    keys({'j'});
    int16_t code = 6, status = -9;
    FLB_FL_LOE(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0);
    EXPECT_EQ(area_, 0);
    for (const int16_t c : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21})
        EXPECT_EQ(flaeche::menu_item_enabled(c, true, 0, false, 0), c == 1) << c;
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, DeleteFailingInTheDataFileKeepsTheAreaWithItsPartialAreas) {
    add("ACKER", {"P"});
    add("MOOR", {"P"});
    current(1, 0);
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    const int16_t key = velk::get_i16(a + 288);
    keys({'j'});
    bool told = false;
    steps().push_back(told_step(told));
    plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
    int16_t code = 6, status = -9;
    FLB_FL_LOE(k0, k2, request_, code, file_, area_, part_, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    // A step left over would reach `told` after the test when an assertion
    // below ends it early.
    EXPECT_TRUE(steps().empty());
    steps().clear();
    ASSERT_TRUE(fired);
    EXPECT_LT(status, 0);
    EXPECT_TRUE(told) << "the user is told";
    ASSERT_EQ(STB_INFO(areas_, int16_t{7}), 2);
    EXPECT_EQ(name_at(areas_, 1), "ACKER");
    EXPECT_EQ(area_, 1) << "still current";
    const int16_t parts = FLB_TFSTB_LES(k0, file_, key);
    ASSERT_GT(parts, 0) << "its partial areas kept";
    EXPECT_EQ(STB_INFO(parts, int16_t{7}), 1);
    STB_ZU(k0, parts);
    EXPECT_FALSE(ran_out());
}

// Deleting an area with its partial areas, with each write of the data
// file failing (or writing short) in turn: the failure is the function's
// status, and the area is either gone or kept with its partial areas, in
// memory as on disk; the file never holds an area whose partial-area key
// points nowhere; the user is told in a box. Among the writes is the one
// that gives the deleted table's space back, after the table has left the
// file's index.
TEST_F(AreaChange, AreaGoesWholeOrStaysWholeAtEveryFailingWrite) {
    using Function =
        void (*)(const int16_t&, const int16_t&, int16_t*, int16_t&, const int16_t&, int16_t&, int16_t&, int16_t&);
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        std::vector<int16_t> answers;
        int16_t code;
        Function function;
        int16_t done;  // the status when nothing fails
    };
    const Case cases[] = {
        {"last partial area deleted, no new ones", {"P"}, {'j', 'n'}, 16, FLB_TF_LOE, 2},
        {"entry left without a partial area", {}, {kEsc, 'j'}, 11, FLB_TF_NEU, 1},
        {"area deleted", {"P"}, {'j'}, 6, FLB_FL_LOE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t status = 0;
        bool told = false;
        const auto setup = [&] {
            fresh();
            add("ACKER", c.parts);
            current(1, c.parts.empty() ? k0 : k1);
            keys(c.answers);
            told = false;
            steps().push_back(told_step(told));
        };
        const auto run = [&] {
            int16_t code = c.code;
            status = -9;
            c.function(k0, k2, request_, code, file_, area_, part_, status);
            return int64_t{status};
        };
        const auto check = [&](bool failed, int64_t) {
            const int16_t kept = STB_INFO(areas_, k7);
            EXPECT_EQ(area_, kept) << "a kept area stays current";
            if (failed) {
                EXPECT_LT(status, 0);
                EXPECT_TRUE(told) << "the user is told";
                EXPECT_TRUE(steps().empty()) << "the box was shown and answered";
            } else {
                EXPECT_EQ(status, c.done);
                EXPECT_EQ(kept, 0);
            }
            if (kept > 0) {
                int16_t loaded = 0;
                FLB_Z_TFTAB(k1, loaded);
                EXPECT_GT(loaded, 0) << "a kept area has its partial areas loaded";
            }
            reopen();
            ASSERT_EQ(STB_INFO(areas_, k7), kept) << "memory and disk agree";
            if (kept == 0) return;
            uint8_t a[400] = {};
            ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
            const int16_t parts = FLB_TFSTB_LES(k0, file_, velk::get_i16(a + 288));
            ASSERT_GT(parts, 0) << "the key finds the partial areas";
            EXPECT_EQ(STB_INFO(parts, k7), static_cast<int16_t>(c.parts.size()));
            STB_ZU(k0, parts);
        };
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
            plat_test::failure_walk({setup, run, check}, fault, "FLB_DAT.TBX");
        }
        steps().clear();  // none may outlive `told`
    }
}

// A delete question that cannot be shown (the object registry full at its
// box) was never answered: the function ends with a failure instead of going
// on to the next choice, and nothing is deleted, in memory or on the file.
TEST_F(AreaChange, ADeleteQuestionThatCannotBeShownEndsTheFunctionAndDeletesNothing) {
    using Function =
        void (*)(const int16_t&, const int16_t&, int16_t*, int16_t&, const int16_t&, int16_t&, int16_t&, int16_t&);
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        std::vector<int16_t> answers;  // the boxes answered before the one refused
        const char* question;          // a line of the one refused
        int16_t code;
        Function function;
    };
    const Case cases[] = {
        {"partial area", {"P1", "P2"}, {}, "Soll die Teilfl", 16, FLB_TF_LOE},
        {"whether the area goes with its last partial area", {"P"}, {'j'}, "Wollen Sie neue Teilfl", 16, FLB_TF_LOE},
        {"area", {"P"}, {}, "Soll die Fl", 6, FLB_FL_LOE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box's last object: the registry's count while it waits, in a
        // run after the first (which makes objects kept for later ones).
        int64_t box = 0;
        int16_t code = c.code, status = -9;
        for (int round = 0; round < 2; ++round) {
            fresh();
            add("ACKER", c.parts);
            current(1, k1);
            keys(c.answers);
            bool asked = false;
            Step at_box = key(kEsc);
            at_box.check = [&] {
                box = plat::limit_fail_counted(plat::Limit::kObjects);
                asked = on_top(c.question);
            };
            steps().push_back(at_box);
            code = c.code;
            plat::limit_fail_arm(plat::Limit::kObjects, INT64_MAX);
            c.function(k0, k2, request_, code, file_, area_, part_, status);
            plat::limit_fail_disarm();
            steps().clear();  // none may outlive `asked`
            ASSERT_TRUE(asked);
        }
        ASSERT_GT(box, 0);

        fresh();
        add("ACKER", c.parts);
        current(1, k1);
        const std::string before = bytes("FLB_DAT.TBX");
        const int16_t windows = screen::window_count();
        ran_out() = false;
        keys(c.answers);
        code = c.code;
        status = -9;
        plat::limit_fail_arm(plat::Limit::kObjects, box);
        c.function(k0, k2, request_, code, file_, area_, part_, status);
        const bool fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        ASSERT_TRUE(fired);
        EXPECT_LT(status, 0);
        EXPECT_FALSE(ran_out()) << "no wait for a choice after the refusal";
        EXPECT_TRUE(steps().empty());
        EXPECT_EQ(screen::window_count(), windows);
        ASSERT_EQ(STB_INFO(areas_, k7), 1);
        EXPECT_EQ(area_, 1) << "still current";
        int16_t loaded = 0;
        FLB_Z_TFTAB(k1, loaded);
        ASSERT_GT(loaded, 0);
        EXPECT_EQ(STB_INFO(loaded, k7), static_cast<int16_t>(c.parts.size())) << "every partial area kept";
        EXPECT_EQ(bytes("FLB_DAT.TBX"), before);
    }
}

TEST_F(AreaChange, AreaWhosePartialAreasAreGoneIsDeleted) {
    add("ACKER", {"P"});
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    velk::put_le16(a + 288, 777);  // a key the data file does not hold
    ASSERT_GE(STB_SHR(areas_, k1, velk::to_addr(a)), 0);
    area_ = 1;
    FLB_Z_AKTFL(k2, area_);
    keys({'j'});
    int16_t code = 6, status = -9;
    FLB_FL_LOE(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, NoToTheDeleteQuestionLetsTheUserPickTheNext) {
    add("ACKER", {"P"});
    add("MOOR", {"P"});
    current(1, 0);
    // No for ACKER; MOOR typed, yes; leave.
    keys({'n'});
    type("moor");
    keys({'j', kEsc});
    int16_t code = 6, status = -9;
    FLB_FL_LOE(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999);
    ASSERT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_EQ(name_at(areas_, 1), "ACKER");
    EXPECT_FALSE(ran_out());
}

// A partial area whose record cannot be read (the current one names no
// entry) is not asked about and not deleted: the user picks the next one,
// and only that one goes, in memory and on the file.
TEST_F(AreaChange, PartialAreaThatCannotBeReadCountsAsNo) {
    add("ACKER", {"P1", "P2"});
    current(1, 3);
    std::vector<std::string> asked;
    type("p2");
    Step yes = key('j');
    yes.check = [&asked] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        asked.push_back(screen::window_row(w.number, 0));
    };
    steps().push_back(yes);
    keys({kEsc});
    int16_t code = 16, status = -9;
    FLB_TF_LOE(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999) << "only the user's own leaving ended it";
    EXPECT_TRUE(steps().empty());
    steps().clear();  // none may outlive `asked`
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("P2"), std::string::npos) << asked[0];
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_EQ(STB_INFO(parts, k7), 1);
    EXPECT_EQ(name_at(parts, 1), "P1");
    EXPECT_FALSE(ran_out());
    reopen();
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    const int16_t stored = FLB_TFSTB_LES(k0, file_, velk::get_i16(a + 288));
    ASSERT_GT(stored, 0);
    ASSERT_EQ(STB_INFO(stored, k7), 1);
    EXPECT_EQ(name_at(stored, 1), "P1");
    STB_ZU(k0, stored);
}

// The area's drawing switch turned off through "Zeichnen" (the site plan's
// drawing menu, its areas item, the display table) while partial areas are
// worked on: the store of the area after the next partial area keeps it,
// in memory and on the file.
TEST_F(AreaChange, DisplayChangeBetweenPartialAreasIsKeptByTheNextStore) {
    using Function =
        void (*)(const int16_t&, const int16_t&, int16_t*, int16_t&, const int16_t&, int16_t&, int16_t&, int16_t&);
    struct Case {
        const char* what;
        int16_t code;
        Function function;
        std::vector<int16_t> before, after;  // the keys around "Zeichnen"
        int16_t parts;                       // ACKER's partial areas after
    };
    const Case cases[] = {
        {"delete", 16, FLB_TF_LOE, {'j'}, {'p', '2', 13, 'j', kEsc}, 1},
        {"change", 15, FLB_TF_AEND, {kOk}, {'p', '2', 13, kOk, kEsc}, 3},
        {"compute", 13, FLB_TF_BER, {kOk}, {'p', '2', 13, kOk, kEsc}, 3},
        // A target-only partial area P4, then "Zeichnen" in the line choice
        // of the next one, then leave the entry.
        {"new", 11, FLB_TF_NEU, {kTargetOnly, kDelete, kDelete, kDelete, kDelete, kDelete, 'P', '4', kOk}, {kEsc}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        ran_out() = false;  // the settings box of the file closed before
        add("ACKER", {"P1", "P2", "P3"});
        add("MOOR", {"P"});
        current(1, 1);
        uint8_t off = 0;
        FLB_MEN_FLG(k2, off);
        // The drawing menu, its areas item, Enter on ACKER's row, the
        // table's "OK", back.
        keys(c.before);
        keys({-10010, -125});
        steps().push_back(typed(plat::Key::kEnter));
        keys({kTableOk, -9999});
        keys(c.after);
        int16_t code = c.code, status = -9;
        c.function(k0, k2, request_, code, file_, area_, part_, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(code, 9999);
        EXPECT_TRUE(steps().empty());
        steps().clear();
        int16_t parts = 0;
        FLB_Z_TFTAB(k1, parts);
        EXPECT_EQ(STB_INFO(parts, k7), c.parts);
        uint8_t a[400] = {};
        ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
        EXPECT_EQ(name_at(areas_, 1), "ACKER");
        EXPECT_EQ(velk::get_i16(a + 286), 0) << "the switch in the loaded table";
        EXPECT_FALSE(ran_out());
        reopen();
        ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
        EXPECT_EQ(velk::get_i16(a + 286), 0) << "the switch on the file";
        ASSERT_GT(STB_LES(areas_, k2, velk::to_addr(a)), 0);
        EXPECT_EQ(velk::get_i16(a + 286), 1) << "MOOR as it was";
    }
}

TEST_F(AreaChange, NewPartialAreaNameMovesItAndKeepsItCurrent) {
    add("ACKER", {"P1", "P2"});
    current(1, 1);
    rename("Z1");
    keys({kEsc});
    int16_t code = 15, status = -9;
    FLB_TF_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    EXPECT_EQ(name_at(parts, 1), "P2");
    EXPECT_EQ(name_at(parts, 2), "Z1");
    EXPECT_EQ(part_, 2);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, TargetOnlyFromTheLineChoiceRemovesTheLinkInTheSameChange) {
    add("ACKER", {"P1"});
    current(1, 1);
    // The link key, yes; in the line choice "nur Sollfläche"; its mask: OK;
    // then the selection of the next one: leave.
    keys({kLinkKey, 'j', kTargetOnly, kOk, kEsc});
    int16_t code = 15, status = -9;
    FLB_TF_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999);
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_EQ(STB_INFO(parts, int16_t{7}), 1);
    EXPECT_EQ(part_, 1);
    uint8_t p[400] = {};
    ASSERT_GT(STB_LES(parts, k1, velk::to_addr(p)), 0);
    EXPECT_NEAR(velk::get_f64(p + 306), std::sqrt(40.0 * M_PI), 1e-9) << "stored by the target-only mask";
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, OwnItemDuringTheSelectionKeepsTheComputationRunning) {
    add("ACKER", {"P"});
    keys({-3, kEsc});
    int16_t code = 3, status = -9;
    FLB_FL_BER(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999) << "only the other item ended it";
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaChange, DrawSwitchOffEndsTheAreaBeingCurrent) {
    add("ACKER", {"P"});
    current(1, 1);
    // From the name over sign and target to the two switches; "Nein" for
    // the drawing; OK; leave the selection.
    keys({kTab, kTab, kTab, kTab, 'N', kOk, kEsc});
    int16_t code = 5, status = -9;
    FLB_FL_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    EXPECT_EQ(velk::get_i16(a + 286), 0);
    EXPECT_EQ(area_, 0);
    EXPECT_EQ(part_, 0);
    int16_t parts = -1;
    FLB_Z_TFTAB(k1, parts);
    EXPECT_EQ(parts, 0) << "its partial areas closed";
    EXPECT_FALSE(ran_out());
}

}  // namespace
