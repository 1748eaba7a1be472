// Object references, sorted arrays, and the walks over the record files
// that count point references, rebuild the counters and bring stored
// coordinates up to date with their points.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/mdb.h"
#include "lines_fixture.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/layers.h"
#include "sitelib/refs.h"
#include "sitelib/textrecords.h"

using namespace lines_test;

namespace {

TEST(ObjectReferences, PackAndUnpack) {
    sitelib::ObjectRef o{};
    int16_t type = 13, layer = 7;
    int32_t record = 70000;
    LP_STZG(int16_t{0}, o, type, layer, record);
    EXPECT_EQ(o.record, 4464);
    EXPECT_EQ(o.layer, 7);
    EXPECT_EQ(o.type, 13);
    int32_t as_value = 0;
    std::memcpy(&as_value, &o, 4);
    EXPECT_EQ(as_value, (13 << 24) | (7 << 16) | 4464);
    type = layer = 0;
    record = 0;
    LP_STZG(int16_t{1}, o, type, layer, record);
    EXPECT_EQ(record, 4464);
    EXPECT_EQ(layer, 7);
    EXPECT_EQ(type, 13);
    o.record = -2;  // numbers above 32767 come back sign-extended
    LP_STZG(int16_t{1}, o, type, layer, record);
    EXPECT_EQ(record, -2);
}

TEST(SortedArrays, InsertFindRemove) {
    int32_t a[8] = {5, 9};
    int16_t n = 2;
    EXPECT_EQ(I4EINS(a, n, 7), 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::vector<int32_t>(a, a + 3), (std::vector<int32_t>{5, 7, 9}));
    EXPECT_EQ(I4EINS(a, n, 9), 3);  // before the old 9
    EXPECT_EQ(I4INDS(a, n, 9), 3);
    EXPECT_EQ(I4INDS(a, n, 8), 0);
    I4LOES(a, n, int16_t{4});
    I4LOES(a, n, int16_t{1});
    EXPECT_EQ(std::vector<int32_t>(a, a + n), (std::vector<int32_t>{7, 9}));
    I4LOES(a, n, int16_t{3});  // outside: nothing
    EXPECT_EQ(n, 2);
}

class Walks : public LineTest {
  protected:
    static int16_t counter_of(int32_t reference) {
        int16_t count = -1, mask = 0, status = 0;
        PKT_VZLES(reference, count, mask, status);
        return count;
    }
    static void move(int32_t reference, double e, double n) {
        int16_t status = -1;
        PKTKOA(int16_t{1}, reference, e, n, status);
        ASSERT_EQ(status, 0);
    }
    int16_t tree(int16_t layer, int32_t reference, double x, double y) {
        const int16_t file = open(int16_t{1}, int16_t{4}, layer);
        alignas(8) sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.reference = reference;
        t.x = x;
        t.y = y;
        t.crown = 2;
        int16_t record = 0;
        EXPECT_EQ(BAUM_SHR32(int16_t{0}, file, record, int16_t{1}, t), 0);
        return record;
    }
    void symbol(int16_t layer, int32_t reference) {
        const int16_t file = open(int16_t{1}, int16_t{6}, layer);
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.number = 1;
        s.reference = reference;
        int16_t record = 0;
        EXPECT_EQ(SYMB_SHR32(int16_t{0}, file, record, int16_t{1}, s), 0);
    }
    void text(int16_t layer, int32_t reference, double x) {
        const int16_t file = open(int16_t{1}, int16_t{13}, layer);
        alignas(8) sitelib::TextParameters p{0, 1.0f, {}};
        EXPECT_EQ(TXT_PSHR(file, p), 0);  // a text file always has one
        alignas(8) sitelib::TextRecord t{};
        TXT_DINI(t);
        t.reference = reference;
        t.x = x;
        t.characters = 1;
        int16_t record = 0;
        EXPECT_EQ(TXT_DSHR32(int16_t{0}, file, record, int16_t{1}, t, 1.0f), 0);
    }
    void group(int16_t layer, std::initializer_list<int32_t> members) {
        const int16_t file = open(int16_t{1}, int16_t{2}, layer);
        sitelib::GroupRecord g{};
        OBJ_INI(g);
        for (int32_t m : members) g.members[g.count++] = m;
        int16_t record = 0;
        EXPECT_EQ(OBJ_SHR32(int16_t{0}, file, record, int16_t{1}, g), 0);
    }
    int16_t line(int16_t layer, std::initializer_list<int32_t> points) {
        const int16_t definitions = open(int16_t{1}, int16_t{1}, layer);
        const int16_t polygons = open(int16_t{1}, int16_t{101}, layer);
        Line l;
        for (int32_t p : points) l.add(kStraight, p);
        l.end();
        sitelib::PolygonHeader h{};
        h.file = polygons;
        std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, definitions, record, l.work(), h, pts.data(), int16_t{1}), 0);
        return record;
    }
};

