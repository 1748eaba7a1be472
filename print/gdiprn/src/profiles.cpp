// Printer profiles in the general configuration: record 1210 holds the
// count and the mark "DRU75", 1211 the (number, length) table, 1220 + n
// profile n with its driver settings. The store is read on every call and
// never repaired here: an inconsistency is traced and reported (-2714).
// Lengths read from the store are checked against the record before use.
#include <algorithm>
#include <new>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "druck/druck.h"
#include "gdiprn/device.h"
#include "gdiprn/dialogs.h"
#include "gdiprn_internal.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace gdiprn {
using velk::get_f32;
using velk::get_i16;
using velk::get_i32;
using velk::get_le16;
using velk::get_le32;
using velk::put_le16;
using velk::put_le32;
namespace {

constexpr int16_t kGeneral = 1;
constexpr int16_t kRecCount = 1210;
constexpr int16_t kRecLengths = 1211;
constexpr int16_t kRecLastDrawing = 1212;
constexpr int16_t kRecLastList = 1213;
constexpr int16_t kRecAsciiPage = 1215;
constexpr int16_t kRecProfile = 1220;
constexpr int16_t kRecOldAscii = 1270;
constexpr int kMaxRecord = 32767;

constexpr int16_t kTxtRebuild = 6293;
constexpr int16_t kHelpRebuild = 6325;
constexpr int16_t kTxtTargets = 6280;
constexpr int16_t kTxtOtherPlatform = 6295;
constexpr int16_t kHelpOtherPlatform = 6326;
constexpr int16_t kTxtCannotPrint = 6285;
constexpr int16_t kHelpCannotOpen = 6327;

constexpr int16_t kTrcInvalidConfig = 22300;
constexpr int16_t kTrcInconsistent = 22301;
constexpr int16_t kTrcProfileMissing = 22303;
constexpr int16_t kTrcOpenFailed = 22304;
constexpr int16_t kTrcCloseProf = 22305;
constexpr int16_t kTrcSystem = 22306;
constexpr int16_t kTrcWriteInconsistent = 22307;
constexpr int16_t kTrcDeleteInconsistent = 22308;

struct Store {
    uint16_t count = 0;
    bool marked = false;
    int16_t got = 0;
};

// A read that could not open the general configuration (a refused
// allocation while it was looked for included) leaves it marked as not
// found until it is closed, and every later read would fail on a good
// file. When no one holds it open, the mark is our read's own: it is
// dropped, so the next read looks for the file again.
void forget_failed_open() {
    // Only our own failed open's mark is dropped: nothing written, nothing to lose.
    if (CNFAUF(int16_t{kGeneral + 4}) == 0) (void)CNFZU(kGeneral);
}

int16_t read_general(int16_t record, void* buffer, int16_t length) {
    const int16_t got = CNFLES(kGeneral, record, buffer, length);
    if (got < 0) forget_failed_open();
    return got;
}

int16_t write_general(int16_t record, const void* buffer, int16_t length) {
    const int16_t r = CNFSHR(kGeneral, record, buffer, length);
    if (r < 0) forget_failed_open();
    return r;
}

Store read_store() {
    uint8_t rec[8] = {};
    Store s;
    s.got = read_general(kRecCount, rec, int16_t{8});
    s.count = get_le16(rec);
    s.marked = s.got == 8 && std::memcmp(rec + 2, "DRU75", 6) == 0;
    return s;
}

// A count record that could not be read, or one cut short: the store is
// there but unread, which is not a store without profiles.
bool unreadable(const Store& s) { return s.got < 0 || (s.got > 0 && s.got < 8); }

bool write_count(uint16_t count) {
    uint8_t rec[8] = {};
    put_le16(rec, count);
    std::memcpy(rec + 2, "DRU75", 6);
    return write_general(kRecCount, rec, int16_t{8}) >= 0;
}

// The (number, length) table of record 1211; false when it is short.
bool read_lengths(uint16_t count, std::vector<int32_t>& lengths) {
    std::vector<uint8_t> buf(static_cast<size_t>(6) * count + 6, 0);
    const auto want = static_cast<int16_t>(6 * count);
    if (count == 0) return true;
    if (6 * static_cast<int>(count) > kMaxRecord || read_general(kRecLengths, buf.data(), want) != want) return false;
    lengths.resize(count);
    for (size_t i = 0; i < count; ++i) lengths[i] = get_i32(buf.data() + 6 * i + 2);
    return true;
}

// The (number, length) table as stored; made before the first write, so
// that a refused allocation never comes between two writes.
std::vector<uint8_t> encode_lengths(const std::vector<int32_t>& lengths) {
    std::vector<uint8_t> buf(6 * lengths.size() + 6, 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        put_le16(buf.data() + 6 * i, static_cast<uint16_t>(i + 1));
        put_le32(buf.data() + 6 * i + 2, static_cast<uint32_t>(lengths[i]));
    }
    buf.resize(buf.size() - 6);
    return buf;
}

bool store_lengths(const std::vector<uint8_t>& buf) {
    const auto n = static_cast<int16_t>(buf.size());
    uint8_t none = 0;
    if (n == 0) return write_general(kRecLengths, &none, int16_t{0}) >= 0;
    return write_general(kRecLengths, buf.data(), n) >= 0;
}

// Reads profile n whole (record and settings); its stored length must lie
// within 552 .. 32767 and the record must hold it, and the settings length
// in the record must match what follows it.
int16_t read_profile(int16_t n, std::vector<uint8_t>& whole) {
    const Store s = read_store();
    if (s.count == 0 || !s.marked) return kNoProfiles;
    if (n > s.count) return kNoNumber;
    std::vector<int32_t> lengths;
    if (!read_lengths(s.count, lengths)) {
        trace_line(kTrcInconsistent, " 1");
        return kInconsistent;
    }
    const int32_t length = lengths[static_cast<size_t>(n - 1)];
    if (length < kProfileSize || length > kMaxRecord) {
        trace_line(kTrcInconsistent, " 2");
        return kInconsistent;
    }
    whole.assign(static_cast<size_t>(length), 0);
    const auto want = static_cast<int16_t>(length);
    if (read_general(static_cast<int16_t>(kRecProfile + n), whole.data(), want) != want) {
        trace_line(kTrcInconsistent, " 2");
        return kInconsistent;
    }
    const int16_t settings = get_i16(whole.data() + kProfileSettingsLength);
    if (settings < 0 || kProfileSize + settings != length) {
        trace_line(kTrcInconsistent, " 3");
        return kInconsistent;
    }
    return 0;
}

std::string name_of(const uint8_t* rec) {
    const char* p = reinterpret_cast<const char*>(rec + kProfileName);
    return std::string(p, strnlen(p, 40));
}

bool usable_here(const uint8_t* rec) {
    // This platform is of the NT family: profiles made there carry 0.
    return get_i16(rec + kProfilePlatform) == 0;
}

std::string blank40(std::string_view s) {
    std::string out(s.substr(0, std::min<size_t>(s.size(), 40)));
    out.resize(40, ' ');
    return out;
}

velk::addr32_t g_target_table = 0;

}  // namespace

