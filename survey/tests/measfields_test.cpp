// The measuring value fields in masks driven by key scripts; the point
// input of point management answers from the test (its request read back
// from the request object as the input does).
#include "survey/measfields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "keys_fixture.h"
#include "survey/measuring.h"
#include "velk/angles.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/messages.h"

namespace {

struct Input {
    int16_t code = 0;
    char letter = ' ';
    double e = 0.0, n = 0.0;
    int32_t index = 0;
};
Input g_answer;
int g_calls = 0;
int16_t g_request[6] = {};

int16_t fake_input(const int16_t& mode, char* keys, int32_t keys_len, double& e, double& n, double& h, int32_t& index,
                   const int16_t& request, int16_t&) {
    ++g_calls;
    EXPECT_EQ(mode, 0);
    std::memset(g_request, 0, sizeof g_request);
    int16_t none = 0;
    POZ_CALL(int16_t{110}, request, g_request, &none);
    if (keys_len >= 10) keys[9] = g_answer.letter;
    e = g_answer.e;
    n = g_answer.n;
    h = 0.0;
    index = g_answer.index;
    return g_answer.code;
}

// The caller's variables of a distance field.
struct Distance {
    double value = 0.0, pe = 0.0, pn = 0.0;
    int32_t index = 0;
    double le = 0.0, ln = 0.0, dir = 0.0;
    int32_t point_given = 0, dir_given = 0, picked = 0;
    // A line running east through (100, 200).
    void east_line() {
        le = 100.0, ln = 200.0, dir = WNK_AUSA(0.0);
        point_given = dir_given = 1;
    }
    int16_t make(int16_t options, int16_t field) {
        return MAF_ABSTAND(options, velk::to_addr(&value), velk::to_addr(&pe), velk::to_addr(&pn),
                           velk::to_addr(&index), velk::to_addr(&le), velk::to_addr(&ln), velk::to_addr(&dir),
                           velk::to_addr(&point_given), velk::to_addr(&dir_given), velk::to_addr(&picked), field);
    }
};

class MeasuringFields : public survey_test::KeysTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::mask::set_cad_services({[] { return int16_t{1}; }, nullptr});
        survey::set_point_input(fake_input);
        g_calls = 0;
        g_answer = {};
    }
    void TearDown() override {
        survey::set_point_input(nullptr);
        velk::mask::set_cad_services({});
        MaskTest::TearDown();
    }
    // A mask of two one-line number fields that allows graphics.
    int16_t two_fields() {
        texts({{kMask, mask_test::mask_text(3, 40, {{0, 10, 12}, {1, 10, 12}, {2, 5, 8}, {2, 20, 9}},
                                            {"Wert:", "Lage:", ""})}});
        return mask_new(55, kMask, 5, 10);
    }
    // A mask with a distance field from the east line on field 1.
    int16_t distance_mask(Distance& d) {
        const int16_t mask = two_fields();
        d.east_line();
        const int16_t h = d.make(16, 1);
        EXPECT_GT(h, 0);
        bind(mask, h, 1);
        return mask;
    }
    // A plain number field for a variable of the reference.
    void number_on(int16_t mask, double& v, int16_t field) {
        const int16_t h =
            EDT_REAL(int16_t{0}, int16_t{12}, int16_t{4}, int16_t{7}, velk::to_addr(&v), int16_t{8}, field);
        EXPECT_GT(h, 0);
        bind(mask, h, field);
    }
    void finish(int16_t mask, const std::string& keys) {
        script(keys);
        run(mask);
        MSK_LOE(mask);
    }
};

TEST_F(MeasuringFields, DistanceWithoutALineMeasuresZeroAndKeepsThePoint) {
    const int16_t mask = two_fields();
    Distance d;
    d.value = 7.5;
    const int16_t h = d.make(16, 1);
    ASSERT_GT(h, 0);
    bind(mask, h, 1);
    g_answer = {30, ' ', 105.25, 207.5, 55};
    finish(mask, "<F3>\n<Alt+Enter>");
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_request[0], 7601);
    EXPECT_EQ(g_request[1], 30);
    EXPECT_EQ(g_request[2], 7602);
    EXPECT_EQ(g_request[3], 7603);
    EXPECT_GT(g_request[4], 0);  // the coordinate display
    EXPECT_EQ(d.value, 0.0);
    EXPECT_EQ(d.pe, 105.25);
    EXPECT_EQ(d.pn, 207.5);
    EXPECT_EQ(d.index, 55);
    EXPECT_EQ(d.picked, 1);
}

