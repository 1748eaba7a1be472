// The sorted name index: one memory status table of 16-byte entries (key,
// record number, kind flags) in byte order of the keys, and the one walk
// position that every caller of DIS_LLES shares.
#include <cstdio>
#include <cstring>
#include <vector>

#include "block/stb.h"
#include "internal.h"
#include "velk/le.h"

using namespace dindex;

namespace {

// Every operation here works on the one table whose handle sits in state().index, which DIS_LHAND
// creates, adopts or closes. Keyed calls turn the caller's name into a Key, find its position
// through position_of, then read, replace or delete the entry there. DIS_LLES steps through
// entries by position instead, and index_numbers merges a sorted key list against the table in one
// pass. DIS_LISTNEU refills the table from the database records. With no table open, lookups find
// nothing and the entry count is 0.
constexpr int kEntrySize = 16;
constexpr int16_t kMaxHandle = 1000;
int16_t g_walk = 0;

struct Entry {
    uint8_t bytes[kEntrySize];
};

// The key fills bytes 0 to 11, the number bytes 12 and 13, the flags bytes 14 and 15, low byte
// first. Number -2 with flags 3 ends the entry in FE FF 03 00.
Entry make_entry(const Key& k, int16_t number, int16_t flags) {
    Entry e;
    std::memcpy(e.bytes, k.data(), kKeySize);
    velk::put_le16(e.bytes + 12, static_cast<uint16_t>(number));
    velk::put_le16(e.bytes + 14, static_cast<uint16_t>(flags));
    return e;
}

int16_t entry_number(const Entry& e) { return velk::get_i16(e.bytes + 12); }
int16_t entry_flags(const Entry& e) { return velk::get_i16(e.bytes + 14); }

// Folds a missing table, an absent key and a search error into 0, so callers need only test for a
// positive position.
int16_t position_of(const Key& k) {
    const int16_t index = state().index;
    if (index <= 0) return 0;
    const int16_t pos = STB_SUCH(index, addr(k.data()));
    return pos > 0 ? pos : int16_t{0};
}

bool read_entry(int16_t pos, Entry& e) { return STB_LES(state().index, pos, addr(e.bytes)) == pos; }

int16_t entry_count() {
    const int16_t count_key = 7;
    return state().index > 0 ? STB_INFO(state().index, count_key) : int16_t{0};
}

}  // namespace

namespace dindex {
void walk_reset() { g_walk = 0; }

// Entry holds exactly 16 bytes and the key is compared from byte 0, so a table of another shape
// must not be read through it.
bool index_layout(int16_t table) {
    const int16_t reclen = 3, keytype = 4, keylen = 5, keyoff = 6;
    return STB_INFO(table, reclen) == kEntrySize && STB_INFO(table, keytype) == 2 &&
           STB_INFO(table, keylen) == kKeySize && STB_INFO(table, keyoff) == 0;
}

// Needs sorted in ascending byte order, because neither side ever steps back. A key without an
// entry keeps number 0. On false the numbers may be only partly filled.
bool index_numbers(const std::vector<const Key*>& sorted, std::vector<int16_t>& numbers) {
    numbers.assign(sorted.size(), 0);
    const int16_t index = state().index;
    if (index <= 0 || !index_layout(index)) return false;
    const int16_t count = entry_count();
    int16_t pos = 1;
    Entry e;
    // Keeps the entry already read across keys. With index A, C and wanted B, C, the search for B
    // stops at C, and C is then matched without a second read; a repeated key gets the same
    // number.
    bool have = false;
    for (size_t i = 0; i < sorted.size() && pos <= count; ++i) {
        while (pos <= count) {
            if (!have && !read_entry(pos, e)) return false;
            have = true;
            const int c = std::memcmp(e.bytes, sorted[i]->data(), kKeySize);
            if (c == 0) numbers[i] = entry_number(e);
            if (c >= 0) break;
            ++pos;
            have = false;
        }
    }
    return true;
}
}  // namespace dindex

// 0 creates a table, 1 to 1000 adopts the caller's, -9 closes and forgets the current one; any
// other value only returns the current handle. A failed creation returns its code and leaves the
// stored handle as it was.
int16_t DIS_LHAND(const int16_t& handle) {
    State& s = state();
    if (handle == 0) {
        const int16_t zero = 0, reclen = kEntrySize, keytype = 2, keylen = kKeySize, keyoff = 0;
        const char name[] = "SORTTAB7.DIS";
        const int16_t t = STB_NEU(zero, name, 0, reclen, keytype, keylen, keyoff, zero);
        if (t <= 0) return t;
        s.index = t;
        protocol(text(kTxtIndexHandle) + std::to_string(t));
    } else if (handle > 0 && handle <= kMaxHandle) {
        s.index = handle;
    } else if (handle == -9) {
        if (s.index > 0) {
            const int16_t zero = 0;
            // closing a table made or read for this call: nothing to write back.
            (void)STB_ZU(zero, s.index);
        }
        s.index = 0;
    }
    return s.index;
}

