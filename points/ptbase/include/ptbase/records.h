// Records of the point database: the caller's point record PKT_SATZ, the
// stored record PKS_SATZ and the store header HD, with the field mask, the
// value ranges and the limits they share. PKT_SATZ, PKS_SATZ and HD are
// exchanged between libraries in memory with exactly these layouts; the
// store file is read and written field by field, never through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptbase {

// Field mask; the same bits serve in the flag words of a point.
enum FieldBit : uint16_t {
    kFieldNumber = 0x0001,
    kFieldPosition = 0x0010,
    kFieldHeight = 0x0020,
    kFieldRemark = 0x0100,
    kFieldSecondaryPosition = 0x0800,
    kFieldSecondaryHeight = 0x1000,
    kFieldChanged = 0x8000,  // changed-fields word only: changed since creation
};

// Status word of a stored record.
enum StatusBit : uint16_t {
    kStatusRemark = 0x0100,
    kStatusDeleted = 0x8000,
};

// State flags SFLG of the store header.
enum StateFlag : uint16_t {
    kRebuildStore = 0x0001,
    kRebuildCoordIndex = 0x0002,
    kRebuildNumberIndex = 0x0004,
    kRebuildAll = 0x0008,
};

inline constexpr int32_t kMaxRecords = 16000000;
inline constexpr int16_t kStoreVersion = 7512;
inline constexpr int32_t kMaxStarValue = 15999999;
inline constexpr int kNumberLength = 16;
inline constexpr double kMinPosition = -4194300.0;
inline constexpr double kMaxPosition = 12582800.0;
inline constexpr double kMinHeight = -9999.999;
inline constexpr double kMaxHeight = 9999.999;

#pragma pack(push, 1)

// The caller-side point record.
struct PKT_SATZ {
    char number[16];  // display form, left-aligned, blank-padded
    double easting;
    double northing;
    double height;
    int16_t reference_count;
    int16_t origin_position;
    int16_t origin_height;
    int16_t code;
    int16_t mark_type;
    int16_t mark_depth;
    int16_t module_mask;
    int16_t layer;
    char change_user[2];
    int16_t change_date;
    int16_t change_time;
    char create_user[2];
    int16_t create_date;
    int16_t create_time;
    char remark[12];
    int16_t content;
    int16_t changed;
    int16_t flags2;
    int16_t protection;
};
static_assert(sizeof(PKT_SATZ) == 88, "PKT_SATZ is 88 bytes");
static_assert(offsetof(PKT_SATZ, reference_count) == 40 && offsetof(PKT_SATZ, change_user) == 56 &&
                  offsetof(PKT_SATZ, remark) == 68 && offsetof(PKT_SATZ, protection) == 86,
              "PKT_SATZ field offsets");

// The stored record, one per record index.
struct PKS_SATZ {
    char key[16];  // PNR_KEY
    double easting;
    double northing;
    double height;
    int16_t secondary_position_system;
    int16_t secondary_height_system;
    double secondary_easting;
    double secondary_northing;
    double secondary_height;
    int16_t origin_position;
    int16_t origin_height;
    int16_t code;
    int16_t mark_type;
    int16_t mark_depth;
    int16_t layer;
    char create_user[2];
    int16_t create_date;
    int16_t create_time;
    char change_user[2];
    int16_t change_date;
    int16_t change_time;
    int16_t content;
    int16_t changed;
    int16_t flags2;
    int16_t protection;
    int16_t status;
    int32_t link;     // next deleted record (deleted records only)
    int32_t counter;  // point counter value
    uint8_t reserved1[4];
    int16_t reference_count;
    int16_t module_mask;
    char remark[12];
    uint8_t reserved2[4];
};
static_assert(sizeof(PKS_SATZ) == 134, "PKS_SATZ is 134 bytes");
static_assert(offsetof(PKS_SATZ, secondary_easting) == 44 && offsetof(PKS_SATZ, origin_position) == 68 &&
                  offsetof(PKS_SATZ, create_user) == 80 && offsetof(PKS_SATZ, status) == 100 &&
                  offsetof(PKS_SATZ, link) == 102 && offsetof(PKS_SATZ, reference_count) == 114 &&
                  offsetof(PKS_SATZ, remark) == 118,
              "PKS_SATZ field offsets");

// The store header, at offset 0 of the store file.
struct HD {
    char kenn[2];   // "PS" closed properly, "IA" in use
    int16_t rev;    // format version
    int32_t nstz4;  // records in the file
    int32_t ler4;   // head of the delete chain
    int32_t strn4;  // star-number counter
    int32_t npkt4;  // points (records not deleted)
    double centre_easting;
    double centre_northing;
    int16_t sflg;  // StateFlag bits
    int16_t date;  // packed date of the last open
    int16_t time;  // packed time of the last open
    int16_t koz;   // coordinate change counter
    int16_t naz;   // number change counter
    int16_t position_system;
    int16_t height_system;
    int16_t spare;
};
static_assert(sizeof(HD) == 52, "HD is 52 bytes");
static_assert(offsetof(HD, sflg) == 36 && offsetof(HD, position_system) == 46, "HD field offsets");

// A node of the number index: 65 character slots (blank to underscore, then
// the tilde), then the record of the key that ends at this node.
struct PKN_KNOTEN {
    int32_t slot[65];  // 0 none, > 0 child node, < 0 minus a record index
    int32_t terminal;
};
static_assert(sizeof(PKN_KNOTEN) == 264, "PKN_KNOTEN is 264 bytes");

// A listing anchor of the number index: a key and its position in number order.
struct PKN_ANKER {
    char key[16];
    int32_t position;
};
static_assert(sizeof(PKN_ANKER) == 20, "PKN_ANKER is 20 bytes");

#pragma pack(pop)

inline constexpr int32_t kHeaderSize = 52;
inline constexpr int32_t kRecordSize = 134;

}  // namespace ptbase
