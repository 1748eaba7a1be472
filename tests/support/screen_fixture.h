// The screen of a test program: a fresh object registry, window stack,
// colours, text output and message loop on a character screen of 25 x 80
// cells of 16 x 8 pixels, and input objects of the message loop. The
// fixtures of the libraries above the screen start and stop it here; what
// else they reset is their own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "platform/display.h"
#include "platform/memory.h"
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

namespace detail {

// The handlers of the test's input objects, one place each.
constexpr int kTestHandlers = 32;
inline std::array<PozHandler, kTestHandlers>& test_handlers() {
    static std::array<PozHandler, kTestHandlers> h{};
    return h;
}

// A test's handler is the test's own code, though INKEY calls it: a failure
// walk refuses nothing of what it records (the library routines it calls are
// counted again by their guards).
template <int N>
int32_t run_as_test_code(const int16_t& message, void* record, void* a, void* b) {
    struct TestCode {
        int32_t saved = plat::g_library_calls;
        TestCode() { plat::g_library_calls = 0; }
        ~TestCode() { plat::g_library_calls = saved; }
        TestCode(const TestCode&) = delete;
        TestCode& operator=(const TestCode&) = delete;
    } test_code;
    return test_handlers()[N](message, record, a, b);
}

template <int... N>
constexpr std::array<PozHandler, kTestHandlers> make_trampolines(std::integer_sequence<int, N...>) {
    return {&run_as_test_code<N>...};
}

// The handler that runs `handler` as the test's code, null when every
// place is taken by other handlers.
inline PozHandler as_test_code(PozHandler handler) {
    static constexpr std::array<PozHandler, kTestHandlers> trampolines =
        make_trampolines(std::make_integer_sequence<int, kTestHandlers>{});
    auto& handlers = test_handlers();
    for (int i = 0; i < kTestHandlers; ++i) {
        if (handlers[i] == nullptr) handlers[i] = handler;
        if (handlers[i] == handler) return trampolines[i];
    }
    return nullptr;
}

}  // namespace detail

// Appends an input object of the message loop (told each time INKEY
// starts waiting) with the given handler, which runs as the test's code.
inline void add_input_object(PozHandler handler) {
    const PozHandler wrapped = detail::as_test_code(handler);
    ASSERT_NE(wrapped, nullptr) << "more handlers of input objects than places for them";
    const int16_t zero = 0, size = sizeof(screen::PozHeader), append = 2;
    const int16_t handle = POZ_NEU(zero, wrapped, zero, zero, size);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(INP_OBJ(append, handle), 0);
}

}  // namespace screen_test
