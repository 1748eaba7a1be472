// Site-plan drawing interface: the reference point and the project record.
#include <cstring>

#include "cad_fixture.h"
#include "screen/registry.h"
#include "velk/exec_info.h"
#include "alloc_walk.h"

namespace cad_test {
namespace {

// The project box set here is 1000..1200 in x and 2000..2100 in y, so its centre is (1100, 2050).
// Drawing coordinates are site-plan coordinates less the reference point, and most numbers below
// follow from that centre.
class SitePlanTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        start(1);
        // The four doubles take 32 of the 34 bytes, in the order lowest x, lowest y, highest x,
        // highest y; the rest stays zero.
        uint8_t b[34] = {};
        velk::put_f64(b, 1000.0);
        velk::put_f64(b + 8, 2000.0);
        velk::put_f64(b + 16, 1200.0);
        velk::put_f64(b + 24, 2100.0);
        PRJKORINFO(int16_t{2}, velk::to_addr(b));
    }
    // The reference point is a record of 16 bytes, two doubles, kept under number 20200 beside the
    // section table under 20210.
    static void store_reference(double x, double y) {
        std::vector<uint8_t> r(16);
        velk::put_f64(&r[0], x);
        velk::put_f64(&r[8], y);
        records()[{2, 20200}] = r;
    }
    static std::pair<double, double> reference() {
        double x = 0, y = 0;
        LGR_XYNULL(int16_t{1}, x, y);
        return {x, y};
    }
    // A stored section table: entry 2 at (10, 10)-(30, 20), current.
    static void store_sections() {
        // The corners are four arrays of 20 floats each, so coordinate k of entry n is at 80 * k +
        // 4 * (n - 1).
        std::vector<uint8_t> t(408);
        const float e1[4] = {-100, -50, 100, 50}, e2[4] = {10, 10, 30, 20};
        for (int k = 0; k < 4; ++k) {
            velk::put_f32(&t[80 * k], e1[k]);
            velk::put_f32(&t[80 * k + 4], e2[k]);
        }
        // Entry 2 has level 1 and sibling number 1. The parent of level 1 is entry 1 and its last
        // entry is 2. These bytes must agree with each other, as a table that contradicts itself
        // is not used when read.
        t[320] = 0, t[321] = 1, t[340] = 1, t[341] = 1, t[360] = 1, t[380] = 2;
        velk::put_le16(&t[400], 2);
        velk::put_le16(&t[402], 2);
        velk::put_le16(&t[404], 1);
        records()[{2, 20210}] = t;
    }
};

TEST_F(SitePlanTest, ProjectBoxCentreWithoutStoredPoint) {
    // Counted before the site plan starts, so that the end has to give back the view object and
    // whatever else was taken in between.
    const int32_t blocks = block::heap_allocation_count();
    LGR_INI(int16_t{0});
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0}));
    // The whole view is the project box seen from its centre: 1000 - 1100 = -100 up to 1200 - 1100
    // = 100, and -50..50 in y.
    EXPECT_EQ(box(table(), 1), (std::vector<float>{-100, -50, 100, 50}));
    float gx = 0, gy = 0;
    LGR_LAG_GRA(1150.0, 2040.0, gx, gy);
    EXPECT_FLOAT_EQ(gx, 50.f);
    EXPECT_FLOAT_EQ(gy, -10.f);
    LGR_END(int16_t{0});
    // After the end the reference point is zero, though the record keeps the last one for the next
    // start.
    EXPECT_EQ(reference(), (std::pair<double, double>{0.0, 0.0}));
    const std::vector<uint8_t>& r = records()[(std::pair<int16_t, int16_t>{2, 20200})];
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(velk::get_f64(&r[0]), 1100.0);
    EXPECT_EQ(records()[(std::pair<int16_t, int16_t>{2, 20210})].size(), 408u);
    EXPECT_EQ(block::heap_allocation_count(), blocks) << "the view object is gone";
}

TEST_F(SitePlanTest, StoredPointNearTheCentreIsKept) {
    // The point is 50 away from the centre in x and still inside the project box, so it stays. The
    // stored section then needs no shift and remains current.
    store_reference(1150.0, 2050.0);
    store_sections();
    LGR_INI(int16_t{0});
    EXPECT_EQ(reference(), (std::pair<double, double>{1150.0, 2050.0}));
    EXPECT_EQ(box(table(), 2), (std::vector<float>{10, 10, 30, 20}));
    EXPECT_EQ(word(table(), 400), 2);
}

