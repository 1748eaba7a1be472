// The GRF_ writers and reader of graphic data files. A writer knows its
// kind's type and fixed length; the element is the fixed part plus the
// extra bytes its record counts. Compound kinds (point groups, polygons,
// hatches) write their follow-up elements right after the head. A
// follow-up never has length 0: the directory takes an entry of length 0 as
// the end of the written elements, so an empty list is stored as one item
// of zeros, and an element longer than 32767 bytes is refused before
// anything is written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drwdata/grf.h"
#include "internal.h"
#include "runtime/text.h"
#include "velk/le.h"

using namespace drwdata;

namespace {

constexpr int32_t kMaxLength = 32767;
// One item of zeros for an empty follow-up (the longest item is a hatch line).
constexpr uint8_t kZeros[48] = {};

// The element length of a record: the fixed part and its extra bytes.
int32_t length_of(const uint8_t* record, int32_t fixed) {
    const int16_t extra = velk::get_i16(record + fixed - 2);
    return fixed + (extra > 0 ? extra : 0);
}

int16_t write(int16_t handle, int32_t& number, int16_t type, const void* data, int32_t length, int16_t flags,
              const double* box) {
    const int16_t mode = 0, t = type, len = static_cast<int16_t>(length);
    return GRD_SHR(mode, handle, number, t, flags, box, velk::to_addr(data), len);
}

int16_t write_kind(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                   const int16_t& flags, const double* box, int16_t type, int32_t fixed) {
    if (mode != 0) return kGrdBadMode;
    const int32_t length = length_of(record, fixed);
    if (length > kMaxLength) return kGrdTooLong;
    return write(handle, number, type, record, length, flags, box);
}

// One follow-up list: its type, item count and size, and its items.
struct FollowUp {
    int16_t type;
    int32_t count;  // below 0: none
    int32_t item;
    const uint8_t* items;
    int32_t length() const { return std::max(count, 1) * item; }
    const void* data() const { return count > 0 ? static_cast<const void*>(items) : kZeros; }
};

// Writes the head and its follow-ups. A rewrite (number above 0) rewrites
// the follow-ups as the elements right after the head, in the order they
// were written.
int16_t write_compound(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record, int16_t type,
                       int32_t fixed, const FollowUp* lists, int n, const int16_t& flags, const double* box) {
    if (mode != 0) return kGrdBadMode;
    const int32_t length = length_of(record, fixed);
    if (length > kMaxLength) return kGrdTooLong;
    for (int i = 0; i < n; ++i)
        if (lists[i].count >= 0 && lists[i].length() > kMaxLength) return kGrdTooLong;
    const int32_t given = number;
    int16_t st = write(handle, number, type, record, length, flags, box);
    int32_t ordinal = 0;
    for (int i = 0; i < n; ++i) {
        const FollowUp& f = lists[i];
        if (f.count < 0) continue;
        ++ordinal;
        int32_t k = given > 0 ? given + ordinal : 0;
        st = write(handle, k, f.type, f.data(), f.length(), flags, box);
    }
    return st;
}

// Section names compare as the section table's keys do: in upper case, umlauts included.
bool trimmed_equal(const uint8_t* a, const char* b, size_t n) {
    return velk::upper_umlauts(velk::trimmed_padding({reinterpret_cast<const char*>(a), n})) ==
           velk::upper_umlauts(velk::trimmed_padding({b, n}));
}

}  // namespace

int16_t GRF_AUF(const int16_t& mode, const char* name, int32_t name_len) { return GRD_AUF(mode, name, name_len); }
int16_t GRF_ZU(const int16_t& mode, const int16_t& handle) { return GRD_ZU(mode, handle); }
int16_t GRF_NAME(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len) {
    return GRD_NAME(mode, handle, name, name_len);
}
int16_t GRF_AUS(const int16_t& mode, const int16_t& handle, const double& x1, const double& y1, const double& x2,
                const double& y2) {
    return GRD_AUS(mode, handle, x1, y1, x2, y2);
}
int16_t GRF_FAKT(const int16_t& mode, const int16_t& handle, double& factor) { return GRD_FAKT(mode, handle, factor); }
int16_t GRF_ABSCHL(const int16_t& value, const int16_t& handle) { return GRD_BEHALT(value, handle); }

