// Name matching against the keyword tables of the network files.
#include "kanal/keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_walk.h"

namespace {

KAN_ENTRY named(const std::string& name) {
    KAN_ENTRY e{};
    e.code = -99;
    std::memset(e.word, ' ', sizeof e.word);
    std::memcpy(e.word, name.data(), std::min(name.size(), sizeof e.word));
    return e;
}

TEST(KanalKeywordTables, NamesMatchAbbreviatedWords) {
    struct Case {
        int16_t table;
        const char* name;
        int16_t status;
        int16_t code;  // when found
        int16_t index;
    };
    const Case cases[] = {
        {3, "SC", 0, 2, 0},
        {3, "sch", 0, 2, 0},
        {3, "Schacht", 0, 2, 0},
        {3, "SCHACHT", 0, 2, 0},
        {3, "S", 2, 0, 0},         // shorter than the minimum
        {3, "BAUW", 0, 2, 0},      // a structure is a manhole
        {3, "SCHACHTX", 3, 0, 0},  // longer than the word
        {3, "XY", 2, 0, 0},
        {4, "1234NRFL", 4, 0, 0},  // four index digits
        {4, "2NRFL", 0, 35, 2},    // compared as XNRFL
        {4, "999EINW", 0, 38, 999},
        {4, "PRO", 0, 19, 0},  // a pipe's own parameter before the keyword
        {4, "PROJ", 3, 0, 0},
        {3, "PROJ", 0, 3, 0},
        {4, "GEF", 0, 13, 0},
        {4,
         "GEF\x8E"
         "L",
         0, 13, 0},  // the umlaut spelling (code page 850)
        {4,
         "gef\x84"
         "l",
         0, 13, 0},  // lower-case umlaut
        {10, "ISYBAUN", 0, 114, 0},
        {10, "ISYBAUA", 0, 113, 0},
        {10, "ISYBAU", 2, 0, 0},
        {10, "ISYBAU neu", 0, 114, 0},  // blanks removed
        {10, "KANZEIT", 0, 112, 0},
        {8, "K", 0, 92, 0},
        {12, "SC", 2, 0, 0},  // no such table
    };
    for (const Case& c : cases) {
        KAN_ENTRY e = named(c.name);
        int16_t table = c.table;
        int16_t status = -1;
        KAN_KENL(2, table, e, status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(table, c.index) << c.name;
        // A failed look-up leaves the entry as it was.
        EXPECT_EQ(e.code, c.status == 0 ? c.code : int16_t{-99}) << c.name;
    }
}

TEST(KanalKeywordTables, WriterGetsTheFirstWordOfACode) {
    struct Case {
        int16_t table, code;
        std::string word;
    };
    const Case cases[] = {
        {4, 13, "GEFAELLE  "},   {3, 2, "SCHACHT   "},   {4, 35, "XNRFLAECHE"},
        {10, 112, "KanZEIT/Ka"}, {1, 124, "ESCHACHT  "}, {11, 202, "NEIN      "},
    };
    for (const Case& c : cases) {
        KAN_ENTRY e = named("");
        e.code = c.code;
        int16_t table = c.table;
        int16_t status = -1;
        KAN_KENL(1, table, e, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(std::string(e.word, sizeof e.word), c.word) << c.code;
        EXPECT_EQ(e.code, c.code);
    }
    KAN_ENTRY e = named("UNCHANGED");
    e.code = 77;
    int16_t table = 3;
    int16_t status = -1;
    KAN_KENL(1, table, e, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(e.word, sizeof e.word), "UNCHANGED ");
}

// Tables loaded without memory: every mode answers -1 with the entry as it
// was, never "not a keyword", and no tables are kept in part, so the next
// call finds the name.
TEST(KanalKeywordTables, RefusedMemoryIsAFailureNotAnUnknownName) {
    struct Case {
        int16_t mode, status;  // when loaded
    };
    for (const Case c : {Case{0, -99}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        KAN_ENTRY given = named("SCH");
        given.code = 7;
        auto lookup = [&] {
            KAN_ENTRY e = given;
            int16_t table = 3, status = -99;
            KAN_KENL(c.mode, table, e, status);
            if (status == -1) {
                EXPECT_EQ(std::memcmp(&e, &given, sizeof e), 0);
                EXPECT_EQ(table, 0);
            }
            return int64_t{status};
        };
        auto check = [&](const plat_test::AllocStep& step, int64_t status) {
            EXPECT_EQ(step.guarded, 0);
            // A refused sort buffer is no failure: the sort goes on without it.
            EXPECT_TRUE(status == c.status || (step.refused && status == -1)) << status;
            KAN_ENTRY e = named("SCH");
            int16_t table = 3, found = -99;
            KAN_KENL(int16_t{2}, table, e, found);
            EXPECT_EQ(found, 0);
            EXPECT_EQ(e.code, 2);
        };
        EXPECT_GT(plat_test::allocation_walk([] { kanal::keyword_tables_reset(); }, lookup, check), 0);
    }
}

}  // namespace
