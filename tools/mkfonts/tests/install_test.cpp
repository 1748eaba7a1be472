// The font installation into VELK75.CNF, read back through the run time's
// configuration reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mkfonts/install.h"
#include "platform/process.h"
#include "system_folder.h"
#include "velk/cnf.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty result instead of an error, so callers that compare
// contents need a check of the size as well.
Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Reads in two steps: the first call gets the length, the second fills a buffer of just that size.
// An absent record and a failed query both come back empty.
Bytes record(int16_t number) {
    const int16_t length = CNFLES(int16_t{1}, number, nullptr, int16_t{0});
    if (length <= 0) return {};
    Bytes b(static_cast<size_t>(length));
    EXPECT_EQ(CNFLES(int16_t{1}, number, b.data(), length), length);
    return b;
}

// Gives each test a system folder of its own, so that cnf() starts out absent unless the test
// creates it. The configuration state is reset after the folder is entered and again before it is
// left.
class FontInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(folder_.enter("velk-instfonts"));
        CNF_RESET();
    }
    void TearDown() override {
        CNF_RESET();
        folder_.leave();
    }
    fs::path cnf() const { return fs::path(folder_.path()) / "VELK75.CNF"; }
    // A copy of the delivered fonts that a test may damage.
    std::string copied_fonts() const {
        const fs::path dir = fs::path(folder_.path()) / "fonts";
        fs::create_directory(dir);
        for (int n = 0; n < 4; ++n) {
            const std::string name = "FONT0" + std::to_string(n) + ".REC";
            fs::copy_file(fs::path(FONT_DIR) / name, dir / name);
        }
        return dir.string();
    }
    screen_test::SystemFolder folder_;
};

TEST_F(FontInstall, NewConfigurationGetsTheFourFonts) {
    std::vector<std::string> lines;
    ASSERT_EQ(mkfonts::install_fonts(FONT_DIR, lines), 0);
    ASSERT_TRUE(fs::exists(cnf()));
    ASSERT_EQ(lines.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        const Bytes want = slurp(fs::path(FONT_DIR) / ("FONT0" + std::to_string(n) + ".REC"));
        // Without this check a missing font file and a missing record would both be empty and
        // compare as equal.
        ASSERT_EQ(want.size(), 31054u);
        EXPECT_EQ(record(static_cast<int16_t>(9000 + n)), want) << n;
    }
    // 9004 is the first number after the four fonts, so the loop must not run past 9003.
    EXPECT_TRUE(record(9004).empty());
}

TEST_F(FontInstall, RecordsTheUserHasAreKeptAndASecondRunChangesNothing) {
    // The user's own font 1, and another setting, exist before.
    ASSERT_EQ(CNFNEU(int16_t{1}), 0);
    // Bytes 22 and 23 of this record read as 0x5A5A = 23130 strokes, which load_font would refuse
    // in a delivered file. It is kept all the same, because install_fonts looks only at the length
    // of a stored record, not at its contents.
    const Bytes mine(31054, 0x5A), other{1, 2, 3};
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{9001}, mine.data(), int16_t{31054}), 0);
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{12105}, other.data(), int16_t{3}), 0);
    CNF_RESET();
    std::vector<std::string> lines;
    ASSERT_EQ(mkfonts::install_fonts(FONT_DIR, lines), 0);
    ASSERT_EQ(lines.size(), 4u);
    // Lines come in font order, one per font, so index 1 belongs to font 1.
    EXPECT_EQ(lines[1], "font 1: record 9001 kept");
    CNF_RESET();
    EXPECT_EQ(record(9001), mine);
    EXPECT_EQ(record(12105), other);
    EXPECT_EQ(record(9000), slurp(fs::path(FONT_DIR) / "FONT00.REC"));
    CNF_RESET();
    // Taken after the first run has filled the gaps, so the second run finds all four records
    // present and has to leave the file the same byte for byte.
    const Bytes once = slurp(cnf());
    lines.clear();
    ASSERT_EQ(mkfonts::install_fonts(FONT_DIR, lines), 0);
    for (const auto& l : lines) EXPECT_NE(l.find("kept"), std::string::npos) << l;
    CNF_RESET();
    EXPECT_EQ(slurp(cnf()), once);
}

TEST_F(FontInstall, DamagedDeliveryWritesNothing) {
    const std::string dir = copied_fonts();
    Bytes many_strokes = slurp(fs::path(dir) / "FONT02.REC");
    many_strokes[22] = 0x71, many_strokes[23] = 0x17;  // 6001 strokes
    // Each case breaks one rule of load_font: 31055 is a single byte too long, 6001 a single
    // stroke too many. Empty content stands for a file to be removed.
    const struct {
        const char* what;
        const char* file;
        Bytes content;
    } cases[] = {
        {"short", "FONT03.REC", Bytes(8528, 0)},
        {"long", "FONT00.REC", Bytes(31055, 0)},
        {"strokes", "FONT02.REC", many_strokes},
        {"missing", "FONT01.REC", {}},
    };
    for (const auto& c : cases) {
        const fs::path p = fs::path(dir) / c.file;
        // The intact bytes are kept and put back at the end of the pass, so that each case has
        // just one damaged font.
        const Bytes good = slurp(p);
        if (c.content.empty())
            fs::remove(p);
        else
            spit(p, c.content);
        std::vector<std::string> lines;
        EXPECT_EQ(mkfonts::install_fonts(dir, lines), -1) << c.what;
        // Checking stops at the first bad file, which gives one line. With FONT03.REC damaged,
        // three fonts have already passed, and still no configuration file may appear.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(c.file), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(cnf())) << c.what;
        spit(p, good);
    }
}

TEST_F(FontInstall, UnreachableOrDamagedConfigurationIsLeftAlone) {
    // A file that is no configuration file is neither replaced nor extended.
    const Bytes damaged{'n', 'o', ' ', 'c', 'n', 'f'};
    spit(cnf(), damaged);
    std::vector<std::string> lines;
    EXPECT_EQ(mkfonts::install_fonts(FONT_DIR, lines), -2);
    ASSERT_EQ(lines.size(), 1u);
    // Both messages that go with -2 name the file, so this holds whether the opening or the later
    // length query fails.
    EXPECT_NE(lines[0].find("VELK75.CNF"), std::string::npos);
    EXPECT_EQ(slurp(cnf()), damaged);
    // VELK unset and no VELK75.CNF in reach: nothing is written anywhere.
    fs::remove(cnf());
    // The state left by the first half is dropped, so the second call has to look for the file
    // anew.
    CNF_RESET();
    plat::env_unset("VELK");
    lines.clear();
    EXPECT_EQ(mkfonts::install_fonts(FONT_DIR, lines), -2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(fs::exists(cnf()));
}

}  // namespace
