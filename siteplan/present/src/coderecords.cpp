// Single records of the current code table of a data type, and of tables
// in the line-style layout, read and written by their keys.
#include <algorithm>
#include <cstring>
#include <new>

#include "block/stb.h"
#include "present_internal.h"
#include "sitelib/codes.h"
#include "velk/le.h"

namespace {

using namespace sitelib::present;

// The fields lie packed behind the 8-byte name at offset 0: macro 8 to 15, free mode 16, three
// 4-byte floats at 18, 22 and 26, GL value 30, angle reference 32, hatch kind 34, then two 8-byte
// doubles at 36 and 44. The last ends at 44 + 8 = 52, which is kStyleRecordLength. The offsets are
// not aligned for their types, so fields go through the velk get and put helpers, not through a
// struct.
constexpr int32_t kNameLength = 8;
constexpr int16_t kStyleRecordLength = 52;
constexpr size_t kAtMacro = 8, kAtFreeMode = 16, kAtWidth = 18, kAtLength = 22, kAtD = 26, kAtGl = 30,
                 kAtAngleReference = 32, kAtHatchKind = 34, kAtSpacing = 36, kAtAngle = 44;

// A negative result is a status, which both callers pass on instead of using it as a table number.
int16_t current_code_table(int16_t data_type) {
    int16_t local = 0;
    return KOD_STB(int16_t{0}, data_type, local);
}

// The record to read for DK_LES's mode: its number, 0 when there is none,
// or a storage status.
int16_t wanted_record(int16_t table, int16_t mode, int16_t code) {
    const int16_t count = STB_INFO(table, int16_t{7});
    if (count < 0) return count;
    if (count == 0) return 0;
    if (mode == 0) return find_code(table, code);
    // Mode 1 ignores the code. Record 1 exists here because an empty table has already been
    // answered with 0.
    if (mode == 1) return 1;
    // The search key has the byte form of the code at the start of a record, two bytes with the
    // low one first.
    uint8_t key[2];
    velk::put_le16(key, static_cast<uint16_t>(code));
    int16_t at = 0;
    const int16_t rc = STB_ESUCH(table, velk::to_addr(key), at);
    // "Not found" is no failure for modes 2 and 3: the position in at is still used, as that of
    // the first greater code. With codes 10, 20, 30 and the code 25, at is 3, so mode 2 gives
    // record 3 (30) and mode 3 record 2 (20). With the code 20, at is 2 and they give records 3
    // and 1.
    if (rc != 0 && rc != block::kStbNotFound) return rc;
    const bool exact = rc == 0;
    if (mode == 2) {
        // After an exact match of the last code there is none; a code
        // greater than every code reads past the end and gets its status.
        if (exact) return at >= count ? int16_t{0} : static_cast<int16_t>(at + 1);
        return at;
    }
    // For a code at or before the first record at is 1, and the resulting 0 means "no record" to
    // the caller.
    return static_cast<int16_t>(at - 1);
}

}  // namespace

// The status is 0 for a record read, 1 for none, 2 for a mode outside 0 to 3, and negative for a
// storage status. On success code is replaced by the code found, so a caller can step through the
// table by passing it back with mode 2 or 3.
static void dk_les_work(const int16_t& mode, const int16_t& data_type, int16_t& code, char* designation,
                        int32_t designation_len, int16_t& status) {
    // Emptied over its full length before the first return, so a failed call leaves no earlier
    // text. The later write covers at most kDesignationLength characters and relies on this for
    // the rest.
    put_field(designation, designation_len, "");
    status = 1;
    if (mode < 0 || mode > 3) {
        status = 2;
        return;
    }
    const int16_t table = current_code_table(data_type);
    if (table < 0) {
        status = table;
        return;
    }
    const int16_t n = wanted_record(table, mode, code);
    if (n < 0) {
        status = n;
        return;
    }
    if (n == 0) return;
    std::vector<uint8_t> r;
    const int16_t rc = read_record(table, n, r);
    if (rc < 0) {
        status = rc;
        return;
    }
    // A record too short for its code counts as no record, with status 1. The check also keeps the
    // subtraction of 2 below from wrapping round.
    if (r.size() < 2) return;
    code = velk::get_i16(r.data());
    const size_t text = std::min<size_t>(r.size() - 2, kDesignationLength);
    put_field(designation, std::min(designation_len, kDesignationLength),
              std::string(reinterpret_cast<const char*>(r.data() + 2), text));
    status = 0;
}

// Builds the whole record first, then hands write_keyed the mode and the place find_code gives for
// the code, so whether the mode allows the write is settled there.
static void dk_shr_work(const int16_t& mode, const int16_t& data_type, const int16_t& code, const char* designation,
                        int32_t designation_len, int16_t& status) {
    const int16_t table = current_code_table(data_type);
    if (table < 0) {
        status = table;
        return;
    }
    // The blanks pad a designation shorter than its field. kCodeRecordLength must hold the two
    // code bytes and kDesignationLength characters, as the copy below does not check it.
    std::vector<uint8_t> r(kCodeRecordLength, ' ');
    velk::put_le16(r.data(), static_cast<uint16_t>(code));
    // A null designation or a length of 0 or less gives blanks. Otherwise exactly the given number
    // of characters is read, up to kDesignationLength, without looking for a terminator.
    std::string text(designation != nullptr && designation_len > 0 ? designation : "",
                     designation != nullptr && designation_len > 0
                         ? static_cast<size_t>(std::min(designation_len, kDesignationLength))
                         : 0);
    std::memcpy(r.data() + 2, text.data(), text.size());
    status = write_keyed(table, mode, find_code(table, code), r);
}

