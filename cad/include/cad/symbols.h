// The symbol libraries VELK7.SYB (file 1 in the current folder, file 2 in
// the system folder): opening and closing, the definition cache, the merged
// number list and the writer routines that build a library.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- Reading ----
VELK_EXPORT [[nodiscard]] int16_t GR_SYMINI(const int16_t& mode);
// address: the caller's buffer (mode 1) or, out, the cached elements (mode 2).
VELK_EXPORT int16_t CACHE_SYM(const int16_t& mode, const int16_t& num, velk::addr32_t& address, int16_t& n);
VELK_EXPORT int16_t SYM_OBJNAM(const int16_t& num, char* name, int32_t name_len);
VELK_EXPORT int16_t SYM_HERNUM(const int16_t& num, int16_t& her);
VELK_EXPORT int16_t SYM_NUM_HANDLE(const int16_t& k);
VELK_EXPORT int16_t SYM_NUM_MERGE(const int16_t& unused, int16_t& handle);
VELK_EXPORT void SYM_NUM_LOCAL();
VELK_EXPORT int16_t SYM_NUMMER(const int16_t& i);
VELK_EXPORT int16_t SYM_INDEX(const int16_t& mode, const int16_t& num);
// The symbol table over the merged list, positioned at num; Enter (13)
// puts the chosen number into num. Result: the key that ended the table,
// -1 when the list cannot be built, -2 when memory (or an object) was refused.
VELK_EXPORT int16_t SYMB_POP(const int16_t& unused, int16_t& num);
// The merged group table of both libraries (file 1's record wins on equal
// keys): its record count, -2 when neither library has one.
VELK_EXPORT int16_t SYM_GRU_MERGE(const int16_t& unused, int16_t& handle);

// The extent of a symbol from its index record (1, or 0 when missing);
// whether it exists; whether the cache can deliver it (it becomes current).
VELK_EXPORT int16_t GR_SYMBMM(const int16_t& num, float& xmin, float& ymin, float& xmax, float& ymax);
VELK_EXPORT int16_t GR_SYMEXI(const int16_t& num);
VELK_EXPORT int16_t SYM_IM_CACHE(const int16_t& num);
// The replacement drawing: 8 elements (16 floats).
VELK_EXPORT void SYM_BOX_INI(float* buffer);

// The symbol choice dialog at screen position wx, wy: 0 and the chosen
// number in num, or -1 when cancelled or the libraries hold no symbol.
VELK_EXPORT int16_t SYMBOLWAHL(const int16_t& wx, const int16_t& wy, int16_t& num);
// Makes the choice's preview the active graphics window with a view of its
// pixel size (cleared when clear is not 0); draws a symbol fitted into a cell.
VELK_EXPORT void SYM_VORINI(const int16_t& clear);
VELK_EXPORT void SYM_VORZEI(const int16_t& num, const float& x, const float& y, const float& w, const float& h);

// The character input window over dictionary 1, 2 or 3 (CHINA, PINYIN,
// SHANPIN .WRD/.NUM): edits codes (characters, 1000 + symbol) of the given
// capacity at the cursor index; 0 on OK, -1 when cancelled or the
// dictionary cannot be opened.
VELK_EXPORT int16_t EDT_CHINA(const int16_t& dictionary, const int16_t& row, const int16_t& column, int16_t* codes,
                              const int16_t& capacity, int16_t& cursor);

// Symbol input of text fields: F2 puts the reference "$[" number "]" of a
// chosen symbol in at the cursor (1-based, in/out); 1 when the text changed.
VELK_EXPORT int16_t TXT_INP_SYM(const int16_t& key, char* text, int32_t text_len, const int16_t& length,
                                int16_t& cursor);

// ---- Writing a library ----
VELK_EXPORT [[nodiscard]] int16_t SYMF_MAKE(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t SYMF_HER(const int16_t& mode, int16_t& table);
// elements: n pairs of 32-bit floats; name: 40 characters.
VELK_EXPORT [[nodiscard]] int16_t SYMF_VECSCHR(const int16_t& mode, const int16_t& num, const int16_t& her,
                                               const float& xmin, const float& ymin, const float& xmax,
                                               const float& ymax, const float* elements, const int16_t& n,
                                               const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t SYMBOL_STB_WRITE();
// Mode 2 loads the open file's group table (1, -2 none); mode 1 writes the
// table as its group table (after the index table) and releases it.
VELK_EXPORT [[nodiscard]] int16_t SYMF_GRU(const int16_t& mode, int16_t& table);
VELK_EXPORT [[nodiscard]] int16_t SYMF_CLOSE();
VELK_EXPORT [[nodiscard]] int16_t SYM_LOCK_RESET(const int16_t& k);

#pragma GCC visibility push(default)
namespace cad {
// For tests: the paths of file 1 and file 2 (nullptr: VELK7.SYB in the
// current folder and in the system folder).
void set_symbol_files(const char* file1, const char* file2);
// The symbol chooser of the symbol input (row, column, number in/out; 0
// when a symbol was chosen). By default SYMBOLWAHL; tests may stand in for
// it; nullptr gives the default back.
using SymbolChooser = int16_t (*)(int16_t row, int16_t column, int16_t& number);
void set_symbol_chooser(SymbolChooser fn);
// For tests: the folder of the dictionaries (nullptr: found like other
// shared tables, project folder first).
void set_dictionary_folder(const char* folder);
}  // namespace cad
#pragma GCC visibility pop
