// Opening a write-protected indexed record file: one of the project or of
// the system folder is made writable with the notice in the real message
// box and opens.
#include <filesystem>
#include <string>

#include "box_watch.h"
#include "platform/files.h"
#include "tbx_fixture.h"

namespace protected_tbx {

namespace fs = std::filesystem;

// Makes a record file, sets its read-only attribute and opens it, then expects exactly one message
// box, the attribute cleared, and a file that takes another record and still has it after a second
// opening. The fixture lays out PROJ, the current folder, and VELK, reached by the <VELK> prefix,
// below the temporary one. The box texts gather in box_watch::waits(), which both halves of the
// test share, so it is emptied between them.
const int16_t k0 = 0;

class ProtectedTbx : public tbx_test::FolderTest {
  protected:
    void SetUp() override {
        // A fatal failure inside a called function only leaves that function; the wrapper makes it
        // end this one too.
        ASSERT_NO_FATAL_FAILURE(FolderTest::SetUp());
        fs::create_directories(dir_ / "PROJ");
        fs::create_directories(dir_ / "VELK");
        fs::current_path(dir_ / "PROJ");
        ASSERT_NO_FATAL_FAILURE(screen_.start(dir_.string()));
    }
    void TearDown() override {
        screen_.stop();
        // A test that stopped early may leave a file read-only or not yet made, hence the check
        // and the reset before the folder is removed.
        for (const char* f : {"PROJ/A.TBX", "VELK/S.TBX"})
            if (fs::exists(dir_ / f)) plat::file_set_attributes((dir_ / f).string(), plat::kAttrNormal);
        FolderTest::TearDown();
    }
    static bool read_only(const std::string& name) {
        uint32_t attributes = 0;
        // A failed query also answers false, so a missing file counts as not read-only.
        return plat::file_get_attributes(name, attributes) == 0 && (attributes & plat::kAttrReadOnly) != 0;
    }
    static int16_t open(const std::string& name) {
        return TBX_DAT_AUF(k0, name.data(), static_cast<int32_t>(name.size()));
    }
    static int32_t put(int16_t inst, int32_t number, const std::string& data) {
        const int32_t len = static_cast<int32_t>(data.size());
        const int16_t st = TBX_DS_SHR(k0, inst, number, velk::to_addr(data.data()), len, 0);
        // The routine stores the number it gave out in the local copy, so put(t, 0, ...) on a
        // table of three records answers 4.
        return st == 0 ? number : st;
    }
    static std::string get(int16_t inst, int32_t number) {
        char buf[64] = {};
        int16_t mode = 0;
        int32_t len = 0;
        velk::addr32_t a = velk::to_addr(buf);
        const int16_t st = TBX_DS_LES(mode, inst, k0, number, a, int32_t{64}, len, 0);
        // Any failure reads as an empty string, which no record written here equals.
        return st == 0 ? std::string(buf, static_cast<size_t>(len)) : std::string();
    }
    // A new file of one table holding `records` records "record n".
    static void make(const std::string& name, int records) {
        const int16_t flags = 7;
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "TEST", 4, k0);
        ASSERT_GT(f, 0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, k0, k0, k0, k0, number);
        ASSERT_GT(t, 0);
        for (int n = 1; n <= records; ++n) ASSERT_EQ(put(t, 0, "record " + std::to_string(n)), n);
        TBX_TAB_ZU(k0, t);
        ASSERT_EQ(TBX_DAT_ZU(k0, f), 0);
    }
    box_watch::Screen screen_;
};

TEST_F(ProtectedTbx, AProtectedFileIsMadeWritableWithTheNoticeAndOpens) {
    ASSERT_NO_FATAL_FAILURE(make("A.TBX", 3));
    ASSERT_EQ(plat::file_set_attributes("A.TBX", plat::kAttrReadOnly), 0);

    int16_t t = open("A.TBX");
    ASSERT_GT(t, 0);
    ASSERT_EQ(box_watch::waits().size(), 1u);
    const std::string& box = box_watch::waits()[0];
    // Byte 0x81 is the u umlaut of DOS code pages 437 and 850; the escape ends before the "t",
    // which is no hex digit.
    EXPECT_NE(box.find("Die Datei A.TBX ist schreibgesch\x81tzt."), std::string::npos) << box;
    EXPECT_FALSE(read_only("A.TBX"));
    // Shows that the instance was opened for writing, not just for reading.
    EXPECT_EQ(put(t, 0, "record 4"), 4);
    TBX_TAB_ZU(k0, t);

    t = open("A.TBX");
    ASSERT_GT(t, 0);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(get(t, n), "record " + std::to_string(n));
    TBX_TAB_ZU(k0, t);
    // Still one: the attribute stayed cleared, so the second opening raised no box.
    EXPECT_EQ(box_watch::waits().size(), 1u);

    // One of the system folder the same: a central file copied read-only.
    box_watch::waits().clear();
    ASSERT_NO_FATAL_FAILURE(make("<VELK>S.TBX", 1));
    // The attribute calls get the full path, while the table routines get the name with its
    // prefix.
    const std::string host = (dir_ / "VELK" / "S.TBX").string();
    ASSERT_EQ(plat::file_set_attributes(host, plat::kAttrReadOnly), 0);
    t = open("<VELK>S.TBX");
    ASSERT_GT(t, 0);
    EXPECT_EQ(box_watch::waits().size(), 1u);
    EXPECT_FALSE(read_only(host));
    EXPECT_EQ(put(t, 0, "record 2"), 2);
    TBX_TAB_ZU(k0, t);
    t = open("<VELK>S.TBX");
    ASSERT_GT(t, 0);
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(get(t, n), "record " + std::to_string(n));
    TBX_TAB_ZU(k0, t);
}

}  // namespace protected_tbx
