// bench-libs: _RUNTIME _BLOCK _VELK _SURVEY
// The product of two square matrices kept in block sets (MAT_BMULT: one
// block read per row of A and per row of B for each row of C) against the
// same product on plain arrays in memory. Items are multiply-adds.
// Instruction counts: phase 1 the block-set product, phase 2 the plain one
// (order 200: the counter holds 31 bits, which order 1000 overflows).
#include <benchmark/benchmark.h>

#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "survey/matrices.h"

namespace {

struct Area {
    Area() {
        _HEAP_INI();
        _BLKINI(int16_t{0});
    }
    ~Area() {
        block::blocks_reset();
        block::heap_reset();
    }
};

double value(int i, int j) { return static_cast<double>((i * 7 + j * 3) % 11) - 5.0; }

int16_t filled(int16_t n) {
    const int16_t h = MAT_BAUF();
    MAT_BINI(h, n, n);
    for (int16_t i = 1; i <= n; ++i)
        for (int16_t j = 1; j <= n; ++j) MAT_BSHR(h, i, j, n, value(i, j));
    return h;
}

void BM_BlockSetProduct(benchmark::State& state) {
    const auto n = static_cast<int16_t>(state.range(0));
    Area area;
    const int16_t a = filled(n), b = filled(n), c = MAT_BAUF();
    for (auto _ : state) {
        bench_phase::begin(1);
        const int16_t st = MAT_BMULT(a, n, n, n, b, c);
        bench_phase::end(1);
        if (st != 0) state.SkipWithError("MAT_BMULT failed");
    }
    benchmark::DoNotOptimize(MAT_BLES(c, n, n, n));
    state.SetItemsProcessed(state.iterations() * n * n * n);
}

void BM_PlainArrayProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> a(static_cast<size_t>(n * n)), b(a.size()), c(a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<size_t>(i * n + j)] = b[static_cast<size_t>(i * n + j)] = value(i + 1, j + 1);
    for (auto _ : state) {
        bench_phase::begin(2);
        // The same row order as the block-set product: C(i) += A(i, k) * B(k).
        for (int i = 0; i < n; ++i) {
            double* z = &c[static_cast<size_t>(i * n)];
            for (int j = 0; j < n; ++j) z[j] = 0.0;
            for (int k = 0; k < n; ++k) {
                const double f = a[static_cast<size_t>(i * n + k)];
                const double* y = &b[static_cast<size_t>(k * n)];
                for (int j = 0; j < n; ++j) z[j] += f * y[j];
            }
        }
        bench_phase::end(2);
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n * n);
}

BENCHMARK(BM_BlockSetProduct)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrayProduct)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
