// The key-name table lookups.
#include "velk/keynames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "runtime/text.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace {

// Translates key names to codes and back by searching tables held as numbered texts. A master text
// lists the tables: each entry but the last gives a name length and a range of texts with records
// for names of that length, and the last points to the modifier names. TAST_KODE and TAST_NAME
// both read the master, then walk the records through each_record until one matches. Only the
// number of the master text is kept between calls, so a change by TAST_K_INI takes effect at the
// next lookup.
constexpr int16_t kDefaultMaster = 850;
int16_t g_master = kDefaultMaster;

// Six bytes of name and four codes of two bytes each.
constexpr int kRecord = 14;
// Marks a column without a code. TAST_KODE then answers 0, the same as for an unknown name.
constexpr uint16_t kNone = 0xFFFF;

// name_class is the length of the names; first and last are text numbers, both included.
struct ClassEntry {
    int16_t name_class, first, last;
};

// The index into codes is the same number as modes 0 to 3. In a modifier record codes[0] is
// instead the column that the modifier selects.
struct Record {
    std::array<uint8_t, 6> name;
    std::array<uint16_t, 4> codes;  // plain, Alt, Ctrl, Shift
};

// The tables are read into buffers of their own: a lookup takes no heap
// memory, so a menu showing its hot keys never meets a refusal here.
constexpr int kMasterBytes = 60;
// Has to stay within int16_t, the type in which the size is handed to PTX_LESB. It holds 2285
// whole records.
constexpr int kTableBytes = 32000;

struct Master {
    std::array<ClassEntry, 10> entries{};
    size_t count = 0;
};

// A failed read counts as zero bytes, so callers see an empty table rather than an error.
int16_t read_text(int16_t n, uint8_t* bytes, int16_t max) {
    const int16_t offset = 0;
    const int16_t got = PTX_LESB(n, offset, bytes, max);
    return got > 0 ? std::min(got, max) : int16_t{0};
}

// Low byte first: the bytes 0x2C, 0x01 give 0x012C, which is 300.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

Master master_entries() {
    std::array<uint8_t, kMasterBytes> m{};
    const size_t got = static_cast<size_t>(read_text(g_master, m.data(), kMasterBytes));
    Master out;
    // Only whole entries count: 20 bytes give three, and the last two bytes are ignored.
    for (size_t i = 0; i + 6 <= got && out.count < out.entries.size(); i += 6)
        out.entries[out.count++] = {static_cast<int16_t>(u16(&m[i])), static_cast<int16_t>(u16(&m[i + 2])),
                                    static_cast<int16_t>(u16(&m[i + 4]))};
    return out;
}

// A key-name text's records, read into `buffer`; `visit` answers true to stop.
template <size_t Bytes, typename Visit>
bool each_record(int16_t n, size_t max_records, std::array<uint8_t, Bytes>& buffer, Visit visit) {
    static_assert(Bytes <= kTableBytes);
    // The result says whether visit stopped the walk. A text that is missing or too short for one
    // record gives false, like a table without a match.
    const size_t got = static_cast<size_t>(read_text(n, buffer.data(), static_cast<int16_t>(Bytes)));
    size_t seen = 0;
    for (size_t i = 0; i + kRecord <= got && seen < max_records; i += kRecord, ++seen) {
        Record r{};
        std::memcpy(r.name.data(), &buffer[i], 6);
        for (int c = 0; c < 4; ++c) r.codes[static_cast<size_t>(c)] = u16(&buffer[i + 6 + 2 * static_cast<size_t>(c)]);
        if (visit(r)) return true;
    }
    return false;
}

// The modifier records: the first text of the master's last entry (at most 10).
struct Modifiers {
    std::array<Record, 10> records{};
    size_t count = 0;
};

Modifiers modifiers(const Master& master) {
    Modifiers out;
    // Without this, count - 1 would wrap round and index far outside the entries.
    if (master.count == 0) return out;
    // Only the first records are taken: no more of the text is read.
    std::array<uint8_t, std::tuple_size_v<decltype(out.records)> * kRecord> buffer;  // NOLINT: filled before read
    // The buffer holds exactly ten records, as many as out.records, so the visitor cannot write
    // past the array.
    each_record(master.entries[master.count - 1].first, out.records.size(), buffer, [&](const Record& r) {
        out.records[out.count++] = r;
        return false;
    });
    return out;
}

// The name's first `n` characters, trimmed, upper case with umlauts; fits
// the short string, so it takes no heap memory.
std::string modifier_name(const Record& m) {
    return velk::upper_umlauts(velk::trimmed(reinterpret_cast<const char*>(m.name.data()), m.name.size()));
}

}  // namespace

// The number is not checked here. If it yields no entries, TAST_KODE later answers 0 and TAST_NAME
// -1.
void TAST_K_INI(const int16_t& mode, const int16_t& n) {
    if (mode == 0) g_master = n;
}

