// The formula evaluator: operators and their levels, operands, built-in
// functions, what ends a formula, and malformed formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "block/heap.h"
#include "screen/registry.h"
#include "velk/formula.h"
#include "velk/symtab.h"
#include "velk/tokens.h"

namespace {

using velk::formula::evaluate;
using velk::formula::TextSource;

// Feeds short formula texts to evaluate() and checks the end code or error number, the value, and
// where reading stopped. Most tests list Case rows and pass each to run(), which wraps the text in
// a TextSource. Every test starts with a fresh heap, screen registry and symbol table. Tests that
// use names must call SYM_INI(0) before define() or SYM_DEF; the others work without it. Later
// tests add program routines and an object that the evaluator calls, and a second kind of source
// that must behave like TextSource.
class Formula : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        velk::symtab::reset();
    }
    // Runs in the reverse order of the set-up, symbols before heap, and also for tests that never
    // called SYM_INI.
    void TearDown() override {
        SYM_END(0);
        _HEAP_END();
    }
    static void define(const char* name, double v) {
        // Starts at -1 so that a call which leaves the status untouched fails the check. A failed
        // ASSERT here leaves only define(), not the calling test.
        int16_t st = -1;
        DSYMD(name, static_cast<int32_t>(std::strlen(name)), v, st);
        ASSERT_EQ(st, 0) << name;
    }
};

// A result of 0 or more is an end code telling what stopped the formula: 240 the end of the text,
// 161 a ")", 162 a new word, 163 a comma. A negative result is an error number, and value is then
// ignored.
struct Case {
    const char* text;
    int16_t result;
    double value;  // checked when the result is an end code
};

void run(const Case& c) {
    TextSource src(c.text);
    // A value no row expects, so an evaluator that writes its output before it finds an error is
    // noticed.
    double v = -12345;
    const int16_t r = evaluate(src, v);
    EXPECT_EQ(r, c.result) << '"' << c.text << '"';
    // Values are compared only when both codes are end codes; any mismatch of the codes has
    // already been reported above.
    if (r >= 0 && c.result >= 0) {
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    } else if (r < 0) {
        EXPECT_EQ(v, -12345) << "value changed on an error: \"" << c.text << '"';
    }
}

