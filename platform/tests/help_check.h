// The help check of the test programs: every help request that the help
// window could not show (a missing text, page or anchor) fails the test
// that made it. The test main sets the platform's hook for it.
#pragma once

#include <cstdint>

namespace velk_test {

// Help pages in text files outside the libraries, which the host programs
// or the editor bring along: no library's table holds them, so neither
// the check nor the walk of tests/help_pages_test.cpp looks for them.
// - 10000: EDITOR.PTB, the editor's page for a file that none of its help
//   records matches;
// - 30581, 30583, 30586: ISYEIN.PTX, the ISYBAU import's messages;
// - 55 and 30700: the host program's system texts (as the mask 30502 of
//   KAN_MSK): the help that KAN_MSK holds over its file choice, and the
//   help of a *.KPL file that the sewer library's DATHILFE gives;
// - 15113: the host's help of the manhole point export mask (its mask
//   15029 and message 15015 are the host's too);
// - 9807, 9808: the host programs that compute cover heights along a
//   sewer axis (from the design gradient, from the terrain).
inline constexpr int32_t kHelpOutsideTheLibraries[] = {10000, 30581, 30583, 30586, 55, 30700, 15113, 9807, 9808};

inline bool help_outside_the_libraries(int32_t text) {
    for (const int32_t t : kHelpOutsideTheLibraries)
        if (t == text) return true;
    return false;
}

// For a test that asks for a help text it knows to be missing (to see
// what the window does then): requests for that text do not fail it. The
// allowance ends with the test.
void allow_missing_help(int32_t text);

}  // namespace velk_test
