// The construction display list: numbering and compaction, settings,
// connected points, coincident figures and their display flags, and what the
// drawing leaves in the back buffer of the headless window.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "../../../cad/tests/cad_fixture.h"
#include "alloc_walk.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "gfxkit/gfxkit.h"
#include "test_dir.h"
#include "velk/le.h"

namespace {

class KonTest : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        alnbase::reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 10, y = 10, w = 200, h = 100, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 100.f);
        LGR_INI(int16_t{0});
    }
    void TearDown() override {
        LGR_END(int16_t{0});
        alnbase::reset();
        gfxkit::reset();
        CadTest::TearDown();
    }
    static std::vector<uint8_t> buffer() { return plat::display_back_buffer().pixels; }
    static int16_t slot_number(int16_t slot) {
        int16_t n = slot;
        uint8_t h[14];
        return KON_LES(int16_t{0}, n, h) > 0 ? n : int16_t{-1};
    }
    static int16_t point(double e, double n, bool connected = false, int16_t symbol = 3, int8_t size = 8) {
        const uint8_t c = connected ? 1 : 0;
        return KON_PUNKT(int16_t{0}, symbol, size, c, e, n);
    }
    static int flags(int16_t number) { return alnbase::kon_flags(number); }
};

TEST_F(KonTest, NumbersSlotsAndCompaction) {
    EXPECT_EQ(KON_LINIE(int16_t{0}, 10.0, 10.0, 50.0, 10.0), 1);
    EXPECT_EQ(KON_LINIE(int16_t{0}, 10.0, 20.0, 50.0, 20.0), 2);
    EXPECT_EQ(KON_LINIE(int16_t{0}, 10.0, 30.0, 50.0, 30.0), 3);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, int16_t{2}), 0);
    EXPECT_EQ(slot_number(1), 1);
    EXPECT_EQ(slot_number(2), 3);  // moved forward, number kept
    EXPECT_EQ(slot_number(3), -1);
    EXPECT_EQ(KON_LINIE(int16_t{0}, 10.0, 40.0, 50.0, 40.0), 4);
    EXPECT_EQ(slot_number(3), 4);
    int16_t n = 4;
    EXPECT_EQ(KON_LES(int16_t{5}, n, nullptr), 3);
    // Replacing a number that is not there adds a new element.
    EXPECT_EQ(KON_LINIE(int16_t{9}, 1.0, 1.0, 2.0, 2.0), 5);
    // Reading in slot order, forwards and back.
    uint8_t h[14];
    n = 0;
    EXPECT_EQ(KON_LES(int16_t{1}, n, h), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(KON_LES(int16_t{2}, n, h), 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(KON_LES(int16_t{4}, n, h), 4);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(KON_LES(int16_t{3}, n, h), 3);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(KON_LES(int16_t{7}, n, h), -2);
    // Emptied: the files close and numbering starts again.
    EXPECT_EQ(KON_LOSCH(int16_t{3}, int16_t{0}), 0);
    n = 1;
    EXPECT_EQ(KON_LES(int16_t{1}, n, h), -9);
    EXPECT_EQ(KON_LINIE(int16_t{0}, 10.0, 10.0, 50.0, 10.0), 1);
}

TEST_F(KonTest, GroupsColoursAndSettings) {
    EXPECT_EQ(KON_FRGRNR(), -32767);
    EXPECT_EQ(KON_FRGRNR(), -32766);
    int16_t last = 0;
    for (int i = 0; i < 32765; ++i) last = KON_FRGRNR();
    EXPECT_EQ(last, -1);
    EXPECT_EQ(KON_FRGRNR(), 1);  // 0 is skipped
    int16_t c1 = 3, c2 = -1;
    KON_FARBEN(int16_t{1}, c1, c2);
    uint8_t h[14];
    KON_KPF(h);
    EXPECT_EQ(velk::get_le16(&h[6]), 0x8000);
    c1 = c2 = 0;
    KON_FARBEN(int16_t{0}, c1, c2);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, -1);
    int16_t w = 2, s = -1;
    KON_GRATTR(int16_t{1}, w, s);
    w = s = 9;
    KON_GRATTR(int16_t{0}, w, s);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(KON_GRUPP(int16_t{7}), 0);
    EXPECT_EQ(KON_GRUPPEN(int16_t{8}), 7);
    EXPECT_EQ(KON_STEUER(int16_t{1}), 0);
    EXPECT_EQ(KON_STEUER(int16_t{0}), 1);
    // Points: an unknown symbol adds nothing.
    EXPECT_EQ(KON_PUNKT(int16_t{0}, int16_t{5}, int8_t{8}, uint8_t{0}, 1.0, 1.0), 0);
    EXPECT_EQ(KON_SYMBOL(int16_t{0}, int16_t{10000}, int8_t{4}, uint8_t{0}, 1.0, 1.0, 1.f, 0.f, 0.f, 0.f), 0);
    double e = 5, n = 6, pe = 0, pn = 0, ne = 0, nn = 0;
    EXPECT_EQ(KON_SUCPKT(int16_t{8}, e, n, pe, pn, ne, nn), 0);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(n, 6);
}

