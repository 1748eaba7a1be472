// Symbol tables: nesting, numbers, texts, arrays, links, names, the
// assignments of parameter lines and the message field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "block/heap.h"
#include "screen/registry.h"
#include "velk/formula.h"
#include "velk/symtab.h"
#include "velk/tokens.h"

namespace {

// Names go to the table routines as a pointer with an explicit length, and this supplies that
// length. It stops at the first zero byte, so it suits plain literals only.
int32_t len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

// Each test starts with an empty heap, an empty registry and no symbol table, so a test opens its
// own tables with SYM_INI. The helpers hide the output-parameter style of the routines and hand
// the status back as a value.
class SymTab : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, though TearDown still runs.
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        velk::symtab::reset();
        TOK_RESET();
    }
    void TearDown() override {
        // Tables are ended while the heap still exists, because their text and array blocks are
        // heap allocations.
        SYM_END(0);
        _HEAP_END();
    }
    static int16_t set(const char* name, double v) {
        // The start value -1 matches no status the tests expect, so a routine that forgot to store
        // one would be noticed.
        int16_t st = -1;
        DSYMD(name, len(name), v, st);
        return st;
    }
    static double get(const char* name, int16_t& st) {
        // -999 is a marker: a lookup that leaves the value alone returns it, and it equals none of
        // the expected numbers.
        double v = -999;
        GSYMD(name, len(name), v, st);
        return v;
    }
    // For names that must exist. The check does not stop the test, so a failed lookup is reported
    // under its name and the caller goes on with whatever value came back.
    static double get(const char* name) {
        int16_t st = -1;
        const double v = get(name, st);
        EXPECT_EQ(st, 0) << name;
        return v;
    }
    // Sets the keyword scanner to the line and runs its assignments the way
    // a parameter-file reader does: KENNW, then SYM_ZUW.
    static int16_t assign(const std::string& line) {
        // Keeps the characters alive after the call, since the argument is often a temporary. The
        // reference is taken after push_back because growing the vector can move the strings.
        lines_.push_back(line);
        const std::string& l = lines_.back();
        const auto n = static_cast<int16_t>(l.size());
        ZEILAD(l.data(), n, n);
        char kw[20];
        int16_t kw_len = 0, delim = 0, st = -1;
        // KENNW has to run first: it fills the name, its length and the delimiter behind it, and
        // SYM_ZUW starts from these three. That one SYM_ZUW call then works through the whole
        // line, further assignments after a semicolon included.
        KENNW(kw, sizeof kw, kw_len, delim);
        SYM_ZUW(kw, kw_len, delim, st);
        return st;
    }
    static std::vector<std::string> lines_;
};
std::vector<std::string> SymTab::lines_;

TEST_F(SymTab, CapacityIsEnforced) {
    ASSERT_GT(SYM_INI(2), 0);
    EXPECT_EQ(set("A", 1), 0);
    EXPECT_EQ(set("B", 2), 0);
    // A and B use up the two places asked for, so a third new name gets 17. Rewriting A needs no
    // new place and still succeeds.
    EXPECT_EQ(set("C", 3), 17);
    EXPECT_EQ(set("A", 4), 0);  // an existing one is still written
    EXPECT_EQ(get("A"), 4);
}

TEST_F(SymTab, LookupsGoOutwardAndEndRestoresTheOuterTable) {
    const int16_t outer = SYM_INI(0);
    ASSERT_GT(outer, 0);
    ASSERT_EQ(set("A", 1), 0);
    const int16_t inner = SYM_INI(0);
    ASSERT_GT(inner, outer);
    EXPECT_EQ(velk::symtab::current_table(), inner);
    EXPECT_EQ(get("A"), 1);
    // A name found in an enclosing table is written there and no second entry is made in the inner
    // one. That is why A still reads 2 after the inner table has ended.
    EXPECT_EQ(set("A", 2), 0);  // writes the outer entry
    EXPECT_EQ(set("B", 5), 0);  // new: in the inner table
    // SYM_END(1) drops the innermost table and returns the handle of the table that is current
    // again.
    EXPECT_EQ(SYM_END(1), outer);
    int16_t st = 0;
    get("B", st);
    EXPECT_EQ(st, 18);
    // A failed lookup also leaves the name it could not find in the message field.
    EXPECT_EQ(velk::symtab::message(), "B");
    EXPECT_EQ(get("A"), 2);
    // No table is left, hence handle 0. A lookup without a table gives the same 18 as an unknown
    // name.
    EXPECT_EQ(SYM_END(0), 0);
    get("A", st);
    EXPECT_EQ(st, 18);
}

