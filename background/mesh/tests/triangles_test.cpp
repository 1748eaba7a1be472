// Triangle meshes drawn in the recorded figures of a 600 x 600 view of
// (0, 0)-(60, 60): shared edges once, the second pass, the selector, the
// colours of the active layer and damaged records.
#include <filesystem>
#include <set>

#include "../../../cad/tests/draw_fixture.h"
#include "block/blocks.h"
#include "block/lvs.h"
#include "block/mdb.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "mesh/triangles.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using Segment = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;

// One edge of a triangle as triangle() stores it. Edge k runs from corner k to the next one, edge
// 3 back to corner 1; neighbour is the record number of the triangle across it, 0 for none.
struct Edge {
    int16_t flag;
    int32_t neighbour;
};

class Triangles : public cad_test::DrawFixture {
  protected:
    void SetUp() override {
        DrawFixture::SetUp();
        old_ = std::filesystem::current_path();
        // The directory changes before MDVERW, so that files named without a path land in tmp_ and
        // not where the tests were started.
        std::filesystem::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        mesh::tables_reset();
        LVERWI();
        int16_t layer = kLayer;
        table_ = MDVERW(int16_t{3}, int16_t{9}, layer, uint8_t{0});
        ASSERT_GT(table_, 0);
    }
    void TearDown() override {
        tbx::tbx_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        sitelib::store_reset();
        std::filesystem::current_path(old_);
        DrawFixture::TearDown();
    }
    // Writes a triangle (corners in metres) as record `number` (fillers
    // before it are written and deleted); entry flag word `entry_flag`.
    void triangle(int32_t number, const double c[6], const Edge e[3], int16_t entry_flag = 0, int skip_section = 0) {
        uint8_t buf[320] = {};
        LvsControl list{};
        LVS_INI(list, velk::to_addr(buf), int16_t{320});
        for (int16_t s = 1; s <= 3; ++s) {
            if (s == skip_section) continue;
            int16_t section = s;
            ASSERT_GE(LVS_ANEU(list, int16_t{9}, int16_t{0}, section), 0);
            uint8_t corner[24] = {};
            velk::put_f64(corner, c[2 * (s - 1)]);
            // Section s takes the pair at 2 * (s - 1): for kFive section 2 reads c[2] and c[3],
            // giving (20, 10). The third coordinate is 100.0 throughout.
            velk::put_f64(corner + 8, c[2 * (s - 1) + 1]);
            velk::put_f64(corner + 16, 100.0);
            uint8_t flag[2], n[4];
            velk::put_le16(flag, static_cast<uint16_t>(e[s - 1].flag | 0x100));  // never all zero
            velk::put_le32(n, static_cast<uint32_t>(e[s - 1].neighbour));
            ASSERT_GE(LVS_ALLG(int16_t{258}, list, section, int16_t{1}, velk::to_addr(corner), int16_t{24}), 0);
            ASSERT_GE(LVS_ALLG(int16_t{258}, list, section, int16_t{7}, velk::to_addr(flag), int16_t{2}), 0);
            ASSERT_GE(LVS_ALLG(int16_t{258}, list, section, int16_t{2}, velk::to_addr(n), int16_t{4}), 0);
        }
        uint8_t entry[10] = {};
        velk::put_le16(entry, static_cast<uint16_t>(entry_flag));
        int32_t got = 0;
        // Fillers before it hold no triangle: they are skipped when drawn.
        while (LDR_D_ANZ(table_) + 1 < number) {
            // With an empty table and number 5, four fillers become records 1 to 4; a following 9
            // adds 6 to 8. Numbers only grow here, so triangles have to be written in ascending
            // order.
            int32_t filler = 0;
            const uint8_t nothing[4] = {};
            ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table_, filler, velk::to_addr(nothing), int32_t{4}, velk::to_addr(entry)),
                      0);
        }
        ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table_, got, velk::to_addr(buf), int32_t{list.used}, velk::to_addr(entry)), 0);
        // Neighbours refer to triangles by record number, so a shifted number would make edges
        // name the wrong record. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        ASSERT_EQ(got, number);
    }
    // The segments drawn, ends in pixel order, with their colour.
    static std::multiset<std::pair<Segment, int>> drawn() {
        // A multiset keeps duplicates: an edge drawn twice gives two entries and no longer equals
        // the expected list.
        std::multiset<std::pair<Segment, int>> out;
        for (const cad_test::Call& c : cad_test::calls()) {
            // A call with n points gives n - 1 segments; points holds x and y in turn, so segment
            // 1 uses points[2] to points[5]. Fewer than two points add nothing.
            for (int i = 0; i + 1 < c.count(); ++i) {
                std::pair<int32_t, int32_t> a{c.points[2 * i], c.points[2 * i + 1]};
                std::pair<int32_t, int32_t> b{c.points[2 * i + 2], c.points[2 * i + 3]};
                if (b < a) std::swap(a, b);
                out.insert({{a, b}, c.attr[0]});
            }
        }
        return out;
    }
    static std::pair<Segment, int> seg(float x1, float y1, float x2, float y2, int colour) {
        std::pair<int32_t, int32_t> a = px(x1, y1), b = px(x2, y2);
        if (b < a) std::swap(a, b);
        return {{a, b}, colour};
    }
    // The recorded colour byte of a colour word.
    static int colour_of(int16_t colour) {
        // Draws a probe line, reads its colour and empties the recorded calls, so it has to run
        // before the drawing under test. The attributes set here are not put back; -1 means that
        // nothing was recorded.
        GRATTR(int16_t{0}, int16_t{0}, colour);
        LGR_LINIE(1.0, 1.0, 2.0, 2.0);
        GR_POLMOD(int16_t{0});
        const int c = cad_test::calls().empty() ? -1 : cad_test::calls().back().attr[0];
        cad_test::calls().clear();
        return c;
    }

    static constexpr int16_t kLayer = 3;
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t table_ = 0;
};