TEST_F(SitePlanTest, StoredPointFarAwayIsReplacedAndSectionsFollow) {
    // Here the point lies outside the project box, which ends at 1200, so the centre takes its
    // place.
    store_reference(1250.0, 2050.0);
    store_sections();
    LGR_INI(int16_t{0});
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0}));
    EXPECT_EQ(box(table(), 1), (std::vector<float>{-100, -50, 100, 50}));
    // The section moves by the old point less the new one: 1250 - 1100 = 150, so 10..30 becomes
    // 160..180. In site-plan terms it began at 1250 + 10 = 1260 and still does.
    EXPECT_EQ(box(table(), 2), (std::vector<float>{160, 10, 180, 20}));
    double lx = 0, ly = 0;
    LGR_GRA_LAG(160.f, 10.f, lx, ly);
    EXPECT_EQ(lx, 1260.0) << "the section keeps its place in the site plan";
    LGR_END(int16_t{0});
    EXPECT_EQ(velk::get_f64(&records()[(std::pair<int16_t, int16_t>{2, 20200})][0]), 1100.0);
}

TEST_F(SitePlanTest, ModeOneReadsNothing) {
    // Both records exist and would be accepted, so a count of 1 and the centre as reference point
    // can only mean that they weren't read.
    store_reference(1150.0, 2050.0);
    store_sections();
    LGR_INI(int16_t{1});
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0})) << "the cleared point is far from the box";
    EXPECT_EQ(word(table(), 402), 1);
    EXPECT_EQ(CADAOBJ(int16_t{-1}), 0) << "no view object";
}

TEST_F(SitePlanTest, ReferencePointCannotBeChangedFromOutside) {
    double x = 5, y = 6;
    // Mode 1 reads the point and mode 2 would set it. Both names refuse with a message box under
    // their own caption, and the values passed in stay as they are.
    LGR_XYNULL(int16_t{2}, x, y);
    LAG_XYNULL(int16_t{2}, x, y);
    const auto& boxes = plat::recorded_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "LGR_XYNULL");
    EXPECT_EQ(boxes[1].caption, "LAG_XYNULL");
    // The text is in the DOS character set, where 0x84 is the letter ä.
    EXPECT_EQ(boxes[0].text, "Bezugspunkt kann nicht ge\x84ndert werden");
    EXPECT_EQ(x, 5.0);
}

TEST_F(SitePlanTest, ViewObjectConvertsPointsAndFollowsFarSections) {
    LGR_INI(int16_t{0});
    ASSERT_EQ(CADADEF(int16_t{15}, 10.f, 10.f, 30.f, 20.f), 2);
    const int16_t object = CADAOBJ(int16_t{-1});
    ASSERT_GT(object, 0);
    // The block holds two doubles going in and, from byte 16, two floats coming out.
    uint8_t block[24] = {};
    velk::put_f64(block, 1150.0);
    velk::put_f64(block + 8, 2040.0);
    // Message 2011 converts a point, so the reference point is taken off: 1150 - 1100 = 50 and
    // 2040 - 2050 = -10. Message 2012 converts a difference, which has no origin to take off.
    POZ_CALL(int16_t{2011}, object, nullptr, block);
    EXPECT_EQ(velk::get_f32(block + 16), 50.f);
    EXPECT_EQ(velk::get_f32(block + 20), -10.f);
    POZ_CALL(int16_t{2012}, object, nullptr, block);
    EXPECT_EQ(velk::get_f32(block + 16), 1150.f) << "a difference keeps its values";

    uint8_t near[16], far[16];
    const float n[4] = {-50, -50, 50, 50}, f[4] = {300, 0, 500, 100};
    for (int i = 0; i < 4; ++i) velk::put_f32(near + 4 * i, n[i]), velk::put_f32(far + 4 * i, f[i]);
    // The near box is centred on the origin and must leave the point alone. It is sent first, so
    // that the far box is still measured from (1100, 2050).
    POZ_CALL(int16_t{9999}, object, nullptr, near);
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0}));
    POZ_CALL(int16_t{9999}, object, nullptr, far);
    // The far box has its centre at (400, 50), which is added to the old point: 1100 + 400 = 1500
    // and 2050 + 50 = 2100. Entry 2 moves the opposite way, from 10 to -390 in x and from 10 to
    // -40 in y.
    EXPECT_EQ(reference(), (std::pair<double, double>{1500.0, 2100.0}));
    EXPECT_EQ(box(table(), 2), (std::vector<float>{-390, -40, -370, -30}));
    ASSERT_FALSE(lines().empty());
    EXPECT_NE(lines().back().find("neuer Bezugspunkt"), std::string::npos);
    LGR_END(int16_t{0});
    EXPECT_EQ(velk::get_f64(&records()[(std::pair<int16_t, int16_t>{2, 20200})][0]), 1500.0);
}

