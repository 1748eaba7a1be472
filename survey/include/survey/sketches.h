// The sketch-set store: numbered sketch sets kept in record files without a
// disk file, one record per sketch element (a line with two end pieces and
// up to 100 symbol slots). One element record at a time is held in a cache;
// a changed record reaches its file when another one is loaded.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace survey::sketch {
inline constexpr int kHeader = 6, kLine = 66, kSlot = 54, kBase = kHeader + kLine;
inline constexpr int kMaxSets = 1500, kMaxSymbols = 100;
inline constexpr int32_t kPlainLimit = 32000;
}  // namespace survey::sketch

// Start with room for 1..maximum sets: 0; -1 bad mode or maximum; -2 started already or no memory.
VELK_EXPORT [[nodiscard]] int16_t VZS_INI(const int16_t& mode, const int16_t& maximum);
// Options bit 15: the set is never found by a search. The new set number;
// -1 not started or no free entry; -2 no record file.
VELK_EXPORT [[nodiscard]] int16_t VZS_NEU(const uint16_t& options, const int16_t& per_side);
// Key 0 sets in use, 1 maximum, 2 free entries, 3 highest set; else -1.
VELK_EXPORT int16_t VZS_ANZ(const int16_t& key);
VELK_EXPORT [[nodiscard]] int16_t VZS_DEL(const int16_t& mode, const int16_t& set);
VELK_EXPORT [[nodiscard]] int16_t VZS_DELX(const int16_t& mode, const int16_t& count, const int16_t* sets);
VELK_EXPORT [[nodiscard]] int16_t VZS_DEL_ALL(const int16_t& mode);
// Deletes every set and frees cache and table (also after a bad mode, -1).
VELK_EXPORT [[nodiscard]] int16_t VZS_END(const int16_t& mode);

// Elements (66-byte line records): the number, 0, or -99.
VELK_EXPORT [[nodiscard]] int32_t VZS_LI4_NEU(const int16_t& set, void* line);
VELK_EXPORT [[nodiscard]] int32_t VZS_LI4_PUT(const int16_t& set, const int32_t& element, const void* line);
VELK_EXPORT int32_t VZS_LI4_GET(const int16_t& set, const int32_t& element, void* line);
VELK_EXPORT [[nodiscard]] int32_t VZS_LI4_DEL(const int16_t& set, const int32_t& element);
VELK_EXPORT [[nodiscard]] int32_t VZS_LI4_LOE(const int16_t& set, const int32_t& element);
VELK_EXPORT int32_t VZS_LI4_NXT(const int16_t& set, const int32_t& element);
VELK_EXPORT int32_t VZS_LI4_ANZ(const int16_t& set);
// Symbols (54-byte slots): the slot number, 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t VZS_SY4_NEU(const int16_t& set, const int32_t& element, void* slot);
VELK_EXPORT [[nodiscard]] int16_t VZS_SY4_PUT(const int16_t& set, const int32_t& element, const int16_t& number,
                                              void* slot);
VELK_EXPORT int16_t VZS_SY4_GET(const int16_t& set, const int32_t& element, const int16_t& number, void* slot);
VELK_EXPORT [[nodiscard]] int16_t VZS_SY4_DEL(const int16_t& set, const int32_t& element, const int16_t& number);
VELK_EXPORT [[nodiscard]] int16_t VZS_SY4_LOE(const int16_t& set, const int32_t& element, const int16_t& number);
VELK_EXPORT int16_t VZS_SY4_ANZ(const int16_t& set, const int32_t& element);
// Key 1 slots in use, 2 highest slot in use.
VELK_EXPORT int16_t VZS_SY4_INFO(const int16_t& key, const int16_t& set, const int32_t& element);

