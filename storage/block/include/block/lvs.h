// The list store: a byte-coded list of small typed records in a buffer of
// the caller, divided into numbered sections. A record is its length (3 to
// 255, the two leading bytes included), its type (1 to 254; 255 opens a
// section whose one data byte is its number) and its data; a length byte
// 0 ends the list. The caller's control block describes the buffer.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 2)
struct LvsControl {
    velk::addr32_t buffer;
    int16_t capacity;  // bytes of the buffer
    int16_t used;      // bytes in use, the end mark included
    uint16_t flags;    // bit 0: changed
};
#pragma pack(pop)
static_assert(sizeof(LvsControl) == 10, "list store control block");

namespace block {
constexpr uint16_t kLvsChanged = 0x0001;
constexpr int16_t kLvsNotFound = -1;
constexpr int16_t kLvsNoSection = -2;
constexpr int16_t kLvsAllTaken = -3;
constexpr int16_t kLvsBadMode = -4;
constexpr int16_t kLvsFull = -5;
constexpr int16_t kLvsAtEnd = -6;
constexpr int16_t kLvsExists = -7;
constexpr uint8_t kLvsSectionType = 255;
constexpr int kLvsMaxData = 253;
}  // namespace block

VELK_EXPORT [[nodiscard]] int16_t LVS_INI(LvsControl& list, const velk::addr32_t& buffer, const int16_t& capacity);
VELK_EXPORT [[nodiscard]] int16_t LVS_NEU(LvsControl& list);
VELK_EXPORT int16_t LVS_ENDE(LvsControl& list);

// Record level; values are passed directly.
VELK_EXPORT int16_t C_LVS_SSUCH(LvsControl& list, int16_t section, int16_t type);
VELK_EXPORT [[nodiscard]] int16_t C_LVS_SLES(LvsControl& list, int16_t offset, int16_t& type, velk::addr32_t buffer,
                                             int16_t maximum);
VELK_EXPORT [[nodiscard]] int16_t C_LVS_SSHR(LvsControl& list, int16_t offset, int16_t type, velk::addr32_t data,
                                             int16_t length);
VELK_EXPORT [[nodiscard]] int16_t C_LVS_SLOE(LvsControl& list, int16_t offset);
VELK_EXPORT int16_t C_LVS_BYTE(LvsControl& list, int16_t offset);

// Sections.
VELK_EXPORT int16_t LVS_ASUCH(const int16_t& mode, LvsControl& list, int16_t& section);
VELK_EXPORT int16_t LVS_AFREI(LvsControl& list);
VELK_EXPORT [[nodiscard]] int16_t LVS_ANEU(LvsControl& list, const int16_t& mode, const int16_t& neighbour,
                                           int16_t& section);
VELK_EXPORT [[nodiscard]] int16_t LVS_ALOE(LvsControl& list, const int16_t& section);

// Typed records of a section.
VELK_EXPORT int16_t LVS_ALLG(const int16_t& mode, LvsControl& list, const int16_t& section, const int16_t& type,
                             const velk::addr32_t& data, const int16_t& length);
VELK_EXPORT int16_t LVS_TEXT(const int16_t& mode, LvsControl& list, const int16_t& section, const int16_t& type,
                             char* text, int32_t text_len);
VELK_EXPORT [[nodiscard]] int16_t LVS_PKTS(LvsControl& list, const int16_t& section, const int16_t& type,
                                           const char* number, int32_t number_len, const int16_t& flag);
VELK_EXPORT int16_t LVS_PKTL(LvsControl& list, const int16_t& section, const int16_t& type, char* number,
                             int32_t number_len);
VELK_EXPORT [[nodiscard]] int16_t LVS_WINK(const int16_t& mode, LvsControl& list, const int16_t& section,
                                           const int16_t& type, float& a, float& b);
VELK_EXPORT void LVS_DUMP(LvsControl& list);