int16_t read_record(int16_t n, uint8_t* record, bool with_settings) {
    if (n < 1) return kNoNumber;
    std::vector<uint8_t> whole;
    const int16_t r = answer_memory([&] { return read_profile(n, whole); });
    if (r < 0) return r;
    std::memcpy(record, whole.data(), kProfileSize);
    put_le32(record + kProfileSettingsAddress, 0);
    if (!with_settings) {
        put_le16(record + kProfileSettingsLength, 0);
        return 0;
    }
    const int16_t settings = get_i16(whole.data() + kProfileSettingsLength);
    if (settings > 0) {
        velk::addr32_t block = 0;
        if (HEAP_ALLO(settings, block) != 0 || block == 0) {
            trace_line(kTrcNoMemory);
            return kNoMemory;
        }
        std::memcpy(velk::from_addr<uint8_t>(block), whole.data() + kProfileSize, static_cast<size_t>(settings));
        put_le32(record + kProfileSettingsAddress, block);
    }
    return 0;
}

void trace_line(int16_t text, std::string_view values) noexcept {
    try {
        std::string line = text_line(text);
        line += values;
        // a trace line that could not be written loses nothing of the job
        (void)DRU_PROT99(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.size()));
    } catch (const std::bad_alloc&) {
        // a trace only: dropped, never the work it reports
    }
}

}  // namespace gdiprn

