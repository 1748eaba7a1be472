// Drawing margins: the margin table, sheet fitting, fold marks and sheet
// sizes.
#include "block/stb.h"
#include "filesys/hooks.h"
#include "plot/margins.h"
#include "plotjob_fixture.h"
#include "alloc_walk.h"

namespace {

using namespace plot_test;

#pragma pack(push, 1)
// Checks the drawing margins kept in RAENDER.STB, from the table lookup to the finished sheet.
// Most tests build records with margin, store them with table, find one by name through PLR_SUCH
// or open an instance through PLR_AUF, and then ask PLR_RECH for sizes by message number. The
// fixture works in PROJ so that a project table and a system table in the sibling folder VELK can
// exist together. The fold mark and sheet size routines are called directly and need no table. The
// packed struct mirrors the stored record byte for byte.
struct Margin {
    char name[10];
    char description[40];
    // Starts at byte 50. Index 0 is the left margin, 9 and 10 are the minimum width and height, 11
    // and 12 the width and height steps.
    float lengths[13];  // margins, free spaces, stamp, minimum sizes, steps
    int16_t reserved, fold, pen_inner, pen_outer;
    char reserved2[16];
};
#pragma pack(pop)
// 10 + 40 + 13 * 4 + 4 * 2 + 16 = 126, the record length given to STB_NEU. Without packing the
// floats would move to byte 52 and the record would grow to 128.
static_assert(sizeof(Margin) == 126);

class PlotMarginTest : public PlotJobFixture {
  protected:
    // A project folder whose sibling VELK is the system folder.
    void SetUp() override {
        // Must come first: it enters the temporary folder in which PROJ is then created.
        PlotJobFixture::SetUp();
        std::filesystem::create_directory("PROJ");
        std::filesystem::current_path("PROJ");
        filesys::reset_state();
    }
    void TearDown() override {
        filesys::reset_state();
        PlotJobFixture::TearDown();
    }
    // RAENDER.STB with the given margins and appendix version.
    static void table(std::initializer_list<Margin> margins, int16_t version = 701) {
        const int16_t h =
            STB_NEU(int16_t{1}, "RAENDER.STB", 11, int16_t{126}, int16_t{2}, int16_t{10}, int16_t{0}, int16_t{32});
        ASSERT_GT(h, 0);
        // Sixteen words fill the 32 appendix bytes declared above; the version is the first and
        // the rest are zero.
        int16_t appendix[16] = {version};
        ASSERT_GE(STB_AHSHR(h, velk::to_addr(appendix)), 0);
        // Record numbers follow the names, not the order of this list: SYSONLY stored before BOTH
        // is still found as number 2.
        for (Margin m : margins) ASSERT_GE(STB_SHR(h, int16_t{0}, velk::to_addr(&m)), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // The drawing width is the sheet width less sum, so 42.0 with a sum of 5.0 leaves 37.0. The
    // other margins stay zero.
    static Margin margin(const char* name, float minimum_width, float step, float sum, int16_t fold = 0) {
        Margin m{};
        velk::set_field(m.name, 10, name);
        velk::set_field(m.description, 40, "test");
        m.lengths[0] = sum;  // the left margin carries the whole sum
        m.lengths[9] = minimum_width;
        m.lengths[10] = 29.7f;
        m.lengths[11] = step;
        m.lengths[12] = step;
        m.fold = fold;
        m.pen_inner = 2;
        m.pen_outer = 1;
        return m;
    }
};

TEST_F(PlotMarginTest, TableErrors) {
    // No table exists yet, neither in PROJ nor in VELK, which is a different status from an
    // unknown name (-601) or a wrong version (-603).
    EXPECT_EQ(PLR_SUCH("A3", 2), -602);
    table({margin("A3", 42.0f, 10.0f, 5.0f)}, 700);
    EXPECT_EQ(PLR_SUCH("A3", 2), -603);
    // Removes the version 700 table so that the next one starts from nothing.
    std::filesystem::remove("RAENDER.STB");
    table({margin("A3", 42.0f, 10.0f, 5.0f)});
    EXPECT_EQ(PLR_SUCH("A3", 2), 1);
    EXPECT_EQ(PLR_SUCH("A4", 2), -601);
    EXPECT_EQ(PLR_INFO(int16_t{100}, int16_t{0}), 1);
}

TEST_F(PlotMarginTest, ProjectTableBeforeTheSystemTable) {
    std::filesystem::create_directory("../VELK");
    std::filesystem::current_path("../VELK");
    table({margin("SYSONLY", 30.0f, 0.0f, 1.0f), margin("BOTH", 30.0f, 0.0f, 1.0f)});
    std::filesystem::current_path("../PROJ");
    EXPECT_EQ(PLR_SUCH("SYSONLY", 7), 2);  // after BOTH
    table({margin("BOTH", 50.0f, 0.0f, 1.0f)});
    // A project table replaces the system table as a whole: a name missing from it is not looked
    // up in VELK.
    EXPECT_EQ(PLR_SUCH("SYSONLY", 7), -601);
    const int16_t h = PLR_AUF(int16_t{0}, "BOTH", 4);
    ASSERT_GT(h, 0);
    float w = 0, ht = 0;
    PLR_RECH(int16_t{1010}, h, w, ht);
    // 50 comes from the project's BOTH; the system record of that name has 30.
    EXPECT_EQ(w, 50.0f);
    POZ_LOE(h);
}

TEST_F(PlotMarginTest, SheetFitsTheDrawingInSteps) {
    table({margin("STEP", 42.0f, 10.0f, 5.0f), margin("FIX", 42.0f, 0.0f, 5.0f), margin("FREE", 42.0f, 0.1f, 5.0f)});
    struct Case {
        const char* name;
        float drawing;
        int16_t status;
        float sheet;
    };
    // The sheet needed is the drawing plus 5. For STEP, 50 needs 55, which is 13 over the minimum
    // of 42 and rounds up to two steps of 10. 57.05 needs 62.05, two steps and 0.05, and that
    // small remainder adds no third step. FIX has step 0 and cannot grow, so 37 just fits and 50
    // is refused.
    const Case cases[] = {
        {"STEP", 50.0f, 0, 62.0f},    // excess 13 becomes 20
        {"STEP", 30.0f, 0, 42.0f},    // no excess
        {"STEP", 57.05f, 0, 62.05f},  // a remainder up to 0.1 stays
        {"FIX", 50.0f, -611, 42.0f}, {"FIX", 37.0f, 0, 42.0f}, {"FREE", 50.0f, 0, 55.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.drawing));
        const int16_t h = PLR_AUF(int16_t{0}, c.name, static_cast<int32_t>(std::strlen(c.name)));
        ASSERT_GT(h, 0);
        float a = c.drawing, b = 10.0f;
        // Message 1001 takes the drawing size from a and b; message 1010 then overwrites both with
        // the sheet size. After a refusal with -611 the sheet can still be asked for and has its
        // minimum width.
        EXPECT_EQ(PLR_RECH(int16_t{1001}, h, a, b), c.status);
        EXPECT_EQ(PLR_RECH(int16_t{1010}, h, a, b), 0);
        EXPECT_NEAR(a, c.sheet, 1e-4);
        POZ_LOE(h);
    }
}

// Memory refused anywhere in a lookup, in opening an instance or in loading
// another record answers the routine's failure status itself: the table is
// closed again, no instance is left behind and the table keeps its records.
TEST_F(PlotMarginTest, RefusedMemoryIsAnsweredAsAFailure) {
    table({margin("FIRST", 42.0f, 10.0f, 5.0f), margin("STEP", 42.0f, 10.0f, 5.0f)});
    const std::string before = file("RAENDER.STB");
    // Byte 8e is Ä in code page 437. sizeof also counts the closing zero, so 9 is passed here.
    const char instance[] = "-R\x8eNDER-";
    const auto no_guard_of = [](const plat_test::AllocStep& step, const char* routine) {
        // A guard that caught something on the way may belong to another routine, but the tested
        // one must turn the refusal into its own status. Without a catch in this step the name is
        // not looked at.
        if (step.guarded > 0) {
            EXPECT_STRNE(velk::guard_last_routine(), routine);
        }
    };
    plat_test::allocation_walk([] {}, [] { return int64_t{PLR_SUCH("STEP", 4)}; },
                               [&](const plat_test::AllocStep& step, int64_t found) {
                                   no_guard_of(step, "PLR_SUCH");
                                   if (!step.refused) {
                                       EXPECT_EQ(found, 2);
                                   }
                                   // FIRST is record 1, so a result of 1 would be the wrong margin
                                   // and 0 would be neither a find nor a failure.
                                   EXPECT_TRUE(found == 2 || found < 0) << found;
                               });
    plat_test::allocation_walk([] {}, [] { return int64_t{PLR_AUF(int16_t{0}, "STEP", 4)}; },
                               [&](const plat_test::AllocStep& step, int64_t h) {
                                   no_guard_of(step, "PLR_AUF");
                                   // A handle may come back even from a step with a refusal; it
                                   // must then be fully usable, and it is released before the
                                   // check for leftovers below.
                                   if (h > 0) {
                                       float w = 0, ht = 0;
                                       EXPECT_EQ(PLR_RECH(int16_t{1010}, static_cast<int16_t>(h), w, ht), 0);
                                       EXPECT_FLOAT_EQ(w, 42.0f);
                                       POZ_LOE(static_cast<int16_t>(h));
                                   } else {
                                       EXPECT_TRUE(step.refused);
                                       EXPECT_LT(h, 0);
                                   }
                                   EXPECT_EQ(POZ_HAND(int16_t{0}, instance, sizeof instance, int16_t{0}), 0);
                               });
    const int16_t h = PLR_AUF(int16_t{0}, "STEP", 4);
    ASSERT_GT(h, 0);
    plat_test::allocation_walk([] {},
                               [h] {
                                   // Record 1 is FIRST, while the instance was opened on STEP, so
                                   // the call really has to load another record.
                                   int16_t number = 1;
                                   return int64_t{POZ_CALL(int16_t{1040}, h, &number, nullptr)};
                               },
                               [&](const plat_test::AllocStep& step, int64_t rc) {
                                   no_guard_of(step, "POZ_CALL");
                                   if (!step.refused) {
                                       EXPECT_EQ(rc, 0);
                                   }
                                   EXPECT_LE(rc, 0);
                               });
    // Released after the walk because its steps share this one instance.
    POZ_LOE(h);
    EXPECT_EQ(file("RAENDER.STB"), before);
}

// Message 1040 loads another record of the table into the instance named
// "-RÄNDER-": sheet size, sums and drawing size follow it.
TEST_F(PlotMarginTest, MessageLoadsARecordIntoTheInstance) {
    table({margin("A3", 42.0f, 0.0f, 5.0f), margin("A4", 29.7f, 0.0f, 2.0f)});
    const int16_t h = PLR_AUF(int16_t{0}, "A3", 2);
    ASSERT_GT(h, 0);
    int16_t number = PLR_SUCH("A4", 2);
    ASSERT_EQ(number, 2);
    const char name[] = "-R\x8eNDER-";
    // Addresses the instance by name instead of by handle; the sizes read through h below show
    // that both reach the same one.
    EXPECT_EQ(POZ_NCALL(int16_t{1040}, name, 8, &number, nullptr), 0);
    float w = 0, ht = 0;
    EXPECT_EQ(PLR_RECH(int16_t{1010}, h, w, ht), 0);
    EXPECT_FLOAT_EQ(w, 29.7f);
    EXPECT_FLOAT_EQ(ht, 29.7f);
    float dw = 0, dh = 0;
    EXPECT_EQ(PLR_RECH(int16_t{1014}, h, dw, dh), 0);
    // The sheet of 29.7 less A4's margin sum of 2.0.
    EXPECT_FLOAT_EQ(dw, 27.7f);
    number = 7;  // no such record: the instance stays as it was
    // Loading must fail before it changes the instance, whose width is still A4's afterwards.
    EXPECT_LT(POZ_CALL(int16_t{1040}, h, &number, nullptr), 0);
    EXPECT_EQ(PLR_RECH(int16_t{1010}, h, w, ht), 0);
    EXPECT_FLOAT_EQ(w, 29.7f);
    POZ_LOE(h);
}

TEST_F(PlotMarginTest, FoldMarkDistances) {
    struct Case {
        int type;
        double width;
        std::vector<double> distances;
    };
    // Distances run from mark to mark, the first from the edge, and the last panel is not listed.
    // 59.4 has marks at 21.0 and 40.2 with 19.2 left over; 60.0 ends its marks at 41.0 with 19.0
    // left. Types 1 and 2 differ in whether the two 0.5 steps follow or precede the 19.0.
    const Case cases[] = {
        {1, 21.0, {}},
        {1, 59.4, {21.0, 19.2}},
        {1, 60.0, {21.0, 19.0, 0.5, 0.5}},
        {2, 60.0, {21.0, 0.5, 0.5, 19.0}},
        {3, 30.0, {2.5 + 4.5, 4.5}},
    };
    for (const Case& c : cases) {
        const std::vector<double> d = plot::fold_distances(c.type, c.width);
        ASSERT_EQ(d.size(), c.distances.size()) << c.type << " " << c.width;
        for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], c.distances[i], 1e-9) << c.width << " " << i;
    }
}

