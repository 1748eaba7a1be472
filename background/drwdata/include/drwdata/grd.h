// Graphic data files (*.GRF, "GD", version 7500): background drawings read
// element by element. A file is used through two registry objects: the disk
// object ("_GRD_") owns the open file, its header image, the directory block
// in hand, the filters and the reading window; the file object
// ("GRD_Datei") sits on it and adds named sections with section-relative
// element numbers. Every GRD_ routine takes the handle of a file object (or
// of an object that forwards to one) and sends it one operation.
//
// Results are 16-bit statuses: 0 or a positive count or length, -1 the end
// of a section or a missing section, -2 a mode other than 0, -300 no "GD"
// magic, -301 a short header or another version, -302 no such element (or
// a damaged directory), -303 an element longer than 32767 bytes, and the
// negated system errors of the file layer.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace drwdata {

constexpr int16_t kGrdVersion = 7500;
constexpr int32_t kGrdHeaderSize = 96;
constexpr int32_t kGrdBlockSize = 20040;
constexpr int32_t kGrdEntrySize = 20;
constexpr int32_t kGrdEntriesPerBlock = 1000;
constexpr int32_t kGrdFirstBlock = 96;
constexpr int32_t kGrdSectionSize = 84;
constexpr int32_t kGrdSectionName = 40;
constexpr int32_t kGrdFileName = 24;
constexpr double kGrdCellSize = 300.0;

constexpr int16_t kGrdEnd = -1;
constexpr int16_t kGrdBadMode = -2;
constexpr int16_t kGrdBadMagic = -300;
constexpr int16_t kGrdBadHeader = -301;
constexpr int16_t kGrdNoElement = -302;
constexpr int16_t kGrdTooLong = -303;

// Reading mode word: low byte the mode, high byte the filters of the
// sequential modes (1, 2, 3 and 5).
constexpr int16_t kGrdDirect = 0;
constexpr int16_t kGrdFirst = 1;
constexpr int16_t kGrdNext = 2;
constexpr int16_t kGrdPrevious = 3;
constexpr int16_t kGrdDirectKeep = 4;
constexpr int16_t kGrdFrom = 5;
constexpr int16_t kGrdWindowFilter = 0x100;
constexpr int16_t kGrdMaskFilter = 0x200;
constexpr int16_t kGrdTypeFilter = 0x400;

// Operations of the objects (POZ_CALL message numbers).
enum GrdOperation : int16_t {
    kGrdOpen = 1000,
    kGrdClose = 1001,
    kGrdRead = 1002,
    kGrdWrite = 1003,
    kGrdWindow = 1004,
    kGrdExtent = 1005,
    kGrdMask = 1006,
    kGrdType = 1007,
    kGrdReference = 1008,
    kGrdFactor = 1009,
    kGrdInfo = 1010,
    kGrdName = 1011,
    kGrdList = 1012,
    kGrdPush = 1013,
    kGrdPop = 1014,
    kGrdNewSection = 1015,
    kGrdSelectSection = 1016,
    kGrdStoreSection = 1017,
    kGrdSectionRecord = 1018,
    kGrdSectionExtent = 1019,
    kGrdSectionFlags = 1020,
    kGrdAppendTable = 1021,
    kGrdLoadTable = 1022,
    kGrdCode = 1023,
    kGrdKeep = 1024,
};

#pragma pack(push, 2)
// Argument of the read operation (a); b is the reading mode word.
struct GrdReadBlock {
    int32_t number;         // in for the direct modes; out: the number read
    int16_t type;           // out
    int16_t flags;          // out
    int16_t size;           // most bytes to read, 0 or less: the whole element
    int16_t length;         // out: bytes read
    velk::addr32_t buffer;  // where the data go
};
// Argument of the write operation (a); b is the mode (0).
struct GrdWriteBlock {
    int32_t number;  // 0 = a new element; out: the number given
    int16_t type;
    int16_t length;
    int16_t flags;
    double box[4];  // x1, y1, x2, y2
    velk::addr32_t data;
};
#pragma pack(pop)
static_assert(sizeof(GrdReadBlock) == 16, "read block layout");
static_assert(sizeof(GrdWriteBlock) == 46, "write block layout");

}  // namespace drwdata

// Opens a file (modes 0 new and deleted when closed, 1 new, 2 existing, 3
// existing or new) and returns the handle of its file object.
VELK_EXPORT [[nodiscard]] int16_t GRD_AUF(const int16_t& mode, const char* name, int32_t name_len);
// Closes everything: 0, or the first failure of writing the file back.
VELK_EXPORT [[nodiscard]] int16_t GRD_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t GRD_LES(int16_t& mode, const int16_t& handle, int32_t& number, int16_t& type,
                                          int16_t& flags, const velk::addr32_t& buffer, const int16_t& size);
VELK_EXPORT [[nodiscard]] int16_t GRD_SHR(const int16_t& mode, const int16_t& handle, int32_t& number,
                                          const int16_t& type, const int16_t& flags, const double* box,
                                          const velk::addr32_t& data, const int16_t& length);
VELK_EXPORT int16_t GRD_AUS(const int16_t& mode, const int16_t& handle, const double& x1, const double& y1,
                            const double& x2, const double& y2);
VELK_EXPORT int16_t GRD_MIMA(const int16_t& mode, const int16_t& handle, double& x1, double& y1, double& x2,
                             double& y2);
VELK_EXPORT int16_t GRD_BEZ(const int16_t& mode, const int16_t& handle, const double& x, const double& y);
VELK_EXPORT int16_t GRD_MASK(const int16_t& mode, const int16_t& handle, const int16_t& bits, const int16_t& value);
VELK_EXPORT int16_t GRD_TYP(const int16_t& mode, const int16_t& handle, const int16_t& type);
VELK_EXPORT int16_t GRD_FAKT(const int16_t& mode, const int16_t& handle, double& factor);
VELK_EXPORT int32_t GRD_INFO(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRD_NAME(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len);
VELK_EXPORT int16_t GRD_DUMP(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRD_KODE(const int16_t& mode, const int16_t& handle, int16_t& code);
// Sections: names of up to 40 characters.
VELK_EXPORT [[nodiscard]] int16_t GRD_ANEU(const int16_t& mode, const int16_t& handle, const char* name,
                                           int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t GRD_AAUF(const int16_t& mode, const int16_t& handle, const char* name,
                                           int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t GRD_AZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRD_ANAM(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len);
VELK_EXPORT int16_t GRD_AMIA(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len,
                             double* box);
VELK_EXPORT int16_t GRD_AFLG(const int16_t& mode, const int16_t& handle, int16_t& flags);
VELK_EXPORT int16_t GRD_PUSH(const int16_t& mode, const int16_t& handle);
// The pop writes the block in hand when elements were written since the
// push: its failure is the answer (the close writes the block again).
VELK_EXPORT [[nodiscard]] int16_t GRD_POP(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRD_BEHALT(const int16_t& value, const int16_t& handle);