using namespace gdiprn;

namespace {

int16_t count_profiles() {
    uint8_t rec[8] = {};
    const int16_t got = read_general(kRecCount, rec, int16_t{8});
    if (got == 8 && std::memcmp(rec + 2, "DRU75", 6) == 0) return static_cast<int16_t>(get_le16(rec));
    // A store that could not be read (held, damaged, no memory) is not one
    // of another release: rebuilding it would delete every profile.
    if (got < 0) return kInconsistent;
    if (got > 0 && got < 8) trace_line(kTrcInvalidConfig);
    const int16_t answer = ask(kTxtRebuild, kHelpRebuild);
    if (!velk::msgbox::said_yes(answer)) return kBadConfig;
    if (!write_count(0)) return kBadConfig;
    for (int16_t r :
         {int16_t{1220}, int16_t{1230}, int16_t{1240}, int16_t{1250}, int16_t{1260}, int16_t{1280}, kRecLengths})
        write_general(r, rec, int16_t{0});
    uint8_t page[8] = {};
    if (read_general(kRecOldAscii, page, int16_t{8}) != 8) {
        put_le16(page, 92);
        put_le16(page + 2, 66);
        put_le16(page + 4, 120);
        put_le16(page + 6, 66);
    }
    write_general(kRecAsciiPage, page, int16_t{8});
    write_general(kRecOldAscii, page, int16_t{0});
    CNF_OPTI(kGeneral);
    return 0;
}

}  // namespace

VELK_EXPORT int16_t DRU_ANZPROFS() {
    return answer_memory([] { return count_profiles(); });
}

VELK_EXPORT int16_t DRU_GETTYP(const int16_t& profile, void* record) {
    return answer_memory([&] { return read_record(profile, static_cast<uint8_t*>(record), true); });
}

VELK_EXPORT int16_t DRU_VELKTYP(const int16_t& profile, void* record) {
    return answer_memory([&] { return read_record(profile, static_cast<uint8_t*>(record), false); });
}

