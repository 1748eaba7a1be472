// Coordinate systems of a project: the status table KORSYS.STB, keyed by
// the system number. Systems 1 (main position system) and 2 (main height
// system) are always there and can neither be deleted nor renumbered here.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
// A coordinate system as callers receive it (the 184 bytes of its record).
struct KosySatz {
    int16_t number;
    char short_name[8];
    char long_name[40];
    char remark[100];
    int16_t kind;  // 1 superior position system, 2 local position system, 4 height system
    double easting_min;
    double northing_min;
    double easting_max;
    double northing_max;
};
#pragma pack(pop)
static_assert(sizeof(KosySatz) == 184, "coordinate system record is 184 bytes");

// The table editor (mode 0, open switch 1): 0, or -1 (message 7210 when the
// table is missing).
VELK_EXPORT int16_t KOSY_EDIT(const int16_t& mode, const int16_t& open);
// The bounds of a system: 0, or -9 (all 0) when it is not in the table.
VELK_EXPORT int16_t KOSY_MIMA(const int16_t& system, double& easting_min, double& northing_min, double& easting_max,
                              double& northing_max);
// 1 when minimum <= value <= maximum holds for both, else 0.
VELK_EXPORT int16_t KOSY_IN_GRENZ(const int16_t& system, const double& easting, const double& northing);
// Names, remark and kind: 0, or -9 (blank, kind 0).
VELK_EXPORT int16_t KOSY_NBBA(const int16_t& system, char* short_name, int32_t short_len, char* long_name,
                              int32_t long_len, char* remark, int32_t remark_len, int16_t& kind);
// A system of the kind (a mask) by short name (options bit 0: long name);
// bit 4 only finds it. The number of a new system (3 up), the found one's
// with bit 4, else -99.
VELK_EXPORT int16_t KOSY_AUTO(const int16_t& options, const int16_t& kind, const char* short_name, int32_t short_len,
                              const char* long_name, int32_t long_len);
// The position of the first record by number (mode 1), short name (2) or
// long name (3) whose kind has a bit of the mask (0: any); 0 none, -99.
VELK_EXPORT int16_t KOSY_FIND(const int16_t& mode, const int16_t& kinds, const int16_t& number, const char* short_name,
                              int32_t short_len, const char* long_name, int32_t long_len, KosySatz& record);
// A record by number (mode 0) or by the short name in the record (1; the
// number comes back),
// with the name of its kind: its position, 0 not found, or the negative
// status of opening the table.
VELK_EXPORT [[nodiscard]] int16_t KOSY_LES(const int16_t& mode, const int16_t& open, int16_t& number, char* kind_name,
                                           int32_t kind_len, KosySatz& record);
// The choice table (options bit 12: not systems 1 and 2; kinds 0: any):
// its exit key (13 chosen, the number comes back) or the negative status
// of opening the table (message 7210).
VELK_EXPORT int16_t KOSY_WAHL(const int16_t& options, const int16_t& open, const int16_t& kinds, int16_t& number);
// The system group of a mask (number, short name, long name, kind, bounds
// by the option bits) over the caller's variables (0: a cell of its own).
VELK_EXPORT int16_t MAF_KOSY(const int16_t& options, const int16_t& open, const int16_t& kinds,
                             const velk::addr32_t& number, const velk::addr32_t& short_name,
                             const velk::addr32_t& long_name, const velk::addr32_t& kind,
                             const velk::addr32_t& easting_min, const velk::addr32_t& easting_max,
                             const velk::addr32_t& northing_min, const velk::addr32_t& northing_max,
                             const int16_t& first);
// A choice field over the system kinds (options bit 8: display only).
VELK_EXPORT int16_t MAF_KSY_ART(const int16_t& options, const velk::addr32_t& kind, const int16_t& field);