TEST_F(SymTab, NumbersReadAndWriteThroughLinks) {
    ASSERT_GT(SYM_INI(0), 0);
    double cell = 7.25;
    double arr[3] = {1, 2, 3};
    // SYM_DEF takes its target as a 32-bit number. The entry refers to the variable and holds no
    // copy of it, so the variable has to live as long as the entry is used.
    const auto addr = [](void* p) { return static_cast<int32_t>(velk::to_addr(p)); };
    const int16_t zero = 0, three = 3;
    ASSERT_EQ(SYM_DEF("PCELL", 5, int16_t{'P'}, addr(&cell), zero, zero), 0);
    ASSERT_EQ(SYM_DEF("QCELL", 5, int16_t{'Q'}, addr(&cell), zero, zero), 0);
    ASSERT_EQ(SYM_DEF("ARR", 3, int16_t{'R'}, addr(arr), three, zero), 0);
    // A taken name is refused with 16 even when kind and target are the same as before.
    EXPECT_EQ(SYM_DEF("QCELL", 5, int16_t{'Q'}, addr(&cell), zero, zero), 16);

    EXPECT_EQ(get("PCELL"), 7.25);
    EXPECT_EQ(set("QCELL", 9.5), 0);
    EXPECT_EQ(cell, 9.5);
    EXPECT_EQ(set("PCELL", 1), 18);  // read only
    EXPECT_EQ(set("ARR", 4), 0);     // every element
    // The elements start as 1, 2, 3 with the sum 6. Writing 4 to each gives 12, while writing the
    // first alone would give 9.
    EXPECT_EQ(arr[0] + arr[1] + arr[2], 12);

    int16_t kind = -1, count = -1;
    EXPECT_EQ(SYM_PARA("ARR", 3, kind, count), 0);
    EXPECT_EQ(kind, 'R');
    EXPECT_EQ(count, 3);
    ASSERT_EQ(set("N", 1), 0);
    EXPECT_EQ(SYM_PARA("N", 1, kind, count), 0);
    // An entry made by a plain assignment reports kind 0, where a link reports the letter it was
    // defined with.
    EXPECT_EQ(kind, 0);

    float f = 0;
    int16_t st = -1;
    // Reads the same cell in single precision. 9.5 has an exact float form, so comparing for
    // equality is sound, and it shows that the refused write through PCELL changed nothing.
    GSYMR("QCELL", 5, f, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f, 9.5f);
}

TEST_F(SymTab, NonFiniteNumbersAreRefused) {
    // A NaN's bytes could carry the link mark and turn the entry into a link.
    ASSERT_GT(SYM_INI(0), 0);
    EXPECT_EQ(set("A", -std::numeric_limits<double>::quiet_NaN()), 20);
    EXPECT_EQ(set("A", std::numeric_limits<double>::infinity()), 20);
    int16_t st = 0;
    get("A", st);
    // The refusal comes before an entry is made: A is still unknown afterwards.
    EXPECT_EQ(st, 18);
}

// Target of a getter entry. The third argument is added to the result, so 42 comes out only if the
// caller really passes a zero there.
int16_t getter(uint8_t*, double& value, const int16_t& zero) {
    value = 42 + zero;
    return 0;
}

