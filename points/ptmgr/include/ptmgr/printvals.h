// The values of point prints: a print context with value cells of 800
// entries that a print layout reads as symbols, the lists of the
// coordinate systems in use, and the geographic coordinates of a point.
#pragma once

#include <cstdint>

#include "ptbase/records.h"
#include "velk/abi.h"

#pragma pack(push, 2)
struct PrintContext {
    char note[100];
    int16_t change_points;
    int16_t points_found;
    int16_t fill_count;
    int16_t chosen_system;
    int16_t chosen_kind;
    int16_t main_position_system;
    int16_t main_height_system;
    velk::addr32_t cells[45];
    int32_t geographic;
    int32_t zone;
    double mapping[9];
};
#pragma pack(pop)
static_assert(sizeof(PrintContext) == 374, "print context is 374 bytes");

// Entries per value cell.
constexpr int16_t kPrintGroup = 800;

// Use 1 marked points (geographic values from the mapping settings), 2 a
// coordinate system: 0, or -1 when a cell cannot be allocated.
VELK_EXPORT [[nodiscard]] int16_t PVW_DRU_INI(const int16_t& use, PrintContext& context);
VELK_EXPORT [[nodiscard]] int16_t PVW_DRU_END(PrintContext& context);
VELK_EXPORT int16_t PVW_DRU_ZELLE(velk::addr32_t& cell, const int16_t& width);
VELK_EXPORT int16_t PVW_DRU_FREI(velk::addr32_t& cell);
VELK_EXPORT int16_t PVW_DRU_SETZ(const void* source, const velk::addr32_t& cell, const int16_t& entry,
                                 const int16_t& width);
// The point into entry `entry` of group `group` with its secondary values.
VELK_EXPORT int16_t PVW_DRU_PKT(const int32_t& index, const ptbase::PKT_SATZ& point, const int16_t& entry,
                                const int32_t& group, PrintContext& context);
// The lists of systems in use (1 position, 2 height): mode 1 create, 3 add,
// 5 the value-th entry (-2 none), 7 the count, 9 delete; else -1.
VELK_EXPORT int32_t PVW_DRU_KSYS_LISTE(const int16_t& mode, const int16_t& list, const int32_t& value);
// Mode 1 stores one point into entry `entry`, 11 clears the point arrays.
VELK_EXPORT int16_t PVW_DRU_WERTE(const int16_t& mode, const int16_t& entry, const ptbase::PKT_SATZ& point,
                                  const double& easting2, const double& northing2, const double& height2,
                                  const int16_t& position_system, const int16_t& height_system, PrintContext& context,
                                  const int32_t& index, const int32_t& running);
// Defines the 51 symbols of the context on the open layout (mode 0): the
// result of the last definition.
VELK_EXPORT int16_t PVW_DRU_SYMB(const int16_t& mode, const int16_t& layout, PrintContext& context);
// Fills the system symbols from the coordinate-system table (kind code 1
// position, 2 height, -1 from the system's kind): 0, or -1 unreadable.
VELK_EXPORT int16_t PVW_DRU_KSYS_INFO(const int16_t& system, const int16_t& kind_code, const int16_t& count,
                                      const int16_t& index, PrintContext& context);
VELK_EXPORT [[nodiscard]] int16_t PVW_DRU_ABB_LES(const int16_t& mode, PrintContext& context);
// The 40-byte geographic record of a grid position (all 0 without
// geographic output).
VELK_EXPORT int16_t PVW_DRU_GEO(const int16_t& mode, const PrintContext& context, const double& easting,
                                const double& northing, void* record);