TEST_F(KonTest, DrawingAndRemovingLeavesTheBackBufferAsItWas) {
    const std::vector<uint8_t> before = buffer();
    const int16_t line = KON_LINIE(int16_t{0}, 20.0, 20.0, 120.0, 70.0);
    const int16_t arc = KON_BOGEN(int16_t{0}, 100.0, 50.0, 30.f, 0.f, 3.f);
    const int16_t cross = point(60, 40);
    const std::vector<uint8_t> drawn = buffer();
    EXPECT_NE(drawn, before);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, cross), 0);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, arc), 0);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, line), 0);
    EXPECT_EQ(buffer(), before);
    // Without erasing the figures stay.
    KON_LINIE(int16_t{0}, 20.0, 20.0, 120.0, 70.0);
    const std::vector<uint8_t> with_line = buffer();
    EXPECT_EQ(KON_LOSCH(int16_t{13}, int16_t{0}), 0);
    EXPECT_EQ(buffer(), with_line);
}

// Polylines handed to the toolkit while an element is drawn.
std::vector<std::vector<int32_t>>& seen() {
    static std::vector<std::vector<int32_t>> s;
    return s;
}
void keep(char kind, const int32_t* points, int count, const uint8_t*) {
    if (kind == 'P') seen().emplace_back(points, points + 2 * count);
}

// A full circle (start and end alike) goes all round; an arc under three
// pixels and a point mark are the point mark, a closed square; each goes
// again without a trace.
TEST_F(KonTest, CirclesTinyArcsAndPointMarksAreDrawn) {
    struct Case {
        const char* what;
        bool arc;
        float radius, start, end;
        int width;  // of all the drawn points in pixels; 0: a point mark
    } cases[] = {
        {"full circle", true, 30.f, 0.f, 0.f, 60},
        {"full circle from 1", true, 30.f, 1.f, 1.f, 60},
        {"arc under three pixels", true, 1.f, 0.f, 3.f, 0},
        {"point mark", false, 0.f, 0.f, 0.f, 0},
    };
    cad::set_draw_recorder(keep);
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = buffer();
        seen().clear();
        const int16_t n = c.arc ? KON_BOGEN(int16_t{0}, 100.0, 50.0, c.radius, c.start, c.end)
                                : KON_PUNKT(int16_t{0}, int16_t{1}, int8_t{2}, uint8_t{0}, 100.0, 50.0);
        ASSERT_GT(n, 0) << c.what;
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (const auto& line : seen())
            for (size_t i = 0; i < line.size(); i += 2) lo = std::min(lo, line[i]), hi = std::max(hi, line[i]);
        ASSERT_FALSE(seen().empty()) << c.what;
        if (c.width > 0) {
            EXPECT_GE(hi - lo, c.width - 2) << c.what;
        } else {
            const std::vector<int32_t>& mark = seen().front();
            ASSERT_EQ(mark.size(), 10u) << c.what;
            EXPECT_EQ(mark[0], mark[8]) << c.what;
            EXPECT_EQ(mark[1], mark[9]) << c.what;
            EXPECT_LE(hi - lo, 2) << c.what;
        }
        EXPECT_NE(buffer(), before) << c.what;
        EXPECT_EQ(KON_LOSCH(int16_t{1}, n), 0);
        EXPECT_EQ(buffer(), before) << c.what;
    }
    cad::set_draw_recorder(nullptr);
}

