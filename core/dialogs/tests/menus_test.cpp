// Menu bars and pull-down sub-menus over menu texts of our own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/process.h"
#include "screen/keyfield.h"
#include "velk/cnf.h"
#include "velk/menus.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace {

using mask_test::MaskTest;
namespace mn = velk::menus;

std::string le(int16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// A sub-menu text entry: label, flags, hot key, help, anchor, code.
std::string sub_entry(const std::string& label, uint16_t flags, int16_t code, int16_t hot_key = 0) {
    std::string l = label;
    l.resize(52, ' ');
    return l + le(static_cast<int16_t>(flags)) + le(hot_key) + le(0) + le(0) + le(code);
}

// A menu-bar text entry: label, kind, hot key, placement, help, anchor, code.
std::string bar_entry(const std::string& label, uint8_t kind, int16_t code, int16_t hot_key = 0,
                      int16_t placement = 0) {
    std::string l = label;
    l.resize(52, ' ');
    return l + std::string{static_cast<char>(kind), '\0'} + le(hot_key) + le(placement) + le(0) + le(0) + le(code);
}

constexpr uint16_t kCmd = mn::kCommand;

uint16_t attribute_at(int16_t window, int row, int column) {
    uint8_t ch = 0;
    uint16_t a = 0;
    EXPECT_TRUE(screen::window_cell(window, static_cast<int16_t>(row), static_cast<int16_t>(column), ch, a));
    return a;
}

class MenuTest : public MaskTest {
  protected:
    static constexpr int16_t kSub = 30260, kLong = 30261, kTen = 30262, kBar = 30263, kWide = 30264;

    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static mn::SubMenu& sub(int16_t h) {
        velk::addr32_t at = 0;
        POZ_ZEIG(h, at);
        return *velk::from_addr<mn::SubMenu>(at);
    }
    static int16_t op(int16_t h, int16_t mode, int16_t code, int16_t* flag_word = nullptr) {
        int16_t rec[2] = {0, code};
        int16_t m = mode;
        const int16_t r = static_cast<int16_t>(POZ_CALL(int16_t{121}, h, rec, &m));
        if (flag_word != nullptr) *flag_word = rec[0];
        return r;
    }
    static std::vector<std::string> labels(int16_t h) {
        mn::SubMenu& m = sub(h);
        velk::addr32_t at = 0;
        EXPECT_EQ(VMB_FIX(m.block, at), 0);
        std::vector<std::string> out;
        const auto* e = velk::from_addr<mn::SubEntry>(at);
        for (int16_t i = 0; i < m.count; ++i) {
            std::string l(e[i].label, 52);
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out.push_back((e[i].flags & mn::kSeparator) ? "-" : l);
        }
        const uint8_t changed = 0;
        VMB_FLY_WC(m.block, changed);
        return out;
    }
};

TEST_F(MenuTest, SetUpKeepsAtMost64EntriesInBlocksOf256Bytes) {
    std::string seventy, ten;
    for (int i = 1; i <= 70; ++i)
        seventy += sub_entry("Eintrag " + std::to_string(i), kCmd, static_cast<int16_t>(100 + i));
    for (int i = 1; i <= 10; ++i) ten += sub_entry("&Punkt " + std::to_string(i), kCmd, static_cast<int16_t>(200 + i));
    texts({{kLong, seventy}, {kTen, ten}});
    const int16_t big = mn::new_submenu(1, 0, kLong);
    ASSERT_GT(big, 0);
    EXPECT_EQ(sub(big).count, 64);
    EXPECT_EQ(sub(big).capacity, 64);
    EXPECT_NE(protocol().find("*** Zu lange Untermenues 30261"), std::string::npos);
    EXPECT_EQ(std::string(sub(big).name), "PME30261");
    const int16_t small = mn::new_submenu(1, 0, kTen);
    ASSERT_GT(small, 0);
    EXPECT_EQ(sub(small).count, 10);
    EXPECT_EQ(sub(small).capacity, 12);  // 640 bytes take a block of 768
    int16_t size[2] = {0, 0};
    int16_t none = 0;
    POZ_CALL(int16_t{125}, small, size, &none);
    EXPECT_EQ(size[0], 12);
    EXPECT_EQ(size[1], 8 + 6);  // "Punkt 10" and the frame, blanks and mark column
    POZ_CALL(screen::kPozMsgPurge, big, &none, &none);
    POZ_CALL(screen::kPozMsgPurge, small, &none, &none);
}

TEST_F(MenuTest, BoxPlacement) {
    struct Case {
        int16_t row, column, right_end, want_row, want_column;
    } cases[] = {
        {3, 70, 60, 3, 40},   // does not fit on the right: ends at the right end
        {3, 50, 60, 3, 50},   // 50 + 20 fits
        {22, 10, 0, 20, 10},  // too low: moved up
    };
    for (const Case& c : cases) {
        const mn::BoxPlace p = mn::place_box(c.row, c.column, c.right_end, 5, 20, 25, 80);
        EXPECT_EQ(p.row, c.want_row) << c.column;
        EXPECT_EQ(p.column, c.want_column) << c.column;
    }
}

TEST_F(MenuTest, LabelsAreFittedLongestLastFirst) {
    // Seven labels needing 90 columns in 80: ten characters go.
    int16_t lengths[7] = {10, 12, 12, 8, 11, 9, 14};
    ASSERT_TRUE(mn::fit_labels(lengths, 7, 80));
    int total = 0;
    for (int16_t l : lengths) total += l + 2;
    EXPECT_EQ(total, 80);
    const int16_t want[7] = {10, 10, 10, 8, 10, 9, 9};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lengths[i], want[i]) << i;
    // Labels that cannot fit even at one character each end the fitting.
    int16_t many[5] = {3, 1, 4, 1, 2};
    EXPECT_FALSE(mn::fit_labels(many, 5, 12));
    EXPECT_EQ(many[0] + many[1] + many[2] + many[3] + many[4], 5);
}

