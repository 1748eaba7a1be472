// The tolerance formula file FML_DAT.MD7: a record file in the project
// folder and one in the system folder (the central file). Each formula is a
// 512-byte record (category, number, reference count, name, text) whose
// record-table flag word is its category. The catalogue state remembers the
// open file and the highest formula number.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode 0 clears item 1 (handle) or 2 (highest number), 1 reads it into
// value (-3 when no handle is set), 2 stores value; -1 mode, -2 item.
VELK_EXPORT int16_t FML_ZUST(const int16_t& mode, const int16_t& item, int32_t& value);
// Creates the project copy with the default formulas; the open handle or -1.
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_NEU(const int16_t& mode);
// Low byte 1 project copy, 2 central file, 3 project copy else central;
// 256 read-only. The handle and the highest number, or -1.
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_AUF(const int16_t& mode, int32_t& highest);
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_ZU(int16_t& handle);
// 1 exists, 0 not (mode 1 project copy, 2 central file), -1 mode.
VELK_EXPORT int16_t FMLDAT_EXIST(const int16_t& mode);
// Mode 1: the number of formulas; else -1.
VELK_EXPORT int16_t FMLDAT_ANZ(const int16_t& mode, const int16_t& handle);
// Low four bits: 1 first, 2 next, 0 by number, 5 by the name in record
// bytes 8-47; bit 4 within the category. 0, -2 not found, -3 read failed,
// -1 mode; on failure the record's name and text are blanked.
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_LES(int16_t& mode, const int16_t& handle, const int16_t& category,
                                             const int32_t& number, void* record, int32_t& recno);
// Mode 1 appends, 2 overwrites the formula of the same number and category.
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_SHR(const int16_t& mode, const int16_t& handle, const void* record);
VELK_EXPORT [[nodiscard]] int16_t FMLDAT_LOE(const int16_t& handle, const int16_t& category, const int32_t& number);
// Starts the catalogue: 0, -1 no project copy, -4 the catalogue could not
// be opened in the end.
VELK_EXPORT [[nodiscard]] int16_t FML_INI();
VELK_EXPORT void FML_END();
// Writes the default formula of each category the file lacks; the count or -1.
VELK_EXPORT int16_t FMLDAT_STDF(const int16_t& mode, const int16_t& handle);
// 0 no central file; 1 it exists and bit 0 is set, or it is empty; 2 it
// holds formulas; -2 cannot be opened; -3 cannot be counted.
VELK_EXPORT int16_t FMLDAT_ZENT(const int16_t& mode);

// Asks, then copies every central formula whose name the project copy
// lacks in its category; the count (shown), -2 not wanted, -14 no project
// copy, -12 no central file, -1 an empty central file, -15 the project copy
// could not be written (left as it was, and said so).
VELK_EXPORT int16_t FMLDAT_ABGL(const int16_t& mode);

// The formula table of a category (148-byte rows: editor flags, number,
// reference count, name as the case-blind key, text) from the catalogue's
// file; and writing the edited table back into that file.
VELK_EXPORT void FML_TED_LES(const int16_t& category, int16_t& table);
VELK_EXPORT void FML_TED_SHR(const int16_t& category, const int16_t& table);

#pragma GCC visibility push(default)
namespace survey {

// The copying of FMLDAT_ABGL after its questions (create_missing: make a
// missing project copy).
int16_t fml_take_over(bool create_missing);

// FML_TED_SHR with its outcome: 0, or -1 when the table or the file is
// missing or a record could not be deleted or written (the file's set then
// holds part of the edits and is not to be written back), or
// kTableReadOnly when the set is open for reading only (it took nothing).
int16_t fml_table_write(int16_t category, int16_t table);
inline constexpr int16_t kTableReadOnly = -2;

// fml_take_over's status when the project copy could not be written: the
// project copy is left as it was.
inline constexpr int16_t kTakeOverNotStored = -15;

inline constexpr int kFormulaSize = 512;

// For tests: forgets the catalogue state (without closing anything).
void formulas_reset();

}  // namespace survey
#pragma GCC visibility pop
