// Matrices in block sets: element access, row-wise operations, printing
// and inversion.
#include "survey/matrices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "runtime/fmtio.h"
#include "test_dir.h"

namespace {

// Exercises the matrix routines through int16_t handles: element access, row-wise arithmetic,
// inversion in place, printing to the protocol file, and behaviour when memory is refused. The
// fixture sets up the heap first and the block sets after it, and the tests fill matrices through
// the element writer and compare them through the element reader. The column count goes along with
// each element access, so one handle can be read in different shapes. Statuses are checked
// together with the contents, because a failed call may leave rows already written.
class Matrices : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        // The handles go back while the block sets still exist; the two resets below then clear
        // the stores themselves.
        for (int16_t h : handles_) MAT_BZU(h);
        block::blocks_reset();
        block::heap_reset();
    }
    // Values are listed row by row: element (2,1) of a 2 x 3 matrix comes from index (2-1)*3+1-1 =
    // 3. Checks use EXPECT because gtest's ASSERT needs a function returning void.
    int16_t make(int16_t m, int16_t n, const std::vector<double>& values) {
        const int16_t h = MAT_BAUF();
        EXPECT_GT(h, 0);
        handles_.push_back(h);
        // An empty list gives a handle without MAT_BINI, used as a target whose shape comes from
        // the operation. It is already in handles_, so TearDown still releases it.
        if (values.empty()) return h;
        EXPECT_EQ(MAT_BINI(h, m, n), 0);
        for (int16_t i = 1; i <= m; ++i)
            for (int16_t j = 1; j <= n; ++j)
                EXPECT_EQ(MAT_BSHR(h, i, j, n, values[static_cast<size_t>((i - 1) * n + j - 1)]), 0);
        return h;
    }
    static std::vector<double> read(int16_t h, int16_t m, int16_t n) {
        std::vector<double> v;
        for (int16_t i = 1; i <= m; ++i)
            for (int16_t j = 1; j <= n; ++j) v.push_back(MAT_BLES(h, i, j, n));
        return v;
    }
    // Refills an existing n x n matrix without MAT_BINI. ASSERT stops at the first failed element,
    // which the caller must pass on with ASSERT_NO_FATAL_FAILURE.
    static void write(int16_t h, int16_t n, const std::vector<double>& values) {
        for (int16_t i = 1; i <= n; ++i)
            for (int16_t j = 1; j <= n; ++j)
                ASSERT_EQ(MAT_BSHR(h, i, j, n, values[static_cast<size_t>((i - 1) * n + j - 1)]), 0);
    }
    std::vector<int16_t> handles_;
};

TEST_F(Matrices, ElementsAndLimits) {
    const int16_t h = make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(MAT_BLES(h, 2, 1, 3), 4.0);
    EXPECT_EQ(MAT_BLES(h, 3, 1, 3), 0.0);  // beyond the written part
    // Without a column check, (1,4) in rows of 3 would land on the fourth value, which is element
    // (2,1) = 4.
    EXPECT_EQ(MAT_BLES(h, 1, 4, 3), 0.0);  // column outside the row
    EXPECT_EQ(MAT_BLES(h, 0, 1, 3), 0.0);
    EXPECT_EQ(MAT_BSHR(h, 1, 0, 3, 1.0), -1);
    EXPECT_EQ(MAT_BINI(h, 2, 4001), -1);
    EXPECT_EQ(MAT_BINI(h, 0, 3), -1);
    EXPECT_EQ(MAT_BZU(0), -1);
}

