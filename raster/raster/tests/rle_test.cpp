// Run-length packing of quadrant blocks: the encoded form of typical rows,
// the capacity limit that makes a block stay raw, round trips, and
// unpackers fed with garbage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "rounds.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(const Bytes& row, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), row.begin(), row.end());
    return out;
}

Bytes pack(bool four, const Bytes& src, uint32_t row, uint32_t capacity) {
    Bytes out(capacity + 16, 0xEE);
    uint32_t size = capacity;
    EXPECT_EQ((four ? PackRLE4 : PackRLE8)(src.data(), static_cast<uint32_t>(src.size()), out.data(), &size, row), 1);
    // Nothing is written at or beyond the capacity.
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
    out.resize(size);
    return out;
}

Bytes unpack(bool four, const Bytes& packed, uint32_t size, uint32_t row) {
    Bytes out(size, 0x55);
    EXPECT_EQ(
        (four ? UnpackRLE4 : UnpackRLE8)(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), size, row),
        1);
    return out;
}

struct RowCase {
    const char* what;
    bool four;
    Bytes row;
    Bytes encoded;  // of one row, end-of-row pair included
};

// Each row repeated inside a block of many rows with room for the packed form.
TEST(PackRle, RowsEncodeAsTheSchemeSays) {
    const Bytes v300(300, 0x42);
    const RowCase cases[] = {
        {"literal then a repeat of three", false, {1, 2, 3, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 3, 4, 0, 0}},
        {"a repeat after two literals stays literal", false, {1, 2, 4, 4, 4, 4}, {0, 6, 1, 2, 4, 4, 4, 4, 0, 0}},
        {"two single bytes", false, {7, 9}, {1, 7, 1, 9, 0, 0}},
        {"300 equal bytes", false, v300, {255, 0x42, 45, 0x42, 0, 0}},
        {"four-bit pairs", true, {0x11, 0x11, 0x11, 0x23}, {6, 0x11, 2, 0x23, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = 5;
        const Bytes block = repeat(c.row, rows);
        Bytes want = repeat(c.encoded, rows);
        want.push_back(0);
        want.push_back(1);
        const auto row = static_cast<uint32_t>(c.row.size());
        const Bytes got = pack(c.four, block, row, 4096);
        EXPECT_EQ(got, want);
        EXPECT_EQ(unpack(c.four, got, static_cast<uint32_t>(block.size()), row), block);
    }
}

TEST(PackRle, OneRowOfEqualBytesPacksIntoSixBytes) {
    const Bytes block(8, 5);
    EXPECT_EQ(pack(false, block, 8, 8), (Bytes{8, 5, 0, 0, 0, 1}));
}

TEST(PackRle, AFormReachingTheCapacityLeavesTheSizeAtTheCapacity) {
    // Six distinct bytes pack into 2 + 6 + 2 + 2 = 12 bytes.
    const Bytes block{1, 2, 3, 4, 5, 6};
    for (const uint32_t capacity : {6u, 11u, 12u}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(pack(false, block, 6, capacity).size(), capacity);
        EXPECT_EQ(pack(true, block, 6, capacity).size(), capacity);
    }
    EXPECT_EQ(pack(false, block, 6, 13).size(), 12u);
}

TEST(PackRle, LongLiteralsAndRunsSplitAtTheirLimits) {
    // 600 distinct-neighbour bytes: eight-bit literals of at most 255,
    // four-bit ones of at most 127 bytes (254 pixels).
    Bytes row(600);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
    const Bytes p8 = pack(false, row, 600, 4096);
    ASSERT_GE(p8.size(), 4u);
    EXPECT_EQ(p8[0], 0);
    EXPECT_EQ(p8[1], 255);
    const Bytes p4 = pack(true, row, 600, 4096);
    EXPECT_EQ(p4[1], 254);
    EXPECT_EQ(unpack(false, p8, 600, 600), row);
    EXPECT_EQ(unpack(true, p4, 600, 600), row);
    // A four-bit repeat of 200 bytes: (254, v) then (146, v).
    const Bytes same(200, 0x37);
    EXPECT_EQ(pack(true, same, 200, 4096), (Bytes{254, 0x37, 146, 0x37, 0, 0, 0, 1}));
}

// The packers' state machine byte by byte, as written down for the format:
// the library's packers skip through stretches and must give the same bytes.
Bytes reference_pack(const Bytes& src, uint32_t row, uint32_t unit, uint32_t limit) {
    Bytes out;
    int state = 0;
    uint32_t start = 0, counter = 0;
    const auto run = [&](uint32_t n, uint8_t v) { out.insert(out.end(), {static_cast<uint8_t>(n * unit), v}); };
    const auto lit = [&](uint32_t from, uint32_t n) {
        out.insert(out.end(), {0, static_cast<uint8_t>(n * unit)});
        out.insert(out.end(), src.begin() + from, src.begin() + from + n);
        if (n % 2) out.push_back(0);
    };
    for (uint32_t i = 0; i < src.size(); ++i) {
        const uint8_t c = src[i];
        if (state == 0) {
            start = i, counter = 1, state = 1;
        } else if (state == 1) {
            counter = c == src[i - 1] ? 2 : 1;
            state = c == src[i - 1] ? 2 : 3;
        } else if (state == 2) {
            if (c != src[i - 1]) {
                run(counter, src[i - 1]);
                start = i, counter = 1, state = 1;
            } else if (++counter == limit) {
                run(limit, c);
                state = 0;
            }
        } else {
            counter = c == src[i - 1] ? counter + 1 : 1;
            const uint32_t pending = i - start + 1, before = pending - counter;
            if (before >= 3 && counter >= 2) {
                lit(start, before);
                start += before, state = 2;
            } else if (pending == limit) {
                lit(start, limit);
                state = 0;
            }
        }
        if ((i + 1) % row == 0) {
            if (state == 1) run(1, src[start]);
            if (state == 2) run(counter, src[start]);
            if (state == 3 && i - start + 1 >= 3) lit(start, i - start + 1);
            if (state == 3 && i - start + 1 < 3)
                for (uint32_t k = start; k <= i; ++k) run(1, src[k]);
            out.insert(out.end(), {0, 0});
            state = 0;
        }
    }
    out.insert(out.end(), {0, 1});
    return out;
}

// The packers' bytes against the machine's, with the capacity just above
// the packed form (every step checked) and with ample room.
void expect_machine_bytes(const Bytes& block, uint32_t row, const std::string& what) {
    for (const bool four : {false, true}) {
        const Bytes want = reference_pack(block, row, four ? 2 : 1, four ? 127 : 255);
        for (const auto capacity : {want.size() + 1, block.size() * 2 + 4096}) {
            ASSERT_EQ(pack(four, block, row, static_cast<uint32_t>(capacity)), want)
                << what << (four ? " four-bit" : " eight-bit") << ", capacity " << capacity;
        }
    }
}

TEST(PackRle, TheSameBytesAsTheStateMachineByteByByte) {
    std::mt19937 rng(6805);
    for (int round = 0; round < velk_test::rounds(300, 3000); ++round) {
        const uint32_t row = 4 * (1 + rng() % 100);
        Bytes block(row * (1 + rng() % 8));
        const uint32_t alphabet = 1 + rng() % 4;
        for (size_t i = 0; i < block.size();) {
            const size_t n = std::min<size_t>(block.size() - i, rng() % 3 ? 1 + rng() % 6 : 1 + rng() % 400);
            const auto v = static_cast<uint8_t>(rng() % alphabet);
            for (size_t k = 0; k < n; ++k) block[i + k] = v;
            i += n;
        }
        expect_machine_bytes(block, row, "round " + std::to_string(round));
    }
}

// Scan-like blocks: long stretches of noise (literals reaching their limit,
// single bytes before and after runs) between runs of every length, rows of
// any length, so runs and stretches meet the row and block ends anywhere.
TEST(PackRle, NoiseAndRunsGiveTheSameBytesAsTheStateMachine) {
    std::mt19937 rng(6806);
    for (int round = 0; round < velk_test::rounds(300, 3000); ++round) {
        const uint32_t row = 1 + rng() % 700;
        Bytes block(row * (1 + rng() % 6));
        for (size_t i = 0; i < block.size();) {
            const uint32_t kind = rng() % 4;
            const size_t n = std::min<size_t>(block.size() - i, kind == 0 ? 1 + rng() % 700 : 1 + rng() % 5);
            const auto v = static_cast<uint8_t>(rng() % 3);
            for (size_t k = 0; k < n; ++k) block[i + k] = kind == 0 ? static_cast<uint8_t>(rng()) : v;
            i += n;
        }
        expect_machine_bytes(block, row, "round " + std::to_string(round));
    }
}

// Runs and literals of the lengths where the machine turns (three, the
// longest and one either side, twice the longest) placed at every offset
// to the sixteen-byte blocks the runs are found in, and meeting the row's
// end: literal, run, literal, run.
TEST(PackRle, RunsAcrossBlocksAndAtTheLongestGiveTheMachinesBytes) {
    const uint32_t literals[] = {0, 1, 2, 3, 4, 15, 16, 17, 125, 126, 127, 128, 253, 254, 255, 256};
    const uint32_t runs[] = {1, 2, 3, 16, 17, 126, 127, 128, 254, 255, 256, 510, 511};
    uint8_t next = 1;
    const auto distinct = [&](Bytes& row, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) row.push_back(next = static_cast<uint8_t>(next % 200 + 1));
    };
    for (const uint32_t a : literals)
        for (const uint32_t n : runs)
            for (const uint32_t b : {0u, 1u, 2u, 3u, 17u})
                for (const uint32_t m : {1u, 2u}) {
                    Bytes row;
                    distinct(row, a);
                    row.insert(row.end(), n, 0xFF);
                    distinct(row, b);
                    row.insert(row.end(), m, 0xFE);
                    // Three rows, so rows start at other offsets to the blocks.
                    const Bytes block = repeat(row, 3);
                    expect_machine_bytes(block, static_cast<uint32_t>(row.size()),
                                         std::to_string(a) + "/" + std::to_string(n) + "/" + std::to_string(b) + "/" +
                                             std::to_string(m));
                }
}

// Blocks of runs and noise, as scans look, come back as they went in.
TEST(PackRle, RandomBlocksRoundTrip) {
    std::mt19937 rng(6801);
    for (int round = 0; round < velk_test::rounds(300, 5000); ++round) {
        const uint32_t row = 4 * (1 + rng() % 40);
        const uint32_t rows = 1 + rng() % 12;
        Bytes block(row * rows);
        for (size_t i = 0; i < block.size();) {
            const size_t n = std::min<size_t>(block.size() - i, 1 + rng() % 300);
            const bool run = rng() % 2;
            const auto v = static_cast<uint8_t>(rng());
            for (size_t k = 0; k < n; ++k) block[i + k] = run ? v : static_cast<uint8_t>(rng() % 4);
            i += n;
        }
        for (const bool four : {false, true}) {
            const auto capacity = static_cast<uint32_t>(block.size() * 2 + 64);
            const Bytes p = pack(four, block, row, capacity);
            ASSERT_LT(p.size(), capacity) << "round " << round;
            ASSERT_EQ(unpack(four, p, static_cast<uint32_t>(block.size()), row), block)
                << "round " << round << (four ? " four-bit" : " eight-bit");
        }
    }
}

// Damaged packed data: whatever it holds, nothing is written outside the
// block nor read past the packed bytes (the vectors are sized exactly).
TEST(UnpackRle, GarbageStaysInsideTheBlock) {
    std::mt19937 rng(6802);
    for (int round = 0; round < velk_test::rounds(2000, 20000); ++round) {
        Bytes packed(rng() % 64);
        for (auto& b : packed) b = static_cast<uint8_t>(rng() % 5 == 0 ? rng() % 3 : rng());
        const uint32_t row = 1 + rng() % 16;
        const uint32_t size = row * (rng() % 6);
        Bytes block(size);
        UnpackRLE8(packed.data(), static_cast<uint32_t>(packed.size()), block.data(), size, row);
        UnpackRLE4(packed.data(), static_cast<uint32_t>(packed.size()), block.data(), size, row);
    }
    SUCCEED();
}

}  // namespace