TEST_F(MeasuringFields, DistanceFromTheLineAndTypedValues) {
    // A point 5 m north of the line lies on its left.
    struct Case {
        Input answer;
        double value;
        int32_t index, picked;
    };
    const Case cases[] = {
        {{30, ' ', 110.0, 205.0, 9}, -5.0, 9, 1},
        {{10, '#', 103.0, 197.0, 0}, 3.0, 0, 1},  // a point given with the crosshair
        {{3, 'A', 12.5, 0.0, 0}, 12.5, 0, 0},     // typed with the key letter
    };
    for (const Case& c : cases) {
        Distance d;
        d.picked = 1;
        const int16_t mask = distance_mask(d);
        g_answer = c.answer;
        finish(mask, "<F3>\n<Alt+Enter>");
        EXPECT_NEAR(d.value, c.value, 1e-9) << c.answer.letter;
        EXPECT_EQ(d.index, c.index) << c.answer.letter;
        EXPECT_EQ(d.picked, c.picked) << c.answer.letter;
    }
}

TEST_F(MeasuringFields, RetypingTheValueDropsThePickedPoint) {
    struct Case {
        const char* keys;  // after the measurement
        int32_t index, picked;
    };
    const Case cases[] = {
        {"<Alt+Enter>", 55, 1},
        {"5\n<Tab>\n<Alt+Enter>", 55, 1},  // the same value again
        {"5.002\n<Tab>\n<Alt+Enter>", 0, 0},
    };
    for (const Case& c : cases) {
        Distance d;
        const int16_t mask = distance_mask(d);
        g_answer = {30, ' ', 110.0, 195.0, 55};
        finish(mask, std::string("<F3>\n") + c.keys);
        EXPECT_EQ(d.index, c.index) << c.keys;
        EXPECT_EQ(d.picked, c.picked) << c.keys;
    }
}

TEST_F(MeasuringFields, AMovedLineIsMeasuredAgainOnlyBeyondAMillimetre) {
    struct Case {
        const char* northing;  // typed into the line's northing
        double value;
    };
    const Case cases[] = {{"200.0005", 5.0}, {"200.002", 5.002}};
    for (const Case& c : cases) {
        Distance d;
        const int16_t mask = distance_mask(d);
        number_on(mask, d.ln, 2);
        g_answer = {30, ' ', 110.0, 195.0, 55};
        finish(mask, std::string("<F3>\n<Tab>\n") + c.northing + "\n<Shift+Tab>\n<Alt+Enter>");
        EXPECT_NEAR(d.value, c.value, 1e-9) << c.northing;
        EXPECT_EQ(d.picked, 1) << c.northing;  // the value followed the line, the point still counts
        EXPECT_EQ(d.index, 55) << c.northing;
    }
}

TEST_F(MeasuringFields, CancelledInputChangesNothingButUsesTheKey) {
    Distance d;
    d.value = 7.5, d.pe = 1.0, d.pn = 2.0, d.index = 3, d.picked = 1;
    const int16_t h = d.make(16, 1);
    ASSERT_GT(h, 0);
    int16_t allow = 1, none = 0;
    POZ_CALL(velk::msg::kFldPick, h, &allow, &none);
    g_answer = {9999, ' ', 500.0, 600.0, 77};
    int16_t key = 3001;
    EXPECT_EQ(POZ_CALL(velk::msg::kFldKey, h, &none, &key), 0);
    EXPECT_EQ(key, 1000);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(d.value, 7.5);
    EXPECT_EQ(d.pe, 1.0);
    EXPECT_EQ(d.index, 3);
    EXPECT_EQ(d.picked, 1);
    POZ_LOE(h);
}

