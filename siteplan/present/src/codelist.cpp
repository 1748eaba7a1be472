// The list of the nine code tables, the data-type names and titles, and
// the shared record access of the presentation's tables.
#include <algorithm>
#include <cstring>
#include <new>

#include "block/stb.h"
#include "present_internal.h"
#include "sitelib/codes.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace sitelib::present {
namespace {

// Text numbers in the code are written as if the base were this value; text_number shifts them to
// the base in force.
constexpr int16_t kDefaultBase = 3000;
// One name entry is a two-byte data type followed by 12 characters of name, so 2 + 12 = 14 bytes.
constexpr int32_t kNameEntry = 14, kNameLength = 12;
constexpr int16_t kNameTextSize = kCodeTables * kNameEntry;

// Shared by all callers: the text base moves each text number, and there is a single walk, so two
// walks through the list cannot be interleaved.
struct State {
    int16_t base = kDefaultBase;
    int walk = 0;  // place of the walk (1 to 9), 0 before the first
};
State& state() {
    static State s;
    return s;
}

// The lengths are capped here as well, so a field longer than the list's name keeps its tail
// untouched.
void fill_entry(const CodeTable& t, int16_t& data_type, char* object, int32_t object_len, char* file, int32_t file_len,
                int16_t& layout) {
    data_type = t.data_type;
    // Each name ends with one zero byte, then blanks.
    put_field(object, std::min(object_len, kObjectNameLength), std::string(t.object) + '\0');
    put_field(file, std::min(file_len, kFileNameLength), std::string(t.file) + '\0');
    layout = text_number(kCodeLayout);
}

}  // namespace

const CodeTable* code_table(int16_t data_type) {
    for (const CodeTable& t : kCodeTableList)
        if (t.data_type == data_type) return &t;
    return nullptr;
}

// With the base at 4000, text 3284 becomes 4000 + (3284 - 3000) = 4284. A number that has already
// been moved must not be passed in again.
int16_t text_number(int16_t given) { return static_cast<int16_t>(state().base + (given - kDefaultBase)); }

// Looks the data type up in one text that holds the names of the types as packed entries. The name
// comes back with its padding to 12 characters, and is left unchanged when the result is false.
bool type_name(int16_t text, int16_t data_type, std::string& name) {
    uint8_t names[kNameTextSize];
    const int16_t n = text_number(text), offset = 0, size = kNameTextSize;
    const int16_t got = PTX_LESB(n, offset, names, size);
    if (got < 0) return false;
    // Only whole entries are compared: with 30 bytes read, those at 0 and 14 are used and the last
    // two bytes are ignored.
    for (int32_t at = 0; at + kNameEntry <= got; at += kNameEntry) {
        if (velk::get_i16(names + at) != data_type) continue;
        name.assign(reinterpret_cast<const char*>(names + at + 2), kNameLength);
        return true;
    }
    return false;
}

bool code_title(int16_t data_type, std::string& title) {
    std::string plural;
    if (!type_name(kTxtPlural, data_type, plural)) return false;
    char head[kDesignationLength];
    int16_t length = 0;
    std::memset(head, ' ', sizeof head);
    PTZEIL(text_number(kTxtCodeTitle), head, kDesignationLength, int16_t{kDesignationLength}, length);
    // A negative length from the text call counts as an empty head, so field_text never gets a
    // negative length.
    title = field_text(head, std::max<int16_t>(length, 0)) + " " + field_text(plural.data(), kNameLength);
    return true;
}

void put_field(char* field, int32_t length, const std::string& value) {
    if (field == nullptr || length <= 0) return;
    velk::set_field(field, length, value);
}

std::string field_text(const char* field, int32_t length) { return velk::field_string(field, length); }

// Gives the record number, 0 when the code is absent, or a negative status. Callers rely on 0
// meaning "absent" and not "failed" before they add a record. The key is low byte first: code 300
// is searched as 2C 01 hex.
int16_t find_code(int16_t table, int16_t code) {
    uint8_t key[2];
    velk::put_le16(key, static_cast<uint16_t>(code));
    const int16_t n = STB_SUCH(table, velk::to_addr(key));
    return n == block::kStbNotFound ? int16_t{0} : n;
}

int16_t find_name(int16_t table, const std::string& name8) {
    char key[8];
    velk::set_field(key, sizeof key, name8);
    const int16_t n = STB_SUCH(table, velk::to_addr(key));
    return n == block::kStbNotFound ? int16_t{0} : n;
}

