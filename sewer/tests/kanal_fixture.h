// A headless screen for the sewer library's boxes: a fresh heap, registry,
// window stack and message loop, answers from a key script, the protocol
// unit in a file of the test's folder, and every window that waited for
// input recorded as the user saw it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "kanal/frame.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "screen_fixture.h"
#include "test_dir.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace kanal_test {

// The rows of a window that waited for input, frame lines included.
struct Seen {
    std::vector<std::string> rows;
    std::string all() const {
        std::string s;
        for (const auto& r : rows) s += r + "\n";
        return s;
    }
    bool shows(const std::string& part) const { return all().find(part) != std::string::npos; }
};

inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

inline int32_t watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    const int16_t count = screen::window_count();
    if (count == 0) return 0;
    const WindowRecord& w = *screen::window_at(count);
    Seen s;
    for (int16_t r = -1; r <= w.bottom - w.top - 2; ++r) s.rows.push_back(screen::window_row(w.number, r));
    seen().push_back(s);
    return 0;
}

class KanalScreen : public ::testing::Test {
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
        velk::texts::reset();
        kanal::frame_reset();
        ASSERT_EQ(rt::open(rt::kProtocolUnit, dir_ + "/protocol.txt"), 0);
        const int16_t reserved = 0, options = 0;
        BFINI(reserved, options);
        int16_t cell_h = 16, cell_w = 8;
        MZPOS(int16_t{102}, cell_h, cell_w);
        ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, screen::kOptNoSave), 0);
        seen().clear();
        ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(watcher));
    }
    void TearDown() override {
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
        velk::texts::reset();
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
    // What the protocol unit holds so far.
    std::string protocol() {
        rt::flush(rt::kProtocolUnit);
        std::ifstream in(dir_ + "/protocol.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    plat_test::TempDir tmp_;
    std::string dir_;
    screen::Geometry geometry_;
};

}  // namespace kanal_test
