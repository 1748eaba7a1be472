// Token line and keyword scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "filesys/fileio.h"
#include "runtime/fmtio.h"
#include "test_dir.h"
#include "velk/tokens.h"

namespace {

// One token as a test compares it. In the TTOK tests here end is 0 for a token, 1 for an empty
// token between commas, 2 for the end of the line and 3 for quoted text read in mode 3.
struct Tok {
    std::string text;
    int16_t end;
};

class Tokens : public ::testing::Test {
  protected:
    // TTOK is not handed the line, so line and position live in the scanner between calls, outside
    // the fixture.
    void SetUp() override { TOK_RESET(); }
    // buf_ holds the bytes past this call, so later reads stay valid even if the scanner looks at
    // the caller's buffer. The length goes through int16_t, so a test line must stay below 32768
    // characters.
    void line(const std::string& s) {
        buf_ = s;
        COPLIN(buf_.data(), static_cast<int32_t>(buf_.size()), static_cast<int16_t>(buf_.size()));
    }
    // size must not exceed the 40 bytes of field. A negative len gives an empty text instead of
    // being cast to a huge size_t.
    Tok next(int16_t mode, int16_t size = 20) {
        char field[40];
        int16_t len = -1, end = -1;
        TTOK(mode, field, static_cast<int32_t>(sizeof field), size, len, end);
        return {std::string(field, static_cast<size_t>(len < 0 ? 0 : len)), end};
    }
    std::string buf_;
};

TEST_F(Tokens, PunktLineGivesWordsNumbersQuotedTextThenEnd) {
    line("PUNKT, 12.5 ,\"A B\" |Bemerkung");
    // A comma with blanks around it counts as one separator, so no empty token precedes "12.5".
    // The "|" hides the remark, and reading on at the end gives 2 again.
    const std::vector<Tok> want = {{"PUNKT", 0}, {"12.5", 0}, {"A B", 0}, {"", 2}, {"", 2}};
    for (const Tok& w : want) {
        const Tok t = next(1);
        EXPECT_EQ(t.text, w.text);
        EXPECT_EQ(t.end, w.end) << w.text;
    }
}

TEST_F(Tokens, EmptyTokenBetweenCommasAndRereadOfLastToken) {
    line("a,,b");
    EXPECT_EQ(next(1).text, "a");
    const Tok empty = next(1);
    EXPECT_EQ(empty.end, 1);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(next(1).text, "b");
    EXPECT_EQ(next(-1).text, "b");  // read again
    // Mode -1 hands out "b" again without moving the position back, so the next read meets the end
    // of the line.
    EXPECT_EQ(next(1).end, 2);

    line("PUNKT 12.5 X");
    next(1);
    EXPECT_EQ(next(1).text, "12.5");
    EXPECT_EQ(next(-1).text, "12.5");
    EXPECT_EQ(next(1).text, "X");
}

TEST_F(Tokens, ModesUpperQuotedStarAndZeroByte) {
    line("abc 'q x' *rest of line");
    EXPECT_EQ(next(2).text, "ABC");
    // Mode 3 marks quoted text with end 3, where mode 1 reports quoted text with 0 like a plain
    // word.
    const Tok q = next(3);
    EXPECT_EQ(q.text, "q x");
    EXPECT_EQ(q.end, 3);
    EXPECT_EQ(next(5).end, 2);  // "*" ends the line
    EXPECT_EQ(next(1).end, 2);

    line("abcdef");
    char field[8];
    // The fill shows which bytes TTOK leaves alone.
    std::memset(field, 'X', sizeof field);
    int16_t len = 0, end = 0;
    TTOK(4, field, 8, 4, len, end);  // size 4: three characters and the zero byte
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(field, 4), std::string("abc\0", 4));
    EXPECT_EQ(field[4], 'X');  // nothing written past the size

    line("abcdef");
    std::memset(field, 'X', sizeof field);
    // Unlike mode 4, mode 1 uses the whole size for characters and adds no zero byte, so the
    // caller depends on len.
    TTOK(1, field, 8, 4, len, end);  // further characters are dropped
    EXPECT_EQ(std::string(field, 8), "abcdXXXX");
    EXPECT_EQ(len, 4);

