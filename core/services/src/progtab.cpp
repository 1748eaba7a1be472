// The program table (record 2190 of the general configuration). Every call
// reads the table afresh; nothing is kept between calls. The table is read
// and written field by field; a record of any other size than 1560 bytes
// is no table (as a missing one), while a read that failed is a failure of
// its own: callers that store program numbers must not take it as "none".
// The calls take no memory: a table lives on the stack.
#include "velk/progtab.h"

#include <array>
#include <cstring>
#include <string_view>

#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace velk::progtab {
namespace {

constexpr int16_t kGeneral = 1;
using Key = std::array<char, 8>;
using Table = std::array<Entry, kEntries>;

// The default table when the system texts hold none (text 2190): the
// converter and its modules.
constexpr struct {
    uint16_t number;
    const char* name;
} kDefaults[] = {
    {130, "CONV75"},   {131, "CV_SETUP"}, {132, "CV_INDEX"}, {134, "CV_ALIGN"}, {142, "CV_POINT"},
    {144, "CV_SITE"},  {145, "CV_TURN"},  {156, "CV_IMAGE"}, {161, "CV_CATCH"}, {201, "CV_SEWER"},
    {203, "CV_COSTS"}, {208, "CV_DTM"},   {209, "CV_FORMS"},
};

// A caller's name reduced to its 8-character key (see the header).
Key key_of(const char* name, int32_t name_len) {
    int32_t n = 0;
    while (name != nullptr && n < name_len && name[n] != '\0') ++n;
    std::string_view raw(name, static_cast<size_t>(n));
    std::string_view k = raw.substr(0, raw.find('.'));
    if (k.empty() || k.size() > 8) {
        k = raw;
        while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
    }
    Key key;
    key.fill(' ');
    for (size_t i = 0; i < key.size() && i < k.size(); ++i)
        key[i] = static_cast<char>(velk::strutil::upper(static_cast<uint8_t>(k[i])));
    return key;
}

bool blank(const Key& k) {
    for (char c : k)
        if (c != ' ' && c != '\0') return false;
    return true;
}

Key name_of(const Entry& e) {
    Key k;
    std::memcpy(k.data(), e.name, k.size());
    return k;
}

Table decode(const uint8_t* bytes) {
    Table t{};
    for (int i = 0; i < kEntries; ++i) {
        const uint8_t* p = bytes + i * 12;
        t[i].number = get_le16(p);
        t[i].flags = get_le16(p + 2);
        std::memcpy(t[i].name, p + 4, 8);
    }
    return t;
}

std::array<uint8_t, kTableBytes> encode(const Table& t) {
    std::array<uint8_t, kTableBytes> bytes{};
    for (int i = 0; i < kEntries; ++i) {
        uint8_t* p = bytes.data() + i * 12;
        put_le16(p, t[i].number);
        put_le16(p + 2, t[i].flags);
        std::memcpy(p + 4, t[i].name, 8);
    }
    return bytes;
}

// The current table. kFailed: the configuration could not be read (the
// file, the record's place or memory); kNone: no record of 1560 bytes.
enum class Read { kOk, kNone, kFailed };

Read read_current(Table& t) {
    std::array<uint8_t, kTableBytes + 2> bytes{};
    const int16_t record = kRecord;
    const int16_t want = static_cast<int16_t>(bytes.size());
    const int16_t got = CNFLES(kGeneral, record, bytes.data(), want);
    if (got < 0) return Read::kFailed;
    if (got != kTableBytes) return Read::kNone;
    t = decode(bytes.data());
    return Read::kOk;
}

[[nodiscard]] int16_t write_current(const Table& t) {
    const auto bytes = encode(t);
    const int16_t record = kRecord;
    const int16_t length = kTableBytes;
    const int16_t rc = CNFSHR(kGeneral, record, bytes.data(), length);
    return rc < 0 ? rc : 0;
}

// The default table: text 2190 of the system texts, else the built-in one.
Table default_table() {
    std::array<uint8_t, kTableBytes> bytes{};
    const int16_t n = kRecord;
    const int16_t offset = 0;
    const int16_t size = kTableBytes;
    if (PTX_LESB(n, offset, bytes.data(), size) == kTableBytes) return decode(bytes.data());
    Table t{};
    for (auto& e : t) std::memset(e.name, ' ', sizeof e.name);
    size_t i = 0;
    for (const auto& d : kDefaults) {
        t[i].number = d.number;
        const size_t len = std::strlen(d.name);
        std::memcpy(t[i].name, d.name, len);
        ++i;
    }
    return t;
}

void set_name(Entry& e, const Key& k) { std::memcpy(e.name, k.data(), k.size()); }

}  // namespace
}  // namespace velk::progtab