TEST_F(Walks, CountingEveryKindOfRecord) {
    const int32_t a = point(0, 0), b = point(10, 0), c = point(5, 5), d = point(1, 1);
    line(1, {a, b, c});
    tree(1, a, 0, 0);
    symbol(1, 0);  // on coordinates: not counted
    symbol(1, b);
    text(1, c, 5);
    text(1, 0, 1);
    group(1, {d, (4 << 24) | (1 << 16) | 1, a});  // a point, a tree, a point
    // The rebuild goes by the files in the folder: written back and closed.
    int16_t status = -9;
    SCH_MD_ALLE(int16_t{0}, int16_t{1}, status);
    PVWNEU(int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 3);  // line, tree, group
    EXPECT_EQ(counter_of(b), 2);  // line, symbol
    EXPECT_EQ(counter_of(c), 2);  // line, text
    EXPECT_EQ(counter_of(d), 1);  // group

    // Mode 0 adds to what is there; mode 1 starts from zero.
    PVWNEU(int16_t{0}, status);
    EXPECT_EQ(counter_of(a), 6);
    PVWNEU(int16_t{1}, status);
    EXPECT_EQ(counter_of(a), 3);
    // One layer, taking away.
    PVWSCI(int16_t{-1}, int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 0);
    EXPECT_EQ(counter_of(d), 0);

    // The walks: mode 1 counts only the given point, mode 9 the records.
    POL_VZR32(int16_t{1}, b, int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(b), 1);
    EXPECT_EQ(counter_of(a), 0);
    SYM_VZR32(int16_t{0}, 0, int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(counter_of(b), 2);
    SYM_VZR32(int16_t{9}, 0, int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(status, 2);
    int16_t position = 0;
    EXPECT_EQ(LP_VZ_REOR32(int16_t{9}, position, int16_t{0}), 0);  // no layer in the layer table
    int16_t layer = 0, count = 0;
    char long_name[40] = {};
    ASSERT_GT(SCH_EINTRAG32(int16_t{1}, "ONE", 3, long_name, 40, layer, count), 0);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(LP_VZ_REOR32(int16_t{9}, position, int16_t{0}), 1 + 1 + 2 + 2 + 1);
    EXPECT_EQ(entries(), position);
    // A layer without files: no walk.
    TXT_VZR32(int16_t{0}, 0, int16_t{9}, int16_t{0}, status);
    EXPECT_LT(status, 0);
}

// The files named with layer 00 count in the session that made them and in
// the next one, whose scan of the folder knows them as layer 0; an active
// layer changes nothing.
TEST_F(Walks, TheFilesOfLayerZeroZeroAreCounted) {
    const int32_t a = point(0, 0), b = point(5, 5), c = point(9, 9);
    tree(100, a, 0, 0);
    symbol(100, b);
    tree(1, c, 9, 9);
    int16_t status = -9;
    SCH_MD_ALLE(int16_t{0}, int16_t{100}, status);
    SCH_MD_ALLE(int16_t{0}, int16_t{1}, status);
    ASSERT_TRUE(std::filesystem::exists("LSD00400.MD7"));
    for (const bool next_session : {false, true}) {
        SCOPED_TRACE(next_session ? "next session" : "same session");
        if (next_session) {
            LVERWI();
            int16_t active = 1;
            LAG_ISCHI(int16_t{2}, active);
        }
        PVWNEU(int16_t{1}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(counter_of(a), 1);
        EXPECT_EQ(counter_of(b), 1);
        EXPECT_EQ(counter_of(c), 1);
    }
}

// A file that lies in the folder under names equal but for case is one
// file: the rebuild and the walk of its layer count it once.
TEST_F(Walks, AFileNamedTwiceIsCountedOnce) {
    const int32_t a = point(0, 0);
    tree(1, a, 0, 0);
    tree(2, a, 0, 0);
    int16_t status = -9;
    SCH_MD_ALLE(int16_t{0}, int16_t{1}, status);
    SCH_MD_ALLE(int16_t{0}, int16_t{2}, status);
    std::filesystem::copy_file("LSD00401.MD7", "lsd00401.md7");
    LVERWI();
    PVWNEU(int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 2);
    PVWSCI(int16_t{-1}, int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 1);
}

TEST_F(Walks, ARebuildThatCannotReadAFileLeavesTheCountersAsTheyWere) {
    const int32_t a = point(0, 0), kept = point(5, 5);
    tree(1, a, 0, 0);
    int16_t status = -9;
    SCH_MD_ALLE(int16_t{0}, int16_t{1}, status);
    PKT_VZINC(kept, int16_t{2}, int16_t{0}, status);  // counted by a module outside the site plan
    ASSERT_EQ(counter_of(kept), 2);
    const int16_t before = counter_of(a);
    {
        std::ofstream damaged("LSD00602.MD7", std::ios::binary);
        damaged << std::string(600, 'Z');
    }
    for (const int16_t mode : {int16_t{1}, int16_t{0}}) {
        PVWNEU(mode, status);
        EXPECT_NE(status, 0) << mode;
        EXPECT_EQ(counter_of(kept), 2) << mode;
        EXPECT_EQ(counter_of(a), before) << mode;  // nothing of the walk taken over
    }
}

// The counting walks with the k-th allocation refused: the refusal is
// answered by the routine (never by the export guard), and the counters
// are either all counted (status 0) or all as they were.
TEST_F(Walks, ARefusedAllocationLeavesTheCountersAsTheyWere) {
    const int32_t a = point(0, 0), b = point(5, 5);
    tree(1, a, 0, 0);
    text(1, b, 5);
    int16_t status = -9;
    SCH_MD_ALLE(int16_t{0}, int16_t{1}, status);
    struct Walk {
        const char* name;
        std::function<int16_t()> run;
        int16_t a, b;  // the counters after a walk that went through
    };
    const Walk walks[] = {
        {"BAMPVZ",
         [] {
             int16_t s = -9;
             open(int16_t{1}, int16_t{4}, int16_t{1});
             BAMPVZ(int16_t{1}, int16_t{1}, s);
             return s;
         },
         1, 0},
        {"TXTPVZ",
         [] {
             int16_t s = -9;
             open(int16_t{1}, int16_t{13}, int16_t{1});
             TXTPVZ(int16_t{1}, int16_t{1}, s);
             return s;
         },
         0, 1},
        {"PVWSCI",
         [] {
             int16_t s = -9;
             PVWSCI(int16_t{1}, int16_t{1}, s);
             return s;
         },
         1, 1},
        {"PVWNEU",
         [] {
             int16_t s = -9;
             PVWNEU(int16_t{1}, s);
             return s;
         },
         1, 1},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        const auto setup = [&] {
            // A session as the next one finds it: what a refusal did to the
            // file table of the one before is not this walk's.
            LVERWI();
            int16_t active = 1;
            LAG_ISCHI(int16_t{2}, active);
            int16_t reset = 0;
            PKT_VZINC(int32_t{0}, int16_t{0}, int16_t{0}, reset);
            ASSERT_EQ(counter_of(a), 0);
            ASSERT_EQ(counter_of(b), 0);
        };
        const int64_t steps = plat_test::allocation_walk(
            setup, [&] { return int64_t{w.run()}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the export guard answered for the routine";
                if (result == 0) {
                    EXPECT_EQ(counter_of(a), w.a);
                    EXPECT_EQ(counter_of(b), w.b);
                } else {
                    EXPECT_TRUE(step.refused) << "answer " << result;
                    EXPECT_EQ(counter_of(a), 0) << "counted in part, answer " << result;
                    EXPECT_EQ(counter_of(b), 0) << "counted in part, answer " << result;
                }
            });
        EXPECT_GT(steps, 0);
    }
}

TEST_F(Walks, SynchronisingTreesSymbolsAndTexts) {
    const int32_t near = point(100, 100), far = point(200, 200);
    tree(1, near, 100, 100);
    tree(1, far, 200, 200);
    move(near, 100.00005, 100);
    move(far, 200.001, 200);
    int16_t status = -9;
    BAM_VZR32(int16_t{4}, 0, int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    const int16_t trees = open(int16_t{2}, int16_t{4}, int16_t{1});
    alignas(8) sitelib::TreeRecord t{};
    int16_t mode = 0, record = 1, code = 0;
    ASSERT_EQ(BAUM_LES32(mode, trees, record, code, t), 0);
    EXPECT_EQ(t.x, 100);  // moved by 0.00005: left alone
    record = 2;
    ASSERT_EQ(BAUM_LES32(mode, trees, record, code, t), 0);
    EXPECT_EQ(t.x, 200.001);

    symbol(2, far);
    text(2, far, 3);
    SYM_VZR32(int16_t{4}, 0, int16_t{2}, int16_t{0}, status);
    TXT_VZR32(int16_t{4}, 0, int16_t{2}, int16_t{0}, status);
    sitelib::SymbolRecord s{};
    record = 1;
    ASSERT_EQ(SYMB_LES32(mode, open(int16_t{2}, int16_t{6}, int16_t{2}), record, code, s), 0);
    EXPECT_EQ(s.x, 200.001);
    alignas(8) sitelib::TextRecord x{};
    ASSERT_EQ(TXT_DLES32(mode, open(int16_t{2}, int16_t{13}, int16_t{2}), record, code, x), 0);
    EXPECT_EQ(x.reference_x, 200.001);
    EXPECT_EQ(x.x, 3);  // the text's own position stays

    // Stepping through the texts.
    sitelib::ObjectRef o{};
    double ex = 0, ey = 0;
    int32_t end = -1;
    mode = 1;
    TXTOBG32(mode, int16_t{2}, o, ex, ey, end);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(o.record, 1);
    EXPECT_EQ(o.layer, 2);
    EXPECT_EQ(o.type, 13);
    EXPECT_EQ(ex, 3);
    TXTOBG32(mode, int16_t{2}, o, ex, ey, end);
    EXPECT_EQ(end, 1);
}

TEST_F(Walks, LinePolygonsFollowMovedPointsUnlessTheStampSaysNothingMoved) {
    const int32_t a = point(0, 0), b = point(10, 0);
    const int16_t record = line(3, {a, b});
    auto last_easting = [&] {
        const int16_t polygons = open(int16_t{2}, int16_t{101}, int16_t{3});
        sitelib::PolygonHeader h{};
        std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
        int16_t mode = 0, number = record, code = 0;
        if (PPOL_LES_WC(mode, polygons, number, h, pts.data(), code) != 0) return -1.0;
        return pts[static_cast<size_t>(2 * (h.point_count - 1))];
    };
    move(b, 20, 0);
    int16_t status = -9;
    POL_VZR32(int16_t{4}, 0, int16_t{3}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(last_easting(), 20);  // opens the polygon file again

    // The stamp equals the counter: nothing is written, not even the
    // polygon that went missing.
    const int16_t polygons = open(int16_t{2}, int16_t{101}, int16_t{3});
    ASSERT_EQ(MDB_LOE(int16_t{0}, polygons, int32_t{record}), 0);
    POL_VZR32(int16_t{4}, 0, int16_t{3}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(last_easting(), -1.0);

    move(b, 30, 0);
    POL_VZR32(int16_t{4}, 0, int16_t{3}, int16_t{0}, status);
    EXPECT_EQ(last_easting(), 30);
}

TEST_F(Walks, ALineWithoutPolygonDoesNotStopTheOthers) {
    const int32_t a = point(0, 0), b = point(5, 0), c = point(0, 10), d = point(5, 10);
    line(4, {a, b});
    const int16_t second = line(4, {c, d});
    int16_t status = -1;
    PKTLOE(a, status);
    ASSERT_EQ(status, 0);
    PKTLOE(b, status);
    ASSERT_EQ(status, 0);
    move(d, 7, 10);
    POL_VZR32(int16_t{4}, 0, int16_t{4}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    const int16_t polygons = open(int16_t{2}, int16_t{101}, int16_t{4});
    sitelib::PolygonHeader h{};
    std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
    int16_t mode = 0, number = second, code = 0;
    ASSERT_EQ(PPOL_LES_WC(mode, polygons, number, h, pts.data(), code), 0);
    EXPECT_EQ(pts[2], 7);
}

// A polygon that cannot be written after its points moved ends the walk
// with a failure and leaves the stamp alone, so the next walk, with the
// polygon file still open, writes it instead of trusting the stamp.
TEST_F(Walks, APolygonThatCannotBeWrittenIsNotStampedAsUpToDate) {
    const int32_t a = point(0, 0), b = point(10, 0);
    const int16_t record = line(3, {a, b});
    // The polygon file open for direct file access: its writes go to the
    // disk at once.
    open(int16_t{9}, int16_t{101}, int16_t{3});
    const int16_t polygons = open(int16_t{256 + 2}, int16_t{101}, int16_t{3});
    ASSERT_NE(polygons, 0);
    auto last_easting = [&] {
        sitelib::PolygonHeader h{};
        std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
        int16_t mode = 0, number = record, code = 0;
        if (PPOL_LES_WC(mode, open(int16_t{2}, int16_t{101}, int16_t{3}), number, h, pts.data(), code) != 0)
            return -1.0;
        return pts[static_cast<size_t>(2 * (h.point_count - 1))];
    };
    move(b, 20, 0);
    const auto counter = static_cast<int16_t>(PKTINF(int16_t{3}));
    int16_t status = 0;
    std::string told;
    dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
        for (const std::string& r : s.rows) told += r + "\n";
        post_key(plat::Key::kEnter);
    });
    plat::io_fail_arm(1, plat::IoFault::kFail, "LSD10103.MD7");
    POL_VZR32(int16_t{4}, 0, int16_t{3}, int16_t{0}, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_NE(told.find("MD System  Schreibfehler"), std::string::npos) << told;
    EXPECT_NE(status, 0);
    EXPECT_NE(static_cast<int16_t>(MDB_INFO(int16_t{4}, open(int16_t{2}, int16_t{101}, int16_t{3}))), counter);

    // The polygon file is open again (as a redraw leaves it): the next walk
    // still writes the polygon.
    POL_VZR32(int16_t{4}, 0, int16_t{3}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(last_easting(), 20);
}

TEST_F(Walks, DamagedRecordsAreSkipped) {
    const int32_t a = point(0, 0);
    const int16_t groups = open(int16_t{1}, int16_t{2}, int16_t{1});
    std::vector<uint8_t> bad(108, 0);
    bad[106] = 40;  // forty members claimed, none stored
    int32_t number = 0;
    const double box[4] = {0, 0, 0, 0};
    ASSERT_EQ(MDB_SHRM(int16_t{0}, groups, number, velk::to_addr(bad.data()), int16_t{108}, int16_t{1}, box), 0);
    group(1, {a});
    int16_t status = -9;
    OBJPVZ(int16_t{1}, int16_t{1}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 1);
    OBJ_VZR32(int16_t{0}, 0, int16_t{1}, int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counter_of(a), 2);
}

}  // namespace
