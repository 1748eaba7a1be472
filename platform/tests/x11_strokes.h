// Keys struck on the keyboard of a virtual X server, sent to the window
// through plat::display_x11_send_key as a user strikes them: pressed and
// released, or only one of the two, as a modifier key is held down.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/display.h"

namespace plat_test {

struct Stroke {
    const char* sym;  // the X key symbol's name
    enum How { kTap, kDown, kUp } how = kTap;
};
inline Stroke key_down(const char* sym) { return {sym, Stroke::kDown}; }
inline Stroke key_up(const char* sym) { return {sym, Stroke::kUp}; }

inline void strike(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
        if (s.how != Stroke::kUp) {
            EXPECT_TRUE(plat::display_x11_send_key(s.sym, true)) << s.sym;
        }
        if (s.how != Stroke::kDown) {
            EXPECT_TRUE(plat::display_x11_send_key(s.sym, false)) << s.sym;
        }
    }
}

}  // namespace plat_test