using namespace velk::progtab;

int16_t EXEC_TAB(const int16_t& mode, const int16_t& number, int16_t& found, int16_t& flags, char* file,
                 int32_t file_len) {
    if (mode != 0 && mode != 1) return -2;
    if (mode == 0 && number < 1) return -2;
    const Key wanted = mode == 1 ? key_of(file, file_len) : Key{};
    if (mode == 1 && blank(wanted)) return -2;
    Table table;
    const Read read = read_current(table);
    if (read == Read::kFailed) return kUnreadable;
    if (read == Read::kNone) return -2;
    for (const Entry& e : table) {
        const Key name = name_of(e);
        const bool match = mode == 0 ? e.number == static_cast<uint16_t>(number) && !blank(name) : name == wanted;
        if (!match) continue;
        if (blank(name)) return -2;
        size_t len = name.size();
        while (len > 0 && (name[len - 1] == ' ' || name[len - 1] == '\0')) --len;
        static constexpr char kExt[] = ".DLL";
        if (static_cast<int32_t>(len + sizeof kExt) > file_len) return -2;  // never cut a file name
        found = static_cast<int16_t>(e.number);
        flags = static_cast<int16_t>(e.flags);
        std::memcpy(file, name.data(), len);
        std::memcpy(file + len, kExt, sizeof kExt);
        return 0;
    }
    return -2;
}

int16_t EXEC_NEU(const int16_t& position, const int16_t& number, const int16_t& flags, const char* name,
                 int32_t name_len) {
    if (position > kEntries) return -1;
    Table table;
    if (read_current(table) != Read::kOk) return -1;
    int index = position - 1;
    if (position < 1) {
        index = -1;
        for (int i = 0; i < kEntries; ++i)
            if (table[i].number == static_cast<uint16_t>(number)) {
                index = i;
                break;
            }
        if (index < 0) return -1;
    }
    Entry& e = table[index];
    const Key key = key_of(name, name_len);
    if (e.flags == static_cast<uint16_t>(flags) && name_of(e) == key) return 0;
    e.number = static_cast<uint16_t>(number);
    e.flags = static_cast<uint16_t>(flags);
    set_name(e, key);
    return write_current(table) < 0 ? -1 : 0;
}

int16_t EXEC_WRT(const int16_t& mode, const int16_t& number, const int16_t& flags, const char* name, int32_t name_len) {
    const Key key = key_of(name, name_len);
    const Table defaults = default_table();
    Table current;
    const Read read = read_current(current);
    // A table that could not be read is the user's still: never replaced
    // by the defaults.
    if (read == Read::kFailed) return kUnreadable;
    if (read == Read::kNone) {
        current = defaults;
        // The changed table below is written whole again: its answer tells.
        (void)write_current(current);
    }
    int index = -1;
    for (int i = 0; i < kEntries && index < 0; ++i) {
        const Entry& d = defaults[i];
        if ((mode & 1) == 0 ? d.number == static_cast<uint16_t>(number) : (d.flags & 1) == 0 && name_of(d) == key)
            index = i;
    }
    if (index < 0) return -2;
    Entry& e = current[index];
    if ((mode & 2) != 0) {
        if ((e.flags & 1) == 0) e = defaults[index];
        if ((mode & 4) != 0) e.number = static_cast<uint16_t>(number);
        if ((mode & 8) != 0) e.flags = static_cast<uint16_t>(flags);
        if ((mode & 16) != 0) set_name(e, key);
    } else {
        e.number = 0;
        e.flags = 1;
        std::memset(e.name, ' ', sizeof e.name);
    }
    const int16_t rc = write_current(current);
    return rc < 0 ? rc : 0;
}
