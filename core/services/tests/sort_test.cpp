// The gap-halving exchange sort and its compare routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <vector>

#include "velk/cnf.h"
#include "velk/sort.h"

namespace {

int g_calls = 0;

// Answers 1 only for a strictly greater first key, so equal keys are not exchanged. The keys are
// copied out because they may lie unaligned in a record.
int16_t i4_greater(const void* a, const void* b) {
    ++g_calls;
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x > y ? 1 : 0;
}

// The system's compare routines take their keys by reference; the sort
// passes addresses, which is the same call on this ABI.
template <typename F>
SortCompare as_compare(F* f) {
    // The step through void (*)() is the usual neutral type for converting between function
    // pointer types without a compiler warning.
    return reinterpret_cast<SortCompare>(reinterpret_cast<void (*)()>(f));
}

TEST(Sort, EmptyAndSingleArraysCallNothing) {
    int32_t one[1] = {5};
    g_calls = 0;
    ALLSORT(one, 0, 4, 0, i4_greater);
    ALLSORT(one, 1, 4, 0, i4_greater);
    EXPECT_EQ(g_calls, 0);
}

TEST(Sort, BothFormsSortAscending) {
    int32_t values[] = {5, 3, 9, 1};
    ALLSORT(values, 4, 4, 0, as_compare(&CNF_I4SORT));
    EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{1, 3, 5, 9}));

    std::vector<int32_t> many;
    // 1009 is prime and i stays below it, so all 1000 values differ. They begin with -500 and 356,
    // far from sorted.
    for (int i = 0; i < 1000; ++i) many.push_back((i * 7919) % 1009 - 500);
    const velk::addr32_t array = velk::to_addr(many.data());
    const velk::addr32_t compare = velk::to_addr(reinterpret_cast<void*>(&i4_greater));
    BIGSORT(array, static_cast<int32_t>(many.size()), 4, 0, compare);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));

    int16_t shorts[] = {3, -2, 7, -9, 0};
    ALLSORT(shorts, 5, 2, 0, as_compare(&I2SORT));
    EXPECT_EQ(std::vector<int16_t>(shorts, shorts + 5), (std::vector<int16_t>{-9, -2, 0, 3, 7}));

    float floats[] = {2.5f, -1.0f, 0.5f};
    ALLSORT(floats, 3, 4, 0, as_compare(&R4SORT));
    EXPECT_EQ(std::vector<float>(floats, floats + 3), (std::vector<float>{-1.0f, 0.5f, 2.5f}));
}

TEST(Sort, WholeRecordsMoveByTheirKey) {
    // 9-byte records, the 32-bit key at byte 4, unaligned in the array.
    struct Row {
        char tag[4];
        int32_t key;
        char tail;
    };
    const Row rows[] = {{"ccc", 30, 'c'}, {"aaa", 10, 'a'}, {"ddd", 40, 'd'}, {"bbb", 20, 'b'}};
    // The extra leading byte puts the records at offsets 1, 10, 19 and 28. Fields are copied one
    // by one because Row itself is padded beyond 9 bytes.
    std::vector<uint8_t> bytes(1 + 9 * 4);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&bytes[1 + 9 * i], rows[i].tag, 4);
        std::memcpy(&bytes[1 + 9 * i + 4], &rows[i].key, 4);
        bytes[1 + 9 * i + 8] = static_cast<uint8_t>(rows[i].tail);
    }
    // Arguments after the array are the count, the record size and the key's offset within the
    // record.
    ALLSORT(&bytes[1], 4, 9, 4, i4_greater);
    const char expected[] = "abcd";
    for (int i = 0; i < 4; ++i) {
        // Tag, tail and key are all checked, since a sort that moved only the keys would leave the
        // letters in their old order.
        EXPECT_EQ(bytes[1 + 9 * i], expected[i]);
        EXPECT_EQ(bytes[1 + 9 * i + 8], expected[i]);
        int32_t key;
        std::memcpy(&key, &bytes[1 + 9 * i + 4], 4);
        EXPECT_EQ(key, 10 * (i + 1));
    }
}

TEST(Sort, NotANumberIsNeverExchanged) {
    const double nan = std::nan("");
    // 3 and 1 would change places, but only through the not-a-number between them.
    double values[] = {3.0, nan, 1.0};
    // With three elements the gap is 1, so only neighbours are compared. Both pairs contain the
    // not-a-number and answer 0, and 3 never meets 1.
    ALLSORT(values, 3, 8, 0, as_compare(&R8SORT));
    EXPECT_EQ(values[0], 3.0);
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_EQ(values[2], 1.0);
    EXPECT_EQ(R8SORT(nan, 1.0), 0);
    EXPECT_EQ(R8SORT(1.0, nan), 0);
    EXPECT_EQ(R8SORT(2.0, 1.0), 1);
}

}  // namespace
