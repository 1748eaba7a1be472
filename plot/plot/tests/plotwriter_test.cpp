// Writer primitives, object operations and raster objects as the records
// they leave in the current object.
#include <cmath>
#include <limits>

#include "alloc_walk.h"
#include "plotjob_fixture.h"

namespace {

using namespace plot_test;

// Every test here starts from a job opened under the name "W", whose object is number 1 and holds
// no records. A test calls the writer routines, reads the stored records back through records()
// and checks type bytes and values at fixed byte offsets. Records and protocol text pile up within
// a test, so counts are running totals and the order of calls matters. The clip window, pen and
// current object set by one call also act on the calls after it.
class PlotWriterTest : public PlotJobFixture {
  protected:
    void SetUp() override {
        PlotJobFixture::SetUp();
        start("W");
    }
    static void window(float x1, float y1, float x2, float y2) { PAUSNI(int16_t{0}, x1, y1, x2, y2); }
    // Looks the name up through mode 0 of POBTBL, which fills in the number. A nonzero status
    // becomes -1, so a test can check for absence as well as for a position.
    static int16_t object_number(const char* name) {
        int16_t n = 0, status = 0;
        char buf[8];
        velk::set_field(buf, 8, name);
        POBTBL(int16_t{0}, n, buf, 8, status);
        return status == 0 ? n : int16_t{-1};
    }
    static std::string name_of(int16_t n) {
        char buf[8];
        PLT_OBJ_NAME(buf, 8, n);
        return velk::field_string(buf, 8);
    }
};

TEST_F(PlotWriterTest, CoordinateChecks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        const char* line;  // nullptr: none
        float stored_x, stored_y;
    };
    // A value that is not finite, or positive but under 1E-10, is reported and stored as 0, while
    // the other coordinate is kept. The small negative value passes unchanged and without a
    // message.
    const Case cases[] = {
        {nan, 2.0f, " *** PPLOT: REAL-Fehler:X unzul\x84ssig", 0.0f, 2.0f},
        {1.0f, 1e-12f, " *** PPLOT: REAL-Fehler:Y <1E-10", 1.0f, 0.0f},
        {1.0f, -1e-12f, nullptr, 1.0f, -1e-12f},
        {1.0f, std::numeric_limits<float>::infinity(), " *** PPLOT: REAL-Fehler:Y unzul\x84ssig", 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The protocol grows over all cases, so only the text added after this length belongs to
        // the current call.
        const size_t before = protocol().size();
        PPLOT(c.x, c.y, int16_t{1});
        const auto recs = records();
        // A bad coordinate does not suppress the draw: the NaN case still leaves a 0x11 record.
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(recs.back()[0], 0x11);
        EXPECT_EQ(real_at(recs.back(), 3), c.stored_x);
        EXPECT_EQ(real_at(recs.back(), 7), c.stored_y);
        const std::string added = protocol().substr(before);
        if (c.line != nullptr)
            EXPECT_NE(added.find(c.line), std::string::npos) << added;
        else
            EXPECT_EQ(added, "");
    }
}

TEST_F(PlotWriterTest, ClippedMovesAndDraws) {
    window(0, 0, 10, 10);
    // The answer is a sum of side codes: 1 for left of the window, 2 for right and 8 for above.
    // That is why (20, 20) gives 2 + 8 = 10 further down.
    EXPECT_EQ(PPLOT(-5.0f, 5.0f, int16_t{0}), 1);  // outside: remembered only
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(PPLOT(5.0f, 5.0f, int16_t{1}), 0);
    auto recs = records();
    // The line from (-5, 5) to (5, 5) enters the window at x = 0, so a move to (0, 5) is stored
    // ahead of the draw.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0][0], 0x10);
    EXPECT_EQ(real_at(recs[0], 3), 0.0f);
    EXPECT_EQ(real_at(recs[0], 7), 5.0f);
    EXPECT_EQ(recs[1][0], 0x11);
    EXPECT_EQ(real_at(recs[1], 3), 5.0f);
    // Staying outside draws nothing; leaving draws to the edge.
    PPLOT(20.0f, 5.0f, int16_t{0});
    EXPECT_EQ(PPLOT(20.0f, 20.0f, int16_t{1}), 10);
    EXPECT_EQ(records().size(), 2u);
    PPLOT(5.0f, 5.0f, int16_t{0});
    EXPECT_EQ(PPLOT(5.0f, 15.0f, int16_t{1}), 8);
    recs = records();
    ASSERT_EQ(recs.size(), 4u);  // the move inside, the draw to the edge
    EXPECT_EQ(recs[3][0], 0x11);
    EXPECT_EQ(real_at(recs[3], 7), 10.0f);
    float x1, y1, x2, y2;
    PGOMIA(x1, y1, x2, y2);
    // The box follows the clipped points, not the requested ones: minimum x is 0 rather than -5,
    // and maximum y is 10 rather than 15.
    EXPECT_EQ(x1, 0.0f);
    EXPECT_EQ(y2, 10.0f);
}

// A move or draw whose record cannot be stored answers a negative status,
// never the clip code of a point that is not in the plot: with no job open,
// and with each allocation refused in turn while the object grows (a walk
// where the one refused growth loses one record and the next ones are
// stored). Every answer of 0 or more is a record read back.
TEST_F(PlotWriterTest, AMoveOrDrawThatCannotBeStoredIsItsStatus) {
    // Closes the job that SetUp opened, so the next call has no object to write to.
    ASSERT_EQ(PLFZU(), 0);
    EXPECT_LT(PPLOT(1.0f, 1.0f, int16_t{1}), 0) << "no job open";
    int answered = 0;
    plat_test::allocation_walk(
        [&] {
            (void)PLFZU();  // a file of the last step, not looked at
            start("W");
            // The walk runs this for every step, so the count must start again to match the
            // records of that step's new object.
            answered = 0;
        },
        [&] {
            int64_t failed = 0;
            // Moves and draws alternate, and with valid coordinates each successful call leaves
            // exactly one record.
            for (int i = 0; i < 3000; ++i) {
                const int16_t rc = PPLOT(static_cast<float>(i % 100), 1.0f, static_cast<int16_t>(i % 2));
                if (rc >= 0) ++answered;
                if (rc < 0) ++failed;
            }
            return failed;
        },
        [&](const plat_test::AllocStep& step, int64_t failed) {
            EXPECT_EQ(step.guarded, 0);
            // This must hold in steps with a refused allocation too: a lost record may not be
            // counted as answered, nor a stored one reported as failed.
            EXPECT_EQ(records().size(), static_cast<size_t>(answered));
            if (!step.refused) {
                EXPECT_EQ(failed, 0);
            }
        });
}

TEST_F(PlotWriterTest, PensAndLineTypes) {
    EXPECT_EQ(PLG_STF(int16_t{0}, int16_t{0}), 1);
    // Pen 256 is refused by handing the number back, and the pen read next is still 1.
    EXPECT_EQ(PSTIFT(int16_t{256}), 256);
    EXPECT_EQ(PLG_STF(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(PLG_STF(int16_t{1}, int16_t{0}), -1);
    EXPECT_EQ(PLG_STF(int16_t{1}, int16_t{7}), 0);
    // Pen 0 is accepted here, although PLG_STF in mode 1 answered -1 for it above.
    PSTIFT(int16_t{0});
    EXPECT_EQ(PLG_STF(int16_t{0}, int16_t{0}), 0);
    PSTRI(int16_t{0x1203});
    PPLOT(1.0f, 1.0f, int16_t{1});
    const auto recs = records();
    EXPECT_EQ(recs[0][1], 0);
    // Only the low byte of 0x1203 reaches the record, giving 3; the byte before it holds pen 0.
    EXPECT_EQ(recs[0][2], 3);
}

TEST_F(PlotWriterTest, ArcVisibilityTakesTheAnglesInOrder) {
    struct Case {
        float wx1, wy1, wx2, wy2;
        size_t written;  // records so far
    };
    // Only the point at angle pi lies in the first window; the second
    // window holds only the point at angle 0, which is not on the arc.
    const Case cases[] = {{-12, -1, -8, 1, 1}, {8, -1, 12, 1, 1}};
    for (const Case& c : cases) {
        window(c.wx1, c.wy1, c.wx2, c.wy2);
        PKREIS(0.0f, 0.0f, 10.0f, 5.0f, 1.0f);
        EXPECT_EQ(records().size(), c.written);
    }
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0][0], 0x21);
    // The record keeps the angles as the caller gave them, 5 before 1; the ordering serves the
    // visibility test only.
    EXPECT_EQ(real_at(recs[0], 15), 5.0f);
    EXPECT_EQ(real_at(recs[0], 19), 1.0f);
}

TEST_F(PlotWriterTest, RecordLayouts) {
    PELIPS(1, 2, 3, 4, 0.5f, 0.25f, 0.1f, 0.2f);
    PSYMB(int16_t{7}, 1, 2, 0.5f, 1.0f, 0.0f);
    PSYMB(int16_t{7}, 1, 2, 0.5f, 0.0f, 1.0f);
    PSYMB2(int16_t{7}, 1, 2, 0.5f, 0.25f, 1.0f, 0.0f);
    PGRUPP(int16_t{0});
    PGRUPP(int16_t{9});
    const float xs[] = {1, 2}, ys[] = {3, 4}, vs[] = {5, 6}, ox[] = {0, 1}, oy[] = {0, 0};
    const int16_t fl[] = {1, 2};
    int16_t n = 2;
    EXPECT_EQ(PBMPKT(int16_t{1}, xs, ys, vs, fl, ox, oy, n), 1);
    const auto recs = records();
    // One ellipse, three symbols, two group records and one record for each of the two points make
    // eight.
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_EQ(recs[0][0], 0x22);
    EXPECT_EQ(real_at(recs[0], 15), 0.1f);  // angles before the second semi-axis
    EXPECT_EQ(real_at(recs[0], 23), 4.0f);
    EXPECT_EQ(recs[1][0], 0x50);
    // Sizes are stored in hundredths, so 0.5 becomes 50, and 0.25 becomes 25 in the 0x52 record.
    EXPECT_EQ(word_at(recs[1], 5), 50);
    EXPECT_EQ(recs[2][0], 0x51);
    // A symbol turned away from (1, 0) uses the longer 0x51 form, which carries the direction as
    // integers with 1.0 stored as 16384.
    EXPECT_EQ(word_at(recs[2], 17), 16384);
    EXPECT_EQ(recs[3][0], 0x52);
    EXPECT_EQ(word_at(recs[3], 19), 25);
    EXPECT_EQ(recs[4][0], 0xa0);
    EXPECT_EQ(recs[5][0], 0xaf);
    EXPECT_EQ(recs[6][0], 0x71);
    EXPECT_EQ(recs[7][0], 0x72);
    // This is the second point's entry in ox, so the offset travels with the point.
    EXPECT_EQ(real_at(recs[7], 14), 1.0f);
}

TEST_F(PlotWriterTest, BorderPolygonIsReplacedAtTheStart) {
    const float xs[] = {0, 5, 5}, ys[] = {0, 0, 5};
    EXPECT_LT(POBRPG(xs, ys, int16_t{3}), 0);  // an empty object gets none
    EXPECT_TRUE(records().empty());
    PPLOT(1.0f, 1.0f, int16_t{1});
    EXPECT_EQ(POBRPG(xs, ys, int16_t{3}), 0);
    EXPECT_EQ(POBRPG(xs, ys, int16_t{2}), 0);
    const auto recs = records();
    // Four polygon records, the closing 0xbf and the earlier draw make six. Had the three-point
    // polygon stayed, there would be more.
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[0][0], 0xb0);
    EXPECT_EQ(real_at(recs[1], 1), 1e10f);
    // The header element counts itself: two points give 3.
    EXPECT_EQ(real_at(recs[1], 5), 3.0f);
    EXPECT_EQ(recs[3][0], 0xb8);
    EXPECT_EQ(recs[4][0], 0xbf);
    EXPECT_EQ(recs[5][0], 0x11);
}