namespace {

// The record with its settings as one stored record.
bool stored_form(const uint8_t* rec, std::vector<uint8_t>& whole) {
    const int16_t settings = get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
    if (settings < 0 || kProfileSize + settings > kMaxRecord || (settings > 0 && at == 0)) return false;
    whole.assign(rec, rec + kProfileSize);
    put_le32(whole.data() + kProfileSettingsAddress, 0);
    if (settings > 0) {
        const auto* p = velk::from_addr<uint8_t>(at);
        whole.insert(whole.end(), p, p + settings);
    }
    return true;
}

bool write_profile(int16_t n, const std::vector<uint8_t>& whole) {
    return write_general(static_cast<int16_t>(kRecProfile + n), whole.data(), static_cast<int16_t>(whole.size())) >= 0;
}

void delete_profile_record(int16_t n) {
    uint8_t none = 0;
    write_general(static_cast<int16_t>(kRecProfile + n), &none, int16_t{0});
}

// Everything is read and made before the first write; a write that fails
// puts back what was written before it (the record in place may have been
// cut short), so the store holds the profile as before.
int16_t set_profile(int16_t profile, const uint8_t* record) {
    const Store s = read_store();
    if (s.count == 0 || !s.marked || profile < 1 || profile > s.count) return kNoProfiles;
    const auto inconsistent = [](const char* at) {
        trace_line(kTrcWriteInconsistent, at);
        return kInconsistent;
    };
    std::vector<int32_t> lengths;
    if (!read_lengths(s.count, lengths)) return inconsistent(" 1");
    std::vector<uint8_t> whole;
    if (!stored_form(record, whole)) return inconsistent(" 2");
    put_le16(whole.data(), static_cast<uint16_t>(profile));
    std::vector<uint8_t> old;
    const bool had_old = read_profile(profile, old) == 0;
    const std::vector<uint8_t> old_table = encode_lengths(lengths);
    lengths[static_cast<size_t>(profile - 1)] = static_cast<int32_t>(whole.size());
    const std::vector<uint8_t> table = encode_lengths(lengths);
    if (!write_profile(profile, whole)) {
        if (had_old) write_profile(profile, old);
        return inconsistent(" 3");
    }
    if (table != old_table && !store_lengths(table)) {
        store_lengths(old_table);
        if (had_old) write_profile(profile, old);
        return inconsistent(" 4");
    }
    return 0;
}

int16_t add_profile(uint8_t* record) {
    const Store s = read_store();
    if (s.got != 8 || !s.marked) return kBadConfig;
    const auto inconsistent = [](const char* at) {
        trace_line(kTrcWriteInconsistent, at);
        return kInconsistent;
    };
    std::vector<int32_t> lengths;
    if (!read_lengths(s.count, lengths)) return inconsistent(" 1");
    std::vector<uint8_t> whole;
    if (!stored_form(record, whole)) return inconsistent(" 2");
    const auto n = static_cast<uint16_t>(s.count + 1);
    put_le16(whole.data(), n);
    const std::vector<uint8_t> old_table = encode_lengths(lengths);
    lengths.push_back(static_cast<int32_t>(whole.size()));
    const std::vector<uint8_t> table = encode_lengths(lengths);
    // The record first, then the table and the count: a failure takes back
    // what was written, so the store holds the profiles as before.
    if (!write_profile(static_cast<int16_t>(n), whole)) {
        delete_profile_record(static_cast<int16_t>(n));
        return inconsistent(" 3");
    }
    if (!store_lengths(table)) {
        store_lengths(old_table);
        delete_profile_record(static_cast<int16_t>(n));
        return inconsistent(" 4");
    }
    if (!write_count(n)) {
        write_count(s.count);
        store_lengths(old_table);
        delete_profile_record(static_cast<int16_t>(n));
        return inconsistent(" 5");
    }
    put_le16(record, n);
    return 0;
}

int16_t delete_profile(int16_t profile) {
    const Store s = read_store();
    if (s.count == 0 || !s.marked || profile < 1 || profile > s.count) return kNoProfiles;
    std::vector<int32_t> lengths;
    if (!read_lengths(s.count, lengths)) {
        trace_line(kTrcDeleteInconsistent, " 1");
        return kInconsistent;
    }
    // Every record from the deleted one on, as stored and as it will be:
    // a write that fails partway puts back those already moved, so that no
    // profile is lost or stored twice.
    const auto last = static_cast<int16_t>(s.count);
    std::vector<std::vector<uint8_t>> kept, moved;
    for (int16_t i = profile; i <= last; ++i) {
        std::vector<uint8_t> whole;
        if (read_profile(i, whole) != 0) {
            trace_line(kTrcDeleteInconsistent, " 2");
            return kInconsistent;
        }
        kept.push_back(std::move(whole));
    }
    for (int16_t i = profile; i < last; ++i) {
        moved.push_back(kept[static_cast<size_t>(i + 1 - profile)]);
        put_le16(moved.back().data(), static_cast<uint16_t>(i));
    }
    const std::vector<uint8_t> old_table = encode_lengths(lengths);
    lengths.erase(lengths.begin() + (profile - 1));
    const std::vector<uint8_t> table = encode_lengths(lengths);
    int16_t touched = profile;  // records profile .. touched - 1 may have changed
    const auto put_back = [&] {
        for (int16_t i = profile; i < touched; ++i) write_profile(i, kept[static_cast<size_t>(i - profile)]);
    };
    for (int16_t i = profile; i < last; ++i) {
        touched = static_cast<int16_t>(i + 1);
        if (!write_profile(i, moved[static_cast<size_t>(i - profile)])) {
            put_back();
            trace_line(kTrcDeleteInconsistent, " 3");
            return kNoMemory;
        }
    }
    if (!store_lengths(table) || !write_count(static_cast<uint16_t>(s.count - 1))) {
        store_lengths(old_table);
        write_count(s.count);
        put_back();
        trace_line(kTrcDeleteInconsistent, " 4");
        return kNoMemory;
    }
    delete_profile_record(static_cast<int16_t>(s.count));
    return 0;
}

}  // namespace

