// Point-code conversion files (*.TAB): lines "K, old code, text, new code,
// free text" that tell the point changers how to turn old codes or remark
// texts into new codes; their writer, reader and line parser, and the
// editors of conversion and protocol files.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
// A conversion record as the readers store it (16 bytes).
struct KtabSatz {
    int16_t old_code;
    int16_t new_code;
    char text[12];
};
#pragma pack(pop)
static_assert(sizeof(KtabSatz) == 16, "conversion record is 16 bytes");

// Choose or name a conversion file (a new one gets the template) and edit
// it (mode 0): 1 edited, 0 nothing chosen, -99 another mode.
VELK_EXPORT int16_t KTAB_EDI(const int16_t& mode, const int16_t& reserved);
// The same for protocol files *.PRT, without a template.
VELK_EXPORT int16_t PKT_PRT_EDI(const int16_t& mode, const int16_t& reserved);
// Writes the template into an open file: the header lines and one line per
// point code (mode 0): 0, or -99; a failed write gives its error code.
VELK_EXPORT [[nodiscard]] int16_t KTAB_SHR(const int16_t& mode, const int16_t& file);
// Reads the conversion file into the status table (mode 0): 0 records
// stored, -9 none, -99 the file cannot be opened or read to its end, or
// another mode.
VELK_EXPORT [[nodiscard]] int16_t KTAB_LES(const int16_t& mode, const int16_t& table, const char* name,
                                           int32_t name_len);
// Parses one line (mode 0): 0 a data line, -99 a comment, empty or invalid.
VELK_EXPORT int16_t KTAB_ZEILE(const int16_t& mode, const char* line, int32_t line_len, KtabSatz& record);
