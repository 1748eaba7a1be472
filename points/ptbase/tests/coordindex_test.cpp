/*
 * Checks the coordinate index by its return codes, the hits its searches report and the bytes it
 * leaves in velkx.pkf. A typical test opens the index, adds points through the fixture and reads
 * them back with the stepping or nearest search; tests of the file layout close the index before
 * they read the file. Fixed cases cover splitting, limits, removal, moves and damage. Generated
 * point sets then compare bulk loading with single inserts, and windows and nearest queries with a
 * plain scan. Record numbers start at 1, since a nearest search answers 0 when it finds nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "coord_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "rounds.h"

namespace ptbase_test {
namespace {

using CoordIndexTest = CoordTest;

// Every record the stepping search reports, without filters.
std::vector<int32_t> all_records() {
    std::vector<int32_t> out;
    // Mode 1 starts the search. PKFLES takes mode by reference and turns it to stepping itself, so
    // the loop must pass the same variable on and never set it back.
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t rec = 0;
    while (PKFLES(mode, x, y, flags, code, rec) == 0) out.push_back(rec);
    // Hits come in the order of the tree, not of the records; sorting lets callers compare against
    // a plain ascending list. The loop ends at any nonzero result, so a failed search shows up as
    // missing records.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(CoordIndexTest, FirstPointBuildsNodesDownToALevelNineLeaf) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(0.0, 0.0, 7, 3, 1), 0);
    ASSERT_EQ(close_index(), 0);
    const std::string f = read_file("velkx.pkf");
    ASSERT_EQ(f.size(), 8192u);
    EXPECT_EQ(f.substr(0, 2), "PF");
    EXPECT_EQ(le16_at(f, 2), 7100);
    EXPECT_EQ(le32_at(f, 4), 2);     // blocks
    EXPECT_EQ(le32_at(f, 8), 0);     // no free page
    // Cells are 16 bytes and the first node is at 48, so eight nodes take 48 to 175 and the next
    // free cell is at 176.
    EXPECT_EQ(le32_at(f, 12), 176);  // the free cells after the eight nodes
    EXPECT_EQ(le32_at(f, 16), 32);
    EXPECT_EQ(le32_at(f, 32 + 8), 48);  // root
    // Levels 1 to 8 at 48, 64 .. 160: each has one child, the next level.
    for (int level = 1; level <= 8; ++level) {
        // The cell offset counts from the start of the file: level 1 gives 32 + 16 = 48, level 8
        // gives 32 + 128 = 160.
        const size_t cell = 32 + 16 * level;
        int children = 0;
        int32_t child = 0;
        for (int q = 0; q < 4; ++q) {
            if (le32_at(f, cell + 4 * q) != 0) {
                ++children;
                child = le32_at(f, cell + 4 * q);
            }
        }
        EXPECT_EQ(children, 1) << "level " << level;
        // The sign of a child tells its kind: a positive value is the file offset of another node,
        // a negative one the negated offset of a leaf page. Here -4096 means the page at byte
        // 4096.
        EXPECT_EQ(child, level < 8 ? static_cast<int32_t>(cell + 16) : -4096) << "level " << level;
    }
    // The leaf: one entry, origin the lower left corner of its level-9 square
    // (2^28 is a multiple of the square's side 2^22).
    EXPECT_EQ(f.substr(4096, 2), "PK");
    // The count includes the page's own 16-byte head as a slot, so one entry gives 2. A page of
    // 4096 bytes has 256 slots and thus room for 255 entries.
    EXPECT_EQ(le16_at(f, 4098), 2);
    // Origins are counted from the tree's lower edge at -4194304 m in steps of 1/64 m: 4194304 *
    // 64 = 2^28 stands for coordinate 0. The square's side of 2^22 steps is 65,536 m.
    EXPECT_EQ(le32_at(f, 4096 + 8), 1 << 28);
    EXPECT_EQ(le32_at(f, 4096 + 12), 1 << 28);
    EXPECT_EQ(le32_at(f, 4096 + 16), 7);
    EXPECT_EQ(le16_at(f, 4096 + 20), 3);
    EXPECT_EQ(le16_at(f, 4096 + 22), 1);
    EXPECT_EQ(le32_at(f, 4096 + 24), 0);
}

TEST_F(CoordIndexTest, AtMost255PointsShareTheSmallestCell) {
    ASSERT_EQ(open_index(), 0);
    for (int32_t i = 1; i <= 255; ++i) ASSERT_EQ(add(100.0, 200.0, i), 0) << i;
    // All these points lie at one spot, so no further split could separate them. The insert has to
    // refuse the point instead of dividing without end.
    EXPECT_EQ(add(100.0, 200.0, 256), -15);
    EXPECT_EQ(add(100.01, 200.0, 257), -15);  // the same 1/32 m cell
    EXPECT_EQ(add(100.0625, 200.0, 258), 0);  // the next cell
    std::vector<int32_t> want;
    for (int32_t i = 1; i <= 255; ++i) want.push_back(i);
    want.push_back(258);
    EXPECT_EQ(all_records(), want);
}

TEST_F(CoordIndexTest, ASplitGivesPagesOnlyToQuadrantsWithPoints) {
    // The level-9 square from (0, 0) spans 65,536 m: 255 points in its lower
    // left quarter, then one in its upper right quarter.
    ASSERT_EQ(open_index(), 0);
    // The last of these points lies at 2540 m, well below the quarter's edge at 32,768 m. They
    // fill the page exactly, so the next insert into this square must split it.
    for (int32_t i = 0; i < 255; ++i) ASSERT_EQ(add(i * 10.0, i * 10.0, i + 1), 0);
    ASSERT_EQ(add(40000.0, 40000.0, 256), 0);
    std::vector<int32_t> want;
    for (int32_t i = 1; i <= 256; ++i) want.push_back(i);
    EXPECT_EQ(all_records(), want);
    ASSERT_EQ(close_index(), 0);
    const std::string f = read_file("velkx.pkf");
    EXPECT_EQ(le32_at(f, 4), 3);           // block 0, the old page and one new page
    const int32_t node = le32_at(f, 160);  // level 8 now points to the level-9 node
    // Checked before the value serves as an offset: a negative one would still name a page, and
    // the cast to size_t would turn it into a huge index.
    ASSERT_GT(node, 0);
    EXPECT_EQ(le32_at(f, static_cast<size_t>(node)), -4096);
    EXPECT_EQ(le32_at(f, static_cast<size_t>(node) + 4), 0);
    EXPECT_EQ(le32_at(f, static_cast<size_t>(node) + 8), 0);
    // Slot 0 is the lower left quadrant and slot 3 the upper right one. The full page stays at
    // 4096 for the 255 points, the new page at 8192 takes the single point, and the two empty
    // quadrants stay 0.
    EXPECT_EQ(le32_at(f, static_cast<size_t>(node) + 12), -8192);
    EXPECT_EQ(le16_at(f, 4096 + 2), 256);
    EXPECT_EQ(le16_at(f, 8192 + 2), 2);
    // The new page holds the upper right quadrant, yet its origin is still the corner of the whole
    // level-9 square; code that reads entries must not derive the origin from the quadrant.
    EXPECT_EQ(le32_at(f, 8192 + 8), 1 << 28);  // the split keeps the origin
}

TEST_F(CoordIndexTest, RefusesPositionsOutsideTheTree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x, y;
        int16_t result;
    } cases[] = {
        {12582800.0, 0.0, 0},        {12582800.001, 0.0, -17}, {0.0, 12582800.001, -17},
        {-4194300.0, -4194300.0, 0}, {-4194304.0, 0.0, 0},  // the tree's lower edge
        {-4194304.001, 0.0, -17},                           // below the tree's square
        {-12582800.0, 0.0, -17},     {nan, 0.0, -17},
    };
    ASSERT_EQ(open_index(), 0);
    int32_t rec = 1;
    // The record number advances for refused points too, so the accepted ones are records 1, 4 and
    // 5.
    for (const auto& c : cases) EXPECT_EQ(add(c.x, c.y, rec++), c.result) << c.x << " " << c.y;
    EXPECT_EQ(all_records().size(), 3u);
}

TEST_F(CoordIndexTest, PositionsReadBackRoundedDownBelowOneStep) {
    ASSERT_EQ(open_index(), 0);
    const double xs[] = {1234.56789, -4194299.99999, 12582799.99999, 0.00001};
    int32_t rec = 1;
    // Dividing by 3 keeps y inside the tree even for the largest x: -12582799.99999 / 3 is about
    // -4194266.7, just above the lower edge at -4194304. It also gives y values that are no
    // multiple of the step.
    for (double x : xs) ASSERT_EQ(add(x, -x / 3, rec++), 0);
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t r = 0;
    while (PKFLES(mode, x, y, flags, code, r) == 0) {
        const double want_x = xs[r - 1], want_y = -xs[r - 1] / 3;
        EXPECT_LE(x, want_x);
        // The index keeps positions in steps of 1/16384 m and rounds towards the lower edge, for
        // negative values as well. The value read back may therefore equal the given one or lie
        // below it by less than one step.
        EXPECT_GT(x, want_x - 1.0 / 16384);
        EXPECT_LE(y, want_y);
        EXPECT_GT(y, want_y - 1.0 / 16384);
    }
}

TEST_F(CoordIndexTest, RemovingTheLastEntriesFreesPagesAndNodesForReuse) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(10.0, 10.0, 1), 0);
    ASSERT_EQ(add(500000.0, 500000.0, 2), 0);  // another level-9 square
    // Shares the leaf of record 1, so removing it later takes an entry out of a page that stays in
    // use, while removing record 2 empties its page.
    ASSERT_EQ(add(11.0, 10.0, 3), 0);
    EXPECT_EQ(PKF_DEL(500000.0, 500000.0, 2), 0);
    EXPECT_EQ(PKF_DEL(500000.0, 500000.0, 2), -300);
    EXPECT_EQ(PKF_DEL(11.0, 10.0, 3), 0);
    EXPECT_EQ(all_records(), std::vector<int32_t>{1});
    ASSERT_EQ(add(500000.0, 500000.0, 4), 0);  // builds its nodes again from freed cells
    EXPECT_EQ(all_records(), (std::vector<int32_t>{1, 4}));
    ASSERT_EQ(close_index(), 0);
    const std::string f = read_file("velkx.pkf");
    // Without reuse of the freed page, record 4 would have needed a third page and the count would
    // be 4.
    EXPECT_EQ(le32_at(f, 4), 3);  // block 0 and two pages: nothing grew
    EXPECT_EQ(f.size(), 3u * 4096);
}

TEST_F(CoordIndexTest, RemovingTheOnlyPointOfTheStoreEmptiesTheFile) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(10.0, 10.0, 1), 0);
    // The store's count is kept in step by hand, as no point is really stored: 1 while the last
    // point is removed, 0 when the index is closed.
    set_points(1);
    EXPECT_EQ(PKF_DEL(10.0, 10.0, 1), 0);
    set_points(0);
    ASSERT_EQ(close_index(), 0);
    const std::string f = read_file("velkx.pkf");
    EXPECT_EQ(f.size(), 4096u);
    EXPECT_EQ(le32_at(f, 32 + 8), 0);  // empty tree
}

TEST_F(CoordIndexTest, MovesKeepCodeAndFlagsAndAFailedMoveAsksForARebuild) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(100.0, 100.0, 1, 44, 5), 0);
    // The first target stays in the same level-9 square, the second lies in a distant one, the
    // third leads back. All are multiples of 1/16384, so they can be compared exactly after
    // reading back.
    const struct { double x, y; } targets[] = {{100.5, 100.25}, {900000.0, 10.0}, {100.0, 100.0}};
    double fx = 100.0, fy = 100.0;
    for (const auto& t : targets) {
        ASSERT_EQ(PKF_MOVE(fx, fy, 1, t.x, t.y, 0), 0);
        // Set anew for each target, because the search writes the distance it found back into the
        // radius.
        float r = 0.001f;
        // Makes the point the current hit, which PKFSUK reads below; without a hit PKFSUK has
        // nothing to report.
        ASSERT_EQ(PKFKSU(t.x, t.y, r, 0), 1);
        double x = 0, y = 0;
        int16_t code = 0, flags = 0;
        int32_t rec = 0;
        ASSERT_EQ(PKFSUK(x, y, code, flags, rec), 0);
        EXPECT_EQ(x, t.x);
        EXPECT_EQ(y, t.y);
        EXPECT_EQ(code, 44);
        EXPECT_EQ(flags, 5);
        fx = t.x;
        fy = t.y;
    }
    EXPECT_EQ(sflg() & ptbase::kRebuildCoordIndex, 0);
    EXPECT_EQ(PKF_MOVE(700000.0, 1.0, 1, 2.0, 2.0, 0), -300);  // not where the caller says
    EXPECT_NE(sflg() & ptbase::kRebuildCoordIndex, 0);
    set_points(1000);
    ptbase::HD hd{};
    PKS_HD_LES(2, hd);
    // Clears the mark left by the failed move above, so that the next check proves the second
    // failure sets it by itself.
    hd.sflg = 0;
    PKS_HD_SHR(2, hd);
    EXPECT_EQ(PKF_MOVE(100.0, 100.0, 1, 2.0e7, 2.0, 0), -300);  // cannot be indexed there
    EXPECT_NE(sflg() & ptbase::kRebuildCoordIndex, 0);
    // The update finds record 1 at its old place, which shows that the refused move did not take
    // the entry out.
    EXPECT_EQ(PKF_UPD(100.0, 100.0, 1, 9), 0);
    EXPECT_EQ(PKF_UPD(100.0, 100.0, 2, 9), -300);
    set_points(0);
    EXPECT_EQ(PKF_MOVE(100.0, 100.0, 1, 3.0, 3.0, 0), -300);
}

TEST_F(CoordIndexTest, ADamagedIndexIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(10.0, 10.0, 1), 0);
    ASSERT_EQ(PKF_DEFEKT(1), 0);
    EXPECT_EQ(PKF_DEFEKT(3), -1);
    ASSERT_EQ(close_index(), 0);
    const std::string damaged = read_file("velkx.pkf");
    // The damage mark replaces the 7100 that a sound index has in this field, and it is what makes
    // the next open fail.
    EXPECT_EQ(le16_at(damaged, 2), -99);
    EXPECT_EQ(open_index(2), -9);
    EXPECT_EQ(read_file("velkx.pkf"), damaged);
    // Not an index at all: refused, never cut.
    write_file("velkx.pkf", std::string(10000, 'x'));
    // Mode 0 creates a missing file, as the end of this test shows, but must not overwrite an
    // existing one it does not recognise. The 10000 bytes are no whole number of blocks, so a cut
    // to block size would show in the length.
    EXPECT_EQ(open_index(0), -9);
    EXPECT_EQ(read_file("velkx.pkf").size(), 10000u);
    // Missing: mode 2 does not create it.
    std::filesystem::remove("velkx.pkf");
    EXPECT_EQ(open_index(2), -9);
    EXPECT_FALSE(std::filesystem::exists("velkx.pkf"));
    EXPECT_EQ(open_index(0), 0);
}

TEST_F(CoordIndexTest, APageClaimingTooManySlotsMarksTheIndexDamaged) {
    ASSERT_EQ(open_index(), 0);
    ASSERT_EQ(add(10.0, 10.0, 1), 0);
    ASSERT_EQ(close_index(), 0);
    std::string f = read_file("velkx.pkf");
    // Low byte first: 0x012C is 300, above the 256 slots that fit into a page.
    f[4098] = 0x2C;  // 300 slots
    f[4099] = 0x01;
    write_file("velkx.pkf", f);
    // Opening succeeds because the header is still sound; the bad count is noticed only when a
    // search reaches the page. The mark then gets into the file by the time the index is closed.
    ASSERT_EQ(open_index(2), 0);
    int16_t mode = 1, flags = 0, code = 0;
    double x = 0, y = 0;
    int32_t rec = 0;
    EXPECT_EQ(PKFLES(mode, x, y, flags, code, rec), -2);
    EXPECT_EQ(PKMUSTER(0, 1), -7);
    ASSERT_EQ(close_index(), 0);
    EXPECT_EQ(le16_at(read_file("velkx.pkf"), 2), -99);
}

TEST_F(CoordIndexTest, RefusedPointIsShownWithItsPosition) {
    // Static because the writer lambda captures nothing, and so that the string still exists if
    // the writer is called after this test.
    static std::string shown;
    ptbase::set_coord_message_writer(
        [](const char* text, int32_t len) { shown.assign(text, static_cast<size_t>(len)); });
    EXPECT_EQ(ptbase::coord_position_text(12.5, -0.25), "(12.5000,-0.2500)");
    EXPECT_EQ(ptbase::coord_position_text(0.5, 123456.78), "(0.5000,123456.7800)");
    ASSERT_EQ(open_index(), 0);
    for (int32_t i = 1; i <= 255; ++i) ASSERT_EQ(add(1.0, 2.0, i), 0);
    const int16_t quiet = 0, loud = 2;
    EXPECT_EQ(PKFNEU(quiet, 1.0, 2.0, 0, 0, 300), -15);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(PKFNEU(loud, 1.0, 2.0, 0, 0, 301), -15);
    EXPECT_EQ(shown, "(1.0000,2.0000)");
}

// Random points, uniform and in clusters, on a 1/1024 m grid (held exactly
// by the index); windows whose edges pass through points; nearest queries
// in empty areas as well as on points. Each answer is checked against a
// scan of all points.
struct Pt {
    double x, y;
};

std::vector<Pt> make_points(bool clustered, std::mt19937& rng) {
    // The bulk load test takes the first 6000 points of each set, so the count must not fall below
    // that.
    const int kCount = velk_test::rounds(20000, 100000);
    std::vector<Pt> pts;
    pts.reserve(kCount);
    std::uniform_int_distribution<int64_t> grid(0, int64_t{200000} * 1024);
    // Rounds cluster points down to the grid. A grid step is 16 steps of the index, so stored and
    // computed positions agree exactly and the scans need no tolerance.
    auto snap = [](double v) { return std::floor(v * 1024.0) / 1024.0; };
    if (!clustered) {
        for (int i = 0; i < kCount; ++i)
            pts.push_back({static_cast<double>(grid(rng)) / 1024.0, static_cast<double>(grid(rng)) / 1024.0});
        return pts;
    }
    std::vector<Pt> centres;
    for (int i = 0; i < 12; ++i)
        centres.push_back({static_cast<double>(grid(rng)) / 1024.0, static_cast<double>(grid(rng)) / 1024.0});
    std::normal_distribution<double> spread(0.0, 40.0);
    std::uniform_int_distribution<size_t> pick(0, centres.size() - 1);
    for (int i = 0; i < kCount; ++i) {
        const Pt& c = centres[pick(rng)];
        pts.push_back({snap(c.x + spread(rng)), snap(c.y + spread(rng))});
    }
    return pts;
}

// The same points, uniform and in clusters, one after the other and each
// far from the one before it: loaded in bulk (with a cache large or small)
// the file has the bytes of single inserts, and every point is found.
TEST_F(CoordIndexTest, ABulkLoadWritesTheBytesOfSingleInserts) {
    std::mt19937 rng(99);
    std::vector<Pt> pts = make_points(false, rng);
    const std::vector<Pt> clusters = make_points(true, rng);
    pts.resize(6000);
    pts.insert(pts.end(), clusters.begin(), clusters.begin() + 6000);
    // Neighbouring inserts now hit distant leaves, which makes a small cache give up and reload
    // its blocks again and again.
    std::shuffle(pts.begin(), pts.end(), rng);
    set_points(static_cast<int32_t>(pts.size()));
    auto build = [&](bool bulk, uint32_t block_bytes, uint32_t blocks, std::string& bytes) {
        std::remove("velkx.pkf");
        ptbase::set_bulk_limits(block_bytes, blocks);
        ptbase::set_bulk_mode(bulk);
        const int16_t opened = open_index();
        // Bulk mode is needed only while the index opens. It is switched off before the result is
        // checked, so a failed open cannot leave it on for later tests.
        ptbase::set_bulk_mode(false);
        ASSERT_EQ(opened, 0);
        for (size_t i = 0; i < pts.size(); ++i)
            ASSERT_EQ(add(pts[i].x, pts[i].y, static_cast<int32_t>(i + 1), static_cast<int16_t>(i % 50)), 0) << i;
        ASSERT_EQ(close_index(), 0);
        ptbase::set_bulk_limits(0, 0);
        bytes = read_file("velkx.pkf");
    };
    std::string single, bulk, small;
    // A build that failed leaves its index open for TearDown to close: the
    // next one is not opened over it.
    build(false, 0, 0, single);
    // A failed ASSERT inside the lambda only leaves the lambda, so the test itself has to stop
    // here.
    if (HasFatalFailure()) return;
    build(true, 0, 0, bulk);
    if (HasFatalFailure()) return;
    build(true, 4096, 6, small);
    if (HasFatalFailure()) return;
    // Compared as a plain truth value: EXPECT_EQ would print both binary files on a mismatch.
    EXPECT_TRUE(bulk == single);
    EXPECT_TRUE(small == single);
    ASSERT_EQ(open_index(2), 0);
    for (size_t i = 0; i < pts.size(); i += 97) {
        // The window shrinks to a single point; since edges belong to the window, the point must
        // still be found. Others may share its position, hence the search through the hits instead
        // of an exact match.
        ASSERT_EQ(PKFAUS(pts[i].x, pts[i].y, pts[i].x, pts[i].y), 0);
        std::vector<int32_t> got;
        int16_t mode = 1 | 32, flags = 0, code = 0;
        double x = 0, y = 0;
        int32_t rec = 0;
        while (PKFLES(mode, x, y, flags, code, rec) == 0) got.push_back(rec);
        EXPECT_NE(std::find(got.begin(), got.end(), static_cast<int32_t>(i + 1)), got.end()) << i;
    }
}

class CoordPropertyTest : public CoordTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CoordPropertyTest, WindowAndNearestAgreeWithAScan) {
    std::mt19937 rng(GetParam() ? 4711 : 815);
    const std::vector<Pt> pts = make_points(GetParam(), rng);
    set_points(static_cast<int32_t>(pts.size()));
    ASSERT_EQ(open_index(), 0);
    for (size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(add(pts[i].x, pts[i].y, static_cast<int32_t>(i + 1)), 0) << i;
    ASSERT_EQ(close_index(), 0);
    // Opened again so that the searches work on what was written to the file, not on the state
    // left by the inserts.
    ASSERT_EQ(open_index(2), 0);

    std::uniform_int_distribution<size_t> any(0, pts.size() - 1);
    std::uniform_real_distribution<double> span(0.0, 300.0);
    for (int round = 0; round < 60; ++round) {
        // Two points give the window's edges, so points lie on them.
        const Pt& a = pts[any(rng)];
        const double w = span(rng), h = span(rng);
        const Pt& b = pts[any(rng)];
        // Odd rounds put a on the lower edge, even rounds b on the upper one. Every third round
        // takes b.x as right edge; if it lies left of a.x the window is empty, and both scan and
        // search must give nothing.
        const double xmin = a.x, ymin = round % 2 ? a.y : b.y - h;
        const double xmax = round % 3 ? a.x + w : b.x, ymax = round % 2 ? a.y + h : b.y;
        std::vector<int32_t> want;
        for (size_t i = 0; i < pts.size(); ++i)
            if (xmin <= pts[i].x && pts[i].x <= xmax && ymin <= pts[i].y && pts[i].y <= ymax)
                want.push_back(static_cast<int32_t>(i + 1));
        ASSERT_EQ(PKFAUS(xmin, ymin, xmax, ymax), 0);
        std::vector<int32_t> got;
        int16_t mode = 1 | 32, flags = 0, code = 0;
        double x = 0, y = 0;
        int32_t rec = 0;
        int16_t r;
        while ((r = PKFLES(mode, x, y, flags, code, rec)) == 0) got.push_back(rec);
        // 9 is the regular end of a search. Without this check an error code would end the loop
        // just as quietly.
        ASSERT_EQ(r, 9);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << "window " << round;
    }
    std::uniform_real_distribution<double> anywhere(-1000.0, 201000.0);
    for (int round = 0; round < 300; ++round) {
        // Rounds take turns: on a point (distance 0), on the column of a point, and anywhere up to
        // 1000 m outside the area.
        Pt q = round % 3 == 0 ? pts[any(rng)] : Pt{anywhere(rng), anywhere(rng)};
        if (round % 3 == 1) q.x = pts[any(rng)].x;  // on a point's column
        double best = std::numeric_limits<double>::infinity();
        int ties = 0;
        for (const Pt& p : pts) {
            const double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (d < best) {
                best = d;
                ties = 1;
            } else if (d == best) {
                ++ties;
            }
        }
        // Larger than any distance that occurs here, about 284 km across the area, so a point must
        // always be found.
        float r = 1.0e6f;
        const int32_t found = PKFKSU(q.x, q.y, r, 0);
        ASSERT_GT(found, 0) << "round " << round;
        const Pt& p = pts[static_cast<size_t>(found - 1)];
        // Distances are compared, not records, since several points may be equally near. Both
        // sides use the same formula on the same values, so exact equality holds.
        ASSERT_EQ((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y), best) << "round " << round;
        EXPECT_FLOAT_EQ(r, static_cast<float>(std::sqrt(best)));
        // Within a radius below the nearest distance nothing is found.
        if (best > 1e-6) {
            // Half the nearest distance must find nothing. Queries on a point are left out,
            // because at distance 0 there is no smaller radius to try.
            float small = static_cast<float>(std::sqrt(best) * 0.5);
            ASSERT_EQ(PKFKSU(q.x, q.y, small, 0), 0);
        }
        (void)ties;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, CoordPropertyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Clustered" : "Uniform"; });

}  // namespace
}  // namespace ptbase_test
