// A drawing benchmark's surroundings: heap, block memory, a silent
// protocol, a 1000 x 1000 pixel drawing area and a fresh temporary folder
// as the current folder; timed phases marked for the instruction counter.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "insn_phase.h"
#include "screen/registry.h"
#include "velk/texts.h"

namespace site_view {

inline std::filesystem::path start(const std::string& stem) {
    const int16_t k0 = 0;
    setenv("VELK_TEST", "1", 1);
    _HEAP_INI();
    _BLKINI(k0);
    velk::texts::set_protocol_writer([](std::string_view) {});
    c_GFXKIT_INITIALIZE(10, 0);
    int16_t px = 0, py = 0, pw = 1000, ph = 1000, device = 0;
    GRFPOS(k0, px, py, pw, ph, device);
    const auto dir = std::filesystem::temp_directory_path() / ("velk-" + stem + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return dir;
}

inline void finish(const std::filesystem::path& dir) {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    block::blocks_reset();
    screen::registry_reset();
    block::heap_reset();
}

// The view of the CAD core over the box.
inline void view(double x1, double y1, double x2, double y2) {
    GRFAUS(int16_t{0}, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

// Seconds the body takes, counted as phase p.
template <typename Body>
double seconds(long p, Body&& body) {
    bench_phase::begin(p);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(p);
    return s;
}

}  // namespace site_view
