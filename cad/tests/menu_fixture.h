// The CAD screen in mode 1 on the toolkit's back buffer, a few menu texts
// of the tests' own, and a scripted input object that feeds the input wait
// one step at a time (pointer position and event code), so tests drive the
// menus, the typed input and the rubber band as a user would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cad/menus.h"
#include "cad_fixture.h"
#include "gfxkit/gfxkit.h"
#include "platform/memory.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/texts_table.h"

namespace cad_test {

struct Step {
    int16_t x, y;                           // pointer in pixels (x < 0: leave it)
    int16_t key;                            // event code, 0: only move the pointer
    std::function<void()> check = nullptr;  // runs while the input waits, before the step
};

inline std::deque<Step>& steps() {
    static std::deque<Step> s;
    return s;
}
inline bool& ran_out() {
    static bool r = false;
    return r;
}

// A step whose check posts window events (real presses) and leaves the
// wait to take them from the window as a user's input.
constexpr int16_t kWindowEvents = -32768;

// While it lives, the test's own code runs: the failure walks refuse
// nothing it asks, though a library routine called it back. Library
// routines it calls count again.
struct TestsOwnCode {
    int32_t held = plat::g_library_calls;
    TestsOwnCode() { plat::g_library_calls = 0; }
    ~TestsOwnCode() { plat::g_library_calls = held; }
    TestsOwnCode(const TestsOwnCode&) = delete;
    TestsOwnCode& operator=(const TestsOwnCode&) = delete;
};

// Runs a step's check. A walk of the test's own (plat_test::allocation_walk)
// counts the test's allocations too: one refused here is spent on the
// test's code, not the library's, and must not lose the steps the check
// adds (a lost click on "zurück" leaves a menu waiting for ever). The
// steps are put back as they were and the check runs again, every later
// allocation granted once the refusal has fired.
inline std::deque<Step> steps_now() {
    try {
        return steps();
    } catch (const std::bad_alloc&) {
        return steps();
    }
}
inline void run_own(const std::function<void()>& check) {
    std::deque<Step> before = steps_now();
    try {
        check();
    } catch (const std::bad_alloc&) {
        steps() = std::move(before);
        check();
    }
}

// Produces the next step while the input waits; with none left it ends the
// wait (a code no menu holds, or Esc).
inline int32_t script_object(const int16_t& message, void*, void*, void* b) {
    if (message == 5) return 12;
    if (message != 13) return 0;
    const TestsOwnCode own;
    auto& code = *static_cast<int16_t*>(b);
    if (steps().empty()) {
        // A code no menu holds, then Esc, then one of them or the way back
        // ("zurück", 9999, as a chosen item) drawn from a fixed sequence, so
        // that no wait of a failing test hangs: a loop that takes two inputs
        // a round (a wait and a box) meets each in either place, and a menu
        // whose way back is not on its last row (Esc takes that row) or is
        // not on the screen (its window refused) is left all the same.
        static uint32_t draw = 0, given = 0;
        if (!ran_out()) draw = given = 0;
        draw = draw * 1103515245u + 12345u;
        ++given;
        const uint32_t pick = given == 1 ? 1u : given == 2 ? 0u : (draw >> 16) % 3;
        code = pick == 0 ? int16_t{27} : pick == 1 ? int16_t{-32000} : int16_t{-9999};
        if (given > 5000) {
            // As the headless display does: a wait that no answer ends is a
            // fault, and the run stops with a message instead of timing out.
            std::fprintf(stderr,
                         "menu test: a wait keeps asking for input after its steps and 5000 answers (menu level %d, "
                         "%d items, level stack %zu bytes)\n",
                         cad::menu_level(), CAM_INDX(int16_t{11}, int16_t{0}), cad::menu_stack_size());
            std::abort();
        }
        ran_out() = true;
        return 1;
    }
    Step s = std::move(steps().front());
    steps().pop_front();
    if (s.check) run_own(s.check);
    if (s.key == kWindowEvents) return 0;
    if (s.x >= 0) {
        int16_t y = s.y, x = s.x;
        MZPOS(int16_t{3}, y, x);
    }
    code = s.key;
    return 1;
}

// A menu item of 16 bytes.
inline std::string item(const std::string& label, int16_t code) {
    std::string s = label;
    s.resize(14, ' ');
    s += static_cast<char>(code & 0xFF);
    s += static_cast<char>((code >> 8) & 0xFF);
    return s;
}

constexpr int16_t kTooLong = 20600, kPaged = 20601, kSmall = 20602, kTemplate = 20603, kNoHead = 20604;

class MenuTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        std::string too_long;
        for (int i = 0; i < 121; ++i) too_long += item("X", static_cast<int16_t>(i + 1));
        std::string paged = item("Kopf", 0) + item("Eins", 1) + item("$2", 0);
        for (int i = 0; i < 40; ++i) paged += item("B" + std::to_string(i + 1), static_cast<int16_t>(101 + i));
        paged += item("$3", 0) + item(
                                     "zur\x81"
                                     "ck",
                                     9999);
        const std::string small = item("Kopf", 0) + item("aus", -5) + item("sechs", 6) + item("sieben", 7) +
                                  item(
                                      "zur\x81"
                                      "ck",
                                      9999);
        const std::string templ = item("Liste", 0) + item("", 0) + item("$3", 0) +
                                  item(
                                      "zur\x81"
                                      "ck",
                                      9999);
        const std::string no_head = item("$2", 0) + item("eins", 1) + item("zwei", 2);
        std::vector<velk::texttab::Text> texts{
            {kTooLong, too_long}, {kPaged, paged}, {kSmall, small}, {kTemplate, templ}, {kNoHead, no_head}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        table_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(kOwner, table_.data(), static_cast<uint32_t>(table_.size())), 0);
        start(1);
        steps().clear();
        ran_out() = false;
        const PozHandler h = script_object;
        script_ = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        ASSERT_GT(script_, 0);
        INP_OBJ(int16_t{1}, script_);
        ASSERT_EQ(INP_OBJ(int16_t{11}, int16_t{1}), script_);
    }
    void TearDown() override {
        velk::texts::unregister_table(kOwner);
        gfxkit::reset();
        CadTest::TearDown();
    }
    static int16_t menu_window() { return cad::layout().menu; }
    // The pixel in the middle of a cell.
    static Step at(int row, int column, int16_t key) {
        return {static_cast<int16_t>(column * 8 + 4), static_cast<int16_t>(row * 16 + 8), key};
    }
    static Step key(int16_t k) { return {-1, -1, k}; }
    // A press of the button (1 left, 3 right) posted as a window event in
    // the middle of an absolute screen cell once the input waits; `where`
    // gives the cell then (the dialog's window is open by that time).
    static Step press(std::function<std::pair<int, int>()> where, uint8_t button = 1) {
        Step s{-1, -1, kWindowEvents};
        s.check = [where, button] {
            const auto [row, column] = where();
            post_press(row, column, button);
        };
        return s;
    }
    static void post_press(int row, int column, uint8_t button = 1) {
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kButtonDown;
        ev.button = button;
        ev.x = column * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    }
    // The first inner cell (absolute) of the framed window whose top frame
    // line holds `title`; -1, -1 when none does.
    static std::pair<int, int> inner_origin(const std::string& title) {
        for (int16_t i = screen::window_count(); i >= 1; --i) {
            const WindowRecord* w = screen::window_at(i);
            if (screen::window_row(w->number, -1).find(title) != std::string::npos) return {w->top + 1, w->left + 1};
        }
        ADD_FAILURE() << "no window titled " << title;
        return {-1, -1};
    }
    // Clicks the menu row that shows `label` once the input waits; its
    // screen row goes to `row` when one is given.
    static void click_menu(const std::string& label, int16_t* row = nullptr) {
        Step find{-1, -1, 0};
        find.check = [label, row] {
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find(label) == std::string::npos) continue;
                if (row != nullptr) *row = static_cast<int16_t>(p[0] + r);
                steps().push_front(at(p[0] + r, p[1] + 2, 901));
                steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
            ADD_FAILURE() << "no menu row " << label;
        };
        steps().push_back(find);
    }
    // Typed characters ended with Enter.
    static void type(const std::string& text) {
        for (char c : text) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
        steps().push_back(key(13));
    }
    // A cell's text and logical colour as the menu window shows them.
    static std::string row_text(int16_t window, int row) { return screen::window_row(window, int16_t(row)); }
    static uint16_t attribute(int16_t window, int row, int column) {
        uint8_t ch = 0;
        uint16_t a = 0;
        screen::window_cell(window, static_cast<int16_t>(row), static_cast<int16_t>(column), ch, a);
        return a;
    }
    static std::vector<uint8_t> pixels() { return plat::display_back_buffer().pixels; }
    static int16_t eing(int16_t menu_text, int16_t typed = 0, int16_t default_code = 0) {
        int16_t request[12] = {};
        request[2] = menu_text;
        request[3] = default_code;
        request[7] = typed;
        return CAE_EING(int16_t{0}, request);
    }

    static constexpr uint32_t kOwner = 4711;
    std::vector<uint8_t> table_;
    int16_t script_ = 0;
};

}  // namespace cad_test
