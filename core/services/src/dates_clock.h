// The clock of the date and time routines: local time broken down and the
// standard time-zone bias. Kept apart so the routines themselves only
// compute.
#pragma once

#include <cstdint>

namespace velk::dates_clock {

struct LocalTime {
    int year = 1980;  // full year
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredth = 0;
};

LocalTime now();

// Minutes to add to local standard time to get universal time (daylight
// saving left out): -60 for Central Europe.
int standard_bias_minutes();

}  // namespace velk::dates_clock
