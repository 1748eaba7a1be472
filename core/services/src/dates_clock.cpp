// Clock of the date and time routines, from the platform's local time. The
// time-zone bias is that of standard time: of the offsets in January and
// July the smaller one (daylight saving only ever adds).
#include "dates_clock.h"

#include <algorithm>

#include "platform/time.h"

namespace velk::dates_clock {

LocalTime now() {
    const plat::LocalTime t = plat::local_now();
    LocalTime r;
    r.year = t.year;
    r.month = t.month;
    r.day = t.day;
    r.hour = t.hour;
    r.minute = t.minute;
    r.second = std::min(t.second, 59);
    r.hundredth = t.millisecond / 10;
    return r;
}

int standard_bias_minutes() {
    plat::LocalTime jan = plat::local_now();
    jan.month = 1;
    jan.day = 1;
    jan.hour = 12;
    jan.minute = 0;
    jan.second = 0;
    jan.millisecond = 0;
    plat::LocalTime jul = jan;
    jul.month = 7;
    const int32_t off = std::min(plat::utc_offset_seconds(plat::utc_from_local(jan)),
                                 plat::utc_offset_seconds(plat::utc_from_local(jul)));
    return -off / 60;
}

}  // namespace velk::dates_clock
