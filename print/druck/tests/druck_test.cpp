// The print job on file targets: page accounting, page head, long lines,
// table head, blocks, page changes and what a failed write does.
#include <algorithm>
#include <cstring>
#include <regex>

#include "alloc_walk.h"
#include "druck_fixture.h"
#include "filesys/fileio.h"
#include "iofail_walk.h"
#include "velk/guard.h"
#include "velk/cnf.h"
#include "velk/texts.h"

namespace {

using druck_test::DruckTest;

constexpr int16_t kOneLineText = 241;
constexpr int16_t kThreeLineText = 282;

void set_names(std::string program, std::string title) {
    DNAMEN(program.data(), static_cast<int32_t>(program.size()), title.data(), static_cast<int32_t>(title.size()));
}

// Takes no memory of its own: allocation walks run it.
int16_t table_head_line(int16_t k, std::string_view text, int16_t end) {
    char line[80] = {};
    const size_t n = std::min(text.size(), sizeof line);
    std::copy_n(text.data(), n, line);
    PTVKOP(0, line, static_cast<int32_t>(n), static_cast<int16_t>(n));
    return DTABEIN(k, end);
}

std::vector<std::string> split_pages(const std::string& all) {
    std::vector<std::string> pages;
    size_t from = 0;
    for (size_t ff; (ff = all.find('\f', from)) != std::string::npos; from = ff + 1)
        pages.push_back(all.substr(from, ff - from));
    pages.push_back(all.substr(from));
    return pages;
}

int line_count(const std::string& page) {
    int n = 0;
    for (size_t at = 0; (at = page.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}

TEST_F(DruckTest, BodyLinesLeaveRoomForCompanyHeadProgramLinesAndTableHead) {
    write_configuration({"Ingenieurbuero Muster", "Hauptstrasse 1", "12345 Musterstadt"});
    write_project();
    ASSERT_EQ(DINI(0), 0);
    table_head_line(1, "Punkt   Rechts   Hoch", 0);
    table_head_line(2, "-----------------------", -1);
    EXPECT_EQ(DR_DRUINFO(10, 0), 66 - 2 - 0 - 3 - 3);
    EXPECT_EQ(DZANZ(), 66 - 3 - 3 - 0);
    ASSERT_EQ(DINI(10), 0);  // a short head takes no head lines
    EXPECT_EQ(DR_DRUINFO(10, 0), 66);
    EXPECT_TRUE(druck::test::messages().empty());
}

TEST_F(DruckTest, CompanyHeadCountsLinesUpToItsLastNonBlankOne) {
    struct Case {
        const char* what;
        std::vector<std::string> head;
        int number;  // company head number in the project's settings
        int16_t lines;
    } cases[] = {
        {"last three lines blank", {"A", "B", "C"}, 1, 3},
        {"only line 2", {"", "B"}, 1, 2},
        {"all blank", {}, 1, 0},
        {"own head of the project", {"A", "B", "C", "D", "E", "F"}, 5, 6},
        {"no company head", {"A"}, 0, 0},
    };
    for (const Case& c : cases) {
        druck::test::reset();
        CNF_RESET();
        write_configuration(c.head);
        ASSERT_EQ(CNFNEU(2), 0);
        std::string settings(521, '\0');
        settings[0] = static_cast<char>(c.number);
        for (size_t i = 0; i < c.head.size(); ++i) settings.replace(5 + i * 86, c.head[i].size(), c.head[i]);
        ASSERT_EQ(CNFSHR(2, 20010, "Projekt", 7), 0);
        ASSERT_EQ(CNFSHR(2, 20030, settings.data(), 521), 0);
        ASSERT_EQ(DINI(0), 0);
        EXPECT_EQ(DZANZ(), 66 - c.lines - 3) << c.what;
        EXPECT_TRUE(druck::test::messages().empty()) << c.what;
    }
}

TEST_F(DruckTest, AsciiPageSizeFallsBackToItsDefaultsWithAMessageEachTime) {
    ASSERT_EQ(CNFNEU(1), 0);
    uint8_t page[8];
    velk::put_le16(page, 92);
    velk::put_le16(page + 2, 66);
    velk::put_le16(page + 4, 120);
    velk::put_le16(page + 6, 0);  // no lines for the narrow font
    ASSERT_EQ(CNFSHR(1, 1215, page, 8), 0);
    EXPECT_EQ(DR_SEITINFO(0, -1, 1), 66);
    EXPECT_EQ(DR_SEITINFO(1, -1, 2), 120);
    EXPECT_TRUE(druck::test::messages().empty());
    EXPECT_EQ(DR_SEITINFO(0, -1, 2), 66);
    EXPECT_EQ(DR_SEITINFO(0, -1, 2), 66);
    EXPECT_EQ(druck::test::messages(), (std::vector<int16_t>{263, 263}));
    EXPECT_EQ(DR_SEITINFO(2, -1, 1), -1);
    EXPECT_EQ(DR_SEITINFO(0, 3, 1), -1);  // no printer profiles
}

TEST_F(DruckTest, SixtiethLineEndsThePageAndTheNextStartsWithANewHead) {
    write_configuration({"Ingenieurbuero Muster", "Hauptstrasse 1", "12345 Musterstadt"});
    write_project();
    ASSERT_EQ(DINI(0), 0);
    set_names("PROG", "LISTE");
    ASSERT_EQ(ascii_target(), 0);
    for (int i = 0; i < 59; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    int16_t left = 0;
    EXPECT_EQ(DRESTZ(left), 1);
    ASSERT_EQ(DZEIL(kOneLineText), 0);  // the 60th: page full, ended at once
    EXPECT_NE(file("LISTE.TXT").find('\f'), std::string::npos);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    const auto pages = split_pages(file("LISTE.TXT"));
    ASSERT_EQ(pages.size(), 3u);  // the last page is ended by DENDE
    EXPECT_EQ(line_count(pages[0]), 66);
    EXPECT_EQ(line_count(pages[1]), 6 + 1);
    EXPECT_NE(pages[1].find("Seite 2"), std::string::npos);
    EXPECT_EQ(pages[2], "");
}

TEST_F(DruckTest, LongBufferIsSplitAtTheLineWidth) {
    write_configuration({});
    ASSERT_EQ(DINI(10), 0);
    ASSERT_EQ(ascii_target(), 0);
    const std::string text(250, 'x');
    ASSERT_EQ(DR_ZBUFF(0, text.data(), 250, 250), 0);
    DENDE();
    const auto out = lines("LISTE.TXT");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0].size(), 86u);
    EXPECT_EQ(out[1].size(), 86u);
    EXPECT_EQ(out[2].size(), 78u);
}

TEST_F(DruckTest, ProgramLineFromItsTextWithTimeDateAndPage) {
    struct Case {
        bool ldat, lstd, lseit;
        std::string program, title, pattern;
    } cases[] = {
        {true, true, true, "PROG", "LISTE", R"(VELKOR-PROG LISTE +\d\d:\d\d  \d\d\.\d\d\.\d\d  Seite 1)"},
        {false, false, true, "PROG", "LISTE", R"(VELKOR-PROG LISTE +Seite 1)"},
        {true, false, false, "", "LISTE", R"(VELKOR-LISTE +\d\d\.\d\d\.\d\d)"},
        {false, false, true, " ", "", R"(VELKOR +Seite 1)"},  // no names (no program runs): no dash
    };
    for (const Case& c : cases) {
        CNF_RESET();
        std::filesystem::remove(dir_ + "/VELK7.PRD");
        write_configuration({"Firma"});
        write_project(c.ldat, c.lstd, c.lseit);
        ASSERT_EQ(DINI(0), 0);
        set_names(c.program, c.title);
        ASSERT_EQ(ascii_target(), 0);
        ASSERT_EQ(DZEIL(kOneLineText), 0);
        DENDE();
        const auto out = lines("LISTE.TXT");
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[0], "Firma");
        EXPECT_TRUE(std::regex_match(out[1], std::regex(c.pattern))) << out[1];
        EXPECT_LE(out[1].size(), 86u);
        EXPECT_EQ(out[2], "Projekt Teststrecke Nord");
        EXPECT_EQ(out[3], " ");  // the blank line after the head
    }
}

TEST_F(DruckTest, BlockThatDoesNotFitStartsOnTheNextPage) {
    write_configuration({});
    ASSERT_EQ(DINI(10), 0);
    ASSERT_EQ(ascii_target(), 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    ASSERT_EQ(DBLOCK(kThreeLineText), 0);  // 2 lines free, 3 needed
    DENDE();
    const auto pages = split_pages(file("LISTE.TXT"));
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(line_count(pages[0]), 64);
    EXPECT_EQ(pages[1].rfind("VELKOR-Drucksteuerdatei", 0), 0u);
}

// A block of more lines than a page holds is printed over the page end,
// also on a page with nothing printed yet (the first call of a job, or the
// first after a page change), where no page change can make room.
TEST_F(DruckTest, BlockLongerThanAPageIsPrintedWhole) {
    write_configuration({});
    std::string block;
    for (int i = 1; i <= 70; ++i) block += "Blockzeile " + std::to_string(i) + '\0';
    block.pop_back();
    for (const bool after_page_change : {false, true}) {
        SCOPED_TRACE(after_page_change ? "after a page change" : "first call of the job");
        druck::test::reset();
        ASSERT_EQ(DINI(10), 0);
        ASSERT_EQ(ascii_target(), 0);
        if (after_page_change) {
            ASSERT_EQ(DZEIL(kOneLineText), 0);
            ASSERT_EQ(DSWECHS(-1), 0);
        }
        ASSERT_GE(
            PTVKOP(int16_t{0}, block.data(), static_cast<int32_t>(block.size()), static_cast<int16_t>(block.size())),
            0);
        EXPECT_EQ(DR_BLCK(-1), 0);
        DENDE();
        const std::string all = file("LISTE.TXT");
        EXPECT_NE(all.find("Blockzeile 1\r\n"), std::string::npos);
        EXPECT_NE(all.find("Blockzeile 70\r\n"), std::string::npos);
    }
}

// A block the caller filled in the text buffer that needs a page change
// first is printed as filled: the footer of the page it ends goes through
// the same buffer and gives the caller's lines back.
TEST_F(DruckTest, TheFooterOfAPageChangeLeavesTheCallersBlock) {
    write_configuration({});
    ASSERT_EQ(DINI(10), 0);
    ASSERT_EQ(ascii_target(), 0);
    DFUSSIN(kOneLineText);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    std::string block = std::string("Eigene Zeile 1") + '\0' + "Eigene Zeile 2" + '\0' + "Eigene Zeile 3";
    ASSERT_GE(PTVKOP(int16_t{0}, block.data(), static_cast<int32_t>(block.size()), static_cast<int16_t>(block.size())),
              0);
    EXPECT_EQ(DR_BLCK(-1), 0);  // 2 lines free, 3 needed
    DENDE();
    const auto pages = split_pages(file("LISTE.TXT"));
    ASSERT_GE(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Es ist noch kein Druckausgabeziel spezifiziert!\r\n"), std::string::npos);
    EXPECT_EQ(pages[0].find("Eigene Zeile"), std::string::npos);
    for (const char* line : {"Eigene Zeile 1\r\n", "Eigene Zeile 2\r\n", "Eigene Zeile 3\r\n"})
        EXPECT_NE(pages[1].find(line), std::string::npos) << line;
}

// The job keeps the caller's text buffer while it prints: an empty buffer
// is empty again afterwards, and an override text of another owner stays
// on the stack (the page head and a block both fill the buffer).
TEST_F(DruckTest, AnEmptyTextBufferIsGivenBackEmptyAndOtherOverridesStay) {
    write_configuration({"Ingenieurbuero Muster"});
    write_project();
    ASSERT_EQ(DINI(0), 0);
    ASSERT_EQ(ascii_target(), 0);
    char foreign[] = "Fremder Text";
    ASSERT_EQ(PTS_TEXT(int16_t{1}, int16_t{7000}, foreign, static_cast<int32_t>(sizeof foreign - 1),
                       static_cast<int16_t>(sizeof foreign - 1)),
              7000);
    char none[1] = {'\0'};
    for (int round = 0; round < 2; ++round) {
        PTVKOP(int16_t{0}, none, 1, int16_t{0});
        ASSERT_EQ(PTV_LENG(int16_t{0}), 0);
        ASSERT_EQ(DR_BLCK(kThreeLineText), 0);  // the first round starts the page with its head
        EXPECT_EQ(PTV_LENG(int16_t{0}), 0) << round;
        char back[32] = {};
        EXPECT_EQ(PTS_TEXT(int16_t{3}, int16_t{7000}, back, static_cast<int32_t>(sizeof back), int16_t{12}), 12)
            << round;
        EXPECT_EQ(std::string(back, 12), "Fremder Text");
    }
    DENDE();
    EXPECT_NE(file("LISTE.TXT").find("Ingenieurbuero Muster"), std::string::npos);
    PTS_TEXT(int16_t{9}, int16_t{7000}, none, 1, int16_t{0});
}

TEST_F(DruckTest, PageChangeRules) {
    write_configuration({});
    write_project();
    ASSERT_EQ(DINI(10), 0);
    DSVORM(0);  // the user's page break: no target yet
    ASSERT_EQ(ascii_target(), 0);
    DSVORM(0);  // nothing printed on the page
    EXPECT_EQ(druck::test::messages(), (std::vector<int16_t>{241, 242}));
    EXPECT_EQ(DSWECHS(-1), -2);  // nothing printed on the page
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    EXPECT_EQ(DSWECHS(-2), 0);  // skip the next forced change
    EXPECT_EQ(DSWECHS(-1), 0);
    EXPECT_EQ(file("LISTE.TXT").find('\f'), std::string::npos);
    EXPECT_EQ(DSWECHS(-1), 0);
    EXPECT_EQ(DSWECHS(-1), -2);
    DENDE();
    EXPECT_EQ(split_pages(file("LISTE.TXT")).size(), 2u);
}

TEST_F(DruckTest, TableHeadLinesAreAddedOnlyInOrder) {
    ASSERT_EQ(DINI(0), 0);
    table_head_line(1, "Kopf 1", 0);
    table_head_line(3, "Kopf 3", 0);  // line 2 missing: ignored
    table_head_line(2, "Kopf 2", -1);
    EXPECT_EQ(DR_DRUINFO(10, 0), 66 - 2 - 3);  // no company head configured: 0 lines
    ASSERT_EQ(DINI(1), 0);                     // a continuation keeps it
    EXPECT_EQ(DR_DRUINFO(10, 0), 66 - 2 - 3);
    ASSERT_EQ(DINI(0), 0);  // a new list clears it
    EXPECT_EQ(DR_DRUINFO(10, 0), 66 - 3);
}

TEST_F(DruckTest, FailedFileWriteIsReportedOnceAndStopsTheJob) {
    write_configuration({});
    ASSERT_EQ(DINI(10), 0);
    std::string full = "/dev/full";
    const int16_t kind = 1, first = 1;
    ASSERT_EQ(DRU_AUSGDDAT(kind, full.data(), static_cast<int32_t>(full.size()), "", 0, first), 0);
    EXPECT_EQ(DZEIL(kOneLineText), 0);  // the write fails: disk full
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DZEIL(kOneLineText), -1);
    EXPECT_EQ(count_of(druck::test::messages(), 264), 1);
    // No query beyond keys 2, 3, 5 and 10.
    for (const int16_t key : {0, 1, 4, 11, 12}) EXPECT_EQ(DR_DRUINFO(key, 0), -1) << key;
    DENDE();
}

}  // namespace

namespace {

// A list of the print job into a file target, the control file and the
// ASCII file, with every write, flush and close of the output file failing
// in turn or cut short (the last page and the close at DENDE included): the
// user reads 264 once, every print routine after the failure refuses, and
// the job ends without another box; a run that meets no failure writes the
// whole list.
TEST_F(DruckTest, ListIntoAFileWalkedOverEveryCallOfTheOutput) {
    write_configuration({"Ingenieurbuero Muster"});
    write_project();
    struct Case {
        const char* what;
        int16_t kind;  // 0 control file, 1 ASCII file
        const char* name;
        plat::IoFault fault;
    } cases[] = {
        {"control file, failing call", 0, "LISTE.DRU", plat::IoFault::kFail},
        {"control file, short write", 0, "LISTE.DRU", plat::IoFault::kShortWrite},
        {"ASCII file, failing call", 1, "LISTE.TXT", plat::IoFault::kFail},
        {"ASCII file, short write", 1, "LISTE.TXT", plat::IoFault::kShortWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string whole;
        std::vector<int16_t> results;
        plat_test::Walk walk;
        walk.setup = [&] {
            druck::test::reset();
            results.clear();
        };
        walk.run = [&] {
            if (DINI(0) != 0) return int64_t{-9};
            set_names("PROG", "LISTE");
            table_head_line(1, "Punkt   Rechts   Hoch", -1);
            std::string n = c.name;
            if (DRU_AUSGDDAT(c.kind, n.data(), static_cast<int32_t>(n.size()), "", 0, int16_t{1}) != 0)
                return int64_t{-8};
            for (int i = 0; i < 70; ++i) results.push_back(DZEIL(kOneLineText));
            results.push_back(DBLOCK(kThreeLineText));
            DENDE();
            return int64_t{0};
        };
        walk.check = [&](bool failed, int64_t result) {
            const std::vector<int16_t>& shown = druck::test::messages();
            EXPECT_EQ(result, 0);
            if (!failed) {
                EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
                EXPECT_EQ(std::count(results.begin(), results.end(), int16_t{0}), 71);
                whole = file(c.name);
                return;
            }
            EXPECT_EQ(shown, std::vector<int16_t>{264});
            // Once failed, nothing more is printed.
            const auto first = std::find_if(results.begin(), results.end(), [](int16_t r) { return r != 0; });
            EXPECT_TRUE(std::all_of(first, results.end(), [](int16_t r) { return r != 0; }));
        };
        EXPECT_GT(plat_test::failure_walk(walk, c.fault, std::string("*") + c.name), 0);
        EXPECT_NE(whole.find("PROG"), std::string::npos);
    }
}

// A list into a file over an older one that holds data, with every call on
// it failing in turn or cut short (the list is written beside it and put in
// its place at DENDE): a failure the user is told of keeps the older file
// whole and leaves nothing beside it; one the job overcame leaves the whole
// list. Nothing else is ever found under the name.
TEST_F(DruckTest, ListOverAnOlderFileKeepsItWhenTheOutputFails) {
    write_configuration({"Ingenieurbuero Muster"});
    write_project();
    const std::string older = "Alte Liste\r\n";
    struct Case {
        const char* what;
        int16_t kind;  // 0 control file, 1 ASCII file
        const char* name;
        const char* beside;
        plat::IoFault fault;
    } cases[] = {
        {"control file, failing call", 0, "LISTE.DRU", "LISTE.DR$", plat::IoFault::kFail},
        {"control file, short write", 0, "LISTE.DRU", "LISTE.DR$", plat::IoFault::kShortWrite},
        {"ASCII file, failing call", 1, "LISTE.TXT", "LISTE.TX$", plat::IoFault::kFail},
        {"ASCII file, short write", 1, "LISTE.TXT", "LISTE.TX$", plat::IoFault::kShortWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string whole;
        plat_test::Walk walk;
        walk.setup = [&] {
            druck::test::reset();
            write_file(c.name, older);
        };
        walk.run = [&] {
            if (DINI(0) != 0) return int64_t{-9};
            set_names("PROG", "LISTE");
            std::string n = c.name;
            if (DRU_AUSGDDAT(c.kind, n.data(), static_cast<int32_t>(n.size()), "", 0, int16_t{1}) != 0)
                return int64_t{-8};
            for (int i = 0; i < 5; ++i) DZEIL(kOneLineText);
            DENDE();
            return int64_t{0};
        };
        walk.check = [&](bool failed, int64_t result) {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + c.beside));
            const std::vector<int16_t>& shown = druck::test::messages();
            const std::string now = file(c.name);
            if (!failed) {
                EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
                whole = now;
                EXPECT_NE(whole.find("PROG"), std::string::npos);
                return;
            }
            if (shown.empty()) {
                EXPECT_NE(now.find("PROG"), std::string::npos) << "a failure overcome leaves the whole list";
                return;
            }
            EXPECT_EQ(shown, std::vector<int16_t>{264});
            EXPECT_EQ(now, older) << "the older file kept whole";
        };
        EXPECT_GT(plat_test::failure_walk(walk, c.fault, std::string("*") + std::string(c.name, 8) + "*"), 0);
    }
}

// The job's routines with each allocation refused in turn, printing a list
// over an older file: no exception leaves them and none needs its guard; the
// file holds the older list or the whole new one, never a part, nothing is
// left beside it and it is not written over while the job runs; a run that
// kept the older list answered a failure or told the user; the job is ended
// on every way out (no printer job left running, the configuration files
// closed). The control file takes the page head as counted lines, the ASCII
// file writes it.
TEST_F(DruckTest, JobRoutinesAnswerRefusedMemory) {
    write_configuration({"Ingenieurbuero Muster"});
    write_project();
    const std::string older = "Alte Liste\r\n";
    struct Case {
        const char* what;
        int16_t kind;  // 0 control file, 1 ASCII file
        const char* name;
        const char* beside;
        int64_t (*print)();  // the lines after the target is open
    } cases[] = {
        {"control file", 0, "LISTE.DRU", "LISTE.DR$",
         [] {
             int64_t sum = 0;
             for (int i = 0; i < 3; ++i) sum += DZEIL(kOneLineText);
             sum += DBLOCK(kThreeLineText);
             return sum + DTABK();
         }},
        {"ASCII file", 1, "LISTE.TXT", "LISTE.TX$",
         [] {
             int64_t sum = DZEIL(kOneLineText);
             sum += PTVEIN(kOneLineText) + DZEILP();
             int16_t status = 0;
             DLEERZ(status);
             sum += status;
             sum += DBLOCKV(kThreeLineText) + DZEILPB();
             sum += DR_BLCK(kThreeLineText);
             const char text[] = "Punkt 1001   4500000.00   5600000.00";
             sum += FDZEIL(int16_t{0}, text, sizeof text - 1, int16_t{sizeof text - 1});
             sum += DSWECHS(-1);
             sum += DZEIL(kOneLineText);
             return sum + DTABK() - 1;  // the table head's one line again
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool in_place = false;  // the older file was overwritten while the job ran
        const auto run = [&] {
            in_place = false;
            if (DINI(0) != 0) return int64_t{-9};
            set_names("PROG", "LISTE");
            if (table_head_line(1, "Punkt   Rechts   Hoch", -1) != 0) {
                DENDE();
                return int64_t{-7};
            }
            char n[16] = {};
            const auto length = static_cast<int32_t>(std::strlen(c.name));
            std::memcpy(n, c.name, static_cast<size_t>(length));
            int64_t sum = DRU_AUSGDDAT(c.kind, n, length, "", 0, int16_t{1});
            sum += c.print();
            // Asked of the file services: the test takes no memory of its
            // own (an answer refused for want of memory tells nothing).
            const int32_t size = GETFS(n, length);
            in_place = size >= 0 && static_cast<size_t>(size) != older.size();
            DENDE();
            return sum;
        };
        write_file(c.name, older);
        druck::test::reset();
        ASSERT_EQ(run(), 0);
        const size_t whole = lines(c.name).size();
        ASSERT_GT(whole, 8u);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                druck::test::reset();
                write_file(c.name, older);
            },
            run,
            [&](const plat_test::AllocStep& step, int64_t result) {
                if (step.guarded > 0) {
                    const std::string routine = velk::guard_last_routine();
                    EXPECT_TRUE(routine.rfind("D", 0) != 0 && routine.rfind("FDZ", 0) != 0) << routine;
                }
                const std::vector<int16_t>& shown = druck::test::messages();
                const bool told = std::find(shown.begin(), shown.end(), int16_t{264}) != shown.end();
                const std::string now = file(c.name);
                if (!step.refused) {
                    EXPECT_EQ(result, 0);
                }
                if (now == older) {
                    EXPECT_TRUE(result != 0 || told) << "a list left out answered as printed";
                } else {
                    // The head holds the time: the lines are counted.
                    EXPECT_EQ(lines(c.name).size(), whole) << now;
                    EXPECT_FALSE(told);
                }
                EXPECT_FALSE(in_place) << "a failure before the end would lose the older list";
                EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + c.beside));
                EXPECT_EQ(DRU_JOBRUNNING(), 0);
                EXPECT_EQ(CNFAUF(int16_t{1 + 4}), 0) << "the general configuration left open";
            });
        EXPECT_GT(allocations, 80);
    }
}

}  // namespace
