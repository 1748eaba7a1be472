// Status tables: keyed tables of fixed-length records in one memory image
// that is byte for byte the content of a .STB file, run as objects of the
// object registry. Record, key and image buffers are passed as 32-bit
// variables holding the buffer's address; names are zero-terminated texts
// in a field (the length bounds the search for the zero byte).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A compare routine of the owner: keys a and b by address, key length;
// answers -1 (a < b), 0 or 1.
using StbCompare = int32_t (*)(const void* a, const void* b, const int16_t& key_length);

namespace block {

constexpr int kStbHeaderSize = 16;
constexpr int16_t kStbGrowth = 200;        // records added when a full image grows
constexpr uint16_t kStbUnsorted = 0x0100;  // key type bit

// Table object flags.
constexpr uint16_t kStbChanged = 0x0001;
constexpr uint16_t kStbHasFile = 0x0080;
constexpr uint16_t kStbDefined = 0x0100;
constexpr uint16_t kStbHasCompare = 0x0200;

// Statuses.
constexpr int16_t kStbBadMode = -801;
constexpr int16_t kStbBadPosition = -802;
constexpr int16_t kStbNotFound = -803;
constexpr int16_t kStbKeyExists = -804;
constexpr int16_t kStbKeyDiffers = -805;
constexpr int16_t kStbBadKind = -806;
constexpr int16_t kStbNoCompare = -807;
constexpr int16_t kStbBadHeader = -808;
constexpr int16_t kStbNoMemory = -809;
constexpr int16_t kStbBadPath = -810;
constexpr int16_t kStbCannotCreate = -811;

// Messages of the table object (sent with POZ_CALL).
enum StbMessage : int16_t {
    kStbDefine = 100,
    kStbGetHeader = 101,
    kStbTakeImage = 102,
    kStbSetName = 103,
    kStbInstall = 104,
    kStbGetCompare = 105,
    kStbCopyImage = 106,
    kStbHandOut = 108,
    kStbClear = 109,
    kStbStore = 110,
    kStbLoad = 111,
    kStbSetFile = 112,
    kStbBinarySearch = 120,
    kStbCompareAt = 121,
    kStbRead = 122,
    kStbWrite = 123,
    kStbMakeRoom = 124,
    kStbCheck = 128,
    kStbDelete = 129,
    kStbLinearSearch = 130,
    kStbFlags = 201,
    kStbNoHandles = 202,
    kStbRecordLength = 203,
    kStbKeyType = 204,
    kStbKeyLength = 205,
    kStbKeyOffset = 206,
    kStbCount = 207,
    kStbAppendixLength = 208,
    kStbTakeChanged = 209,
    kStbIsChanged = 210,
    kStbReadAppendix = 300,
    kStbWriteAppendix = 301,
};

}  // namespace block

VELK_EXPORT [[nodiscard]] int16_t STB_NEU(const int16_t& mode, const char* name, int32_t name_len,
                                          const int16_t& record_length, const int16_t& key_type,
                                          const int16_t& key_length, const int16_t& key_offset,
                                          const int16_t& appendix_length);
VELK_EXPORT [[nodiscard]] int16_t STB_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t STB_AUFMEM(const int16_t& mode, const char* name, int32_t name_len,
                                             const velk::addr32_t& image, const int32_t& size);
VELK_EXPORT int16_t STB_INFMEM(const int16_t& ignored, const int16_t& handle, velk::addr32_t& image, int32_t& size);
VELK_EXPORT [[nodiscard]] int16_t STB_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t STB_XUP(const int16_t& handle, const StbCompare& routine);
VELK_EXPORT int16_t STB_DOPP(const int16_t& source, int16_t& target);
VELK_EXPORT int16_t STB_ESUCH(const int16_t& handle, const velk::addr32_t& key, int16_t& position);
VELK_EXPORT int16_t STB_SUCH(const int16_t& handle, const velk::addr32_t& key);
VELK_EXPORT [[nodiscard]] int16_t STB_LES(const int16_t& handle, const int16_t& number, const velk::addr32_t& buffer);
VELK_EXPORT [[nodiscard]] int16_t STB_SHR(const int16_t& handle, const int16_t& number, const velk::addr32_t& buffer);
VELK_EXPORT [[nodiscard]] int16_t STB_LOE(const int16_t& handle, const int16_t& number);
VELK_EXPORT int16_t STB_INFO(const int16_t& handle, const int16_t& key);
VELK_EXPORT [[nodiscard]] int16_t STB_AHLES(const int16_t& handle, const velk::addr32_t& buffer);
VELK_EXPORT [[nodiscard]] int16_t STB_AHSHR(const int16_t& handle, const velk::addr32_t& buffer);
// Stores the image inside another open file (a handle of the file routines)
// at an absolute position; the position reached and the bytes written come back.
VELK_EXPORT int16_t STB_ANHANG(const int16_t& mode, const int16_t& handle, const int16_t& file, int32_t& position,
                               int32_t& length);
VELK_EXPORT int16_t STB_LADE(const int16_t& mode, const int16_t& file, int32_t& position, const int32_t& length);
