// Write-protected files written back from block memory: a file of the
// project is made writable with the notice in the real message box, one in
// the system folder keeps its protection and its set keeps the data.
#include <filesystem>
#include <string>

#include "box_watch.h"
#include "mdb_fixture.h"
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

TEST_F(ProtectedFile, OnlyAProjectFileIsMadeWritableWithTheNoticeAndSaved) {
    struct Case {
        const char* what;
        bool whole;  // opened whole (the file is replaced), else made anew in place
    };
    for (const Case c : {Case{"opened whole", true}, Case{"made anew", false}}) {
        SCOPED_TRACE(c.what);
        box_watch::waits().clear();
        int16_t set = neu(1, "T.MD7");
        ASSERT_GT(set, 0);
        ASSERT_EQ(put(set, 1, "first"), 0);
        ASSERT_EQ(zu(0, set), 0);
        ASSERT_EQ(plat::file_set_attributes("T.MD7", plat::kAttrReadOnly), 0);

        set = c.whole ? auf(1, "T.MD7") : neu(1, "T.MD7");
        ASSERT_GT(set, 0);
        for (int32_t n = 2; n <= 5; ++n) ASSERT_EQ(put(set, n, "record " + std::to_string(n)), 0);
        EXPECT_EQ(zu(0, set), 0);

        ASSERT_EQ(box_watch::waits().size(), 1u);
        const std::string& box = box_watch::waits()[0];
        EXPECT_NE(box.find("Die Datei T.MD7 ist schreibgesch\x81tzt."), std::string::npos) << box;
        EXPECT_NE(box.find("der Schreibschutz entfernt."), std::string::npos) << box;
        EXPECT_FALSE(read_only("T.MD7"));
        set = auf(2, "T.MD7");
        ASSERT_GT(set, 0);
        std::string data;
        for (int32_t n = 2; n <= 5; ++n) {
            EXPECT_EQ(get(set, n, data), 0);
            EXPECT_EQ(data, "record " + std::to_string(n));
        }
        EXPECT_EQ(get(set, 1, data) == 0, c.whole);
        EXPECT_EQ(zu(2, set), 0);
    }

    // One of the system folder keeps its protection, and its set its data.
    box_watch::waits().clear();
    const std::string name = "<VELK>S.MD7";
    int16_t set = neu(1, name);
    ASSERT_GT(set, 0);
    ASSERT_EQ(put(set, 1, "first"), 0);
    ASSERT_EQ(zu(0, set), 0);
    const std::string host = (dir_ / "VELK" / "S.MD7").string();
    ASSERT_EQ(plat::file_set_attributes(host, plat::kAttrReadOnly), 0);
    const std::string before = read_file(host);

    set = auf(1, name);
    ASSERT_GT(set, 0);
    ASSERT_EQ(put(set, 2, "second"), 0);
    EXPECT_EQ(zu(0, set), -234);  // the file could not be opened for writing
    EXPECT_TRUE(box_watch::waits().empty());
    EXPECT_TRUE(read_only(host));
    EXPECT_EQ(read_file(host), before);
    // The set is still there with the new record.
    std::string data;
    EXPECT_EQ(get(set, 2, data), 0);
    EXPECT_EQ(data, "second");
    EXPECT_EQ(zu(2, set), 0);
}

}  // namespace protected_block
