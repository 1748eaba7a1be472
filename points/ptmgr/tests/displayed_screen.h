// The screen as displayed at each wait for input, whatever window holds
// it: a watcher input object keeps every line of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen_fixture.h"

namespace ptmgr_test {

// The screens seen, one string of lines ('\n' after each) per wait.
inline std::vector<std::string>& screens_seen() {
    static std::vector<std::string> s;
    return s;
}

inline int32_t whole_screen_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart) return 0;
    std::string all;
    for (int16_t row = 0; row < 60; ++row) {
        std::string line;
        for (int16_t column = 0; column < 160; ++column) {
            uint8_t ch = ' ';
            uint16_t attribute = 0;
            if (!screen::screen_cell(row, column, ch, attribute)) break;
            line += static_cast<char>(ch);
        }
        if (line.empty()) break;
        all += line + "\n";
    }
    screens_seen().push_back(all);
    return 0;
}

// Registers the watcher (once per test: the input objects go with the screen).
inline void watch_the_screen() {
    screens_seen().clear();
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(whole_screen_watcher));
}

// Whether any screen seen held the text.
inline bool was_displayed(const std::string& text) {
    for (const std::string& s : screens_seen())
        if (s.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace ptmgr_test
