// File commands of the editor: the print control words of print control
// files and the help pages found by file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recedit/filecmds.h"

namespace {

TEST(PrintControls, OnlyAPointDirectlyBeforeTheWordCounts) {
    struct Case {
        std::vector<std::string> lines;
        bool controls;
    } cases[] = {
        {{"Text", ".NS"}, true}, {{". NS"}, false},                             // a blank between point and word
        {{".BLOCK 3"}, true},    {{".S1"}, true},   {{"x.NS", " .NS"}, false},  // not at the line start
        {{".ns"}, false},        {{".XX"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(recedit::files::has_print_controls(c.lines), c.controls) << c.lines.back();
    // Only the first 100 lines are looked at.
    std::vector<std::string> late(100, "Text");
    late.push_back(".NS");
    EXPECT_FALSE(recedit::files::has_print_controls(late));
    late[99] = ".NS";
    EXPECT_TRUE(recedit::files::has_print_controls(late));
}

TEST(FileHelp, FirstMatchingPatternGivesThePage) {
    const std::vector<recedit::files::HelpRecord> records = {
        {"*.DRU", 10020, 3},
        {"STA*.VLK", 10030, 0},
        {"*.VLK", 10040, 7},
    };
    struct Case {
        const char* name;
        int16_t page, anchor;
    } cases[] = {
        {"LISTE.DRU", 10020, 3},
        {"STA00103.VLK", 10030, 0},
        {"GRA00103.VLK", 10040, 7},
        {"PLOT.PLV", 10000, 0},
    };
    for (const Case& c : cases) {
        int16_t page = 0, anchor = -1;
        recedit::files::help_page_of(c.name, records, page, anchor);
        EXPECT_EQ(page, c.page) << c.name;
        EXPECT_EQ(anchor, c.anchor) << c.name;
    }
}

}  // namespace