TEST_F(KonTest, CoincidentPointsAreDrawnOnce) {
    const std::vector<uint8_t> before = buffer();
    const int16_t a = point(50, 50);
    const std::vector<uint8_t> one = buffer();
    const int16_t b = point(50, 50);
    EXPECT_EQ(flags(a) & 0xe, 2 | 8);
    EXPECT_EQ(flags(b) & 0xe, 8);
    EXPECT_EQ(buffer(), one);  // the second draws nothing more
    EXPECT_EQ(KON_LOSCH(int16_t{1}, b), 0);
    EXPECT_EQ(flags(a) & 0xe, 0);  // the first draws it again, alone
    EXPECT_EQ(buffer(), one);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, a), 0);
    EXPECT_EQ(buffer(), before);

    // Two colours in exclusive-or mode: one stroke turns the figure into the
    // later point's colour and one stroke back when it goes.
    const int16_t e = point(30, 30);
    const std::vector<uint8_t> first = buffer();
    int16_t c1 = 9, c2 = -1;
    KON_FARBEN(int16_t{1}, c1, c2);
    const int16_t f = point(30, 30);
    EXPECT_NE(buffer(), first);
    EXPECT_EQ(flags(e) & 0xe, 2 | 8);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, f), 0);
    EXPECT_EQ(buffer(), first);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, e), 0);
    EXPECT_EQ(buffer(), before);

    // With the search switched off both are drawn.
    KON_STEUER(int16_t{1});
    const int16_t c = point(70, 50), d = point(70, 50);
    EXPECT_EQ(flags(c) & 0xe, 0);
    EXPECT_EQ(flags(d) & 0xe, 0);
}

TEST_F(KonTest, ConnectedPoints) {
    const std::vector<uint8_t> before = buffer();
    const int16_t a = point(20, 20);
    const int16_t b = point(60, 20, true);
    const int16_t c = point(100, 60, true);
    EXPECT_EQ(flags(b) & 1, 0);  // its connection is drawn
    double e = 0, n = 0, pe = 0, pn = 0, ne = 0, nn = 0;
    // Points without a symbol number read back with their neighbours.
    ASSERT_EQ(KON_LESPKT(int16_t{0}, b, e, n, pe, pn, ne, nn), b);
    EXPECT_EQ(pe, 20);
    EXPECT_EQ(ne, 100);
    EXPECT_EQ(nn, 60);
    // Deleting B joins A and C.
    EXPECT_EQ(KON_LOSCH(int16_t{1}, b), 0);
    ASSERT_EQ(KON_LESPKT(int16_t{0}, c, e, n, pe, pn, ne, nn), c);
    EXPECT_EQ(pe, 20);
    EXPECT_EQ(pn, 20);
    EXPECT_EQ(flags(c) & 1, 0);
    KON_LOSCH(int16_t{1}, c);
    KON_LOSCH(int16_t{1}, a);
    EXPECT_EQ(buffer(), before);

    // Deleting A (not connected itself) cuts B loose.
    const int16_t a2 = point(20, 20);
    const int16_t b2 = point(60, 20, true);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, a2), 0);
    ASSERT_EQ(KON_LESPKT(int16_t{0}, b2, e, n, pe, pn, ne, nn), b2);
    EXPECT_EQ(pe, 60);  // no connection: the point itself
    EXPECT_EQ(flags(b2) & 1, 1);
    KON_LOSCH(int16_t{1}, b2);
    EXPECT_EQ(buffer(), before);

    // An invisible connected point shows only its connecting line.
    const int16_t p = point(20, 80);
    const int16_t q = KON_PUNKT(int16_t{0}, int16_t{3}, int8_t{0}, uint8_t{1}, 80.0, 80.0);
    EXPECT_EQ(flags(q) & 3, 2);
    e = 80, n = 81;
    EXPECT_EQ(KON_SUCPKT(int16_t{0}, e, n, pe, pn, ne, nn), q);
    EXPECT_EQ(n, 80);
    EXPECT_EQ(pe, 20);
    KON_LOSCH(int16_t{3}, int16_t{0});
    EXPECT_EQ(buffer(), before);
    (void)p;
}

