// Terrain heights from the terrain line file of an axis.
#include "kanal/cover.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "chain/chain.h"
#include "alloc_walk.h"
#include "kanal_fixture.h"
#include "platform/files.h"

namespace {

using kanal_test::seen;

// Runs the height routines in dir_, on small files that the tests write there under bare names. A
// test fills a record with axis, file number and station, calls the routine, and then compares the
// status and the fields written back into that record. seen() holds the messages shown on the way,
// and script() supplies the key presses that answer them, so it has to come before a call that
// reports something.
class KanalCover : public kanal_test::KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The chains are reset while the test's directory is still current; only then does the
        // process leave it and the base class tear down.
        chain::reset();
        std::filesystem::current_path(old_);
        KanalScreen::TearDown();
    }
    // Terrain line 1 of axis 7.
    static void write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    // The name holds the axis in three digits and the file in two, matching axis 7 and file 1 in
    // at(). The stream is a temporary, so the file is closed before the next statement reads it.
    // Binary mode keeps the line ends as given.
    static void terrain(const std::string& text) { std::ofstream("GEL00701.VLK", std::ios::binary) << text; }
    static int16_t at(double station, GEL_SATZ& r) {
        // Starts from an initialised record, so the results of an earlier search cannot pass for
        // new ones.
        GEL_INI(int16_t{0}, r);
        r.axis = 7;
        r.file = 1;
        r.station = station;
        return OKD_GEL(int16_t{0}, r);
    }
    std::filesystem::path old_;
};

TEST_F(KanalCover, TerrainHeightAtAStation) {
    // Kind 1 is a point met exactly, kind 2 a height between two points, and line is then the
    // later of the two. Station 25 lies halfway from 0 to 50: 100 + 25 / 50 * 1 = 100.5. A station
    // before the first point or behind the last gives -11 and no height; nothing is extrapolated.
    struct Case {
        const char* text;
        double station;
        int16_t result, line, kind;
        float height;
    } cases[] = {
        {"0.0 100.00\r\n50.0, 101.00\r\n", 25.0, 0, 2, 2, 100.5f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 50.0, 0, 2, 1, 101.0f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 60.0, -11, 0, 0, 0.0f},
        {"0.0 100.00\r\n50.0, 101.00\r\n", 0.00001, 0, 1, 1, 100.0f},  // four decimals
        {"* terrain\r\n*\r\n10.0 100.00\r\n50.0 101.00\r\n", 5.0, -11, 0, 0, 0.0f},
        {"", 1.0, -11, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        terrain(c.text);
        GEL_SATZ r;
        EXPECT_EQ(at(c.station, r), c.result) << c.text << c.station;
        EXPECT_EQ(r.line, c.line) << c.station;
        EXPECT_EQ(r.kind, c.kind) << c.station;
        EXPECT_FLOAT_EQ(r.height, c.height) << c.station;
    }
    EXPECT_TRUE(seen().empty());
}

TEST_F(KanalCover, UnreadableTerrainLinesAreReportedAndPassedOver) {
    // The tag tells which number failed: 30 for the station, 35 for a height that is unreadable or
    // absent.
    struct Case {
        const char* bad;
        const char* tag;
    } const cases[] = {
        {"x 100.5\r\n", "OKD_GEL30"},
        {"20.0 y\r\n", "OKD_GEL35"},
        {"20.0\r\n", "OKD_GEL35"},
    };
    for (const Case& c : cases) {
        terrain(std::string("* terrain\r\n10.0 100.00\r\n") + c.bad + "50.0 101.00\r\n");
        seen().clear();
        script("<Enter>");
        GEL_SATZ r;
        EXPECT_EQ(at(30.0, r), 0) << c.bad;
        EXPECT_EQ(r.line, 4) << c.bad;
        EXPECT_EQ(r.kind, 2) << c.bad;
        EXPECT_FLOAT_EQ(r.height, 100.5f) << c.bad;
        ASSERT_EQ(seen().size(), 1u) << c.bad;
        EXPECT_NE(seen()[0].all().find(c.tag), std::string::npos) << seen()[0].all();
    }
}

TEST_F(KanalCover, MissingTerrainFileIsAnError) {
    script("<Enter>");
    GEL_SATZ r;
    const int16_t result = at(1.0, r);
    EXPECT_LT(result, 0);
    // A missing file must stay distinguishable from a station outside the terrain line, which is
    // -11 and gives no message.
    EXPECT_NE(result, -11);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(seen().size(), 1u) << "the failure is reported";
}

// A terrain file whose close fails: the height found stands, the failure
// is reported.
TEST_F(KanalCover, AFailedCloseIsReported) {
    terrain("0.0 100.00\r\n50.0, 101.00\r\n");
    script("<Enter>");
    plat::io_fail_arm(1, plat::IoFault::kFail, "GEL00701.VLK");
    GEL_SATZ r;
    EXPECT_EQ(at(25.0, r), 0);
    const bool fired = plat::io_fail_fired();
    // Disarmed ahead of the assertion, which leaves the test when it fails and would otherwise
    // keep the fault armed for later tests.
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_FLOAT_EQ(r.height, 100.5f);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("\"CLOSE\"(OKD_GEL)")) << seen()[0].all();
}

