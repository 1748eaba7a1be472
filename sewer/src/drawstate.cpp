// The network list of the drawing state with its flag words: drawn,
// current and faulty marks per network.
#include "kanal/drawstate.h"
#include "kanal/netdraw.h"
#include "kanal/settings.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "kanal/writer.h"
#include "velk/numfmt.h"

namespace {

// The marks add up in one word: 1 drawn, 2 current, 4 faulty, so a value of 5 is a network that is
// both drawn and faulty.
constexpr int16_t kFaulty = 4;
constexpr size_t kMaxNetworks = 999;

// A word as its 16 bits in groups of four.
std::string bits(int16_t word) {
    char f[19];
    FORM_BIT2(f, sizeof f, word);
    return std::string(f, 19);
}

struct Entry {
    int16_t number;
    int16_t flags;
};

// The 999 places of the stored record: the list never asks for memory, so
// no mode that edits it can fail half-way.
struct List {
    std::array<Entry, kMaxNetworks> at{};
    size_t size = 0;

    Entry* begin() { return at.data(); }
    Entry* end() { return at.data() + size; }
    bool full() const { return size >= kMaxNetworks; }
    // A full list drops the entry without telling the caller; whoever must know asks full() first
    // or looks the number up afterwards. Order and duplicates are the caller's business.
    void add(Entry e) {
        if (!full()) at[size++] = e;
    }
    // Moves the later entries down one place. The pointer must stand on an entry in use, and
    // afterwards it points at the entry that followed.
    void erase(Entry* e) {
        std::copy(e + 1, end(), e);
        --size;
    }
    void clear() { size = 0; }
    // Ascending by number, equal numbers in list order; in place.
    void sort() {
        // Insertion sort. From 7, 3, 5 the first pass gives 3, 7, 5, and the second moves 5 past 7
        // only. The strict comparison keeps equal numbers from passing each other.
        for (size_t i = 1; i < size; ++i) {
            const Entry e = at[i];
            size_t j = i;
            for (; j > 0 && at[j - 1].number > e.number; --j) at[j] = at[j - 1];
            at[j] = e;
        }
    }
};

List& list() {
    static List l;
    return l;
}

// A linear search, so it also works while the list is unsorted. The pointer names a place, not a
// network: after a sort or an erase it may show another entry.
Entry* find(int16_t n) {
    for (Entry& e : list())
        if (e.number == n) return &e;
    return nullptr;
}

}  // namespace

namespace {
bool g_drawing = false;
}  // namespace

namespace kanal {
// Sets the same state as mode 7 of KZ_VER, so a change to one belongs in the other too.
void drawstate_reset() {
    list().clear();
    g_drawing = false;
    kanal::draw_options() = kanal::DrawOptions{};
    kanal::label_settings() = kanal::LabelSettings{};
}
bool drawing_on() { return g_drawing; }
void set_drawing(bool on) { g_drawing = on; }
// Takes the number as it comes, without a look for zero or a duplicate, and leaves it at the end;
// mode 20 of KZ_VER restores the order.
void append_listed(int16_t number, int16_t flags) { list().add({number, flags}); }
std::vector<int16_t> listed_networks() {
    std::vector<int16_t> n;
    for (const Entry& e : list()) n.push_back(e.number);
    return n;
}
}  // namespace kanal

// The mode picks the action. Only mode 6 writes to network. Mode 10 answers the flag word and mode
// 11 answers 0 for listed or -1 for not; modes 21, 22 and 30 answer -1 when memory runs out.
int32_t KZ_VER(const int16_t& mode, int16_t& network, const int16_t& /*record*/) {
    // Zero stands for no network here, so these modes leave the list alone; modes 10 and 11 then
    // answer 0 as well.
    if (network == 0 && ((mode >= 1 && mode <= 5) || (mode >= 8 && mode <= 11))) return 0;
    Entry* e = find(network);
    switch (mode) {
        case 1:
            if (e == nullptr && !list().full()) {
                list().add({network, 0});
                list().sort();
            }
            return 0;
        case 2:
            if (e != nullptr) list().erase(e);
            return 0;
        case 3:
            KZ_VER(int16_t{1}, network, int16_t{0});
            // Mode 1 may have added and sorted, so the entry is looked up again. It is still null
            // if the list was full.
            if ((e = find(network)) != nullptr) e->flags = static_cast<int16_t>(e->flags | 1);
            return 0;
        case 4:
        case 5: {
            KZ_VER(int16_t{1}, network, int16_t{0});
            // Mode 4 makes this network the only drawn and current one; mode 5 moves just the
            // current mark. With flags 1 and 7, mode 5 on the first gives 3 and 5. The faulty mark
            // stays either way.
            const int16_t bits = mode == 4 ? 3 : 2;
            for (Entry& x : list()) x.flags = static_cast<int16_t>(x.flags & ~bits);
            if ((e = find(network)) != nullptr) e->flags = static_cast<int16_t>(e->flags | bits);
            return 0;
        }
        case 6:
            // With no current network the caller's number stays as it was, so a caller can preset
            // a value to recognise that case.
            for (const Entry& x : list())
                if ((x.flags & 2) != 0) {
                    network = x.number;
                    break;
                }
            return 0;
        case 7:
            list().clear();
            g_drawing = false;
            kanal::draw_options() = kanal::DrawOptions{};
            kanal::label_settings() = kanal::LabelSettings{};
            return 0;
        case 20: list().sort(); return 0;
        case 21:
            try {
                // The index moves on only past an entry that stays, because an erase brings the
                // next one into the same place.
                for (size_t i = 0; i < list().size;)
                    if (kanal::network_file_exists(list().at[i].number))
                        ++i;
                    else
                        list().erase(&list().at[i]);
            } catch (const std::bad_alloc&) {
                // The networks not yet looked at stay listed.
                return -1;
            }
            return 0;
        case 22:
            try {
                // New networks start neither drawn, current nor faulty.
                for (int16_t n : kanal::network_files())
                    if (find(n) == nullptr) list().add({n, 0});
            } catch (const std::bad_alloc&) {
                // No name was taken: the list is as it was.
                return -1;
            }
            return 0;
        case 24: kanal::repair_settings(); return 0;
        case 8:
            if (e != nullptr) e->flags = static_cast<int16_t>(e->flags | kFaulty);
            return 0;
        case 9:
            if (e != nullptr) e->flags = static_cast<int16_t>(e->flags & ~kFaulty);
            return 0;
        case 10: return e != nullptr ? e->flags : 0;
        case 11: return e != nullptr ? 0 : -1;
        case 30:
            try {
                for (const Entry& x : list()) {
                    kanal::protocol("...NETZ   " + bits(x.flags) + kanal::integer(x.number, 5));
                }
                const kanal::LabelSettings& l = kanal::label_settings();
                const int16_t both = KZ_INT(int16_t{40}, int16_t{0});
                const std::pair<const char*, int16_t> words[] = {{"...KFLAG  ", static_cast<int16_t>(both & 0xFF)},
                                                                 {"...HALT1  ", l.pipe},
                                                                 {"...HALT2  ", l.pipe2},
                                                                 {"...SOHL1  ", l.start},
                                                                 {"...NUMM1  ", l.numbers},
                                                                 {"...SCHA1  ", l.manhole}};
                for (const auto& [label, word] : words) kanal::protocol(label + bits(word));
                return 0;
            } catch (const std::bad_alloc&) {
                return -1;  // the dump is cut short
            }
        case 31: kanal::draw_options().single_colour = true; return 0;
        case 32: kanal::draw_options().single_colour = false; return 0;
        default: return 0;
    }
}