TEST_F(MeasuringFields, DirectionFromTheReferencePoint) {
    struct Case {
        const char* keys;
        int32_t given;  // the reference flag
        double value;   // internal angle; -1: the field holds 0
        int32_t picked;
    };
    const Case cases[] = {
        {"<F3>\n<Alt+Enter>", 1, WNK_PI() / 2, 1},  // the picked point due north
        // The reference moved west by 10 m: the value follows it, but the
        // measured value is remembered from the measurement only, so the
        // value reads as typed when the field is left.
        {"<F3>\n<Tab>\n90\n<Shift+Tab>\n<Alt+Enter>", 1, WNK_PI() / 4, 0},
        // Without the reference flag the pick measures 0; the moved
        // reference is followed all the same.
        {"<F3>\n<Alt+Enter>", 0, -1.0, 1},
        {"<F3>\n<Tab>\n90\n<Shift+Tab>\n<Alt+Enter>", 0, WNK_PI() / 4, 0},
    };
    for (const Case& c : cases) {
        const int16_t mask = two_fields();
        double value = 0.0, pe = 0.0, pn = 0.0, re = 100.0, rn = 200.0;
        int32_t index = 0, given = c.given, picked = 0;
        const int16_t h =
            MAF_RIWI(int16_t{16}, velk::to_addr(&value), velk::to_addr(&pe), velk::to_addr(&pn), velk::to_addr(&index),
                     velk::to_addr(&re), velk::to_addr(&rn), velk::to_addr(&given), velk::to_addr(&picked), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        number_on(mask, re, 2);
        g_answer = {30, ' ', 100.0, 210.0, 8};
        finish(mask, c.keys);
        EXPECT_EQ(g_request[0], 7620);
        EXPECT_EQ(g_request[3], 7622);
        EXPECT_NEAR(value, c.value < 0.0 ? 0.0 : WNK_AUSA(c.value), 1e-9) << c.keys << c.given;
        EXPECT_EQ(picked, c.picked) << c.keys << c.given;
        EXPECT_EQ(index, c.picked != 0 ? 8 : 0) << c.keys << c.given;  // the index goes with the flag
    }
}

struct Radius {
    double ce = 0.0, cn = 0.0, radius = 0.0, pe = 0.0, pn = 0.0;
    int16_t given = 1, picked = 0;
    char number[16];
    int32_t index = 0;
    Radius() { std::memset(number, 'x', sizeof number); }
    int16_t make(int16_t options, int16_t field) {
        return MAF_RADIUS(options, ce, cn, given, radius, number, 16, index, pe, pn, picked, field);
    }
};

TEST_F(MeasuringFields, RadiusFromTheCentre) {
    struct Case {
        int16_t given;
        double radius;
        int16_t picked;
        int32_t index;
    };
    // Without a point database the number of the picked point stays blank.
    const Case cases[] = {{1, 5.0, 1, 4}, {0, 0.0, 0, 0}};
    for (const Case& c : cases) {
        Radius r;
        r.ce = 100.0, r.cn = 200.0, r.given = c.given, r.radius = 9.0;
        const int16_t h = r.make(1, 1);
        ASSERT_GT(h, 0);
        int16_t allow = 1, none = 0, field = 1;
        POZ_CALL(velk::msg::kFldPick, h, &allow, &none);
        POZ_CALL(velk::msg::kFldEnable, h, &none, &field);  // the key shown
        g_answer = {30, ' ', 103.0, 204.0, 4};
        int16_t key = 3000;
        const int32_t answer = POZ_CALL(velk::msg::kFldKey, h, &none, &key);
        EXPECT_EQ(key, 1000);
        EXPECT_NE(answer & velk::msg::kFldAnswerChanged, 0);
        EXPECT_EQ(g_request[0], 7610);
        EXPECT_NEAR(r.radius, c.radius, 1e-9) << c.given;
        EXPECT_EQ(r.picked, c.picked) << c.given;
        EXPECT_EQ(r.index, c.index) << c.given;
        EXPECT_EQ(std::string(r.number, 16), std::string(16, c.given == 1 ? ' ' : 'x')) << c.given;
        EXPECT_EQ(POZ_CALL(int16_t{1000}, h, &none, &field), c.radius != 0.0 ? 1 : 0);  // 0 is empty
        POZ_LOE(h);
    }
}

TEST_F(MeasuringFields, RadiusKeyOnlyWithACentre) {
    struct Case {
        int16_t options, given;
        int calls;
    };
    // Without a centre at mask begin the key goes away again.
    const Case cases[] = {{1, 1, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        const int16_t mask = two_fields();
        Radius r;
        r.given = c.given;
        const int16_t h = r.make(c.options, 1);
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        g_calls = 0;
        g_answer = {9999, ' ', 0.0, 0.0, 0};
        finish(mask, "<F3>\n<Alt+Enter>");
        EXPECT_EQ(g_calls, c.calls) << c.options << " " << c.given;
    }
}

TEST_F(MeasuringFields, NegativeRadiusRefusedWithOptionBit1) {
    for (const int16_t options : {int16_t{0}, int16_t{2}}) {
        const int16_t mask = two_fields();
        Radius r;
        r.radius = 4.0;
        const int16_t h = r.make(options, 1);
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        mask_test::seen().clear();
        finish(mask, "-3\n<Alt+Enter>\n<Enter>\n3\n<Alt+Enter>");
        EXPECT_EQ(r.radius, options == 2 ? 3.0 : -3.0) << options;
        bool told = false;
        for (const auto& seen : mask_test::seen())
            for (const std::string& row : seen.rows)
                told = told || row.find("nicht kleiner als Null") != std::string::npos;
        EXPECT_EQ(told, options == 2) << options;
    }
}

// A measured value is a change of the mask, as a typed one is: the mask
// answers "changed" (1) when it is left with OK, so its caller takes the
// value; a cancelled measurement changes nothing and the mask answers 0.
TEST_F(MeasuringFields, AMeasuredValueIsAChangeOfTheMask) {
    struct Case {
        const char* what;
        Input answer;
        int16_t mask_answer;
        const char* shown;  // the value the mask shows after the measurement
    };
    const Case cases[] = {
        {"picked", {30, ' ', 110.0, 205.0, 9}, 1, "-5.0"},
        {"typed", {3, 'A', 12.5, 0.0, 0}, 1, "12.5"},
        {"cancelled", {9999, ' ', 110.0, 205.0, 9}, 0, "7.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Distance d;
        d.value = 7.5;
        const int16_t mask = distance_mask(d);
        g_answer = c.answer;
        mask_test::seen().clear();
        script("<F3>\n<Alt+Enter>");
        EXPECT_EQ(run(mask), c.mask_answer);
        MSK_LOE(mask);
        ASSERT_FALSE(mask_test::seen().empty());
        const std::string last = mask_test::seen().back().rows.at(0);
        EXPECT_NE(last.find(c.shown), std::string::npos) << last;
    }
    // The direction and the radius field alike.
    {
        const int16_t mask = two_fields();
        double value = 0.0, pe = 0.0, pn = 0.0, re = 100.0, rn = 200.0;
        int32_t index = 0, given = 1, picked = 0;
        const int16_t h =
            MAF_RIWI(int16_t{16}, velk::to_addr(&value), velk::to_addr(&pe), velk::to_addr(&pn), velk::to_addr(&index),
                     velk::to_addr(&re), velk::to_addr(&rn), velk::to_addr(&given), velk::to_addr(&picked), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        g_answer = {30, ' ', 100.0, 210.0, 8};
        script("<F3>\n<Alt+Enter>");
        EXPECT_EQ(run(mask), 1) << "direction";
        MSK_LOE(mask);
        EXPECT_NEAR(value, WNK_AUSA(WNK_PI() / 2), 1e-9);
    }
    {
        const int16_t mask = two_fields();
        Radius r;
        r.ce = 100.0, r.cn = 200.0, r.radius = 9.0;
        const int16_t h = r.make(1, 1);
        ASSERT_GT(h, 0);
        bind(mask, h, 1);
        g_answer = {30, ' ', 103.0, 204.0, 4};
        script("<F3>\n<Alt+Enter>");
        EXPECT_EQ(run(mask), 1) << "radius";
        MSK_LOE(mask);
        EXPECT_NEAR(r.radius, 5.0, 1e-9);
    }
}

TEST_F(MeasuringFields, NoteTakesInputOnlyOnYes) {
    for (const int16_t yes : {int16_t{0}, int16_t{1}}) {
        const int16_t mask = two_fields();
        int16_t answer = yes;
        char note[100];
        std::memset(note, ' ', sizeof note);
        const int16_t h = MAF_DPRO(int16_t{0}, velk::to_addr(&answer), velk::to_addr(note), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1, 2);
        script("<Alt+Enter>");
        run(mask);
        int16_t none = 0, field = 2;
        const int32_t state = POZ_CALL(velk::msg::kFldState, h, &none, &field);
        EXPECT_EQ(state & velk::edit::kEnabled, yes) << yes;
        MSK_LOE(mask);
    }
}

}  // namespace