TEST_F(PlotWriterTest, ObjectsContinueMoveAndCallAcrossFiles) {
    // An existing object continues with its records and its box.
    POBDEF(int16_t{0}, "ONE", 3, int16_t{0}, int16_t{1});
    PPLOT(2.0f, 3.0f, int16_t{1});
    POBDEF(int16_t{0}, "TWO", 3, int16_t{0}, int16_t{0});
    PPLOT(50.0f, 50.0f, int16_t{1});
    // The lower-case name finds "ONE", so names are matched without regard to case.
    POBDEF(int16_t{0}, "one", 3, int16_t{0}, int16_t{1});
    float x1, y1, x2, y2;
    PGOMIA(x1, y1, x2, y2);
    // The box comes back as ONE left it; the point (50, 50) went to TWO and must not widen it.
    EXPECT_EQ(x1, 2.0f);
    EXPECT_EQ(y2, 3.0f);
    PPLOT(4.0f, 4.0f, int16_t{1});
    EXPECT_EQ(records().size(), 2u);

    // Calls: a foreign object gets one placeholder, reused by the next call.
    int16_t status = 9;
    PLOBJD2(int16_t{0}, "A>B>OBJ1", 8, int16_t{0}, 1, 2, 1, 1, 1, 0, status);
    EXPECT_EQ(status, 0);
    const int16_t count = plotfile::object_count();
    PLOBJD2(int16_t{0}, "A>B>OBJ1", 8, int16_t{8}, 0, 0, 2, 2, 1, 0, status);
    EXPECT_EQ(plotfile::object_count(), count);
    const int16_t obj1 = PLT_OBJ_SUCH(int16_t{0}, "OBJ1", 4);
    ASSERT_GT(obj1, 0);
    // For a placeholder this is the number of the file it belongs to, here 2, whose name is built
    // from the part before the last ">".
    EXPECT_EQ(PLT_OBJ_REF2(obj1), 2);
    char file[60];
    ASSERT_EQ(FTB_NAME(file, 60, int16_t{2}), 0);
    EXPECT_EQ(velk::field_string(file, 60), "A>B.PLT");
    const auto recs = records();
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[2][0], 0x61);
    EXPECT_EQ(recs[2][10], 1);
    EXPECT_EQ(recs[3][0], 0x62);

    // The object name has nine characters while an entry holds eight, so the call is reported and
    // writes no record.
    PLOBJD2(int16_t{0}, "X>NINECHARS", 11, int16_t{0}, 0, 0, 1, 1, 1, 0, status);
    EXPECT_NE(protocol().find("*** FEHLER *** PLOBJD Syntax-Fehler>"), std::string::npos);
    EXPECT_EQ(records().size(), 4u);
    PLOBJD2(int16_t{0}, "   ", 3, int16_t{3}, 0, 0, 1, 1, 1, 0, status);
    EXPECT_EQ(status, 2);
}