// Triangles 5 (10,10)-(20,10)-(10,20) and 9 (20,10)-(20,20)-(10,20) share
// the edge (20,10)-(10,20).
const double kFive[6] = {10, 10, 20, 10, 10, 20};
const double kNine[6] = {20, 10, 20, 20, 10, 20};
// The second entry is the edge (20,10)-(10,20) with 9 across it; in kNineEdges the same edge is
// the third entry and names 5.
const Edge kFiveEdges[3] = {{0, 0}, {0, 9}, {0, 0}};
const Edge kNineEdges[3] = {{0, 0}, {0, 0}, {0, 5}};

// Two triangles have six edges; 9 leaves out the one whose neighbour 5 has the lower number, so
// five segments remain.
TEST_F(Triangles, SharedEdgesAreDrawnOnceByTheLowerNumber) {
    triangle(5, kFive, kFiveEdges);
    triangle(9, kNine, kNineEdges, 1);
    const int passive = colour_of(4);
    GRATTR(int16_t{0}, int16_t{0}, int16_t{4});
    EXPECT_EQ(LDR_ALL(int16_t{1}, kLayer, int16_t{0}), 0);
    GR_POLMOD(int16_t{0});
    const std::multiset<std::pair<Segment, int>> all = {seg(10, 10, 20, 10, passive), seg(20, 10, 10, 20, passive),
                                                        seg(10, 20, 10, 10, passive), seg(20, 10, 20, 20, passive),
                                                        seg(20, 20, 10, 20, passive)};
    EXPECT_EQ(drawn(), all);

    // Selector 1: only 9 has entry flag bit 0; the shared edge is 5's.
    cad_test::calls().clear();
    LDR_ALL(int16_t{1}, kLayer, int16_t{1});
    GR_POLMOD(int16_t{0});
    // The skip goes by the neighbour's number, not by whether that neighbour is drawn: 5 is left
    // out here, and the shared edge then appears nowhere.
    const std::multiset<std::pair<Segment, int>> nine = {seg(20, 10, 20, 20, passive), seg(20, 20, 10, 20, passive)};
    EXPECT_EQ(drawn(), nine);
    EXPECT_EQ(LDR_DRE_FLT(int16_t{1}, int16_t{0}), 0);  // the filters are gone again
}

// A passive layer's mesh is drawn in the object colour of the site plan:
// 4 normal (a state of 2 counts as 1), 0 when it is erased.
TEST_F(Triangles, APassiveLayerTakesTheObjectColourOfTheSitePlan) {
    // Record 9 does not exist in this table; the edge naming it is drawn all the same, as 9 is
    // higher than 1.
    triangle(1, kFive, kFiveEdges);
    int16_t other = static_cast<int16_t>(kLayer + 1);
    LAG_ISCHI(int16_t{2}, other);
    struct Case {
        int16_t state;
        int16_t colour;
    } cases[] = {{1, 4}, {2, 4}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const int colour = colour_of(c.colour);
        // 9 is none of the expected colour words, so a match shows that LDR_DREIALL sets the
        // colour itself. colour_of() has also emptied the recorded calls, so each round sees its
        // own segments only.
        GRATTR(int16_t{0}, int16_t{0}, int16_t{9});
        int16_t state = c.state, layer = kLayer;
        LDR_DREIALL(state, layer);
        GR_POLMOD(int16_t{0});
        EXPECT_EQ(drawn(), (std::multiset<std::pair<Segment, int>>{
                               seg(10, 10, 20, 10, colour), seg(20, 10, 10, 20, colour), seg(10, 20, 10, 10, colour)}));
    }
}