// Modes 0 to 3 pick the code column directly; mode 10 takes it from a modifier in front of a "+"
// in the name. 0 stands for every failure, bad arguments included.
int16_t TAST_KODE(const int16_t& mode, const char* name, int32_t name_len, const int16_t& length) {
    if (!((mode >= 0 && mode <= 3) || mode == 10)) return 0;
    if (name == nullptr || name_len <= 0) return 0;
    size_t n = static_cast<size_t>(name_len);
    // A positive length limits the name but never reaches beyond name_len; otherwise the name ends
    // at its first zero byte.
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
    std::string_view key(field, static_cast<size_t>(std::clamp<int16_t>(normalised, 0, field_len)));

    const Master master = master_entries();
    if (master.count == 0) return 0;
    int column = mode;
    if (mode == 10) {
        column = 0;
        const size_t plus = key.find('+');
        // A "+" in first place is no separator, so the name "+" itself can be looked up.
        if (plus != std::string_view::npos && plus > 0) {
            const std::string_view prefix = key.substr(0, plus);
            const Modifiers mods = modifiers(master);
            for (size_t k = 0; k < mods.count; ++k) {
                const Record& m = mods.records[k];
                // The range check keeps column a valid index. If the record SHIFT has 3 in
                // codes[0], "SHIFT+F1" leaves the key "F1" and column 3. With an unknown prefix
                // the whole text, "+" included, is searched as a plain name.
                if (modifier_name(m) == prefix && m.codes[0] >= 1 && m.codes[0] <= 3) {
                    column = m.codes[0];
                    key = key.substr(plus + 1);
                    break;
                }
            }
        }
    }
    const size_t len = key.size();
    if (len == 0) return 0;
    std::array<uint8_t, kTableBytes> buffer;  // NOLINT: filled before it is read
    // The last entry is left out because it holds the modifiers.
    for (size_t e = 0; e + 1 < master.count; ++e) {
        const ClassEntry& c = master.entries[e];
        // This test makes the match exact. The comparison below covers only len bytes, so "F1"
        // would otherwise also match a record "F10".
        if (c.name_class != static_cast<int16_t>(len)) continue;
        for (int16_t t = c.first; t <= c.last && t > 0; ++t) {
            int16_t found = -1;
            if (each_record(t, 4000, buffer, [&](const Record& r) {
                    if (len > r.name.size() || std::memcmp(r.name.data(), key.data(), len) != 0) return false;
                    const uint16_t code = r.codes[static_cast<size_t>(column)];
                    // Codes above 0x7FFF come out negative; TAST_NAME turns them back with its
                    // cast to uint16_t.
                    found = code == kNone ? int16_t{0} : static_cast<int16_t>(code);
                    return true;
                }))
                return found;
            // Leaves before ++t would step beyond the range of int16_t.
            if (t == INT16_MAX) break;
        }
    }
    return 0;
}

// Returns 0 when a name was found, else -1 with name and length untouched. Modes 0 to 3 search one
// column, 10 and 100 all four, and 100 puts the name in angle brackets.
int16_t TAST_NAME(const int16_t& mode, const int16_t& code, char* name, int32_t name_len, int16_t& length) {
    const bool all = mode == 10 || mode == 100;
    if (!all && (mode < 0 || mode > 3)) return -1;
    const Master master = master_entries();
    const uint16_t wanted = static_cast<uint16_t>(code);
    std::array<uint8_t, kTableBytes> buffer;  // NOLINT: filled before it is read
    for (size_t e = 0; e + 1 < master.count; ++e) {
        const ClassEntry& c = master.entries[e];
        for (int16_t t = c.first; t <= c.last && t > 0; ++t) {
            const bool found = each_record(t, 4000, buffer, [&](const Record& r) {
                int column = -1;
                if (!all) {
                    if (r.codes[static_cast<size_t>(mode)] == wanted) column = mode;
                } else {
                    // Shift before Alt before plain before Ctrl.
                    for (const int k : {3, 1, 0, 2}) {
                        // The order counts only within one record: an earlier record with the code
                        // in any column wins over a later one.
                        if (r.codes[static_cast<size_t>(k)] == wanted) {
                            column = k;
                            break;
                        }
                    }
                }
                if (column < 0) return false;
                // The class says how many bytes of the name are real. A negative one is raised to
                // 0 before the cast, which would make it huge, and 6 is the size of the field.
                const size_t cls = std::clamp<size_t>(static_cast<size_t>(std::max<int16_t>(c.name_class, 0)), 0, 6);
                // Built in a fixed field: "<Shift+ABCDEF>" at most, cut at 16.
                char out[32];
                size_t n = 0;
                const auto put = [&](const char* p, size_t k) {
                    k = std::min(k, sizeof out - n);
                    std::memcpy(out + n, p, k);
                    n += k;
                };
                if (mode == 100) put("<", 1);
                if (column != 0) {
                    const Modifiers mods = modifiers(master);
                    const Record* modifier = nullptr;
                    // There is no break, so the last of several records with the same number is
                    // used. If none fits, the name begins with a bare "+".
                    for (size_t k = 0; k < mods.count; ++k)
                        if (mods.records[k].codes[0] == column) modifier = &mods.records[k];
                    if (modifier != nullptr) {
                        // Six characters at most: the short string holds them.
                        const std::string name =
                            velk::trimmed(reinterpret_cast<const char*>(modifier->name.data()), modifier->name.size());
                        put(name.data(), name.size());
                    }
                    put("+", 1);
                }
                put(reinterpret_cast<const char*>(r.name.data()), cls);
                if (mode == 100) put(">", 1);
                n = std::min<size_t>(n, 16);
                if (name != nullptr && name_len > 0) {
                    // A short buffer gets the beginning, yet length tells the full size:
                    // "Shift+F1" with name_len 5 writes "Shift" and reports 8. The rest is filled
                    // with blanks up to 16 characters, and no zero byte is added.
                    const size_t shown = std::min(n, static_cast<size_t>(name_len));
                    std::memset(name, ' ', std::min<size_t>(static_cast<size_t>(name_len), 16));
                    std::memcpy(name, out, shown);
                }
                length = static_cast<int16_t>(n);
                return true;
            });
            if (found) return 0;
            if (t == INT16_MAX) break;
        }
    }
    return -1;
}

namespace velk::keynames {
// Undoes TAST_K_INI.
void reset() { g_master = kDefaultMaster; }
}  // namespace velk::keynames
