// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _PTBASE _KANAL
// The ISYBAU type K reader on generated files of 1,000 and 10,000 pipes,
// each with its hydraulic records and a catchment area (items are pipes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/blockfile.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "kanal/isybau.h"
#include "screen/registry.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

namespace stdfs = std::filesystem;

// Generates pairs of K and EY files and times ISYEIN reading them into a block set. The helper at
// lays fields into a line by column, counted from 1, and num makes the numbered names;
// Folder::write builds the records from both. The first call of folder() sets up heap, blocks and
// texts and writes both sizes, which then serve until the program ends.
std::string at(std::string line, std::initializer_list<std::pair<size_t, std::string>> fields) {
    for (const auto& [column, value] : fields) {
        // Grows the line with blanks just far enough: M1 at column 5 of "KS 1" needs 4 + 2 = 6
        // characters and gives "KS 1M1". A longer line keeps its length.
        if (line.size() < column - 1 + value.size()) line.resize(column - 1 + value.size(), ' ');
        line.replace(column - 1, value.size(), value);
    }
    return line;
}

std::string num(const char* format, int i) {
    char s[32];
    std::snprintf(s, sizeof s, format, i);
    return s;
}

class Folder {
  public:
    Folder() {
        root_ = stdfs::temp_directory_path() / "isybau_bench";
        stdfs::create_directories(root_);
        // Saved before the change of folder, so the destructor can go back before it removes
        // root_.
        old_ = stdfs::current_path();
        stdfs::current_path(root_);
        // Drops protocol text, so writing it does not enter the measured time.
        velk::texts::set_protocol_writer([](std::string_view) {});
        _HEAP_INI();
        _BLKINI(int16_t{0});
        screen::registry_reset();
        table_ = velk::texttab::build_table({{30579, "30.05.97"}});
        // The table is handed over by pointer, so its bytes are kept in a member that lives as
        // long as the Folder.
        velk::texts::register_table(0x15EB, table_.data(), static_cast<uint32_t>(table_.size()));
        write("N1000", 1000);
        write("N10000", 10000);
    }
    ~Folder() {
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }

  private:
    // Manholes M1 ... in a row, pipe Hi from Mi to Mi+1; the EY records in
    // the reverse order of the pipes, so every search runs far.
    static void write(const std::string& stem, int pipes) {
        std::ofstream k(stem + ".K", std::ios::binary), ey(stem + ".EY", std::ios::binary);
        k << "K  1\r\nK  2\r\n";
        // One manhole more than pipes, because the last pipe ends at M(pipes + 1).
        for (int i = 1; i <= pipes + 1; ++i) {
            const std::string m = num("M%d", i);
            k << at("KS 1", {{5, m}, {25, num("%11d", i * 1000)}, {36, "   2000.000"}, {49, " 105.000"}}) << "\r\n"
              << at("KS 2", {{5, m}}) << "\r\nKS 3\r\n";
        }
        for (int i = 1; i <= pipes; ++i) {
            // The remainder gives F0 to F499, exactly the areas written below as KT records. With
            // 1,000 pipes two share an area, with 10,000 twenty do.
            const std::string h = num("H%d", i), f = num("F%d", i % 500);
            k << at("KH 1", {{5, h},
                             {25, num("M%d", i)},
                             {35, num("M%d", i + 1)},
                             {45, " 101.000"},
                             {53, " 100.500"},
                             {63, " 0"},
                             {65, " 300"},
                             {74, "   5000"}})
              << "\r\n"
              << at("KH 2", {{5, h}, {15, "0"}, {17, "S"}, {21, "STZ"}}) << "\r\n"
              << at("KH 3", {{5, h}, {15, f}, {20, " 1.000"}, {26, " 0.400"}}) << "\r\n";
        }
        for (int i = 0; i < 500; ++i) k << at("KT 1", {{6, num("F%d", i)}, {12, " 40.00"}}) << "\r\n";
        ey << "EY 1\r\nEY 2\r\nEA 1\r\nES 1\r\n";
        for (int i = pipes; i >= 1; --i) {
            const std::string h = num("H%d", i);
            ey << at("EH 1", {{5, h}, {15, "  0.7500"}, {23, "  0.250"}, {30, " 1.50"}}) << "\r\n"
               << at("EH 2", {{5, h}, {15, " 101.200"}, {23, " 100.700"}, {31, " 55.5"}}) << "\r\n";
        }
    }
    stdfs::path root_, old_;
    std::vector<uint8_t> table_;
};

// Built once, on the first call, so the files are not written again when the library repeats a
// benchmark or moves on to the other size.
Folder& folder() {
    static Folder f;
    return f;
}

void BM_IsybauReader(benchmark::State& state) {
    folder();
    const int pipes = static_cast<int>(state.range(0));
    const std::string k = num("N%d.K", pipes), ey = num("N%d.EY", pipes);
    // The phase number is the pipe count. The marks enclose the whole loop, so the instruction
    // count includes the BLKDZU calls that PauseTiming keeps out of the time.
    bench_phase::begin(pipes);
    for (auto _ : state) {
        // Cleared for every read, so a set above 0 afterwards comes from this call.
        int16_t options = 1, set = 0;
        int32_t failed = 0;
        ISYEIN(options, k.data(), static_cast<int32_t>(k.size()), ey.data(), static_cast<int32_t>(ey.size()), set,
               failed);
        int32_t length = 0;
        // A complete read leaves a length of 512 per pipe, 512,000 for 1,000 pipes. The length is
        // asked for only if ISYEIN reported no failure.
        if (failed != 0 || BLK_DENDE(int16_t{0}, set, length) != 0 || length != pipes * 512)
            state.SkipWithError("file not read");
        state.PauseTiming();
        if (set > 0) BLKDZU(int16_t{2}, set);
        state.ResumeTiming();
    }
    bench_phase::end(pipes);
    state.SetItemsProcessed(state.iterations() * pipes);
}
// Each argument is also part of the file name, so a new size needs its own write call in the
// Folder constructor.
BENCHMARK(BM_IsybauReader)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
