// The interpreter library: words and line sources, expressions and text
// parameters, symbol tables and scopes, statement blocks, error reports,
// and a fixed-seed run over mutated programs that must never crash or leave
// a source or scope behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "velk/guard.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "filesys/fileio.h"
#include "platform/memory.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "symcalc/calc.h"
#include "symcalc/interp.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"
#include "test_dir.h"
#include "velk/ptv.h"

namespace {

// The hooks below carry no context argument, so what they collect lives in globals. SetUp empties
// them because they outlast a test; the mutation run also empties the first two after each round.
std::vector<std::string> g_protocol;
std::vector<std::string> g_reports;
std::vector<std::string> g_editor;  // the lines of editor file 1

void record_protocol(const std::string& line) { g_protocol.push_back(line); }

// Pulls the finished report out line by line: mode 11 asks for the first line and mode 12 for each
// one after it, until the length is no longer positive. Trailing blanks are stripped so that tests
// can compare a whole report literally, with one newline after every line.
void record_report() {
    std::string all;
    char buf[200];
    const int16_t size = sizeof buf;
    for (int16_t mode = 11;; mode = 12) {
        const int16_t n = PTVKOP(mode, buf, sizeof buf, size);
        if (n <= 0) break;
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        all += line + "\n";
    }
    g_reports.push_back(all);
}

int16_t editor_lines(int16_t file, int32_t line, char* buffer, int16_t max, int16_t& length) {
    length = 0;
    if (file != 1 || line < 1 || line > static_cast<int32_t>(g_editor.size())) return -1;
    const std::string& s = g_editor[static_cast<size_t>(line - 1)];
    length = static_cast<int16_t>(std::min<size_t>(s.size(), static_cast<size_t>(max)));
    std::memcpy(buffer, s.data(), static_cast<size_t>(length));
    return 0;
}

// Every test starts with a fresh heap, an empty registry, reset interpreter state, the recording
// hooks and one root scope. A test that calls symcalc::reset() or renews the heap itself has to
// repeat that setup, as the last tests do.
class Symcalc : public ::testing::Test {
  protected:
    void SetUp() override {
        // The heap comes up before everything else here and goes down last in TearDown. The hooks
        // are installed after symcalc::reset(), and the root scope is made last.
        _HEAP_INI();
        screen::registry_reset();
        velk::ptv::reset();
        symcalc::reset();
        symcalc::set_protocol_sink(record_protocol);
        symcalc::set_report_shower(record_report);
        symcalc::set_editor_line_reader(editor_lines);
        g_protocol.clear();
        g_reports.clear();
        g_editor.clear();
        int16_t root = 0;
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // root scope.
        ASSERT_GT(SYM75_INI(int16_t{0}, root, int16_t{0}), 0);
    }
    void TearDown() override {
        // ZCH_END answers a positive number while another source becomes current, 0 when it closed
        // the last one and -1 when there was none. The loop therefore stops in both of the latter
        // cases and also clears up after a test that left early.
        while (ZCH_END(int16_t{0}) > 0) {}
        SYM75_END(int16_t{0});
        symcalc::reset();
        _HEAP_END();
    }

    // Opens a memory line (kept alive by the fixture).
    void line(const std::string& text) {
        texts_.push_back(text);
        const std::string& t = texts_.back();
        // The text must not be empty, because the library takes no memory source without
        // characters, and its length must fit 16 bits. The source is given the address of the
        // characters as a 32-bit value, so the string has to stay where it is while the source is
        // open.
        ASSERT_GT(ZCH_NEU2(symcalc::kSourceMemory, static_cast<int16_t>(t.size()),
                           static_cast<int32_t>(velk::to_addr(t.data()))),
                  0);
    }
    // Returns what ended the expression, or a negative error, in which case v keeps the caller's
    // value. The source is closed before returning, so a test that wants to see the unread rest of
    // the line calls CALC75 itself.
    int16_t calc(const std::string& text, double& v) {
        line(text);
        const int16_t r = CALC75(v, int16_t{0});
        ZCH_END(int16_t{0});
        return r;
    }
    // Defines the symbol or overwrites the one already visible under that name. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void set(const char* name, double v) {
        int16_t st = 0;
        DSYMD75(name, static_cast<int32_t>(std::strlen(name)), v, st);
        ASSERT_EQ(st, 0) << name;
    }
    // The start value -999 makes a read that writes nothing stand out from a genuine 0. A failed
    // read is reported only through status, so pass it wherever failure is possible.
    double get(const char* name, int16_t* status = nullptr) {
        double v = -999;
        int16_t st = 0;
        GSYMD75(name, static_cast<int32_t>(std::strlen(name)), v, st);
        if (status != nullptr) *status = st;
        return v;
    }
    // Runs the definitions and assignments of one line.
    int16_t assign(const std::string& text) {
        line(text);
        char word[20];
        int16_t len = 0, st = 0;
        // KENNW75 reads the delimiter along with the word, so st has to be handed on: it tells
        // SYM75_ZUW whether "=", ";" or "(" followed. For "A(2) = 5" the word is "A" and the
        // status 4.
        KENNW75(word, sizeof word, len, st);
        int16_t status = 0;
        SYM75_ZUW(word, len, st, status);
        ZCH_END(int16_t{0});
        return status;
    }
    // Returns the first len characters of the field, which the tests expect to be none when status
    // reports an error. The mode takes the kText flags, which can be combined.
    std::string text_param(const std::string& text, int16_t& status, int16_t mode = 0) {
        line(text);
        char buf[200];
        int16_t len = 0;
        PAR75_TEXT(mode, buf, sizeof buf, int16_t{200}, len, status);
        ZCH_END(int16_t{0});
        return std::string(buf, static_cast<size_t>(len));
    }

    // Editor file 1 holds the program; every block gets a procedure symbol.
    int16_t program(const std::vector<std::string>& lines, int16_t iface = 0, bool strict = true) {
        // Blocks are kept as file and line numbers, not as text, so they read g_editor while they
        // run. A second call replaces the text under blocks made earlier, and a line changed after
        // this call still takes effect.
        g_editor = lines;
        const int16_t ipr = AWB_IPR(iface);
        EXPECT_GT(ipr, 0);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only a header at the very start of a line counts. "ENDE FUNKTION" contains the word
            // too, but not at position 0.
            if (lines[i].rfind("FUNKTION ", 0) != 0) continue;
            std::string name = lines[i].substr(9);
            // Cuts the name at the first blank, bracket or comma: "FUNKTION ADD(A, B)" gives
            // "ADD". Without any of these the whole rest is the name.
            name = name.substr(0, name.find_first_of(" (,"));
            const symcalc::SourceDesc src{symcalc::kSourceEditor, 1, static_cast<int32_t>(i + 1)};
            const int16_t b = AWB_NEU(name.c_str(), static_cast<int32_t>(name.size()), src, ipr);
            // Mutated programs may hold names that are refused. With strict off such a block is
            // passed over silently and the remaining headers are still registered.
            if (strict) {
                EXPECT_GT(b, 0) << name;
            }
            const int16_t st = AWB_SYM(name.c_str(), static_cast<int32_t>(name.size()), b);
            if (strict) {
                EXPECT_EQ(st, 0) << name;
            }
        }
        return ipr;
    }
    // In these tests the result is 0 for a normal end, 1 when the interface ended the run by its
    // own statement, -1 for a run that failed and 12 when the structure check refused the block
    // before it ran.
    int16_t run(const char* name) { return AWB_INPRET(name, static_cast<int32_t>(std::strlen(name))); }

    // A deque rather than a vector: push_back leaves the existing strings in place, so the
    // character addresses given to open sources stay valid, even for short strings that keep their
    // characters inside the object.
    std::deque<std::string> texts_;
};

// ---- words and line sources --------------------------------------------------

