// The layout check of the test programs: a mask or button row drawn wrong
// into its window (platform/layoutcheck.h) fails the test that drew it. The
// test main sets the platform's hook for it.
#pragma once

#include <string>

namespace velk_test {

// For a test that draws a layout it knows to be wrong (to see what the
// routines do with it): faults whose text starts with `prefix` (such as
// "mask 30200 ") do not fail it. The allowance ends with the test.
void allow_layout_faults(const std::string& prefix);

}  // namespace velk_test