TEST_F(PlotMarginTest, MarginDrawnIntoThePlot) {
    table({margin("A2", 59.4f, 0.0f, 2.0f, int16_t{1})});
    // The margin is drawn into the current object of this job, where records finds it without the
    // job being closed.
    start("M");
    const int16_t h = PLR_AUF(int16_t{0}, "A2", 2);
    ASSERT_GT(h, 0);
    ASSERT_EQ(PLR_PLOT(int16_t{0}, h, int16_t{0}), 0);
    // Bottom fold ticks at 21.0 and 40.2 from the left edge.
    std::vector<float> ticks;
    const auto recs = records();
    // A tick is a move (0x10) to y = 0 followed by a line (0x11) with the same x; x is at byte 3
    // and y at byte 7 of a record.
    for (size_t i = 1; i < recs.size(); ++i)
        if (recs[i][0] == 0x11 && recs[i - 1][0] == 0x10 && real_at(recs[i - 1], 7) == 0.0f &&
            real_at(recs[i], 3) == real_at(recs[i - 1], 3))
            ticks.push_back(real_at(recs[i], 3));
    // Stops before the indexing below; it also requires that no side of a frame passes the filter.
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0], 21.0f, 1e-4);
    EXPECT_NEAR(ticks[1], 40.2f, 1e-4);
}

