// Origin codes and their names (a choice-list text of 42-byte entries), the
// point information mask and the 30-entry lists. The lists end at the first
// entry whose key is 0 and never grow past 30 entries.
#include "ptmgr/origins.h"

#include <cstring>

#include "ptmgr_internal.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

// Looks origin codes up in a choice-list text, shows a point's details in a read-only mask and
// keeps short lists of number pairs for its callers. The mask works on a local copy of the point
// and builds its fields through the date helper and the origin choice field, so nothing done there
// reaches the caller's point. The list functions hold no state of their own: the caller owns the
// array of 60 numbers and must zero it before first use, since a zero key is what ends a list.
constexpr int16_t kOrigins = 7185;
constexpr int16_t kInfoMask = 7345;
constexpr int16_t kInfoButtons = 7346;
constexpr int16_t kNoDate = 23600, kNoTime = 23601;
constexpr int16_t kEntry = 42, kName = 40;
constexpr int kListEntries = 30;
constexpr int16_t kOkKey = 10100;

// Fields of the information mask, in mask order.
struct InfoFields {
    ptbase::PKT_SATZ point;
    int16_t marked;
    char no_date[8], no_time[8];
};

// Fills three neighbouring mask places with date, time and user: first = 4 fills places 4, 5 and
// 6. A date or time of 0 shows the text kept in f instead. The fields are given addresses within
// f, so f must stay alive as long as the mask.
int16_t stamp_fields(InfoFields& f, int16_t& date, int16_t& time, char* user, int16_t first, int16_t mask) {
    const int16_t zero = 0, eight = 8, one = 1, two = 2;
    const int16_t date_kind = velk::datefields::kDisabled, time_kind = velk::datefields::kDisabled | 1;
    int16_t h = date != 0 ? MAF_DAZE(date_kind, velk::to_addr(&date), zero)
                          : EDT_TEXT(zero, eight, zero, zero, velk::to_addr(f.no_date), eight, zero);
    if (h > 0) MSK_FELD(one, h, first, mask);
    h = time != 0 ? MAF_DAZE(time_kind, velk::to_addr(&time), zero)
                  : EDT_TEXT(zero, eight, zero, zero, velk::to_addr(f.no_time), eight, zero);
    if (h > 0) MSK_FELD(one, h, static_cast<int16_t>(first + 1), mask);
    h = EDT_TEXT(zero, two, zero, zero, velk::to_addr(user), two, zero);
    if (h > 0) MSK_FELD(one, h, static_cast<int16_t>(first + 2), mask);
    return h;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t PKT_HER_FELD(const int16_t& options, const velk::addr32_t& code, const int16_t& field) {
    if ((options & 0x100) == 0) return -9;
    const int16_t flags = velk::choice::kDisabled | velk::choice::kBlankUnknown;
    return EDK_PTX(flags, kName, code, kOrigins, kEntry, field);
}

int16_t PKT_HER_TXT(const int16_t& mode, const int16_t& code, char* name, int32_t name_len) {
    put_field(name, static_cast<size_t>(name_len), {});
    if (mode != 0) return -99;
    uint8_t entry[kEntry];
    // The offset is passed on as a 16-bit number, so the search ends before it could overflow. A
    // short read marks the end of the text.
    for (int32_t offset = 0; offset + kEntry <= 32767; offset += kEntry) {
        const int16_t got = PTX_LESB(kOrigins, static_cast<int16_t>(offset), entry, kEntry);
        if (got < kEntry) break;
        if (velk::get_i16(entry) != code) continue;
        // Copies at most 40 bytes from behind the two-byte code; a smaller buffer gets a cut name,
        // without a terminator.
        std::memcpy(name, entry + 2, static_cast<size_t>(std::min<int32_t>(name_len, kName)));
        return 0;
    }
    return -99;
}

int16_t PKT_IMSK(const int16_t& mode, const int16_t& marked, const ptbase::PKT_SATZ& point) {
    if (mode != 0 || (marked != 0 && marked != 1)) return -9;
    MaskPlace& place = mask_place(kPlaceInfo);
    const uint16_t flags = 7;
    const int16_t mask = MSK_NEU(flags, kInfoMask, place.x, place.y, int32_t{0});
    if (mask < 0) return 0;
    InfoFields f{};
    f.point = point;
    f.marked = marked;
    put_field(f.no_date, 8, text_line(kNoDate, 0));
    put_field(f.no_time, 8, text_line(kNoTime, 0));
    ptbase::PKT_SATZ& p = f.point;
    stamp_fields(f, p.create_date, p.create_time, p.create_user, 1, mask);
    stamp_fields(f, p.change_date, p.change_time, p.change_user, 4, mask);
    const int16_t zero = 0, one = 1, shown = 0x100, four = 4, two = 2;
    int16_t h = PKT_HER_FELD(shown, velk::to_addr(&p.origin_position), zero);
    if (h > 0) MSK_FELD(one, h, int16_t{7}, mask);
    h = PKT_HER_FELD(shown, velk::to_addr(&p.origin_height), zero);
    if (h > 0) MSK_FELD(one, h, int16_t{8}, mask);
    h = MAF_JANE(int16_t{velk::choice::kDisabled}, velk::to_addr(&f.marked), zero, zero);
    if (h > 0) MSK_FELD(one, h, int16_t{9}, mask);
    h = EDT_INT(zero, four, zero, velk::to_addr(&p.reference_count), two, zero);
    if (h > 0) MSK_FELD(one, h, int16_t{10}, mask);
    MSK_TAST(zero, kInfoButtons, int16_t{11}, mask);
    for (;;) {
        int16_t key = 0;
        const int16_t result = MSK_BEARB(zero, mask, key);
        if (result < 0 || key == 10 || key == 27 || key == kOkKey || result == velk::mask::kCancelled) break;
    }
    keep_place(place);
    MSK_LOE(mask);
    return 0;
}

// Pairs are (value, key). Mode 1 drops entries with the same key and closes the gaps in place,
// mode 2 keeps them; both then append. A list (7,5), (8,6) becomes (8,6), (9,5) when mode 1 is
// called with value 9 and key 5.
int16_t PVW_LISTE30(const int16_t& mode, const int16_t& value, const int16_t& key, int16_t* list) {
    if (mode != 1 && mode != 2) return -99;
    int kept = 0, used = 0;
    for (; used < kListEntries && list[2 * used + 1] != 0; ++used) {
        if (mode == 1 && list[2 * used + 1] == key) continue;
        list[2 * kept] = list[2 * used];
        list[2 * kept + 1] = list[2 * used + 1];
        ++kept;
    }
    // Reached only with 30 entries of which none was dropped: each was copied onto itself, so the
    // list is unchanged.
    if (kept >= kListEntries) return -99;
    // Clears what compaction left behind, so that the list ends right after the new pair.
    for (int i = kept; i < used; ++i) list[2 * i] = list[2 * i + 1] = 0;
    list[2 * kept] = value;
    list[2 * kept + 1] = key;
    return 1;
}

// Here the key is the first number of a pair and the flag the second, the reverse of PVW_LISTE30.
// Mode 0 clears the flags of the whole list and ignores key; modes 1 and 2 set or clear the first
// match.
int16_t PVW_LISTE30_FLAG(const int16_t& mode, const int16_t& key, int16_t* list) {
    if (mode < 0 || mode > 2) return -99;
    for (int i = 0; i < kListEntries && list[2 * i] != 0; ++i) {
        if (mode == 0) {
            list[2 * i + 1] = 0;
            continue;
        }
        if (list[2 * i] != key) continue;
        list[2 * i + 1] = mode == 1 ? int16_t{1} : int16_t{0};
        return 0;
    }
    return mode == 0 ? int16_t{0} : int16_t{-99};
}
