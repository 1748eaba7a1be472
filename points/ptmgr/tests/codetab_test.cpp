// Point-code conversion files: the line parser, the template writer and
// the reader into a status table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "ptmgr/codetab.h"
#include "ptmgr_fixture.h"

namespace ptmgr_test {
namespace {

struct LineCase {
    const char* line;
    int16_t result, old_code, new_code;
    const char* text;
};

TEST(KtabLine, FieldsAreReadByTheirCount) {
    const LineCase cases[] = {
        {"K, 12, 34", 0, 12, 34, ""},                            // two integers: old and new code
        {"K, 12, Stein", 0, 12, 12, "Stein"},                    // integer and text: new code = old code
        {"K, 12, Punkt, 7, a, b", 0, 12, 7, "Punkt"},            // the rest after the third comma is free text
        {"K, x1, y", -99, 0, 0, ""},                             // text first: the second must be an integer
        {"K, Mauer, 5", 0, 0, 5, "Mauer"},                       // text and new code; the old code stays 0
        {"  K,   12,  , 0, Stein", 0, 12, 0, ""},                // a template line: blank text, new code 0
        {"K, 7, Langer Text hier, 9", 0, 7, 9, "Langer Text "},  // the text is cut to 12
        {"K, 12", -99, 0, 0, ""},                                // one field is too few
        {"* K, 12, 34", -99, 0, 0, ""},                          // a comment
        {"", -99, 0, 0, ""},
        {"K", -99, 0, 0, ""},
        {"K, 99999, 3", 0, 0, 3, "99999"},  // past 16 bits it is no integer but the text
        {"K, 5, 6x, 7", 0, 5, 7, "6x"},
        {"K, 5a, 6, 7", -99, 0, 0, ""},  // the old code must be an integer when three fields are given
    };
    for (const LineCase& c : cases) {
        KtabSatz r{};
        const std::string line = field(c.line, 120);
        const int16_t got = KTAB_ZEILE(int16_t{0}, line.data(), 120, r);
        EXPECT_EQ(got, c.result) << c.line;
        if (c.result != 0) continue;
        EXPECT_EQ(r.old_code, c.old_code) << c.line;
        EXPECT_EQ(r.new_code, c.new_code) << c.line;
        EXPECT_EQ(std::string(r.text, 12), field(c.text, 12)) << c.line;
    }
    KtabSatz r{};
    EXPECT_EQ(KTAB_ZEILE(int16_t{1}, "K, 1, 2", 7, r), -99);
}

class KtabFiles : public PtmgrTest {
  protected:
    static std::vector<std::string> lines_of(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<std::string> out;
        const std::string s = ss.str();
        size_t at = 0;
        while (at < s.size()) {
            const size_t end = s.find("\r\n", at);
            if (end == std::string::npos) break;
            out.push_back(s.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    static int16_t new_table() {
        return STB_NEU(int16_t{0}, "", 1, int16_t{16}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    }
};

TEST_F(KtabFiles, TemplateIsTheHeaderAndOneLinePerCode) {
    codes() = {{12, "Grenzstein"}, {1234, "Mauerecke"}, {3, ""}};
    std::string name = "NEU.TAB";
    const int16_t h = C_CREAT(name.data(), static_cast<int32_t>(name.size()), int16_t{32});
    ASSERT_GT(h, 0);
    EXPECT_EQ(KTAB_SHR(int16_t{0}, h), 0);
    EXPECT_EQ(KTAB_SHR(int16_t{1}, h), -99);
    C_CLOSE(h);
    const std::vector<std::string> l = lines_of("NEU.TAB");
    ASSERT_EQ(l.size(), 25u);
    for (size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(l[i].size(), 80u) << i;
        EXPECT_EQ(l[i][0], '*') << i;
    }
    EXPECT_NE(l[2].find("VELKOR Konvertierungsdatei"), std::string::npos);
    EXPECT_EQ(l[22], "K,   12,  , 0, Grenzstein");
    EXPECT_EQ(l[23], "K, 1234,  , 0, Mauerecke");
    EXPECT_EQ(l[24], "K,    3,  , 0,");
    // The written lines read back as old code, empty text, new code 0.
    KtabSatz r{};
    EXPECT_EQ(KTAB_ZEILE(int16_t{0}, l[23].data(), static_cast<int32_t>(l[23].size()), r), 0);
    EXPECT_EQ(r.old_code, 1234);
    EXPECT_EQ(r.new_code, 0);
}

TEST_F(KtabFiles, ReaderStoresValidLinesAndOpensReadOnlyFiles) {
    {
        std::ofstream out("ALT.TAB", std::ios::binary);
        out << "* Kommentar\r\nK, 12, 34\r\nK, x1, y\r\n\r\nK, 13, Stein\r\n";
    }
    std::filesystem::permissions("ALT.TAB", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const int16_t table = new_table();
    ASSERT_GT(table, 0);
    // Another program reads the table and lets others only read it.
    std::string name = "ALT.TAB";
    const int16_t other = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0x20});
    ASSERT_GT(other, 0);
    EXPECT_EQ(KTAB_LES(int16_t{0}, table, "ALT.TAB", 7), 0);
    C_CLOSE(other);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 2);
    KtabSatz r{};
    ASSERT_GT(STB_LES(table, int16_t{2}, velk::to_addr(&r)), 0);
    EXPECT_EQ(r.old_code, 13);
    EXPECT_EQ(std::string(r.text, 12), field("Stein", 12));
    // The file keeps its read-only state.
    EXPECT_EQ(std::filesystem::status("ALT.TAB").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);

    std::ofstream("LEER.TAB", std::ios::binary) << "* nur Kommentar\r\nK, x, y\r\n";
    EXPECT_EQ(KTAB_LES(int16_t{0}, table, "LEER.TAB", 8), -9);
    EXPECT_EQ(KTAB_LES(int16_t{0}, table, "FEHLT.TAB", 9), -99);
    EXPECT_EQ(KTAB_LES(int16_t{1}, table, "ALT.TAB", 7), -99);
    STB_ZU(int16_t{0}, table);
}

// A read error inside the file is not its end: the lines before it are no
// table of their own.
TEST_F(KtabFiles, AReadErrorBeforeTheEndIsNoTable) {
    std::ofstream("TEIL.TAB", std::ios::binary) << "K, 12, 34\r\nK, 13, 35\r\nK, 14, 36\r\n";
    for (int64_t k : {2, 3}) {
        SCOPED_TRACE(k);
        const int16_t table = new_table();
        ASSERT_GT(table, 0);
        plat::io_fail_arm(k, plat::IoFault::kRead, "*TEIL.TAB*");
        EXPECT_EQ(KTAB_LES(int16_t{0}, table, "TEIL.TAB", 8), -99);
        EXPECT_TRUE(plat::io_fail_fired());
        plat::io_fail_disarm();
        STB_ZU(int16_t{0}, table);
    }
    const int16_t table = new_table();
    EXPECT_EQ(KTAB_LES(int16_t{0}, table, "TEIL.TAB", 8), 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 3);
    STB_ZU(int16_t{0}, table);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

// Codes the input hands out before any key, one a wait.
std::deque<int16_t>& produced() {
    static std::deque<int16_t> c;
    return c;
}
int32_t producer(const int16_t& message, void*, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kInpMsgProduce && !produced().empty()) {
        *static_cast<int16_t*>(b) = produced().front();
        produced().pop_front();
        return 1;
    }
    return 0;
}

// A new conversion table made from the point menu ("neue Datei" in the
// file overview, its name typed, the editor left with Alt+X) with a write
// or the close of the file failing (the first header line, the first code
// line, the close): the template not written whole is named and removed
// and never edited; without a failure it is whole and edited.
TEST_F(KtabFiles, ATemplateNotWrittenWholeIsToldAndNotEdited) {
    codes() = {{12, "Grenzstein"}, {1234, "Mauerecke"}};
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(producer));
    for (const int64_t failing : {int64_t{1}, int64_t{23}, int64_t{25}, int64_t{0}}) {
        SCOPED_TRACE("I/O call " + std::to_string(failing) + " fails");
        std::filesystem::remove("NEU.TAB");
        shown().clear();
        produced() = {15200};  // "neue Datei"
        script("NEU.TAB\n<Tab>\nneu\n<Alt+Enter>\n<Alt+X>");
        plat::io_fail_arm(failing, plat::IoFault::kFail, "*NEU.TAB");
        const int16_t result = KTAB_EDI(int16_t{0}, int16_t{0});
        const bool failed = plat::io_fail_fired();
        plat::io_fail_disarm();
        produced().clear();
        EXPECT_EQ(failed, failing != 0);
        if (!failed) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(lines_of("NEU.TAB").size(), 24u);
            EXPECT_TRUE(shown().empty());
            continue;
        }
        EXPECT_EQ(result, 0) << "edited over a template not written whole";
        EXPECT_FALSE(std::filesystem::exists("NEU.TAB"));
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].text, 23613);  // its own text, not that of the marked points
        EXPECT_EQ(shown()[0].insert, "NEU.TAB");
    }
    INFOZU(int16_t{1});
}

// A new conversion table that cannot be made (its name leads into a
// folder that is not there): named with the table's own text, nothing
// edited.
TEST_F(KtabFiles, ATableThatCannotBeMadeIsToldAndNotEdited) {
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(producer));
    std::filesystem::create_symlink("no-such-folder/NEU.TAB", "NEU.TAB");
    shown().clear();
    produced() = {15200};  // "neue Datei"
    script("NEU.TAB\n<Tab>\nneu\n<Alt+Enter>\n<Alt+X>");
    EXPECT_EQ(KTAB_EDI(int16_t{0}, int16_t{0}), 0);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, 23612);
    EXPECT_EQ(shown()[0].insert, "NEU.TAB");
    std::filesystem::remove("NEU.TAB");
    INFOZU(int16_t{1});
}

}  // namespace
}  // namespace ptmgr_test
