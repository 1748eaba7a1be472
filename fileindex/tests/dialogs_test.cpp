// The existence check with its messages and the new-file mask.
#include "../../core/dialogs/tests/mask_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"

namespace mask_test {
namespace {

namespace stdfs = std::filesystem;

class FileDialogs : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    void TearDown() override {
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    static bool shown(const std::string& text) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    stdfs::path old_cwd_;
};

TEST_F(FileDialogs, ExistenceCheckAnswersByMode) {
    std::ofstream("HERE.DAT") << "x";
    struct Case {
        int16_t mode;
        const char* name;
        const char* keys;
        int16_t result;
    } cases[] = {
        {0, "GONE.DAT", "<Enter>", 0},  // reported missing
        {0, "HERE.DAT", "", 1},        {1, "HERE.DAT", "<Enter>", 1}, {2, "HERE.DAT", "j", 2},
        {2, "HERE.DAT", "n", 1},       {3, "HERE.DAT", "j", 2},       {3, "HERE.DAT", "<Esc>", 3},  // cancelled
        {3, "GONE.DAT", "", 0},
    };
    for (const Case& c : cases) {
        seen().clear();
        script(c.keys);
        EXPECT_EQ(DIS_DATEXI(c.mode, c.name, static_cast<int32_t>(std::strlen(c.name))), c.result)
            << c.mode << " " << c.name << " " << c.keys;
    }
    seen().clear();
    script("<Enter>");
    DIS_DATEXI(int16_t{0}, "GONE.DAT", 8);
    EXPECT_TRUE(shown("Die Datei GONE.DAT ist nicht vorhanden!"));
}

TEST_F(FileDialogs, NewFileNeedsTheExtensionAndAFreeName) {
    std::ofstream("OLD.PLT") << "x";
    char name[13];
    struct Case {
        const char* typed;
        const char* message;
    } refused[] = {
        {"DRAW.DXF", "Dateierweiterung mu\xE1 PLT sein!"},
        {"OLD.PLT", "Datei OLD.PLT existiert schon!"},
        {"..\\X.PLT", "ist unzul"},  // a folder part
    };
    for (const Case& c : refused) {
        seen().clear();
        script(std::string(c.typed) + "\n<Alt+Enter>\n<Enter>\n<Esc>");
        EXPECT_EQ(DIS_EDNEU("PLT", 3, name, 13), -1) << c.typed;
        EXPECT_TRUE(shown(c.message)) << c.typed;
    }
    script("DRAW.PLT\n<Tab>\nPlan\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(DIS_EDNEU("PLT", 3, name, 13), 0);
    EXPECT_STREQ(name, "DRAW.PLT");
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "DRAW.PLT", 8, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "Plan");
}

}  // namespace
}  // namespace mask_test
