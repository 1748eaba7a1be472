// The boundary between system paths (code page 850, "\") and host paths.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/cp850.h"
#include "test_dir.h"

namespace {

using namespace plat;
using plat_test::TempDir;

TEST(PlatPaths, ExistingNamesAreFoundWhateverTheirCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Proj/Daten");
    std::ofstream(dir /
                  "Proj/Daten/Stra\xC3\x9F"
                  "e.dat")
        << "x";                                                 // "Straße.dat"
    std::ofstream(dir / "Proj/Daten/\xC3\x84pfel.txt") << "x";  // "Äpfel.txt"
    const std::string sys = to_system_path(dir.path());
    const struct {
        std::string system;
        std::string host;
    } cases[] = {
        {sys + "\\PROJ\\DATEN\\STRA\xE1"
               "E.DAT",
         dir / "Proj/Daten/Stra\xC3\x9F"
               "e.dat"},
        {sys + "/proj/daten/", dir / "Proj/Daten/"},
        // An accented letter in another case (ä for Ä).
        {sys + "\\PROJ\\DATEN\\\x84PFEL.TXT", dir / "Proj/Daten/\xC3\x84pfel.txt"},
        // The first missing part and everything after it stay as given.
        {sys + "\\PROJ\\NEU\\Datei.TXT", dir / "Proj/NEU/Datei.TXT"},
        {"NUL", "/dev/null"},
        {"nul", "/dev/null"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_host_path(c.system), c.host) << c.system;
    EXPECT_EQ(to_system_path("/a/Stra\xC3\x9F"
                             "e"),
              "\\a\\Stra\xE1"
              "e");
}

TEST(PlatCodePage850, ConvertsAndUpperCases) {
    const std::string all850 = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
        return s;
    }();
    bool ok = false;
    EXPECT_EQ(utf8_to_cp850(cp850_to_utf8(all850), &ok), all850);
    EXPECT_TRUE(ok);
    utf8_to_cp850("\xE2\x82\xAC", &ok);  // the euro sign has no code page 850 form
    EXPECT_FALSE(ok);
    utf8_to_cp850("\xC3", &ok);  // cut UTF-8
    EXPECT_FALSE(ok);
    EXPECT_EQ(cp850_upper('a'), 'A');
    EXPECT_EQ(cp850_upper(0x84), 0x8E);                                   // ä -> Ä
    EXPECT_EQ(cp850_upper(0xE1), 0xE1);                                   // ß has no upper case
    EXPECT_EQ(cp850_upper_text("a\x82z\x87\xE1 1"), "A\x90Z\x80\xE1 1");  // é and ç take their capitals
    EXPECT_TRUE(same_name_nocase("\x84nderung", "\x8ENDERUNG"));
    EXPECT_FALSE(same_name_nocase("abc", "abcd"));
}

}  // namespace
