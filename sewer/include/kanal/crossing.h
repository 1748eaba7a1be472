// Crossing files: the lines crossing a sewer axis, read line by line from
// the data-file editor's line store.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct KRZ_SATZ {
    double STATION;
    float SOHLE;
    int32_t HOEHE;
    int32_t BREITE;
    char TEXT[40];
    int16_t LS_SYMBOL;
    int16_t KL_SYMBOL;
    double WINKEL;
};
// The files open in the two data-file editor windows.
struct EDAT_SATZ {
    char name1[60];
    char name2[60];
    int16_t length1;
    int16_t length2;
    int16_t store1;
    int16_t store2;
    int32_t lines1;
    int32_t lines2;
};
#pragma pack(pop)
static_assert(sizeof(KRZ_SATZ) == 72 && sizeof(EDAT_SATZ) == 136, "crossing records");

// Editor line store of crossing file KRZaaann.VLK, or -1 when it is missing.
VELK_EXPORT [[nodiscard]] int16_t KRZ_AUF(const int16_t& axis, const int16_t& file);
// 0 a crossing read, 500 the end, else the failing reader's status.
// Flags: bit 0 no boxes, bit 1 plan symbols collected.
VELK_EXPORT [[nodiscard]] int16_t KRZ_LES(const int16_t& flags, const int16_t& store, KRZ_SATZ& record, int16_t& symbols);
VELK_EXPORT [[nodiscard]] int16_t KRZ_ZU(const int16_t& store);
VELK_EXPORT [[nodiscard]] int16_t KRZ_INI(const int16_t& mode, KRZ_SATZ& record);
// 0 when every line is valid, -1 when the file is missing or a line is not.
VELK_EXPORT int16_t KRZ_PRF(const int16_t& mode, const int16_t& axis, const int16_t& file);
// Adds the symbol to the list, or makes it -1 when the list holds it.
VELK_EXPORT void SYMB_ADD(int16_t& list, int16_t& symbol);
VELK_EXPORT void EDAT(EDAT_SATZ& state);
// Asks for an axis and a crossing file number: the mask result (9 or 27
// when cancelled, the name then blank) and the crossing file's name.
VELK_EXPORT int16_t KRZ_MSK(const int16_t& mode, char* name, int32_t name_len);