TEST_F(Triangles, ActiveLayerTrianglesTakeTheirOwnColoursAndSecondPassLast) {
    // Edges 1 and 3 carry flag bit 0 and go to the second pass in colour word 267; edge 2 stays in
    // the first with 8.
    const Edge flagged[3] = {{1, 0}, {0, 0}, {1, 0}};
    triangle(1, kFive, flagged);
    const int first = colour_of(8), second = colour_of(267);
    int16_t type = 9, layer = kLayer;
    LAG_IDART(int16_t{2}, type);
    LAG_ISCHI(int16_t{2}, layer);
    int16_t state = 1;
    LDR_DREIALL(state, layer);
    GR_POLMOD(int16_t{0});
    // drawn() loses the order of the calls, so the colours are gathered again in sequence to show
    // that the second pass comes last.
    std::vector<int> colours;
    for (const cad_test::Call& c : cad_test::calls()) colours.push_back(c.attr[0]);
    EXPECT_EQ(drawn(), (std::multiset<std::pair<Segment, int>>{seg(20, 10, 10, 20, first), seg(10, 10, 20, 10, second),
                                                               seg(10, 20, 10, 10, second)}));
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), first);
    EXPECT_EQ(colours.back(), second);
}

// A record that cannot be read (longer than the reading buffer) is passed
// over, first or in the middle: the triangles behind it are drawn.
TEST_F(Triangles, AnUnreadableRecordIsSkippedAndTheOthersDrawn) {
    // Writes no fillers, so number must be the next one in line: 1 in the empty table, then 6
    // right after triangle 5.
    const auto long_record = [&](int32_t number) {
        uint8_t big[400] = {}, entry[10] = {};
        int32_t got = 0;
        ASSERT_EQ(TBX_DS_SHR(int16_t{0}, table_, got, velk::to_addr(big), int32_t{400}, velk::to_addr(entry)), 0);
        ASSERT_EQ(got, number);
    };
    long_record(1);
    triangle(5, kFive, kFiveEdges);
    long_record(6);
    triangle(9, kNine, kNineEdges);
    const int passive = colour_of(4);
    GRATTR(int16_t{0}, int16_t{0}, int16_t{4});
    EXPECT_EQ(LDR_ALL(int16_t{1}, kLayer, int16_t{0}), 0);
    GR_POLMOD(int16_t{0});
    EXPECT_EQ(drawn(), (std::multiset<std::pair<Segment, int>>{
                           seg(10, 10, 20, 10, passive), seg(20, 10, 10, 20, passive), seg(10, 20, 10, 10, passive),
                           seg(20, 10, 20, 20, passive), seg(20, 20, 10, 20, passive)}));
}

TEST_F(Triangles, ARecordWithoutSectionThreeDrawsNothing) {
    // Section 3 is left out, so only two corners are stored. The record still reads with 0, but
    // drawing answers -2, and not even the edge between the two present corners appears.
    triangle(1, kFive, kFiveEdges, 0, 3);
    uint8_t buf[320];
    LvsControl list{};
    LVS_INI(list, velk::to_addr(buf), int16_t{320});
    sitelib::ObjectRef ref{1, kLayer, 9};
    int16_t flags = 0, entry = 0;
    ASSERT_EQ(LDR_LES(flags, ref, list, entry), 0);
    EXPECT_EQ(LDR_ZEIS(int16_t{0}, ref, list, entry), -2);
    EXPECT_EQ(LDR_ZEI(int16_t{0}, ref), -2);
    GR_POLMOD(int16_t{0});
    EXPECT_TRUE(cad_test::calls().empty());
    // list still holds the incomplete triangle, so -1 instead of -2 shows that the type in the
    // reference is checked before the sections.
    sitelib::ObjectRef other{1, kLayer, 4};
    EXPECT_EQ(LDR_ZEIS(int16_t{0}, other, list, entry), -1);
}

}  // namespace