VELK_EXPORT int16_t DRU_SETTYP(const int16_t& profile, void* record) {
    return answer_memory([&] { return set_profile(profile, static_cast<const uint8_t*>(record)); });
}

VELK_EXPORT int16_t DRU_ADDTYP(void* record) {
    return answer_memory([&] { return add_profile(static_cast<uint8_t*>(record)); });
}

VELK_EXPORT int16_t DRU_DELTYP(const int16_t& profile) {
    return answer_memory([&] { return delete_profile(profile); });
}

VELK_EXPORT int16_t DRU_PROFNAME(const int16_t& profile, char* name, int32_t name_len) {
    uint8_t rec[kProfileSize] = {};
    if (read_record(profile, rec, false) != 0) {
        trace_line(kTrcProfileMissing);
        return 0;
    }
    const auto n = static_cast<size_t>(std::min<int32_t>(name_len, 40));
    std::memcpy(name, rec + kProfileName, n);
    return 1;
}

VELK_EXPORT int16_t DRU_PROFNUMMER(const char* name, int32_t name_len) {
    return answer_memory([&]() -> int16_t {
        const Store s = read_store();
        // A store that could not be read is not one without that name.
        if (s.got < 0) return kInconsistent;
        if (!s.marked) return 0;
        const std::string wanted(name, strnlen(name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 40))));
        for (int32_t n = 1; n <= static_cast<int16_t>(s.count); ++n) {
            uint8_t rec[kProfileSize] = {};
            const int16_t r = read_record(n, rec, false);
            if (r == kNoMemory) return r;
            if (r != 0) continue;
            if (name_of(rec) == wanted) return n;
        }
        return 0;
    });
}

