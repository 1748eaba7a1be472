// Local time, time zone and tick count over the C library's zone rules.
#include "platform/time.h"

#include <cstdlib>
#include <ctime>

namespace plat {
namespace {

// Converts between UTC seconds and broken-down local time, and supplies the current time and a
// millisecond tick count. The C library's tm structures pass through from_tm, which turns years
// since 1900 and months from 0 into calendar numbers. utc_now and local_now both ask test_clock
// first, so they agree when the clock is fixed; the tick count ignores it and keeps running.
LocalTime from_tm(const struct tm& tm, int millisecond) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = millisecond;
    t.weekday = tm.tm_wday;
    return t;
}

// Tests of whole programs fix the clock, so that runs at different times
// write the same bytes: VELK_TEST_CLOCK=<UTC seconds> with VELK_TEST set.
// -1 when the clock runs.
int64_t test_clock() {
    // Evaluated once, on the first call; later changes to the environment have no effect.
    static const int64_t fixed = [] {
        const char* test = std::getenv("VELK_TEST");
        const char* clock = std::getenv("VELK_TEST_CLOCK");
        if (test == nullptr || *test == '\0' || clock == nullptr || *clock == '\0') return int64_t{-1};
        const long long v = std::strtoll(clock, nullptr, 10);
        // Text without a leading number parses as 0 and so leaves the clock running, as do zero
        // and negative values.
        return v > 0 ? static_cast<int64_t>(v) : int64_t{-1};
    }();
    return fixed;
}

}  // namespace

int64_t utc_now() {
    if (const int64_t fixed = test_clock(); fixed >= 0) return fixed;
    return static_cast<int64_t>(std::time(nullptr));
}

LocalTime local_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The milliseconds become 0 as well, so that nothing in the result varies between runs.
    if (const int64_t fixed = test_clock(); fixed >= 0) ts = {static_cast<time_t>(fixed), 0};
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    return from_tm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

LocalTime local_from_utc(int64_t utc_seconds) {
    const time_t t = static_cast<time_t>(utc_seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    return from_tm(tm, 0);
}

int64_t utc_from_local(const LocalTime& local) {
    struct tm tm {};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // Lets the C library decide whether daylight saving applies on that date. The weekday and
    // millisecond of the input are not used.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

int32_t utc_offset_seconds(int64_t utc_seconds) {
    const time_t t = static_cast<time_t>(utc_seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    // Positive east of Greenwich and including daylight saving at that moment: two hours ahead
    // gives 7200.
    return static_cast<int32_t>(tm.tm_gmtoff);
}

// The monotonic clock does not jump when the system time is set, so differences are usable as
// durations.
uint64_t tick_ms64() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, which wrap to 0 after about 49.7 days; compare ticks by unsigned
// subtraction.
uint32_t tick_ms() { return static_cast<uint32_t>(tick_ms64()); }

}  // namespace plat