TEST_F(MenuTest, BarRefusesEntriesThatCannotFit) {
    std::string wide;
    for (int i = 1; i <= 10; ++i) wide += bar_entry("&Menue " + std::to_string(i), 1, static_cast<int16_t>(i));
    texts({{kWide, wide}});
    const int16_t zero = 0;
    const int16_t bar = PME_NEU(zero, kWide, zero, zero, zero, int16_t{20}, zero, int16_t{500});
    ASSERT_GT(bar, 0);
    velk::addr32_t at = 0;
    POZ_ZEIG(bar, at);
    EXPECT_EQ(velk::from_addr<mn::MenuBar>(at)->count, 6);  // 6 x 3 = 18 <= 20
    EXPECT_EQ(PME_LENG(zero, kWide), 9 * 9 + 10);           // "Menue n" 7 and "Menue 10" 8, + 2 each
    EXPECT_EQ(PME_INFO(zero, bar), 0);
    EXPECT_EQ(PME_ZU(zero, bar), 0);
}

TEST_F(MenuTest, EntryOperationsAndTidying) {
    texts(
        {{kSub, sub_entry("Kopf", mn::kHeading, 0) + sub_entry("&Eins", kCmd | mn::kCheckable, 11) +
                    sub_entry("", mn::kSeparator, 0) + sub_entry("&Zwei", kCmd, 12) + sub_entry("", mn::kSeparator, 0) +
                    sub_entry("&Drei", kCmd, 13) + sub_entry("Ende", mn::kHeading, 0) + sub_entry("&Vier", kCmd, 14)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    int16_t w = 0;
    EXPECT_EQ(op(h, 7, 11, &w), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(op(h, 2, 11, &w), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(op(h, 1, -11, &w), 1);  // the code counts by its absolute value
    EXPECT_EQ(w, 0);
    EXPECT_EQ(op(h, 2, 12, &w), 1);
    EXPECT_EQ(w, 0);  // no check mark on a plain command
    EXPECT_EQ(op(h, 0, 99, &w), 0);
    EXPECT_EQ(op(h, 0, 30260), 3);  // the sub-menu itself
    // The only command between two separators: one separator stays.
    EXPECT_EQ(op(h, 6, 12), 1);
    EXPECT_EQ(labels(h), (std::vector<std::string>{"Kopf", "&Eins", "-", "&Drei", "Ende", "&Vier"}));
    // The last entry after a heading: the heading goes too.
    EXPECT_EQ(op(h, 6, 14), 1);
    EXPECT_EQ(labels(h), (std::vector<std::string>{"Kopf", "&Eins", "-", "&Drei"}));
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

// An open pull-down: single-line frame, separators joined to its sides,
// entries in the colour table's dialog colours (5 normal, 21 hot letter,
// 22 blocked, 23 inert heading).
std::function<void()>& on_wait() {
    static std::function<void()> f;
    return f;
}
// Runs the test's look once, when the next wait starts.
int32_t looker(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kInpMsgStart && on_wait()) {
        const std::function<void()> f = on_wait();
        on_wait() = nullptr;
        f();
    }
    return 0;
}

TEST_F(MenuTest, PullDownFrameAndColours) {
    texts({{kSub, sub_entry("Kopf", mn::kHeading, 0) + sub_entry("&Eins", kCmd, 11) + sub_entry("", mn::kSeparator, 0) +
                      sub_entry("&Gesperrt", kCmd | mn::kBlocked, 13) + sub_entry("&Zwei", kCmd, 14)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(looker));
    bool looked = false;
    on_wait() = [&] {
        looked = true;
        const WindowRecord& w = *screen::window_at(screen::window_count());
        const auto height = static_cast<int16_t>(w.bottom - w.top - 2);
        const auto r = [&](int16_t i) { return screen::window_row(w.number, i); };
        const auto width = static_cast<int16_t>(w.right - w.left - 2);
        const auto at = [&](int16_t row, int16_t column) {
            uint8_t ch = 0;
            uint16_t a = 0;
            EXPECT_TRUE(screen::window_cell(w.number, row, column, ch, a)) << row << " " << column;
            return static_cast<int>(ch);
        };
        // Corners, sides and lines; the separator joined to both sides.
        EXPECT_EQ(at(-1, -1), 218);
        EXPECT_EQ(at(-1, 0), 196);
        EXPECT_EQ(at(-1, width), 191);
        EXPECT_EQ(at(height, -1), 192);
        EXPECT_EQ(at(height, 0), 196);
        EXPECT_EQ(at(height, width), 217);
        EXPECT_EQ(at(0, -1), 179);
        EXPECT_EQ(at(0, width), 179);
        EXPECT_EQ(at(2, -1), 195);
        EXPECT_EQ(at(2, 0), 196);
        EXPECT_EQ(at(2, width), 180);
        EXPECT_EQ(r(1).substr(2, 4), "Eins");
        const auto word = [](int16_t colour) { return static_cast<uint16_t>(BFARBE(colour)); };
        EXPECT_EQ(attribute_at(w.number, 0, 2), word(23));  // "Kopf"
        EXPECT_EQ(attribute_at(w.number, 3, 3), word(22));  // "Gesperrt"
        EXPECT_EQ(attribute_at(w.number, 4, 2), word(21));  // the hot letter of "Zwei"
        EXPECT_EQ(attribute_at(w.number, 4, 3), word(5));
        EXPECT_EQ(attribute_at(w.number, -1, 0), word(5));  // the frame
    };
    script("<Esc>");
    int16_t position[4] = {2, 5, 30, 0};
    int16_t wait = 292;
    EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), 1);
    EXPECT_TRUE(looked);
    on_wait() = nullptr;
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

TEST_F(MenuTest, ChoiceLoop) {
    texts({{kSub, sub_entry("Kopf", mn::kHeading, 0) + sub_entry("&Eins", kCmd, 11) +
                      sub_entry("&Option", kCmd | mn::kCheckable | mn::kStaysOpen, 12) +
                      sub_entry("&Gesperrt", kCmd | mn::kBlocked, 13) + sub_entry("&Letzter", kCmd, 14, 283)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    struct Case {
        const char* keys;
        int16_t result, code;
    } cases[] = {
        {"<Enter>", 0, 11},                  // Home is the first selectable entry
        {"<Down>\n<Down>\n<Enter>", 0, 14},  // the blocked entry is passed over
        {"x\ng\nl", 0, 14},                  // unknown and blocked letters are ignored
        {"<F12>", 0, 14},                    // the hot key
        {"<End>\n<Down>\n<Enter>", 0, 11},   // wrapping
        {"<Esc>", 1, 27},
        {"<Right>", 1, 258},
    };
    for (const Case& c : cases) {
        script(c.keys);
        int16_t position[4] = {2, 5, 30, 0};
        int16_t wait = 292;
        EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), c.result) << c.keys;
        EXPECT_EQ(position[3], c.code) << c.keys;
    }
    // The option stays open and shows its mark.
    script("o\no\no\n<Esc>");
    int16_t position[4] = {2, 5, 30, 0};
    int16_t wait = 292;
    EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), 1);
    int16_t w = 0;
    op(h, 0, 12, &w);
    EXPECT_EQ(w, 1);
    bool star = false;
    for (const auto& s : mask_test::seen())
        for (const std::string& r : s.rows) star = star || r.find(" *Option") != std::string::npos;
    EXPECT_TRUE(star);
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

// The mouse moved (no click) onto an entry of the open box makes it
// current: Enter then chooses it, not the entry the keys left current.
static int32_t point_at_letzter(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    static int waits = 0;
    if (message != screen::kInpMsgStart || ++waits != 1) return 0;
    const WindowRecord& w = *screen::window_at(screen::window_count());
    for (int16_t r = 0; r < w.bottom - w.top; ++r) {
        const size_t c = screen::window_row(w.number, r).find("Letzter");
        if (c == std::string::npos) continue;
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kMouseMove;
        ev.x = static_cast<int32_t>((w.left + 1 + static_cast<int>(c)) * 8 + 4);  // inner cells
        ev.y = (w.top + 1 + r) * 16 + 8;
        plat::display_post_event(ev);
        std::vector<plat::ScriptItem> items;
        int32_t bad = 0;
        if (plat::keyscript_parse("<Enter>", items, bad))
            for (const plat::ScriptItem& i : items) plat::display_post_event(i.event);
    }
    return 0;
}

TEST_F(MenuTest, TheMouseOverAnEntryMakesItCurrent) {
    texts({{kSub, sub_entry("&Eins", kCmd, 11) + sub_entry("&Zwei", kCmd, 12) + sub_entry("&Letzter", kCmd, 14)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(point_at_letzter));
    int16_t position[4] = {2, 5, 30, 0};
    int16_t wait = 292;
    EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), 0);
    EXPECT_EQ(position[3], 14);
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

// The help of a menu's entries is checked as the menu is made: an entry
// whose help page is missing fails the test that makes the menu.
TEST_F(MenuTest, AnEntryWhoseHelpIsMissingFailsTheTest) {
    std::string sub = sub_entry("&Eins", kCmd, 11) + sub_entry("&Zwei", kCmd, 12);
    sub.replace(62 + 56, 4, le(20698) + le(0));  // the second entry's help
    std::string bar = bar_entry("&Ende", 1, 27, 577);
    bar.replace(58, 4, le(20697) + le(3));
    texts({{kSub, sub}, {kBar, bar}});
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        const int16_t zero = 0;
        EXPECT_GT(mn::new_submenu(1, 0, kSub), 0);
        EXPECT_GT(PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000}), 0);
    }
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("help text 20698, page or anchor 0"),
              std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("help text 20697, page or anchor 3"),
              std::string::npos);
}

// The objects in the registry that have a record.
int live() {
    int n = 0;
    for (int16_t h = 1; h <= 64; ++h) {
        velk::addr32_t record = 0;
        n += POZ_ZEIG(h, record) >= 0 && record != 0;
    }
    return n;
}

// A bar set up while memory is refused is made or not at all: PME_NEU
// answers the refusal itself with a failure and leaves no object behind.
TEST_F(MenuTest, ARefusedBarIsNotMade) {
    texts({{kSub, sub_entry("&Raster", kCmd, 4700)},
           {kBar, bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27, 577 + 4)}});
    const int16_t zero = 0;
    int objects = 0;
    plat_test::allocation_walk(
        [&] { objects = live(); },
        [&] { return int64_t{PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000})}; },
        [&](const plat_test::AllocStep& step, int64_t bar) {
            EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
            if (bar < 0) {
                EXPECT_EQ(live(), objects) << "an object left behind";
                return;
            }
            EXPECT_EQ(live(), objects + 1);
            (void)PME_ZU(zero, static_cast<int16_t>(bar));  // the test's own bar
        });
}