TEST_F(PlotMarginTest, SheetSizes) {
    float w = 0, h = 0;
    BLATGR(20.0f, 20.0f, w, h);
    // 21 plus two panels of 18.5 gives 58, the width for a small drawing.
    EXPECT_NEAR(w, 21.0f + 2 * 18.5f, 1e-4);
    EXPECT_NEAR(h, 29.7f, 1e-4);
    BLATGR(80.0f, 40.0f, w, h);  // one double packet and a rest of 22
    EXPECT_NEAR(w, 80.0f, 1e-4);
    // Heights go in quarters of 29.7: five give 37.125, too low for 40, so six give 44.55.
    EXPECT_NEAR(h, 6 * 7.425f, 1e-4);
    BLATGR(65.0f, 40.0f, w, h);  // a rest between 0.5 and 10 becomes 10
    // 65 is 7 over the 58 of one double packet; the rest of 7 is raised to 10.
    EXPECT_NEAR(w, 68.0f, 1e-4);
    BDINGR(30.0f, 40.0f, w, h);
    // 30 is just over the 29.7 of the next smaller sheet, so the width goes to 42.
    EXPECT_NEAR(w, 42.0f, 1e-4);
    EXPECT_NEAR(h, 59.4f, 1e-4);
    BDINGR(10.0f, 10.0f, w, h);
    EXPECT_NEAR(w, 21.0f, 1e-4);
}

