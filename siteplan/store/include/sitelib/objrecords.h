// Records of fixed layout of the site plan: trees (data type 4), groups (2),
// symbols (6), and embankments, kept as a definition (11) and its hatching
// (111); with the current record of each kind.
//
// The structures below are the memory forms callers pass, laid out byte
// for byte (packed, offsets asserted below); the stored records are
// packed field by field (tree 54 bytes + remark, group 108 +
// 4 per member, symbol 36, 44, 44 + remark or 76 + remark, hatching 30 +
// 16 per stroke). Modes and record numbers as for the line records
// (sitelib/linerecords.h). A new record (number 0) that would get a number
// above 32767 is not written (-255).
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

constexpr int32_t kTreeBytes = 134, kGroupBytes = 308, kSymbolBytes = 156;
constexpr int32_t kEmbankmentBytes = 300, kHatchingBytes = 32750;
constexpr int16_t kGroupMembers = 50, kHatchingStrokes = 2045;
constexpr int32_t kTreeRemark = 80, kGroupText = 78, kSymbolPath = 32, kSymbolRemark = 80;

// The memory forms below keep the Part's offsets (2-byte packing); a field
// the Part puts off its natural alignment is marked packed, so that the
// compiler refuses a reference bound to it.
#pragma pack(push, 2)
struct TreeRecord {
    int16_t code;
    int16_t attribute;
    float crown;  // diameter (m)
    float trunk;  // diameter (m)
    float reserved[4];
    int16_t reserved_attribute;
    int32_t further __attribute__((packed));
    double x __attribute__((packed));
    double y __attribute__((packed));
    int32_t reference __attribute__((packed));  // point reference of the tree's point
    char remark[kTreeRemark];
};
#pragma pack(pop)

struct GroupRecord {
    int16_t code;
    int16_t further1;
    double x, y;
    int32_t further2, further3;
    char text[kGroupText];
    int16_t count;
    // Object references; a member whose data-type byte is 0 is a point
    // reference as a whole.
    int32_t members[kGroupMembers];
};

struct SymbolRecord {
    int16_t code;
    int16_t number;     // 0: an object symbol named by its path
    int32_t reference;  // 0: the symbol stands on its coordinates
    int32_t further;
    float width, height;
    double x, y;
    float cosine, sine;
    char path[kSymbolPath];
    char remark[kSymbolRemark];
};

// A byte string with its buffer: address, capacity and length.
struct BufferDescriptor {
    uint32_t address;
    int16_t capacity;
    int16_t length;
};

// The first 14 bytes of a hatching record.
#pragma pack(push, 2)
struct HatchingHeader {
    int16_t definition;  // record number of the embankment definition
    int16_t code;
    int32_t further1, further2;
    int16_t strokes;
};
#pragma pack(pop)

// One stroke: x1, y1, x2, y2.
struct Stroke {
    double x1, y1, x2, y2;
};

static_assert(sizeof(TreeRecord) == kTreeBytes, "tree record layout");
static_assert(offsetof(TreeRecord, crown) == 4 && offsetof(TreeRecord, trunk) == 8 &&
                  offsetof(TreeRecord, reserved) == 12 && offsetof(TreeRecord, reserved_attribute) == 28 &&
                  offsetof(TreeRecord, further) == 30 && offsetof(TreeRecord, x) == 34 &&
                  offsetof(TreeRecord, y) == 42 && offsetof(TreeRecord, reference) == 50 &&
                  offsetof(TreeRecord, remark) == 54,
              "tree record layout");
static_assert(sizeof(GroupRecord) == kGroupBytes, "group record layout");
static_assert(offsetof(GroupRecord, x) == 4 && offsetof(GroupRecord, y) == 12 &&
                  offsetof(GroupRecord, further2) == 20 && offsetof(GroupRecord, further3) == 24 &&
                  offsetof(GroupRecord, text) == 28 && offsetof(GroupRecord, count) == 106 &&
                  offsetof(GroupRecord, members) == 108,
              "group record layout");
static_assert(sizeof(SymbolRecord) == kSymbolBytes, "symbol record layout");
static_assert(offsetof(SymbolRecord, reference) == 4 && offsetof(SymbolRecord, further) == 8 &&
                  offsetof(SymbolRecord, width) == 12 && offsetof(SymbolRecord, height) == 16 &&
                  offsetof(SymbolRecord, x) == 20 && offsetof(SymbolRecord, y) == 28 &&
                  offsetof(SymbolRecord, cosine) == 36 && offsetof(SymbolRecord, sine) == 40 &&
                  offsetof(SymbolRecord, path) == 44 && offsetof(SymbolRecord, remark) == 76,
              "symbol record layout");
static_assert(sizeof(BufferDescriptor) == 8 && offsetof(BufferDescriptor, capacity) == 4 &&
                  offsetof(BufferDescriptor, length) == 6,
              "buffer descriptor layout");
static_assert(sizeof(HatchingHeader) == 14 && offsetof(HatchingHeader, code) == 2 &&
                  offsetof(HatchingHeader, further1) == 4 && offsetof(HatchingHeader, further2) == 8 &&
                  offsetof(HatchingHeader, strokes) == 12,
              "hatching header layout");
static_assert(sizeof(Stroke) == 32, "stroke layout");

}  // namespace sitelib

// Trees.
VELK_EXPORT int16_t BAUM_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                               sitelib::TreeRecord& tree);
VELK_EXPORT [[nodiscard]] int16_t BAUM_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record,
                                             const int16_t& code, const sitelib::TreeRecord& tree);
