// Flow paths between two manholes of a network: the chain of pipes in flow
// direction, written as the network's path list; where the path divides
// the user chooses among the ways that reach the end manhole.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// The parameter block of a branch object.
struct FLR_PARAM {
    int16_t handle;
    int16_t set;  // block set of the network records
    char end[18];
    int32_t branch;   // record at which the path divides
    int16_t ways[8];  // way list of each way; 0 when it does not reach the end
    int16_t found;
    int16_t depth;
};
#pragma pack(pop)
static_assert(sizeof(FLR_PARAM) == 46, "branch parameter block");

namespace kanal {
// Results of the flow path search.
constexpr int16_t kFlrFound = 0;
constexpr int16_t kFlrSame = 1;
constexpr int16_t kFlrNone = 2;
constexpr int16_t kFlrBlank = 3;
constexpr int16_t kFlrSwappedFirst = 4;
constexpr int16_t kFlrSwappedSecond = 5;
constexpr int16_t kFlrCancelled = -1;
}  // namespace kanal

// Finds the path from start to end (18 characters each, upper-cased in
// place) and writes it as the network's path list. Results above; a
// swapped path whose question could not be asked gives kFlrSwappedSecond.
VELK_EXPORT int16_t KAN_FLR(int16_t& mode, const VS& header, char* start, int32_t start_len, char* end,
                            int32_t end_len);
// Resolves a branch: 0 with the chosen way list, 2 no way reaches the end,
// -1 the user cancelled the choice.
VELK_EXPORT int16_t FLR_WAHL(int16_t& mode, const int16_t& set, const char* end, int32_t end_len, const int32_t& branch,
                             int16_t& chosen, const int16_t& depth);
// Handler of the branch object: 2000 takes the block in, 1000 explores
// every way and hands the block out.
VELK_EXPORT int32_t FLR_WOBJ(const int16_t& message, void* record, void* a, void* b);
// Appends list B up to its first 0 behind list A and closes B.
VELK_EXPORT void FLR_ANH(const int16_t& a, const int16_t& b);
// Sets twin to 1 when another manhole of the network lies at the manhole's
// point; never clears it.
VELK_EXPORT void FLR_ENDS(const char* name, int32_t name_len, const VS& header, int16_t& twin);
// The way choice: the chosen way's list, or -1 when cancelled.
VELK_EXPORT int16_t LIS_SEL(FLR_PARAM& block);