    line("x");
    TTOK(1, field, 8, 8, len, end);
    TTOK(0, field, 8, 8, len, end);  // rewind
    EXPECT_EQ(next(1).text, "x");
}

TEST_F(Tokens, QuotesAndCtrlZ) {
    // Separators inside quotes are plain text, and a closing quote does not end the token: "q" and
    // the r behind it join to qr.
    line("'a,b|c' \"q\"r x\x1Ay");
    EXPECT_EQ(next(1).text, "a,b|c");
    EXPECT_EQ(next(1).text, "qr");
    EXPECT_EQ(next(1).text, "x");
    EXPECT_EQ(next(1).end, 2);  // Ctrl-Z ends the line
}

TEST_F(Tokens, NumberConversions) {
    // Serves both the integer and the real readers. A value of 99 means that the preset was left
    // untouched, as happens with end 10 (not a valid number) and end 2 (nothing there).
    struct Case {
        const char* text;
        int16_t end;
        double value;
    };
    // 40000 is well formed but does not fit int16_t (at most 32767), so it gets the same end 10 as
    // "12x".
    const Case cases[] = {
        {"12", 0, 12}, {" -7 ", 0, -7}, {"12x", 10, 99}, {"1.5", 10, 99}, {"40000", 10, 99}, {"", 2, 99},
    };
    for (const Case& c : cases) {
        line(c.text);
        int16_t v = 99, end = -1;
        INTTOK(v, end);
        EXPECT_EQ(end, c.end) << c.text;
        EXPECT_EQ(v, static_cast<int16_t>(c.value)) << c.text;
    }
    // D is taken as an exponent letter like E, so "2D1" is 2 * 10 = 20. An exponent without digits
    // before it, as in "E5", is refused.
    const Case reals[] = {{"12.5", 0, 12.5}, {"-1.5E2", 0, -150}, {"2D1", 0, 20}, {".5", 0, 0.5},
                          {"1.2.3", 10, 99}, {"E5", 10, 99},      {"abc", 10, 99}};
    for (const Case& c : reals) {
        line(c.text);
        double v = 99;
        int16_t end = -1;
        DTOK(v, end);
        EXPECT_EQ(end, c.end) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    line("2.25, 3");
    float f = 0;
    int16_t end = 0;
    RTOK(f, end);
    EXPECT_EQ(f, 2.25f);
    // RTOK has consumed the comma after 2.25, so the single-character reader starts at the blank,
    // which it does not skip. It gives 0 at the end.
    EXPECT_EQ(ITOKC(), ' ');
    EXPECT_EQ(ITOKC(), '3');
    EXPECT_EQ(ITOKC(), 0);
}

// Delimiter codes in the table: 1 "=", 2 ":", 3 ";", 4 "(", 0 none of these, 9 no keyword on the
// line.
struct KwCase {
    const char* line;
    const char* keyword;
    int16_t delimiter;
    int16_t next_char;  // what IZCH(0) shows afterwards
};

TEST_F(Tokens, KeywordDelimiters) {
    // Blanks before "=" or ";" are skipped, but "(" counts only directly behind the name: "name
    // (3)" gives 0 and leaves "(" unread. A comma is consumed yet reported as 0. Keywords hold 20
    // characters, and further ones overwrite the last place: A to S stay and Z ends up in place
    // 20.
    const KwCase cases[] = {
        {"  name = 5", "NAME", 1, ' '},
        {"name(3)", "NAME", 4, '3'},
        {"name (3)", "NAME", 0, '('},
        {"", "", 9, 0},
        {"   ", "", 9, 0},
        {"a:b", "A", 2, 'b'},
        {"dx ; y", "DX", 3, ' '},
        {"key, rest", "KEY", 0, ' '},
        {"key  , rest", "KEY", 0, ' '},
        {"key |remark", "KEY", 0, 0},
        {"abcdefghijklmnopqrstuvwxyz=1", "ABCDEFGHIJKLMNOPQRSZ", 1, '1'},
        {"gef\x84lle\t=2", "GEF\x8eLLE\t", 1, '2'},  // code page 850 umlauts, a tab is no delimiter
    };
    for (const KwCase& c : cases) {
        const std::string text = c.line;
        ZEILAD(text.data(), static_cast<int32_t>(text.size()), static_cast<int16_t>(text.size()));
        char kw[24];
        int16_t len = -1, delim = -1;
        KENNW(kw, 24, len, delim);
        EXPECT_EQ(std::string(kw, static_cast<size_t>(len)), c.keyword) << c.line;
        EXPECT_EQ(delim, c.delimiter) << c.line;
        EXPECT_EQ(IZCH(0), c.next_char) << c.line;
    }
}

TEST_F(Tokens, KeywordScannerCharactersAndComments) {
    const std::string text = "ab#c\r\nzz";
    ZEILAD(text.data(), static_cast<int32_t>(text.size()), static_cast<int16_t>(text.size()));
    // The line stops at the CR, so 4 of the 8 characters count.
    EXPECT_EQ(LZEILA(), 4);
    EXPECT_EQ(IZCH(1), 'a');
    EXPECT_EQ(IZCH(0), 'b');
    // IZCH returns the character at the position first and then moves by the step. Here it gives
    // 'b' and steps back, so the next call gives 'a' again.
    EXPECT_EQ(IZCH(-1), 'b');
    EXPECT_EQ(IZCH(1), 'a');
    ZEILKOMZ(2, "#", 1);
    EXPECT_EQ(IZCH(1), 'b');
    EXPECT_EQ(IZCH(1), 0);  // comment character ends the line
    EXPECT_EQ(IZCH(1), 0);  // and a positive step stays there
    ZEILKOMZ(0, " ", 1);
    // The position stayed on the '#' while it counted as the end of the line. With the comment
    // character taken back, reading goes on from there.
    EXPECT_EQ(IZCH(1), '#');
    EXPECT_EQ(IZCH(1), 'c');
    EXPECT_EQ(IZCH(1), 0);  // CR
    // The line given shorter than the text: nothing beyond is read.
    ZEILAD(text.data(), static_cast<int32_t>(text.size()), 1);
    EXPECT_EQ(IZCH(1), 'a');
    EXPECT_EQ(IZCH(1), 0);
}

int16_t g_keys[16];
int g_key_at = 0;
std::string g_echoed;
// Takes no argument that could carry state, hence the globals. There is no bounds check: a script
// must fit g_keys and finish with a key that ends GETLIN, here 13 or 27.
int16_t scripted_key() { return g_keys[g_key_at++]; }
void record_echo(int16_t c) { g_echoed.push_back(static_cast<char>(c)); }

TEST_F(Tokens, KeyboardLine) {
    // The first 8 finds nothing to delete and the second removes 'b'. Key 1 is neither stored nor
    // echoed, and 13 ends the line and is echoed as CR LF.
    const int16_t script[] = {8, 'a', 'b', 8, 'c', 1, 13};
    std::copy(std::begin(script), std::end(script), g_keys);
    g_key_at = 0;
    g_echoed.clear();
    // The dialogs' keyboard, set when _VELK was loaded, comes back afterwards.
    struct Keyboard {
        // Each setter returns the hook it replaces, and the destructor puts both back however the
        // test is left.
        velk::tokens::GetlinKeySource keys = velk::tokens::set_getlin_key_source(scripted_key);
        velk::tokens::GetlinEcho echo = velk::tokens::set_getlin_echo(record_echo);
        ~Keyboard() {
            velk::tokens::set_getlin_key_source(keys);
            velk::tokens::set_getlin_echo(echo);
        }
    } keyboard;
    GETLIN(1);
    EXPECT_EQ(next(1).text, "ac");
    EXPECT_EQ(g_echoed, std::string("ab\bc\r\n"));  // backspace at the start does nothing

    // The 'x' typed before Esc is dropped with the line.
    const int16_t esc[] = {'x', 27};
    std::copy(std::begin(esc), std::end(esc), g_keys);
    g_key_at = 0;
    GETLIN(0);
    EXPECT_EQ(next(1).end, 2);  // Esc gives an empty line
}

// A line and its tokens are read without memory of their own: with any
// allocation refused a reader never sees a line cut short, a number taken
// as bad or a long token lost, and no refusal reaches a guard.
TEST_F(Tokens, LinesAndNumbersAreReadWithoutMemory) {
    namespace fs = std::filesystem;
    plat_test::TempDir tmp;
    const fs::path file = fs::path(tmp.path()) / "LANG.TXT";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // C_OPEN.
    std::ofstream(file, std::ios::binary) << "Kanaldeckel-Nordost 1234567.12500000D0, -12345678901.25 42 "
                                             "'ein langer Text in Anfuehrung'\r\n";
    std::string name = file.string();
    name.push_back('\0');
    int16_t h = 0;
    plat_test::allocation_walk(
        [&] {
            // A handle left from an earlier setup is closed first, so the reading starts at the
            // first line again.
            if (h > 0) C_CLOSE(h);
            h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), 0);
            ASSERT_GT(h, 0);
        },
        [&] {
            // Nothing here takes memory of the test's own.
            const auto token_is = [](int16_t mode, const char* want) {
                char field[40];
                int16_t len = 0, end = 0;
                TTOK(mode, field, int32_t{sizeof field}, int16_t{40}, len, end);
                return end == 0 && static_cast<size_t>(len) == std::strlen(want) &&
                       std::memcmp(field, want, std::strlen(want)) == 0;
            };
            // Each step has its own negative code, so a failure names the step. -1 is kept for the
            // read itself, the one failure accepted below when an allocation was refused.
            if (LREADL(h) != 0) return int64_t{-1};
            if (!token_is(2, "KANALDECKEL-NORDOST")) return int64_t{-2};
            double a = 0, b = 0;
            int16_t i = 0, end = -1;
            DTOK(a, end);
            // Exact comparison works because .125 and .25 are binary fractions that a double holds
            // without rounding.
            if (end != 0 || a != 1234567.125) return int64_t{-3};
            DTOK(b, end);
            if (end != 0 || b != -12345678901.25) return int64_t{-4};
            INTTOK(i, end);
            if (end != 0 || i != 42) return int64_t{-5};
            if (!token_is(1, "ein langer Text in Anfuehrung")) return int64_t{-6};
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
            // The file layer's own refusal is the read's failure, told as one.
            if (step.refused && result == -1) return;
            EXPECT_EQ(result, 0);
        });
    // The handle of the last setup is still open after the walk.
    if (h > 0) C_CLOSE(h);
}

