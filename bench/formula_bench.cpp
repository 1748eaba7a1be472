// bench-libs: _RUNTIME _BLOCK _SCREEN _VELK
// The formula evaluator: 1,000,000 evaluations of a 20-term formula over
// five symbols of one table (the tolerance formulas of the surveying
// library are of this kind). Reported as evaluations per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "block/heap.h"
#include "screen/registry.h"
#include "velk/formula.h"
#include "velk/symtab.h"

namespace {

constexpr const char* kFormula =
    "A*2 + B/3 - C + D*E - 1.5 + A*B - C/4 + D - E*0.5 + A + B + C - D*2 + E/2 + 3 - A*C + B - D/5 + E + 7";

void define(const char* name, double v) {
    int16_t st = 0;
    DSYMD(name, static_cast<int32_t>(std::strlen(name)), v, st);
}

void BM_Formula20Terms5Symbols(benchmark::State& state) {
    _HEAP_INI();
    screen::registry_reset();
    velk::symtab::reset();
    SYM_INI(0);
    define("A", 1.25);
    define("B", 2.5);
    define("C", -3.75);
    define("D", 4.0);
    define("E", 0.125);
    double sum = 0;
    for (auto _ : state) {
        velk::formula::TextSource src(kFormula);
        double v = 0;
        const int16_t r = velk::formula::evaluate(src, v);
        if (r != velk::formula::kEndLine) state.SkipWithError("formula failed");
        sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    SYM_END(0);
    _HEAP_END();
}
BENCHMARK(BM_Formula20Terms5Symbols)->Iterations(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