TEST_F(Symcalc, WordsEndAtTheirDelimiterWithItsStatus) {
    struct Case {
        const char* line;
        const char* word;
        int16_t status;
    };
    // The status names the delimiter: 1 for "=", 2 for ":", 3 for ";", 4 for "(", 7 for ")", 0 for
    // a comma or another word, 9 for a blank line. Blanks before a delimiter are skipped, so "x  =
    // 2" gives 1 and not 0. Words come back in capitals. The literals with a hex escape are split
    // because the "c" or "C" behind it would otherwise be read as a further hex digit.
    const Case cases[] = {
        {"NAME = 1", "NAME", 1},
        {"LABEL: X", "LABEL", 2},
        {"DEF;", "DEF", 3},
        {"F(1)", "F", 4},
        {"A, B", "A", 0},
        {"A)", "A", 7},
        {"   ", "", 9},
        {"word rest", "WORD", 0},
        {"x  =  2", "X", 1},
        {"=5", "", 1},
        {"zur\x81"
         "ck",
         "ZUR\x9A"
         "CK",
         0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY=5", "ABCDEFGHIJKLMNOPQRST", 1},  // 25 read as 20
    };
    for (const Case& c : cases) {
        line(c.line);
        char word[40];
        int16_t len = 0, st = 0;
        KENNW75(word, sizeof word, len, st);
        EXPECT_EQ(std::string(word, static_cast<size_t>(len)), c.word) << c.line;
        EXPECT_EQ(st, c.status) << c.line;
        ZCH_END(int16_t{0});
    }
    // Reading goes on behind the whole long word.
    line("ABCDEFGHIJKLMNOPQRSTUVWXY=5");
    char word[40];
    int16_t len = 0, st = 0;
    KENNW75(word, sizeof word, len, st);
    // The stored word stops at 20 characters, but all 25 letters and the "=" have been consumed,
    // so the next character is the "5".
    EXPECT_EQ(IZCH75(int16_t{1}), '5');
}

TEST_F(Symcalc, KeywordsMayBeShortenedAndTheFirstInKeyOrderWins) {
    int16_t table = 0;
    EXPECT_EQ(KENNW_LES(int16_t{5010}, table), 10);
    ASSERT_GT(table, 0);
    struct Case {
        const char* word;
        int16_t code;
    };
    // "WE" could also be short for WENN, code 10010, yet 10013 is found, so the order that decides
    // is not that of the codes. A word longer than the keyword is no match: "ENDEN" gives -1
    // although "ENDE" is known.
    const Case cases[] = {{"WE", 10013},      {"WENN", 10010}, {"WEN", 10010}, {"ENDE", 10099},
                          {"ZURUECK", 10090}, {"S", 10020},    {"ENDEN", -1},  {"X", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(KENNW_NR(table, c.word, static_cast<int32_t>(std::strlen(c.word)),
                           static_cast<int16_t>(std::strlen(c.word))),
                  c.code)
            << c.word;
    // A failed load also clears the handle, which still held the first table, so a caller cannot
    // go on with the old one by mistake.
    EXPECT_EQ(KENNW_LES(int16_t{20399}, table), -1);
    EXPECT_EQ(table, 0);
}

TEST_F(Symcalc, SourcesStackAndTheFirstComesBackWithItsCursor) {
    EXPECT_EQ(ZCH_END(int16_t{0}), -1);  // nothing current
    line("ABC | not handed out");
    EXPECT_EQ(IZCH75(int16_t{1}), 'A');
    EXPECT_EQ(IZCH75(int16_t{1}), 'B');
    line("XYZ");
    line("123");
    EXPECT_EQ(IZCH75(int16_t{1}), '1');
    // Closing "123" brings back "XYZ", and closing that brings back the first line. Its cursor
    // still stands behind "B", so the next read gives "C".
    EXPECT_GT(ZCH_END(int16_t{0}), 0);
    EXPECT_GT(ZCH_END(int16_t{0}), 0);
    EXPECT_EQ(IZCH75(int16_t{1}), 'C');
    EXPECT_EQ(IZCH75(int16_t{1}), ' ');
    EXPECT_EQ(IZCH75(int16_t{1}), 0);  // the comment character ends the line
    EXPECT_EQ(IZCH75(int16_t{1}), 0);
    EXPECT_EQ(IZCH75(int16_t{-10}), 'A');  // back, never before the start
    EXPECT_EQ(ZCH_END(int16_t{0}), 0);
    // A memory text without characters is no source.
    EXPECT_LT(ZCH_NEU2(symcalc::kSourceMemory, int16_t{0}, int32_t{0}), 0);
}

TEST_F(Symcalc, PlainFileLinesAreCutAt500AndJumpsReadTheLineAtThePosition) {
    plat_test::TempDir dir;
    const std::string path = dir.path() + "/PROG.TXT";
    // 700 characters are well over the limit and the 501 further down are one over it. In both
    // cases the surplus is dropped and not handed out as a line of its own, as the reads of
    // "THREE" and "FIVE" show.
    const std::string longline(700, 'L');
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "ONE\r\n%s\r\nTHREE\r\n%s\r\nFIVE\r\n", longline.c_str(), std::string(501, 'M').c_str());
        std::fclose(f);
    }
    std::string name = path;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0});
    ASSERT_GT(h, 0);
    // Closed on every way out, a source that could not be made included.
    struct Closed {
        // Declared after dir, so it is destroyed first: the file is closed before the temporary
        // directory goes out of scope.
        int16_t h;
        ~Closed() { (void)C_CLOSE(h); }  // opened for reading: nothing to lose
    } closed{h};
    ASSERT_GT(ZCH_NEU2(symcalc::kSourceFile, h, int32_t{0}), 0);  // rewound, empty line
    // Fetches the current line without moving on. Directly after opening there is none yet, so the
    // text is empty until the first ZCH_LES.
    auto current = [] {
        char buf[600];
        const int16_t n = ZCH_TEXT(buf, sizeof buf, int16_t{600});
        return std::string(buf, static_cast<size_t>(n));
    };
    EXPECT_EQ(current(), "");
    EXPECT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(current(), "ONE");
    EXPECT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(current(), std::string(500, 'L'));
    EXPECT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(current(), "THREE");
    EXPECT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(current(), std::string(500, 'M'));
    EXPECT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(current(), "FIVE");
    EXPECT_NE(ZCH_LES(int16_t{1}), 0);  // the end of the file
    // Mode 1 jumps to a line number and reads that line at once, which works even after the end of
    // the file was reached. Mode 0 only answers the current line number.
    EXPECT_EQ(ZCH_POS(int16_t{1}, int32_t{3}), 0);
    EXPECT_EQ(current(), "THREE");
    EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), 3);
    EXPECT_EQ(ZCH_POS(int16_t{1}, int32_t{1}), 0);
    EXPECT_EQ(current(), "ONE");
    ZCH_END(int16_t{0});
}