// A pull-down with a nested one, set up while memory is refused or the
// registry is full at the k-th object: made whole (its nested box opens) or
// not at all; the set-up answers for itself and leaves no object behind.
TEST_F(MenuTest, ARefusedPullDownIsMadeWholeOrNotAtAll) {
    texts({{kTen, sub_entry("&Extra", kCmd, 4800)},
           {kSub, sub_entry("&Raster", kCmd, 4700) + sub_entry("&Mehr", mn::kNested, kTen, 601)}});
    const int objects = live();
    auto check = [&](int16_t h) {
        EXPECT_EQ(velk::guard_reports(), 0) << "the guard had to answer for " << velk::guard_last_routine();
        if (h < 0) {
            EXPECT_EQ(live(), objects) << "an object left behind";
            return;
        }
        EXPECT_EQ(live(), objects + 2);  // the box and its nested one
        script("<Down>\n<Enter>\ne");
        int16_t position[4] = {2, 5, 30, 0};
        int16_t wait = 292;
        EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), 0);
        EXPECT_EQ(position[3], 4800);
        int16_t none = 0;
        POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
    };
    for (const bool memory : {true, false}) {
        bool fired = true;
        for (int64_t k = 1; fired && k < 2000; ++k) {
            SCOPED_TRACE((memory ? "allocation " : "object ") + std::to_string(k) + " refused");
            velk::guard_reset();
            if (memory)
                plat::alloc_fail_arm(k, true);
            else
                plat::limit_fail_arm(plat::Limit::kObjects, k);
            const int16_t h = mn::new_submenu(1, 0, kSub);
            fired = memory ? plat::alloc_fail_fired() : plat::limit_fail_fired();
            plat::alloc_fail_disarm();
            plat::limit_fail_disarm();
            check(h);
        }
        EXPECT_FALSE(fired);
    }
}