TEST_F(PlotWriterTest, TableServiceMovesAndRemoves) {
    for (const char* n : {"B", "C", "D", "E"}) POBDEF(int16_t{0}, n, 1, int16_t{0}, int16_t{0});
    ASSERT_EQ(plotfile::object_count(), 5);
    EXPECT_EQ(plotfile::current_object(), 5);
    int16_t number = 2, status = 9;
    char name[8];
    velk::set_field(name, 8, "E");
    // E moves from 5 to 2, and B, C and D each shift up by one. The current object was E, so its
    // number must follow to 2.
    POBTBL(int16_t{10}, number, name, 8, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name_of(1), "W");
    EXPECT_EQ(name_of(2), "E");
    EXPECT_EQ(name_of(3), "B");
    EXPECT_EQ(name_of(5), "D");
    EXPECT_EQ(plotfile::current_object(), 2);
    // Position 9 lies beyond the five entries.
    number = 9;
    POBTBL(int16_t{1}, number, name, 8, status);
    EXPECT_EQ(status, -1);
    // A removed object keeps its memory table until the tables close.
    const int16_t table = PLT_OBJ_REF(object_number("C"));
    velk::set_field(name, 8, "C");
    POBTBL(int16_t{-10}, number, name, 8, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_number("C"), -1);
    EXPECT_EQ(MEM_TAB_LAENGE(table), 0);
}

