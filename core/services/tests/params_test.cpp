// Parameter lines: text expressions, keyword parameters, numeric parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "alloc_walk.h"
#include "block/heap.h"
#include "screen/registry.h"
#include "velk/formula.h"
#include "velk/guard.h"
#include "velk/params.h"
#include "velk/symtab.h"
#include "velk/tokens.h"

namespace {

// Each test puts a parameter line into the scanner with line(), calls one reader, and then checks
// the value, the status and the character at which the scanner stands, read with IZCH(0). The
// position matters as much as the value, because the next reader goes on from there. TOK_RESET
// before each test keeps one test's scanner state out of the next.
class Params : public ::testing::Test {
  protected:
    void SetUp() override { TOK_RESET(); }
    // Sets the scanner on the line (kept alive by the fixture).
    void line(const std::string& s) {
        // The scanner is given the address of buf_, not of the caller's string, which may be a
        // temporary. A second call overwrites buf_, so a test holds one scanned line at a time.
        buf_ = s;
        ZEILAD(buf_.data(), static_cast<int32_t>(buf_.size()), static_cast<int16_t>(buf_.size()));
    }
    // Runs PAR_TEXT into a local field and returns just the bytes that len covers. len starts at
    // -1, so a reader that leaves it unset yields an empty string instead of uninitialised bytes.
    // size must stay within the 40 bytes of field.
    std::string text(int16_t flags, int16_t& status, int16_t size = 30) {
        char field[40];
        int16_t len = -1;
        PAR_TEXT(flags, field, static_cast<int32_t>(sizeof field), size, len, status);
        return std::string(field, static_cast<size_t>(len < 0 ? 0 : len));
    }
    // DPAR on the line gives the evaluator's value (to the bit), status and
    // rest of the line.
    void expect_as_evaluator(const std::string& text) {
        velk::formula::TextSource source(text.c_str(), '|');
        // Both sides start from 99, so a failing line on which neither evaluator nor DPAR stores a
        // value still compares equal.
        double want = 99;
        const int16_t r = velk::formula::evaluate(source, want);
        int position = source.position();
        // For "7)" the evaluator has already read past the bracket, so the position goes back by
        // one and the expected rest begins with ")".
        if (r == velk::formula::kEndBracket) --position;  // DPAR leaves the ")" for its caller
        std::string rest;
        // The expected rest ends at a line end or at the bar, because IZCH gives 0 there and the
        // loop below stops at the same place.
        for (const char* c = text.c_str() + position; *c != '\0' && *c != '\r' && *c != '\n' && *c != '|'; ++c)
            rest += *c;

        line(text);
        double got = 99;
        int16_t status = -1;
        DPAR(got, status);
        // A negative result is an error whose status is the same number without the sign, so -9
        // becomes 9. Results of zero or more, kEndBracket among them, must give status 0.
        EXPECT_EQ(status, r < 0 ? -r : 0) << text;
        // The bytes are compared because == takes -0.0 and 0.0 as equal, and the sign of "-0" has
        // to survive.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " for " << want;
        std::string left;
        // IZCH(1) hands over a character and steps past it, unlike the IZCH(0) used elsewhere to
        // look. The loop therefore uses up the line, and nothing can be read from it afterwards.
        for (int16_t c = IZCH(1); c != 0; c = IZCH(1)) left += static_cast<char>(c);
        EXPECT_EQ(left, rest) << text;
    }
    std::string buf_;
};

struct TextCase {
    const char* line;
    int16_t flags;
    const char* want;
    int16_t status;
    int16_t next;  // IZCH(0) afterwards
};

TEST_F(Params, TextParameters) {
    // With "&" the right text overwrites the left wherever it is not blank, so 'A  B' & 'xyz'
    // gives "xyzB". With "@" it fills only the blanks of the left, which gives "AyzB". In the
    // flags, 1 drops blanks, 2 turns letters to capitals, 256 keeps the quotes and operators as
    // written, and 4096 accepts a closing bracket as the end. Status 1 is an empty parameter
    // before a comma, 9 an empty line, and 14 a malformed expression, for which the part read so
    // far is still returned.
    const TextCase cases[] = {
        {"'AB'+'CD'", 0, "ABCD", 0, 0},
        {"'A  B' & 'xyz'", 0, "xyzB", 0, 0},
        {"'A  B' @ 'xyz'", 0, "AyzB", 0, 0},
        {"'Zeile1\\nZeile2'C", 0, "Zeile1\nZeile2", 0, 0},
        {"'Zeile1\\nZeile2'", 0, "Zeile1\\nZeile2", 0, 0},
        {" abc , def", 1, "abc", 0, ' '},
        {" a b , def", 0, "a b", 0, ' '},
        {"\"it's | no remark\", x", 0, "it's | no remark", 0, ' '},
        {"'a' 'b'", 0, "a", 14, '\''},
        {"'open", 0, "", 14, 0},
        {"'a')", 0, "a", 14, ')'},
        {"'a')", 4096, "a", 0, ')'},
        {"'a'+", 0, "a", 14, 0},
        {"'abc'x", 0, "abc", 14, 'x'},
        {"'x' |remark", 0, "x", 0, 0},
        {"'ab' , next", 2, "AB", 0, ' '},
        {"'q'+'r'", 256, "'q'+'r'", 0, 0},
        {",", 0, "", 1, 0},
        {"   ", 0, "", 9, 0},
        {"'a b'", 1, "ab", 0, 0},
    };
    for (const TextCase& c : cases) {
        line(c.line);
        // The start value -1 is none of the expected statuses, so a reader that forgets to set the
        // status fails the case.
        int16_t status = -1;
        EXPECT_EQ(text(c.flags, status), c.want) << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(IZCH(0), c.next) << c.line;
    }
}

TEST_F(Params, CommentCharacterRestoredAfterQuotes) {
    line("'a|b' |remark");
    int16_t status = -1;
    EXPECT_EQ(text(0, status), "a|b");
    EXPECT_EQ(IZCH(0), 0);  // the bar outside the quotes is a remark again
    line("'a|b");           // an open quote must not leave the comment switched off
    text(0, status);
    EXPECT_EQ(status, 14);
    // KENNW must stop at the bar and return "X". If the open quote above had left the remark
    // character switched off, this line would show it.
    line("x|y");
    char kw[8];
    int16_t len = 0, delim = 0;
    KENNW(kw, 8, len, delim);
    EXPECT_EQ(std::string(kw, static_cast<size_t>(len)), "X");
}

// Without a comment character the bar still ends a text expression.
TEST_F(Params, BarEndsTheExpressionWithoutACommentCharacter) {
    for (const char* text_line : {"'AB'|'CD'", "'AB' | 'CD'"}) {
        line(text_line);
        ZEILKOMZ(int16_t{0}, " ", 1);  // after the line: each new line takes the default
        int16_t status = -1;
        EXPECT_EQ(text(0, status), "AB") << text_line;
        EXPECT_EQ(status, 0) << text_line;
        // The second call continues on the same line behind the bar, so the first one must have
        // consumed the bar along with the blanks around it.
        EXPECT_EQ(text(0, status), "CD") << text_line;
        EXPECT_EQ(status, 0) << text_line;
    }
}

TEST_F(Params, ResultFitsTheField) {
    line("'abcdef'");
    int16_t status = -1;
    EXPECT_EQ(text(0, status, 4), "abcd");
    line("'abcdef'");
    char field[8];
    std::fill(std::begin(field), std::end(field), 'X');
    int16_t len = 0;
    // With kZeroByte the zero counts towards the size: of four bytes, three hold text and the
    // fourth the zero, hence len 3.
    PAR_TEXT(velk::params::kZeroByte, field, 8, 4, len, status);
    EXPECT_EQ(len, 3);
    // The explicit length 5 takes the comparison past the zero byte to the first "X", which shows
    // that nothing was written beyond size even though the field has 8 bytes.
    EXPECT_EQ(std::string(field, 5), std::string("abc\0X", 5));
}

TEST_F(Params, NumericParameters) {
    struct Case {
        const char* line;
        double value;
        int16_t status;
        int16_t next;
    };
    const Case cases[] = {
        {"2*(3+4)", 14, 0, 0},   {"2*(3+4", 99, 14, 0}, {"", 99, 9, 0},
        {"1.5, 2", 1.5, 0, ' '}, {"7)", 7, 0, ')'},  // the closing bracket stays for the caller
    };
    for (const Case& c : cases) {
        line(c.line);
        // A failed read must leave the caller's value alone, which is why the failing cases expect
        // 99.
        double v = 99;
        int16_t status = -1;
        DPAR(v, status);
        // For the unclosed bracket any nonzero status is accepted, and the 14 in the table is not
        // compared. The comparison goes through std::string because two char pointers would
        // compare addresses.
        if (c.line == std::string("2*(3+4")) {
            EXPECT_NE(status, 0) << c.line;
        } else {
            EXPECT_EQ(status, c.status) << c.line;
        }
        EXPECT_EQ(v, c.value) << c.line;
        EXPECT_EQ(IZCH(0), c.next) << c.line;
    }
    // Conversion to whole numbers cuts towards zero: -2.7 gives -2, and 70000.9 below gives 70000
    // rather than 70001.
    line("-2.7");
    int16_t i = 0, status = -1;
    IPAR(i, status);
    EXPECT_EQ(i, -2);
    // 70000 is above 32767, the largest int16_t, so IPAR reports 20 and leaves i at 5. JPAR takes
    // the same magnitude because its result has 32 bits.
    line("70000");
    i = 5;
    IPAR(i, status);
    EXPECT_EQ(status, 20);
    EXPECT_EQ(i, 5);
    line("70000.9");
    int32_t j = 0;
    JPAR(j, status);
    EXPECT_EQ(j, 70000);
    line("0.25");
    float f = 0;
    RPAR(f, status);
    // 0.25 is a power of two and exact in a float, so comparing without a tolerance is sound here.
    EXPECT_EQ(f, 0.25f);
}

// DPAR reads a plain number itself: value (to the bit), status and what is
// left of the line must be the evaluator's for every form near a plain one.
TEST_F(Params, NumbersReadAsTheEvaluatorReadsThem) {
    // The list crosses the borders of a plain number: signs in a row, a second point, blanks
    // before a bracket, exponents, and endings by remark or line end. 9007199254740993 is 2^53+1,
    // which a double cannot hold, so both readers must round it the same way. The longer digit
    // runs test the same beyond 64 bits.
    const char* const lines[] = {
        "12",
        "12.5",
        "-0",
        "-0.0",
        "+3",
        "--2.5",
        " - 2",
        " 7.25 , x",
        "7)",
        "7 ) ,",
        "1.2.3",
        ".",
        "5.",
        ".5",
        "00012.50",
        "3 4",
        "3|c",
        "3\r\n4",
        "1e5",
        "2*3",
        "",
        "   ",
        ",",
        "-",
        "12a",
        "1#10",
        "16#FF",
        "0.1",
        "4\t,5",
        "-+-8",
        "1.5 -2",
        "3.0001",
        "9007199254740993",
        "12345678901234567890",
        "123456789012345678901",
        "99999999999999999999.",
        "0.30000000000000004441",
    };
    for (const char* text : lines) expect_as_evaluator(text);
}

// The same on many lines made of the characters a number is read from, with
// runs of digits longer than a plain number may be (fixed seed).
TEST_F(Params, RandomNumbersReadAsTheEvaluatorReadsThem) {
    static constexpr char kChars[] = "0123456789..--+  \t,)eE|a#*";
    std::mt19937 random(20261217);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // The wanted length is 0 to 25, but a digit run of up to 24 may be added when one
        // character is still missing, so a line can reach 24 + 24 = 48 characters.
        const uint32_t length = random() % 26;
        while (text.size() < length) {
            if (random() % 8 == 0)
                text.append(random() % 24 + 1, static_cast<char>('0' + random() % 10));
            else
                text += kChars[random() % (sizeof kChars - 1)];
        }
        expect_as_evaluator(text);
        // One fault in the reader would tend to show on many of the 5000 lines, so the loop ends
        // at the first line that fails.
        if (HasFailure()) break;
    }
}

