// What the site plan's spinner ("KREISEL") shows while a dialog waits: its
// place and its figure (1 to 4, one further at every turn), and the rows of
// the window below the topmost one, where a progress text stands.
#pragma once

#include <cstdint>
#include <string>

#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/le.h"

namespace present_test {

struct SpinnerSeen {
    bool exists = false;
    int16_t line = -1, column = -1, phase = 0;
};

// The spinner record keeps after its header a name of 10, the window, the
// line, the column and the phase (16-bit each).
inline SpinnerSeen spinner_seen() {
    SpinnerSeen s;
    const int16_t h = POZ_HAND(int16_t{0}, "KREISEL", 8, int16_t{0});
    if (h <= 0) return s;
    velk::addr32_t at = 0;
    if (POZ_ZEIG(h, at) != 0 || at == 0) return s;
    const uint8_t* d = velk::from_addr<uint8_t>(at) + sizeof(screen::PozHeader);
    s.exists = true;
    s.line = velk::get_i16(d + 12);
    s.column = velk::get_i16(d + 14);
    s.phase = velk::get_i16(d + 16);
    return s;
}

// Row `row` of the window under the topmost one ("" when there is none).
inline std::string row_below_top(int16_t row) {
    const int16_t count = screen::window_count();
    const WindowRecord* w = count > 1 ? screen::window_at(static_cast<int16_t>(count - 1)) : nullptr;
    return w != nullptr ? screen::window_row(w->number, row) : std::string();
}

}  // namespace present_test