TEST_F(Symcalc, BlocksRunFromAFileOfTheEditorLineStore) {
    plat_test::TempDir dir;
    const std::string path = dir.path() + "/PROG.TXT";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("* Programm\r\nFUNKTION T\r\nR = 6 * 7\r\nENDE FUNKTION\r\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    recedit::reset();
    symcalc::set_editor_line_reader(nullptr);  // the line store itself
    // The file name goes in as a field of fixed length padded with blanks, so it carries no
    // terminator.
    std::string field = path;
    field.resize(300, ' ');
    int16_t file = 0, status = 0;
    int32_t count = 0;
    CDDLES(int16_t{0}, file, field.data(), static_cast<int32_t>(field.size()), count, status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(file, 0);
    set("R", 0);
    const int16_t ipr = AWB_IPR(int16_t{0});
    const symcalc::SourceDesc src{symcalc::kSourceEditor, file, 2};
    const int16_t block = AWB_NEU("T", 1, src, ipr);
    ASSERT_EQ(AWB_SYM("T", 1, block), 0);
    EXPECT_EQ(run("T"), 0);
    // R was made in the root scope before the run, so the assignment in the block lands where it
    // can still be read after the block's own scope is gone.
    EXPECT_EQ(get("R"), 42);
    CDDZU(int16_t{0}, file, status);
    recedit::reset();
    block::blocks_reset();
}

// ---- expressions -------------------------------------------------------------

TEST_F(Symcalc, ExpressionsFollowPrecedenceSignsAndBases) {
    // A sign binds tighter than a power, so "-3 ** 2" is 9, and powers group from the left: (2 **
    // 3) ** 2 = 64. Comparisons come after arithmetic and before "&" and "@": "3 = 3 & 2 > 1" is 1
    // & 1, and "0 @ 2 <> 2" is 0 or 0.
    struct Case {
        const char* text;
        double value;
        // CALC75 stops at the first thing that cannot belong to the expression and says what it
        // was: the comma in "(1 + 2) * 3, 7", the bracket in "4)", or a word such as the "E3" left
        // over from "1E3", since there is no exponent notation.
        int16_t end;
    };
    // INT rounds halves away from zero, so -2.5 gives -3, and MOD keeps the sign of its first
    // argument, so MOD(-7, 3) is -1. NICHT(0.00005) is 1 because so small a value counts as false,
    // while NOT(2) is 0. "#" without a base in front means hexadecimal, in either case of letters.
    const Case cases[] = {
        {"2 + 3 * 4", 14, symcalc::kEndLine},
        {"2 * 3 ** 2 + 1", 19, symcalc::kEndLine},
        {"1 + 2 * 3 < 8", 1, symcalc::kEndLine},
        {"8 - 2 - 1", 5, symcalc::kEndLine},
        {"2 ** 3 ** 2", 64, symcalc::kEndLine},  // left association
        {"-3 ** 2", 9, symcalc::kEndLine},
        {"2 * -3", -6, symcalc::kEndLine},
        {"16#FF", 255, symcalc::kEndLine},
        {"#ff", 255, symcalc::kEndLine},
        {"1E3", 1, symcalc::kEndWord},
        {"INT(-2.5)", -3, symcalc::kEndLine},
        {"INT(2.5)", 3, symcalc::kEndLine},
        {"MIN(3, 1, 2)", 1, symcalc::kEndLine},
        {"MAX(4)", 4, symcalc::kEndLine},
        {"MOD(-7, 3)", -1, symcalc::kEndLine},
        {"7 % 4", 3, symcalc::kEndLine},
        {"NICHT(0.00005) + NOT(2)", 1, symcalc::kEndLine},
        {"3 = 3 & 2 > 1", 1, symcalc::kEndLine},
        {"0 @ 2 <> 2", 0, symcalc::kEndLine},
        {"2 >= 2 @ 0", 1, symcalc::kEndLine},
        {"ATAN2(1, 0) * 2", 3.141592653589793, symcalc::kEndLine},
        {"(1 + 2) * 3, 7", 9, symcalc::kEndComma},
        {"4)", 4, symcalc::kEndBracket},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(calc(c.text, v), c.end) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // 1E3 leaves the letter unread.
    line("1E3");
    double v = 0;
    CALC75(v, int16_t{0});
    EXPECT_EQ(IZCH75(int16_t{1}), 'E');
}

TEST_F(Symcalc, ExpressionErrorsAndNoInfinityOrNaN) {
    struct Case {
        const char* text;
        int16_t error;
    };
    // Kept in a named string because the table stores only a pointer to its characters. The 80
    // nested brackets exceed what the evaluator accepts and must end in an error, not in a stack
    // overflow.
    const std::string deep = std::string(80, '(').append("1").append(80, ')');
    // The code tells what stood where a value was due: -9 the line's end, -7 a bracket, -12 a
    // comma. "2#102" fails on a digit outside its base. 10 ** 308 still fits a double, so in "10
    // ** 308 * 10" it is the product that overflows. TAN(1.5708) is refused although plain
    // arithmetic would give a finite value of about -272000. "2*-3" is an error while "2 * -3" is
    // valid, so blanks matter here.
    const Case cases[] = {
        {"2#102", -11},    {"1 / 0", -20},       {"5 % 0", -20},         {"10 ** 400", -20}, {"(-8) ** 0.5", -20},
        {"SQRT(-1)", -20}, {"TAN(1.5708)", -20}, {"ATAN2(0, 0)", -20},   {", 1", -1},        {"1 +", -9},
        {"1 + )", -7},     {"1 + ,", -12},       {"UNBEKANNT + 1", -18}, {"2 $ 3", -11},     {"2 =< 3", -11},
        {"1.2.3", -11},    {deep.c_str(), -14},  {"INT(1, 2)", -14},     {"MOD(1)", -14},    {"10 ** 308 * 10", -20},
        {"2*-3", -11},     {"2 *", -11},         {"2*_B", -11},
    };
    for (const Case& c : cases) {
        double v = 12345;
        EXPECT_EQ(calc(c.text, v), c.error) << c.text;
        EXPECT_EQ(v, 12345) << "the value stays: " << c.text;
    }
    // A double variable of the program holding an infinity does not get out.
    double inf = HUGE_VAL;
    // The leading 0 ties the symbol to the variable itself. Behind the type come the element
    // count, 0 for a single variable, then 1 if a program may assign to it, and the address, which
    // has to stay valid as long as the symbol is used.
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "BIG", 3, "R*8", 3, int16_t{0}, int16_t{0}, velk::to_addr(&inf)), 0);
    double v = 0;
    EXPECT_EQ(calc("BIG - 1", v), -20);
}

TEST_F(Symcalc, SymbolsProgramVariablesAndFunctionsInExpressions) {
    set("A", 1.5);
    int32_t count = 7;
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "N", 1, "I*4", 3, int16_t{0}, int16_t{0}, velk::to_addr(&count)), 0);
    // Arguments arrive from args[1] on, n counts them and the result goes back in args[0]. The 2
    // given to SYM75_DEF comes back as code, so F(10) yields 2 * 10 = 20.
    static const symcalc::ValueFunction twice = [](const int16_t& code, double* args, const int16_t& n) -> int16_t {
        args[0] = code * (n > 0 ? args[1] : 0);
        return 0;
    };
    ASSERT_EQ(SYM75_DEF("F", 1, int16_t{101}, static_cast<int32_t>(velk::to_addr(reinterpret_cast<void*>(twice))),
                        int32_t{2}, int32_t{0}),
              0);
    double v = 0;
    // The lower-case names find the symbols A and N. The sum is 1.5 * 2 + 7 + 20 = 30.
    EXPECT_EQ(calc("a * 2 + n + F(10)", v), symcalc::kEndLine);
    EXPECT_DOUBLE_EQ(v, 3 + 7 + 20);
    EXPECT_EQ(calc("N(1)", v), -19);  // a single variable has no elements
    EXPECT_EQ(calc("F", v), -19);     // a function needs its parentheses
}

// ---- text parameters ---------------------------------------------------------

TEST_F(Symcalc, TextParametersJoinOverlayAndFill) {
    struct Case {
        const char* text;
        const char* result;
        int16_t status;
    };
    // "&" lays the right text over the left, and only its non-blank characters replace; "@" fills
    // the blanks of the left text from the right, so "P  123   7" with " 00000.000" becomes
    // "P00123.007". An overlay may also lengthen the text. A "|" inside quotes is plain text, not
    // a comment. Status 14 is a malformed text, 18 an unknown symbol, 9 a blank line and 1 an
    // empty text.
    const Case cases[] = {
        {R"("ABCDEFG" & " 1 2 3")", "A1C2E3G", 0},
        {R"("P  123   7" @ " 00000.000")", "P00123.007", 0},
        {R"("ABC" + 'DEF')", "ABCDEF", 0},
        {R"("AB" & "   XY")", "AB XY", 0},
        {R"('say "hi" | here')", R"(say "hi" | here)", 0},
        {R"("A\tB"C)", "A\tB", 0},
        {"raw text, next", "raw text", 0},
        {R"("ABC)", "", 14},
        {R"("A" "B")", "", 14},
        {R"("A" + + "B")", "", 14},
        {R"("A" +)", "", 14},
        {R"(!NICHTDA)", "", 18},
        {"   ", "", 9},
        {R"("", next)", "", 1},
    };
    for (const Case& c : cases) {
        int16_t st = -1;
        EXPECT_EQ(text_param(c.text, st), c.result) << c.text;
        EXPECT_EQ(st, c.status) << c.text;
    }
    int16_t st = 0;
    EXPECT_EQ(text_param(R"("a b c")", st, symcalc::kTextNoBlanks | symcalc::kTextUpper), "ABC");
}

