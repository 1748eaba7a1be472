// bench-libs: _VELK _SCREEN
// Text lookups with value placeholders filled: 40 registered tables of 500
// texts each, text numbers drawn at random across all of them, so the
// one-entry cache rarely helps and every lookup searches the registry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/registry.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

constexpr int kTables = 40;
constexpr int kTextsPerTable = 500;
constexpr int kFirstNumber = 20000;

struct Fixture {
    std::vector<std::vector<uint8_t>> tables;
    int placed = 0;
    Fixture() {
        // Also binds _SCREEN.DLL, whose object registry _VELK.DLL reaches
        // through a back edge that the linker would otherwise drop.
        screen::registry_reset();
        for (int t = 0; t < kTables; ++t) {
            std::vector<velk::texttab::Text> texts;
            for (int i = 0; i < kTextsPerTable; ++i) {
                const auto n = static_cast<uint32_t>(kFirstNumber + t * kTextsPerTable + i);
                texts.push_back({n, "Punkt # in Tabelle ## hat den Wert ###.## m"});
            }
            tables.push_back(velk::texttab::build_table(texts));
            const auto owner = static_cast<uint32_t>(t + 1);
            if (velk::texts::register_table(owner, tables.back().data(), static_cast<uint32_t>(tables.back().size())) >=
                0)
                ++placed;
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LookupAndFill(benchmark::State& state) {
    if (fixture().placed != kTables) {
        state.SkipWithError("the registry has no room for 40 tables");
        return;
    }
    uint32_t seed = 12345;
    int32_t point = 0;
    double value = 0.0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const auto n = static_cast<int16_t>(kFirstNumber + (seed >> 8) % (kTables * kTextsPerTable));
        const int16_t length = PTV_EIN(n);
        ++point;
        value += 0.25;
        const int16_t table = static_cast<int16_t>((n - kFirstNumber) / kTextsPerTable);
        PTVI4(point);
        PTVI2(table);
        PTVR8(value);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupAndFill)->Iterations(1000000)->Unit(benchmark::kMillisecond);

// The lookup alone, for comparison.
void BM_Lookup(benchmark::State& state) {
    if (fixture().placed != kTables) {
        state.SkipWithError("the registry has no room for 40 tables");
        return;
    }
    uint32_t seed = 12345;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const auto n = static_cast<int16_t>(kFirstNumber + (seed >> 8) % (kTables * kTextsPerTable));
        velk::addr32_t address = 0;
        int16_t length = 0;
        PTIND(n, address, length);
        benchmark::DoNotOptimize(address);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->Iterations(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
