// The key-name table lookups.
#include "velk/keynames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kDefaultMaster = 850;
int16_t g_master = kDefaultMaster;

constexpr int kRecord = 14;
constexpr uint16_t kNone = 0xFFFF;

struct ClassEntry {
    int16_t name_class, first, last;
};

struct Record {
    std::array<uint8_t, 6> name;
    std::array<uint16_t, 4> codes;  // plain, Alt, Ctrl, Shift
};

std::vector<uint8_t> read_text(int16_t n, int max) {
    std::vector<uint8_t> bytes(static_cast<size_t>(max));
    const int16_t offset = 0, size = static_cast<int16_t>(max);
    const int16_t got = PTX_LESB(n, offset, bytes.data(), size);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::vector<ClassEntry> master_entries() {
    const std::vector<uint8_t> m = read_text(g_master, 60);
    std::vector<ClassEntry> out;
    for (size_t i = 0; i + 6 <= m.size() && out.size() < 10; i += 6)
        out.push_back({static_cast<int16_t>(u16(&m[i])), static_cast<int16_t>(u16(&m[i + 2])),
                       static_cast<int16_t>(u16(&m[i + 4]))});
    return out;
}

std::vector<Record> records_of(int16_t n, size_t max_records) {
    const std::vector<uint8_t> t = read_text(n, 32000);
    std::vector<Record> out;
    for (size_t i = 0; i + kRecord <= t.size() && out.size() < max_records; i += kRecord) {
        Record r{};
        std::memcpy(r.name.data(), &t[i], 6);
        for (int c = 0; c < 4; ++c) r.codes[static_cast<size_t>(c)] = u16(&t[i + 6 + 2 * static_cast<size_t>(c)]);
        out.push_back(r);
    }
    return out;
}

// The modifier records: the first text of the master's last entry.
std::vector<Record> modifiers(const std::vector<ClassEntry>& master) {
    if (master.empty()) return {};
    return records_of(master.back().first, 10);
}

}  // namespace

void TAST_K_INI(const int16_t& mode, const int16_t& n) {
    if (mode == 0) g_master = n;
}

int16_t TAST_KODE(const int16_t& mode, const char* name, int32_t name_len, const int16_t& length) {
    if (!((mode >= 0 && mode <= 3) || mode == 10)) return 0;
    if (name == nullptr || name_len <= 0) return 0;
    size_t n = static_cast<size_t>(name_len);
    if (length > 0)
        n = std::min(n, static_cast<size_t>(length));
    else
        n = strnlen(name, n);
    char field[40];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, name, std::min(n, sizeof field));
    int16_t normalised = 0;
    const int16_t field_len = sizeof field;
    NORMTX(field, sizeof field, field_len, normalised);
    std::string key(field, static_cast<size_t>(std::clamp<int16_t>(normalised, 0, field_len)));

    const std::vector<ClassEntry> master = master_entries();
    if (master.empty()) return 0;
    int column = mode;
    if (mode == 10) {
        column = 0;
        const size_t plus = key.find('+');
        if (plus != std::string::npos && plus > 0) {
            const std::string prefix = key.substr(0, plus);
            for (const Record& m : modifiers(master)) {
                if (velk::upper_umlauts(velk::trimmed(reinterpret_cast<const char*>(m.name.data()), m.name.size())) ==
                        prefix &&
                    m.codes[0] >= 1 && m.codes[0] <= 3) {
                    column = m.codes[0];
                    key = key.substr(plus + 1);
                    break;
                }
            }
        }
    }
    const size_t len = key.size();
    if (len == 0) return 0;
    for (size_t e = 0; e + 1 < master.size(); ++e) {
        const ClassEntry& c = master[e];
        if (c.name_class != static_cast<int16_t>(len)) continue;
        for (int16_t t = c.first; t <= c.last && t > 0; ++t) {
            for (const Record& r : records_of(t, 4000)) {
                if (len <= r.name.size() && std::memcmp(r.name.data(), key.data(), len) == 0) {
                    const uint16_t code = r.codes[static_cast<size_t>(column)];
                    return code == kNone ? 0 : static_cast<int16_t>(code);
                }
            }
            if (t == INT16_MAX) break;
        }
    }
    return 0;
}

int16_t TAST_NAME(const int16_t& mode, const int16_t& code, char* name, int32_t name_len, int16_t& length) {
    const bool all = mode == 10 || mode == 100;
    if (!all && (mode < 0 || mode > 3)) return -1;
    const std::vector<ClassEntry> master = master_entries();
    const uint16_t wanted = static_cast<uint16_t>(code);
    for (size_t e = 0; e + 1 < master.size(); ++e) {
        const ClassEntry& c = master[e];
        for (int16_t t = c.first; t <= c.last && t > 0; ++t) {
            for (const Record& r : records_of(t, 4000)) {
                int column = -1;
                if (!all) {
                    if (r.codes[static_cast<size_t>(mode)] == wanted) column = mode;
                } else {
                    // Shift before Alt before plain before Ctrl.
                    for (const int k : {3, 1, 0, 2}) {
                        if (r.codes[static_cast<size_t>(k)] == wanted) {
                            column = k;
                            break;
                        }
                    }
                }
                if (column < 0) continue;
                const size_t cls = std::clamp<size_t>(static_cast<size_t>(std::max<int16_t>(c.name_class, 0)), 0, 6);
                std::string key(reinterpret_cast<const char*>(r.name.data()), cls);
                std::string out;
                if (column == 0) {
                    out = key;
                } else {
                    std::string modifier;
                    for (const Record& m : modifiers(master))
                        if (m.codes[0] == column)
                            modifier = velk::trimmed(reinterpret_cast<const char*>(m.name.data()), m.name.size());
                    out = modifier + "+" + key;
                }
                if (mode == 100) out = "<" + out + ">";
                out.resize(std::min<size_t>(out.size(), 16));
                if (name != nullptr && name_len > 0) {
                    const size_t n = std::min(out.size(), static_cast<size_t>(name_len));
                    std::memset(name, ' ', std::min<size_t>(static_cast<size_t>(name_len), 16));
                    std::memcpy(name, out.data(), n);
                }
                length = static_cast<int16_t>(out.size());
                return 0;
            }
            if (t == INT16_MAX) break;
        }
    }
    return -1;
}

namespace velk::keynames {
void reset() { g_master = kDefaultMaster; }
}  // namespace velk::keynames
