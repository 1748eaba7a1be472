// The label template stores: record files of the storage kernel, with a
// copy in memory so that a label looks its templates up without reading.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "block/mda.h"
#include "block/mdb.h"
#include "kanal/frame.h"
#include "kanal/labels.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

// Keeps two stores of text templates, each as a record set of the storage kernel with a copy in
// memory. KB_PTB fills or closes a store, KB_PTV and KB_LES look up keys in the copy alone, and
// KB_ERSE replaces one template in both places. The entry at index i in memory is record i + 1 of
// the set, so both must be written in the same order. Look-ups find nothing until KB_PTB has
// loaded the store.
constexpr int16_t kRecord = 42, kWords = 21, kTemplate = 40;

struct Store {
    // Handle of the open set; 0 or less means that the store is closed.
    int16_t set = 0;
    // May be smaller than records.size(), for example after a restart with flag 2, so searches
    // stop here.
    int16_t count = 0;
    std::vector<KB_RECORD> records;  // the first `count` are in force
};

std::array<Store, 2>& stores() {
    static std::array<Store, 2> s;
    return s;
}

// Stores are numbered 1 and 2; any other number gives null.
Store* store_of(int16_t n) { return n == 1 || n == 2 ? &stores()[static_cast<size_t>(n - 1)] : nullptr; }

// With duplicate keys the first entry wins. The pointer leads into the vector and is no longer
// valid once KB_PTB resizes or replaces it.
const KB_RECORD* find(int16_t n, int16_t key) {
    const Store* s = store_of(n);
    if (s == nullptr) return nullptr;
    for (int16_t i = 0; i < s->count; ++i)
        if (s->records[static_cast<size_t>(i)].key == key) return &s->records[static_cast<size_t>(i)];
    return nullptr;
}

}  // namespace

// Flag 1 closes the store and forgets its entries. Flag 2 starts again at record 1; without it new
// entries go behind those held. The result is 0 even after an error, which is only reported.
int16_t KB_PTB(const int16_t& flags, const int16_t& store, const int16_t& text) {
    Store* s = store_of(store);
    if (s == nullptr) return 0;
    if ((flags & 1) != 0) {
        if (s->set > 0) {
            const int16_t rc = MDB_ZU(int16_t{2}, s->set);
            if (rc < 0) DOS_ERROR("KB_PTB", 6, "MDZU", 4, rc);
        }
        *s = Store{};
        return 0;
    }
    if ((flags & 2) != 0) s->count = 0;
    if (s->set <= 0) {
        const int16_t set = MDAUF(int16_t{0}, "", 0);
        if (set <= 0) {
            DOS_ERROR("KB_PTB", 6, "MDAUF", 5, set);
            return 0;
        }
        s->set = set;
        s->count = 0;
    }
    // Whole entries only: a shorter last piece is no template.
    for (int32_t offset = 0; offset + kRecord <= INT16_MAX; offset += kRecord) {
        KB_RECORD r{};
        if (PTX_LESB(text, static_cast<int16_t>(offset), &r, kRecord) != kRecord) break;
        // The copy's room first: an entry the store took is in memory too.
        try {
            if (s->records.size() <= static_cast<size_t>(s->count))
                s->records.resize(static_cast<size_t>(s->count) + 1);
        } catch (const std::bad_alloc&) {
            DOS_ERROR("KB_PTB", 6, "MEMORY", 6, int16_t{-1});
            break;
        }
        int16_t number = static_cast<int16_t>(s->count + 1);
        const int16_t rc = MDSHR(int16_t{0}, s->set, number, &r, kWords, int16_t{0});
        if (rc != 0) {
            DOS_ERROR("KB_PTB", 6, "MDSHR", 5, rc);
            break;
        }
        // Copied only after the set took the record, so that a failed write leaves no entry in
        // force.
        s->records[static_cast<size_t>(s->count)] = r;
        ++s->count;
    }
    return 0;
}

int16_t KB_PTV(const int16_t& store, const int16_t& key) {
    const KB_RECORD* r = find(store, key);
    if (r == nullptr) return 1;
    char t[kTemplate];
    std::memcpy(t, r->text, kTemplate);
    return PTVKOP(int16_t{0}, t, kTemplate, kTemplate);
}

int16_t KB_LES(const int16_t& store, const int16_t& key, KB_RECORD& record) {
    // Cleared first, so a key that is not found gives an all-zero record along with the result 1.
    std::memset(&record, 0, sizeof record);
    const KB_RECORD* r = find(store, key);
    if (r == nullptr) return 1;
    record = *r;
    return 0;
}

// Status stays 1 until both the set and the copy hold the new text. Text over 40 characters is
// cut, and shorter text is padded with blanks.
int16_t KB_ERSE(const int16_t& store, const int16_t& key, const char* text, int32_t text_len, int16_t& status) {
    status = 1;
    Store* s = store_of(store);
    const KB_RECORD* found = find(store, key);
    if (s == nullptr || found == nullptr) return status;
    KB_RECORD r{};
    r.key = key;
    std::memset(r.text, ' ', kTemplate);
    if (text != nullptr && text_len > 0)
        std::memcpy(r.text, text, static_cast<size_t>(std::min(text_len, int32_t{kTemplate})));
    // Record numbers start at 1, so the entry at index 4 is record 5.
    int16_t number = static_cast<int16_t>(found - s->records.data() + 1);
    const int16_t rc = MDSHR(int16_t{0}, s->set, number, &r, kWords, int16_t{0});
    if (rc != 0) {
        DOS_ERROR("KB_ERSE", 7, "MDSHR", 5, rc);
        return status;
    }
    s->records[static_cast<size_t>(number - 1)] = r;
    status = 0;
    return status;
}