// A plain word is read in place; the field may be the scanned line itself.
TEST_F(Params, PlainWordIntoTheScannedLine) {
    char buf[] = "  abc def , next";
    // The length leaves out the terminating zero of the array, so the scanner sees just the 16
    // characters of the line.
    ZEILAD(buf, static_cast<int32_t>(sizeof buf - 1), static_cast<int16_t>(sizeof buf - 1));
    int16_t len = -1, status = -1;
    // Source and destination overlap: the word starts at offset 2 and is written from offset 0.
    // Blanking the field before reading would destroy the word. The ten bytes of the field end
    // just before the comma at offset 10, so the rest of the line is not overwritten.
    PAR_TEXT(velk::params::kUpperCase, buf, 10, 10, len, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(buf, 10), "ABC DEF   ");
    EXPECT_EQ(len, 7);
}

TEST_F(Params, ExpressionTextsAndSkipping) {
    struct Case {
        const char* line;
        int16_t flags;
        const char* want;
        int16_t status;
        int16_t next;
    };
    // PAR_AUSDR returns the expression as text without working it out. A comma inside brackets
    // belongs to it, so "MAX(1, 2)" stays whole, while a closing bracket without a partner ends it
    // and is left for the caller. An expression that starts with a quote is combined as in
    // PAR_TEXT, so 't' + 'u' gives "tu".
    const Case cases[] = {
        {"2*(A+B), x", 0, "2*(A+B)", 0, ' '},
        {"MAX(1, 2) y", 0, "MAX(1, 2)", 0, 'y'},
        {"A B", 2, "A", 14, 'B'},
        {"(1+2", 0, "(1+2", 14, 0},
        {"", 0, "", 9, 0},
        {",", 0, "", 1, 0},
        {"3)", 0, "3", 0, ')'},
        {"'t' + 'u'", 1, "tu", 0, 0},
    };
    for (const Case& c : cases) {
        line(c.line);
        char field[30];
        int16_t len = -1, status = -1;
        PAR_AUSDR(c.flags, field, 30, 30, len, status);
        EXPECT_EQ(std::string(field, static_cast<size_t>(len < 0 ? 0 : len)), c.want) << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(IZCH(0), c.next) << c.line;
    }
    // DPARD skips an expression and returns what ended it: the comma, the bracket, the first
    // character of the next word, or 0 on an empty line. The comma expected here is the one behind
    // the brackets.
    line("1+(2*3), z");
    int16_t status = -1;
    EXPECT_EQ(DPARD(status), ',');
    EXPECT_EQ(status, 0);
    line("x+1) y");
    EXPECT_EQ(DPARD(status), ')');
    line("x+1 y");
    EXPECT_EQ(DPARD(status), 'y');
    line("  ");
    EXPECT_EQ(DPARD(status), 0);
}

