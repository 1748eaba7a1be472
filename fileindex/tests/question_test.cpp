// The description question of ISOPEN in its mask, on the headless screen.
#include "../../core/dialogs/tests/dialog_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"

namespace {

using dialog_test::seen;

class DescriptionQuestion : public dialog_test::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir_ + "/PROJ");
        std::filesystem::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    void TearDown() override {
        dindex::reset();
        std::filesystem::current_path(old_cwd_);
        DialogTest::TearDown();
    }
    static std::string description(const char* name) {
        char d[40];
        if (INFOTRD(int16_t{0}, name, static_cast<int32_t>(std::strlen(name)), d, 40) != 0) return "<none>";
        return std::string(d, 40);
    }
    std::filesystem::path old_cwd_;
};

TEST_F(DescriptionQuestion, EnterTakesTheTypedDescription) {
    script("Neue Datei\n<Alt+Enter>");
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "q.dat", 5, int16_t{2});
    ASSERT_GT(h, 0);
    ASSERT_FALSE(seen().empty());
    const dialog_test::Seen& s = seen().front();
    EXPECT_EQ(s.row(0).substr(0, 22), " Bezeichnung f\x81r Datei");
    EXPECT_NE(s.row(2).find("Q.DAT"), std::string::npos);
    EXPECT_EQ(description("Q.DAT"), "Neue Datei" + std::string(30, ' '));
    EXPECT_EQ(ISCLOSE(h), 0);
}

TEST_F(DescriptionQuestion, EnterWithoutTypingMakesABlankRecordAndEscNone) {
    script("<Enter>\n<Enter>");  // to "OK", then confirmed
    const int16_t h = ISOPEN(int16_t{1 | 0x10}, "blank.dat", 9, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_EQ(description("BLANK.DAT"), std::string(40, ' '));
    ISCLOSE(h);

    script("<Esc>");
    const int16_t h2 = ISOPEN(int16_t{1 | 0x10}, "esc.dat", 7, int16_t{2});
    ASSERT_GT(h2, 0);
    EXPECT_EQ(description("ESC.DAT"), "<none>");
    ISCLOSE(h2);
    EXPECT_EQ(description("ESC.DAT"), std::string(40, ' '));  // made at close
}

TEST_F(DescriptionQuestion, NoQuestionWithBitTwo) {
    script("");
    const int16_t h = ISOPEN(int16_t{1 | 2 | 0x10}, "quiet.dat", 9, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_TRUE(seen().empty());
    ISCLOSE(h);
}

}  // namespace
