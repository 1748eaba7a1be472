// Exported directory routines of the multi-list file: opening by name,
// users, the walk in key order, flag words, file information records and
// whole entries.
#include <cstring>

#include "alnbase/mds.h"
#include "internal.h"
#include "velk/le.h"

namespace alnbase {
namespace {

// The walker's cell: the file a walk keeps registered and the key it
// delivered last, so that a walk goes on after the object was reopened.
struct Walker {
    int16_t kept = 0;
    bool started = false;
    int16_t number = 0;
    Name name{};
} g_walk;

int16_t walk(int16_t mode, const std::string& file, int16_t deleted, int16_t lowest, int16_t highest, uint8_t* out,
             bool head_only) {
    const int units = mode % 10, tens = (mode / 10) % 10;
    const int16_t fh = file_by_name(file);
    if (fh < 0) return fh;
    if (units == 1) {
        g_walk.started = false;
        if (tens == 1) {
            if (g_walk.kept > 0 && g_walk.kept != fh) register_user(g_walk.kept, 0);
            if (g_walk.kept != fh) register_user(fh, 1);
            g_walk.kept = fh;
        }
    }
    if (tens == 0) register_user(fh, 1);
    MdsFile& f = *file_of(fh);
    int16_t result = kRefused;
    for (const KeyRecord& k : f.keys) {
        if (g_walk.started && !key_less(g_walk.number, g_walk.name, k.number(), k.name())) continue;
        const int16_t first = velk::get_i16(&k.head[24]);
        const int16_t cls = velk::get_i16(&k.head[20]);
        if (deleted == 0 && first == -1) continue;
        if (deleted == 1 && first != -1) continue;
        if (lowest <= highest && first != -1 && (cls < lowest || cls > highest)) continue;
        g_walk.started = true;
        g_walk.number = k.number();
        g_walk.name = k.name();
        if (head_only) {
            std::memcpy(out, k.head.data(), kHeadSize);
            result = 0;
        } else {
            std::array<uint8_t, kEntrySize> e{};
            result = read_entry(f, k.entry, e);
            if (result == 0) std::memcpy(out, e.data(), kEntrySize);
        }
        break;
    }
    if (tens == 0) register_user(fh, 0);
    if (result != 0 && tens == 1 && g_walk.kept > 0) {
        register_user(g_walk.kept, 0);
        g_walk.kept = 0;
    }
    return result;
}

// The file object and entry number of a list; entry 0 when it is missing.
int16_t find_list(const std::string& file, const std::string& list, int16_t number, int16_t& entry) {
    entry = 0;
    const int16_t fh = file_by_name(file);
    if (fh < 0) return fh;
    entry = find_entry(*file_of(fh), list, number);
    return fh;
}

// Flag word w (1 or 2) of entry n in the key index.
int16_t flag_word(int16_t fh, int16_t entry, int w, const int16_t* set, int16_t* get) {
    MdsFile* f = file_of(fh);
    if (f == nullptr) return kRefused;
    KeyRecord* k = key_of_entry(*f, entry);
    if (k == nullptr) return kRefused;
    uint8_t* p = &k->head[static_cast<size_t>(w == 1 ? 18 : 20)];
    if (set != nullptr) {
        velk::put_le16(p, static_cast<uint16_t>(*set));
        f->index_changed = true;
    }
    if (get != nullptr) *get = velk::get_i16(p);
    return 0;
}

int16_t flags(int16_t mode, char* file, int32_t file_len, char* list, int32_t list_len, int16_t number,
              const int16_t* set2, const int16_t* set1, int16_t* get2, int16_t* get1) {
    int16_t entry = 0;
    const int16_t fh = find_list(field_name(file, file_len), field_name(list, list_len), number, entry);
    if (fh < 0) return fh;
    if (entry == 0) return kRefused;
    int16_t st = 0;
    if (mode == 0 || mode == 2) st = flag_word(fh, entry, 1, set1, get1);
    if (st == 0 && (mode == 1 || mode == 2)) st = flag_word(fh, entry, 2, set2, get2);
    return st;
}

int16_t entry_of(int16_t mode, int16_t fh, int16_t entry, char* list, int32_t list_len, int16_t number) {
    MdsFile* f = file_of(fh);
    if (f == nullptr) return kRefused;
    if (mode == 1) return find_entry(*f, field_name(list, list_len), number);
    return entry;
}

}  // namespace

void reset_walker() { g_walk = Walker{}; }

int16_t entry_walk_head(int16_t mode, const std::string& file, int16_t deleted, int16_t lowest, int16_t highest,
                        uint8_t* head) {
    return walk(mode, file, deleted, lowest, highest, head, true);
}

}  // namespace alnbase

using namespace alnbase;

int16_t MDS_AUF(const int16_t& create, char* file, int32_t file_len, const int16_t& block_size) {
    return mds_open(field_name(file, file_len), create != 0, block_size);
}

