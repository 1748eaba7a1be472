// Packed dates and times, their texts and seconds of the day.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "velk/dates.h"

namespace {

// Pins the 16-bit packed forms of dates and times by sending values through packing, unpacking,
// reading from text and writing to text, then comparing the results. The date texts depend on a
// day/month order that outlives a single call, so the fixture puts it back to 0 before and after
// each test. The clock tests can only compare against the system time or check limits.
class Dates : public ::testing::Test {
  protected:
    void SetUp() override { DAT_SETORDER(0); }
    void TearDown() override { DAT_SETORDER(0); }
};

// Packs through mode 1 of DATINT. The parameters are copies, so callers can pass constants where
// DATINT itself needs variables.
int16_t pack(int16_t day, int16_t month, int16_t year) {
    int16_t p = 0;
    DATINT(1, p, day, month, year);
    return p;
}

TEST_F(Dates, PackingNormalisesTheYear) {
    struct Case {
        int16_t year;
        int year_field;
    };
    const Case cases[] = {{1999, 19}, {99, 19}, {5, 25}, {80, 0}, {2003, 23}, {103, 23}, {1980, 0}};
    for (const Case& c : cases) {
        // The year field counts from 1980 in the top seven bits. Years from 2044 on set the sign
        // bit, so the value is made unsigned before the shift.
        const int16_t p = pack(24, 12, c.year);
        EXPECT_EQ(static_cast<uint16_t>(p) >> 9, c.year_field) << c.year;
    }
    EXPECT_EQ(pack(24, 12, 1999), 10136);  // 19 x 512 + 12 x 32 + 24

    int16_t p = 10136, d = 0, m = 0, y = 0;
    DATINT(2, p, d, m, y);
    EXPECT_EQ(d, 24);
    EXPECT_EQ(m, 12);
    // Unpacking counts the year from 1900: field 19 comes back as 99, and 2003 would come back as
    // 103.
    EXPECT_EQ(y, 99);
    int16_t year = 5;
    pack(1, 1, year);
    EXPECT_EQ(year, 5);  // the given year is not changed

    int16_t untouched = 77;
    DATINT(9, untouched, d, m, y);
    EXPECT_EQ(untouched, 77);
}

TEST_F(Dates, TodayFromTheClock) {
    const std::time_t t = std::time(nullptr);
    const std::tm now = *std::localtime(&t);
    int16_t p = 0, d = 0, m = 0, y = 0;
    // Mode 0 counts the year from 1980, unlike mode 2, so 1980 is added before packing again.
    DATINT(0, p, d, m, y);
    EXPECT_EQ(d, now.tm_mday);
    EXPECT_EQ(m, now.tm_mon + 1);
    EXPECT_EQ(y, now.tm_year + 1900 - 1980);
    EXPECT_EQ(p, pack(d, m, static_cast<int16_t>(y + 1980)));

    char text[8];
    DATUM(text, 8);
    char want[32];
    std::snprintf(want, sizeof want, "%02d.%02d.%02d", now.tm_mday, now.tm_mon + 1, now.tm_year % 100);
    EXPECT_EQ(std::string(text, 8), want);
}

TEST_F(Dates, TimePackingLosesTheOddSecond) {
    int16_t p = 0, h = 13, m = 45, s = 31;
    ZEIINT(1, p, h, m, s);
    // Seconds are stored halved in the low five bits: 31 / 2 gives 15, which unpacks as 30.
    EXPECT_EQ(p & 31, 15);
    int16_t h2 = 0, m2 = 0, s2 = 0;
    ZEIINT(2, p, h2, m2, s2);
    EXPECT_EQ(h2, 13);
    EXPECT_EQ(m2, 45);
    EXPECT_EQ(s2, 30);

    char text[8];
    ZEITI(text, 8, p);
    EXPECT_EQ(std::string(text, 8), "13:45:30");
    ZEITI(text, 8, 0);
    EXPECT_EQ(std::string(text, 8), "00:00:00");
    ZEITI(text, 8, -1);  // now
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
}

TEST_F(Dates, TimeZoneCorrectionKeepsMinutesAndSeconds) {
    int16_t p = 0, h = 12, m = 34, s = 56;
    ZEIINT(1, p, h, m, s);
    int16_t q = p, a = 0, b = 0, c = 0;
    ZEIINT(3, q, a, b, c);
    // The low eleven bits hold minutes and halved seconds; for 12:34:56 that is 34 x 32 + 28 =
    // 1116. Only the hour above them may move.
    EXPECT_EQ(q & 0x07FF, p & 0x07FF);
    int16_t h4 = 0, m4 = 0, s4 = 0;
    ZEIINT(4, p, h4, m4, s4);
    EXPECT_EQ(h4, static_cast<uint16_t>(q) >> 11);
    // A correction that crosses midnight has to wrap round and stay a valid hour.
    EXPECT_GE(h4, 0);
    EXPECT_LE(h4, 23);
    EXPECT_EQ(m4, 34);
    EXPECT_EQ(s4, 56);
}

struct DateText {
    const char* text;
    int day, month, year;  // 0: invalid
};

TEST_F(Dates, ReadingDateTexts) {
    const DateText cases[] = {
        {"1.2.03  ", 1, 2, 2003},  {"24.12.99", 24, 12, 1999}, {"31.04.99", 0, 0, 0},
        {"12/24/99", 0, 0, 0},     {"29.02.99", 29, 2, 1999},  {"30.02.00", 0, 0, 0},     // no leap-year test
        {"29.02.00", 29, 2, 2000}, {"29.02.04", 29, 2, 2004},  {"00.00.79", 1, 1, 2079},  // a field of 0 counts as 1
        {"1.1.    ", 1, 1, 2000},                                                         // a blank year is 2000
        {"13.13.99", 0, 0, 0},     {"123.1.99", 0, 0, 0},      {"1.123.99", 0, 0, 0},
        {"1a.1.99 ", 0, 0, 0},     {"        ", 0, 0, 0},      {"01.01.80", 1, 1, 1980},
    };
    for (const DateText& c : cases) {
        // 0 can mean invalid because no real date packs to it: even 01.01.80 gives 0 x 512 + 1 x
        // 32 + 1 = 33.
        const int16_t p = IDATUM(c.text, 8);
        if (c.day == 0) {
            EXPECT_EQ(p, 0) << c.text;
            continue;
        }
        int16_t pp = p, d = 0, m = 0, y = 0;
        DATINT(2, pp, d, m, y);
        EXPECT_EQ(d, c.day) << c.text;
        EXPECT_EQ(m, c.month) << c.text;
        EXPECT_EQ(y + 1900, c.year) << c.text;
    }
}

TEST_F(Dates, MonthFirstOrder) {
    DAT_SETORDER(1);
    const int16_t p = IDATUM("12.24.99", 8);
    EXPECT_EQ(p, pack(24, 12, 1999));
    char text[8];
    DATUMI(text, 8, p);
    EXPECT_EQ(std::string(text, 8), "12.24.99");
    // With the month first, 24 is read as a month and refused.
    EXPECT_EQ(IDATUM("24.12.99", 8), 0);
    DAT_SETORDER(0);
    // The packed value does not depend on the order; only its text does.
    DATUMI(text, 8, p);
    EXPECT_EQ(std::string(text, 8), "24.12.99");
}

TEST_F(Dates, ReadingTimeTexts) {
    struct Case {
        const char* text;
        // Invalid needs its own mark here, since a packed 0 is also midnight.
        int h, m, s;  // h < 0: invalid
    };
    const Case cases[] = {
        {"13:45:30", 13, 45, 30}, {"9:05:   ", 9, 5, 0},  {"23:59:59", 23, 59, 58},
        {"24:00:00", -1, 0, 0},   {"12:60:00", -1, 0, 0}, {"12.30.00", -1, 0, 0},
    };
    for (const Case& c : cases) {
        const int16_t p = IZEIT(c.text, 8);
        // Starting from -1 shows that SZEIT writes its result even for a refused text, where it
        // must be 0.
        int16_t s = -1;
        SZEIT(c.text, 8, s);
        EXPECT_EQ(s, p) << c.text;
        if (c.h < 0) {
            EXPECT_EQ(p, 0) << c.text;
            continue;
        }
        int16_t pp = p, h = 0, m = 0, sec = 0;
        ZEIINT(2, pp, h, m, sec);
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(m, c.m) << c.text;
        EXPECT_EQ(sec, c.s) << c.text;
    }
}

TEST_F(Dates, SecondsOfTheDayAndWaiting) {
    int32_t secs = 3725;
    int16_t h = 0, m = 0, s = 0;
    ZEITLT(2, secs, h, m, s);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 5);
    // Cleared first, so that 3725 can only come from joining 1 x 3600 + 2 x 60 + 5.
    secs = 0;
    ZEITLT(1, secs, h, m, s);
    EXPECT_EQ(secs, 3725);

    const float start = SECNDS(0.0f);
    const auto t0 = std::chrono::steady_clock::now();
    WAIT(5);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    const float elapsed = SECNDS(start);
    if (elapsed >= 0.0f) {  // unless midnight passed
        // The limit lies below the 50 ms waited because a float holding seconds of the day moves
        // in steps of about 0.008 late in the day.
        EXPECT_GE(elapsed, 0.04f);
    }
}

}  // namespace
