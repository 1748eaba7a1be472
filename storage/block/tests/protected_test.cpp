// Write-protected files written back from block memory: a file of the
// project or of the system folder is made writable with the notice in the
// real message box, and the set's data reach it.
#include <filesystem>
#include <string>

#include "box_watch.h"
#include "mdb_fixture.h"
#include "no_new_files.h"
#include "platform/files.h"

namespace protected_block {

namespace fs = std::filesystem;

class ProtectedFile : public mdb_test::MdbTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MdbTest::SetUp());
        // The project folder is current; the system folder lies beside it.
        fs::create_directories(dir_ / "PROJ");
        fs::create_directories(dir_ / "VELK");
        fs::current_path(dir_ / "PROJ");
        ASSERT_NO_FATAL_FAILURE(screen_.start(dir_.string()));
    }
    void TearDown() override {
        screen_.stop();
        for (const char* f : {"PROJ/T.MD7", "VELK/S.MD7"})
            if (fs::exists(dir_ / f)) plat::file_set_attributes((dir_ / f).string(), plat::kAttrNormal);
        MdbTest::TearDown();
    }
    static bool read_only(const std::string& name) {
        uint32_t attributes = 0;
        return plat::file_get_attributes(name, attributes) == 0 && (attributes & plat::kAttrReadOnly) != 0;
    }
    box_watch::Screen screen_;
};

// A central file copied read-only is saved as one of the project is: the
// notice, the protection lifted, the set's edits in the file.
TEST_F(ProtectedFile, AProtectedFileIsMadeWritableWithTheNoticeAndSaved) {
    struct Case {
        const char* name;   // as the caller names it
        const char* host;   // under the test folder
        const char* shown;  // the end of the name the notice shows
        bool whole;         // opened whole (the file is replaced), else made anew in place
    };
    const Case cases[] = {
        {"T.MD7", "PROJ/T.MD7", "T.MD7", true},
        {"T.MD7", "PROJ/T.MD7", "T.MD7", false},
        {"<VELK>S.MD7", "VELK/S.MD7", "S.MD7", true},
        {"<VELK>S.MD7", "VELK/S.MD7", "S.MD7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.whole ? " opened whole" : " made anew"));
        box_watch::waits().clear();
        const std::string host = (dir_ / c.host).string();
        int16_t set = neu(1, c.name);
        ASSERT_GT(set, 0);
        ASSERT_EQ(put(set, 1, "first"), 0);
        ASSERT_EQ(zu(0, set), 0);
        ASSERT_EQ(plat::file_set_attributes(host, plat::kAttrReadOnly), 0);

        set = c.whole ? auf(1, c.name) : neu(1, c.name);
        ASSERT_GT(set, 0);
        for (int32_t n = 2; n <= 5; ++n) ASSERT_EQ(put(set, n, "record " + std::to_string(n)), 0);
        EXPECT_EQ(zu(0, set), 0);

        ASSERT_EQ(box_watch::waits().size(), 1u);
        const std::string& box = box_watch::waits()[0];
        EXPECT_NE(box.find("Die Datei "), std::string::npos) << box;
        EXPECT_NE(box.find(std::string(c.shown) + " ist schreibgesch\x81tzt."), std::string::npos) << box;
        EXPECT_NE(box.find("der Schreibschutz entfernt."), std::string::npos) << box;
        EXPECT_FALSE(read_only(host));
        set = auf(2, c.name);
        ASSERT_GT(set, 0);
        std::string data;
        for (int32_t n = 2; n <= 5; ++n) {
            EXPECT_EQ(get(set, n, data), 0);
            EXPECT_EQ(data, "record " + std::to_string(n));
        }
        EXPECT_EQ(get(set, 1, data) == 0, c.whole);
        EXPECT_EQ(zu(2, set), 0);
    }
}

// A shared folder that takes no new file, its record file writable: the
// write-back of a set opened whole lands in the file itself and reads
// back, the records it had kept.
TEST_F(ProtectedFile, AFolderThatTakesNoNewFileIsWrittenBackInPlace) {
    int16_t set = neu(1, "T.MD7");
    ASSERT_GT(set, 0);
    for (int32_t n = 1; n <= 3; ++n) ASSERT_EQ(put(set, n, "record " + std::to_string(n)), 0);
    ASSERT_EQ(zu(0, set), 0);
    const plat_test::NoNewFiles folder((dir_ / "PROJ").string());

    set = auf(1, "T.MD7");
    ASSERT_GT(set, 0);
    ASSERT_EQ(put(set, 2, "changed 2"), 0);
    for (int32_t n = 4; n <= 40; ++n) ASSERT_EQ(put(set, n, std::string(300, static_cast<char>('a' + n % 26))), 0);
    folder.arm();
    EXPECT_EQ(zu(0, set), 0);
    EXPECT_TRUE(folder.refused());
    plat::io_fail_disarm();
    EXPECT_TRUE(box_watch::waits().empty());
    for (const auto& e : fs::directory_iterator(dir_ / "PROJ"))
        EXPECT_EQ(e.path().filename(), "T.MD7") << "a new file was made";

    set = auf(2, "T.MD7");
    ASSERT_GT(set, 0);
    EXPECT_EQ(MDB_CHK(int16_t{1}, set, int16_t{0}), 0);
    std::string data;
    EXPECT_EQ(get(set, 1, data), 0);
    EXPECT_EQ(data, "record 1");
    EXPECT_EQ(get(set, 2, data), 0);
    EXPECT_EQ(data, "changed 2");
    EXPECT_EQ(get(set, 40, data), 0);
    EXPECT_EQ(data, std::string(300, static_cast<char>('a' + 40 % 26)));
    EXPECT_EQ(zu(2, set), 0);
}

}  // namespace protected_block