// ---- symbol tables -----------------------------------------------------------

TEST_F(Symcalc, The51stSymbolGoesToAnOverflowTableOf20) {
    int16_t root = 0;
    // SetUp keeps no handle to its table, so the root is made again here to get one whose record
    // can be inspected.
    ASSERT_GT(SYM75_INI(int16_t{0}, root, int16_t{0}), 0);
    // 50 symbols fill the root table and the next 20 the first overflow table, so S71 to S75 need
    // yet another one. The lookup loop at the end shows that the whole chain is searched.
    for (int i = 1; i <= 75; ++i) set(("S" + std::to_string(i)).c_str(), i);
    set("S7", 70);  // reassigned in its slot
    velk::addr32_t a = 0;
    ASSERT_EQ(POZ_ZEIG(root, a), 0);
    const auto* rec = velk::from_addr<const uint8_t>(a);
    // Puts the 16-bit value together from its two bytes, low byte first, so the check depends
    // neither on alignment nor on the byte order of the machine.
    auto word = [](const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); };
    EXPECT_EQ(word(rec + 24), 50);  // capacity
    EXPECT_EQ(word(rec + 26), 50);  // count
    // The word at offset 22 is the handle of the next table. The count beside it is still 50,
    // because assigning S7 again took no new slot.
    const int16_t overflow = word(rec + 22);
    ASSERT_GT(overflow, 0);
    ASSERT_EQ(POZ_ZEIG(overflow, a), 0);
    const auto* ov = velk::from_addr<const uint8_t>(a);
    EXPECT_EQ(word(ov + 20), 1);   // overflow mark
    EXPECT_EQ(word(ov + 24), 20);  // capacity
    EXPECT_EQ(word(ov + 26), 20);
    for (int i = 1; i <= 75; ++i) EXPECT_EQ(get(("S" + std::to_string(i)).c_str()), i == 7 ? 70 : i);
}

TEST_F(Symcalc, ArraysDeclarationsAndElementErrors) {
    // One line may mix declarations and assignments, separated by semicolons or commas, and they
    // take effect from left to right: D already sees C = 2 and becomes 4.
    EXPECT_EQ(assign("A(3); B; !T; C = 2, D = C * 2"), 0);
    double v = -1;
    EXPECT_EQ(calc("A(1) + A(2) + A(3) + B", v), symcalc::kEndLine);
    EXPECT_EQ(v, 0);  // zeroed
    EXPECT_EQ(get("D"), 4);
    EXPECT_EQ(assign("A(2) = 5"), 0);
    EXPECT_EQ(calc("A(2)", v), symcalc::kEndLine);
    EXPECT_EQ(v, 5);
    // An index outside the array is status 22, and insert() then names the symbol for the error
    // text. Expressions report the same number negated, as the A(0) line shows.
    EXPECT_EQ(assign("A(4) = 1"), 22);
    EXPECT_EQ(symcalc::insert(), "A");
    EXPECT_EQ(calc("A(0)", v), -22);
    EXPECT_EQ(assign("Z(0);"), 22);
    EXPECT_EQ(assign("A(2);"), 16);
    EXPECT_EQ(assign("B(1) = 2"), 22);  // no array
    EXPECT_EQ(assign("Q(1) = 2"), 18);  // undefined
    EXPECT_EQ(assign("A(2) 5"), 14);
    EXPECT_EQ(assign("A(2"), 14);
    EXPECT_EQ(assign("1X = 2"), 19);
    int16_t st = 0;
    EXPECT_EQ(text_param("!T", st), "");  // declared only: empty
    EXPECT_EQ(st, 1);
    // Text arrays store and read their elements.
    EXPECT_EQ(assign("!L(2); !L(2) = \"zwei\""), 0);
    // L(1) was never assigned and joins as an empty text, so the result is "zwei" and the full
    // stop alone.
    EXPECT_EQ(text_param("!L(2) + !L(1) + \".\"", st), "zwei.");
    EXPECT_EQ(assign("!L(3) = \"x\""), 22);
}

TEST_F(Symcalc, ProgramVariablesKeepTheirWidthsAndRanges) {
    int16_t small = 1;
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "K", 1, "I*2", 3, int16_t{0}, int16_t{1}, velk::to_addr(&small)), 0);
    // The value is rounded before it goes into the 16-bit variable. 40000 lies above 32767, so it
    // is refused with 10 and the variable keeps its last value.
    EXPECT_EQ(assign("K = 2.5"), 0);
    EXPECT_EQ(small, 3);  // halves away from zero
    EXPECT_EQ(assign("K = -2.5"), 0);
    EXPECT_EQ(small, -3);
    EXPECT_EQ(assign("K = 40000"), 10);  // never wrapped
    EXPECT_EQ(small, -3);
    int16_t ro = 4;
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "RO", 2, "I*2", 3, int16_t{0}, int16_t{0}, velk::to_addr(&ro)), 0);
    EXPECT_EQ(assign("RO = 1"), 19);
    double arr[3] = {1, 2, 3};
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "ARR", 3, "R*8", 3, int16_t{3}, int16_t{1}, velk::to_addr(arr)), 0);
    // Assigning to the bare name of a bound array writes its elements all at once; the last one is
    // checked because it would be the first to be missed.
    EXPECT_EQ(assign("ARR = 9"), 0);  // the whole array
    EXPECT_EQ(arr[2], 9);
    EXPECT_EQ(assign("ARR(4) = 9"), 22);
    // A value whose last byte is the typed mark is refused.
    int16_t st = 0;
    // The top byte of a double holds the sign and the upper seven exponent bits. For -2**1010 the
    // exponent field is 1010 + 1023 = 0x7F1, which makes that byte 0xFF; for -2**1008 it is 0x7EF,
    // giving 0xFE, and the value is accepted.
    DSYMD75("X", 1, std::ldexp(-1.0, 1010), st);
    EXPECT_EQ(st, 10);
    DSYMD75("X", 1, std::ldexp(-1.0, 1008), st);
    EXPECT_EQ(st, 0);
    // A text variable of 8 characters is cut or padded.
    char t8[8];
    // Filled with dashes so that a byte the assignment did not touch would show. The field has no
    // terminator, so it is always compared over its full 8 characters.
    std::memset(t8, '-', sizeof t8);
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "!T8", 3, "C*8", 3, int16_t{0}, int16_t{1}, velk::to_addr(t8)), 0);
    EXPECT_EQ(SYM75_TXTEIN("!T8", 3, "ABCDEFGHIJ", 10, int16_t{10}), 0);
    EXPECT_EQ(std::string(t8, 8), "ABCDEFGH");
    EXPECT_EQ(SYM75_TXTEIN("!T8", 3, "AB", 2, int16_t{2}), 0);
    EXPECT_EQ(std::string(t8, 8), "AB      ");
    // A read-only one is not written.
    char r8[8];
    std::memset(r8, '-', sizeof r8);
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "!R8", 3, "C*8", 3, int16_t{0}, int16_t{0}, velk::to_addr(r8)), 0);
    EXPECT_EQ(SYM75_TXTEIN("!R8", 3, "AB", 2, int16_t{2}), 19);
    EXPECT_EQ(std::string(r8, 8), "--------");
    // An array of text variables keeps the count it was defined with.
    char names[3][4] = {{'A', 'A', 'A', 'A'}, {'B', 'B', 'B', 'B'}, {'C', 'C', 'C', 'C'}};
    ASSERT_EQ(SYM75_ADEF(int16_t{0}, "!NM", 3, "C*4", 3, int16_t{3}, int16_t{1}, velk::to_addr(names)), 0);
    EXPECT_EQ(text_param("!NM(3) + !NM(1)", st), "CCCCAAAA");
    text_param("!NM(4)", st);
    EXPECT_EQ(st, 22);
    // Index 0 of a bound text array answers 19, not the 22 that an index past the end gives.
    text_param("!NM(0)", st);
    EXPECT_EQ(st, 19);
    // Mode 1 copies the value now.
    double copy = 2.25;
    ASSERT_EQ(SYM75_ADEF(int16_t{1}, "CP", 2, "R*8", 3, int16_t{0}, int16_t{0}, velk::to_addr(&copy)), 0);
    copy = 0;
    EXPECT_EQ(get("CP"), 2.25);
    EXPECT_EQ(SYM75_ADEF(int16_t{0}, "BAD", 3, "X*9", 3, int16_t{0}, int16_t{0}, velk::to_addr(&copy)), 19);
}

