// The plot object table: 72-byte entries numbered from 1 in a record table.
// Entries 1..defined are the objects made by PLT_OBJ_NEU (defined objects
// and placeholders); entries appended by PLT_OBJ_NEU2 lie after them.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct PltObject {
    int16_t type;
    char name[8];
    char text[40];
    int16_t table;  // memory table of the object's records
    int16_t state;  // 1 defined, n > 1 placeholder of file n, 0 blank
    float box[4];   // minimum x, minimum y, maximum x, maximum y
    uint8_t graphic;
    uint8_t marker;
};
#pragma pack(pop)
static_assert(sizeof(PltObject) == 72, "stored as a 72-byte entry");

VELK_EXPORT int16_t PLT_OBJ_VERW(const int16_t& mode, const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_SATZ(const int16_t& mode, const int16_t& n, PltObject& entry);
VELK_EXPORT int16_t PLT_OBJ_TYP(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_NAME(char* name, int32_t name_len, const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_TEXT(char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_REF(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_REF2(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_GRAFLAG(const int16_t& n);
VELK_EXPORT float PLT_OBJ_BOX1(const int16_t& n);
VELK_EXPORT float PLT_OBJ_BOX2(const int16_t& n);
VELK_EXPORT float PLT_OBJ_BOX3(const int16_t& n);
VELK_EXPORT float PLT_OBJ_BOX4(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_BOX(const int16_t& n, float& x1, float& y1, float& x2, float& y2);
VELK_EXPORT int16_t PLT_OBJ_MARK(const int16_t& value, const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_TYP_TEST(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_TYP34(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_TYP56(const int16_t& n);
VELK_EXPORT int16_t TYP_GRAFIK(const int16_t& type);
VELK_EXPORT int16_t TYP_34(const int16_t& type);
VELK_EXPORT int16_t TYP_56(const int16_t& type);
VELK_EXPORT int16_t PLT_OBJ_TYPBUCH(char* letter, int32_t letter_len, const int16_t& type);
VELK_EXPORT int16_t PLT_OBJ_SUCH(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLT_OBJ_NEU(const int16_t& table, const char* name, int32_t name_len, const float& x1,
                                              const float& y1, const float& x2, const float& y2, const int16_t& type,
                                              int16_t& number);
VELK_EXPORT int16_t PLT_OBJ_NEU2(int16_t& number, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLT_OBJ_LOE(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_VERSCHIEB(const int16_t& mode, const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_KOPIE(const int16_t& from, const int16_t& to);
VELK_EXPORT int16_t PLT_OBJ_MEMWAHL(const int16_t& n);
VELK_EXPORT int16_t PLT_OBJ_SCHALTER(const int16_t& mode);
VELK_EXPORT void PLT_OBJ_EIN();

#pragma GCC visibility push(default)
namespace plotfile {
// The counts the plot writer keeps beside the table.
int16_t& object_count();
int16_t& defined_count();
int16_t& current_object();
// The block set of the object table (0 when it is not open).
int16_t object_set();
}  // namespace plotfile
#pragma GCC visibility pop