TEST_F(PlotWriterTest, RasterObjects) {
    PPLOT(100.0f, 100.0f, int16_t{1});
    EXPECT_EQ(PLG_RAZO("Luft", 4, int16_t{1}, int16_t{77}, 1, 2, 3, 4), 0);
    EXPECT_EQ(plotfile::current_object(), 1);  // the previous object again
    // The name was passed as "Luft" and is stored in upper case.
    const int16_t n = object_number("LUFT");
    ASSERT_GT(n, 0);
    float b[4];
    PLT_OBJ_BOX(n, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[3], 4.0f);
    EXPECT_EQ(PLT_OBJ_GRAFLAG(n), 0);
    EXPECT_EQ(PLT_OBJ_TYP(n), 5);
    // Selects the raster object's table, so records() below reads its three records although
    // object 1 is still current.
    ASSERT_EQ(PLT_OBJ_FREIPOS(PLT_OBJ_REF(n)), PLT_OBJ_REF(n));
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u);
    // The text starts at the third byte, and the file name is made from the object name.
    EXPECT_EQ(std::string(recs[0].begin() + 2, recs[0].end()), "<VELK>LUFT.RAZ");
    EXPECT_EQ(word_at(recs[1], 1), 77);
    EXPECT_EQ(recs[2][0], 0xef);
    // Kept to show that the refused duplicate below leaves the existing object's records
    // untouched.
    const int32_t length = MEM_TAB_LAENGE(PLT_OBJ_REF(n));
    EXPECT_EQ(PLG_RAZO("LUFT", 4, int16_t{0}, int16_t{1}, 0, 0, 1, 1), -1);
    EXPECT_EQ(MEM_TAB_LAENGE(PLT_OBJ_REF(n)), length);

    // Made with no object current, it stays current.
    PLT_VERW_AUFZU(int16_t{-1});
    start("R", int16_t{1});
    EXPECT_EQ(PLG_RAZO("SOLO", 4, int16_t{2}, int16_t{0}, 5, 6, 7, 8), 0);
    EXPECT_EQ(plotfile::current_object(), object_number("SOLO"));
    // The third argument decides the type: 1 gave type 5 above, and 2 gives type 6.
    EXPECT_EQ(PLT_OBJ_TYP(plotfile::current_object()), 6);
}

}  // namespace