TEST_F(SitePlanTest, ExtentOfAnUnknownSymbolIsAUnitSquare) {
    double b[4];
    // A symbol that isn't known counts as a square of side 1 centred on its point. Scaled by 2 in
    // both directions it reaches from -1 to 1.
    EXPECT_EQ(LGR_SYMIMA(int16_t{77}, 0.0, 0.0, 2.f, 2.f, 1.f, 0.f, b), 1);
    EXPECT_EQ(b[0], -1.0);
    EXPECT_EQ(b[1], -1.0);
    EXPECT_EQ(b[2], 1.0);
    EXPECT_EQ(b[3], 1.0);
    // The last two numbers before the result are the cosine and sine of the turn. With 0 and 1 the
    // height 4 lies along x, giving 1000 - 2 and 1000 + 2, and the width 2 along y, giving 2000 -
    // 1.
    EXPECT_EQ(LGR_SYMIMA(int16_t{77}, 1000.0, 2000.0, 2.f, 4.f, 0.f, 1.f, b), 1);
    EXPECT_EQ(b[0], 998.0) << "turned by 90 degrees the height lies along x";
    EXPECT_EQ(b[2], 1002.0);
    EXPECT_EQ(b[1], 1999.0);
}

// The least a handler has to do: it answers the size message with the bare header and everything
// else with 0, so its object has no data of its own.
int32_t plain_handler(const int16_t& message, void*, void*, void*) {
    return message == screen::kPozMsgSize ? static_cast<int32_t>(sizeof(screen::PozHeader)) : 0;
}

TEST_F(SitePlanTest, EndAfterTheWindowClosedLeavesOtherObjectsAlone) {
    LGR_INI(int16_t{0});
    const int16_t view_object = CADAOBJ(int16_t{-1});
    ASSERT_GT(view_object, 0);
    // The order matters: closing the session first frees the view object's handle, and the object
    // made next may be given the same number. The end that follows must not delete by a handle it
    // no longer owns.
    CAD_END(int16_t{0});
    const PozHandler h = plain_handler;
    const int16_t zero = 0, size = sizeof(screen::PozHeader);
    const int16_t other = POZ_NEU(zero, h, zero, zero, size);
    ASSERT_GT(other, 0);
    LGR_END(int16_t{0});
    velk::addr32_t record = 0;
    EXPECT_GE(POZ_ZEIG(other, record), 0);
    EXPECT_NE(record, 0u) << "the object that may have taken the old handle lives on";
}

TEST_F(SitePlanTest, TemporaryContextAndBack) {
    LGR_TEND(int16_t{0});  // none active: nothing
    LGR_INI(int16_t{0});
    // The temporary box has its centre at (5050, 5050), which becomes the reference point until
    // LGR_TEND brings the former one back.
    LGR_TINI(int16_t{0}, 5000.0, 5000.0, 5100.0, 5100.0);
    EXPECT_EQ(reference(), (std::pair<double, double>{5050.0, 5050.0}));
    EXPECT_EQ(redraws(), 1);
    double box4[4];
    LGR_MIMA(box4);
    EXPECT_EQ(box4[1], 5000.0);
    EXPECT_EQ(box4[3], 5100.0);
    // The point's x of 5200 is beyond the box's edge at 5100 while its y is within, so the answer
    // is the code for that one side.
    EXPECT_EQ(LGR_KTEST(5200.0, 5050.0), 2);
    LGR_TEND(int16_t{0});
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0}));
    LGR_END(int16_t{0});
}

}  // namespace
}  // namespace cad_test

namespace cad_test {
namespace {

// A site-plan window made fresh for each step (the main window already gave
// up the view), so that every step's deactivation is its first.
class SitePlanWindow : public SitePlanTest {
  protected:
    // The new window becomes the active graphics window, so the one that was active has to put its
    // view and sections aside.
    static int16_t open_window(int16_t top) {
        const velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&host_routine));
        return CADFNEU(int16_t{1}, top, int16_t{5}, int16_t{10}, int16_t{20}, int16_t{49}, int16_t{0}, int16_t{16},
                       routine);
    }
};