TEST_F(Symcalc, NamesScopesAndReferences) {
    char out[22];
    struct Case {
        const char* name;
        int16_t mode;
        int16_t status;
    };
    // Mode 0 accepts both kinds of name, mode 1 refuses text names, which begin with "!", and mode
    // 2 refuses all others. A name may start with an underscore or a letter outside ASCII but not
    // with a digit, "!" may stand only in front, and 23 characters are too many.
    const Case cases[] = {{"abc_1", 0, 0},   {"_X", 0, 0},   {"!TXT", 0, 0},
                          {"!TXT", 1, 19},   {"ABC", 2, 19}, {"1A", 0, 19},
                          {"A!B", 0, 19},    {"!", 0, 19},   {"ABCDEFGHIJKLMNOPQRSTUVW", 0, 19},
                          {"\x84rger", 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SYM75_NAME(c.mode, c.name, static_cast<int32_t>(std::strlen(c.name)), out, sizeof out), c.status)
            << c.name;
    set("OUTER", 1);
    ASSERT_GT(SYM75_NEU(int16_t{0}), 0);
    // Mode 0 also searches the enclosing scopes while mode 1 looks at the innermost one alone, so
    // OUTER is found by the first call and unknown to the second.
    EXPECT_EQ(SYM75_SUCH(int16_t{0}, "OUTER", 5), 0);
    EXPECT_EQ(SYM75_SUCH(int16_t{1}, "OUTER", 5), 18);
    // Makes R in the inner scope another name for OUTER. The assignment to R therefore changes
    // OUTER, which still holds 5 after the inner scope and R are gone.
    EXPECT_EQ(SYM75_REF("OUTER", 5, "R", 1), 0);
    set("R", 5);  // through the reference
    EXPECT_EQ(SYM75_REF("NOPE", 4, "R2", 2), 18);
    EXPECT_EQ(SYM75_DEF("OUTER", 5, int16_t{81}, int32_t{0}, int32_t{1}, int32_t{0}), 16);
    // Mode 1 closes the innermost scope alone, and a positive answer means that others are left.
    // TearDown uses mode 0, which ends them all.
    EXPECT_GT(SYM75_END(int16_t{1}), 0);
    EXPECT_EQ(get("OUTER"), 5);
    int16_t st = 0;
    get("R", &st);
    EXPECT_EQ(st, 18);  // gone with its scope
    SYM75_PRT(int16_t{0});
    ASSERT_GE(g_protocol.size(), 4u);
    EXPECT_EQ(g_protocol[0], "----------------- Symboltabelle -----------------");
}

// ---- statements ----------------------------------------------------------------

TEST_F(Symcalc, LoopsCountUpDownAndNotAtAll) {
    set("N", 0);
    set("SEQ", 0);
    set("I", 0);
    program({
        "FUNKTION UP",
        "SCHLEIFE I = 1, 3",
        "  N = N + 1",
        "ENDE SCHLEIFE",
        "ENDE FUNKTION",
        "FUNKTION DOWN",
        "SCHLEIFE J = 3, 1, -1",
        "  SEQ = SEQ * 10 + J",
        "ENDE SCHLEIFE",
        "ENDE FUNKTION",
        "FUNKTION NONE",
        "SCHLEIFE K = 1, 0",
        "  N = 100",
        "ENDE SCHLEIFE",
        "ENDE",
    });
    EXPECT_EQ(run("UP"), 0);
    EXPECT_EQ(get("N"), 3);
    EXPECT_EQ(get("I"), 4);
    EXPECT_EQ(run("DOWN"), 0);
    EXPECT_EQ(get("SEQ"), 321);
    EXPECT_EQ(run("NONE"), 0);
    EXPECT_EQ(get("N"), 3);
    EXPECT_TRUE(g_reports.empty());
    // The structure check wrote its table.
    bool loop_line = false;
    for (const auto& l : g_protocol) loop_line = loop_line || l == " LOOP  Zeile :2 bis 4";
    EXPECT_TRUE(loop_line);
}

TEST_F(Symcalc, ConditionsBlockAndOneLineForms) {
    set("R", 0);
    set("X", 0);
    // With nothing behind DANN the condition opens a part that WEITER closes; with a statement
    // behind it, it covers that statement alone. X = 0 gives 2 + 100 = 102. X = 3 gives 1, skips
    // the 10, then adds 100 and 1000 to reach 1101.
    program({
        "FUNKTION C",
        "WENN X > 1 DANN",
        "  R = 1",
        "SONST",
        "  R = 2",
        "WEITER",
        "WENN X > 5 DANN",
        "  R = R + 10",
        "WEITER",
        "R = R + 100",
        "WENN X DANN R = R + 1000",
        "ENDE FUNKTION",
    });
    EXPECT_EQ(run("C"), 0);
    EXPECT_EQ(get("R"), 102);
    set("X", 3);
    EXPECT_EQ(run("C"), 0);
    EXPECT_EQ(get("R"), 1101);
    set("X", 0.00005);  // not above 0.0001
    EXPECT_EQ(run("C"), 0);
    EXPECT_EQ(get("R"), 102);
}

TEST_F(Symcalc, JumpsReachTheLineAfterTheLabel) {
    set("R", 0);
    // The jump lands behind the line that carries the label, so the statement on that line is
    // skipped as well: R becomes 0 + 100 and not 110. The ZU after GEHE may be left out.
    program({
        "FUNKTION J1",      "GEHE ZU ZIEL",  "R = R + 1",         "ZIEL: R = R + 10", "R = R + 100",   "ENDE FUNKTION",
        "FUNKTION J2",      "GEHE ZIEL",     "R = R + 1",         "ZIEL: R = R + 10", "R = R + 100",   "ENDE FUNKTION",
        "FUNKTION INTO",    "GEHE DRIN",     "SCHLEIFE I = 1, 2", "DRIN: R = 7",      "ENDE SCHLEIFE", "ENDE FUNKTION",
        "FUNKTION MISSING", "GEHE NIRGENDS", "ENDE FUNKTION",
    });
    EXPECT_EQ(run("J1"), 0);
    EXPECT_EQ(get("R"), 100);
    set("R", 0);
    EXPECT_EQ(run("J2"), 0);
    EXPECT_EQ(get("R"), 100);
    EXPECT_EQ(run("INTO"), -1);
    EXPECT_EQ(get("R"), 100);
    EXPECT_EQ(run("MISSING"), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].substr(0, 21), "Fehler 51 in Zeile 20");
}

