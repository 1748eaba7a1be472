// Point access of the site plan: by reference, writing position and code
// back, and the walk over the view selection; drawing points with their
// colours and label lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../points/ptbase/tests/pdb_fixture.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "ptbase/coordindex.h"
#include "sitelib/files.h"
#include "sitelib/pointdraw.h"
#include "sitelib/points.h"
#include "sitelib/codes.h"
#include "sitelib/colours.h"
#include "sitelib/settings.h"
#include "velk/exec_info.h"

using namespace ptbase_test;

namespace {

class SitePoints : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        ASSERT_EQ(open_db(), 0);
    }
    // A point with a code, a height and a remark.
    static int32_t add_point(const char* number, double e, double n, int16_t code) {
        ptbase::PKT_SATZ p = point(number, e, n, 12.5);
        p.code = code;
        std::memcpy(p.remark, "Grenzstein  ", 12);
        const int16_t db = 0;
        return PDB_PNEU(db, int16_t{0x0131}, p);
    }
    struct Got {
        int16_t status = -99;
        int32_t reference = -1;
        double e = -1, n = -1;
        int16_t code = -1;
    };
    static Got get(int16_t mode, int32_t reference = 0) {
        Got g;
        g.reference = reference;
        HPKT32(mode, g.reference, g.e, g.n, g.code, g.status);
        return g;
    }
};

TEST_F(SitePoints, ReadsAPointByReference) {
    const int32_t r = add_point("10", 100.5, 200.25, 34);
    for (int16_t mode : {0, 32}) {  // bit value 32 changes nothing
        const Got g = get(mode, r);
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.e, 100.5);
        EXPECT_EQ(g.n, 200.25);
        EXPECT_EQ(g.code, 34);
        EXPECT_EQ(g.reference, r);
    }
    const Got missing = get(0, r + 50);
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.e, -1);  // left as they were
    EXPECT_EQ(missing.n, -1);
    EXPECT_EQ(missing.code, -1);
}

TEST_F(SitePoints, WritesPositionAndCodeBackKeepingTheRest) {
    const int32_t r = add_point("11", 1, 2, 5);
    int32_t reference = r;
    double e = 3.5, n = 4.5;
    int16_t code = 77, status = -1;
    HPKT32(int16_t{11}, reference, e, n, code, status);
    ASSERT_EQ(status, 0);
    const Got g = get(0, r);
    EXPECT_EQ(g.e, 3.5);
    EXPECT_EQ(g.n, 4.5);
    EXPECT_EQ(g.code, 77);
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, r, p), 0);
    EXPECT_EQ(std::string(p.number, 2), "11");
    EXPECT_EQ(p.height, 12.5);
    EXPECT_EQ(std::string(p.remark, 12), "Grenzstein  ");

    // A point that cannot be read is not written.
    reference = r + 40;
    HPKT32(int16_t{11}, reference, e, n, code, status);
    EXPECT_NE(status, 0);
}

TEST_F(SitePoints, WalksThePointsOfTheViewSelection) {
    const int32_t a = add_point("1", 10, 10, 1), b = add_point("2", 20, 20, 2);
    add_point("3", 500, 500, 3);
    ASSERT_EQ(PKFAUS(0.0, 0.0, 100.0, 100.0), 0);
    std::vector<int32_t> seen;
    Got g = get(1);
    for (int guard = 0; g.status == 0 && guard < 10; ++guard) {
        seen.push_back(g.reference);
        EXPECT_EQ(g.code, g.reference == a ? 1 : 2);
        g = get(2);
    }
    EXPECT_EQ(g.status, 9);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{a, b}));
}

TEST_F(SitePoints, WithoutADatabaseNothingIsRead) {
    const int32_t r = add_point("4", 1, 1, 1);
    ASSERT_EQ(close_db(), 0);
    EXPECT_NE(get(0, r).status, 0);
    EXPECT_NE(get(1).status, 0);
    EXPECT_NE(get(5).status, 0);  // no such mode
}

}  // namespace

// ---- drawing points, recorded in a 600 x 600 view of (0, 0)-(60, 60) ----

