// bench-libs: _RUNTIME _BLOCK _FILESYS _VELK _SCREEN _PTBASE _KANAL
// The flow path search on generated networks of 1,000 and 10,000 manholes
// in one chain, each thousandth manhole with a second pipe to an outfall of
// its own, so that the search resolves a branch there (items are manholes
// of the path). The search should grow linearly with the path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"
#include "kanal/flowpath.h"
#include "kanal/geometry.h"
#include "kanal/record.h"
#include "screen/registry.h"
#include "velk/texts.h"

namespace {

namespace stdfs = std::filesystem;

void text(char* field, const std::string& s) {
    std::memset(field, ' ', 18);
    std::memcpy(field, s.data(), s.size());
}

class Networks {
  public:
    Networks() {
        root_ = stdfs::temp_directory_path() / "kanal_flowpath_bench";
        stdfs::create_directories(root_);
        old_ = stdfs::current_path();
        stdfs::current_path(root_);
        velk::texts::set_protocol_writer([](std::string_view) {});
        _HEAP_INI();
        _BLKINI(int16_t{0});
        screen::registry_reset();
        small_ = build(1, 1000);
        large_ = build(2, 10000);
    }
    ~Networks() {
        BLKDZU(int16_t{2}, small_.LUN);
        BLKDZU(int16_t{2}, large_.LUN);
        stdfs::current_path(old_);
        std::error_code ec;
        stdfs::remove_all(root_, ec);
    }
    const VS& of(int n) const { return n == 1 ? small_ : large_; }

  private:
    // Records: the chain's pipes S1 -> S2 ... -> Sn (an outfall), then one
    // side pipe and its outfall X per thousandth manhole.
    static VS build(int16_t network, int manholes) {
        struct Pipe {
            std::string from, to;
        };
        std::vector<Pipe> pipes;
        for (int i = 1; i <= manholes; ++i)
            pipes.push_back({"S" + std::to_string(i), i == manholes ? "$$END" : "S" + std::to_string(i + 1)});
        for (int i = 500; i < manholes; i += 1000) {
            pipes.push_back({"S" + std::to_string(i), "X" + std::to_string(i)});
            pipes.push_back({"X" + std::to_string(i), "$$END"});
        }
        // Graph fields by name, as the reader sets them.
        std::vector<std::vector<int16_t>> leaving;
        std::unordered_map<std::string, size_t> names;
        auto index = [&](const std::string& n) -> size_t {
            const auto [it, added] = names.emplace(n, leaving.size());
            if (added) leaving.emplace_back();
            return it->second;
        };
        std::vector<size_t> from(pipes.size()), to(pipes.size());
        for (size_t i = 0; i < pipes.size(); ++i) {
            from[i] = index(pipes[i].from);
            leaving[from[i]].push_back(static_cast<int16_t>(i + 1));
        }
        for (size_t i = 0; i < pipes.size(); ++i) to[i] = pipes[i].to == "$$END" ? SIZE_MAX : index(pipes[i].to);
        VS h{};
        h.NETZ = network;
        h.LUN = BLKDAUF(int16_t{0}, "", 0);
        h.NSATZ = static_cast<int32_t>(pipes.size());
        for (size_t i = 0; i < pipes.size(); ++i) {
            IS r{};
            text(r.AKNOT, pipes[i].from);
            text(r.EKNOT, pipes[i].to);
            for (const int16_t n : leaving[from[i]]) r.NFS[r.NNS++] = n;
            if (to[i] != SIZE_MAX)
                for (const int16_t n : leaving[to[i]]) r.NF[r.NNF++] = n;
            kanal::write_record(h.LUN, static_cast<int32_t>(i + 1), r);
        }
        return h;
    }
    VS small_{}, large_{};
    stdfs::path root_, old_;
};

Networks& networks() {
    static Networks n;
    return n;
}

void BM_FlowPath(benchmark::State& state) {
    const auto network = static_cast<int>(state.range(0));
    const int manholes = network == 1 ? 1000 : 10000;
    const VS& h = networks().of(network);
    const std::string end = "S" + std::to_string(manholes - 1);
    bench_phase::begin(network);
    for (auto _ : state) {
        char a[18], b[18];
        text(a, "S1");
        text(b, end);
        int16_t mode = 0;
        if (KAN_FLR(mode, h, a, sizeof a, b, sizeof b) != 0) state.SkipWithError("no path");
    }
    bench_phase::end(network);
    state.SetItemsProcessed(state.iterations() * (manholes - 1));
}
// A fixed round count, so that the instruction counter divides by it.
BENCHMARK(BM_FlowPath)->Arg(1)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
