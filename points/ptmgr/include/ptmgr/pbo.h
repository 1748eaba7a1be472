// The point edit object: every point that point management creates or
// changes is filled into one and stored by it. Field objects register for
// the fields 800 (number), 801 (code), 802 (remark), 900 (marked), 901
// (point in space), 902 (position), 903 (height), 904 (survey mark), 910
// and 911 (secondary position and height) by role: 700 defaults, 701
// changes, 702 checks at input, 703 checks before storing, 704 the decision
// about a number that exists. They are asked with a pointing to the value
// buffer of the field and b to the field code.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A point edit object with its point-input object (kind bits: 1 defaults,
// 2 input checks, 4 store checks, 8 existing-number decision, 256 a cancel
// button on its messages); control 0. The handle, or -99.
VELK_EXPORT [[nodiscard]] int16_t PBO_NEU(const int16_t& kind, const int16_t& control);
// Registers a field object's roles: 0, or -9999 when a role list is full.
VELK_EXPORT int16_t PBO_AOBJ(const int16_t& control, const int16_t& edit, const int16_t& object);
// A new work point with its defaults.
VELK_EXPORT int16_t PBO_PINI(const int16_t& control, const int16_t& edit);
// The stored point of the index for a change (PLES) or as the template of
// a new point (PCOP): 0, or the database's status.
VELK_EXPORT [[nodiscard]] int16_t PBO_PLES(const int16_t& control, const int16_t& edit, const int32_t& index);
VELK_EXPORT int16_t PBO_PCOP(const int16_t& control, const int16_t& edit, const int32_t& index);
// The changers: 1 changed, 0 unchanged, negative a refusal (its field in
// failed).
VELK_EXPORT int16_t PBO_PAND(const int16_t& control, const int16_t& edit, int16_t& failed);
// Checks and stores the work point: 0; a refusal of a field object (its
// field in failed); a database status minus 1000; -2000 after 1000
// attempts; -9999 no decision possible.
VELK_EXPORT [[nodiscard]] int16_t PBO_PSHR(const int16_t& control, const int16_t& edit, int16_t& failed);
// Deletes the point edit object and its point-input object.
VELK_EXPORT [[nodiscard]] int16_t PBO_LOE(const int16_t& control, const int16_t& edit);
// The point-data mask (mode bits 0 and 1: a new number, asked about or
// refused when it exists; 64, 128 to the position and height fields; flags
// 16 input checks and 32 store after Enter, 256 table button, 4096 graphics
// button of the number, 8192 and 16384 of position and height) with the
// prompt, title and help id (0: the defaults): 1 Enter, 0 Esc, -9 no work
// point or a mask that could not be made whole or run (nothing stored; the
// mask's own refusal as it answers), -99 no edit object.
VELK_EXPORT int16_t PBO_PMSK(const int16_t& mode, const int16_t& flags, const int16_t& edit, const int16_t& prompt,
                             const int16_t& title, const int16_t& help);
// The masks of the secondary position and height over a mask copy: 1 taken
// over, 0 cancelled, -9 a control other than 0 or a mask that could not be
// made whole or run (the copy as it was).
VELK_EXPORT int16_t PBO_MSK_NLAG(const int16_t& control, const int16_t& control2, void* copy);
VELK_EXPORT int16_t PBO_MSK_NHOE(const int16_t& control, const int16_t& control2, void* copy);
// Fields of the work point: direction 1 get, 2 set; 0, -77 unknown field,
// -88 another direction.
VELK_EXPORT int16_t PBO_PNR(const int16_t& direction, const int16_t& edit, char* number, int32_t number_len);
VELK_EXPORT int16_t PBO_KODE(const int16_t& direction, const int16_t& edit, const int16_t& control, int16_t& code);
VELK_EXPORT int16_t PBO_BEM(const int16_t& direction, const int16_t& edit, char* remark, int32_t remark_len);
VELK_EXPORT int16_t PBO_3DPKT(const int16_t& direction, const int16_t& edit, void* value);
VELK_EXPORT int16_t PBO_SURVEY(const int16_t& direction, const int16_t& edit, void* value);
VELK_EXPORT int16_t PBO_NLAG(const int16_t& direction, const int16_t& edit, const int16_t& control, void* value);
VELK_EXPORT int16_t PBO_NHOE(const int16_t& direction, const int16_t& edit, const int16_t& control, void* value);