TEST_F(SymTab, ReferencesAndGetters) {
    ASSERT_GT(SYM_INI(0), 0);
    ASSERT_EQ(set("ORIG", 3), 0);
    // The second table puts ORIG one level further out, so the reference has to reach across
    // tables.
    ASSERT_GT(SYM_INI(0), 0);
    EXPECT_EQ(SYM_REF("ORIG", 4, "ALIAS", 5), 0);
    // The target must exist when the reference is made (18 otherwise), and the alias must be a new
    // name (16 otherwise).
    EXPECT_EQ(SYM_REF("NONE", 4, "X", 1), 18);
    EXPECT_EQ(SYM_REF("ORIG", 4, "ALIAS", 5), 16);
    EXPECT_EQ(get("ALIAS"), 3);
    EXPECT_EQ(set("ALIAS", 8), 0);  // writes the referenced entry
    EXPECT_EQ(get("ORIG"), 8);

    const int16_t g = 103, zero = 0;
    // The function's address travels as 32 bits, so this needs code that lies where 32 bits can
    // reach it.
    ASSERT_EQ(SYM_DEF("G", 1, g, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&getter)), zero, zero), 0);
    EXPECT_EQ(get("G"), 42);
}

TEST_F(SymTab, Names) {
    // One name check: the mode, the name as typed, the expected status and the normal form, which
    // is upper case and filled with blanks to 8 characters.
    struct Row {
        int16_t mode;
        const char* name;
        int16_t status;
        const char* normal;
    };
    // Mode 0 takes names with or without a leading '!', mode 1 refuses the '!', and mode 2 demands
    // it with at least one character behind it.
    const Row rows[] = {
        {0, "1ABC", 19, ""},
        {0, "ab_1", 0, "AB_1    "},
        {0, "_X", 0, "_X      "},
        {0, "ABCDEFGHI", 19, ""},
        {0, "A B", 19, ""},
        {0, " A", 19, ""},
        {0, "", 19, ""},
        {0, "A-B", 19, ""},
        {0, "!txt", 0, "!TXT    "},
        {1, "!TXT", 19, ""},
        {2, "TXT", 19, ""},
        {2, "!", 19, ""},
        {0, "A!", 19, ""},
        {0, "\x84\x62", 0, "\x8e\x42      "},  // a code page 850 letter
    };
    for (const Row& r : rows) {
        char normal[8];
        // The '#' filling shows whether SYM_NAME writes the trailing blanks itself. There is no
        // closing zero, so the comparison below takes exactly 8 characters, and it is made for
        // accepted names only.
        std::memset(normal, '#', sizeof normal);
        EXPECT_EQ(SYM_NAME(r.mode, r.name, len(r.name), normal, sizeof normal), r.status) << r.name;
        if (r.status == 0) {
            EXPECT_EQ(std::string(normal, 8), r.normal) << r.name;
        }
    }
    char name[8];
    SYM_TNAM(1, 7, name, sizeof name);
    // The number is written with four digits behind filling underscores, 8 characters in all. A
    // first argument of 1 puts '!' in the first place, 0 an underscore.
    EXPECT_EQ(std::string(name, 8), "!___0007");
    SYM_TNAM(0, 12, name, sizeof name);
    EXPECT_EQ(std::string(name, 8), "____0012");
}

