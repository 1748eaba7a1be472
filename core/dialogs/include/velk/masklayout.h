// The layout of a mask text as MSK_NEU draws it: which of its lines and
// fields would stand beyond the window, which rows move up behind an empty
// row written with length zero, which fields cover a label's text. MSK_NEU
// asks it while the layout check is on (platform/layoutcheck.h); the test of
// every library's mask texts asks it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace velk::mask {

// Where a mask is drawn: at (row, column) of a window of height x width
// inner cells.
struct LayoutPlace {
    int row = 0, column = 0;
    int height = 0, width = 0;
};

// The faults of the mask text `text` (its bytes from "MK" on, size bytes),
// one sentence each; empty when the layout is right.
std::vector<std::string> layout_faults(const uint8_t* text, size_t size, const LayoutPlace& place);

}  // namespace velk::mask
#pragma GCC visibility pop