// Entries put into a shown bar or its pull-down, or changed there, while
// memory is refused go in whole or not at all: the menu answers for itself
// (never through a guard), a refused one is not there, and the entries
// before stay.
TEST_F(MenuTest, EntriesInsertedWhileMemoryIsRefusedGoInWholeOrNotAtAll) {
    texts({{kSub, sub_entry("&Raster", kCmd, 4700) + sub_entry("&Gitter", kCmd, 4701)},
           {kTen, sub_entry("&Eins", kCmd, 4800) + sub_entry("&Zwei", kCmd, 4801)},
           {kBar, bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27, 577 + 4)}});
    const int16_t zero = 0;
    const std::string into_bar = bar_entry("&Neu", 1, 55, 577 + 13);
    const std::string into_pull_down = sub_entry("&Punkte", kCmd, 4710);
    struct Case {
        const char* what;
        std::function<int16_t(int16_t)> insert;
        std::vector<int16_t> codes;  // what the insert puts in
        int16_t replaced = 0;        // the code a change takes away
    };
    const Case cases[] = {
        {"an entry into the bar",
         [&](int16_t bar) { return PME_INS(zero, bar, int16_t{27}, velk::to_addr(into_bar.data())); },
         {55}},
        {"an entry into the pull-down",
         [&](int16_t bar) { return PME_INS(zero, bar, int16_t{4701}, velk::to_addr(into_pull_down.data())); },
         {4710}},
        {"a text's entries into the pull-down",
         [&](int16_t bar) { return PME_BLOCK(zero, bar, int16_t{4700}, kTen); },
         {4800, 4801}},
        {"the bar entry changed whole",
         [&](int16_t bar) { return PME_AND(int16_t{0x0F}, bar, int16_t{27}, velk::to_addr(into_bar.data())); },
         {55},
         27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t bar = 0;
        int went_in = 0;
        plat_test::allocation_walk(
            [&] {
                bar = PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
                ASSERT_GT(bar, 0);
                ASSERT_EQ(PME_ZEIG(zero, bar), 0);
            },
            [&] { return int64_t{c.insert(bar)}; },
            [&](const plat_test::AllocStep& step, int64_t answer) {
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
                EXPECT_TRUE(answer == 1 || answer < 0) << answer;
                for (const int16_t code : c.codes) EXPECT_EQ(PME_DEL(zero, bar, code), answer == 1 ? 1 : 0) << code;
                went_in += answer == 1;
                for (const int16_t code : {int16_t{4700}, int16_t{4701}, int16_t{27}})
                    EXPECT_EQ(PME_DEL(zero, bar, code), code == c.replaced && answer == 1 ? 0 : 1)
                        << code << (code == c.replaced ? " goes only with a change that went in" : " stays");
                EXPECT_EQ(PME_ZU(zero, bar), 0);
            });
        EXPECT_GT(went_in, 0);
    }
}

TEST_F(MenuTest, BarChoosesCommandsAndMarksPullDownEntries) {
    texts(
        {{kSub, sub_entry("&Raster", kCmd | mn::kCheckable, 4700) + sub_entry("&Gitter", kCmd | mn::kCheckable, 4701) +
                    sub_entry("&Punkte", kCmd | mn::kCheckable, 4702, 577 + 15)},
         {kBar,
          bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27, 577 + 4) + bar_entry("&Info", 1, 99, 0, 1)}});
    const int16_t zero = 0;
    const int16_t bar = PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
    ASSERT_GT(bar, 0);
    ASSERT_EQ(PME_ZEIG(zero, bar), 0);
    EXPECT_NE(row(0).find("Ansicht  Ende"), std::string::npos);
    EXPECT_EQ(row(0).substr(55, 4), "Info");                  // placed from the right end
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577 + 4}), 27);     // Alt+E
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{-30003}), 99);      // a click on "Info"
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577 + 15}), 4702);  // a pull-down command's hot key
    EXPECT_EQ(PME_MARK(int16_t{0}, bar, int16_t{4702}), 1);   // ... and its check mark flipped
    EXPECT_EQ(PME_MARK(int16_t{2}, bar, int16_t{4700}), 1);
    EXPECT_EQ(PME_MARK(int16_t{0}, bar, int16_t{4701}), 0);
    EXPECT_EQ(PME_MENU(int16_t{1}, bar, int16_t{5}), -5);
    // Opening the pull-down by its hot letter and choosing.
    script("g");
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577}), 4701);
    EXPECT_EQ(PME_MARK(int16_t{0}, bar, int16_t{4701}), 1);
    // Entries come and go: a command into the bar, one out of the pull-down.
    const std::string neu = bar_entry("&Neu", 1, 55, 577 + 13);
    EXPECT_EQ(PME_INS(zero, bar, int16_t{27}, velk::to_addr(neu.data())), 1);
    EXPECT_NE(row(0).find("Ende  Neu"), std::string::npos) << row(0);
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577 + 13}), 55);
    // Changing its label and hot key; a pull-down entry changed whole.
    const std::string changed = bar_entry("&Anders", 1, 0, 577 + 23);
    EXPECT_EQ(PME_AND(int16_t{0x05}, bar, int16_t{55}, velk::to_addr(changed.data())), 1);
    EXPECT_NE(row(0).find("Ende  Anders"), std::string::npos) << row(0);
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577 + 23}), 55);
    const std::string raster = sub_entry("&Bild", kCmd | mn::kCheckable, 4700);
    EXPECT_EQ(PME_AND(zero, bar, int16_t{4700}, velk::to_addr(raster.data())), 1);
    EXPECT_EQ(PME_MARK(int16_t{0}, bar, int16_t{4700}), 0);  // the new entry has no mark yet
    EXPECT_EQ(PME_AND(zero, bar, int16_t{999}, velk::to_addr(raster.data())), 0);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4701}), 1);
    EXPECT_EQ(PME_MARK(int16_t{7}, bar, int16_t{4701}), 0);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{55}), 1);
    EXPECT_EQ(row(0).find("Anders"), std::string::npos);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4700}), 1);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4702}), 1);  // the last one: the pull-down goes
    EXPECT_EQ(row(0).find("Ansicht"), std::string::npos) << row(0);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4702}), 0);
    EXPECT_EQ(PME_ZU(zero, bar), 0);
}

}  // namespace