// The same with element numbers up to 32000.
VELK_EXPORT [[nodiscard]] int16_t VZS_LIN_NEU(const int16_t& set, void* line);
VELK_EXPORT [[nodiscard]] int16_t VZS_LIN_PUT(const int16_t& set, const int16_t& element, const void* line);
VELK_EXPORT int16_t VZS_LIN_GET(const int16_t& set, const int16_t& element, void* line);
VELK_EXPORT [[nodiscard]] int16_t VZS_LIN_DEL(const int16_t& set, const int16_t& element);
VELK_EXPORT [[nodiscard]] int16_t VZS_LIN_LOE(const int16_t& set, const int16_t& element);
VELK_EXPORT int16_t VZS_LIN_NXT(const int16_t& set, const int16_t& element);
VELK_EXPORT int16_t VZS_LIN_ANZ(const int16_t& set);
VELK_EXPORT [[nodiscard]] int16_t VZS_SYM_NEU(const int16_t& set, const int16_t& element, void* slot);
VELK_EXPORT [[nodiscard]] int16_t VZS_SYM_PUT(const int16_t& set, const int16_t& element, const int16_t& number,
                                              void* slot);
VELK_EXPORT int16_t VZS_SYM_GET(const int16_t& set, const int16_t& element, const int16_t& number, void* slot);
VELK_EXPORT [[nodiscard]] int16_t VZS_SYM_DEL(const int16_t& set, const int16_t& element, const int16_t& number);
VELK_EXPORT [[nodiscard]] int16_t VZS_SYM_LOE(const int16_t& set, const int16_t& element, const int16_t& number);
VELK_EXPORT int16_t VZS_SYM_ANZ(const int16_t& set, const int16_t& element);

// The set table: mode 0 clears, 1 reads, 2 writes the three words of an entry.
VELK_EXPORT int16_t VZS_TAB(const int16_t& mode, const int16_t& set, int16_t* entry);
// Mode 0 the first free entry (-1 none), 1 the highest entry in use (0 none).
VELK_EXPORT int16_t VZS_TAB_SUCH(const int16_t& mode);
// The record file of a set in use, or -1.
VELK_EXPORT int16_t VZS_DATEI(const int16_t& set);
// Mode 0 clears, 1 sets, 2 tests bit `bit` of a set's flag word.
VELK_EXPORT int16_t VZS_FLAG(const int16_t& mode, const int16_t& set, const int16_t& bit);
VELK_EXPORT int16_t VZS_SATZ_LAENGE(const int16_t& slots);

#pragma GCC visibility push(default)
namespace survey::sketch {
// For tests: forgets the store without freeing anything.
void reset();
}  // namespace survey::sketch
#pragma GCC visibility pop

// Configuration of sketches: array 1 (17 words of figures and distances)
// and array 2 (10 words of colours).
// From two program texts of exactly 34 and 20 bytes: 0, -2 text 1, -1 text 2.
VELK_EXPORT int16_t VZU_CFG_PTX(const int16_t& text1, const int16_t& text2, int16_t* array1, int16_t* array2);
// Mode 1 or 2 reads the 128-byte record from configuration file kind 1 or
// 2, -1 or -2 writes it there: the status of the read or write; -1 another mode.
VELK_EXPORT int16_t VZU_CFG_CNF(const int16_t& mode, const int16_t& record, int16_t* array1, int16_t* array2);
// A line record from two points, styles and piece lengths and the
// configuration (mode 1: excluded from search).
VELK_EXPORT void VZU_LIN_DO(const int16_t& mode, const double* eastings, const double* northings, const int16_t* styles,
                            const int16_t* lengths, const int16_t* array1, const int16_t* array2, void* line);
// A symbol slot for end 1 or 2, symbol kind 1..6 and symbol number.
VELK_EXPORT void VZU_SYM_DO(const int16_t& end, const int16_t& kind, const int16_t& number, const int16_t* array1,
                            const int16_t* array2, void* slot);
// Zooms the view to the end points of the set's elements: 0; -1 the set has
// no element (the view stays); -99 another mode or the view not set.
VELK_EXPORT int16_t VZU_ZOOMS(const int16_t& mode, const int16_t& set);

