// The alignment file ACHSHPKT.MDS: one list per alignment (number 1 to
// 999), a 186-byte alignment header, 114-byte main-point records, and a
// 218-byte open block kept with each alignment handle. Binding of routines
// of other libraries by index (NEEDSYMB).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT [[nodiscard]] int16_t AX_INI(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t AX_END(const int16_t& mode);
VELK_EXPORT int16_t AX_EXIST(const int16_t& mode, const int16_t& number);
// Modes 0, 1, 2 shared and read only; 10 exclusive with a writable header.
VELK_EXPORT [[nodiscard]] int16_t AX_AUF(const int16_t& mode, const int16_t& number);
// Low byte of the mode 1: the alignment is a number, else a handle.
VELK_EXPORT [[nodiscard]] int16_t AX_ZU(const int16_t& mode, const int16_t& alignment);
VELK_EXPORT [[nodiscard]] int16_t AX_CLR(const int16_t& mode, const int16_t& number);
// Bit 256 of the mode: no backup of an existing alignment.
VELK_EXPORT [[nodiscard]] int16_t AX_NEU(const int16_t& mode, const int16_t& number, int16_t& class_word);
// Units digit: 0 by number, 1 first, 2 next, 3 previous, 4 last; tens digit
// 1: the alignment is a number.
VELK_EXPORT int16_t AX_HPRD(const int16_t& mode, const int16_t& alignment, int16_t& record, void* main_point);
// Mode 1: the alignment is a number.
VELK_EXPORT [[nodiscard]] int16_t AX_HPWR(const int16_t& mode, const int16_t& alignment, const void* main_point);
VELK_EXPORT int16_t AX_STAE(const int16_t& mode, const int16_t& alignment, double& start, double& end);
VELK_EXPORT int16_t AX_INFO(const int16_t& kind, const int16_t& handle);
// Snaps a station to the nearest main point: 1 when snapped.
VELK_EXPORT int16_t AX_NEXTHP(const int16_t& mode, const int16_t& alignment, const double& tolerance, double& station);
VELK_EXPORT int16_t AX_GETHND(const int16_t& mode, const int16_t& value);
VELK_EXPORT int16_t AX_LST(const int16_t& deleted, const int16_t& lowest, const int16_t& highest, int16_t* numbers,
                           const int16_t& capacity, int16_t& count);
VELK_EXPORT int16_t AX_BFLAG(const int16_t& mode, const int16_t& number, const int16_t& bit);
VELK_EXPORT int16_t AX_HDINIS(const int16_t& mode, void* header);
VELK_EXPORT int16_t AX_HDRI2(const int16_t& field, const int16_t& handle, int16_t& value);
VELK_EXPORT [[nodiscard]] int16_t AX_HDWI2(const int16_t& field, const int16_t& handle, const int16_t& value);
VELK_EXPORT [[nodiscard]] int16_t AX_HDMIMA(const int16_t& mode, const int16_t& handle, double& min_east,
                                            double& min_north, double& max_east, double& max_north);
VELK_EXPORT [[nodiscard]] int16_t AX_HDTRASP(const int16_t& mode, const int16_t& handle, void* parameters);
VELK_EXPORT [[nodiscard]] int16_t AX_HDWR(const int16_t& mode, const int16_t& alignment, const void* header);
VELK_EXPORT int16_t KOORSYS(const int16_t& mode);
// Version (mode <= 0) or build date (mode 1) of the library.
VELK_EXPORT void VERS_ALNBASE(char* text, int32_t text_len, const int16_t& mode);

// Older interface: alignments by number, bearings from north, coded
// transition parameters.
VELK_EXPORT int16_t AXNLST(int16_t* numbers, const int16_t& capacity, int16_t& count);
VELK_EXPORT int16_t AXHPWR(const int16_t& mode, const int16_t& number, const double& station, const double& east,
                           const double& north, const double& radius, const double& parameter, const double& bearing,
                           int16_t& status);

// Mode 0: the address of routine r of library l (loaded when needed);
// mode 1: frees library l. Negative codes when not available.
VELK_EXPORT int32_t NEEDSYMB(const int16_t& mode, const int16_t& library, const int16_t& routine);

#ifdef __cplusplus
// The routine a result of NEEDSYMB mode 0 names, nullptr for one of its
// codes (-7 to 0). An address above 2 GiB reads negative as a signed
// number and is still an address.
template <class F>
inline F needsymb_routine(int32_t result) {
    if (result >= -7 && result <= 0) return nullptr;
    return reinterpret_cast<F>(static_cast<uintptr_t>(static_cast<uint32_t>(result)));
}
#endif

#pragma GCC visibility push(default)
namespace alnbase {
// For tests: closes every open file and list without writing, empties the
// handle cache and the bound libraries' table.
void reset();
// While an open alignment is held, the alignment file is read from one
// copy taken at the first hold (a long run of station evaluations then
// touches no file); a write drops the copy. Holds count; false releases.
void hold_alignment(int16_t handle, bool hold);
}  // namespace alnbase
#pragma GCC visibility pop