namespace {

struct Label {
    std::string text;
    double x, y;
};
std::vector<Label>& seen_labels() {
    static std::vector<Label> l;
    return l;
}

class PointDrawing : public SitePoints {
  protected:
    void SetUp() override {
        SitePoints::SetUp();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        sitelib::store_reset();
        int16_t size = 10;  // as at a session start
        LAG_PBEZ(int16_t{2}, int16_t{1}, size);
        seen_labels().clear();
        sitelib::set_label_observer([](const char* text, int32_t length, double x, double y) {
            seen_labels().push_back({std::string(text, static_cast<size_t>(length)), x, y});
        });
    }
    void TearDown() override {
        sitelib::set_label_observer(nullptr);
        velk::runinfo::project().flags = 0;
        sitelib::store_reset();
        gfxkit::reset();
        SitePoints::TearDown();
    }
    static void general(int16_t flags) { LAG_GFLAG(int16_t{2}, flags); }
    static void mark(int32_t reference) { PKFLG(int16_t{12}, reference, int16_t{1}); }
    static int16_t display(int16_t index) {
        int16_t v = -1;
        LAG_PDISP(int16_t{1}, index, v);
        return v;
    }
};

// The view selection follows the view: the points of the current view are
// read, those outside it are not, and a new view selects its own.
TEST_F(PointDrawing, TheViewSelectionIsTheCurrentView) {
    const int32_t a = add_point("1", 10, 10, 1), b = add_point("2", 50, 55, 2);
    const int32_t far = add_point("3", 500, 500, 3);
    const auto selected = [] {
        std::vector<int32_t> refs;
        Got g = get(1);
        for (int guard = 0; g.status == 0 && guard < 10; ++guard, g = get(2)) refs.push_back(g.reference);
        std::sort(refs.begin(), refs.end());
        return refs;
    };
    HPKAUS();
    EXPECT_EQ(selected(), (std::vector<int32_t>{a, b}));
    GRFAUS(int16_t{0}, 450.f, 450.f, 550.f, 550.f);
    HPKAUS();
    EXPECT_EQ(selected(), (std::vector<int32_t>{far}));
}

TEST_F(PointDrawing, UnmarkedPointIsErasedWhileOnlyMarkedOnesAreShown) {
    const int32_t unmarked = add_point("1", 10, 10, 3), marked = add_point("2", 20, 20, 3);
    mark(marked);
    general(1);  // points shown, only the marked ones
    PKTDIS(unmarked, int16_t{1});
    EXPECT_EQ(GRATTS(int16_t{1}), 0);
    PKTDIS(marked, int16_t{1});
    EXPECT_EQ(GRATTS(int16_t{1}), display(3));
    general(1 | 2);  // all points
    PKTDIS(unmarked, int16_t{1});
    EXPECT_EQ(GRATTS(int16_t{1}), display(2));
    PKTDIS(marked, int16_t{0});
    EXPECT_EQ(GRATTS(int16_t{1}), 0);
}

TEST_F(PointDrawing, LabelLinesInTheirOrderOneStepApart) {
    const int32_t p = add_point("7", 30, 30, 12);
    mark(p);
    general(1 | 2 | 4);
    int16_t bits = 5;  // number and height
    LAG_PBEZ(int16_t{2}, int16_t{2}, bits);
    PKTALL(int16_t{1});
    ASSERT_EQ(seen_labels().size(), 2u);
    EXPECT_NE(seen_labels()[0].text.find('7'), std::string::npos);
    EXPECT_NE(seen_labels()[1].text.find("12.500"), std::string::npos) << seen_labels()[1].text;
    EXPECT_EQ(seen_labels()[1].text.find("12.5000"), std::string::npos);
    const double step = 1.5 * PIXFAY(int16_t{10});
    EXPECT_NEAR(seen_labels()[0].y, 30.0, 1e-6);
    EXPECT_NEAR(seen_labels()[0].y - seen_labels()[1].y, step, 1e-4);
    EXPECT_NEAR(seen_labels()[0].x, 30.0 + PIXFAK(int16_t{10}), 1e-4);

    // Project flag 2: the height with four decimals.
    seen_labels().clear();
    velk::runinfo::project().flags = 4;
    PKT_ZEICHXY(int16_t{1}, p, 0.0, 0.0, int16_t{1});
    ASSERT_EQ(seen_labels().size(), 2u);
    EXPECT_NE(seen_labels()[1].text.find("12.5000"), std::string::npos) << seen_labels()[1].text;

    // An unmarked point gets no labels in the redraw; labels off: none.
    seen_labels().clear();
    general(1 | 2);
    PKTALL(int16_t{1});
    EXPECT_TRUE(seen_labels().empty());
}

// The label formats are not texts of the code tables: another text base
// leaves them as they are.
TEST_F(PointDrawing, LabelFormatsKeepTheirNumbersUnderAnotherTextBase) {
    const int32_t p = add_point("7", 30, 30, 12);
    mark(p);
    general(1 | 2 | 4);
    int16_t bits = 5;  // number and height
    LAG_PBEZ(int16_t{2}, int16_t{2}, bits);
    KOD_PTXNR(int16_t{4000});
    PKTALL(int16_t{1});
    KOD_PTXNR(int16_t{3000});
    ASSERT_EQ(seen_labels().size(), 2u);
    EXPECT_NE(seen_labels()[1].text.find("12.500"), std::string::npos) << seen_labels()[1].text;
}

}  // namespace

namespace {

// The colours of FARBS and the point display are the data store's.
TEST_F(PointDrawing, ColoursComeFromTheStoreSettings) {
    FARBS(int16_t{1});
    EXPECT_EQ(GRATTS(int16_t{1}), 4);
    int16_t colour = 9;
    LAG_FARBS(int16_t{2}, int16_t{3}, colour);
    FARBS(int16_t{3});
    EXPECT_EQ(GRATTS(int16_t{1}), 9);
    FARBS(int16_t{6});  // no such entry: the colour stays
    EXPECT_EQ(GRATTS(int16_t{1}), 9);
    const int32_t p = add_point("3", 15, 15, 3);
    general(1 | 2);
    int16_t normal = 11;
    LAG_PDISP(int16_t{2}, int16_t{2}, normal);
    PKTDIS(p, int16_t{1});
    EXPECT_EQ(GRATTS(int16_t{1}), 11);
}

}  // namespace