// Work memory refused in a terrain search whose close fails as well: the
// search ends with its own status, its file closed, no exception at the
// guard.
TEST_F(KanalCover, RefusedMemoryEndsTheSearchWithItsFileClosed) {
    terrain("0.0 100.00\r\n50.0, 101.00\r\n");
    // The baseline for the check after each step; a search that ends early must not leave its file
    // open.
    const int32_t files = plat::open_file_count();
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            script("<Enter>\n<Enter>");
            plat::io_fail_arm(1, plat::IoFault::kFail, "GEL00701.VLK");
        },
        [&] {
            GEL_SATZ r;
            const int16_t result = at(25.0, r);
            plat::io_fail_disarm();
            // Folds status and height into one number. Success with the right height becomes 1,
            // whereas a 0 with a wrong height stays 0 and fails the check below, which accepts
            // only 1 or -12.
            return int64_t{result == 0 && r.height == 100.5f ? int16_t{1} : result};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                // A guard elsewhere may have caught a refusal, but it must not be the one of the
                // search itself.
                EXPECT_STRNE(velk::guard_last_routine(), "OKD_GEL");
            }
            EXPECT_TRUE(result == 1 || result == -12) << result;
            EXPECT_EQ(plat::open_file_count(), files);
        });
    EXPECT_GT(allocations, 0);
}

// The project's files are found whatever the case of their names, as the
// system's file layer finds them.
TEST_F(KanalCover, TerrainFileWhateverTheCaseOfItsName) {
    write("gel00701.vlk", "0.0 100.00\r\n50.0 101.00\r\n");
    GEL_SATZ r;
    ASSERT_EQ(at(25.0, r), 0);
    EXPECT_FLOAT_EQ(r.height, 100.5f);
    r.line = 2;
    // A value the calls do not give here, so the 0 expected below must have been written by
    // GEL_STAT.
    int16_t status = -5;
    GEL_STAT(int16_t{1}, r, status);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(r.station, 50.0);
    GEL_STAT(int16_t{3}, r, status);
    EXPECT_TRUE(seen().empty());
}