TEST_F(Symcalc, CalledBlocksSeeCallerLocalsAndReturnValuesAndTexts) {
    set("SEEN", 0);
    set("AFTER", 0);
    set("SUM", 0);
    int16_t st = 0;
    ASSERT_EQ(SYM75_TXTEIN("!OUT", 4, "", 0, int16_t{0}), 0);
    // INNER first reads the X of its caller, 5, and then declares an X of its own, so the 7 stays
    // in INNER. ADD returns 5, which MAIN doubles to 10, and the text block shows that results can
    // be joined like any other text.
    program({
        "FUNKTION MAIN",
        "X = 5",
        "INNER",
        "AFTER = X",
        "SUM = ADD(2, 3) * 2",
        "!OUT = !GRUSS(\"Welt\") + \"!\"",
        "ENDE FUNKTION",
        "FUNKTION INNER",
        "SEEN = X",
        "X;",
        "X = 7",
        "ENDE FUNKTION",
        "FUNKTION ADD(A, B)",
        "ZURÜCK A + B",
        "ENDE FUNKTION",
        "FUNKTION !GRUSS(!WER)",
        "ZURUECK \"Hallo \" + !WER",
        "ENDE FUNKTION",
        "FUNKTION THREE(A, B, C)",
        "ENDE FUNKTION",
        "FUNKTION CALLS",
        "THREE(1, 2)",
        "ENDE FUNKTION",
    });
    // The literal in this source is UTF-8, where the umlaut takes two bytes, so the word is 7
    // bytes long and substr(7) is what follows it. The interpreter expects the one-byte form.
    // Changing the lines after program() is enough because blocks read them at run time.
    for (auto& l : g_editor)
        if (l.rfind("ZURÜCK", 0) == 0)
            l = "ZUR\x9A"
                "CK" +
                l.substr(7);
    EXPECT_EQ(run("MAIN"), 0);
    EXPECT_EQ(get("SEEN"), 5);   // the caller's local
    EXPECT_EQ(get("AFTER"), 5);  // the callee's own X hid it
    EXPECT_EQ(get("SUM"), 10);
    EXPECT_EQ(text_param("!OUT", st), "Hallo Welt!");
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    // A text block never writes into a value, nor a value block into a text.
    double v = 0;
    GSYMD75("!GRUSS", 6, v, st);
    EXPECT_EQ(st, 19);
    int16_t add = 0;
    ASSERT_EQ(AWB_HAND("ADD", 3, add), 0);
    // Registers the value block ADD a second time under a text name. Calling it as a text must
    // fail with 19, the mirror image of reading !GRUSS as a value just above.
    ASSERT_EQ(AWB_SYM("!ALSTEXT", 8, add), 0);
    text_param("!ALSTEXT(1, 2)", st);
    EXPECT_EQ(st, 19);
    // Two arguments (or none) for three parameters.
    EXPECT_EQ(AWB_CALL("THREE", 5), 22);
    EXPECT_EQ(run("CALLS"), -1);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_NE(g_reports.back().find("Parameterlisten sind unterschiedlich!"), std::string::npos);
    // No source is current any more, so the failed run closed the ones it had opened.
    EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), -1);
}

TEST_F(Symcalc, ErrorsAreReportedWithNumberLineTextAndInsert) {
    program({
        "FUNKTION E1",   "X = 1",       "ENDE IRGENDWAS",       "ENDE FUNKTION", "FUNKTION E2",   "Y = UNBEKANNT + 1",
        "ENDE FUNKTION", "FUNKTION E3", "WENN 1 SONDERN X = 1", "ENDE FUNKTION", "FUNKTION E4",   "SCHLEIFE I = 1, 2",
        "ENDE FUNKTION", "FUNKTION E5", "BREAKPOINT hier",      "NICHTSDA 1, 2", "ENDE FUNKTION", "FUNKTION E6",
        "WENN X DANN",   "Z = 5",       "ENDE FUNKTION",
    });
    EXPECT_EQ(run("E1"), 12);  // found by the structure check: not reported
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(run("E2"), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    // The report consists of the error number with its line in the editor file, the message with
    // the insert filled in, and the text of the offending line.
    EXPECT_EQ(g_reports[0], "Fehler 18 in Zeile 6\nSymbol UNBEKANNT nicht definiert\nY = UNBEKANNT + 1\n");
    EXPECT_EQ(run("E3"), 12);
    EXPECT_EQ(run("E4"), 0);  // a loop left open: "ENDE FUNKTION" ends the check and the run
    // The BREAKPOINT line only goes to the protocol and the run continues, so the failure comes
    // from the unknown statement on the next line.
    EXPECT_EQ(run("E5"), -1);
    EXPECT_NE(g_reports.back().find("Symbol NICHTSDA nicht definiert"), std::string::npos);
    // A condition part left open runs while its condition holds; false, the
    // run cannot go behind it and fails with a message.
    set("X", 1);
    set("Z", 0);
    EXPECT_EQ(run("E6"), 0);
    EXPECT_EQ(get("Z"), 5);
    set("X", 0);
    set("Z", 0);
    const size_t reports = g_reports.size();
    EXPECT_EQ(run("E6"), -1);
    EXPECT_EQ(get("Z"), 0);
    EXPECT_EQ(g_reports.size(), reports + 1);
    bool breakpoint = false;
    for (const auto& l : g_protocol) breakpoint = breakpoint || l == "BREAKPOINT hier";
    EXPECT_TRUE(breakpoint);
    int16_t st = 0;
    // X exists but is a value and not a block, so asking for its block answers the status of an
    // undefined symbol.
    EXPECT_EQ(AWB_HAND("X", 1, st), 18);
}

// An interface object that knows one statement and stops a run after a
// budget of statements.
struct Iface {
    // The record starts with the registry's header, and the handler is given a pointer to the
    // whole of it. The header therefore has to stay the first member.
    screen::PozHeader header;
    int32_t budget;
    int32_t printed;
};

// Called by the interpreter with the object's record. Before each statement it counts the budget
// down and ends the run once it falls below 0: a budget of 1000 lets 1000 statements through and
// stops the next. For a statement, a is the word and b points to its length; the word need not be
// terminated.
int32_t iface_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<Iface*>(record);
    switch (message) {
        case symcalc::kMsgBeforeStatement: return --r->budget < 0 ? 1 : 0;
        case symcalc::kMsgRunStatement: {
            const std::string word(static_cast<const char*>(a), static_cast<size_t>(*static_cast<int16_t*>(b)));
            if (word == "DRUCK") {
                ++r->printed;
                int16_t st = 0;
                double v = 0;
                // Reads the number behind the word from the current source. Statuses up to 9 only
                // say how the parameter ended, so just the higher ones are passed back as errors.
                DPAR75(v, st);
                return st > 9 ? st : 0;
            }
            if (word == "HALT") return symcalc::kIfaceEndRun;
            // Hands the word back to the interpreter, which then tries its own meanings, such as a
            // block of that name.
            return symcalc::kIfaceNotMine;
        }
        default: return 0;
    }
}

// Returns the object's handle, or a value that is not positive if none could be made. The budget
// has to be set before a run starts, since the handler counts it down from the first statement on.
int16_t make_iface(int32_t budget) {
    const PozHandler h = iface_handler;
    const int16_t o = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, static_cast<int16_t>(sizeof(Iface)));
    velk::addr32_t a = 0;
    // An object the registry refused (a walk step) has no record to set up.
    if (o <= 0 || POZ_ZEIG(o, a) != 0 || a == 0) return o;
    auto* r = velk::from_addr<Iface>(a);
    r->budget = budget;
    r->printed = 0;
    return o;
}

TEST_F(Symcalc, TheInterfaceRunsItsStatementsAndEndsRuns) {
    const int16_t iface = make_iface(1000);
    program({"FUNKTION P", "DRUCK 1", "DRUCK 2", "HALT", "DRUCK 3", "ENDE FUNKTION", "FUNKTION ENDLESS", "L: X = 1",
             "GEHE L", "ENDE FUNKTION"},
            iface);
    // HALT ends the run with 1 before "DRUCK 3" is reached, so two statements were printed.
    EXPECT_EQ(run("P"), 1);
    velk::addr32_t a = 0;
    POZ_ZEIG(iface, a);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(velk::from_addr<Iface>(a)->printed, 2);
    EXPECT_EQ(run("ENDLESS"), 0);  // the budget ends it
    EXPECT_LT(velk::from_addr<Iface>(a)->budget, 0);
}

// The interpreter takes the "FUNKTION" line it is given as a new block,
// tells the sender and leaves the source on the block's end.
struct Told {
    screen::PozHeader header;
    int16_t block;
    char name[22];
};

int32_t told_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<Told*>(record);
    if (message == symcalc::kMsgBlockMade && r != nullptr && a != nullptr && b != nullptr) {
        r->block = *static_cast<const int16_t*>(a);
        // Copies the full field and not just up to a terminator, so whoever sends this message has
        // to supply at least 22 characters. The test then compares the first four only.
        std::memcpy(r->name, b, sizeof r->name);
    }
    return 0;
}