// A drawing of exactly a DIN A size gets that sheet, a drawing a little
// larger the next one, in either direction.
TEST_F(PlotMarginTest, ExactDinSizesKeepTheirSheet) {
    const float sheets[][2] = {{21.0f, 29.7f}, {29.7f, 42.0f},  {42.0f, 59.4f},
                               {59.4f, 84.0f}, {84.0f, 118.8f}, {118.8f, 168.0f}};
    const size_t n = sizeof sheets / sizeof sheets[0];
    for (size_t i = 0; i < n; ++i) {
        const float sw = sheets[i][0], sl = sheets[i][1];
        float s = 0, l = 0;
        BDINGR(sw, sl, s, l);
        // Compared exactly, since the sheet must equal the drawing's own size to the last bit.
        EXPECT_EQ(s, sw) << "exact " << i;
        EXPECT_EQ(l, sl) << "exact " << i;
        // The largest sheet has no successor in the list to compare with.
        if (i + 1 == n) continue;
        // 0.01 on one side is enough to leave the sheet: 21.01 by 29.7 gets the width 29.7, and
        // 21.0 by 29.71 gets the length 42.0.
        const float wider = sw + 0.01f, longer = sl + 0.01f;
        BDINGR(wider, sl, s, l);
        EXPECT_EQ(s, sheets[i + 1][0]) << "wider " << i;
        BDINGR(sw, longer, s, l);
        EXPECT_EQ(l, sheets[i + 1][1]) << "longer " << i;
    }
}

}  // namespace
