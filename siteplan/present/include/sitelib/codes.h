// Code tables of the site plan: the fixed list of the nine tables, their
// titles and data-type names, the objects that hold each table open (local
// in the project or central in the system folder), the readers of
// representation entries by code and the code and line-style record access.
// Text fields are blank-filled with their length; nothing is written past a
// caller's field.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The list. Mode 0: the entry of the data type (1, or 0 without a table);
// mode 1 starts a walk and sets the mode to 2; mode 2 gives the next entry,
// -1 after the ninth. The names are blanked and the number zeroed first.
VELK_EXPORT int16_t KTB_TABELLE(int16_t& mode, int16_t& data_type, char* object, int32_t object_len, char* file,
                                int32_t file_len, int16_t& layout);
// "Kodetabelle", a blank and the plural name into a 40-character title;
// -1 (title unchanged) when the names cannot be read.
VELK_EXPORT int16_t KTB_TITEL(const int16_t& mode, const int16_t& data_type, char* title, int32_t title_len);
// The name of the data type (mode 0 plural, 1 dative, 2 singular) with
// trailing blanks as zero bytes; length 0 when there is none.
VELK_EXPORT int16_t KOD_DTXT(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len,
                             int16_t& length);
// The text number base of the code and representation texts (3000 at load).
VELK_EXPORT void KOD_PTXNR(const int16_t& base);

// The table objects. Mode 0: the data type's object, mode 1 all nine.
VELK_EXPORT [[nodiscard]] int16_t KTB_AUF(const int16_t& mode, const int16_t& data_type);
VELK_EXPORT [[nodiscard]] int16_t KTB_ZU(const int16_t& mode, const int16_t& data_type);
// Calls on one table object (also the line-style object).
VELK_EXPORT [[nodiscard]] int16_t KTB_ZENTRAL_AUF(const int16_t& kind, const int16_t& object);
VELK_EXPORT [[nodiscard]] int16_t KTB_ZENTRAL_ZU(const int16_t& mode, const int16_t& object);
VELK_EXPORT int16_t KTB_INFO(const int16_t& mode, const int16_t& object, int16_t& flags);
VELK_EXPORT int16_t KTB_LOKAL(const int16_t& mode, const int16_t& object);
VELK_EXPORT [[nodiscard]] int16_t LIS_ZENTRAL_AUF(const int16_t& kind, const int16_t& object);
VELK_EXPORT [[nodiscard]] int16_t LIS_ZENTRAL_ZU(const int16_t& mode, const int16_t& object);
VELK_EXPORT int16_t LIS_INFO(const int16_t& mode, const int16_t& object, int16_t& flags);
VELK_EXPORT int16_t LIS_LOKAL(const int16_t& mode, const int16_t& object);
// The current code table of the data type; local flag 1 when it is the
// project's own. -1 without a table or object (flag unchanged).
VELK_EXPORT int16_t KOD_STB(const int16_t& mode, const int16_t& data_type, int16_t& local);

// Representation entries by code from the table of `handle`. The
// designation is returned blank; status -1 handle below 1, 1 code missing,
// 0 found (code rewritten from the entry), or a storage status.
VELK_EXPORT void PKODLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, int16_t& symbol, float& factor, int16_t& status);
VELK_EXPORT void LKODLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, char* style, int32_t style_len, int16_t& status);
VELK_EXPORT void BOEKLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, int16_t& status);
VELK_EXPORT void BAMKLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, char* tree, int32_t tree_len, float& crown, float& trunk,
                         int16_t& status);
VELK_EXPORT void SYMKLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, int16_t& symbol, float& factor, double& angle, int16_t& status);
VELK_EXPORT void TXTKLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, float& width, float& height, int16_t& font, double& slant,
                         int32_t& attributes, int16_t& status);
VELK_EXPORT void FLBKLES(const int16_t& mode, const int16_t& handle, int16_t& code, char* designation,
                         int32_t designation_len, int16_t& colour, int16_t& kind, float& spacing, int16_t& status);
// Writes a line entry (colours 48 and 40). Mode 1 only a new code (1 when
// it exists), 2 only an existing one (3 when missing), 3 either.
VELK_EXPORT void LKODSHR(const int16_t& mode, const int16_t& handle, const int16_t& code, char* designation,
                         int32_t designation_len, const char* style, int32_t style_len, int16_t& status);

// Code records of the current code table of a data type. DK_LES modes: 0
// this code, 1 the first, 2 the next after it, 3 the one before it.
VELK_EXPORT void DK_LES(const int16_t& mode, const int16_t& data_type, int16_t& code, char* designation,
                        int32_t designation_len, int16_t& status);
// Modes as LKODSHR.
VELK_EXPORT void DK_SHR(const int16_t& mode, const int16_t& data_type, const int16_t& code, const char* designation,
                        int32_t designation_len, int16_t& status);
// Line-style records of the table of `handle`, keyed by their name.
VELK_EXPORT void DBZLES(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len, char* macro,
                        int32_t macro_len, int16_t& free_mode, float& width, float& length, float& d_value,
                        int16_t& angle_reference, int16_t& hatch_kind, double& spacing, double& angle, int16_t& status);
VELK_EXPORT void DBZSHR(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len,
                        const char* macro, int32_t macro_len, const int16_t& free_mode, const float& width,
                        const float& length, const float& d_value, const int16_t& angle_reference,
                        const int16_t& hatch_kind, const double& spacing, const double& angle, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: text base 3000, no walk, no code field.
void codes_reset();
}  // namespace sitelib
#pragma GCC visibility pop