namespace {

// Deleting a pull-down's entries through the marking (mode 6): the
// pull-down left empty goes with its bar entry, and the bar is drawn anew.
TEST_F(MenuTest, APullDownEmptiedByMarkingGoesWithItsBarEntry) {
    texts(
        {{kSub, sub_entry("&Raster", kCmd | mn::kCheckable, 4700) + sub_entry("&Gitter", kCmd | mn::kCheckable, 4701)},
         {kBar, bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27, 577 + 4)}});
    const int16_t zero = 0, remove = 6;
    const int16_t bar = PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
    ASSERT_GT(bar, 0);
    ASSERT_EQ(PME_ZEIG(zero, bar), 0);
    const auto shown = [] {
        std::string line;
        for (int16_t c = 0; c < 60; ++c) {
            uint8_t ch = ' ';
            uint16_t a = 0;
            line += screen::screen_cell(int16_t{0}, c, ch, a) ? static_cast<char>(ch) : ' ';
        }
        return line;
    };
    PME_MARK(remove, bar, int16_t{4700});
    EXPECT_NE(shown().find("Ansicht"), std::string::npos) << "one entry is left: " << shown();
    PME_MARK(remove, bar, int16_t{4701});
    EXPECT_EQ(shown().find("Ansicht"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Ende"), std::string::npos) << shown();
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577}), 577) << "no entry takes Alt+A any more";
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{577 + 4}), 27);
    EXPECT_EQ(PME_ZU(zero, bar), 0);
}

TEST_F(MenuTest, ChoiceOfItems) {
    const std::vector<std::pair<int16_t, std::string>> items = {
        {101, "&Lageplan"}, {102, "&Gradiente"}, {1000, "&Konfigurieren"}};
    const int16_t trigger = 50, no_prompt = 0;
    script("<Down>\n<Enter>");
    EXPECT_EQ(mn::choose_cad_items(items, trigger, no_prompt), 102);
    script("k");
    EXPECT_EQ(mn::choose_cad_items(items, trigger, no_prompt), 1000);
    script("<Esc>");
    EXPECT_EQ(mn::choose_cad_items(items, trigger, no_prompt), 0);
    EXPECT_EQ(mn::choose_cad_items({}, trigger, no_prompt), 0);
}

}  // namespace

namespace {

// A bar of a pull-down (Alt+A), two commands and "Info" on the right.
class BarLoopTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        texts({{kSub, sub_entry("&Raster", kCmd | mn::kCheckable, 4700) + sub_entry("&Gitter", kCmd, 4701)},
               {kBar, bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27, 577 + 4) +
                          bar_entry("&Neu", 1, 55) + bar_entry("&Info", 1, 99, 0, 1)}});
        bar_ = PME_NEU(zero_, kBar, zero_, int16_t{2}, int16_t{4}, int16_t{60}, zero_, int16_t{30000});
        ASSERT_GT(bar_, 0);
        ASSERT_EQ(PME_ZEIG(zero_, bar_), 0);
    }
    void TearDown() override {
        if (bar_ > 0) PME_ZU(zero_, bar_);
        MenuTest::TearDown();
    }
    mn::MenuBar& bar() {
        velk::addr32_t at = 0;
        POZ_ZEIG(bar_, at);
        return *velk::from_addr<mn::MenuBar>(at);
    }
    static void move_mouse(int16_t row, int16_t column) {
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kMouseMove;
        ev.x = column * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    }
    const int16_t zero_ = 0;
    int16_t bar_ = 0;
};

// A prepared entry as the bar keeps it (68 bytes).
mn::BarEntry prepared(const std::string& label, int16_t code, int16_t placement = 0, int16_t hot_key = 0) {
    mn::BarEntry x{};
    std::memset(x.label, ' ', sizeof x.label);
    std::memcpy(x.label, label.data(), std::min(label.size(), sizeof x.label));
    x.kind = 0x01;
    x.code = code;
    x.placement = placement;
    x.hot_key = hot_key;
    return x;
}

TEST_F(BarLoopTest, PreparedEntriesAreAddedAndReplaced) {
    static_assert(sizeof(mn::BarEntry) == 68);
    const int16_t add = 110, set = 111;
    ASSERT_EQ(bar().capacity, 7);  // 4 entries in a block of 512 bytes
    struct Added {
        mn::BarEntry entry;
        int16_t number;  // the answer: where it went, or -100
    } added[] = {
        {prepared("&Hilfe", 66, 0, 577 + 7), 4},  // before "Info", placed from the right
        {prepared("&Rechts", 67, -1), 6},         // last
        {prepared("&Mehr", 68), 5},               // before both that stay last
        {prepared("&Voll", 69), -100},            // the block is full
    };
    for (Added& a : added) EXPECT_EQ(POZ_CALL(add, bar_, &a.entry, nullptr), a.number) << a.entry.code;
    // Entries 2 to 7 by their key fields (entry 1 opens its pull-down).
    const int16_t order[] = {27, 55, 66, 68, 99, 67};
    ASSERT_EQ(bar().count, 7);
    for (int16_t i = 2; i <= 7; ++i)
        EXPECT_EQ(PME_MENU(zero_, bar_, static_cast<int16_t>(-30000 - i)), order[i - 2]) << i;
    EXPECT_NE(row(2).find("Neu  Hilfe  Mehr"), std::string::npos) << row(2);
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{577 + 7}), 66);  // its hot key answers

    // Entry 2 ("Ende") replaced; then the pull-down: its sub-menu goes with it.
    mn::BarEntry back = prepared("&Zurueck", 28);
    int16_t n = 2;
    EXPECT_EQ(POZ_CALL(set, bar_, &n, &back), 1);
    EXPECT_EQ(row(2).find("Ende"), std::string::npos) << row(2);
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{-30002}), 28);
    EXPECT_EQ(PME_MARK(int16_t{7}, bar_, int16_t{4700}), 1);  // the pull-down's entry can carry a mark
    mn::BarEntry plain = prepared("&Plan", 29);
    n = 1;
    EXPECT_EQ(POZ_CALL(set, bar_, &n, &plain), 1);
    EXPECT_EQ(PME_MARK(int16_t{7}, bar_, int16_t{4700}), 0);
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{-30001}), 29);
    for (int16_t bad : {0, 8, -1}) EXPECT_EQ(POZ_CALL(set, bar_, &bad, &plain), 0) << bad;
    n = 1;
    EXPECT_EQ(POZ_CALL(set, bar_, &n, nullptr), -1);
}

