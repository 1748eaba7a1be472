// Time of day, time zone and a millisecond tick count.
#pragma once

#include <cstdint>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// A local time broken down as the system's time records hold it.
struct LocalTime {
    int year = 1970;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;  // 0 Sunday .. 6 Saturday
};

// Seconds since 1970 (UTC) and the current local time.
int64_t utc_now();
LocalTime local_now();

// Conversions between seconds since 1970 (UTC) and local time, with the time
// zone rules of that date. utc_from_local ignores the weekday; a local time
// that falls into a daylight-saving gap or overlap is taken as the zone's
// library resolves it.
LocalTime local_from_utc(int64_t utc_seconds);
int64_t utc_from_local(const LocalTime& local);

// Local time minus UTC at the given instant, in seconds (east of Greenwich positive).
int32_t utc_offset_seconds(int64_t utc_seconds);

// Milliseconds since an arbitrary start, never going back; the 32-bit form
// wraps after 49.7 days as the system's tick count does.
uint64_t tick_ms64();
uint32_t tick_ms();

}  // namespace plat
#pragma GCC visibility pop
