// The writers and the reader: element lengths with their extra bytes,
// references to the section being written, point groups, polygons and
// hatches with their follow-ups, and the filters of GRF_MASK.
#include "drwdata_fixture.h"

namespace drw_test {
namespace {

using namespace drwdata;

class GrfTest : public DrwTest {
  protected:
    // Type and length of every element of the file, in file order.
    static std::vector<std::pair<int16_t, int16_t>> elements(int16_t h) {
        // Starting with kGrdFrom at number 1 goes through the file regardless of sections. A
        // status of 0 or more is the element's length, a negative one ends the list, and the guard
        // stops a sequence that would not end.
        std::vector<std::pair<int16_t, int16_t>> out;
        int16_t mode = kGrdFrom;
        int32_t from = 1;
        for (int guard = 0; guard < 1000; ++guard) {
            const Read r = read(h, mode, from, 0);
            if (r.status < 0) break;
            out.emplace_back(r.type, r.status);
            mode = kGrdNext;
        }
        return out;
    }
};

using Writer = int16_t (*)(const int16_t&, const int16_t&, int32_t&, const uint8_t*, const int16_t&, const double*);

TEST_F(GrfTest, SimpleKindsTakeTheirTypeAndExtraBytes) {
    struct Case {
        const char* routine;
        Writer writer;
        int fixed;
        int16_t extra;
        int16_t type;
        int16_t length;  // or the status
    };
    // The length is the fixed part plus the extra bytes. 204 + 10 gives 214, a negative extra such
    // as -5 counts as none, and 204 + 32700 is 32904, more than an int16_t length can hold, so
    // that text is refused.
    const Case cases[] = {
        {"GRF_TXT", GRF_TXT, 204, 10, 40, 214},
        {"GRF_TXT", GRF_TXT, 204, -5, 40, 204},
        {"GRF_PKT", GRF_PKT, 56, 0, 10, 56},
        {"GRF_SYM", GRF_SYM, 50, 3, 11, 53},
        {"GRF_OBJ", GRF_OBJ, 78, 0, 12, 78},
        {"GRF_GRA", GRF_GRA, 60, 2, 20, 62},
        {"GRF_BOG", GRF_BOG, 124, 0, 30, 124},
        {"GRF_VERW", GRF_VERW, 108, 0, 13, 108},
        {"GRF_TXT", GRF_TXT, 204, 32700, 40, kGrdTooLong},
    };
    const int16_t h = open(1, "KINDS.GRF");
    const Box box{1, 2, 3, 4};
    std::vector<std::pair<int16_t, int16_t>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        Bytes r(static_cast<size_t>(c.fixed + (c.extra > 0 ? c.extra : 0)), 0x5A);
        // The last two bytes of the fixed part hold the number of extra bytes that follow it, so
        // this field and the size of the buffer must agree.
        velk::put_le16(&r[static_cast<size_t>(c.fixed - 2)], static_cast<uint16_t>(c.extra));
        if (c.type == 13) r[66] = 'X';
        int32_t n = 0;
        const int16_t st = c.writer(k0, h, n, r.data(), k0, box.data());
        // A refused element is not added to the expected list, so the comparison after the loop
        // also proves that nothing of it reached the file.
        if (c.length < 0) {
            EXPECT_EQ(st, c.length);
            continue;
        }
        EXPECT_EQ(st, 0);
        expected.emplace_back(c.type, c.length);
        // The element comes back byte for byte.
        int16_t mode = kGrdDirect;
        const Read back = read(h, mode, n, 0);
        EXPECT_EQ(back.data, r);
    }
    EXPECT_EQ(elements(h), expected);
    close(h);
}

TEST_F(GrfTest, AReferenceToTheSectionBeingWrittenGetsAnotherName) {
    const int16_t h = open(1, "REF.GRF");
    // The name fills its 40-byte field completely and leaves no room for a terminator. Putting an
    // underscore in front therefore costs the last character: 1 + 39 is 40 again.
    const std::string name = "EIN SEHR LANGER ABSCHNITTSNAME MIT 40 Z.";  // 40 characters
    ASSERT_EQ(name.size(), 40u);
    ASSERT_EQ(new_section(h, name), 1);
    Bytes self(108, 0);
    std::memcpy(&self[66], name.data(), 40);
    const Bytes caller = self;
    Bytes other = self;
    std::memcpy(&other[66], "ANDERER\0", 8);
    const Box box{0, 0, 1, 1};
    int32_t n = 0;
    ASSERT_EQ(GRF_VERW(k0, h, n, self.data(), k0, box.data()), 0);
    EXPECT_EQ(self, caller) << "the caller's record is not changed";
    n = 0;
    ASSERT_EQ(GRF_VERW(k0, h, n, other.data(), k0, box.data()), 0);
    int16_t mode = kGrdDirect;
    const Read stored = read(h, mode, 1);
    EXPECT_EQ(std::string(stored.data.begin() + 66, stored.data.begin() + 106), "_" + name.substr(0, 39));
    mode = kGrdDirect;
    EXPECT_EQ(read(h, mode, 2).data, other) << "a reference to another section is kept";
    ASSERT_FALSE(cad_test::lines().empty());
    // Two references are written and one names the current section, so exactly one message is due.
    // The ordinary reference must not cause another.
    size_t hits = 0;
    for (const std::string& l : cad_test::lines())
        if (l == "Recursive Verweise in der Grafikdatei! " + name) ++hits;
    EXPECT_EQ(hits, 1u);
    close(h);
}

TEST_F(GrfTest, PointGroupsWriteTheFollowUpsTheirCountsName) {
    struct Case {
        int16_t c1, c2, c3;
        std::vector<std::pair<int16_t, int16_t>> follow;  // type and length
    };
    // A count of -1 leaves the follow-up out, while 0 still writes one item. The item sizes are
    // 22, 14 and 44 bytes for types 16, 17 and 18, so a count of 3 gives 66 and the case 0, 2, -1
    // gives 22 and 28.
    const Case cases[] = {
        {3, -1, -1, {{16, 66}}},
        {-1, -1, -1, {}},
        {0, 2, -1, {{16, 22}, {17, 28}}},
        {1, 1, 1, {{16, 22}, {17, 14}, {18, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << "," << c.c2 << "," << c.c3);
        // Mode 0 removes the file at the close, so the next case begins with an empty one and its
        // group again starts at element 1.
        const int16_t h = open(0, "GRP.GRF");
        Bytes head(60, 0);
        velk::put_le16(&head[46], static_cast<uint16_t>(c.c1));
        velk::put_le16(&head[48], static_cast<uint16_t>(c.c2));
        velk::put_le16(&head[50], static_cast<uint16_t>(c.c3));
        // The buffers are as large as the biggest counts in the table need: three, two and one
        // items. A case with higher counts needs larger ones.
        const Bytes v(22 * 3, 1), i17(14 * 2, 2), i18(44, 3);
        const Box box{0, 0, 1, 1};
        int32_t n = 0;
        ASSERT_EQ(GRF_VPKT(k0, h, n, head.data(), v.data(), i17.data(), i18.data(), int16_t{7}, box.data()), 0);
        // The number handed back belongs to the head, although follow-ups were written after it; a
        // later rewrite starts from this number.
        EXPECT_EQ(n, 1);
        std::vector<std::pair<int16_t, int16_t>> expected{{15, 60}};
        expected.insert(expected.end(), c.follow.begin(), c.follow.end());
        EXPECT_EQ(elements(h), expected);
        close(h);
    }
}

TEST_F(GrfTest, RewritingAPointGroupKeepsItsNeighbour) {
    const int16_t h = open(1, "GRP2.GRF");
    Bytes head(60, 0);
    velk::put_le16(&head[46], static_cast<uint16_t>(-1));
    velk::put_le16(&head[48], 2);
    velk::put_le16(&head[50], static_cast<uint16_t>(-1));
    const Bytes items(28, 9);
    const Box box{0, 0, 1, 1};
    int32_t n = 0;
    ASSERT_EQ(GRF_VPKT(k0, h, n, head.data(), nullptr, items.data(), nullptr, k0, box.data()), 0);
    add_line(h, 5, 5, 6, 6);  // element 3, right after the group's follow-up
    const Bytes again(28, 8);
    // Number 1 addresses the head, and the rewrite must place its follow-up in element 2 again.
    // One element too many would overwrite the line at number 3.
    n = 1;
    ASSERT_EQ(GRF_VPKT(k0, h, n, head.data(), nullptr, again.data(), nullptr, k0, box.data()), 0);
    int16_t mode = kGrdDirect;
    const Read follow = read(h, mode, 2);
    EXPECT_EQ(follow.type, 17);
    EXPECT_EQ(follow.data, again);
    mode = kGrdDirect;
    const Read neighbour = read(h, mode, 3);
    EXPECT_EQ(neighbour.type, 20) << "the line after the group is left alone";
    EXPECT_EQ(f64(neighbour.data, 10), 5.0);
    close(h);
}

TEST_F(GrfTest, ReadingAPolygonDeliversItsPoints) {
    const int16_t h = open(1, "POL.GRF");
    const Bytes head = polygon_head(3), pts = points({{1, 2}, {3, 4}, {5, 6}});
    const Box box{1, 2, 5, 6};
    int32_t n = 0;
    ASSERT_EQ(GRF_POL(k0, h, n, head.data(), pts.data(), k0, box.data()), 0);
    add_line(h, 7, 7, 8, 8);
    Bytes b1(304), b2(4096);
    int16_t mode = kGrdFrom, type = 0, flags = 0;
    int32_t number = 1;
    // One call reads two elements: the answer 14 and type 21 are those of the head, while the 72
    // bytes of three points land in the second buffer. The number moves on to 2, so a following
    // kGrdNext does not deliver the points again.
    EXPECT_EQ(GRF_LES(mode, h, number, type, flags, velk::to_addr(b1.data()), int16_t{304}, velk::to_addr(b2.data()),
                      int16_t{4096}),
              14);
    EXPECT_EQ(type, 21);
    EXPECT_EQ(number, 2) << "the number is left on the points element";
    EXPECT_EQ(Bytes(b2.begin(), b2.begin() + 72), pts);
    mode = kGrdNext;
    EXPECT_EQ(GRF_LES(mode, h, number, type, flags, velk::to_addr(b1.data()), int16_t{304}, velk::to_addr(b2.data()),
                      int16_t{4096}),
              60);
    EXPECT_EQ(type, 20) << "the next read goes on behind the points";
    close(h);
}

TEST_F(GrfTest, EmptyPolygonsAndHatchesDoNotHideLaterElements) {
    const int16_t h = open(1, "EMPTY.GRF");
    const Box box{0, 0, 1, 1};
    int32_t n = 0;
    const Bytes pol = polygon_head(0);
    ASSERT_EQ(GRF_POL(k0, h, n, pol.data(), nullptr, k0, box.data()), 0);
    Bytes hatch(14, 0);
    n = 0;
    ASSERT_EQ(GRF_SHRF(k0, h, n, hatch.data(), nullptr, k0, box.data()), 0);
    add_line(h, 3, 3, 4, 4);
    // A count of 0 still produces a follow-up of one item, 24 bytes for the polygon and 48 for the
    // hatch. Heads and follow-ups thus stay paired, and the line is found as the fifth element.
    EXPECT_EQ(elements(h),
              (std::vector<std::pair<int16_t, int16_t>>{{21, 14}, {22, 24}, {60, 14}, {61, 48}, {20, 60}}));
    // Follow-ups too long for an element are refused before anything is written.
    const Bytes big = polygon_head(1366);
    n = 0;
    EXPECT_EQ(GRF_POL(k0, h, n, big.data(), nullptr, k0, box.data()), kGrdTooLong);
    EXPECT_EQ(GRD_INFO(k0, h), 5);
    close(h);
}

TEST_F(GrfTest, MaskSelectsTheFiltersToSet) {
    const int16_t h = open(1, "SEL.GRF");
    add_line(h, 0, 0, 1, 1, 1);
    add_line(h, 0, 0, 1, 1, 2);
    const Bytes t = text_record("T");
    const Box box{0, 0, 1, 1};
    int32_t n = 0;
    GRF_TXT(k0, h, n, t.data(), int16_t{1}, box.data());
    // Selection 3 sets both filters: type 20 drops the text, and value 1 under mask 0xFF drops the
    // line with flags 2, which leaves element 1.
    ASSERT_EQ(GRF_MASK(int16_t{3}, h, int16_t{20}, int16_t{0xFF}, int16_t{1}), 0);
    EXPECT_EQ(numbers_from_start(h, kGrdTypeFilter | kGrdMaskFilter), (std::vector<int32_t>{1}));
    // Type 40 now drops the lines. The text was written with flags 1, so it also passes the mask
    // filter set before.
    ASSERT_EQ(GRF_MASK(int16_t{1}, h, int16_t{40}, int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(numbers_from_start(h, kGrdTypeFilter | kGrdMaskFilter), (std::vector<int32_t>{3}))
        << "select 1 leaves the mask filter as it was";
    close(h);
}

}  // namespace
}  // namespace drw_test