// Drawing of sketch elements: mode bit 0 line pieces, bit 1 symbol figures,
// bit 2 symbol texts; 0 erases what the drawn bits mark; bit 9 polls Esc
// between elements.
VELK_EXPORT int16_t VZS_ALL(const int16_t& mode);
// 1 when an element was visible, else 0; -1 for a set out of range.
VELK_EXPORT int16_t VZS_ZCH(const int16_t& mode, const int16_t& set);
// 1 visible, 0 not visible or too short, -1 failure.
VELK_EXPORT int16_t VZS_LI4_ZCH(const int16_t& mode, const int16_t& set, const int32_t& element);
VELK_EXPORT int16_t VZS_LIN_ZCH(const int16_t& mode, const int16_t& set, const int16_t& element);
// Symbols of an element (slot 0: all; mode bit 8 arranges them first): 1,
// 0 line not in view, -1.
VELK_EXPORT int16_t VZS_SY4_ZCH(const int16_t& mode, const int16_t& set, const int32_t& element, const int16_t& slot);
VELK_EXPORT int16_t VZS_SYM_ZCH(const int16_t& mode, const int16_t& set, const int16_t& element, const int16_t& slot);
// The colour as the element's override colour (0: its own colours), then drawn.
VELK_EXPORT int16_t VZS_FRB_LI4(const int16_t& mode, const int16_t& colour, const int16_t& set, const int32_t& element);
VELK_EXPORT int16_t VZS_FRB_LIN(const int16_t& mode, const int16_t& colour, const int16_t& set, const int16_t& element);
VELK_EXPORT int16_t VZS_FRBS(const int16_t& mode, const int16_t& colour, const int16_t& set);
VELK_EXPORT int16_t VZS_FRBA(const int16_t& mode, const int16_t& colour);
// Search for the object nearest to a point (mode bit 0 line pieces, bit 1
// figures, bit 2 texts): the hit class 7, 5 texts, 4, 3 figures, 2, 1
// line pieces, 0 none; -1 bad set or distance. The distance shrinks to the hit.
VELK_EXPORT int16_t VZS_FD4(const int16_t& mode, const int16_t& set, const double& easting, const double& northing,
                            double& distance, int32_t& element, int16_t& slot);
// Over all sets, or the listed ones: the best hit; -1 store not started.
VELK_EXPORT int16_t VZS_FD4A(const int16_t& mode, const double& easting, const double& northing, double& distance,
                             int16_t& set, int32_t& element, int16_t& slot);
VELK_EXPORT int16_t VZS_FD4X(const int16_t& mode, const double& easting, const double& northing, double& distance,
                             const int16_t& count, const int16_t* sets, int16_t& set, int32_t& element, int16_t& slot);
// As above with a 16-bit element: -1 and zero outputs above element 32000.
VELK_EXPORT int16_t VZS_FND(const int16_t& mode, const int16_t& set, const double& easting, const double& northing,
                            double& distance, int16_t& element, int16_t& slot);
VELK_EXPORT int16_t VZS_FNDA(const int16_t& mode, const double& easting, const double& northing, double& distance,
                             int16_t& set, int16_t& element, int16_t& slot);
VELK_EXPORT int16_t VZS_FNDX(const int16_t& mode, const double& easting, const double& northing, double& distance,
                             const int16_t& count, const int16_t* sets, int16_t& set, int16_t& element, int16_t& slot);
// Zooms to the listed set whose element lies within 15 pixels of the point
// and shares a category bit: 1; 0 nothing or another category; -3 zoom
// refused; -99 bad arguments. Mode bit 0 beeps on a miss, bit 1 on a refusal.
VELK_EXPORT int16_t VZU_ZOOM(const int16_t& mode, const uint16_t& categories, const int16_t& count, const int16_t* sets,
                             const double& easting, const double& northing);
VELK_EXPORT int16_t VZS_FRBX(const int16_t& mode, const int16_t& colour, const int16_t& count, const int16_t* sets);