namespace {

int16_t target_table(int16_t mode, velk::addr32_t& table, int16_t& count, int16_t& entry_length, int16_t font_kind,
                     int16_t minimum) {
    if (g_target_table != 0) HEAP_FREE(g_target_table);
    g_target_table = 0;
    table = 0;
    count = 0;
    entry_length = kTargetEntry;
    if (mode < 0) return 0;
    const Store s = read_store();
    const uint16_t profiles = s.marked ? s.count : uint16_t{0};
    velk::addr32_t block = 0;
    const auto bytes = static_cast<int32_t>(kTargetEntry * (profiles + 2));
    if (HEAP_ALLO4(bytes, block) != 0 || block == 0) return kNoMemory;
    g_target_table = block;
    table = block;
    auto* out = velk::from_addr<uint8_t>(block);
    const auto add = [&](int16_t code, std::string_view text) {
        uint8_t* e = out + static_cast<std::ptrdiff_t>(kTargetEntry) * count;
        put_le16(e, static_cast<uint16_t>(code));
        const std::string t = blank40(text);
        std::memcpy(e + 2, t.data(), 40);
        ++count;
    };
    for (int32_t n = 1; n <= static_cast<int16_t>(profiles); ++n) {
        uint8_t rec[kProfileSize] = {};
        const int16_t r = read_record(n, rec, false);
        if (r == kNoMemory) return r;
        if (r != 0) {
            trace_line(kTrcProfileMissing, " " + std::to_string(n));
            continue;
        }
        if (!usable_here(rec)) continue;
        const int16_t normal = get_i16(rec + kProfileNormalColumns), narrow = get_i16(rec + kProfileNarrowColumns);
        const bool fits =
            (font_kind == 1 || font_kind == 3) ? (normal >= minimum || narrow >= minimum) : narrow >= minimum;
        if (fits) add(n, name_of(rec));
    }
    const std::string items = text_line(kTxtTargets);
    const bool store_unread = unreadable(s);
    if (mode == 0 || mode == 2) {
        const bool ascii = minimum <= 0 || DR_SEITINFO(int16_t{1}, int16_t{-1}, int16_t{1}) >= minimum ||
                           DR_SEITINFO(int16_t{1}, int16_t{-1}, int16_t{2}) >= minimum;
        if (ascii) add(-1, items.size() >= 40 ? std::string_view(items).substr(0, 40) : std::string_view(items));
    }
    if (mode == 0) add(0, items.size() > 40 ? std::string_view(items).substr(40, 40) : std::string_view());
    // The file targets are offered; the answer tells that the profiles
    // could not be read, so that no one is told none were set up.
    if (store_unread) return kInconsistent;
    // Preselected: the profile last used for lists, else the first entry.
    char last[41] = {};
    const int16_t got = read_general(kRecLastList, last, int16_t{40});
    const std::string last_name(last, strnlen(last, static_cast<size_t>(std::max<int16_t>(got, 0))));
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = out + static_cast<std::ptrdiff_t>(kTargetEntry) * i;
        std::string text(reinterpret_cast<const char*>(e + 2), 40);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!last_name.empty() && text == last_name) return get_i16(e);
    }
    return count > 0 ? get_i16(out) : int16_t{0};
}

}  // namespace

VELK_EXPORT int16_t DRU_TYP_TAB_TEXT(const int16_t& mode, velk::addr32_t& table, int16_t& count, int16_t& entry_length,
                                     const int16_t& font_kind, const int16_t& minimum) {
    const int16_t r = answer_memory([&] { return target_table(mode, table, count, entry_length, font_kind, minimum); });
    // A table not made whole is not handed out.
    if (r == kNoMemory) {
        if (g_target_table != 0) HEAP_FREE(g_target_table);
        g_target_table = 0;
        table = 0;
        count = 0;
    }
    return r;
}

namespace {
velk::addr32_t g_profile_table = 0;
}  // namespace

VELK_EXPORT int16_t DRU_TYP_TAB(const int16_t& mode, velk::addr32_t& table, int16_t& count, int16_t& entry_length) {
    if (g_profile_table != 0) HEAP_FREE(g_profile_table);
    g_profile_table = 0;
    table = 0;
    count = 0;
    entry_length = kTargetEntry;
    if (mode < 0) return 0;
    const Store s = read_store();
    if (unreadable(s)) return kInconsistent;
    if (!s.marked || s.count == 0) return kNoProfiles;
    velk::addr32_t block = 0;
    if (HEAP_ALLO4(static_cast<int32_t>(kTargetEntry * s.count), block) != 0 || block == 0) return kNoMemory;
    g_profile_table = block;
    table = block;
    auto* out = velk::from_addr<uint8_t>(block);
    for (int32_t n = 1; n <= static_cast<int16_t>(s.count); ++n) {
        uint8_t rec[kProfileSize] = {};
        const int16_t r = read_record(n, rec, false);
        if (r == kNoMemory) return r;
        if (r != 0) {
            trace_line(kTrcProfileMissing, " " + std::to_string(n));
            continue;
        }
        if (!usable_here(rec)) continue;
        uint8_t* e = out + static_cast<std::ptrdiff_t>(kTargetEntry) * count;
        put_le16(e, static_cast<uint16_t>(n));
        std::memcpy(e + 2, rec + kProfileName, 40);
        ++count;
    }
    if (count == 0) return kNoProfiles;
    // Preselected: the profile last used for drawings, else the first entry.
    char last[41] = {};
    const int16_t got = read_general(kRecLastDrawing, last, int16_t{40});
    const std::string last_name(last, strnlen(last, static_cast<size_t>(std::max<int16_t>(got, 0))));
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = out + static_cast<std::ptrdiff_t>(kTargetEntry) * i;
        if (!last_name.empty() && name_of(e) == last_name) return get_i16(e);
    }
    return get_i16(out);
}

