// Damaged key scripts: every script is either run item by item or ends the
// run with the number of its bad line, never a crash or an overflow (the
// test build runs under the sanitizers). Fixed seed and round count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "block/heap.h"
#include "platform/display.h"
#include "platform/keyscript.h"
#include "platform/msgbox.h"
#include "platform/recovery.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "test_dir.h"

namespace {

class KeyScriptFuzz : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        screen::set_run_end_hook(nullptr);
        plat::display_reset();
        plat::msgbox_reset();
        plat::keyscript_reset();
        dir_ = tmp_.path();
        const char* t = std::getenv("VELK_TEST");
        if (t != nullptr) test_env_ = t;
        unsetenv("VELK_TEST");  // an exhausted script ends the run
    }
    void TearDown() override {
        if (!test_env_.empty()) setenv("VELK_TEST", test_env_.c_str(), 1);
        plat::keyscript_reset();
        unsetenv("VELK_INPUT");
    }
    void script(const std::string& text) {
        plat::keyscript_reset();
        plat::msgbox_reset();
        screen::inkey_reset();
        const std::string path = dir_ + "/keys.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        setenv("VELK_INPUT", path.c_str(), 1);
    }
    // Takes keys until the run ends; its exit code (-999: still running).
    static int32_t run_out(int limit = 400) {
        try {
            for (int i = 0; i < limit; ++i) INKEY(int16_t{0x84});
        } catch (const plat::ProgramExit& e) {
            return e.code;
        }
        return -999;
    }
    plat_test::TempDir tmp_;
    std::string dir_, test_env_;
};

// A click far outside any screen is a bad line, not a pixel position that
// overflows when the cells are turned into pixels.
TEST_F(KeyScriptFuzz, ClicksBeyondAnyScreenAreBadLines) {
    for (const char* line : {"<Click 2000000000 5>", "<RClick 5 2147483647>", "<MClick 40000 1>"}) {
        SCOPED_TRACE(line);
        script(std::string("<F1>\n") + line + "\n");
        EXPECT_EQ(run_out(), 1);
        ASSERT_EQ(plat::recorded_boxes().size(), 1u);
        EXPECT_NE(plat::recorded_boxes()[0].text.find("Zeile 2"), std::string::npos);
    }
    script("<Click 129 255>\n");
    EXPECT_EQ(INKEY(int16_t{0x84}), 901);
}

TEST_F(KeyScriptFuzz, MutatedScriptsRunOrEndWithTheirBadLine) {
    const std::string good =
        "# demo\n<F1>\n<Ctrl+Left>\nab\xc3\xa4\n<Click 5 10>\n<RClick 0 0>\n<User 2>\n<Box Yes>\n"
        "'<Enter>\n<Shift+Alt+F12>\n<Alt>\n<Space>\n\n<Esc>\n";
    const std::string alphabet = "<>+ 0123456789-CLICKUSERBOXF#'\n\xc3\xa4\xff";
    std::mt19937 rng(7171);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string s = good;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
            const size_t at = rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: s.erase(std::min(at, s.size()), 1 + rng() % 4); break;
                case 2: s.insert(at, std::to_string(static_cast<int32_t>(rng()))); break;
                default: s.resize(std::min(at, s.size())); break;
            }
        }
        script(s);
        EXPECT_NE(run_out(), -999);
    }
}

}  // namespace