TEST_F(Tokens, LinesFromFilesAndUnits) {
    namespace fs = std::filesystem;
    plat_test::TempDir tmp;

    const fs::path dir = tmp.path();
    const fs::path file = dir / "ZEILEN.TXT";
    {
        std::ofstream out(file, std::ios::binary);
        // The last line has no line end, yet it must come back complete with status 0; the end of
        // the file shows at the read after it.
        out << "PUNKT 1, 2\r\n   \r\nletzte";
    }
    std::string name = file.string();
    name.push_back('\0');
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(LREADL(h), 0);
    EXPECT_EQ(next(1).text, "PUNKT");
    EXPECT_EQ(next(1).text, "1");
    EXPECT_EQ(next(1).text, "2");
    EXPECT_EQ(LREADL(h), 0);
    EXPECT_EQ(next(1).end, 2);
    EXPECT_EQ(LREADL(h), 0);
    EXPECT_EQ(next(1).text, "letzte");
    EXPECT_EQ(LREADL(h), 1);  // end of the file: an empty line
    EXPECT_EQ(next(1).end, 2);
    C_CLOSE(h);

    const int32_t unit = 41;
    ASSERT_EQ(rt::open(unit, file.string(), "OLD"), 0);
    int16_t status = -1;
    REDLIN(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(next(1).text, "PUNKT");
    REDLIN(unit, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(next(1).end, 2);  // a blank record is an empty line
    // This reads "letzte", so the following call is the one that runs past the end.
    REDLIN(unit, status);
    REDLIN(unit, status);
    EXPECT_NE(status, 0);  // past the end: the read's status
    EXPECT_EQ(next(1).end, 2);
    rt::close(unit);
}

}  // namespace