TEST_F(SymTab, TextSymbols) {
    ASSERT_GT(SYM_INI(0), 0);
    const std::string t17 = "abcdefghijklmnopq";
    EXPECT_EQ(SYM_TXTEIN("!T", 2, t17.data(), len(t17.c_str()), static_cast<int16_t>(t17.size())), 0);
    int16_t kind = 0, count = 0;
    ASSERT_EQ(SYM_PARA("!T", 2, kind, count), 0);
    EXPECT_EQ(kind, 11);
    // Taken after the first text has its block. The count must stay the same when 20 characters
    // replace 17, which proves the block is reused.
    const int32_t blocks = block::heap_allocation_count();

    const std::string t20 = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(SYM_TXTEIN("!T", 2, t20.data(), 20, 20), 0);  // 32 bytes still hold it
    EXPECT_EQ(block::heap_allocation_count(), blocks);
    char field[64];
    int16_t n = 0;
    EXPECT_EQ(SYM_TXTAUS("!T", 2, field, sizeof field, 64, n), 0);
    EXPECT_EQ(std::string(field, static_cast<size_t>(n)), t20);
    // The limit of 5 cuts the text and the status stays 0, so the returned length is the one to
    // use.
    EXPECT_EQ(SYM_TXTAUS("!T", 2, field, sizeof field, 5, n), 0);
    EXPECT_EQ(n, 5);

    const std::string t40(40, 'x');  // grows the block
    EXPECT_EQ(SYM_TXTEIN("!T", 2, t40.data(), 40, 40), 0);
    EXPECT_EQ(SYM_TXTAUS("!T", 2, field, sizeof field, 64, n), 0);
    EXPECT_EQ(std::string(field, static_cast<size_t>(n)), t40);

    EXPECT_EQ(SYM_TXTAUS("!NONE", 5, field, sizeof field, 64, n), 18);
    // A text name needs its '!'. Without it the status is 19 for writing and for reading, even
    // when a number of that name exists, whereas a well-formed but unknown text name gives 18.
    EXPECT_EQ(SYM_TXTEIN("T", 1, "x", 1, 1), 19);
    EXPECT_EQ(set("T", 1), 0);
    EXPECT_EQ(SYM_TXTAUS("T", 1, field, sizeof field, 64, n), 19);

    // The table's text and array blocks go with it.
    SYM_END(0);
    EXPECT_EQ(block::heap_allocation_count(), 0);
}

TEST_F(SymTab, AssignmentsOfParameterLines) {
    ASSERT_GT(SYM_INI(0), 0);
    ASSERT_EQ(set("B", 2), 0);
    EXPECT_EQ(assign("A = 3*B"), 0);
    EXPECT_EQ(get("A"), 6);

    // The first statement creates an array of three elements, the second writes its second one.
    // Elements count from 1, and those not written read as 0.
    EXPECT_EQ(assign("N(3); N(2) = 5"), 0);
    int16_t kind = 0, count = 0;
    ASSERT_EQ(SYM_PARA("N", 1, kind, count), 0);
    EXPECT_EQ(kind, 'S');
    EXPECT_EQ(count, 3);
    // The first pair is spelled out so that the list has a type, which the bare braces after it
    // then take. Elements are read through the formula evaluator, as the lookup helpers take a
    // plain name.
    for (const auto& [f, v] : {std::pair{"N(1)", 0.0}, {"N(2)", 5.0}, {"N(3)", 0.0}}) {
        velk::formula::TextSource src(f);
        double x = -1;
        EXPECT_EQ(velk::formula::evaluate(src, x), 240);
        EXPECT_EQ(x, v) << f;
    }
    EXPECT_EQ(assign("N(4) = 1"), 22);
    // The message field holds the offending index, written with three decimals like any number
    // PRFWERT puts there.
    EXPECT_EQ(velk::symtab::message(), "4.000");
    EXPECT_EQ(assign("M(2) = 1"), 16);  // an element of an array that does not exist
    EXPECT_EQ(assign("Z(0);"), 22);
    // Arrays are as long as their 16-bit element count allows.
    EXPECT_EQ(assign("BIG(32767);"), 0);
    EXPECT_EQ(assign("BIG(5000) = 2"), 0);
    EXPECT_EQ(assign("BIG(32767) = 3"), 0);
    ASSERT_EQ(SYM_PARA("BIG", 3, kind, count), 0);
    EXPECT_EQ(count, 32767);
    // 32767 is the largest 16-bit signed value, so one element more is refused with the same 22 as
    // a length of zero.
    EXPECT_EQ(assign("HUGE(32768);"), 22);
    // A bare name between semicolons creates an entry with the value 0.
    EXPECT_EQ(assign("C; D; E = 4"), 0);
    EXPECT_EQ(get("C"), 0);
    EXPECT_EQ(get("E"), 4);
    EXPECT_EQ(assign("!T = 'Hallo Welt'"), 0);
    char field[20];
    int16_t n = 0;
    ASSERT_EQ(SYM_TXTAUS("!T", 2, field, sizeof field, 20, n), 0);
    EXPECT_EQ(std::string(field, static_cast<size_t>(n)), "Hallo Welt");

    // Errors of the line come back as status codes.
    EXPECT_EQ(assign("A = 1/0"), 20);
    EXPECT_EQ(assign("A = Q"), 18);
    EXPECT_EQ(assign("A = (1"), 14);
    EXPECT_EQ(assign("N(2"), 14);
    EXPECT_EQ(assign("N(2) 5"), 14);
    // N(2) at the end of the line, with neither '=' nor ';' behind it, has a status of its own,
    // different from the 14 for a missing bracket or a stray character.
    EXPECT_EQ(assign("N(2)"), 9);
    EXPECT_EQ(assign("1X = 2"), 19);
}