int16_t MDS_HAND(char* file, int32_t file_len) {
    std::string name = field_name(file, file_len);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& [h, f] : files())
        if (f.name == name) return h;
    return 0;
}

int16_t MDS_REGLST(const int16_t& mode, const int16_t& file_handle) {
    if (mode != 0 && mode != 1) return kRefused;
    return register_user(file_handle, mode);
}

int16_t MDS_ENTRY(const int16_t& mode, char* file, int32_t file_len, const int16_t& deleted, const int16_t& lowest,
                  const int16_t& highest, void* entry) {
    return walk(mode, field_name(file, file_len), deleted, lowest, highest, static_cast<uint8_t*>(entry), false);
}

int16_t MDS_BFSHR(const int16_t& mode, char* file, int32_t file_len, char* list, int32_t list_len,
                  const int16_t& number, const int16_t& value2, const int16_t& value1) {
    return flags(mode, file, file_len, list, list_len, number, &value2, &value1, nullptr, nullptr);
}

int16_t MDS_BFLES(const int16_t& mode, char* file, int32_t file_len, char* list, int32_t list_len,
                  const int16_t& number, int16_t& value2, int16_t& value1) {
    return flags(mode, file, file_len, list, list_len, number, nullptr, nullptr, &value2, &value1);
}

int16_t MDS_DISSET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry, char* list, int32_t list_len,
                   const int16_t& number, const void* info) {
    if (mode != 0 && mode != 1) return 0;
    const int16_t n = entry_of(mode, file_handle, entry, list, list_len, number);
    if (n <= 0) return kRefused;
    MdsFile& f = *file_of(file_handle);
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(f, n, e); st < 0) return st;
    const auto* r = static_cast<const uint8_t*>(info);
    velk::put_le16(&e[26], 1);
    std::memcpy(&e[28], r + 14, 40);
    std::memcpy(&e[68], r + 54, 8);
    std::memcpy(&e[80], r + 66, 2);
    std::memcpy(&e[82], r + 68, 8);
    std::memcpy(&e[90], r + 76, 18);
    const int16_t st = write_entry(f, e, n);
    return st < 0 ? st : int16_t{0};
}

int16_t MDS_DISGET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry, char* list, int32_t list_len,
                   const int16_t& number, void* info) {
    if (mode != 0 && mode != 1) return 0;
    const int16_t n = entry_of(mode, file_handle, entry, list, list_len, number);
    if (n <= 0) return kRefused;
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(*file_of(file_handle), n, e); st < 0) return st;
    auto* r = static_cast<uint8_t*>(info);
    std::memset(r, 0, 96);
    for (int i = 0; i < kNameMax && e[static_cast<size_t>(4 + i)] != 0; ++i) r[i] = e[static_cast<size_t>(4 + i)];
    std::memcpy(r + 12, &e[26], 2);
    std::memcpy(r + 14, &e[28], 40);
    std::memcpy(r + 54, &e[68], 8);
    std::memcpy(r + 62, &e[76], 4);
    std::memcpy(r + 66, &e[80], 2);
    std::memcpy(r + 68, &e[82], 8);
    std::memcpy(r + 76, &e[90], 18);
    return 0;
}

int16_t MDS_ENTRYW(const int16_t&, char* file, int32_t file_len, const void* entry) {
    std::array<uint8_t, kEntrySize> e{};
    std::memcpy(e.data(), entry, kEntrySize);
    int16_t n = 0;
    const int16_t fh = find_list(field_name(file, file_len), field_name(reinterpret_cast<const char*>(&e[4]), kNameMax),
                                 velk::get_i16(&e[2]), n);
    if (fh < 0) return fh;
    if (n == 0) return kRefused;
    const int16_t st = write_entry(*file_of(fh), e, n);
    return st < 0 ? st : int16_t{0};
}

int16_t MDS_ENTRYR(const int16_t&, char* file, int32_t file_len, char* list, int32_t list_len, const int16_t& number,
                   void* entry) {
    int16_t n = 0;
    const int16_t fh = find_list(field_name(file, file_len), field_name(list, list_len), number, n);
    if (fh < 0) return fh;
    if (n == 0) return kRefused;
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(*file_of(fh), n, e); st < 0) return st;
    std::memcpy(entry, e.data(), kEntrySize);
    return 0;
}

int16_t MDS_STBRD(const int16_t&, const int16_t& file_handle) {
    MdsFile* f = file_of(file_handle);
    return f == nullptr ? kRefused : (rebuild_indexes(*f) < 0 ? kRefused : int16_t{0});
}

int16_t MDS_STBSYNC(const int16_t&, const int16_t& file_handle) {
    MdsFile* f = file_of(file_handle);
    return f == nullptr ? kRefused : (rewrite_directory(*f) < 0 ? kRefused : int16_t{0});
}
