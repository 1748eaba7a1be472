// Manhole marks on a headless CAD view of 10 pixels per metre showing
// (0, 0) to (40, 40); the manholes' points come from a point database of
// the test's folder.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "gfxkit/gfxkit.h"
#include "kanal/lookup.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "ptbase/store.h"
#include "runtime/fmtio.h"
#include "test_dir.h"

namespace {

// What the recorder saw since the last clearing. Both members grow together, so colours[0] exists
// whenever lines is above 0.
struct Drawn {
    size_t lines = 0;
    std::vector<uint8_t> colours;
};

// Kept as a static because the recorder is a plain function and has no object to store its results
// in.
Drawn& drawn() {
    static Drawn d;
    return d;
}

// Counts only calls of kind P and keeps the first attribute byte as the colour; all other kinds
// are ignored.
void keep(char kind, const int32_t*, int, const uint8_t* attr) {
    if (kind != 'P') return;
    ++drawn().lines;
    drawn().colours.push_back(attr[0]);
}

// Builds a drawing view and a small point database, lets SCHACHT mark manholes and judges it by
// the recorded lines, the colour handed back and the limits of the view.
class KanalManholeMark : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        // Old points and lookups are dropped before the database is opened, so nothing from an
        // earlier test can answer for a manhole.
        forget_points();
        kanal::lookup_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        // 400 pixels across 40 metres give the 10 pixels per metre.
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 40.f, 40.f);
        LGR_INI(int16_t{0});
        drawn() = Drawn{};
        cad::set_draw_recorder(keep);
        ASSERT_EQ(rt::open(rt::kProtocolUnit, tmp_.path() + "/protocol.txt"), 0);
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        // S1 lies in the middle of the view, S2 well outside its 0 to 40 range; the tests rely on
        // both positions.
        add("S1", 20.0, 20.0);
        add("S2", 100.0, 60.0);
    }
    void TearDown() override {
        // The recorder goes first, so nothing drawn while closing down reaches it.
        cad::set_draw_recorder(nullptr);
        rt::close(rt::kProtocolUnit);
        LGR_END(int16_t{0});
        forget_points();
        kanal::lookup_reset();
        block::blocks_reset();
        gfxkit::reset();
        std::filesystem::current_path(old_cwd_);
        CadTest::TearDown();
    }
    // Clears only the point database side. A position remembered by the marking routine survives
    // this, which the last test depends on.
    static void forget_points() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    static void add(const char* number, double e, double n) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        // The number field is filled with blanks, not ended by a zero; the number must fit into
        // it.
        std::memset(p.number, ' ', sizeof p.number);
        std::memcpy(p.number, number, std::strlen(number));
        p.easting = e;
        p.northing = n;
        ASSERT_GT(PDB_PNEU(int16_t{0}, int16_t{0x0131}, p), 0) << number;
    }
    // Marks the manhole; the colour as handed back.
    static int16_t mark(const char* name, int16_t colour) {
        // Names may have at most 16 characters, as the copy below is not limited.
        char n[16];
        std::memset(n, ' ', sizeof n);
        std::memcpy(n, name, std::strlen(name));
        // Cleared right before the call, so the counts belong to this mark alone.
        drawn() = Drawn{};
        // SCHACHT changes the colour through its parameter; the local copy carries the new value
        // out.
        SCHACHT(n, sizeof n, colour);
        return colour;
    }
    static std::vector<double> view() {
        // Order is smallest x, smallest y, largest x, largest y, so the centre in x is the mean of
        // entries 0 and 2.
        double box[4] = {};
        LGR_MIMA(box);
        return {box[0], box[1], box[2], box[3]};
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_cwd_;
};

TEST_F(KanalManholeMark, InsideTheView) {
    // Small letters and blanks in the name do not matter: this finds the point stored as S1.
    EXPECT_EQ(mark(" s 1", 71), 71);
    ASSERT_GT(drawn().lines, 0u);
    const uint8_t marked = drawn().colours[0];
    for (const uint8_t c : drawn().colours) EXPECT_EQ(c, marked);
    // Colour -1 wipes the mark in the background colour and hands 0 back.
    EXPECT_EQ(mark("S1", -1), 0);
    ASSERT_GT(drawn().lines, 0u);
    EXPECT_NE(drawn().colours[0], marked);
    for (const uint8_t c : drawn().colours) EXPECT_EQ(c, drawn().colours[0]);
    // A manhole without a point: nothing.
    EXPECT_EQ(mark("S9", 71), 71);
    EXPECT_EQ(drawn().lines, 0u);
}

TEST_F(KanalManholeMark, OutsideTheView) {
    const std::vector<double> before = view();
    EXPECT_EQ(mark("S2", 0), 0);
    EXPECT_EQ(drawn().lines, 0u) << "colour 0 leaves a manhole outside alone";
    // The view must not move either.
    EXPECT_EQ(view(), before);
}

TEST_F(KanalManholeMark, OutsideTheViewOfTheCadScreen) {
    start(1);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The present limits are read and passed on to CADINI, so the CAD screen starts with the same
    // section.
    GRMIMA(x1, y1, x2, y2);
    CADINI(int16_t{1}, x1, y1, x2, y2);
    const std::vector<double> before = view();
    // Another colour moves the view so that the manhole lies in its centre.
    EXPECT_EQ(mark("S2", 71), 71);
    const std::vector<double> after = view();
    EXPECT_NEAR((after[0] + after[2]) / 2, 100.0, 0.01) << before[0] << " " << before[2];
    EXPECT_NEAR((after[1] + after[3]) / 2, 60.0, 0.01) << before[1] << " " << before[3];
    // An unchanged width shows that the view was shifted, not zoomed.
    EXPECT_NEAR(after[2] - after[0], before[2] - before[0], 0.01);
    EXPECT_GT(drawn().lines, 0u);
}

TEST_F(KanalManholeMark, SameManholeAgainReadsNoPoint) {
    EXPECT_EQ(mark("S1", 71), 71);
    const size_t first = drawn().lines;
    // The database gone, the stored position still marks it.
    forget_points();
    EXPECT_EQ(mark("S1", 71), 71);
    EXPECT_EQ(drawn().lines, first);
    // S2 was not marked before in this test, so it would need the database: the colour comes back
    // unchanged and nothing is drawn.
    EXPECT_EQ(mark("S2", 71), 71);
    EXPECT_EQ(drawn().lines, 0u);
}

}  // namespace
