// A fresh heap, registry, window stack and message loop on a 25 x 80
// character screen for the dialog tests. Input comes from a key script in
// the test's own folder; a watcher object of the message loop records the
// top window each time INKEY starts waiting, which is what the user sees
// while a dialog waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "test_dir.h"
#include "velk/ptv.h"

namespace dialog_test {

// The top window as INKEY found it: its outer rectangle and its rows from
// the top frame line (-1) to the bottom one (height).
struct Seen {
    int16_t number = 0;
    int16_t top = 0, left = 0, height = 0, width = 0;  // inner size
    std::vector<std::string> rows;
    // Row r of the inner area (-1 and height: the frame lines).
    const std::string& row(int r) const { return rows.at(static_cast<size_t>(r + 1)); }
};

inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

// What the user does next, one step each time INKEY starts waiting (after
// the top window is recorded): post a key or a click, check what is seen.
using Step = std::function<void(const Seen&)>;
inline std::deque<Step>& steps() {
    static std::deque<Step> s;
    return s;
}

inline int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    // The test's own eyes and hands: a failure walk neither counts nor
    // refuses what they allocate, as they are no part of the library.
    struct Outside {
        int32_t calls = plat::g_library_calls;
        Outside() { plat::g_library_calls = 0; }
        ~Outside() { plat::g_library_calls = calls; }
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
    } outside;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& w = *screen::window_at(count);
    Seen s;
    s.number = w.number;
    s.top = w.top;
    s.left = w.left;
    s.height = static_cast<int16_t>(w.bottom - w.top - 2);
    s.width = static_cast<int16_t>(w.right - w.left - 2);
    for (int16_t r = -1; r <= s.height; ++r) s.rows.push_back(screen::window_row(w.number, r));
    seen().push_back(s);
    if (!steps().empty()) {
        const Step step = steps().front();
        steps().pop_front();
        step(seen().back());
    }
    return 0;
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        plat::msgbox_reset();
        plat::keyscript_reset();
        velk::ptv::reset();
        velk::help::reset();
        velk::msgbox::reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        // A plain base window as the program's own screen.
        ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
        seen().clear();
        steps().clear();
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
    }
    void TearDown() override {
        steps().clear();
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
        rt::close(rt::kProtocolUnit);
        screen_test::stop_screen();
        block::heap_reset();
    }
    // The keys of the test, one script item a line.
    void script(const std::string& items) {
        const std::string path = dir_ + "/keys.txt";
        std::ofstream(path, std::ios::binary) << items << "\n";
        setenv("VELK_INPUT", path.c_str(), 1);
        plat::keyscript_reset();
    }

  public:
    static void post_key(plat::Key key, uint8_t ch = 0) {
        plat::InputEvent ev;
        ev.key = key;
        ev.ch = ch;
        plat::display_post_event(ev);
    }
    // A click on the first cell of `label` in row `row` of the seen window.
    static void click_label(const Seen& s, int row, const std::string& label) {
        // A window a refusal left short of the row is a failed step, never a
        // throw out of the watcher into the key wait.
        if (row + 1 < 0 || static_cast<size_t>(row + 1) >= s.rows.size()) {
            ADD_FAILURE() << label << ": the window has no row " << row;
            return;
        }
        const size_t at = s.row(row).find(label);
        ASSERT_NE(at, std::string::npos) << label << " in \"" << s.row(row) << "\"";
        post_click(static_cast<int16_t>(s.top + 1 + row), static_cast<int16_t>(s.left + 1 + static_cast<int>(at)));
    }
    static void post_click(int16_t row, int16_t column) {
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kButtonDown;
        ev.button = 1;
        ev.x = column * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    }

  protected:
    plat_test::TempDir tmp_;  // removed with everything in it
    std::string dir_;
    screen::Geometry geometry_;
};

}  // namespace dialog_test
