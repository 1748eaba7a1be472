// The surroundings of the site-plan exchange benchmarks: a fresh temporary
// folder as the current folder with fresh heap and block memory, and timed
// phases for the instruction counter (../shared/tools/insncount).
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "block/blocks.h"
#include "block/heap.h"
#include "insn_phase.h"

namespace exchange_bench {

// Runs `body` as phase `phase`; the seconds it took.
template <typename Body>
double seconds(long phase, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return s;
}

// A folder of its own for this process, current while it lives, with fresh
// heap and block memory; removed with all it holds at the end.
class Folder {
  public:
    explicit Folder(const std::string& stem)
        : dir_(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        _HEAP_INI();
        _BLKINI(int16_t{0});
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(dir_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

  private:
    std::filesystem::path dir_;
};

}  // namespace exchange_bench