// A connecting line that two points share stays on the screen while one of
// them still has it: when the point before the one drawing it goes, and
// when a renewed connection falls on a line another point draws.
TEST_F(KonTest, ASharedConnectingLineStaysWhileAPointHasIt) {
    const std::vector<uint8_t> before = buffer();
    const int16_t p1 = point(20, 20), q1 = point(60, 20, true);
    const std::vector<uint8_t> once = buffer();
    const int16_t p2 = point(20, 20), q2 = point(60, 20, true);
    EXPECT_EQ(flags(q1) & 5, 1 | 4);  // the later one draws it
    EXPECT_EQ(buffer(), once);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, p2), 0);  // cuts the later one loose
    EXPECT_EQ(flags(q1) & 5, 0);
    EXPECT_EQ(buffer(), once);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, q2), 0);
    EXPECT_EQ(buffer(), once);

    // Deleting the middle point joins the next to the point before it, on
    // the line the first pair draws: deleting that next point leaves it.
    const int16_t p3 = point(20, 20), m = point(40, 50, true), q3 = point(60, 20, true);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, m), 0);
    EXPECT_EQ(flags(q3) & 5, 4);  // it takes the line over
    EXPECT_EQ(flags(q1) & 5, 1 | 4);
    EXPECT_EQ(buffer(), once);
    EXPECT_EQ(KON_LOSCH(int16_t{1}, q3), 0);
    EXPECT_EQ(flags(q1) & 5, 0);
    EXPECT_EQ(buffer(), once);
    for (const int16_t n : {p3, q1, p1}) EXPECT_EQ(KON_LOSCH(int16_t{1}, n), 0);
    EXPECT_EQ(buffer(), before);
}

TEST_F(KonTest, ReplacingWithTheSameFigureKeepsTheRecord) {
    const int16_t a = KON_LINIE(int16_t{0}, 10.0, 10.0, 90.0, 10.0);
    int16_t c1 = 9, c2 = -1;
    KON_FARBEN(int16_t{1}, c1, c2);
    EXPECT_EQ(KON_LINIE(a, 10.0, 10.0, 90.0, 10.0), a);
    uint8_t h[14];
    int16_t n = 1;
    KON_LES(int16_t{0}, n, h);
    EXPECT_EQ(velk::get_i16(&h[4]), 9);
    // A changed figure is a new drawing in the same slot.
    EXPECT_EQ(KON_LINIE(a, 10.0, 20.0, 90.0, 20.0), a);
    n = 1;
    EXPECT_EQ(KON_LES(int16_t{0}, n, h), 1);
    EXPECT_EQ(n, a);
}

std::vector<int32_t>& external_calls() {
    static std::vector<int32_t> c;
    return c;
}
bool& nest() {
    static bool n = false;
    return n;
}
void external_routine(const int32_t& draw, void*, const int16_t& length) {
    external_calls().push_back(draw * 1000 + length);
    if (nest()) KON_ALL();  // a redraw from inside a redraw only beeps
}

TEST_F(KonTest, ExternalElementsAndNestedRedraws) {
    external_calls().clear();
    nest() = false;
    const int32_t routine = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&external_routine));
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    // Enough elements before it that the redraw polls the stop key on the way.
    for (int i = 0; i < 25; ++i) KON_LINIE(int16_t{0}, 10.0 + i, 10.0, 10.0 + i, 90.0);
    const int16_t x = KON_EXTERN(int16_t{0}, routine, data, int16_t{5});
    ASSERT_GT(x, 0);
    ASSERT_EQ(external_calls().size(), 1u);
    EXPECT_EQ(external_calls()[0], 1005);
    external_calls().clear();
    nest() = true;
    KON_ALL();
    nest() = false;
    ASSERT_EQ(external_calls().size(), 1u);
    EXPECT_EQ(alnbase::kon_depth(), 0);
    int32_t r = 0;
    uint8_t out[8] = {};
    int16_t len = 0;
    EXPECT_EQ(KON_LESEXT(int16_t{0}, x, r, out, int16_t{8}, len), x);
    EXPECT_EQ(r, routine);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(KON_LESEXT(int16_t{0}, x, r, out, int16_t{4}, len), 0);  // does not fit
    EXPECT_EQ(KON_EXTERN(int16_t{-1}, routine, data, int16_t{5}), -1);
    EXPECT_EQ(KON_EXTERN(int16_t{0}, int32_t{0}, data, int16_t{5}), -2);
}