TEST_F(BarLoopTest, AltEntersTheBarAndTheKeysMoveAlongIt) {
    struct Case {
        const char* keys;
        int16_t result;
    } cases[] = {
        {"<Esc>", 30001},                    // left at the first entry: base + its number
        {"<Right>\n<Enter>", 27},            // a command entry chosen with Enter
        {"<Left>\n<Enter>", 99},             // wrapping to the last entry
        {"<Right>\n<Right>\n<Alt>", 30003},  // Alt on a command entry leaves the bar
        {"<Alt>", 30001},                    // Alt again in bar mode
        {"n", 55},                           // a hot letter chooses its command
        {"<Down>\ng", 4701},                 // Down opens the pull-down
        {"<Enter>\n<Right>\n<Enter>", 27},   // Right in the pull-down opens the next entry
        {"<Enter>\n<Esc>", 30001},           // Esc in the pull-down ends the loop
        {"x\n<Esc>", 30001},                 // a key of no entry keeps the loop running
    };
    for (const Case& c : cases) {
        script(c.keys);
        EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{800}), c.result) << c.keys;
        EXPECT_EQ(screen::window_count(), 1) << c.keys;  // the loop's window is closed again
    }
    // The hot key opens the pull-down at once; Left from there goes round to "Info".
    script("<Left>\n<Enter>");
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{577}), 99);
    // A pull-down choice flips the check mark of an entry that can carry one.
    script("<Down>\nr");
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{800}), 4700);
    EXPECT_EQ(PME_MARK(int16_t{0}, bar_, int16_t{4700}), 1);
    // No entry matches: the key comes back unchanged without a loop.
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{'q'}), 'q');
}

// The bar listening to the message loop of a real window, with keys sent
// through a virtual X server that the test starts (skipped without Xvfb):
// Alt goes down and up as a key of its own, as a user's keyboard gives it.
class BarOnX11 : public BarLoopTest {
  protected:
    void SetUp() override {
        BarLoopTest::SetUp();
        const std::string why = xvfb_.start(600);
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(xvfb_.open_window(640, 400), 0);
        ASSERT_EQ(INP_OBJ(int16_t{2}, bar_), 0);
    }
    void TearDown() override {
        INP_OBJ(int16_t{9}, bar_);
        plat::display_reset();
        xvfb_.stop();
        BarLoopTest::TearDown();
    }
    plat_test::XvfbServer xvfb_;
};

TEST_F(BarOnX11, AltWithATitleAltAloneAndAltWithAnotherLetter) {
    using plat_test::Stroke;
    const Stroke alt_down = plat_test::key_down("Alt_L"), alt_up = plat_test::key_up("Alt_L");
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        std::vector<int16_t> codes;  // what INKEY gives, up to the closing Esc and q
    } cases[] = {
        {"a title's letter opens its pull-down", {alt_down, {"a"}, alt_up, {"r"}}, {4700, 27}},
        {"Alt alone enters the bar", {alt_down, alt_up, {"Return"}, {"g"}}, {4701, 27}},
        {"a letter of no title is the program's", {alt_down, {"w"}, alt_up}, {screen::alt_key('W'), 27}},
    };
    for (const Case& c : cases) {
        plat_test::strike(c.strokes);
        plat_test::strike({{"Escape"}, {"q"}});
        std::vector<int16_t> got;
        for (int16_t k = INKEY(int16_t{0}); k != 'q'; k = INKEY(int16_t{0})) got.push_back(k);
        EXPECT_EQ(got, c.codes) << c.name;
        EXPECT_EQ(screen::window_count(), 1) << c.name;
    }
}

// What a nested box looked like while it was open: the rows of its first
// entry and of the chosen entry of the box below it, and the inverse cells
// of that entry.
struct NestedLook {
    bool opened = false;
    int16_t first_entry = -1, chosen_entry = -1;
    std::vector<bool> inverse;  // the chosen entry's inner cells
};
NestedLook& nested_look() {
    static NestedLook l;
    return l;
}
int32_t look_at_nested(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t count = screen::window_count();
    if (message != screen::kInpMsgStart || count < 3) return 0;
    const WindowRecord& nested = *screen::window_at(count);
    const WindowRecord& box = *screen::window_at(static_cast<int16_t>(count - 1));
    NestedLook& l = nested_look();
    l.opened = true;
    l.first_entry = static_cast<int16_t>(nested.top + 1);
    for (int16_t r = 0; r < box.bottom - box.top - 2; ++r) {
        if (screen::window_row(box.number, r).find("Mehr") == std::string::npos) continue;
        l.chosen_entry = static_cast<int16_t>(box.top + 1 + r);
        l.inverse.clear();
        const uint16_t normal = static_cast<uint16_t>(BFARBE(int16_t{5}));
        for (int16_t c = 0; c < box.right - box.left - 2; ++c)
            l.inverse.push_back(attribute_at(box.number, r, c) != normal);
    }
    return 0;
}

// The box of a nested sub-menu opens with its frame on the row above the
// chosen entry, so that its first entry stands level with it; only the
// entry's label is its key field: a click on the marker column does not
// open the nested box.
TEST_F(MenuTest, ANestedBoxOpensLevelWithItsEntryFromItsLabel) {
    texts({{kTen, sub_entry("&Extra", kCmd, 4800)},
           {kSub, sub_entry("&Raster", kCmd, 4700) + sub_entry("&Mehr", mn::kNested, kTen)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(look_at_nested));
    // The box at row 2, column 5: 12 columns ("Raster" + 6), "Mehr" on
    // row 4, its label from column 8, the marker in column 15.
    struct Case {
        const char* keys;
        bool opens;
        int16_t result, code;
    } cases[] = {
        {"<Down>\n<Enter>\ne", true, 0, 4800},
        {"<Click 4 8>\ne", true, 0, 4800},
        {"<Click 4 15>\n<Click 4 14>\n<Esc>", false, 1, 27},
    };
    for (const Case& c : cases) {
        nested_look() = NestedLook{};
        script(c.keys);
        int16_t position[4] = {2, 5, 30, 0};
        int16_t wait = 292;
        EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), c.result) << c.keys;
        EXPECT_EQ(position[3], c.code) << c.keys;
        EXPECT_EQ(screen::window_count(), 1) << c.keys;
        const NestedLook& l = nested_look();
        EXPECT_EQ(l.opened, c.opens) << c.keys;
        if (!c.opens) continue;
        EXPECT_EQ(l.chosen_entry, 4) << c.keys;
        EXPECT_EQ(l.first_entry, 4) << c.keys;
        // Inverse from the side bar's right over the label + 2: 8 of the 10 inner cells.
        EXPECT_EQ(l.inverse, (std::vector<bool>{true, true, true, true, true, true, true, true, false, false}))
            << c.keys;
    }
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

TEST_F(MenuTest, TheHotKeyOfANestedSubMenuOpensItThroughItsPullDown) {
    texts({{kTen, sub_entry("&Extra", kCmd, 4800)},
           {kSub, sub_entry("&Raster", kCmd, 4700) + sub_entry("&Mehr", mn::kNested, kTen, 601)},
           {kBar, bar_entry("&Ansicht", 2, kSub, 577) + bar_entry("&Ende", 1, 27)}});
    const int16_t zero = 0;
    const int16_t bar = PME_NEU(zero, kBar, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
    ASSERT_GT(bar, 0);
    ASSERT_EQ(PME_ZEIG(zero, bar), 0);
    script("e");
    EXPECT_EQ(PME_MENU(zero, bar, int16_t{601}), 4800);
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_EQ(PME_ZU(zero, bar), 0);
    // In the box itself: Enter opens the nested box; Alt there comes back.
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    struct Case {
        const char* keys;
        int16_t result, code;
    } cases[] = {
        {"<Down>\n<Enter>\ne", 0, 4800},
        {"<Down>\n<Enter>\n<Alt>\nr", 0, 4700},
        {"<Down>\n<Enter>\n<Esc>", 1, 27},
    };
    for (const Case& c : cases) {
        script(c.keys);
        int16_t position[4] = {2, 5, 30, 0};
        int16_t wait = 292;
        EXPECT_EQ(POZ_CALL(int16_t{130}, h, position, &wait), c.result) << c.keys;
        EXPECT_EQ(position[3], c.code) << c.keys;
        EXPECT_EQ(screen::window_count(), 1) << c.keys;
    }
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

TEST_F(BarLoopTest, TheEntryUnderTheMouseBecomesCurrent) {
    const auto column_of = [&](const char* label) { return static_cast<int16_t>(row(2).find(label)); };
    move_mouse(2, column_of("Ende"));
    script("<Enter>");
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{800}), 27);
    script("<click 2 " + std::to_string(column_of("Neu")) + ">");  // a click on an entry chooses it
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{800}), 55);
    script("<click 10 10>\n<Esc>");  // a click off the bar hits nothing of it
    EXPECT_EQ(PME_MENU(zero_, bar_, int16_t{800}), 30001);
}

