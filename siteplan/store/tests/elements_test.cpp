// Element code words, tidying element lists, and the lookups of point
// references and polygon indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "block/heap.h"
#include "lines_fixture.h"
#include "sitelib/files.h"
#include "sitelib/lines.h"

using lines_test::code_word;

namespace {

class Elements : public lines_test::HeapTest {};

int32_t size_of(int16_t code) {
    int16_t type, kind, own, extra, attribute;
    return KPOLYA(code, type, kind, own, extra, attribute);
}

TEST(ElementCode, SizesFollowTypeAndFlags) {
    struct Case {
        int16_t type, kind, own, extra;
        int32_t size;
    } cases[] = {
        {0, 1, 1, 1, 0},    // a terminator takes nothing whatever its flags
        {10, 1, 1, 1, 0},   // types 10 to 255 end the list like 0
        {14, 0, 0, 0, 0},   //
        {255, 1, 1, 1, 0},  //
        {1, 0, 0, 0, 1},    // straight without a point
        {1, 1, 0, 0, 3},    // straight to a point
        {2, 1, 0, 0, 5},    // arc to a point: code, reference, radius
        {2, 1, 1, 1, 8},    // and its own line code and an extra value
        {5, 0, 1, 0, 4},    // arc without a point, own code
        {6, 1, 0, 1, 5},    // spline point with an extra value
        {9, 1, 1, 0, 4},    // spline end with its own code
        {3, 2, 0, 0, 3},    // point kinds 2 and 3 add no words
        {3, 3, 0, 0, 3},    //
    };
    for (const Case& c : cases)
        EXPECT_EQ(size_of(code_word(c.type, c.kind, c.own, c.extra)), c.size)
            << "type " << c.type << " kind " << c.kind << " own " << c.own << " extra " << c.extra;
}

TEST(ElementCode, BuildingAndSplittingRoundTripsEveryField) {
    for (int16_t type = 0; type <= 255; ++type)
        for (int16_t kind = 0; kind <= 3; ++kind)
            for (int16_t own = 0; own <= 1; ++own)
                for (int16_t extra = 0; extra <= 1; ++extra)
                    for (int16_t attribute = 0; attribute <= 15; ++attribute) {
                        int16_t code = 0;
                        KPOLYE(code, type, kind, own, extra, attribute);
                        int16_t t = -1, k = -1, o = -1, x = -1, a = -1;
                        KPOLYA(code, t, k, o, x, a);
                        ASSERT_TRUE(t == type && k == kind && o == own && x == extra && a == attribute)
                            << type << " " << kind << " " << own << " " << extra << " " << attribute;
                    }
    // Bits beyond a field's width are dropped.
    int16_t code = 0;
    KPOLYE(code, int16_t{0x1FF}, int16_t{7}, int16_t{3}, int16_t{2}, int16_t{0x1F});
    int16_t t, k, o, x, a;
    KPOLYA(code, t, k, o, x, a);
    EXPECT_EQ(t, 0xFF);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(a, 15);
}

TEST(ElementCode, ArcWithEveryPartKeepsItsWordOrder) {
    // Code, reference (low word first), radius, extra value, own line code.
    const float radius = 12.5f;
    int16_t words[8];
    words[0] = code_word(2, 1, 1, 1);
    words[1] = 0x5678;
    words[2] = 0x0001;
    std::memcpy(&words[3], &radius, 4);
    words[5] = 0x1111;
    words[6] = 0x2222;
    words[7] = 42;
    EXPECT_EQ(size_of(words[0]), 8);
    float r = 0;
    RTOR(&words[3], r);
    EXPECT_EQ(r, radius);

    sitelib::LineWork w{};
    std::memcpy(&w.words[9], words, sizeof words);  // element at word 10
    EXPECT_EQ(POLPKT32(int16_t{10}, w), 0x15678);
}

// A list from word 1 with the short header and the given elements.
struct List {
    std::vector<int16_t> words{0, 6, 7, 0, 0};
    List& element(int16_t type, int32_t reference, int16_t own = 0) {
        words.push_back(code_word(type, 1, own));
        words.push_back(static_cast<int16_t>(reference & 0xFFFF));
        words.push_back(static_cast<int16_t>(reference >> 16));
        if (type >= 2 && type <= 5) {
            const float radius = 7.0f;
            int16_t halves[2];
            std::memcpy(halves, &radius, 4);
            words.push_back(halves[0]);
            words.push_back(halves[1]);
        }
        if (own != 0) words.push_back(33);
        return *this;
    }
    List& end() {
        words.push_back(0);
        count = static_cast<int16_t>(words.size());
        words.resize(3300, -1);  // what lies beyond the list must stay
        return *this;
    }
    int16_t count = 0;
};

TEST_F(Elements, TidyingDropsAnElementOnThePointBefore) {
    List l;
    l.element(1, 100).element(1, 200).element(1, 200, 1).element(1, 0x10000 + 300).end();
    int16_t count = l.count, elements = -1;
    ASSERT_EQ(KPPRF(int16_t{0}, l.words.data(), count, elements), 0);
    EXPECT_EQ(elements, 3);
    EXPECT_EQ(count, l.count - 4);  // the dropped element had its own code
    const std::vector<int16_t> expect{0,   6, 7, 0, 0, code_word(1), 100, 0, code_word(1), 200, 0, code_word(1),
                                      300, 1, 0};
    EXPECT_EQ(std::vector<int16_t>(l.words.begin(), l.words.begin() + count), expect);
}

TEST_F(Elements, TidyingEndsWithATerminatorWhenTheLastElementRepeats) {
    List l;
    l.element(1, 100).element(8, 200).element(9, 200).end();
    int16_t count = l.count, elements = -1;
    ASSERT_EQ(KPPRF(int16_t{0}, l.words.data(), count, elements), 0);
    EXPECT_EQ(elements, 2);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(l.words[count - 1], 0);
    EXPECT_EQ(l.words[8], code_word(8));
}

TEST_F(Elements, TidyingMakesAFirstSplinePointAStraightAndLeavesAFirstArc) {
    {
        List l;
        l.element(8, 100, 1).element(1, 200).end();
        int16_t count = l.count, elements = -1;
        ASSERT_EQ(KPPRF(int16_t{0}, l.words.data(), count, elements), 0);
        EXPECT_EQ(l.words[5], code_word(1, 1, 1));  // own-code flag kept
        EXPECT_EQ(count, l.count);
        EXPECT_EQ(elements, 2);
    }
    {
        // Re-coding a first arc would read its radius as the next element.
        List l;
        l.element(2, 100).element(1, 200).element(1, 200).end();
        const std::vector<int16_t> before(l.words.begin(), l.words.begin() + 13);
        int16_t count = l.count, elements = -1;
        ASSERT_EQ(KPPRF(int16_t{0}, l.words.data(), count, elements), 0);
        EXPECT_EQ(elements, 2);
        EXPECT_EQ(count, 14);
        EXPECT_EQ(std::vector<int16_t>(l.words.begin(), l.words.begin() + 13), before);
        EXPECT_EQ(l.words[13], 0);
    }
}

TEST_F(Elements, TidyingWithoutAWorkBufferLeavesTheListAlone) {
    List l;
    l.element(1, 100).element(1, 100).end();
    const std::vector<int16_t> before = l.words;
    block::heap_reset();  // no heap: nothing can be allocated
    int16_t count = l.count, elements = -1;
    EXPECT_LT(KPPRF(int16_t{0}, l.words.data(), count, elements), 0);
    EXPECT_EQ(count, l.count);
    EXPECT_EQ(l.words, before);
}

TEST_F(Elements, TidyingADamagedListStaysInsideIt) {
    struct Case {
        const char* what;
        std::vector<int16_t> words;
        int16_t count;
        int16_t expect_count;
    } cases[] = {
        {"first element index past the count", {0, 40, 7, 0, 0, 0}, 6, 6},
        {"first element index in the header", {0, 1, 7, 0, 0, 0}, 6, 6},
        {"an element running past the count", {0, 6, 7, 0, 0, code_word(1), 5, 0, code_word(2), 6}, 10, 9},
        {"no terminator within the count",
         {0, 6, 7, 0, 0, code_word(1), 5, 0, code_word(1), 6, 0, code_word(1)},
         12,
         12},
        {"a count above the list's size", {0, 6, 7, 0, 0, code_word(1), 5, 0, 0}, 9999, 9},
    };
    for (Case& c : cases) {
        c.words.resize(3300, 0);
        int16_t count = c.count, elements = -1;
        EXPECT_EQ(KPPRF(int16_t{0}, c.words.data(), count, elements), 0) << c.what;
        EXPECT_EQ(count, c.expect_count) << c.what;
        EXPECT_EQ(c.words[count - 1], c.count == count && elements == 0 ? c.words[count - 1] : 0) << c.what;
    }
}

TEST(Lookups, PolygonIndexOfThePointsFirstElement) {
    lines_test::Line line;
    line.add(1, 5).add(1, 0x20007).add(1, 5).end();
    sitelib::LineWork& w = line.work();
    w.element_count = 3;
    for (int i = 0; i < 3; ++i) {
        w.element_start[i] = static_cast<int16_t>(line.start(static_cast<size_t>(i)));
        w.element_end[i] = static_cast<int16_t>(10 * (i + 1));
    }
    EXPECT_EQ(LPPIND32(int32_t{5}, w), 10);  // the earlier of the two
    EXPECT_EQ(LPPIND32(int32_t{0x20007}, w), 20);
    EXPECT_EQ(LPPIND32(int32_t{6}, w), 0);
    EXPECT_EQ(POLPKT32(static_cast<int16_t>(line.start(1)), w), 0x20007);
    w.element_count = 30000;  // a damaged count reads no further than the tables
    EXPECT_EQ(LPPIND32(int32_t{6}, w), 0);
}

}  // namespace