// An interpreter whose keyword or word table the registry refuses is not
// made: one without them would take no statement of a program for one.
TEST_F(Symcalc, AnInterpreterShortOfItsWordTablesIsNotMade) {
    g_editor = {"FUNKTION T", "R = 6 * 7", "ENDE FUNKTION"};
    // Each round refuses the n-th object that AWB_IPR makes. Either no interpreter comes back, and
    // then the refusal must have happened, or it is complete and has to run a program correctly.
    for (int64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        set("R", 0);
        plat::limit_fail_arm(plat::Limit::kObjects, n);
        const int16_t ipr = AWB_IPR(int16_t{0});
        // Asked before the limit is disarmed, so that the answer still belongs to this round.
        const bool refused = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        if (ipr <= 0) {
            EXPECT_TRUE(refused);
            continue;
        }
        const int16_t block = AWB_NEU("T", 1, symcalc::SourceDesc{symcalc::kSourceEditor, 1, 1}, ipr);
        ASSERT_GT(block, 0);
        ASSERT_EQ(AWB_SYM("T", 1, block), 0);
        EXPECT_EQ(run("T"), 0);
        EXPECT_EQ(get("R"), 42);
        POZ_LOE(ipr);
    }
}

TEST_F(Symcalc, TheInterpreterTakesAFunctionLineAsABlock) {
    g_editor = {"FUNKTION EINS", "SCHLEIFE I = 1, 3", "X = X + 1", "ENDE SCHLEIFE",
                "X = X + 8",     "ENDE FUNKTION",     "Y = 3"};
    const int16_t ipr = AWB_IPR(int16_t{0});
    const PozHandler h = told_handler;
    int16_t sender = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, static_cast<int16_t>(sizeof(Told)));
    ASSERT_GT(sender, 0);
    velk::addr32_t a = 0;
    POZ_ZEIG(sender, a);
    auto* told = velk::from_addr<Told>(a);
    told->block = 0;
    ASSERT_GT(ZCH_NEU(symcalc::SourceDesc{symcalc::kSourceEditor, 1, 1}), 0);
    // The interpreter takes the line on which the current source stands and answers the new
    // block's handle, 0 for a line that begins no block, or a negative status. The sender's handle
    // goes along so that it can be told.
    const int32_t block = POZ_CALL(symcalc::kMsgTakeBlock, ipr, &sender, nullptr);
    ASSERT_GT(block, 0);
    EXPECT_EQ(told->block, block);
    EXPECT_EQ(std::string(told->name, 4), "EINS");
    EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), 6);  // on "ENDE FUNKTION"
    // Any other line makes nothing.
    ASSERT_EQ(ZCH_LES(int16_t{1}), 0);
    EXPECT_EQ(POZ_CALL(symcalc::kMsgTakeBlock, ipr, &sender, nullptr), 0);
    ZCH_END(int16_t{0});
    set("X", 0);
    set("I", 0);
    ASSERT_EQ(AWB_SYM("EINS", 4, static_cast<int16_t>(block)), 0);
    EXPECT_EQ(run("EINS"), 0);
    // Three passes of the loop add 1 each and the line after it adds 8, which makes 11.
    EXPECT_EQ(get("X"), 11);
    // A block whose end is missing.
    g_editor = {"FUNKTION ZWEI", "X = 2"};
    ASSERT_GT(ZCH_NEU(symcalc::SourceDesc{symcalc::kSourceEditor, 1, 1}), 0);
    // The lines run out before any "ENDE FUNKTION", so no block is made and the status is that of
    // a missing end.
    EXPECT_EQ(POZ_CALL(symcalc::kMsgTakeBlock, ipr, &sender, nullptr), -9);
    ZCH_END(int16_t{0});
}

TEST_F(Symcalc, RecursionEndsAtTheCallDepth) {
    set("N", 0);
    program({"FUNKTION REC", "N = N + 1", "REC", "ENDE FUNKTION"});
    EXPECT_EQ(run("REC"), -1);
    // N goes up once per call that actually started, so it equals the permitted depth; the next
    // call is the one refused.
    EXPECT_EQ(get("N"), symcalc::kMaxCallDepth);
    ASSERT_FALSE(g_reports.empty());
    EXPECT_NE(g_reports.front().find("zuviele Symbole"), std::string::npos);
    // All the nested calls have given back their sources, even though the error arose in the
    // deepest one.
    EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), -1);
}

// ---- fixed-seed runs over mutated programs ----------------------------------------

TEST_F(Symcalc, MutatedProgramsNeverCrashOrLeaveSourcesAndScopesBehind) {
    const std::vector<std::string> base = {
        "FUNKTION MAIN",
        "X = 1; Y(3); !T = \"abc\" & \" x\"",
        "SCHLEIFE I = 1, 4, 1",
        "  WENN I > 2 DANN",
        "    Y(2) = I * 2 ** 2 - MOD(I, 3)",
        "  SONST",
        "    !T = !T + !F(\"q\", 'r')",
        "  WEITER",
        "  DRUCK X, I",
        "ENDE SCHLEIFE",
        "L1: X = X + SUB(I, [X], !T)",
        "WENN X < 50 DANN GEHE ZU L1",
        "ZURÜCK X",
        "ENDE FUNKTION",
        "FUNKTION SUB(A, B, !C)",
        "ZURUECK A + B + INT(16#1F / 3) | comment",
        "ENDE FUNKTION",
        "FUNKTION !F(!A, !B)",
        "ZURUECK !A @ !B",
        "ENDE FUNKTION",
    };
    // Made of characters that mean something to the language, so an edit tends to produce
    // near-valid programs instead of plain noise.
    const std::string alphabet = "=:;(),!\"'[]|*+-/%&@<>#. 0123456789AEIXYZ_\t";
    // The standard fixes the output of mt19937 for a given seed. Taking remainders instead of
    // using the library's distributions, whose results may differ between implementations, keeps
    // the same programs on every platform.
    std::mt19937 rng(20260612);
    int ran = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> prog = base;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            std::string& l = prog[rng() % prog.size()];
            // The position may be one past the last character, which is right for inserting.
            // Erasing and replacing pull it back to the last character and leave empty lines
            // alone.
            const size_t at = l.empty() ? 0 : rng() % (l.size() + 1);
            switch (rng() % 6) {
                case 0: l.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1:
                    if (!l.empty()) l.erase(std::min(at, l.size() - 1), 1 + rng() % 4);
                    break;
                case 2:
                    if (!l.empty()) l[std::min(at, l.size() - 1)] = alphabet[rng() % alphabet.size()];
                    break;
                case 3: std::swap(l, prog[rng() % prog.size()]); break;
                // Up to 599 brackets can exceed both the nesting limit and the line length the
                // library reads.
                case 4: l.insert(at, std::string(rng() % 600, '(')); break;
                default:
                    // At least one line is kept, so that the next edit still has something to
                    // choose from.
                    if (prog.size() > 1) prog.erase(prog.begin() + static_cast<long>(rng() % prog.size()));
                    break;
            }
        }
        // Registry and interpreter are reset while the old heap still exists, and only then is the
        // heap renewed. The hooks, the root scope and the interface object are made again after
        // that, as in SetUp.
        screen::registry_reset();
        symcalc::reset();
        _HEAP_END();
        _HEAP_INI();
        symcalc::set_protocol_sink(record_protocol);
        symcalc::set_report_shower(record_report);
        symcalc::set_editor_line_reader(editor_lines);
        int16_t root = 0;
        ASSERT_GT(SYM75_INI(int16_t{0}, root, int16_t{0}), 0);
        // The budget is what ends mutated programs that loop forever, for instance when the jump
        // back to L1 has lost its condition.
        const int16_t iface = make_iface(3000);
        program(prog, iface, false);
        // An edit may have destroyed the header of MAIN, and then there is nothing to run in this
        // round.
        if (SYM75_SUCH(int16_t{0}, "MAIN", 4) == 0) {
            run("MAIN");
            ++ran;
        }
        EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), -1) << round;
        // A 0 means that the scope just closed was the last one. A scope left behind by the run
        // would make the answer positive.
        EXPECT_EQ(SYM75_END(int16_t{1}), 0) << "only the root scope is left: " << round;
        g_protocol.clear();
        g_reports.clear();
        // The same lines as expressions and text parameters.
        for (const std::string& l : prog) {
            double v = 0;
            calc(l, v);
            int16_t st = 0;
            text_param(l, st);
        }
    }
    // Guards the test itself: if the edits ruined nearly every MAIN, the loop would pass without
    // having tested anything.
    EXPECT_GT(ran, 100);
}