// The bar in the dialog colours of the colour table: labels in colour 5, the
// hot letter in 21, a dimmed bar in 22.
TEST_F(BarLoopTest, TheBarIsDrawnInTheDialogColours) {
    const auto at = static_cast<int>(row(2).find("Ende"));
    ASSERT_GT(at, 0);
    EXPECT_EQ(attribute_at(base_, 2, at), static_cast<uint16_t>(BFARBE(int16_t{21})));
    EXPECT_EQ(attribute_at(base_, 2, at + 1), static_cast<uint16_t>(BFARBE(int16_t{5})));
    const int16_t other = SWIND(int16_t{10}, int16_t{10}, int16_t{3}, int16_t{20}, int16_t{1}, int16_t{1});
    ASSERT_GT(other, 0);
    ASSERT_EQ(bar().dimmed, 1);
    EXPECT_EQ(attribute_at(base_, 2, at), static_cast<uint16_t>(BFARBE(int16_t{22})));
    EXPECT_EQ(attribute_at(base_, 2, at + 1), static_cast<uint16_t>(BFARBE(int16_t{22})));
    RWIND();
}

// Clicks on the bar's labels after an entry went in before the entry placed
// on the right: each label answers its own command, no field of an earlier
// show is left to take the click.
TEST_F(BarLoopTest, ClicksOnTheLabelsAfterAnInsert) {
    // The window's key level, as the lister and the editor open one.
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{3}, int16_t{30}), 0);
    ASSERT_EQ(PME_ZEIG(zero_, bar_), 0);
    const std::string neu = bar_entry("&Zwei", 1, 66);
    ASSERT_EQ(PME_INS(zero_, bar_, int16_t{27}, velk::to_addr(neu.data())), 1);
    ASSERT_EQ(PME_ZEIG(zero_, bar_), 0);
    const struct {
        const char* label;
        int16_t command;
    } cases[] = {{"Ende", 27}, {"Zwei", 66}, {"Neu", 55}, {"Info", 99}};
    for (const auto& c : cases) {
        const auto column = row(2).find(c.label);
        ASSERT_NE(column, std::string::npos) << c.label << " in " << row(2);
        script("<click 2 " + std::to_string(column + 1) + ">");
        int16_t k = INKEY(int16_t{0x20});
        if (k < 0) k = PME_MENU(zero_, bar_, k);
        EXPECT_EQ(k, c.command) << c.label;
    }
}

TEST_F(BarLoopTest, InputObjectMessagesAndWindowActivation) {
    // Message 16: Esc in the loop gives base + entry, which the bar consumes.
    script("<Esc>");
    int16_t code = 800, none = 0;
    bar().nesting = 0;
    EXPECT_EQ(POZ_CALL(int16_t{16}, bar_, &none, &code), 9);
    code = 577 + 4;  // Alt+E: its command replaces the key
    EXPECT_EQ(POZ_CALL(int16_t{16}, bar_, &none, &code), 1);
    EXPECT_EQ(code, 27);
    code = 'q';  // not the bar's
    EXPECT_EQ(POZ_CALL(int16_t{16}, bar_, &none, &code), 0);
    EXPECT_EQ(code, 'q');
    int16_t nest = 1;
    POZ_CALL(int16_t{54}, bar_, &nest, &none);  // under the nesting counter nothing is handled
    code = 577 + 4;
    EXPECT_EQ(POZ_CALL(int16_t{16}, bar_, &none, &code), 0);
    nest = -1;
    POZ_CALL(int16_t{54}, bar_, &nest, &none);
    // Message 10 asks for the Alt key alone.
    int16_t mode = 0x0020;
    POZ_CALL(int16_t{10}, bar_, &none, &mode);
    EXPECT_EQ(mode, 0x0120);
    // A window of another group dims the bar; its own group's window undims it.
    const int16_t other = SWIND(int16_t{10}, int16_t{10}, int16_t{3}, int16_t{20}, int16_t{1}, int16_t{1});
    ASSERT_GT(other, 0);
    EXPECT_EQ(bar().dimmed, 1);
    code = 577 + 4;  // a dimmed bar takes no keys
    EXPECT_EQ(POZ_CALL(int16_t{16}, bar_, &none, &code), 0);
    RWIND();
    EXPECT_EQ(bar().dimmed, 0);
    EXPECT_NE(row(2).find("Ansicht"), std::string::npos);
    // A moved window moves the bar's screen cell with it.
    const int16_t origin_row = bar().origin_row, origin_column = bar().origin_column;
    int16_t offset[2] = {3, -2};
    POZ_CALL(int16_t{57}, bar_, nullptr, offset);
    EXPECT_EQ(bar().origin_row, origin_row + 3);
    EXPECT_EQ(bar().origin_column, origin_column - 2);
}