VELK_EXPORT int16_t DRU_FONT_TAB(const int16_t& profile, void* table, const int16_t& minimum,
                                 const int16_t& font_kind) {
    uint8_t rec[kProfileSize] = {};
    if (read_record(profile, rec, false) != 0) return kNoContext;
    auto* out = static_cast<uint8_t*>(table);
    const std::string items[2] = {text_line(kTxtFontNormal), text_line(kTxtFontNarrow)};
    for (int i = 0; i < 2; ++i) {
        put_le16(out + 34 * i, static_cast<uint16_t>(i + 1));
        std::string t = items[i].substr(0, 32);
        t.resize(32, ' ');
        std::memcpy(out + 34 * i + 2, t.data(), 32);
    }
    if (minimum <= 0) return font_kind == 1 ? int16_t{3} : int16_t{2};
    int16_t mask = 0;
    if (get_i16(rec + kProfileNormalColumns) >= minimum) mask |= 1;
    if (get_i16(rec + kProfileNarrowColumns) >= minimum) mask |= 2;
    return mask;
}

VELK_EXPORT int16_t DRU_FONTNAM_TAB(const int16_t& profile, char* names, int32_t names_len) {
    uint8_t rec[kProfileSize] = {};
    if (read_record(profile, rec, false) != 0) return kNoContext;
    uint8_t both[64] = {};
    std::memcpy(both, rec + kProfileNormalFont + kFontFace, 32);
    std::memcpy(both + 32, rec + kProfileNarrowFont + kFontFace, 32);
    std::memcpy(names, both, static_cast<size_t>(std::clamp<int32_t>(names_len, 0, 64)));
    return 0;
}

// Memory refused answers -2800 with the printer left closed.
VELK_EXPORT int16_t DRU_OPENPROF(void* record) try {
    auto* rec = static_cast<uint8_t*>(record);
    trace_line(kTrcSystem, std::to_string(platform_code()));
    const int16_t settings = get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
    if (settings > 0 && at != 0) {
        uint8_t* dm = velk::from_addr<uint8_t>(at);
        if (settings >= kSettingsSize) put_le16(dm + kSettingsCopies, static_cast<uint16_t>(state().copies));
    }
    const std::string name = name_of(rec);
    if (!usable_here(rec)) {
        message(0, kTxtOtherPlatform, name, kHelpOtherPlatform);
        return kOtherPlatform;
    }
    const char* printer = reinterpret_cast<const char*>(rec + kProfilePrinter);
    const std::string printer_name(printer, strnlen(printer, 260));
    Device& d = state();
    if (!plat::print::printer_find(printer_name, d.printer)) {
        trace_line(kTrcOpenFailed, printer_name);
        message(0, kTxtCannotPrint, {}, kHelpCannotOpen);
        return kCannotOpen;
    }
    // Stored settings are ours: their size is fixed, anything else was made
    // by another layout and is refused.
    if (settings > 0 && (settings != kSettingsSize || at == 0)) return kSettingsSizeChanged;
    d.settings.assign(kSettingsSize, 0);
    if (settings > 0) std::memcpy(d.settings.data(), velk::from_addr<uint8_t>(at), kSettingsSize);
    d.printer_open = true;
    // The printer's own paper, turned for landscape, unless the job made
    // one from the drawing.
    if (!d.paper_from_drawing) {
        d.paper_w_mm = d.printer.paper_w_mm;
        d.paper_h_mm = d.printer.paper_h_mm;
        if (get_i16(d.settings.data() + kSettingsOrientation) == kLandscape) std::swap(d.paper_w_mm, d.paper_h_mm);
    }
    d.left_margin_mm = get_f32(rec + kProfileLeftMargin);
    d.top_margin_mm = get_f32(rec + kProfileTopMargin);
    d.profile.assign(rec, rec + kProfileSize);
    d.profile_settings = at;
    return 0;
} catch (const std::bad_alloc&) {
    state().printer_open = false;
    return kNoMemory;
}