VELK_EXPORT [[nodiscard]] int16_t BAUM_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record);
VELK_EXPORT int16_t BAUM_KOD(const int16_t& ignored, const int16_t& layer, const int16_t& record);
VELK_EXPORT void BAUM_INI(sitelib::TreeRecord& tree);
// Groups.
VELK_EXPORT int16_t OBJ_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                              sitelib::GroupRecord& group);
VELK_EXPORT [[nodiscard]] int16_t OBJ_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record,
                                            const int16_t& code, const sitelib::GroupRecord& group);
VELK_EXPORT [[nodiscard]] int16_t OBJ_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record);
VELK_EXPORT int16_t OBJ_KOD(const int16_t& ignored, const int16_t& layer, const int16_t& record);
VELK_EXPORT void OBJ_INI(sitelib::GroupRecord& group);
// Symbols. Writing takes the box from the symbol's extent (-1 when it has
// none) and leaves the record in its memory form: a numbered symbol's
// object path blank.
VELK_EXPORT int16_t SYMB_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                               sitelib::SymbolRecord& symbol);
VELK_EXPORT [[nodiscard]] int16_t SYMB_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record,
                                             const int16_t& code, sitelib::SymbolRecord& symbol);
VELK_EXPORT [[nodiscard]] int16_t SYMB_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record);
VELK_EXPORT int16_t SYMB_KOD(const int16_t& ignored, const int16_t& layer, const int16_t& record);
VELK_EXPORT void SYMB_INI(sitelib::SymbolRecord& symbol);
// Embankment definitions: read into the descriptor's buffer (at most its
// capacity; -1 without a buffer), written from it (its length, which must
// lie within 1 and the capacity).
VELK_EXPORT [[nodiscard]] int16_t BDEF_LES(int16_t& mode, const int16_t& handle, int16_t& record,
                                           sitelib::BufferDescriptor& buffer, int16_t& code);
VELK_EXPORT [[nodiscard]] int16_t BDEF_SHR(const int16_t& mode, const int16_t& handle, int16_t& record,
                                           const sitelib::BufferDescriptor& buffer, const int16_t& code);
// Embankment hatching; the strokes array has room for 2045 strokes.
VELK_EXPORT [[nodiscard]] int16_t BPOL_LES_WC(int16_t& mode, const int16_t& handle, int16_t& record,
                                              sitelib::HatchingHeader& header, sitelib::Stroke* strokes, int16_t& code);
VELK_EXPORT [[nodiscard]] int16_t BPOL_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record,
                                              sitelib::HatchingHeader& header, const sitelib::Stroke* strokes,
                                              const int16_t& code);
VELK_EXPORT [[nodiscard]] int16_t BPOL_MDB_LES(int16_t& mode, const int16_t& handle, int16_t& record, uint8_t* buffer,
                                               int16_t& code);
// Mode 1 unpacks (0; -1 for a stroke count outside 0..2045), mode 2 packs
// (the length; -1 likewise); others -1.
VELK_EXPORT int16_t BPOL_KOORD(const int16_t& mode, uint8_t* buffer, sitelib::HatchingHeader& header,
                               sitelib::Stroke* strokes);
// Deletes the hatching and the definition it names; -2 without work memory.
VELK_EXPORT [[nodiscard]] int16_t BOE_LOE(const int16_t& mode, const int16_t& definitions, const int16_t& hatchings,
                                          const int16_t& record);
// The embankment code of a hatching record, or -1.
VELK_EXPORT int16_t BOE_KOD(const int16_t& ignored, const int16_t& layer, const int16_t& record);
// The box of the strokes; mode 1 also tells whether it lies outside the window.
VELK_EXPORT void BOE_MIMA_WC(const int16_t& mode, const double* window, const sitelib::HatchingHeader& header,
                             const sitelib::Stroke* strokes, double* box, int16_t& outside, int16_t& empty);

// Current records: mode 1 copies the state to the value, 2 sets it.
VELK_EXPORT void BAUM_IHD(const int16_t& mode, int16_t& value);
VELK_EXPORT void BAUM_IAKT(const int16_t& mode, int16_t& value);
VELK_EXPORT void OBJ_IHD(const int16_t& mode, int16_t& value);
VELK_EXPORT void OBJ_IAKT(const int16_t& mode, int16_t& value);
// Views of the current group member, laid out like an object reference.
VELK_EXPORT void OBJ_ISUCH(const int16_t& mode, int16_t& value);
VELK_EXPORT void OBJ_ISCHI(const int16_t& mode, int16_t& value);
VELK_EXPORT void OBJ_IDART(const int16_t& mode, int16_t& value);
VELK_EXPORT void OBJ_IELE(const int16_t& mode, int32_t& value);
VELK_EXPORT void OBJ_IELEP(const int16_t& mode, int16_t& value);
VELK_EXPORT void SYMB_IHD(const int16_t& mode, int16_t& value);
VELK_EXPORT void SYMB_IAKT(const int16_t& mode, int16_t& value);
// Mode 0 gets the three values of the embankment being worked on, others set them.
VELK_EXPORT void BOE_ACT(const int16_t& mode, int16_t& first, int16_t& second, int16_t& third);
VELK_EXPORT void BAUM_BUF_CLR();
VELK_EXPORT void OBJ_BUF_CLR();
VELK_EXPORT void SYMB_BUF_CLR();

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the current records as at load.
void current_records_reset();
}  // namespace sitelib
#pragma GCC visibility pop