TEST_F(BarLoopTest, ABarInAWindowOfItsOwn) {
    const int16_t own = PME_NEU(int16_t{2}, kBar, zero_, int16_t{20}, int16_t{10}, int16_t{40}, zero_, int16_t{31000});
    ASSERT_GT(own, 0);
    ASSERT_EQ(PME_ZEIG(zero_, own), 0);
    const WindowRecord* w = screen::window_at(screen::window_count());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->top, 20);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(screen::window_row(w->number, 0).find(" Ansicht  Ende"), 0u) << screen::window_row(w->number, 0);
    EXPECT_EQ(BF_INFO(int16_t{0}), base_);  // the window active before stays active
    script("<Right>\n<Enter>");
    EXPECT_EQ(PME_MENU(zero_, own, int16_t{800}), 27);
    // The listing names the bar and, through its pull-down, the sub-menu.
    int16_t bits = 3, none = 0;
    POZ_CALL(int16_t{9999}, own, &bits, &none);
    EXPECT_NE(protocol().find("Pull-Down-Untermen"), std::string::npos);
    EXPECT_NE(protocol().find("&Gitter"), std::string::npos);
    EXPECT_EQ(PME_ZU(zero_, own), 0);
}

}  // namespace

namespace {

class KeyNameSwitchTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        plat::current_dir(old_cwd_);
        ASSERT_EQ(plat::set_current_dir(dir_), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        mn::reset();
    }
    void TearDown() override {
        mn::reset();
        CNF_RESET();
        plat::set_current_dir(old_cwd_);
        MenuTest::TearDown();
    }
    static int16_t stored() {
        int16_t v = -1;
        return CNFLES(int16_t{2}, int16_t{12111}, &v, int16_t{2}) == 2 ? v : int16_t{-1};
    }
    static int16_t columns(int16_t h) {
        int16_t size[2] = {0, 0}, none = 0;
        POZ_CALL(int16_t{125}, h, size, &none);
        return size[1];
    }
    std::string old_cwd_;
};

TEST_F(KeyNameSwitchTest, TheSwitchIsKeptInTheProjectFileAndDecidesTheBoxWidth) {
    texts({{kSub, sub_entry("&Letzter", kCmd, 14, 283)}});
    const int16_t h = mn::new_submenu(1, 0, kSub);
    ASSERT_GT(h, 0);
    EXPECT_EQ(columns(h), 7 + 6 + 5 + 1);  // "Letzter", frame and marks, " <F12>"
    EXPECT_NE(protocol().find("PMENU-Status neu anlegen"), std::string::npos);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(mn::key_names(-1), 0);
    EXPECT_EQ(columns(h), 7 + 6);
    EXPECT_EQ(stored(), 1);  // only -11 writes
    EXPECT_EQ(mn::key_names(-11), 0);
    EXPECT_EQ(stored(), 0);
    EXPECT_NE(protocol().find("PMENU-Status ver"), std::string::npos);
    mn::reset();
    EXPECT_EQ(mn::key_names(0), 0);
    EXPECT_NE(protocol().find("PMENU-Status gelesen"), std::string::npos);
    EXPECT_EQ(mn::key_names(-2), 1);
    int16_t none = 0;
    POZ_CALL(screen::kPozMsgPurge, h, &none, &none);
}

// A switch record that cannot be read is not a missing one: the key names
// are shown for the run, and the user's stored choice is neither written
// over nor logged as made anew.
TEST_F(KeyNameSwitchTest, ASwitchThatCouldNotBeReadIsNotWrittenOver) {
    int16_t hidden = 0;
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{12111}, &hidden, int16_t{2}), 0);
    CNF_RESET();
    mn::reset();
    plat::io_fail_arm(1, plat::IoFault::kRead, "VELK7.PRD");
    EXPECT_EQ(mn::key_names(0), 1);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired) << "the switch was to be read";
    EXPECT_EQ(protocol().find("PMENU-Status neu anlegen"), std::string::npos);
    CNF_RESET();
    EXPECT_EQ(stored(), 0);
}

TEST_F(MenuTest, CadSubMenuOpensOnItsTriggerKey) {
    texts({{kSub, sub_entry("&Raster", kCmd | mn::kCheckable, 4700) + sub_entry("&Gitter", kCmd, 4701)}});
    const int16_t zero = 0, trigger = 904;
    EXPECT_EQ(CAE_UNEU(int16_t{1}, trigger, kSub, zero), -1);
    const int16_t h = CAE_UNEU(zero, trigger, kSub, zero);
    ASSERT_GT(h, 0);
    int16_t key = 'x';
    EXPECT_EQ(CAE_UMEN(zero, h, key), 'x');  // not the trigger
    EXPECT_EQ(CAE_UMEN(int16_t{3}, h, key), -1);
    script("<Enter>");
    key = trigger;
    EXPECT_EQ(CAE_UMEN(zero, h, key), 4700);
    EXPECT_EQ(key, 4700);
    EXPECT_EQ(PME_MARK(zero, h, int16_t{4700}), 1);  // chosen: its check mark flipped
    EXPECT_EQ(PME_MARK(int16_t{3}, h, int16_t{4700}), 0);
    EXPECT_EQ(PME_INFO(int16_t{1}, h), 4701);  // the last command
    EXPECT_EQ(PME_DEL(zero, h, int16_t{4700}), 1);
    EXPECT_EQ(PME_INFO(zero, h), 4701);  // the first is gone
    EXPECT_NE(protocol().find("Untermen"), std::string::npos);
    script("<Esc>");
    key = trigger;
    EXPECT_EQ(CAE_UMEN(zero, h, key), 0);
    // A mouse button: 9 without a choice, 1 with the command in the key.
    script("<Esc>");
    key = trigger;
    int16_t none = 0;
    EXPECT_EQ(POZ_CALL(int16_t{21}, h, &key, &none), 9);
    script("g");
    EXPECT_EQ(POZ_CALL(int16_t{21}, h, &key, &none), 1);
    EXPECT_EQ(key, 4701);
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_EQ(CAE_ULOE(zero, h), 0);
}

}  // namespace