// The decision about an existing number (behaviours 4, 6, 7, 8 of record
// 11509): 0 merge, above 0 store under the number now in the work point,
// negative do not store; -99 for a bad check switch or a failed read.
VELK_EXPORT int16_t PBO_ABGLEICH(const int16_t& check, const int16_t& behaviour, const int16_t& edit,
                                 const void* limits, int16_t& override_behaviour);
// 1 when the work point and the stored point of the index agree within
// the limits (record 11508; check switch 0: always), 0 not, -99.
VELK_EXPORT int16_t PBO_ABW_PRF(const int16_t& check, const int16_t& edit, const int32_t& index, const void* limits);
VELK_EXPORT int16_t PBO_ABW_EINS(const int16_t& control, const int16_t& edit, const int32_t& index);
// Renumbering, overwriting and averaging with their protocol lines: 0, or -99.
VELK_EXPORT int16_t PBO_AUTONUM(const int16_t& mode, const int16_t& edit, const int32_t& index,
                                const int16_t& numbering, const char* base, int32_t base_len, char* number,
                                int32_t number_len);
VELK_EXPORT [[nodiscard]] int16_t PBO_UEBERSCHR(const int16_t& mode, const int16_t& edit, const int32_t& index);
VELK_EXPORT int16_t PBO_AUTOMITTEL(const int16_t& control, const int16_t& edit, const int32_t& index);

// The averaging dialog for the work point against the stored point of the
// index: -1 keep the stored point, -2 cancel everything, 0 merge, 1 or 2
// store the work point under its number, -99 a read failed. Without a pair
// of positions or heights to average the automatic mean decides.
VELK_EXPORT int16_t PBO_MITTEL_DLG(const int16_t& control, const int16_t& edit, const int32_t& index,
                                   int16_t& behaviour);
// The weighted mean of `count` averaging rows (120 bytes each) into the mean
// row: 3 positions and heights averaged, 2 positions, 1 heights, 0 nothing,
// -1 rows of different numbers, -7 weights too small.
VELK_EXPORT int16_t PBO_MITTEL_BER(const int16_t& control, const int16_t& count, const void* first, void* mean);
// The averaging table's object between the table editor and the three
// rows (a registry handler) and its routines over the object's data (the
// record after its header): the mean row recomputed (the mean's result),
// the deviation pane drawn, the averaging protocol of the three rows of a
// table, and the masks of the current row's data and weights (1 changed, 0
// cancelled, -9 the row cannot be read).
VELK_EXPORT int32_t PBO_MITTEL_TAB(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT [[nodiscard]] int16_t PBO_MITTEL_NEU(const int16_t& control, void* data);
VELK_EXPORT int16_t PBO_MITTEL_ABW(const int16_t& control, void* data);
VELK_EXPORT int16_t PBO_MITTEL_PROT(const int16_t& control, const int16_t& table);
// The point data and the weights of the current row: 1 changed, 0 left,
// -9 the row unreadable or a mask that could not be made whole or run.
VELK_EXPORT int16_t PBO_MSK_PDAT(const int16_t& control, const int16_t& control2, void* data);
VELK_EXPORT int16_t PBO_MSK_GEW(const int16_t& control, const int16_t& control2, void* data);

// The point-save protocol: open for a section (1 autonumbering, 2
// overwriting, 3 averaging): the file handle, or -99; close.
VELK_EXPORT [[nodiscard]] int16_t PBO_PROT_AUF(const int16_t& control, const int16_t& section);
VELK_EXPORT [[nodiscard]] int16_t PBO_PROT_ZU(const int16_t& control, const int16_t& file);
// Protocol records of 90 bytes (number C*16, easting, northing, height,
// weights of position and height, dP, dY, dX, dZ as R*8, flags I*2 with 16
// = beyond the limits): 1 written, 0 not, -99 the settings unreadable.
VELK_EXPORT int16_t PBO_PROT_AUTONUM(const int16_t& control, const void* stored, const void* renumbered);
VELK_EXPORT [[nodiscard]] int16_t PBO_PROT_UEB(const int16_t& control, const void* record);
VELK_EXPORT int16_t PBO_PROT_MITTEL(const int16_t& control, const void* old_record, const void* new_record,
                                    const void* mean_record);