int16_t DIS_LSUCH(const char* key, int32_t key_len, int16_t& number, int16_t& flags) {
    const int16_t pos = position_of(make_key(key, key_len));
    Entry e;
    if (pos <= 0 || !read_entry(pos, e)) return -1;
    number = entry_number(e);
    flags = entry_flags(e);
    return 0;
}

// Adds or replaces: an existing key is overwritten at its position, a new one is passed with
// position 0. This is how the regeneration swaps a folder file's negative number for its record
// number.
int16_t DIS_LSHR(const char* key, int32_t key_len, const int16_t& number, const int16_t& flags) {
    if (state().index <= 0) return -1;
    const Key k = make_key(key, key_len);
    const int16_t pos = position_of(k);
    Entry e = make_entry(k, number, flags);
    const int16_t rc = STB_SHR(state().index, pos, addr(e.bytes));
    return rc < 0 ? rc : int16_t{0};
}

int16_t DIS_LLOE(const char* key, int32_t key_len) {
    const int16_t pos = position_of(make_key(key, key_len));
    if (pos <= 0) return -1;
    return STB_LOE(state().index, pos) < 0 ? int16_t{-1} : int16_t{0};
}

// Passing walk_state 1 restarts the walk and sets it to 2 for the following calls. As the position
// is shared, a second walk begun inside the first moves it too. At the end the result is -1 and
// the outputs stay untouched.
int16_t DIS_LLES(int16_t& walk_state, const int16_t& mask, char* key, int32_t key_len, int16_t& number,
                 int16_t& flags) {
    if (walk_state == 1) {
        g_walk = 0;
        walk_state = 2;
    }
    while (g_walk < entry_count()) {
        ++g_walk;
        Entry e;
        if (!read_entry(g_walk, e)) return -1;
        // All mask bits must be set: mask 4 accepts flags 5 and skips flags 3, while mask 0
        // accepts every entry.
        if ((entry_flags(e) & mask) != mask) continue;
        velk::set_field(key, key_len, std::string_view(reinterpret_cast<const char*>(e.bytes), kKeySize));
        number = entry_number(e);
        flags = entry_flags(e);
        return 0;
    }
    return -1;
}

// The low byte of operation selects replace, OR or AND, and 0x100 applies it to the whole table,
// ignoring the key. Operation 0x101 with bits 4 turns flags 1 into 5 everywhere; operation 2 keeps
// only the given bits.
int16_t DIS_LFLAG(const int16_t& operation, const char* key, int32_t key_len, const int16_t& bits) {
    int16_t result = 0;
    auto change = [&](int16_t pos) {
        Entry e;
        if (!read_entry(pos, e)) return;
        int16_t f = entry_flags(e);
        switch (operation & 0xFF) {
            case 0: f = bits; break;
            case 1: f = static_cast<int16_t>(f | bits); break;
            case 2: f = static_cast<int16_t>(f & bits); break;
            default: return;
        }
        velk::put_le16(e.bytes + 14, static_cast<uint16_t>(f));
        // A flag the index did not take is told, not taken as set.
        if (STB_SHR(state().index, pos, addr(e.bytes)) < 0) result = -1;
    };
    if ((operation & 0x100) != 0) {
        const int16_t n = entry_count();
        // The wider counter can pass 32767, where a 16-bit one would wrap and never end the loop.
        for (int32_t pos = 1; pos <= n; ++pos) change(pos);
    } else if (const int16_t pos = position_of(make_key(key, key_len)); pos > 0) {
        change(pos);
    }
    return result;
}

int16_t DIS_LISTNEU() {
    protocol(text(kTxtListNew));
    if (!is_open()) return -1;
    const int16_t create = 0;
    const int16_t t = DIS_LHAND(create);
    if (t <= 0) return t;
    const int16_t highest = state().header.highest;
    for (int32_t i = 1; i <= highest; ++i) {
        const auto n = static_cast<int16_t>(i);
        Record r;
        // The first record that cannot be read ends the list, while one whose key fails the test
        // is only skipped.
        if (DIS_RDSATZ(n, r.data()) != 0) break;
        if (DIS_KEYTEST(reinterpret_cast<const char*>(r.data()), kKeySize) != 0) continue;
        // An index short of a record would let its file be taken as unknown.
        if (DIS_LSHR(reinterpret_cast<const char*>(r.data()), kKeySize, n, get16(r, rec::kFlags)) < 0) return -1;
    }
    return t;
}

// Unlike DIS_LISTNEU, this passes the table the record itself, not a 16-byte entry, and leaves the
// name index alone.
int16_t DIS_LISTEXT(const int16_t& handle) {
    protocol(text(kTxtListExt));
    if (!is_open()) return -1;
    const int16_t highest = state().header.highest;
    const int16_t at_key = 0;
    for (int32_t i = 1; i <= highest; ++i) {
        const auto n = static_cast<int16_t>(i);
        Record r;
        if (DIS_RDSATZ(n, r.data()) != 0) break;
        if (DIS_KEYTEST(reinterpret_cast<const char*>(r.data()), kKeySize) != 0) continue;
        // the caller's extract list: a row it could not take is missing from that list only.
        (void)STB_SHR(handle, at_key, addr(r.data()));
    }
    return -1;
}