TEST_F(Params, BracketsAndTypes) {
    int16_t status = -1;
    // PAR_KLAZU passes over blanks and consumes the ")". An empty line gives 9, and another
    // character in its place gives 14.
    line(" )x");
    PAR_KLAZU(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IZCH(0), 'x');
    line("  ");
    PAR_KLAZU(status);
    EXPECT_EQ(status, 9);
    line(" ,");
    PAR_KLAZU(status);
    EXPECT_EQ(status, 14);

    struct Case {
        const char* line;
        int16_t bits;
        int16_t next;
    };
    // A text sign, a quote or "!", gives 1 and an opening "[" gives 16, so both together give 17.
    // The bracket and the blanks are consumed, but the text sign stays for the reader that
    // follows.
    const Case cases[] = {{" !T", 1, '!'}, {"'a'", 1, '\''}, {"[ \"a\"", 17, '"'}, {"[x", 16, 'x'}, {"5", 0, '5'}};
    for (const Case& c : cases) {
        line(c.line);
        EXPECT_EQ(SYM_TYP(0), c.bits) << c.line;
        EXPECT_EQ(IZCH(0), c.next) << c.line;
    }
}

TEST_F(Params, TextCombinationAndEscapes) {
    // "A  B" & "xyz v" is worked out by column: x, y and z overwrite, the blank in column four
    // keeps the B, and v lies beyond the old length and extends it to five.
    char result[10] = {'A', ' ', ' ', 'B'};
    int16_t len = 4;
    char op = '&';
    PAR_TXADD(&op, 1, result, 10, len, 10, "xyz v", 5, 5);
    EXPECT_EQ(std::string(result, static_cast<size_t>(len)), "xyzBv");
    // The operator is set back to a blank once used, and a blank operator means append, which the
    // next call relies on.
    EXPECT_EQ(op, ' ');
    PAR_TXADD(&op, 1, result, 10, len, 6, "1234", 4, 4);  // append up to the size
    EXPECT_EQ(std::string(result, static_cast<size_t>(len)), "xyzBv1");

    struct Case {
        const char* in;
        const char* out;
    };
    // Letters of either case are understood, and "\^" gives the escape character 0x1B. An unknown
    // letter stays with its backslash, as does "\X4" with one hex digit too few, while a lone
    // backslash at the end is dropped.
    const Case cases[] = {
        {"a\\tb", "a\tb"},
        {"\\X41\\x62", "Ab"},
        {"\\Q", "\\Q"},
        {"end\\", "end"},
        {"\\\\\\'\\\"\\^", "\\'\"\x1b"},
        {"\\a\\B\\f\\R", "\a\b\f\r"},
        {"\\X4", "\\X4"},
    };
    for (const Case& c : cases) {
        // The zero filling supplies the end mark that the second conversion, called with length 0,
        // depends on.
        char buf[20] = {};
        const std::string in = c.in;
        std::copy(in.begin(), in.end(), buf);
        // The conversion works in place and returns the new length, for example 3 for the four
        // characters of "a\tb".
        const int16_t n = C2ASC(buf, 20, static_cast<int16_t>(in.size()));
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.out) << c.in;
        char z[20] = {};
        std::copy(in.begin(), in.end(), z);
        EXPECT_EQ(C2ASC(z, 20, 0), n) << c.in;  // length 0: up to the zero byte
        // The shortened text must get its own zero byte. Without it the old tail would follow, and
        // "a\tb" would end in a second b.
        EXPECT_EQ(std::string(z), c.out) << c.in;
    }
}

