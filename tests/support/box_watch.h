// The message boxes a user sees, for tests of libraries below the dialogs
// whose notices reach the real box: a character screen of 25 x 80 with a
// base window, the rows of the top window each time the message loop
// waits, and Enter as the answer to every wait.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen_fixture.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace box_watch {

// Each wait: the rows of the window on top, frame lines included, one line each.
inline std::vector<std::string>& waits() {
    static std::vector<std::string> w;
    return w;
}

inline int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& w = *screen::window_at(count);
    std::string rows;
    for (int16_t r = -1; r <= w.bottom - w.top - 2; ++r) rows += screen::window_row(w.number, r) + "\n";
    waits().push_back(rows);
    return 0;
}

// Starts the screen in a test whose heap is started; `folder` takes the
// key script and, unless the test has it elsewhere, the protocol unit 99.
// stop() before the heap goes.
class Screen {
  public:
    void start(const std::string& folder) {
        own_protocol_ = !rt::is_connected(rt::kProtocolUnit);
        if (own_protocol_) {
            ASSERT_EQ(rt::open(rt::kProtocolUnit, folder + "/protocol.txt"), 0);
        }
        screen_test::start_screen(geometry_);
        plat::msgbox_reset();
        velk::ptv::reset();
        velk::help::reset();
        velk::msgbox::reset();
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
        waits().clear();
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
        const std::string keys = folder + "/keys.txt";
        std::ofstream(keys) << "<Enter>\n<Enter>\n<Enter>\n<Enter>\n";
        setenv("VELK_INPUT", keys.c_str(), 1);
        plat::keyscript_reset();
    }
    void stop() {
        unsetenv("VELK_INPUT");
        plat::keyscript_reset();
        screen_test::stop_screen();
        if (own_protocol_) rt::close(rt::kProtocolUnit);
    }

  private:
    screen::Geometry geometry_;
    bool own_protocol_ = false;
};

}  // namespace box_watch