TEST_F(Formula, OperatorsLevelsAndSigns) {
    // Comparisons give 1 or 0, which "&" and "@" then combine: "3>2 @ 1<0" becomes 1 @ 0, so 1.
    // "2**3**2" is 8**2 = 64, where grouping from the right would give 512. The remainder takes
    // the sign of the left operand, so -7%3 is -1, not 2. Two-character comparisons are accepted
    // in either order, "=<" like "<=".
    const Case cases[] = {
        {"1+2*3", 240, 7},     {"(1+2)*3", 240, 9},
        {"2**3**2", 240, 64},  // one level, applied from left to right
        {"-2**2", 240, 4},     // the sign belongs to the operand
        {"1-2-3", 240, -4},    {"8/2/2", 240, 2},
        {"1-2*3+4", 240, -1},  {"2*3**2", 240, 18},
        {"7%3", 240, 1},       {"-7%3", 240, -1},
        {"7.5%2", 240, 1.5},   {"--2", 240, -2},  // repeated signs do not cancel
        {"+-2", 240, -2},      {"3+-2", 240, 1},
        {" 1 + 2 ", 240, 3},   {"0.1+0.2", 240, 0.1 + 0.2},
        {"3>2 & 1<0", 240, 0}, {"3>2 @ 1<0", 240, 1},
        {"-1 & 1", 240, 0},  // negative counts as false
        {"1+1=2", 240, 1},   // comparison binds looser than "+"
        {"2==2", 240, 1},      {"2<=2", 240, 1},
        {"2=<1", 240, 0},      {"3>=3", 240, 1},
        {"3=>4", 240, 0},      {"1<>2", 240, 1},
        {"1><1", 240, 0},      {"2>1", 240, 1},
        {"1<(2)", 240, 1},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(Formula, NumbersAndBasedNumbers) {
    // Digits in front of "#" give the base, 16 if there are none: "2#1010" is 8+2 = 10 and "8#17"
    // is 8+7 = 15. Bases 2 and 16 are accepted, 1 and 17 refused. "#FFFFFFFF" fills all 32 bits
    // and so reads as -1, while a ninth digit is an error instead of being cut off.
    const Case cases[] = {
        {"12.5", 240, 12.5},
        {".5", 240, 0.5},
        {"5.", 240, 5},
        {"16#1F", 240, 31},
        {"16#ff", 240, 255},
        {"2#1010", 240, 10},
        {"#FF", 240, 255},
        {"8#17", 240, 15},
        {"#FFFFFFFF", 240, -1},  // a 32-bit integer
        {"2#102", -11, 0},       // a digit not below the base
        {"#1FFFFFFFF", -11, 0},  // more than 32 bits
        {"17#1", -11, 0},
        {"1#0", -11, 0},
        {"1.5#1", -11, 0},
        {"16#", -11, 0},
        {"1..2", -11, 0},
        {"12345678901234567890", 240, 12345678901234567890.0},
        {"123456789012345678901", -11, 0},  // more than 20 digits
        {"1e5", -11, 0},                    // no exponent part
        {"16#1G", -11, 0},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(Formula, DecimalNumbersAreCorrectlyRounded) {
    struct Row {
        const char* text;
        double value;
    };
    // Some rows lie exactly between two doubles and must go to the even one: 9007199254740993 is
    // 2^53+1 and becomes ...992, and 4503599627370497.5 becomes ...498. Adding up digits in
    // floating point can miss the nearest double in rows like these.
    const Row rows[] = {
        {"0.1", 0.1},
        {"2.675", 2.675},
        {"123456.789", 123456.789},
        {"0.000000000000001", 0.000000000000001},
        {"999999999999999", 999999999999999.0},
        {"99999999999999.99", 99999999999999.99},  // beyond 15 digits
        {"9007199254740993", 9007199254740993.0},
        {"4503599627370497.5", 4503599627370497.5},
        {"1234567.1234567", 1234567.1234567},
    };
    for (const Row& r : rows) {
        TextSource src(r.text);
        double v = 0;
        ASSERT_EQ(evaluate(src, v), 240) << r.text;
        // EXPECT_DOUBLE_EQ would accept a difference of up to 4 units in the last place and hide a
        // wrong rounding.
        EXPECT_EQ(v, r.value) << r.text;  // bit for bit
    }
}

TEST_F(Formula, BuiltinFunctions) {
    // INT cuts towards zero, so -2.7 gives -2, not -3. ATAN2 takes y first: (1, 0) points straight
    // up, pi/2. NICHT(0.0001) is 1 because so small a value counts as false.
    const Case cases[] = {
        {"MAX(1, 5, 3)", 240, 5},
        {"MIN(4, -2)", 240, -2},
        {"MAX(7)", 240, 7},
        {"INT(-2.7)", 240, -2},
        {"ABS(-3)", 240, 3},
        {"SQRT(16)", 240, 4},
        {"WURZEL(2)", 240, std::sqrt(2.0)},
        {"SIN(0)", 240, 0},
        {"COS(0)", 240, 1},
        {"TAN(0.5)", 240, std::tan(0.5)},
        {"ATAN2(1, 0)", 240, std::numbers::pi / 2},
        {"ATAN2(-1, -1)", 240, std::atan2(-1.0, -1.0)},
        {"NICHT(0.0001)", 240, 1},
        {"NOT(1)", 240, 0},
        {"MOD(-7, 3)", 240, -1},
        {"2*(MAX(1,2)+1)", 240, 6},
        {"sqrt(4)", 240, 2},  // names are upper-cased
    };
    for (const Case& c : cases) run(c);
}

TEST_F(Formula, RangeErrors) {
    // 1.5708 is only about 0.000004 away from pi/2, close enough for TAN to refuse it. "0**-1"
    // gives the range error, so a sign is allowed after "**", although "3*-2" is a syntax error.
    const Case cases[] = {
        {"1/0", -20, 0},
        {"5%0", -20, 0},
        {"MOD(5, 0)", -20, 0},
        {"SQRT(-1)", -20, 0},
        {"TAN(1.5708)", -20, 0},
        {"TAN(-1.5708)", -20, 0},
        {"ATAN2(0, 0.000001)", -20, 0},
        {"(-8)**0.5", -20, 0},  // no NaN reaches the caller
        {"10**400", -20, 0},    // nor an infinity
        {"0**-1", -20, 0},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(Formula, MalformedFormulasGiveErrorNumbers) {
    // The brackets balance, so the -14 expected below comes from the nesting depth alone. Both
    // strings are named locals because the Case rows keep only pointers to their text.
    const std::string deep = std::string(200, '(').append("1").append(200, ')');
    // The first "+" is the operator and the other 4999 are signs of the second operand, so the
    // result is 1+1 = 2.
    const std::string long_line = std::string("1").append(5000, '+').append("1");
    // The number tells what was found: -9 the text ended where an operand was due, -7 a ")" stood
    // there, -12 a comma, or -1 if the comma opens the formula. -14 covers missing brackets and
    // wrong argument counts, -18 unknown names.
    const Case cases[] = {
        {"", -9, 0},
        {"1+", -9, 0},
        {"(1+2", -14, 0},
        {"((1)", -14, 0},
        {"(1,2)", -14, 0},
        {"(1 2)", -14, 0},
        {"MAX(1", -14, 0},
        {"MAX(1,", -9, 0},
        {"SIN(1, 2)", -14, 0},
        {"ATAN2(1)", -14, 0},
        {"1+)", -7, 0},
        {"()", -7, 0},
        {",5", -1, 0},
        {"  ,5", -1, 0},
        {"1+,2", -12, 0},
        {"MAX(,1)", -12, 0},
        {"3*-2", -11, 0},
        {"3*=2", -11, 0},
        {"3<<2", -11, 0},
        {"2(3)", -11, 0},
        {"2A", -11, 0},
        {"1 + ! 2", -11, 0},
        {"1 $", -11, 0},
        {"_A", -11, 0},
        {"FOO", -18, 0},
        {"FOO(1)", -18, 0},
        {"VERYLONGNAME", -18, 0},
        {deep.c_str(), -14, 0},
        {long_line.c_str(), 240, 2},  // repeated signs, no nesting
    };
    for (const Case& c : cases) run(c);
}

TEST_F(Formula, WhatEndsAFormula) {
    struct End {
        const char* text;
        int16_t result;
        double value;
        char next;  // the character left unread (0: the line ended)
    };
    const End ends[] = {
        {"2 3", 162, 2, '3'},                           // a new word after a blank stays unread
        {"2 ABC", 162, 2, 'A'},  {"2,3", 163, 2, '3'},  // the comma is consumed
        {"1+2)*4", 161, 3, '*'},                        // the ")" is consumed
        {"4\r\n", 240, 4, 0},    {"4|5", 240, 4, 0},    // the comment character ends the line
    };
    for (const End& e : ends) {
        TextSource src(e.text, '|');
        double v = 0;
        EXPECT_EQ(evaluate(src, v), e.result) << e.text;
        EXPECT_DOUBLE_EQ(v, e.value) << e.text;
        // Step 0 looks at the character without moving. A caller relies on this position to read
        // on behind a consumed "," or ")".
        EXPECT_EQ(src.ch(0), e.next) << e.text;
    }
}

TEST_F(Formula, SymbolsInFormulas) {
    ASSERT_GT(SYM_INI(0), 0);
    define("A", 3);
    define("B_2", 0.5);
    const Case cases[] = {
        {"A*2+B_2", 240, 6.5},      {"a*a", 240, 9},  {"-A", 240, -3},
        {"MAX(A, 10*B_2)", 240, 5}, {"A(1)", -19, 0},  // a number called with arguments
    };
    for (const Case& c : cases) run(c);

    // Evaluated directly because run() does not look at the message, which must name the symbol
    // that was not found.
    TextSource src("1+X*2");
    double v = 0;
    EXPECT_EQ(evaluate(src, v), -18);
    EXPECT_EQ(velk::symtab::message(), "X");
}

TEST_F(Formula, QuestionMarkChoosesSide) {
    ASSERT_GT(SYM_INI(0), 0);
    define("RRAND", 1);
    define("LRAND", 2);
    run({"?RAND", -18, 0});  // without FRAGEZEI the "?" stays
    // At 0 the "?" is read as "R" and finds RRAND = 1; at -1 it is read as "L" and finds LRAND =
    // 2, hence 2*10 = 20 below.
    define("FRAGEZEI", 0);
    run({"?RAND", 240, 1});
    define("FRAGEZEI", -1);
    run({"?RAND*10", 240, 20});
}

TEST_F(Formula, ArrayElements) {
    ASSERT_GT(SYM_INI(0), 0);
    double cells[3] = {10, 20, 30};
    // The symbol holds the address of the array, not a copy, so cells must live as long as W is
    // used.
    const int32_t addr = static_cast<int32_t>(velk::to_addr(cells));
    const int16_t kind = 'R', count = 3, zero = 0;
    ASSERT_EQ(SYM_DEF("W", 1, kind, addr, count, zero), 0);
    run({"W(2)", 240, 20});
    // 2.6 becomes index 3, so the sum is 30+10 = 40; cutting it to 2 would give 30. Indexes run
    // from 1 to the count, so 0 and 4 are both refused.
    run({"W(2.6)+W(1)", 240, 40});  // the index is rounded
    run({"W(0)", -22, 0});
    EXPECT_EQ(velk::symtab::message(), "0.000");
    run({"W(4)", -22, 0});
    run({"W(1,2)", -14, 0});
    run({"W(1", -14, 0});
    run({"W", -18, 0});  // an array read as a number
}

// Calling convention for program routines: the arguments are in values[1] to values[count], the
// result goes to values[0], and a negative return value becomes the result of evaluate().
int16_t sum_routine(double* values, const int16_t& count) {
    values[0] = 0;
    for (int i = 1; i <= count; ++i) values[0] += values[i];
    return 0;
}
int16_t failing_routine(double*, const int16_t&) { return -77; }
int16_t constant_routine(double* values, const int16_t& count) {
    // Adds the count so that the expected 100 proves the routine was told of no arguments, even
    // for KONST(5, 6).
    values[0] = 100 + count;
    return 0;
}

// Reacts to message 300 only: a is the array laid out as for a routine, b the argument count.
// SKAL(4, 9) thus gives 4*2 = 8.
int32_t scaling_object(const int16_t& message, void*, void* a, void* b) {
    if (message != 300) return 0;
    auto* v = static_cast<double*>(a);
    v[0] = v[1] * *static_cast<int16_t*>(b);
    return 0;
}

TEST_F(Formula, ProgramRoutinesAndObjects) {
    ASSERT_GT(SYM_INI(0), 0);
    const int16_t e = 101, f = 102, d = 100, zero = 0, msg = 300;
    const auto fn_addr = [](auto fn) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(fn)); };
    ASSERT_EQ(SYM_DEF("SUM", 3, e, fn_addr(&sum_routine), zero, zero), 0);
    ASSERT_EQ(SYM_DEF("FAIL", 4, e, fn_addr(&failing_routine), zero, zero), 0);
    ASSERT_EQ(SYM_DEF("KONST", 5, f, fn_addr(&constant_routine), zero, zero), 0);
    const PozHandler h = scaling_object;
    const int16_t flags = 0, size = 12;
    const int16_t obj = POZ_NEU(zero, h, flags, zero, size);
    ASSERT_GT(obj, 0);
    // An object symbol has no routine address; the message and the object number take the last two
    // places.
    ASSERT_EQ(SYM_DEF("SKAL", 4, d, 0, msg, obj), 0);

    run({"SUM(1, 2, 3)*2", 240, 12});
    // At most 20 arguments reach the routine; further ones are evaluated and dropped.
    std::string many = "SUM(";
    for (int i = 1; i <= 25; ++i) many += (i > 1 ? "," : "") + std::string("1");
    many += ")";
    run({many.c_str(), 240, 20});
    run({"SUM(1, 1/0)", -20, 0});
    run({"FAIL(1)", -77, 0});
    run({"KONST(5, 6)", 240, 100});  // kind f gets no arguments
    run({"KONST()", 240, 100});
    run({"SKAL(4, 9)", 240, 8});  // the object gets the array and the count
    POZ_LOE(obj);
}

// Changes A and adds NEU while the calling formula is still being evaluated. Its own result of 0
// leaves the sum alone.
int16_t raising_routine(double* values, const int16_t&) {
    int16_t st = 0;
    DSYMD("A", 1, 10.0, st);
    DSYMD("NEU", 3, 1.5, st);
    values[0] = 0;
    return st;
}

// A source that is no caller's text: read a character at a time.
class OneByOne final : public velk::formula::CharSource {
  public:
    explicit OneByOne(std::string t) : text_(std::move(t)) {}
    // Returns the character at the position, then moves by step. A forward step at the end stays
    // put and keeps returning 0; a backward step stops at the start. The cast keeps codes above
    // 127 positive.
    int ch(int step) override {
        const int c = pos_ < static_cast<int>(text_.size()) ? static_cast<uint8_t>(text_[pos_]) : 0;
        if (step <= 0 || c != 0) pos_ = std::max(0, pos_ + step);
        return c;
    }

  private:
    std::string text_;
    int pos_ = 0;
};

// Names are looked up once per formula, yet what a program routine changes
// is seen after it; a text is read in place from its position on, and any
// other source gives the same results.
TEST_F(Formula, NamesAfterRoutinesAndSourcesOfEveryKind) {
    ASSERT_GT(SYM_INI(0), 0);
    define("A", 3);
    const int16_t e = 101, zero = 0;
    ASSERT_EQ(SYM_DEF("RAISE", 5, e, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&raising_routine)), zero, zero),
              0);
    // The first A is read as 3 before the call, the later ones as 10: 3+0+100+1.5. A value of A
    // kept across the call would give 9 in place of 100.
    run({"A + RAISE() + A*A + NEU", 240, 3 + 0 + 100 + 1.5});

    TextSource src("X=1,2+A,  7 )9");
    // Skips "X=". Each evaluate() goes on where the last one stopped, and A is still 10 from
    // RAISE, so "2+A" gives 12. Position 13 is the "9" behind the ")".
    src.set_position(2);
    double v = 0;
    EXPECT_EQ(evaluate(src, v), 163);
    EXPECT_DOUBLE_EQ(v, 1);
    EXPECT_EQ(evaluate(src, v), 163);
    EXPECT_DOUBLE_EQ(v, 12);
    EXPECT_EQ(evaluate(src, v), 161);
    EXPECT_DOUBLE_EQ(v, 7);
    EXPECT_EQ(src.position(), 13);

    for (const char* text : {"A*2 + MAX(1, A) - 4/2", "2 3", "1+2)*4", "(1+", "A + + ", "#FF + 2#101", "B"}) {
        TextSource t(text);
        OneByOne o(text);
        // Both start alike, so after an error, which leaves them unchanged, they still compare
        // equal.
        double tv = -1, ov = -1;
        EXPECT_EQ(evaluate(t, tv), evaluate(o, ov)) << text;
        EXPECT_EQ(tv, ov) << text;
        EXPECT_EQ(t.ch(0), o.ch(0)) << text;
    }
}

}  // namespace
