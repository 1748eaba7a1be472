// A fresh heap, registry and window stack on a 100 x 40 character screen of
// 8 x 16 pixel cells, configuration records kept in memory, and the protocol
// lines of the CAD core collected, for every test of the CAD core.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace cad_test {

using Records = std::map<std::pair<int16_t, int16_t>, std::vector<uint8_t>>;

// The map outlives a single test because it is a function-local static, so SetUp empties it. Tests
// may also change an entry directly to plant a damaged record.
inline Records& records() {
    static Records r;
    return r;
}

inline std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
}

// Returns the number of bytes copied, the smaller of record size and `length`: a 10-byte record
// read with length 4 gives 4. An absent record gives 0 and leaves the buffer untouched.
inline int16_t read_record(int16_t kind, int16_t record, void* buffer, int16_t length) {
    const auto it = records().find({kind, record});
    if (it == records().end()) return 0;
    const auto n = static_cast<int16_t>(std::min<size_t>(it->second.size(), static_cast<size_t>(length)));
    std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
    return n;
}

inline int16_t write_record(int16_t kind, int16_t record, const void* buffer, int16_t length) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    // Replaces the whole record, so a shorter write also shortens what a later read returns.
    records()[{kind, record}] = std::vector<uint8_t>(p, p + length);
    return 0;
}

// Counts host redraws and what CADINFO 100 said during the last one.
inline int& redraws() {
    static int n = 0;
    return n;
}
inline int32_t& message_seen() {
    static int32_t m = 0;
    return m;
}
// Must keep four elements, since host_routine hands elements 0 to 3 to GRMIMA. The values belong
// to the latest redraw, so read them only once redraws() has risen.
inline std::vector<float>& clip_seen() {
    static std::vector<float> c(4);
    return c;
}
// CADINFO and GRMIMA are asked inside the callback because a test wants the state during the
// redraw, not the one after it.
inline void host_routine() {
    ++redraws();
    message_seen() = CADINFO(int16_t{100});
    GRMIMA(clip_seen()[0], clip_seen()[1], clip_seen()[2], clip_seen()[3]);
}

// The state lives in globals of the tested modules, not in the fixture. A derived class therefore
// calls CadTest::SetUp before its own preparation and CadTest::TearDown after its own cleanup.
class CadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VELK_TEST", "1", 1);
        block::heap_reset();
        block::vmb_reset();  // menus of earlier tests keep their blocks otherwise
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        // The numbers must agree with each other: 100 columns of 8 pixels make 800, 40 rows of 16
        // make 640. geometry_ below describes the same screen with its fields in another order.
        screen_geometry_ = {40, 100, 16, 8, 800, 640, 0};
        // Passes the address of a member that ends with the fixture, which is why TearDown passes
        // nullptr again.
        screen::set_test_geometry(&screen_geometry_);
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        screen::inkey_reset();
        plat::display_reset();
        plat::msgbox_reset();
        plat::clear_recorded_boxes();
        velk::texts::reset();
        cad::reset();
        geometry_ = {800, 640, 100, 40, 16, 8};
        cad::set_test_geometry(&geometry_);
        records().clear();
        lines().clear();
        redraws() = 0;
        message_seen() = 0;
        cad::set_config_hooks(read_record, write_record);
        // The view is copied into a string, so the line stays readable after the writer returns.
        velk::texts::set_protocol_writer([](std::string_view l) { lines().emplace_back(l); });
    }
    void TearDown() override {
        // Taken out first, so that nothing written during the teardown is added to lines().
        velk::texts::set_protocol_writer(nullptr);
        cad::reset();
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        block::heap_reset();
    }
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for
    // fatal failures.
    void start(int16_t mode) {
        const velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&host_routine));
        ASSERT_EQ(CADIN75(mode, int16_t{0}, routine), 0);
    }
    // A window's place on the screen: top, left, height, width.
    static std::vector<int16_t> place(int16_t window) {
        const int16_t p = screen::position_of(window);
        if (p == 0) return {};
        const WindowRecord* w = screen::window_at(p);
        return {w->top, w->left, static_cast<int16_t>(w->bottom - w->top), static_cast<int16_t>(w->right - w->left)};
    }
    static std::vector<uint8_t> table() {
        std::vector<uint8_t> t(408);
        cad::section_record(t.data());
        return t;
    }
    // Entries count from 1, and each of the four float columns has 80 bytes, room for 20 entries.
    // Entry 3 is read at offsets 8, 88, 168 and 248.
    static std::vector<float> box(const std::vector<uint8_t>& t, int entry) {
        const int i = entry - 1;
        return {velk::get_f32(&t[4 * i]), velk::get_f32(&t[80 + 4 * i]), velk::get_f32(&t[160 + 4 * i]),
                velk::get_f32(&t[240 + 4 * i])};
    }
    static int16_t word(const std::vector<uint8_t>& t, int offset) { return velk::get_i16(&t[offset]); }

    screen::Geometry screen_geometry_;
    cad::Geometry geometry_;
};

// The line of the screen, as displayed, that holds `text`; blank when none.
inline std::string screen_line_with(const std::string& text) {
    // The scan goes beyond the 40 x 100 test screen; cells that cannot be read become blanks, so
    // each line has 160 characters and an index in it is the screen column. The topmost match
    // wins.
    for (int16_t row = 0; row < 60; ++row) {
        std::string line;
        for (int16_t c = 0; c < 160; ++c) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            line += screen::screen_cell(row, c, ch, attribute) ? static_cast<char>(ch) : ' ';
        }
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

}  // namespace cad_test
