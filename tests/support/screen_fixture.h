// The screen of a test program: a fresh object registry, window stack,
// colours, text output and message loop on a character screen of 25 x 80
// cells of 16 x 8 pixels, and input objects of the message loop. The
// fixtures of the libraries above the screen start and stop it here; what
// else they reset is their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/display.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"

namespace screen_test {

// The registry, the screen of 25 x 80 cells and the message loop start
// afresh; geometry must outlive the test (the screen keeps its address).
inline void start_screen(screen::Geometry& geometry) {
    screen::registry_reset();
    geometry = screen::Geometry{};
    geometry.rows = 25;
    geometry.columns = 80;
    geometry.cell_height = 16;
    geometry.cell_width = 8;
    geometry.client_width = 640;
    geometry.client_height = 400;
    screen::set_test_geometry(&geometry);
    screen::window_reset();
    screen::colors_reset();
    screen::textout_reset();
    screen::inkey_reset();
    plat::display_reset();
}

inline void stop_screen() {
    // Objects live on the test's heap, which the fixture frees next: none
    // may be left for the next test to call.
    screen::registry_reset();
    screen::window_reset();
    screen::set_test_geometry(nullptr);
    screen::inkey_reset();
}

// Appends an input object of the message loop (told each time INKEY
// starts waiting) with the given handler.
inline void add_input_object(PozHandler handler) {
    const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
    const int16_t handle = POZ_NEU(zero, handler, zero, zero, size);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(INP_OBJ(append, handle), 0);
}

}  // namespace screen_test