TEST_F(Matrices, RowWiseOperations) {
    const int16_t a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const int16_t b = make(3, 2, {1, 0, 0, 1, 1, 1});
    const int16_t c = make(0, 0, {});
    // The sizes are rows of A, the shared dimension, columns of B. Row 1 gives 1*1+2*0+3*1 = 4 and
    // 1*0+2*1+3*1 = 5.
    ASSERT_EQ(MAT_BMULT(a, 2, 3, 2, b, c), 0);
    EXPECT_EQ(read(c, 2, 2), (std::vector<double>{4, 5, 10, 11}));

    const int16_t t = make(0, 0, {});
    ASSERT_EQ(MAT_BTRANSP(a, 2, 3, t), 0);
    EXPECT_EQ(read(t, 3, 2), (std::vector<double>{1, 4, 2, 5, 3, 6}));

    // One factor per column, as a diagonal matrix stored in a single row: column 2 of A, {2, 5},
    // times 10 gives 20 and 50.
    const int16_t d = make(1, 3, {2, 10, -1});
    ASSERT_EQ(MAT_BMUL_D(a, 2, 3, d, c), 0);
    EXPECT_EQ(read(c, 2, 3), (std::vector<double>{2, 20, -3, 8, 50, -6}));

    const int16_t e = make(2, 3, {1, 1, 1, 2, 2, 2});
    ASSERT_EQ(MAT_BADD(a, 2, 3, e, c), 0);
    EXPECT_EQ(read(c, 2, 3), (std::vector<double>{2, 3, 4, 6, 7, 8}));
    ASSERT_EQ(MAT_BSUB(a, 2, 3, e, e), 0);  // into an operand: row i read before it is written
    EXPECT_EQ(read(e, 2, 3), (std::vector<double>{0, 1, 2, 2, 3, 4}));
    ASSERT_EQ(MAT_BKOPIE(a, 2, 3, c), 0);
    EXPECT_EQ(read(c, 2, 3), read(a, 2, 3));

    // Targets that would overwrite an operand still to be read.
    EXPECT_EQ(MAT_BMULT(a, 2, 3, 2, b, b), -1);
    EXPECT_EQ(MAT_BMULT(a, 2, 3, 2, b, a), -1);
    EXPECT_EQ(MAT_BTRANSP(a, 2, 3, a), -1);
    // The refusals must come before the first write, so A still holds its values after being named
    // as target twice.
    EXPECT_EQ(read(a, 2, 3), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(MAT_BMULT(a, 2, 4001, 2, b, c), -1);
}

TEST_F(Matrices, ShortRowsEndTheOperation) {
    const int16_t a = make(3, 2, {1, 2, 3, 4, 5, 6});
    const int16_t b = make(2, 2, {1, 1, 1, 1});  // one row short of A
    // The nines mark what the operation did not write: rows 1 and 2 become sums, row 3 keeps 9, 9.
    // A status of -2 therefore does not mean an untouched target.
    const int16_t c = make(3, 2, {9, 9, 9, 9, 9, 9});
    EXPECT_EQ(MAT_BADD(a, 3, 2, b, c), -2);
    EXPECT_EQ(read(c, 3, 2), (std::vector<double>{2, 3, 4, 5, 9, 9}));  // no row from stale buffers
    EXPECT_EQ(MAT_BSUB(a, 3, 2, b, c), -2);
    EXPECT_EQ(MAT_BMULT(a, 3, 2, 3, b, c), -2);  // B has 2 rows of 3 columns: short
    EXPECT_EQ(MAT_BMUL_D(a, 3, 3, b, c), -2);    // A holds 6 values: its third row of 3 is short
    EXPECT_EQ(MAT_BKOPIE(b, 3, 2, c), -2);
    EXPECT_EQ(MAT_BTRANSP(b, 3, 2, c), -2);
    const int16_t none = 1999;  // no such set: nothing can be written
    EXPECT_EQ(MAT_BKOPIE(a, 3, 2, none), -2);
    // The same missing set answers -2 here but -1 from the element writer below, so callers cannot
    // test for one common value.
    EXPECT_EQ(MAT_BINI(none, 3, 2), -2);
    EXPECT_EQ(MAT_BSHR(none, 1, 1, 2, 1.0), -1);
}

TEST_F(Matrices, Inversion) {
    const int16_t a = make(2, 2, {4, 7, 2, 6});
    ASSERT_EQ(MAT_BINV(a, 2), 0);
    const std::vector<double> inv = read(a, 2, 2);
    // The determinant is 4*6 - 7*2 = 10, so the inverse is {6, -7, -2, 4} / 10.
    const std::vector<double> expected = {0.6, -0.7, -0.2, 0.4};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(inv[i], expected[i], 1e-15);

    // A 3 x 3 with a pivot that must be exchanged: A * inverse = I.
    const std::vector<double> m3 = {0, 2, 1, 1, 1, 0, 3, 0, 1};
    const int16_t b = make(3, 3, m3);
    ASSERT_EQ(MAT_BINV(b, 3), 0);
    // The inverse has replaced the matrix in its own handle, so the product below takes the
    // original from m3.
    const std::vector<double> i3 = read(b, 3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m3[static_cast<size_t>(i * 3 + k)] * i3[static_cast<size_t>(k * 3 + j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
        }

    struct Case {
        const char* what;
        int16_t n;
        std::vector<double> values;
        int16_t status;
    };
    // Each failure has its own positive status, apart from the negative ones for bad arguments or
    // short data. In the singular case row 2 is twice row 1, yet neither row is zero.
    const Case cases[] = {
        {"zero row", 2, {1, 2, 0, 0}, 3},
        {"tiny 1 x 1", 1, {1e-41}, 1},
        {"singular", 2, {1, 2, 2, 4}, 4},
    };
    for (const Case& c : cases) {
        const int16_t h = make(c.n, c.n, c.values);
        EXPECT_EQ(MAT_BINV(h, c.n), c.status) << c.what;
        // Compared exactly, not within a tolerance: a failed inversion must leave no
        // half-eliminated values behind.
        EXPECT_EQ(read(h, c.n, c.n), c.values) << c.what;
    }
    EXPECT_EQ(MAT_BINV(a, 61), -1);
    EXPECT_EQ(MAT_BINV(a, 0), -1);
    EXPECT_EQ(MAT_BINV(a, 3), -2);  // only 4 values written
    const int16_t one = make(1, 1, {4});
    EXPECT_EQ(MAT_BINV(one, 1), 0);
    EXPECT_EQ(MAT_BLES(one, 1, 1, 1), 0.25);
}

TEST_F(Matrices, PrintsRowsBetweenHyphenLines) {
    plat_test::TempDir dir;
    const std::string path = dir / "prot.txt";
    const int16_t a = make(2, 2, {1.5, -20, 0.001, 123456.0});
    ASSERT_EQ(rt::open(rt::kProtocolUnit, path), 0);
    // First argument 1 prints exponents with five digits, so 123456 shows as 0.12346E+06; 0 prints
    // six fixed decimals. The last argument is the title's length.
    MAT_BPRT(1, a, 2, 2, "MATRIX A", 8);
    MAT_BPRT(0, a, 1, 2, "B", 1);
    // Closed before reading back, so that the whole output is in the file.
    ASSERT_EQ(rt::close(rt::kProtocolUnit), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::string hyphens = " " + std::string(53, '-');
    // Each block is title, hyphen line, rows, hyphen line and a line of one blank; number rows end
    // in a blank too, so trailing blanks count in the comparison.
    const std::vector<std::string> expected = {
        " MATRIX A",
        hyphens,
        "  0.15000E+01 -0.20000E+02 ",
        "  0.10000E-02  0.12346E+06 ",
        hyphens,
        " ",
        " B",
        hyphens,
        "     1.500000   -20.000000 ",
        hyphens,
        " ",
    };
    EXPECT_EQ(lines, expected);
}

// Rows past what was written print as zeros, as their elements read; a
// handle that names no matrix prints no rows at all, never a matrix of
// zeros.
TEST_F(Matrices, PrintsUnwrittenRowsAsZerosAndNoRowsOfNoMatrix) {
    plat_test::TempDir dir;
    const std::string path = dir / "prot.txt";
    const int16_t a = make(0, 0, {});
    ASSERT_EQ(MAT_BSHR(a, 1, 1, 2, 2.5), 0);  // row 1 read short, rows 2 and 3 past the end
    ASSERT_EQ(MAT_BLES(a, 3, 2, 2), 0.0);
    // Created and released at once to get a positive handle that names nothing. It stays out of
    // handles_, so TearDown does not release it a second time.
    const int16_t gone = MAT_BAUF();
    ASSERT_GT(gone, 0);
    ASSERT_EQ(MAT_BZU(gone), 0);
    ASSERT_EQ(rt::open(rt::kProtocolUnit, path), 0);
    MAT_BPRT(0, a, 3, 2, "A", 1);
    MAT_BPRT(0, gone, 3, 2, "B", 1);
    ASSERT_EQ(rt::close(rt::kProtocolUnit), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const std::string hyphens = " " + std::string(53, '-');
    // The second block has its two hyphen lines directly together: title and frame are printed
    // even when there are no rows.
    const std::vector<std::string> expected = {
        " A",
        hyphens,
        "     2.500000     0.000000 ",
        "     0.000000     0.000000 ",
        "     0.000000     0.000000 ",
        hyphens,
        " ",
        " B",
        hyphens,
        hyphens,
        " ",
    };
    EXPECT_EQ(lines, expected);
}

// The inversion and the printing with each allocation refused in turn: no
// exception reaches a guard; a refused block answers -2 (the matrix) or 2
// (the work arrays) and leaves the matrix as it was, and the printing stops
// short without a status.
TEST_F(Matrices, RefusedMemoryIsAStatusAndLeavesTheMatrix) {
    const std::vector<double> m3 = {0, 2, 1, 1, 1, 0, 3, 0, 1};
    // Built before the walk, so the refusals fall on the inversion and not on creating its input.
    const int16_t a = make(3, 3, m3);
    // The matrix is refilled by the first callback because a successful inversion leaves the
    // inverse in it.
    plat_test::allocation_walk([&] { ASSERT_NO_FATAL_FAILURE(write(a, 3, m3)); },
                               [&] { return int64_t{MAT_BINV(a, 3)}; },
                               [&](const plat_test::AllocStep& step, int64_t result) {
                                   EXPECT_EQ(step.guarded, 0);
                                   // A run in which nothing was refused must succeed, which shows
                                   // that the earlier failures came from the refusals alone.
                                   if (!step.refused) {
                                       EXPECT_EQ(result, 0);
                                       return;
                                   }
                                   EXPECT_TRUE(result == -2 || result == 2) << result;
                                   EXPECT_EQ(read(a, 3, 3), m3);
                               });
    plat_test::TempDir dir;
    // Opened outside the walk, so only the printing meets refused memory.
    ASSERT_EQ(rt::open(rt::kProtocolUnit, dir / "prot.txt"), 0);
    // Nothing to restore here, as printing does not change the matrix. The constant 0 only fills
    // the result the walk expects, so the check looks at the guard count alone.
    plat_test::allocation_walk([] {},
                               [&] {
                                   MAT_BPRT(0, a, 3, 3, "A", 1);
                                   return int64_t{0};
                               },
                               [](const plat_test::AllocStep& step, int64_t) { EXPECT_EQ(step.guarded, 0); });
    ASSERT_EQ(rt::close(rt::kProtocolUnit), 0);
}

}  // namespace