// Kept at namespace level because collect is a plain function and has no other way to reach the
// list.
std::vector<std::string> g_lines;
void collect(const std::string& line) { g_lines.push_back(line); }

TEST_F(SymTab, ProtocolListsEveryTable) {
    velk::symtab::set_protocol_sink(collect);
    const int16_t outer = SYM_INI(0);
    ASSERT_EQ(set("PI", 3.14159265), 0);
    ASSERT_GT(SYM_INI(0), 0);
    ASSERT_EQ(SYM_REF("PI", 2, "P2", 2), 0);
    static double cell = 0;
    const auto addr = static_cast<int32_t>(velk::to_addr(&cell));
    ASSERT_EQ(SYM_DEF("QC", 2, int16_t{'Q'}, addr, int16_t{0}, int16_t{0}), 0);
    g_lines.clear();
    SYM_PROT(0);
    // The inner table comes first: heading, level line, P2, QC, then the level line of the outer
    // table with its handle, and PI.
    ASSERT_EQ(g_lines.size(), 6u);
    EXPECT_EQ(g_lines[0], "----------------- Symboltabelle -----------------");
    EXPECT_EQ(g_lines[1].rfind("Ebene:", 0), 0u);
    EXPECT_NE(g_lines[2].find("P2"), std::string::npos);
    EXPECT_NE(g_lines[2].find(" Referenz"), std::string::npos);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(addr));
    EXPECT_NE(g_lines[3].find("QC"), std::string::npos);
    EXPECT_NE(g_lines[3].find(hex), std::string::npos) << g_lines[3];
    EXPECT_NE(g_lines[4].find(std::to_string(outer)), std::string::npos);
    // Values are listed with four decimals, so 3.14159265 appears as 3.1416.
    EXPECT_NE(g_lines[5].find("3.1416"), std::string::npos);
    // The sink outlives a test unless it is taken out, and later listings would still land in
    // g_lines.
    velk::symtab::set_protocol_sink(nullptr);
}

TEST_F(SymTab, MessageField) {
    PRFTXT("Wert zu gross", 13, 13);
    EXPECT_EQ(velk::symtab::message(), "Wert zu gross");
    const std::string long_text(60, 'L');
    PRFTXT(long_text.data(), 60, 60);
    // The field keeps 39 characters, so the 60 are cut without an error. Each later call replaces
    // the whole content.
    EXPECT_EQ(velk::symtab::message(), std::string(39, 'L'));
    PRFNUM(-12);
    EXPECT_EQ(velk::symtab::message(), "-12");
    PRFWERT(2.5);
    EXPECT_EQ(velk::symtab::message(), "2.500");
    PRF_INI();
    EXPECT_EQ(velk::symtab::message(), "");
}

TEST_F(SymTab, DeletingATableKeepsTheChainSound) {
    // An inner table whose enclosing table goes first (a window purge, say)
    // takes over that table's own enclosing handle.
    const int16_t a = SYM_INI(0);
    ASSERT_EQ(set("X", 1), 0);
    const int16_t b = SYM_INI(0);
    const int16_t c = SYM_INI(0);
    // Removes the middle one of three tables. c stays current, the lookup of X passes from c
    // straight to a, and ending c returns a instead of the deleted handle.
    ASSERT_EQ(POZ_LOE(b), 0);
    EXPECT_EQ(velk::symtab::current_table(), c);
    EXPECT_EQ(get("X"), 1);
    EXPECT_EQ(SYM_END(1), a);
}

}  // namespace