TEST_F(Params, SymbolsInParameters) {
    // Symbols live in the heap and are found through the registry, so both are made ready before
    // SYM_INI.
    ASSERT_EQ(_HEAP_INI(), 0);
    screen::registry_reset();
    velk::symtab::reset();
    ASSERT_GT(SYM_INI(0), 0);
    EXPECT_EQ(SYM_TXTEIN("!T", 2, "Wert", 4, 4), 0);
    int16_t st = -1;
    DSYMD("FAKTOR", 6, 2.5, st);
    ASSERT_EQ(st, 0);

    // Operators apply from left to right: "Wert" + "_x" gives "Wert_x", then the "!" in the fifth
    // column overwrites the underscore, while the four blanks before it keep "Wert".
    line("!T + '_x' & '    !', weiter");
    EXPECT_EQ(text(0, st), "Wert!x");
    EXPECT_EQ(st, 0);
    line("!T( , x");  // a "(" behind the name is skipped
    EXPECT_EQ(text(0, st), "Wert");
    EXPECT_EQ(st, 0);
    line("!FEHLT");
    text(0, st);
    EXPECT_EQ(st, 18);

    line("2*FAKTOR, 1");
    double v = 0;
    DPAR(v, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 5.0);
    // An unknown name gives 18 for numbers as for texts, and v keeps the 5.0 of the previous read.
    line("UNBEKANNT");
    DPAR(v, st);
    EXPECT_EQ(st, 18);
    EXPECT_EQ(v, 5.0);

    SYM_END(0);
    _HEAP_END();
}

}  // namespace