// All outputs get their defaults before the first check, so with a bad handle, an unknown name or
// a short record the caller still receives width and length 1, angle reference 1 and zeros. The
// status is then -1, 1 or block::kStbBadHeader.
static void dbzles_work(const int16_t&, const int16_t& handle, const char* name, int32_t name_len, char* macro,
                        int32_t macro_len, int16_t& free_mode, float& width, float& length, float& d_value,
                        int16_t& angle_reference, int16_t& hatch_kind, double& spacing, double& angle,
                        int16_t& status) {
    put_field(macro, std::min(macro_len, kNameLength), "");
    free_mode = 0;
    width = 1.0f;
    length = 1.0f;
    d_value = 0.0f;
    angle_reference = 1;
    hatch_kind = 0;
    spacing = 0.0;
    angle = 0.0;
    if (handle < 1) {
        status = -1;
        return;
    }
    const int16_t n = find_name(handle, field_text(name, std::min(name_len, kNameLength)));
    if (n <= 0) {
        status = n == 0 ? int16_t{1} : n;
        return;
    }
    std::vector<uint8_t> r;
    // On success the status stays what read_record returned.
    status = read_record(handle, n, r);
    if (status < 0) return;
    // The fixed offsets below reach up to byte 52, so a shorter record must not be decoded.
    if (r.size() < static_cast<size_t>(kStyleRecordLength)) {
        status = block::kStbBadHeader;
        return;
    }
    const uint8_t* p = r.data();
    put_field(macro, std::min(macro_len, kNameLength), std::string(reinterpret_cast<const char*>(p + kAtMacro), 8));
    free_mode = velk::get_i16(p + kAtFreeMode);
    width = velk::get_f32(p + kAtWidth);
    length = velk::get_f32(p + kAtLength);
    d_value = velk::get_f32(p + kAtD);
    angle_reference = velk::get_i16(p + kAtAngleReference);
    hatch_kind = velk::get_i16(p + kAtHatchKind);
    spacing = velk::get_f64(p + kAtSpacing);
    angle = velk::get_f64(p + kAtAngle);
}

static void dbzshr_work(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len,
                        const char* macro, int32_t macro_len, const int16_t& free_mode, const float& width,
                        const float& length, const float& d_value, const int16_t& angle_reference,
                        const int16_t& hatch_kind, const double& spacing, const double& angle, int16_t& status) {
    if (handle < 1) {
        status = -1;
        return;
    }
    const std::string key = field_text(name, std::min(name_len, kNameLength));
    const int16_t found = find_name(handle, key);
    // Zero-filled, so a new style gets the GL value 0; the other fields are all written below.
    std::vector<uint8_t> r(kStyleRecordLength, 0);
    // An overwritten style keeps its GL value; a new one draws only its macro line.
    if (found > 0) {
        std::vector<uint8_t> old;
        const int16_t read = read_record(handle, found, old);
        if (read < 0) {
            status = read;  // rather than a GL value lost
            return;
        }
        if (old.size() >= static_cast<size_t>(kStyleRecordLength)) std::memcpy(r.data() + kAtGl, old.data() + kAtGl, 2);
    }
    uint8_t* p = r.data();
    velk::set_field(reinterpret_cast<char*>(p), kNameLength, key);
    velk::set_field(reinterpret_cast<char*>(p + kAtMacro), kNameLength,
                    field_text(macro, std::min(macro_len, kNameLength)));
    velk::put_le16(p + kAtFreeMode, static_cast<uint16_t>(free_mode));
    velk::put_f32(p + kAtWidth, width);
    velk::put_f32(p + kAtLength, length);
    velk::put_f32(p + kAtD, d_value);
    velk::put_le16(p + kAtAngleReference, static_cast<uint16_t>(angle_reference));
    velk::put_le16(p + kAtHatchKind, static_cast<uint16_t>(hatch_kind));
    velk::put_f64(p + kAtSpacing, spacing);
    velk::put_f64(p + kAtAngle, angle);
    status = write_keyed(handle, mode, found, r);
}

// Short memory for a record buffer is answered in the status, never by an
// exception: the callers read the status only.
void DK_LES(const int16_t& mode, const int16_t& data_type, int16_t& code, char* designation, int32_t designation_len,
            int16_t& status) {
    try {
        dk_les_work(mode, data_type, code, designation, designation_len, status);
    } catch (const std::bad_alloc&) {
        // The work may have stopped after the designation was touched, so it is emptied again to
        // go with the error status.
        put_field(designation, designation_len, "");
        status = block::kStbNoMemory;
    }
}

void DK_SHR(const int16_t& mode, const int16_t& data_type, const int16_t& code, const char* designation,
            int32_t designation_len, int16_t& status) {
    try {
        dk_shr_work(mode, data_type, code, designation, designation_len, status);
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
    }
}

void DBZLES(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len, char* macro,
            int32_t macro_len, int16_t& free_mode, float& width, float& length, float& d_value,
            int16_t& angle_reference, int16_t& hatch_kind, double& spacing, double& angle, int16_t& status) {
    try {
        dbzles_work(mode, handle, name, name_len, macro, macro_len, free_mode, width, length, d_value, angle_reference,
                    hatch_kind, spacing, angle, status);
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
    }
}

void DBZSHR(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len, const char* macro,
            int32_t macro_len, const int16_t& free_mode, const float& width, const float& length, const float& d_value,
            const int16_t& angle_reference, const int16_t& hatch_kind, const double& spacing, const double& angle,
            int16_t& status) {
    try {
        dbzshr_work(mode, handle, name, name_len, macro, macro_len, free_mode, width, length, d_value, angle_reference,
                    hatch_kind, spacing, angle, status);
    } catch (const std::bad_alloc&) {
        status = block::kStbNoMemory;
    }
}