VELK_EXPORT int16_t DRU_CLOSEPROF() {
    Device& d = state();
    if (d.job > 0) plat::print::job_abort(d.job);
    d.job = 0;
    d.printer_open = false;
    d.copies = 1;
    trace_line(kTrcCloseProf, " 0");
    return 0;
}

namespace gdiprn {
namespace {

constexpr int16_t kTxtDump = 22343;  // lines 0-9

// Line n of a text of several lines.
std::string dump_line(int n) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(kTxtDump, at, length);
    if (at == 0 || length <= 0) return {};
    const char* p = velk::from_addr<char>(at);
    const char* end = p + length;
    for (int i = 0; i < n && p < end; ++i) p = std::find(p, end, '\0') + 1;
    if (p >= end) return {};
    return std::string(p, std::find(p, end, '\0'));
}

// Writes line n with its "%" places filled in order.
void dump(int n, std::initializer_list<std::string> values = {}) {
    std::string line = dump_line(n);
    size_t at = 0;
    for (const std::string& v : values) {
        at = line.find('%', at);
        if (at == std::string::npos || at + 1 >= line.size()) break;
        line.replace(at, 2, v);
        at += v.size();
    }
    DRU_PROT99(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.size()));
}

}  // namespace
}  // namespace gdiprn

VELK_EXPORT int16_t DRU_DUMPCNF() {
    const Store s = read_store();
    if (!s.marked || s.count == 0) return kNoProfiles;
    std::vector<int32_t> lengths;
    if (!read_lengths(s.count, lengths)) {
        trace_line(kTrcInconsistent, " 1");
        return kInconsistent;
    }
    dump(0);
    dump(1, {"DRU75"});
    dump(2, {std::to_string(s.count)});
    DRU_PROT99(" ", 1, 1);
    for (int32_t n = 1; n <= static_cast<int16_t>(s.count); ++n) {
        std::vector<uint8_t> whole;
        const int16_t r = read_profile(n, whole);
        if (r != 0) return r == kNoProfiles ? kInconsistent : r;
        const uint8_t* rec = whole.data();
        const char* printer = reinterpret_cast<const char*>(rec + kProfilePrinter);
        dump(3, {std::to_string(kRecProfile + n), std::to_string(whole.size())});
        dump(4, {name_of(rec)});
        dump(5, {std::string(printer, strnlen(printer, 260))});
        dump(get_i16(rec + kProfilePlatform) == 1 ? 6 : 7);
        dump(8, {std::to_string(get_i16(rec + kProfileSettingsLength))});
    }
    dump(9);
    DRU_PROT99(" ", 1, 1);
    return 0;
}

VELK_EXPORT int32_t DRU_TYPMINMAX(const int16_t& key, const int16_t& profile) {
    uint8_t rec[kProfileSize] = {};
    if (profile < 1 || read_record(profile, rec, false) != 0) return kNoNumber;
    const char* printer = reinterpret_cast<const char*>(rec + kProfilePrinter);
    plat::print::Printer p;
    if (!plat::print::printer_find(std::string(printer, strnlen(printer, 260)), p)) return kNoContext;
    switch (key) {
        case 1: return static_cast<int32_t>(p.min_h_mm * 10);
        case 2: return static_cast<int32_t>(p.min_w_mm * 10);
        case 3: return static_cast<int32_t>(p.max_h_mm * 10);
        case 4: return static_cast<int32_t>(p.max_w_mm * 10);
        default: return kBadOperation;
    }
}