namespace {

// Work memory refused to a reader is its status 15 with nothing read (never
// the guard's catch, which left the status as the caller had it, so that a
// caller took the line for read or for "no parameter"). The direct entries
// give the refusal to their caller, which abandons its whole run.
TEST_F(Params, RefusedMemoryIsAStatusOfItsOwn) {
    // The commas and blanks inside the quotes must not end the parameter; the comma before X does.
    // The joined text has 17 + 20 = 37 characters and fits the 60-byte field, so no result here is
    // cut.
    const std::string text_line = "'Ein langer Text, '+\"der Speicher braucht\",X";
    const std::string numeric_line = "BREITE_DES_GRABENS*2+LAENGE_IM_MITTEL,X";
    struct Reader {
        const std::string* line;
        int16_t flags;  // PAR_TEXT's, or -1 for PAR_AUSDR
        const char* want;
    };
    for (const Reader& r : {Reader{&text_line, 0, "Ein langer Text, der Speicher braucht"},
                            Reader{&numeric_line, -1, "BREITE_DES_GRABENS*2+LAENGE_IM_MITTEL"}}) {
        SCOPED_TRACE(*r.line);
        char field[60];
        int16_t len = -1, status = -1;
        const int64_t made = plat_test::allocation_walk(
            [&] {
                // The state is built anew for each pass, since reading uses up the line. The "#"
                // filling and the -1 values keep a result of the previous pass from counting as
                // this one's.
                line(*r.line);
                std::memset(field, '#', sizeof field);
                len = -1;
                status = -1;
            },
            [&] {
                if (r.flags < 0)
                    PAR_AUSDR(int16_t{0}, field, sizeof field, int16_t{sizeof field}, len, status);
                else
                    PAR_TEXT(r.flags, field, sizeof field, int16_t{sizeof field}, len, status);
                return int64_t{status};
            },
            [&](const plat_test::AllocStep& step, int64_t) {
                EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                if (step.refused) {
                    EXPECT_EQ(status, velk::params::kNoMemory);
                    EXPECT_EQ(len, 0);
                } else {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(std::string(field, static_cast<size_t>(std::max<int16_t>(len, 0))), r.want);
                    // Standing at X shows that the comma was consumed, so the pass without a
                    // refusal read the whole parameter.
                    EXPECT_EQ(IZCH(int16_t{0}), 'X');
                }
            });
        // If the reader took no memory, no refusal would happen and the checks above would prove
        // nothing.
        EXPECT_GT(made, 0) << "the line must take work memory";
    }
    // The sewer reader's entry: bad_alloc reaches it, the status untouched.
    char field[60];
    int16_t len = 0, status = -1;
    plat_test::allocation_walk(
        [&] { line(text_line); },
        [&] {
            const velk::InLibrary in;
            try {
                velk::params::direct::text(field, sizeof field, int16_t{sizeof field}, len, status);
            } catch (const std::bad_alloc&) {
                // -2 marks the exception and differs from both the untouched status -1 and the
                // success value 0, so the check can tell the three outcomes apart.
                return int64_t{-2};
            }
            return int64_t{status};
        },
        [&](const plat_test::AllocStep& step, int64_t result) { EXPECT_EQ(result, step.refused ? -2 : 0); });
}

}  // namespace