TEST_F(KanalCover, TerrainPointsReadInTurn) {
    terrain("* terrain\r\n0.0 100.00\r\n* a brook\r\nx y\r\n10.0 101.00\r\n20.0 102.50\r\n");
    GEL_SATZ r;
    GEL_INI(int16_t{0}, r);
    r.axis = 7;
    r.file = 1;
    int16_t status = -5;
    // A line that holds no point gives nothing, and reads the file out.
    r.line = 3;
    GEL_STAT(int16_t{1}, r, status);
    EXPECT_EQ(status, 1);
    GEL_STAT(int16_t{2}, r, status);
    EXPECT_EQ(status, 1);
    r.line = 2;
    GEL_STAT(int16_t{1}, r, status);
    ASSERT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(r.station, 0.0);
    EXPECT_FLOAT_EQ(r.height, 100.0f);
    struct Next {
        int16_t line;
        double station;
        float height;
    } const next[] = {{5, 10.0, 101.0f}, {6, 20.0, 102.5f}};
    for (const Next& n : next) {
        GEL_STAT(int16_t{2}, r, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(r.line, n.line);
        EXPECT_DOUBLE_EQ(r.station, n.station);
        EXPECT_FLOAT_EQ(r.height, n.height);
    }
    GEL_STAT(int16_t{2}, r, status);
    EXPECT_EQ(status, 1) << "end of the file";
    GEL_STAT(int16_t{3}, r, status);
    EXPECT_EQ(status, 1);
    GEL_STAT(int16_t{2}, r, status);
    EXPECT_EQ(status, 1) << "closed";
    EXPECT_TRUE(seen().empty());

    script("<Enter>");
    r.file = 2;
    GEL_STAT(int16_t{1}, r, status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Datei GEL00702.VLK wurde nicht gefunden!")) << seen()[0].all();
}

TEST_F(KanalCover, CoverHeightFromGradientAndCrossFall) {
    // The gradient rises from 100 to 110 over 100, which gives 105 at station 50.
    write("GRA00701.VLK", "KP 0 100\r\nKP 100 110\r\n");
    write("QUE00701.VLK", "Q 0 2.5\r\nQ 100 2.5\r\n");
    // Gradient 105.00 at 50; the cross-fall file gives 2.5 %.
    struct Case {
        // A negative distance lies to the left. In fixed, bit 1 selects the fixed value on the
        // right and bit 2 the one on the left; otherwise the side's file is read, with its sign
        // reversed for a negative number. At -4 with 2.5 % the cover is 105 - 4 * 0.025 = 104.9,
        // reversed 105.1. File 9 does not exist and 7.0 would give another height, so a wrong
        // choice of side or source shows up.
        const char* what;
        float distance;
        int16_t file_right, file_left;
        uint8_t fixed;
        float fixed_right, fixed_left;
        float cover;
    } const cases[] = {
        {"on the axis", 0.0f, 9, 9, 3, 7.0f, 7.0f, 105.0f},
        {"fixed left", -4.0f, 9, 9, 2, 7.0f, 2.5f, 104.9f},
        {"fixed right", 4.0f, 9, 9, 1, 2.5f, 7.0f, 105.1f},
        {"fixed on the other side", -4.0f, 9, 1, 1, 7.0f, 7.0f, 104.9f},
        {"file reversed", -4.0f, 9, -1, 0, 0.0f, 0.0f, 105.1f},
        {"file right", 2.0f, 1, 9, 0, 0.0f, 0.0f, 105.05f},
    };
    for (const Case& c : cases) {
        OKD_SATZ r;
        OKD_INI(int16_t{0}, r);
        r.axis = 7;
        r.gradient = 1;
        r.station = 50.0;
        r.distance = c.distance;
        r.file_right = c.file_right;
        r.file_left = c.file_left;
        r.fixed = c.fixed;
        r.fixed_right = c.fixed_right;
        r.fixed_left = c.fixed_left;
        EXPECT_EQ(OKD_GRA(int16_t{0}, r), 0) << c.what;
        EXPECT_NEAR(r.cover, c.cover, 1e-4) << c.what;
    }
    EXPECT_TRUE(seen().empty());
    // The protocol names the file with its sign, so a reversed cross-fall can be told from a plain
    // one.
    EXPECT_NE(protocol().find("OKD_GRA Achse 7, Querneigungsdatei -1, Station 50.0000, Abstand -4.000"),
              std::string::npos)
        << protocol();
}

TEST_F(KanalCover, CoverHeightFailuresLeaveTheHeight) {
    write("GRA00701.VLK", "KP 0 100\r\nKP 100 110\r\n");
    write("GRA00702.VLK", "KP 0 95000000\r\nKP 100 95000000\r\n");
    OKD_SATZ r;
    OKD_INI(int16_t{0}, r);
    r.axis = 7;
    r.station = 50.0;
    // A marker no calculation here would give; it must survive all three failures.
    r.cover = -1.0f;

    r.gradient = 2;
    EXPECT_EQ(OKD_GRA(int16_t{0}, r), 100) << "out of range";
    EXPECT_EQ(float{r.cover}, -1.0f);

    r.gradient = 1;
    r.distance = 3.0f;
    r.file_right = 4;  // no such cross-fall file
    // Needs a distance other than 0, since on the axis no cross-fall is looked up. This failure
    // comes back as a status only, without a message.
    const int16_t missing_fall = OKD_GRA(int16_t{0}, r);
    EXPECT_NE(missing_fall, 0);
    EXPECT_EQ(float{r.cover}, -1.0f);
    EXPECT_TRUE(seen().empty());

    script("<Enter>");
    r.gradient = 3;
    // Distance and cross-fall file 4 are still set, yet the one message names the gradient file:
    // its failure ends the calculation before the missing cross-fall matters.
    EXPECT_EQ(OKD_GRA(int16_t{0}, r), -1);
    EXPECT_EQ(float{r.cover}, -1.0f);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Datei GRA00703.VLK wurde nicht gefunden!")) << seen()[0].all();
}

}  // namespace