// The buffer takes the table's own record length, because STB_LES gets only an address. Callers
// must check the size or the layout before they read fixed offsets.
int16_t read_record(int16_t table, int16_t n, std::vector<uint8_t>& record) {
    const int16_t length = STB_INFO(table, int16_t{3});
    if (length <= 0) return length < 0 ? length : block::kStbBadHeader;
    try {
        record.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        record.clear();
        return block::kStbNoMemory;
    }
    const int16_t rc = STB_LES(table, n, velk::to_addr(record.data()));
    return rc < 0 ? rc : int16_t{0};
}

// Callers pass n = 0 for a new record. A buffer shorter than the table's record is refused, since
// STB_SHR is given no length to stop at.
int16_t write_record(int16_t table, int16_t n, std::vector<uint8_t>& record) {
    const int16_t length = STB_INFO(table, int16_t{3});
    if (length <= 0) return length < 0 ? length : block::kStbBadHeader;
    if (record.size() < static_cast<size_t>(length)) return block::kStbBadHeader;
    const int16_t rc = STB_SHR(table, n, velk::to_addr(record.data()));
    return rc < 0 ? rc : int16_t{0};
}

// Takes the result of a find as found. Mode 1 only adds and answers 1 if the key exists, mode 2
// only replaces and answers 3 if it does not, mode 3 does either. With found = 5, mode 2 rewrites
// record 5.
int16_t write_keyed(int16_t table, int16_t mode, int16_t found, std::vector<uint8_t>& record) {
    if (found < 0) return found;
    switch (mode) {
        case 1:
            if (found > 0) return 1;
            return write_record(table, 0, record);
        case 2:
            if (found == 0) return 3;
            return write_record(table, found, record);
        case 3: return write_record(table, found, record);
        default: return 2;
    }
}

}  // namespace sitelib::present

namespace sitelib {
void codes_reset() { present::state() = present::State{}; }
}  // namespace sitelib

using namespace sitelib::present;

int16_t KTB_TABELLE(int16_t& mode, int16_t& data_type, char* object, int32_t object_len, char* file, int32_t file_len,
                    int16_t& layout) {
    // Exactly the list's 10 and 14 characters, fewer into a shorter field.
    object_len = std::min<int32_t>(object_len, kObjectNameLength);
    file_len = std::min<int32_t>(file_len, kFileNameLength);
    // Cleared before the mode is looked at, so a call that finds nothing leaves blank names and
    // layout 0.
    put_field(object, object_len, "");
    put_field(file, file_len, "");
    layout = 0;
    State& s = state();
    switch (mode) {
        case 0: {
            const CodeTable* t = code_table(data_type);
            if (t == nullptr) return 0;
            fill_entry(*t, data_type, object, object_len, file, file_len, layout);
            return 1;
        }
        case 1:
            s.walk = 1;
            // The caller's mode moves on to 2, so a loop can repeat the same call until it gets
            // -1.
            mode = 2;
            fill_entry(kCodeTableList[0], data_type, object, object_len, file, file_len, layout);
            return 1;
        case 2:
            // walk is the index of the next entry. A walk that was never started is put at the end
            // too, and stays there until mode 1 starts it again.
            if (s.walk < 1 || s.walk >= kCodeTables) {
                s.walk = kCodeTables;
                return -1;
            }
            fill_entry(kCodeTableList[static_cast<size_t>(s.walk)], data_type, object, object_len, file, file_len,
                       layout);
            ++s.walk;
            return 1;
        default: return -1;
    }
}

int16_t KTB_TITEL(const int16_t&, const int16_t& data_type, char* title, int32_t title_len) {
    std::string t;
    if (!code_title(data_type, t)) return -1;
    put_field(title, std::min(title_len, kDesignationLength), t);
    return 0;
}

// The result is 0 on every path; only a length above 0 tells that a name was found.
int16_t KOD_DTXT(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len, int16_t& length) {
    length = 0;
    int16_t text = 0;
    switch (mode) {
        case 0: text = kTxtPlural; break;
        case 1: text = kTxtDative; break;
        case 2: text = kTxtSingular; break;
        default: return 0;
    }
    std::string n;
    if (!type_name(text, data_type, n)) return 0;
    const int32_t field = std::min<int32_t>(name_len, kFileNameLength);
    if (name == nullptr || field <= 0) return 0;
    put_field(name, field, n);
    // Trailing blanks become zero bytes: an 8-letter name in a 14-byte field gives length 8 and
    // zeros from 8 to 13. A field filled to its last byte has no closing zero, so callers need the
    // length.
    int32_t used = field;
    while (used > 0 && (name[used - 1] == ' ' || name[used - 1] == '\0')) name[--used] = '\0';
    length = static_cast<int16_t>(used);
    return 0;
}

void KOD_PTXNR(const int16_t& base) { state().base = base; }
