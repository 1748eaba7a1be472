// The trace of the per-layer drawers (the last calls, for callers' tests)
// and the drawing choice a test puts in place of the layer choice.
#include "sitelib/drawlayer.h"

#include <new>
#include <string>

namespace sitelib {
namespace {
DrawingChoice g_choice = nullptr;
}

std::vector<std::string>& drawn() {
    static std::vector<std::string> calls;
    return calls;
}

// The trace keeps the last calls only, so a long session never grows it;
// a call it has no memory for is left out, and the drawing goes on.
void note_drawn(const char* routine, int16_t mode, int16_t layer) {
    constexpr size_t kKept = 1024;
    try {
        std::vector<std::string>& d = drawn();
        if (d.size() >= kKept) d.erase(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(kKept / 2));
        d.push_back(std::string(routine) + " " + std::to_string(mode) + " " + std::to_string(layer));
    } catch (const std::bad_alloc&) {}
}

void set_drawing_choice(DrawingChoice choice) { g_choice = choice; }
DrawingChoice drawing_choice() { return g_choice; }

}  // namespace sitelib
