// Completing a local code table from the central one and merging a chosen
// code-table file: entries the project has are never overwritten, blank
// designations are filled, and a table of another layout is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "present_fixture.h"
#include "sitelib/codemenus.h"
#include "spinner_probe.h"

using namespace present_test;

namespace {

class CodeTableCompletion : public PresentTest {
  protected:
    // The table as code -> designation without trailing blanks.
    static std::map<int16_t, std::string> contents(int16_t h) {
        std::map<int16_t, std::string> out;
        const int16_t count = STB_INFO(h, int16_t{7});
        for (int16_t n = 1; n <= count; ++n) {
            uint8_t r[42];
            EXPECT_GT(STB_LES(h, n, velk::to_addr(r)), 0);
            std::string d(reinterpret_cast<const char*>(r + 2), 40);
            d.erase(d.find_last_not_of(" \0", std::string::npos, 2) + 1);
            out[static_cast<int16_t>(velk::get_le16(r))] = d;
        }
        return out;
    }
    static std::map<int16_t, std::string> file_contents(const std::string& path) {
        const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
        EXPECT_GT(h, 0) << path;
        if (h <= 0) return {};
        auto out = contents(h);
        STB_ZU(int16_t{0}, h);
        return out;
    }
    static int16_t filled(const std::vector<std::pair<int16_t, std::string>>& codes) {
        const int16_t h = memory_table(int16_t{42}, int16_t{1}, int16_t{2});
        for (const auto& [code, text] : codes) {
            uint8_t r[42];
            velk::put_le16(r, static_cast<uint16_t>(code));
            velk::set_field(reinterpret_cast<char*>(r + 2), 40, text);
            EXPECT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        return h;
    }
};

TEST_F(CodeTableCompletion, CompareKeepsLocalDesignationsAndFillsBlankOnes) {
    const std::vector<std::pair<int16_t, std::string>> central_codes{{1, "A zentral"}, {2, "B zentral"}, {3, "C"}};
    struct Case {
        const char* keys;
        std::map<int16_t, std::string> expected;
    };
    const Case cases[] = {
        {"<Enter>\n<Esc>", {{1, "A lokal"}, {2, "B zentral"}, {3, "C"}}},
        {"<Esc>", {{1, "A lokal"}, {2, ""}}},  // declined: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const int16_t local = filled({{1, "A lokal"}, {2, ""}});
        const int16_t central = filled(central_codes);
        script(c.keys);
        int16_t status = 5;
        KTB_ABGLEICH(int16_t{1}, local, central, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contents(local), c.expected);
        STB_ZU(int16_t{0}, local);
        STB_ZU(int16_t{0}, central);
    }
    int16_t status = 5;
    KTB_ABGLEICH(int16_t{1}, int16_t{0}, int16_t{1}, status);
    EXPECT_EQ(status, -1);
}

// While the closing message is shown, the spinner that stood behind
// "Daten werden gelesen .." on message line 0 has turned once per central
// record, and message lines 0 and 1 are clear.
TEST_F(CodeTableCompletion, CompareShowsItsProgressAndClearsTheMessageLines) {
    const int16_t local = filled({{1, "A lokal"}});
    const int16_t central = filled({{1, "A"}, {2, "B"}, {3, "C"}});
    SpinnerSeen asked, closing;
    std::string line0 = "?", line1 = "?";
    dialog_test::steps().push_back([&](const dialog_test::Seen&) { asked = spinner_seen(); });
    dialog_test::steps().push_back([&](const dialog_test::Seen&) {
        closing = spinner_seen();
        line0 = row_below_top(0);
        line1 = row_below_top(1);
    });
    script("<Enter>\n<Esc>");
    int16_t status = 5;
    KTB_ABGLEICH(int16_t{1}, local, central, status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(asked.exists);  // not before the question is answered
    ASSERT_TRUE(closing.exists);
    EXPECT_EQ(closing.line, 0);
    EXPECT_EQ(closing.column, static_cast<int16_t>(std::string("Daten werden gelesen ..").size()));
    EXPECT_EQ(closing.phase, 4);  // three turns
    EXPECT_EQ(line0.find_first_not_of(' '), std::string::npos) << line0;
    EXPECT_EQ(line1.find_first_not_of(' '), std::string::npos) << line1;
    EXPECT_FALSE(spinner_seen().exists);
    STB_ZU(int16_t{0}, local);
    STB_ZU(int16_t{0}, central);
}

TEST_F(CodeTableCompletion, MergeKeepsTheProjectsEntries) {
    code_file(project("PUKODE.STB"), {{5, "lokal"}});
    code_file(project("LPK000A.STB"), {{5, "fremd"}, {6, "sechs"}});
    EXPECT_EQ(sitelib::merge_code_file(int16_t{0}, "LPK000A.STB", 11), 0);
    EXPECT_EQ(file_contents(project("PUKODE.STB")), (std::map<int16_t, std::string>{{5, "lokal"}, {6, "sechs"}}));
    // Without a table of its own the project gets one.
    EXPECT_EQ(sitelib::merge_code_file(int16_t{1}, "LPK000A.STB", 11), 0);
    EXPECT_EQ(file_contents(project("LIKODE.STB")), (std::map<int16_t, std::string>{{5, "fremd"}, {6, "sechs"}}));
}

// A table of another record layout is refused before a field is read, and
// the project's table is neither created nor changed.
TEST_F(CodeTableCompletion, MergeRefusesATableOfAnotherLayout) {
    const std::string path = project("LPK000B.STB");
    const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{4}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    uint8_t r[4] = {7, 0, 'x', 'y'};
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    EXPECT_EQ(sitelib::merge_code_file(int16_t{0}, "LPK000B.STB", 11), -1);
    EXPECT_FALSE(fs::exists(project("PUKODE.STB")));
    EXPECT_EQ(sitelib::merge_code_file(int16_t{9}, "LPK000B.STB", 11), -1);  // no code table
}

}  // namespace
