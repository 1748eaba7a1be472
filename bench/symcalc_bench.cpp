// bench-libs: _RUNTIME _BLOCK _SCREEN _VELK _SYMCALC
// The interpreter's evaluator: 1,000,000 evaluations of a 20-term
// expression over five symbols (the tolerance formulas of the surveying
// library are of this kind), to be set beside the core evaluator's
// formula_bench; and a statement block whose loop runs 100,000 turns of an
// assignment and a condition.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "screen/registry.h"
#include "symcalc/calc.h"
#include "symcalc/interp.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"

namespace {

constexpr const char* kFormula =
    "A*2 + B/3 - C + D*E - 1.5 + A*B - C/4 + D - E*0.5 + A + B + C - D*2 + E/2 + 3 - A*C + B - D/5 + E + 7";

void define(const char* name, double v) {
    int16_t st = 0;
    DSYMD75(name, static_cast<int32_t>(std::strlen(name)), v, st);
}

void start() {
    _HEAP_INI();
    screen::registry_reset();
    symcalc::reset();
    symcalc::set_protocol_sink([](const std::string&) {});
    int16_t root = 0;
    SYM75_INI(int16_t{0}, root, int16_t{0});
}

void stop() {
    SYM75_END(int16_t{0});
    symcalc::reset();
    _HEAP_END();
}

void BM_Calc20Terms5Symbols(benchmark::State& state) {
    start();
    define("A", 1.25);
    define("B", 2.5);
    define("C", -3.75);
    define("D", 4.0);
    define("E", 0.125);
    const std::string text = kFormula;
    ZCH_NEU2(symcalc::kSourceMemory, static_cast<int16_t>(text.size()),
             static_cast<int32_t>(velk::to_addr(text.data())));
    double sum = 0;
    for (auto _ : state) {
        ZCH_LES(int16_t{0});  // the cursor back to the start of the line
        double v = 0;
        if (CALC75(v, int16_t{0}) != symcalc::kEndLine) state.SkipWithError("expression failed");
        sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    ZCH_END(int16_t{0});
    stop();
}
BENCHMARK(BM_Calc20Terms5Symbols)->Iterations(1000000)->Unit(benchmark::kMillisecond);

std::vector<std::string> g_lines;

int16_t lines(int16_t, int32_t line, char* buffer, int16_t max, int16_t& length) {
    length = 0;
    if (line < 1 || line > static_cast<int32_t>(g_lines.size())) return -1;
    const std::string& s = g_lines[static_cast<size_t>(line - 1)];
    length = static_cast<int16_t>(std::min<size_t>(s.size(), static_cast<size_t>(max)));
    std::memcpy(buffer, s.data(), static_cast<size_t>(length));
    return 0;
}

void BM_StatementLoop100000Turns(benchmark::State& state) {
    start();
    symcalc::set_editor_line_reader(lines);
    g_lines = {
        "FUNKTION LOOP", "SCHLEIFE I = 1, 100000", "  S = S + I * 0.5", "  WENN MOD(I, 7) = 0 DANN T = T + 1",
        "ENDE SCHLEIFE", "ENDE FUNKTION",
    };
    const int16_t ipr = AWB_IPR(int16_t{0});
    const symcalc::SourceDesc src{symcalc::kSourceEditor, 1, 1};
    const int16_t block = AWB_NEU("LOOP", 4, src, ipr);
    AWB_SYM("LOOP", 4, block);
    for (auto _ : state) {
        define("S", 0);
        define("T", 0);
        if (AWB_INPRET("LOOP", 4) != 0) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    POZ_LOE(block);
    POZ_LOE(ipr);
    stop();
}
BENCHMARK(BM_StatementLoop100000Turns)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
