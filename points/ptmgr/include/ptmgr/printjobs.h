// Point print jobs: the runs of a print layout over the marked points or
// the points of one coordinate system, in groups of 800 points and at
// most 100000 points per print.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ptmgr/printvals.h"
#include "velk/abi.h"

// The prints of the marked points and of the points of a coordinate
// system through their print masks (both arguments 0): 0, or -1.
VELK_EXPORT int16_t PVW_DRU_MARK(const int16_t& a, const int16_t& b);
VELK_EXPORT int16_t PVW_DRU_KSYS(const int16_t& a, const int16_t& b);
// The print masks over a print job object (mode 0): 1 after printing, 0
// left without, -1.
VELK_EXPORT int16_t PVW_DRU_MARK_MSK(const int16_t& mode, const int16_t& job);
VELK_EXPORT int16_t PVW_DRU_KSYS_MSK(const int16_t& mode, const int16_t& job);
// 1 or 2 when the point belongs to the system (2: a main system, every
// point), else 0; `answer` the database's answer (-1 when not asked).
VELK_EXPORT int16_t PVW_PKT_IM_KSYS(const int16_t& system, const int16_t& kind, const int32_t& index, int16_t& answer);
// The next group of marked points (changed by the job when the context's
// change flag is 1): -1 when the limit of points is reached, -2 when the
// user stopped the collection (the stop key is polled every 1000 points),
// else 0.
VELK_EXPORT int16_t PVW_DRU_MARK_PKT(const int16_t& mode, PrintContext& context, const int16_t& job, int32_t& position,
                                     const int32_t& group, int16_t& count);
// The next group of points of the context's chosen system.
VELK_EXPORT int16_t PVW_DRU_KSYS_PKT(const int16_t& mode, PrintContext& context, int32_t& position,
                                     const int32_t& group, int16_t& count);
// One run of the layout (mode 1 print, 2 preview): 0.
VELK_EXPORT [[nodiscard]] int16_t PVW_DRU_MARK_LAUF(const int16_t& mode, const int16_t& layout, PrintContext& context);
VELK_EXPORT [[nodiscard]] int16_t PVW_DRU_KSYS_LAUF(const int16_t& mode, const int16_t& layout, PrintContext& context);
// The phase "KOORSYS_TAB" for every system in use: 1 when a phase answered
// 1, else 0.
VELK_EXPORT int16_t PVW_DRU_KSYS_TAB(const int16_t& layout, PrintContext& context);
// The message that not all points were printed (mode 1).
VELK_EXPORT int16_t PVW_DRU_GRENZE(const int16_t& mode, const int32_t& count);
// The "Parameter" button of a print mask (two words 0, its button text, the
// yes/no field it follows, that field's flag, its own field): greyed while
// the flag is 0; pressed, it opens the point-change settings. The handle.
VELK_EXPORT int16_t PVW_DRU_PARTAST(const int16_t& a, const int16_t& b, const int16_t& text, const int16_t& watched,
                                    int16_t& flag, const int16_t& field);

#pragma GCC visibility push(default)
namespace ptmgr {
// The most points of one print.
constexpr int32_t kPrintLimit = 100000;
// A phase of the open layout: its status (0 ran).
using PhaseRunner = std::function<int16_t(const std::string& phase)>;
// The phases of one print after the output was started (kind 1 marked
// points, 2 the chosen system).
void print_phases(int16_t kind, PrintContext& context, const PhaseRunner& phase);
}  // namespace ptmgr
#pragma GCC visibility pop