TEST_F(KonTest, GroupsAreDrawnAndDeletedTogether) {
    const std::vector<uint8_t> before = buffer();
    const int16_t g = KON_FRGRNR();
    KON_GRUPP(g);
    std::vector<int16_t> numbers;
    for (int i = 0; i < 12; ++i) numbers.push_back(KON_LINIE(int16_t{0}, 10.0 + 5 * i, 10.0, 10.0 + 5 * i, 60.0));
    KON_GRUPP(int16_t{0});
    const int16_t other = KON_LINIE(int16_t{0}, 5.0, 80.0, 150.0, 80.0);
    const std::vector<uint8_t> all = buffer();
    // Erasing and drawing one group or one element by number.
    KON_ZEICH(int16_t{2}, g);
    KON_ZEICH(int16_t{1}, other);
    EXPECT_EQ(buffer(), before);
    KON_ZEICH(int16_t{12}, g);
    KON_ZEICH(int16_t{11}, other);
    EXPECT_EQ(buffer(), all);
    EXPECT_EQ(KON_LOSCH(int16_t{2}, g), 0);
    for (int16_t n : numbers) EXPECT_EQ(flags(n), -1);
    EXPECT_EQ(slot_number(1), other);  // compacted: the line left is in slot 1
    KON_LOSCH(int16_t{1}, other);
    EXPECT_EQ(buffer(), before);
}

// A point with a library symbol draws the symbol: at the sizes of its data
// with size byte 0, at the size byte in pixels otherwise; removing it leaves
// the view as it was.
TEST_F(KonTest, LibrarySymbolPointsDrawTheSymbol) {
    plat_test::TempDir dir;
    const std::string library = dir / "one.syb";
    cad::set_symbol_files(library.c_str(), (dir / "two.syb").c_str());
    ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
    int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(her, 0);
    ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
    const float square[] = {1e10f, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    char name[40];
    std::memset(name, ' ', sizeof name);
    ASSERT_EQ(
        SYMF_VECSCHR(int16_t{1}, int16_t{7}, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{6}, name, sizeof name), 1);
    ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
    ASSERT_EQ(SYMF_CLOSE(), 1);

    // Size byte 0: the sizes of the data; else pixels (no sizes stored).
    for (const int8_t size : {int8_t{0}, int8_t{12}}) {
        const std::vector<uint8_t> before = buffer();
        const int16_t n = KON_SYMBOL(int16_t{0}, int16_t{7}, size, uint8_t{0}, 50.0, 50.0, 1.f, 0.f, 20.f, 20.f);
        ASSERT_GT(n, 0);
        EXPECT_NE(buffer(), before) << int{size};
        EXPECT_EQ(KON_LOSCH(int16_t{1}, n), 0);
        EXPECT_EQ(buffer(), before) << int{size};
    }
    (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
    cad::set_symbol_files(nullptr, nullptr);
}

// An element added or replaced with each allocation refused: a status is
// set (-249 for the refusal, no guard catching it), and every numbered slot
// keeps its record (a slot numbered without one was read through null).
TEST_F(KonTest, ARefusedWriteLeavesTheListWhole) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "new");
        int16_t status = 0;
        const int64_t allocations = plat_test::allocation_walk(
            [] {
                KON_LOSCH(int16_t{13}, int16_t{0});
                for (int i = 1; i <= 3; ++i) ASSERT_EQ(KON_LINIE(int16_t{0}, 10.0, 10.0 * i, 50.0, 10.0 * i), i);
            },
            [&] {
                uint8_t h[14];
                KON_KPF(h);
                h[10] = 1;
                uint8_t d[32];
                for (int i = 0; i < 4; ++i) velk::put_f64(d + 8 * i, 70.0 + i);
                int16_t n = replace ? int16_t{2} : int16_t{0};
                status = 0x5A5A;
                KON_SHR(replace ? int16_t{11} : int16_t{10}, n, h, d, int16_t{32}, status);
                return int64_t{status};
            },
            [&](const plat_test::AllocStep& step, int64_t) {
                EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                if (step.refused) {
                    EXPECT_TRUE(status == 0 || status == -249) << status;
                } else {
                    EXPECT_EQ(status, 0);
                }
                int count = 0;
                int16_t n = 0;
                uint8_t h[14];
                for (int16_t m = 1; KON_LES(m, n, h) > 0; m = 2) {
                    ++count;
                    EXPECT_NE(flags(n), -1) << "slot of element " << n << " without its record";
                }
                EXPECT_EQ(count, status == 0 && !replace ? 4 : 3);
            });
        EXPECT_GT(allocations, 0);
    }
}

}  // namespace