// The sections of a site-plan window are kept while another graphics window
// is active, whichever allocation is refused on the way: the end stores the
// table the window had, never an empty one over the project's.
TEST_F(SitePlanWindow, ARefusedAllocationWhileAnotherWindowIsActiveLosesNoSections) {
    // Kept outside the preparation so that each step can close the window of the step before, and
    // the checks can compare with it.
    int16_t plan = 0;
    int windows = 0;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            if (plan > 0) CADFZU(int16_t{0}, plan);
            records().clear();
            store_reference(1150.0, 2050.0);
            store_sections();
            // Counted after the old window is closed and before the new one opens, so the number
            // leaves the site-plan window out.
            windows = screen::window_count();
            plan = open_window(int16_t{2});
            ASSERT_GT(plan, 0);
            // The site plan is started while its own window is active, so the sections belong to
            // that window and not to the main one.
            LGR_INI(int16_t{0});
            ASSERT_EQ(box(table(), 2), (std::vector<float>{10, 10, 30, 20}));
        },
        [&] {
            // Opening the second window is where the sections are put aside, and a refusal may
            // make it fail. Only a window that was really opened is closed again, and the end then
            // stores the table.
            const int16_t second = open_window(int16_t{15});
            if (second > 0) CADFZU(int16_t{0}, second);
            LGR_END(int16_t{0});
            return int64_t{second};
        },
        [&](const plat_test::AllocStep&, int64_t) {
            // This holds whether the second window opened or not, so the result of the step isn't
            // looked at.
            EXPECT_EQ(CADINFO(int16_t{10}), plan) << "the site-plan window is active again";
            EXPECT_EQ(screen::window_count(), windows + 1) << "only the site-plan window is left";
            const std::vector<uint8_t>& t = records()[(std::pair<int16_t, int16_t>{2, 20210})];
            ASSERT_EQ(t.size(), 408u);
            EXPECT_EQ(box(t, 2), (std::vector<float>{10, 10, 30, 20}));
            EXPECT_EQ(word(t, 400), 2) << "the stored current section";
            EXPECT_EQ(word(t, 402), 2) << "the stored count";
        });
    EXPECT_GT(calls, 0);
    if (plan > 0) CADFZU(int16_t{0}, plan);
}

// Reads and writes of the project records that fail as the project file's
// would (a read error, a write error).
int16_t unreadable(int16_t kind, int16_t record, void* buffer, int16_t length) {
    // Only the reference point and the section table fail; the other records are read as usual, so
    // the session itself can work normally.
    if (kind == 2 && (record == 20200 || record == 20210)) return -310;
    return read_record(kind, record, buffer, length);
}
int16_t unwritable(int16_t, int16_t, const void*, int16_t) { return -310; }

// A stored reference point or section table that could not be read is not
// written over at the end, even when the point moved away from it.
TEST_F(SitePlanTest, RecordsThatCouldNotBeReadAreNotWrittenOver) {
    store_reference(1250.0, 2050.0);
    store_sections();
    // A copy of all the records, so the comparison at the end also finds one that was added or
    // removed.
    const Records before = records();
    cad::set_config_hooks(unreadable, write_record);
    LGR_INI(int16_t{0});
    // The stored point would have been replaced by the centre as well, so this value alone doesn't
    // show the failed read; the unchanged records after the end do.
    EXPECT_EQ(reference(), (std::pair<double, double>{1100.0, 2050.0})) << "the session works from the box";
    LGR_END(int16_t{0});
    EXPECT_EQ(records(), before);
    EXPECT_TRUE(plat::recorded_boxes().empty());

    // Read again, they are stored again.
    cad::set_config_hooks(read_record, write_record);
    LGR_INI(int16_t{0});
    LGR_END(int16_t{0});
    // With the reads working again the far point 1250 gives way to the centre 1100, and this time
    // the new point is stored.
    EXPECT_EQ(velk::get_f64(&records()[(std::pair<int16_t, int16_t>{2, 20200})][0]), 1100.0);
}

// A section table or reference point the project file does not take is
// told, at the end and before a temporary context.
TEST_F(SitePlanTest, ViewRecordsNotStoredAreTold) {
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "LGR_TINI" : "LGR_END");
        plat::clear_recorded_boxes();
        cad::set_config_hooks(read_record, write_record);
        LGR_INI(int16_t{0});
        // The writer is exchanged only after the start, so the records were read properly and the
        // end or the temporary context really tries to store them.
        cad::set_config_hooks(read_record, unwritable);
        if (temporary)
            LGR_TINI(int16_t{0}, 5000.0, 5000.0, 5100.0, 5100.0);
        else
            LGR_END(int16_t{0});
        const auto& boxes = plat::recorded_boxes();
        // Two records are refused, but the user gets one message for both.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Ausschnitte und Bezugspunkt des Lageplans k\x94nnen nicht gespeichert werden!");
        // Stores must work again before the clean-up, which ends the temporary context first and
        // then the site plan, so that the next pass starts without either.
        cad::set_config_hooks(read_record, write_record);
        if (temporary) LGR_TEND(int16_t{0});
        LGR_END(int16_t{0});
    }
}

}  // namespace
}  // namespace cad_test
