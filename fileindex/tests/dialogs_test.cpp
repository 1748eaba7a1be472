// The existence check with its messages and the new-file mask.
#include "../../core/dialogs/tests/mask_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "velk/lineedit.h"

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

class NameEntry : public FileDialogs {
  protected:
    void SetUp() override {
        FileDialogs::SetUp();
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
    }
    void TearDown() override {
        velk::lineedit::reset();
        FileDialogs::TearDown();
    }
    struct Entry {
        char name[13];
        char guard[8];
        char description[40];
        int16_t key = 0, result = -9;
    };
    // The name at row 2, the description at row 3 (screen positions).
    static void enter(int16_t flags, Entry& e, const char* extension = "   ") {
        ADATEI(flags, int16_t{2}, int16_t{5}, int16_t{3}, int16_t{5}, int16_t{60}, e.name, 13, extension, 3,
               e.description, 40, e.key, e.result);
    }
    static Entry blank() {
        Entry e;
        std::memset(e.name, ' ', sizeof e.name);
        std::memset(e.guard, 'G', sizeof e.guard);
        std::memset(e.description, ' ', sizeof e.description);
        return e;
    }
};

TEST_F(NameEntry, RefusedNamesShowTheirMessageAndNeverReachTheField) {
    struct Case {
        int16_t flags;
        const char* typed;
        const char* message;
    } cases[] = {
        {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT",
         "Dateiname ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT unzul"},  // longer than the name
        {0, "..\\X.DAT", "Dateiname ohne Pfad eingeben!"},
        {0, "A*.DAT", "Dateiname A*.DAT unzul"},
        {1024, "PLAN.DXF", "Dateiname ohne Erweiterung eingeben!"},
    };
    for (const Case& c : cases) {
        Entry e = blank();
        seen().clear();
        script(std::string(c.typed) + "\n<Enter>\n<Esc>");  // Esc in the message abandons
        enter(c.flags, e, "PLT");
        EXPECT_EQ(e.key, 4) << c.typed;
        EXPECT_TRUE(shown(c.message)) << c.typed;
        EXPECT_EQ(std::string(e.name, 13), std::string(13, ' ')) << c.typed;
        EXPECT_EQ(std::string(e.guard, 8), "GGGGGGGG") << c.typed;
    }
}

TEST_F(NameEntry, NewNameThenDescription) {
    Entry e = blank();
    script("neu\n<Enter>\nNeuer Plan\n<Enter>");
    enter(1024, e, "PLT");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.key, 2);
    EXPECT_STREQ(e.name, "NEU.PLT");
    EXPECT_EQ(std::string(e.description, 10), "Neuer Plan");
}

TEST_F(NameEntry, ExistingFileAsksToOverwrite) {
    std::ofstream("OLD.DAT") << "x";
    INFOTWR(int16_t{0}, "OLD.DAT", 7, "Alte Daten", 10);
    // "nein" edits the name again; "ja" keeps the stored description.
    Entry e = blank();
    script("OLD.DAT\n<Enter>\nn\n<Enter>\nj\n<Enter>");
    enter(0, e);
    EXPECT_EQ(e.result, 2);
    EXPECT_EQ(std::string(e.description, 10), "Alte Daten");
    EXPECT_TRUE(shown("\"Alte Daten"));

    e = blank();
    script("OLD.DAT\n<Enter>\n<Esc>");
    enter(4096, e);
    EXPECT_EQ(e.result, 4);
    EXPECT_EQ(e.key, 4);
}

}  // namespace
}  // namespace mask_test
