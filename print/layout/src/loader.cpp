// Layout groups: the group's files (the layout file named in DLY_KONF.STB
// and up to 19 included ones), its interpreter and its entry table of
// blocks, loaded once per group and shared by the layouts of the group,
// which count as its users (the group goes with its last user).
//
// Layout files are read through the editor line store (lines taken up to
// 500 characters); statement blocks read the same lines. A file that
// ends inside a block or section stops the reading of that file; what was
// registered so far stays.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "internal.h"
#include "layout/layout.h"
#include "recedit/linestore.h"
#include "runtime/text.h"
#include "symcalc/calc.h"
#include "symcalc/interp.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace layout {
namespace {

constexpr int kLineMax = 500;
constexpr int kMaxFileBytes = 8 * 1024 * 1024;
constexpr int16_t kFailRead = -2001;
constexpr int16_t kFailGroup = -1;
constexpr int16_t kTextUnreadable = 20405;
constexpr char kSymbolBlock[] = "-SYMBOLE-";
constexpr char kBlocks[] =
    "BL\x99"
    "CKE";  // BLÖCKE in code page 850

// ---- the editor line store ---------------------------------------------------

int16_t store_file_open(const std::string& name) {
    std::string field = name;
    field.push_back('\0');
    field.resize(std::max<size_t>(field.size(), 80), ' ');
    int16_t handle = 0, status = 0;
    int32_t count = 0;
    const int16_t must_exist_shared = 1 | 2;
    CDDLES(must_exist_shared, handle, field.data(), static_cast<int32_t>(field.size()), count, status);
    return status == 0 && handle > 0 ? handle : int16_t{-1};
}

void store_file_close(int16_t file) {
    int16_t status = 0;
    CDDZU(int16_t{0}, file, status);
}

FileOpener g_opener = store_file_open;
FileCloser g_closer = store_file_close;

// ---- groups -------------------------------------------------------------------

struct GroupState {
    int16_t handle = 0;
    int users = 0;
    // The file of each symbol section, by its 44-byte key.
    std::map<std::string, int16_t> symbol_files;
};
std::map<std::string, GroupState> g_groups;  // by the 16-character group name

int32_t group_handler(const int16_t& message, void* record, void*, void*);

void add_file(GroupRecord& g, const std::string& name) {
    const std::string f = field(name, kFileNameLen);
    for (int i = 0; i < std::clamp<int>(g.file_count, 0, kMaxFiles); ++i)
        if (std::memcmp(g.files[i].name, f.data(), kFileNameLen) == 0) return;
    if (g.file_count >= kMaxFiles) return;
    GroupFile& e = g.files[g.file_count++];
    e.handle = 0;
    std::memcpy(e.name, f.data(), kFileNameLen);
}

int16_t add_record(int16_t group, const std::string& section, const std::string& block, int16_t handle) {
    GroupRecord* g = group_record(group);
    if (g == nullptr) return -1;
    if (g->entries <= 0) {
        const int16_t mode = 0, reclen = kRecordLen, key_type = 2, key_len = kKeyLen, key_off = 0, app = 0;
        const int16_t t = STB_NEU(mode, "", 1, reclen, key_type, key_len, key_off, app);
        g = group_record(group);
        if (t <= 0 || g == nullptr) return -1;
        g->entries = t;
    }
    uint8_t rec[kRecordLen];
    std::memcpy(rec, field(section, kNameLen).data(), kNameLen);
    std::memcpy(rec + kNameLen, field(block, kNameLen).data(), kNameLen);
    rec[44] = static_cast<uint8_t>(handle & 0xff);
    rec[45] = static_cast<uint8_t>((handle >> 8) & 0xff);
    const int16_t zero = 0;
    return STB_SHR(g->entries, zero, velk::to_addr(rec)) > 0 ? int16_t{0} : int16_t{-1};
}

struct Line {
    std::vector<std::string> words;
    std::vector<int16_t> delims;
};

// The words of the current line (at most `n`).
Line words(int n) {
    Line l;
    for (int i = 0; i < n; ++i) {
        char w[20];
        int16_t len = 0, st = 0;
        KENNW75(w, sizeof w, len, st);
        if (len == 0 && st == 9) break;
        l.words.emplace_back(w, static_cast<size_t>(len));
        l.delims.push_back(st);
    }
    return l;
}

bool next_line() { return ZCH_LES(int16_t{1}) == 0; }

bool is(const Line& l, size_t i, const char* w) { return l.words.size() > i && l.words[i] == w; }

// Skips lines up to one whose first words are `a` and (when given) `b` and
// `c`: a section ends only at the end line naming its own kind.
bool skip_to(const char* a, const char* b, const char* c = nullptr) {
    while (next_line()) {
        const Line l = words(2);
        if (!is(l, 0, a) || (b != nullptr && !is(l, 1, b))) continue;
        if (c == nullptr || is(words(1), 0, c)) return true;
    }
    return false;
}

// Reads one file of the group; false when the end came inside a block.
void load_file(int16_t group, int16_t file) {
    if (ZCH_NEU2(symcalc::kSourceEditor, file, int32_t{1}) <= 0) return;
    bool first = true;
    for (;;) {
        if (!first && !next_line()) break;
        first = false;
        Line l = words(1);
        if (is(l, 0, "BENUTZE")) {
            char name[kFileNameLen];
            int16_t len = 0, st = 0;
            const int16_t max = 22;
            TPAR75(name, sizeof name, max, len, st);
            if (st == 0 && len > 0)
                if (GroupRecord* g = group_record(group)) add_file(*g, std::string(name, static_cast<size_t>(len)));
            continue;
        }
        if (!is(l, 0, "ABSCHNITT")) continue;
        const Line more = words(2);
        l.words.insert(l.words.end(), more.words.begin(), more.words.end());
        if (l.words.size() < 2) continue;
        const std::string kind = l.words[1];
        if (kind == "INHALT") {
            if (!skip_to("ENDE", nullptr)) break;
            continue;
        }
        std::string section;
        if (kind == "VORGANG") {
            if (l.words.size() < 3 || l.words[2].empty()) continue;
            section = l.words[2];
        } else if (kind != kBlocks) {
            if (!skip_to("ENDE", "ABSCHNITT", kind.c_str())) break;
            continue;
        }
        // Inside a section: blocks, symbol sections and its end.
        bool ended = false;
        while (!ended) {
            if (!next_line()) {
                // read only: nothing to lose
                (void)ZCH_END(int16_t{0});
                return;
            }
            const int32_t at = ZCH_POS(int16_t{0}, int32_t{0});
            const Line s = words(2);
            // Another section's end line, quoted or mistyped, ends nothing.
            if (is(s, 0, "ENDE") && is(s, 1, "ABSCHNITT")) {
                if (is(words(1), 0, kind.c_str())) break;
                continue;
            }
            if (is(s, 0, "FUNKTION")) {
                if (s.words.size() < 2 || s.words[1].empty()) {
                    ended = true;
                    break;
                }
                GroupRecord* g = group_record(group);
                if (g == nullptr) break;
                const symcalc::SourceDesc src{symcalc::kSourceEditor, file, at};
                const std::string& name = s.words[1];
                const int16_t b = AWB_NEU(name.data(), static_cast<int32_t>(name.size()), src, g->interp);
                if (b > 0 && add_record(group, section, name, b) != 0) POZ_LOE(b);
                if (!skip_to("ENDE", "FUNKTION")) {
                    // read only: nothing to lose
                    (void)ZCH_END(int16_t{0});
                    return;
                }
            } else if (is(s, 0, "SYMBOLE")) {
                if (add_record(group, section, kSymbolBlock, static_cast<int16_t>(-std::min<int32_t>(at, 32767))) == 0)
                    g_groups[velk::trimmed(group_record(group)->name + 4, kGroupLen)]
                        .symbol_files[field(section, kNameLen) + field(kSymbolBlock, kNameLen)] = file;
                if (!skip_to("ENDE", "SYMBOLE")) {
                    // read only: nothing to lose
                    (void)ZCH_END(int16_t{0});
                    return;
                }
            }
        }
    }
    // read only: nothing to lose
    (void)ZCH_END(int16_t{0});
}

// The file of a group in DLY_KONF.STB: the project's table, else the central one.
bool configured_file_of(const std::string& group, std::string& file) {
    std::string key = field(group, kGroupLen);
    bool central = false;
    int16_t t = open_konf("DLY_KONF.STB");
    // A project table that could not be read is not replaced by the central
    // one: its assignments would be passed over.
    if (t < 0) return false;
    if (t == 0) {
        t = open_konf("<VELK>DLY_KONF.STB");
        central = true;
    }
    if (t <= 0) return false;
    // A table of another layout holds no group: its records and keys would
    // not fit the buffers here.
    const int16_t n = konf_layout_ok(t) ? STB_SUCH(t, velk::to_addr(key.data())) : int16_t{0};
    uint8_t rec[40] = {};
    const bool found = n > 0 && STB_LES(t, n, velk::to_addr(rec)) == n;
    int16_t close = t;
    // read only, unchanged: nothing to lose
    (void)STB_ZU(int16_t{0}, close);
    if (!found) return false;
    file = velk::trimmed(reinterpret_cast<const char*>(rec + 16), 24);
    if (file.empty()) return false;
    if (central && file[0] != '<') file = "<VELK>" + file;
    return true;
}

void delete_group(int16_t handle) { POZ_LOE(handle); }

int32_t group_handler(const int16_t& message, void* record, void*, void*) {
    auto* g = static_cast<GroupRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgSize: return sizeof(GroupRecord);
        case screen::kPozMsgDeleted: {
            const int16_t t = g->entries;
            g->entries = 0;
            if (t > 0) {
                const int16_t count = STB_INFO(t, int16_t{7});
                for (int16_t i = 1; i > 0 && i <= count; ++i) {
                    uint8_t rec[kRecordLen];
                    if (STB_LES(t, i, velk::to_addr(rec)) != i) break;
                    const auto h = static_cast<int16_t>(rec[44] | (rec[45] << 8));
                    if (h > 0) POZ_LOE(h);
                }
                int16_t close = t;
                // the group's entries in memory: nothing stored
                (void)STB_ZU(int16_t{0}, close);
            }
            for (int i = 0; i < std::clamp<int>(g->file_count, 0, kMaxFiles); ++i)
                if (g->files[i].handle > 0) g_closer(g->files[i].handle);
            g->file_count = 0;
            if (g->interp > 0) {
                int16_t none = 0;
                POZ_CALL(int16_t{10000}, g->interp, &none, nullptr);
                POZ_LOE(g->interp);
            }
            g->interp = 0;
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

std::string field(std::string_view text, size_t n) {
    std::string f(n, ' ');
    for (size_t i = 0; i < std::min(n, text.size()); ++i) {
        if (text[i] == '\0') break;
        f[i] = static_cast<char>(velk::strutil::upper(static_cast<uint8_t>(text[i])));
    }
    return f;
}

int16_t store_open(const std::string& name) { return g_opener(name); }
void store_close(int16_t file) { g_closer(file); }

void set_file_opener(FileOpener fn) { g_opener = fn != nullptr ? fn : store_file_open; }
void set_file_closer(FileCloser fn) { g_closer = fn != nullptr ? fn : store_file_close; }

GroupRecord* group_record(int16_t group) {
    velk::addr32_t a = 0;
    if (group <= 0 || POZ_ZEIG(group, a) < 0 || a == 0) return nullptr;
    auto* g = velk::from_addr<GroupRecord>(a);
    const velk::addr32_t h = g->header.handler;
    return h == velk::to_addr(reinterpret_cast<const void*>(&group_handler)) ? g : nullptr;
}

// Reads the group's files into the new group object h.
int16_t load_group(const std::string& name, const std::string& file, int16_t h);

int16_t group_open(const std::string& group) {
    const std::string name = velk::trimmed(field(group, kGroupLen).data(), kGroupLen);
    auto it = g_groups.find(name);
    if (it != g_groups.end() && group_record(it->second.handle) != nullptr) {
        ++it->second.users;
        return it->second.handle;
    }
    std::string file;
    if (!configured_file_of(name, file)) return kFailGroup;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(GroupRecord);
    const PozHandler handler = group_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return kFailGroup;
    try {
        return load_group(name, file, h);
    } catch (const std::bad_alloc&) {
        // A group half read is never left to be taken by the next open.
        const auto it = g_groups.find(name);
        if (it != g_groups.end() && it->second.handle == h) g_groups.erase(it);
        if (group_record(h) != nullptr) delete_group(h);
        throw;
    }
}

int16_t load_group(const std::string& name, const std::string& file, int16_t h) {
    GroupRecord* g = group_record(h);
    std::memcpy(g->name, ("LDY:" + field(name, kGroupLen)).data(), 20);
    g->file_count = 0;
    g->entries = 0;
    g->interp = 0;
    const int16_t none = 0;
    const int16_t interp = AWB_IPR(none);
    g = group_record(h);
    g->interp = interp;
    add_file(*g, file);
    GroupState& state = g_groups[name];
    state = GroupState{h, 1, {}};
    for (int guard = 0; guard < kMaxFiles * 2; ++guard) {
        g = group_record(h);
        int next = -1;
        for (int i = 0; i < std::clamp<int>(g->file_count, 0, kMaxFiles); ++i)
            if (g->files[i].handle == 0) {
                next = i;
                break;
            }
        if (next < 0) break;
        const int16_t f = store_open(velk::trimmed(g->files[next].name, kFileNameLen));
        g = group_record(h);
        if (f <= 0) {
            g->files[next].handle = -1;
            g_groups.erase(name);
            delete_group(h);
            return kFailRead;
        }
        g->files[next].handle = f;
        load_file(h, f);
    }
    return h;
}

void group_release(int16_t group) {
    for (auto it = g_groups.begin(); it != g_groups.end(); ++it) {
        if (it->second.handle != group) continue;
        if (--it->second.users > 0) return;
        g_groups.erase(it);
        break;
    }
    if (group_record(group) != nullptr) delete_group(group);
}

int16_t group_find_block(int16_t group, const char* key44) {
    GroupRecord* g = group_record(group);
    if (g == nullptr || g->entries <= 0) return -1;
    const int16_t n = STB_SUCH(g->entries, velk::to_addr(key44));
    uint8_t rec[kRecordLen];
    if (n <= 0 || STB_LES(g->entries, n, velk::to_addr(rec)) != n) return -1;
    return static_cast<int16_t>(rec[44] | (rec[45] << 8));
}

bool group_holds_layout(int16_t group, const std::string& layout22) {
    GroupRecord* g = group_record(group);
    if (g == nullptr || g->entries <= 0 || layout22 == std::string(kNameLen, ' ')) return false;
    const int16_t t = g->entries;
    const int16_t count = STB_INFO(t, int16_t{7});
    for (int16_t i = 1; i > 0 && i <= count; ++i) {
        uint8_t rec[kRecordLen];
        if (STB_LES(t, i, velk::to_addr(rec)) != i) break;
        if (std::string(reinterpret_cast<const char*>(rec), kNameLen) == layout22) return true;
    }
    return false;
}

void group_define_blocks(int16_t group, const std::string& layout22) {
    GroupRecord* g = group_record(group);
    if (g == nullptr || g->entries <= 0) return;
    const int16_t t = g->entries;
    const std::string blank(kNameLen, ' ');
    const std::string symbols = field(kSymbolBlock, kNameLen);
    auto state = g_groups.begin();
    while (state != g_groups.end() && state->second.handle != group) ++state;
    const int16_t count = STB_INFO(t, int16_t{7});
    for (int16_t i = 1; i > 0 && i <= count; ++i) {
        uint8_t rec[kRecordLen];
        if (STB_LES(t, i, velk::to_addr(rec)) != i) break;
        const std::string section(reinterpret_cast<const char*>(rec), kNameLen);
        const std::string block(reinterpret_cast<const char*>(rec + kNameLen), kNameLen);
        if (section != layout22 && section != blank) continue;
        const auto h = static_cast<int16_t>(rec[44] | (rec[45] << 8));
        if (block == symbols) {
            if (state == g_groups.end()) continue;
            const auto f = state->second.symbol_files.find(section + block);
            if (f == state->second.symbol_files.end()) continue;
            if (ZCH_NEU2(symcalc::kSourceEditor, f->second, static_cast<int32_t>(-h)) <= 0) continue;
            while (next_line()) {
                char w[20];
                int16_t len = 0, st = 0;
                KENNW75(w, sizeof w, len, st);
                if (std::string(w, static_cast<size_t>(len)) == "ENDE") break;
                if (st == 1 || st == 3 || st == 4) {
                    int16_t status = 0;
                    SYM75_ZUW(w, len, st, status);
                }
            }
            // read only: nothing to lose
            (void)ZCH_END(int16_t{0});
            continue;
        }
        const std::string name = velk::trimmed(block.data(), kNameLen);
        AWB_SYM(name.data(), static_cast<int32_t>(name.size()), h);
    }
}

bool configured_file(const std::string& group, std::string& file) { return configured_file_of(group, file); }

int16_t open_konf(const std::string& name) {
    const int16_t t = STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()) + 1);
    if (t > 0) return t;
    // No file, no folder, or a central project that cannot be found: there
    // is no table. Anything else is a table that is there, unread.
    if (t == -plat::kErrFileNotFound || t == -plat::kErrPathNotFound || t == block::kStbBadPath) return 0;
    PTV_EIN(kTextUnreadable);
    PTVTXT(name.data(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    show_message(0, -1);
    return t < 0 ? t : int16_t{-1};
}

bool konf_layout_ok(int16_t table) {
    return table > 0 && STB_INFO(table, int16_t{3}) == 40 && STB_INFO(table, int16_t{5}) == kGroupLen &&
           STB_INFO(table, int16_t{6}) == 0;
}

void group_forget(const std::string& group) {
    const auto it = g_groups.find(velk::trimmed(field(group, kGroupLen).data(), kGroupLen));
    if (it == g_groups.end()) return;
    if (group_record(it->second.handle) == nullptr) {
        g_groups.erase(it);
        return;
    }
    // Still used by an open layout: it stays theirs, under a key no group
    // name has, and goes with its last user.
    GroupState state = std::move(it->second);
    g_groups.erase(it);
    const std::string key = std::string(1, '\x01') + std::to_string(state.handle);
    g_groups[key] = std::move(state);
}

bool group_in_use(const std::string& group) {
    const auto it = g_groups.find(velk::trimmed(field(group, kGroupLen).data(), kGroupLen));
    return it != g_groups.end() && group_record(it->second.handle) != nullptr;
}

void loader_reset() {
    g_groups.clear();
    g_opener = store_file_open;
    g_closer = store_file_close;
}

}  // namespace layout