// An error text with a place for the insert gets the remembered one, or a
// blank when none is remembered: its "#" never reaches the box.
TEST_F(Symcalc, ErrorReportFillsTheInsertPlaceAlsoWithoutAnInsert) {
    for (const int16_t n : {int16_t{11}, int16_t{12}, int16_t{18}}) {
        SCOPED_TRACE(n);
        g_reports.clear();
        PRF75_INI();
        symcalc::report_error(n);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].find('#'), std::string::npos) << g_reports[0];
    }
}

}  // namespace

namespace {

// The interpreter's routines with each allocation refused in turn: no
// exception leaves them and none needs its guard; a refusal is a failure
// status (a void routine's status argument included), and after it the
// symbols and sources work again.
TEST_F(Symcalc, RoutinesAnswerRefusedMemory) {
    struct Case {
        const char* what;
        // Returns the value in done when everything worked and a negative number when a routine
        // reported failure. Routines with positive error statuses have them negated, so that the
        // check can treat all cases alike.
        std::function<int64_t()> run;
        int64_t done;
        // True if block T must exist before the walked call. The case that makes its own
        // interpreter leaves it false and uses only the lines in g_editor.
        bool with_program;
    };
    // The walked routines allocate nothing of the test's own.
    static const std::string expression = "MIN(3, 1, 2) + 2 ** 3";
    static const std::string joined = R"("ABCDEFGHIJKLMNOPQRST" + 'UVWXYZ0123456789')";
    const std::vector<Case> cases = {
        {"expression",
         [] {
             double v = 0;
             const int16_t opened = ZCH_NEU2(symcalc::kSourceMemory, static_cast<int16_t>(expression.size()),
                                             static_cast<int32_t>(velk::to_addr(expression.data())));
             if (opened <= 0) return int64_t{opened < 0 ? opened : -1};
             const int16_t r = CALC75(v, int16_t{0});
             ZCH_END(int16_t{0});
             return r < 0 ? int64_t{r} : static_cast<int64_t>(v);
         },
         9, false},
        {"symbol defined and read",
         [] {
             int16_t st = 0;
             double v = 42;
             DSYMD75("NEU", 3, v, st);
             if (st != 0) return int64_t{st < 0 ? st : -st};
             v = 0;
             GSYMD75("NEU", 3, v, st);
             return st != 0 ? int64_t{st < 0 ? st : -st} : static_cast<int64_t>(v);
         },
         42, false},
        {"text parameter",
         [] {
             const int16_t opened = ZCH_NEU2(symcalc::kSourceMemory, static_cast<int16_t>(joined.size()),
                                             static_cast<int32_t>(velk::to_addr(joined.data())));
             if (opened <= 0) return int64_t{opened < 0 ? opened : -1};
             char buf[60];
             int16_t len = -1, st = -1;
             PAR75_TEXT(int16_t{0}, buf, int32_t{sizeof buf}, int16_t{60}, len, st);
             ZCH_END(int16_t{0});
             // On failure the routine must still have set the length to 0 and blanked the field;
             // the start value -1 shows whether len was written at all.
             if (st != 0) return len == 0 && buf[0] == ' ' ? int64_t{-st} : int64_t{-9999};  // the field left blank
             return len == 36 && std::memcmp(buf, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 36) == 0 ? int64_t{len}
                                                                                                   : int64_t{-9998};
         },
         36, false},
        {"bad name",
         [] {
             char out[22];
             // The refusal of the name is the result wanted here: it starts with a digit, so 19 is
             // the success value of this case.
             return int64_t{SYM75_NAME(int16_t{0}, "1ABCDEFGHIJKLMNOPQR", 19, out, int32_t{sizeof out})};
         },
         19, false},
        {"program run",
         [] {
             const int16_t r = AWB_INPRET("T", 1);
             if (r != 0) return int64_t{r < 0 ? r : -r};
             double v = 0;
             int16_t st = 0;
             GSYMD75("R", 1, v, st);
             return static_cast<int64_t>(v);
         },
         42, true},
        // An interpreter made without its word tables knew no statement.
        {"interpreter made and run",
         [] {
             const int16_t ipr = AWB_IPR(int16_t{0});
             if (ipr <= 0) return int64_t{-1};
             const symcalc::SourceDesc src{symcalc::kSourceEditor, 1, 1};
             const int16_t block = AWB_NEU("T", 1, src, ipr);
             if (block <= 0 || AWB_SYM("T", 1, block) != 0) return int64_t{-2};
             const int16_t r = AWB_INPRET("T", 1);
             // Only memory refused may stop it: 17, or 9 for a source that
             // could not be opened; never a statement it did not know.
             if (r != 0) return r == 17 || r == 9 ? int64_t{-r} : int64_t{1000 + r};
             double v = 0;
             int16_t st = 0;
             GSYMD75("R", 1, v, st);
             return static_cast<int64_t>(v);
         },
         42, false},
        {"text array defined",
         [] {
             // Static because the symbol keeps the address of the array after this lambda has
             // returned.
             static char names[3][4];
             const int16_t st =
                 SYM75_ADEF(int16_t{0}, "!NM", 3, "C*4", 3, int16_t{3}, int16_t{1}, velk::to_addr(names));
             return st == 0 ? int64_t{1} : int64_t{-st};
         },
         1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first function restores the same starting state, the second is the routine under
        // test and the third judges its result together with what happened to the allocation.
        plat_test::allocation_walk(
            [&] {
                while (ZCH_END(int16_t{0}) > 0) {}
                SYM75_END(int16_t{0});
                symcalc::reset();
                symcalc::set_protocol_sink(record_protocol);
                symcalc::set_report_shower(record_report);
                symcalc::set_editor_line_reader(editor_lines);
                int16_t root = 0;
                ASSERT_GT(SYM75_INI(int16_t{0}, root, int16_t{0}), 0);
                // Set for all cases, since the one that makes its own interpreter reads its block
                // from these lines.
                g_editor = {"FUNKTION T", "R = 6 * 7", "ENDE FUNKTION"};
                set("R", 0);
                if (c.with_program) {
                    set("R", 0);
                    program({"FUNKTION T", "R = 6 * 7", "ENDE FUNKTION"});
                }
            },
            c.run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                // A guard of another library (the stop key's) may answer its
                // routine; the interpreter's routines answer for themselves.
                if (step.guarded > 0) {
                    const std::string routine = velk::guard_last_routine();
                    // Compares prefixes, so one entry covers a whole family of routines.
                    for (const char* ours : {"AWB_", "ZCH_", "KENNW", "SYM", "CALC75", "DSYM", "GSYM", "PAR75", "IZCH"})
                        EXPECT_NE(routine.rfind(ours, 0), 0u) << routine;
                }
                // Without a refusal the full result is due. With one, the routine may still
                // succeed if it could do without the memory; otherwise the result has to be
                // negative.
                if (!step.refused) {
                    EXPECT_EQ(result, c.done);
                } else if (result != c.done) {
                    EXPECT_LT(result, 0);
                }
                // The interpreter is usable again.
                double v = 0;
                // Runs after every step, so a source or a state left broken by the refusal shows
                // up at the step that caused it.
                EXPECT_EQ(calc("1 + 1", v), symcalc::kEndLine);
                EXPECT_EQ(v, 2);
            });
    }
}

}  // namespace