int16_t GRF_MASK(const int16_t& select, const int16_t& handle, const int16_t& type, const int16_t& bits,
                 const int16_t& value) {
    const int16_t zero = 0;
    int16_t st = 0;
    if (select & 1) {
        st = GRD_TYP(zero, handle, type);
        if (st < 0) return st;
    }
    if (select & 2) st = GRD_MASK(zero, handle, bits, value);
    return st;
}

int16_t GRF_PKT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 10, 56);
}
int16_t GRF_SYM(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 11, 50);
}
int16_t GRF_OBJ(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 12, 78);
}
int16_t GRF_GRA(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 20, 60);
}
int16_t GRF_BOG(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 30, 124);
}
int16_t GRF_TXT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const int16_t& flags, const double* box) {
    return write_kind(mode, handle, number, record, flags, box, 40, 204);
}

// A reference to the section being written would make its drawing follow
// itself for ever: it is stored under a name no section has.
int16_t GRF_VERW(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                 const int16_t& flags, const double* box) {
    constexpr int32_t kFixed = 108, kName = 66;
    if (mode != 0) return kGrdBadMode;
    char current[kGrdSectionName] = {};
    GRD_ANAM(mode, handle, current, kGrdSectionName);
    if (!trimmed_equal(record + kName, current, kGrdSectionName))
        return write_kind(mode, handle, number, record, flags, box, 13, kFixed);
    const int32_t length = length_of(record, kFixed);
    if (length > kMaxLength) return kGrdTooLong;
    std::vector<uint8_t> copy(record, record + length);
    copy[kName] = '_';
    std::memcpy(copy.data() + kName + 1, record + kName, kGrdSectionName - 1);
    protocol(kTxtRecursive, {rt::arg(section::name_of(reinterpret_cast<const uint8_t*>(current)))});
    return write(handle, number, 13, copy.data(), length, flags, box);
}

int16_t GRF_VPKT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                 const uint8_t* vertices, const uint8_t* items17, const uint8_t* items18, const int16_t& flags,
                 const double* box) {
    const FollowUp lists[3] = {{16, velk::get_i16(record + 46), 22, vertices},
                               {17, velk::get_i16(record + 48), 14, items17},
                               {18, velk::get_i16(record + 50), 44, items18}};
    return write_compound(mode, handle, number, record, 15, 60, lists, 3, flags, box);
}

int16_t GRF_POL(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                const uint8_t* points, const int16_t& flags, const double* box) {
    const int16_t count = velk::get_i16(record + 10);
    const FollowUp list{22, std::max<int32_t>(count, 0), 24, points};
    return write_compound(mode, handle, number, record, 21, 14, &list, 1, flags, box);
}

int16_t GRF_SHRF(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                 const uint8_t* lines, const int16_t& flags, const double* box) {
    const int16_t count = velk::get_i16(record + 10);
    const FollowUp list{61, std::max<int32_t>(count, 0), 48, lines};
    return write_compound(mode, handle, number, record, 60, 14, &list, 1, flags, box);
}

int16_t GRF_LES(int16_t& mode, const int16_t& handle, int32_t& number, int16_t& type, int16_t& flags,
                const velk::addr32_t& buffer, const int16_t& size, const velk::addr32_t& buffer2,
                const int16_t& size2) {
    const int16_t st = GRD_LES(mode, handle, number, type, flags, buffer, size);
    if (st < 0 || (type != 15 && type != 21 && type != 60)) return st;
    ++number;
    if ((mode & 0xFF) == kGrdFirst) mode = static_cast<int16_t>((mode & 0xFF00) | kGrdNext);
    int16_t follow_type = 0, follow_flags = 0;
    const int16_t follow = GRD_LES(mode, handle, number, follow_type, follow_flags, buffer2, size2);
    return follow < 0 ? follow : st;
}
