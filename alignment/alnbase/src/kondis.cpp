// The construction display list. The element headers are kept in slot order
// (the order of creation; a header with number 0 is a free slot) and the
// element data by element number with their display flags, both in memory
// only: the list starts empty with every program run and is never written
// to disk. Numbers of deleted elements come back only when the list has
// been emptied. Drawing, coincidence and repaint rules are in kondraw.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "kondis_internal.h"
#include "velk/le.h"

namespace alnbase::kon {

namespace {
// Slots and records are tied together only by the element number: a slot's header carries it, and
// the records vector is indexed by it, so entry 0 of records never belongs to an element. Slots
// may shift when the list is squeezed; numbers stay with their element.
Store g_store;
Settings g_settings;
}  // namespace

Store& store() { return g_store; }
Settings& settings() { return g_settings; }

// The low 15 bits of the first word are the number and the top bit marks an external element, so
// 0x8003 is external element 3. The mask must stay, or external elements would read as negative
// numbers.
int16_t number_of(const Head& h) { return static_cast<int16_t>(velk::get_le16(h.data()) & 0x7fff); }
bool is_external(const Head& h) { return (velk::get_le16(h.data()) & 0x8000) != 0; }
// In an external header bytes 10 to 13 hold the routine value, so bit 0x40 there means nothing;
// that is why the external test comes first.
bool is_point(const Head& h) { return !is_external(h) && (h[10] & 0x40) != 0; }
bool is_connected(const Head& h) { return is_point(h) && (h[10] & 0x80) != 0; }
int16_t group_of(const Head& h) { return velk::get_i16(&h[2]); }
int16_t colour1_of(const Head& h) { return velk::get_i16(&h[4]); }
// The second colour shares its word with this flag: the top bit is the flag, the lower 15 bits are
// the colour.
bool is_xor(const Head& h) { return (velk::get_le16(&h[6]) & 0x8000) != 0; }
Look look_of(const Head& h) { return {h[8], h[9]}; }

Head head_from(const void* p) {
    Head h{};
    std::memcpy(h.data(), p, h.size());
    return h;
}

// Searches the headers from the front and gives a 1-based slot, or -1. Zero must be refused at the
// start, since it would match the first free slot.
int slot_of_number(int16_t number) {
    if (number <= 0) return -1;
    for (size_t i = 0; i < g_store.slots.size(); ++i)
        if (number_of(g_store.slots[i]) == number) return static_cast<int>(i + 1);
    return -1;
}

// The nearest used slot before `slot` (1-based), 0 when there is none.
int previous_used(int slot) {
    for (int s = slot - 1; s >= 1; --s)
        if (number_of(g_store.slots[static_cast<size_t>(s - 1)]) != 0) return s;
    return 0;
}
int next_used(int slot) {
    for (int s = slot + 1; s <= static_cast<int>(g_store.slots.size()); ++s)
        if (number_of(g_store.slots[static_cast<size_t>(s - 1)]) != 0) return s;
    return 0;
}

// The pointer leads into the records vector, so it holds only until that vector is resized, as
// make_room does. A deleted number gives nullptr, like one never used, because its entry stays but
// is no longer marked used.
Record* record_of(int16_t number) {
    if (number <= 0 || static_cast<size_t>(number) >= g_store.records.size()) return nullptr;
    Record& r = g_store.records[static_cast<size_t>(number)];
    return r.used ? &r : nullptr;
}

// Setting highest to 0 makes numbering start at 1 again, the one way numbers are reused. The
// settings, the depth and the two continuation positions are left alone; kon_reset sets those
// back.
void close_store() {
    g_store.open = false;
    g_store.slots.clear();
    g_store.records.clear();
    g_store.highest = 0;
    g_store.pos = 0;
}

}  // namespace alnbase::kon

using namespace alnbase::kon;

namespace alnbase {
// Flags are an unsigned byte, so -1 cannot be confused with a real value.
int kon_flags(int16_t number) {
    const Record* r = record_of(number);
    return r != nullptr ? r->flags : -1;
}
int kon_points_at(double e, double n) {
    int found = 0;
    for (const Head& h : store().slots) {
        if (number_of(h) == 0 || !is_point(h)) continue;
        const Record* r = record_of(number_of(h));
        if (r == nullptr || r->data.size() < 16) continue;
        // The tolerance applies to each axis by itself and not to the distance, and a difference
        // of exactly 1e-6 no longer counts.
        if (std::fabs(velk::get_f64(r->data.data()) - e) < 1e-6 &&
            std::fabs(velk::get_f64(r->data.data() + 8) - n) < 1e-6)
            ++found;
    }
    return found;
}
void kon_reset() {
    close_store();
    settings() = Settings{};
    store().depth = 0;
    store().pkt_pos = 0;
    store().ext_pos = 0;
}
}  // namespace alnbase

// Derives the data length from bytes 10 to 13 of the header alone. It gives 0 for an external
// element, whose length only its creator knows, and -1 for a kind it does not recognise, which
// add() turns into a refusal.
int32_t KON_LEN(const void* header) {
    const Head h = head_from(header);
    if (is_external(h)) return 0;
    const uint8_t kind = h[10];
    if ((kind & 0x40) != 0) {
        // Bits 0x40 and 0x80 are masked off, so a connected point has the same length as a free
        // one: 0xC3 and 0x43 both give symbol 3 and 16 bytes.
        const int symbol = kind & 0x3f;
        if (symbol >= 1 && symbol <= 3) return 16;
        if (symbol != 0) return -1;
        if (velk::get_i16(&h[12]) == 0) return 16;
        // A point with a symbol number in bytes 12 and 13 keeps position, cosine and sine (16 + 8
        // = 24 bytes). When the size byte is 0, two floats with its own sizes follow, which makes
        // 32.
        return h[11] != 0 ? 24 : 32;
    }
    switch (kind) {
        case 0: return 6;
        case 1: return 32;
        case 2: return 28;
        default: return -1;
    }
}

// Fills in group, colours, width and style from the current settings and leaves the number and
// bytes 10 to 13 at zero. The whole header is overwritten, so callers must set the kind and the
// external bit afterwards.
void KON_KPF(void* header) {
    Head h{};
    const Settings& s = settings();
    velk::put_le16(&h[2], static_cast<uint16_t>(s.group));
    velk::put_le16(&h[4], static_cast<uint16_t>(s.colour1));
    velk::put_le16(&h[6], static_cast<uint16_t>(s.colour2));
    h[8] = static_cast<uint8_t>(s.width);
    h[9] = static_cast<uint8_t>(s.style);
    std::memcpy(header, h.data(), h.size());
}

int16_t KON_GRUPP(const int16_t& group) {
    const int16_t old = settings().group;
    settings().group = group;
    return old;
}
int16_t KON_GRUPPEN(const int16_t& group) { return KON_GRUPP(group); }

// Hands out the stored group number and moves on to the next one. After 32767 it goes on at -32768
// and counts up; the step from -1 would land on 0, which is skipped in favour of 1.
int16_t KON_FRGRNR() {
    int16_t& next = settings().next_group;
    const int16_t r = next;
    next = next == 32767 ? int16_t{-32768} : static_cast<int16_t>(next + 1);
    if (next == 0) next = 1;
    return r;
}

// Outside, a negative second colour stands for the flag bit plus a colour; inside, the bit is
// stored. The extra 1 keeps colour 0 with the flag apart from plain 0: 0x8000 is passed as -1 and
// 0x8005 as -6, and -6 is stored as 0x8005 again.
void KON_FARBEN(const int16_t& mode, int16_t& colour1, int16_t& colour2) {
    Settings& s = settings();
    if (mode == 0) {
        colour1 = s.colour1;
        const uint16_t c2 = static_cast<uint16_t>(s.colour2);
        colour2 =
            (c2 & 0x8000) != 0 ? static_cast<int16_t>(-static_cast<int>(c2 & 0x7fff) - 1) : static_cast<int16_t>(c2);
    } else if (mode == 1) {
        s.colour1 = colour1;
        s.colour2 = colour2 < 0 ? static_cast<int16_t>(0x8000 | ((-colour2 - 1) & 0x7fff)) : colour2;
    }
}

void KON_GRATTR(const int16_t& mode, int16_t& width, int16_t& style) {
    Settings& s = settings();
    if (mode == 0) {
        width = s.width;
        style = s.style;
    } else if (mode == 1) {
        // A negative value leaves that attribute as it is, so width and style can be set
        // separately.
        if (width >= 0) s.width = width;
        if (style >= 0) s.style = style;
    }
}

int16_t KON_STEUER(const int16_t& control) {
    const int16_t old = settings().control;
    settings().control = control;
    return old;
}

// Modes 1 and 2 read the first and the next used slot, 4 and 3 the last and the previous one, and
// 0 a given slot even when it is free. Mode 5 looks up a number without moving the position, 64
// sets the position, and -1 tells which slot and number a new element would get. The result is a
// slot, or a negative status.
int16_t KON_LES(const int16_t& mode, int16_t& n, void* header) {
    Store& st = store();
    auto fail = [&](int16_t status) {
        // In modes 5 and 64 the caller's n is pure input and survives a failure; in the others it
        // receives the status.
        if (mode != 5 && mode != 64) n = status;
        return status;
    };
    if (!st.open) return fail(-9);
    const int count = static_cast<int>(st.slots.size());
    auto give = [&](int slot) {
        const Head& h = st.slots[static_cast<size_t>(slot - 1)];
        if (header != nullptr) std::memcpy(header, h.data(), h.size());
        n = number_of(h);
        // The position is kept as a byte offset just behind the header read. After slot 3 it is 3
        // * kHeadLen, so mode 2 goes on at slot 4 and mode 3 at slot 2.
        st.pos = slot * kHeadLen;
        return static_cast<int16_t>(slot);
    };
    switch (mode) {
        case 0:
            if (n < 1 || n > count) return fail(-2);
            return give(n);
        case 1:
        case 2: {
            int slot = mode == 1 ? 1 : st.pos / kHeadLen + 1;
            for (; slot <= count; ++slot)
                if (number_of(st.slots[static_cast<size_t>(slot - 1)]) != 0) return give(slot);
            st.pos = count * kHeadLen;
            return fail(-2);
        }
        case 3:
        case 4: {
            int slot = mode == 4 ? count : st.pos / kHeadLen - 1;
            for (; slot >= 1; --slot)
                if (number_of(st.slots[static_cast<size_t>(slot - 1)]) != 0) return give(slot);
            st.pos = 0;
            return fail(-2);
        }
        case 5: {
            const int slot = slot_of_number(n);
            return slot > 0 ? static_cast<int16_t>(slot) : int16_t{-2};
        }
        case 64: st.pos = std::max(0, static_cast<int>(n)) * kHeadLen; return n;
        case -1:
            // Free slots in the middle are not offered: a new element goes behind the last slot,
            // which keeps slot order equal to creation order. Nothing is reserved here, and both
            // limits keep slot and number within int16_t.
            if (st.highest >= 32767 || count >= 32767) return fail(-2);
            n = static_cast<int16_t>(st.highest + 1);
            return static_cast<int16_t>(count + 1);
        default: return fail(-2);
    }
}

namespace {

// The room a new element in `slot` with `number` needs, taken before the
// list is changed: a refusal (std::bad_alloc) leaves it as it was, and
// insert_at then allocates nothing.
void make_room(int slot, int16_t number) {
    Store& st = store();
    if (slot > static_cast<int>(st.slots.size())) st.slots.reserve(static_cast<size_t>(slot));
    // Entries added here are still unused, so record_of keeps returning nullptr for them until
    // insert_at fills one. Number 7 needs 8 entries, as index 0 is counted too.
    if (st.records.size() <= static_cast<size_t>(number)) st.records.resize(static_cast<size_t>(number) + 1);
}

// Writes a new element (or a replacement with another figure) in `slot`:
// display flags, record, header; draws it. make_room came first.
void insert_at(int slot, Head& h, std::vector<uint8_t>&& data, int16_t number, bool draw) {
    Store& st = store();
    // The external bit set by the caller is kept and only the number is written under it. As h is
    // a reference, the caller sees the final header.
    velk::put_le16(h.data(), static_cast<uint16_t>((velk::get_le16(h.data()) & 0x8000) | (number & 0x7fff)));
    if (slot > static_cast<int>(st.slots.size())) st.slots.resize(static_cast<size_t>(slot));
    st.slots[static_cast<size_t>(slot - 1)] = h;
    uint8_t flags = 0;
    int16_t ca = -1, cb = -1;
    Look la{}, lb{};
    const int16_t len = static_cast<int16_t>(data.size());
    const int16_t s16 = static_cast<int16_t>(slot);
    KON_FLG(int16_t{1}, s16, h.data(), data.data(), len, flags, ca, cb, &la, &lb);
    st.slots[static_cast<size_t>(slot - 1)] = h;  // the connected bit may have gone
    Record& r = st.records[static_cast<size_t>(number)];
    r = Record{std::move(data), flags, true};
    if (number > st.highest) st.highest = number;
    if (draw) KON_UZE(int16_t{1}, s16, h.data(), r.data.data(), len, flags, ca, cb, &la, &lb);
}

// Removes the element in `slot` from the screen and the coincidence
// bookkeeping (its record stays). Returns the slot of a point connected to
// it that follows it, 0 when none, -1 when that point was cut off.
int take_out(int slot, bool deleting, bool draw) {
    Store& st = store();
    Head h = st.slots[static_cast<size_t>(slot - 1)];
    const int16_t number = number_of(h);
    Record* r = record_of(number);
    if (r == nullptr) return 0;
    const int16_t len = static_cast<int16_t>(r->data.size());
    const int16_t s16 = static_cast<int16_t>(slot);
    int16_t ca = -1, cb = -1;
    Look la{}, lb{};
    // KON_FLG works on a copy of the flags, and the record is fetched anew after the call before
    // the result is written back.
    uint8_t flags = r->flags;
    KON_FLG(int16_t{0}, s16, h.data(), r->data.data(), len, flags, ca, cb, &la, &lb);
    r = record_of(number);
    r->flags = flags;
    if (draw) KON_UZE(int16_t{0}, s16, h.data(), r->data.data(), len, flags, ca, cb, &la, &lb);
    if (!is_point(h)) return 0;
    // Free slots are passed over, because a connected point hangs on the used element before it,
    // however many deleted ones lie between.
    const int next = next_used(slot);
    if (next == 0) return 0;
    Head& nh = st.slots[static_cast<size_t>(next - 1)];
    if (!is_connected(nh)) return 0;
    Record* nr = record_of(number_of(nh));
    if (nr == nullptr) return 0;
    // Its connecting line goes; one below that shares it takes it over
    // (only the connection's flags take part: its figure stays).
    const int16_t next16 = static_cast<int16_t>(next), next_len = static_cast<int16_t>(nr->data.size());
    uint8_t connection = static_cast<uint8_t>(nr->flags & (1 | 4));
    int16_t na = -1, nb = -1;
    Look nla{}, nlb{};
    KON_FLG(int16_t{0}, next16, nh.data(), nr->data.data(), next_len, connection, na, nb, &nla, &nlb);
    nr = record_of(number_of(nh));
    if (draw) {
        // Bit 2 is set for this call only, to keep the point's own figure out of the drawing; bits
        // 1 and 4 are those of the connection.
        const uint8_t left = static_cast<uint8_t>(connection | 2);
        KON_UZE(int16_t{0}, next16, nh.data(), nr->data.data(), next_len, left, int16_t{-1}, nb, &nla, &nlb);
    }
    // Until renew_connection has run, the follower counts as having no visible line. The figure's
    // bit 2 is not touched: flags 6 become 3.
    nr->flags = static_cast<uint8_t>((nr->flags | 1) & ~4);
    // With A, B, C in a chain, deleting B leaves C connected, and it is joined to A later.
    // Deleting A, which starts the chain, leaves B nothing to join, so B loses its connected bit;
    // otherwise it would attach itself to whatever element comes before A.
    if (deleting && !is_connected(h)) {
        nh[10] = static_cast<uint8_t>(nh[10] & 0x7f);
        nr->flags = static_cast<uint8_t>((nr->flags | 1) & ~4);
        return -1;
    }
    return next;
}

// The connection of the point in `slot` drawn anew from the element now
// before it.
void renew_connection(int slot, bool draw) {
    Store& st = store();
    Head& h = st.slots[static_cast<size_t>(slot - 1)];
    Record* r = record_of(number_of(h));
    if (r == nullptr) return;
    double e = 0, n = 0;
    const int16_t s16 = static_cast<int16_t>(slot);
    if (KON_VBP(s16, h.data(), e, n) != 0) {
        // The new line is matched as a new element's connection would be
        // (its figure takes no part): a higher one drawing it hides ours,
        // else ours takes over from a lower one, in its colour and look.
        const int16_t len = static_cast<int16_t>(r->data.size());
        // Bit 2 is preset so that the match is made for the connection alone; only bits 1 and 4 of
        // the result are taken over.
        uint8_t flags = 2;
        int16_t figure_colour = -1, colour = -1;
        Look figure_look{}, look{};
        match_new(slot, h, r->data.data(), len, e, n, flags, figure_colour, colour, figure_look, look);
        flags = static_cast<uint8_t>(flags & (1 | 4));
        if ((flags & 1) != 0) {
            colour = -1;  // hidden: nothing of another element to draw in
            look = {};
        }
        r = record_of(number_of(h));
        // The figure's bits stay as stored: flags 3 with a match result of 0 become 2, a visible
        // line with the figure still hidden.
        r->flags = static_cast<uint8_t>((r->flags & ~(1 | 4)) | flags);
        if (draw) {
            const uint8_t left = static_cast<uint8_t>(flags | 2);
            Look none{};
            KON_UZE(int16_t{1}, s16, h.data(), r->data.data(), len, left, int16_t{-1}, colour, &none, &look);
        }
    } else {
        // There is no element to connect to, so the line is marked hidden and not drawn.
        r->flags = static_cast<uint8_t>((r->flags | 1) & ~4);
    }
}

void delete_slot(int slot, bool draw, int16_t& status) {
    Store& st = store();
    if (slot < 1 || slot > static_cast<int>(st.slots.size()) ||
        number_of(st.slots[static_cast<size_t>(slot - 1)]) == 0) {
        status = -2;
        return;
    }
    // This must come before the clearing below, since it still needs the header and the record of
    // the element.
    const int next = take_out(slot, true, draw);
    Head& h = st.slots[static_cast<size_t>(slot - 1)];
    if (Record* gone = record_of(number_of(h))) *gone = Record{};
    // Writing 0 frees the slot and removes the external bit as well. Other slots keep their place;
    // only a free slot at the very end is dropped at once.
    velk::put_le16(h.data(), 0);
    if (slot == static_cast<int>(st.slots.size())) st.slots.pop_back();
    // Done only after the slot is free, so that the follower is joined to the element before the
    // deleted one and not to the deleted one itself.
    if (next > 0) renew_connection(next, draw);
    status = 0;
}

}  // namespace

namespace {

// The units digit of the mode is the action: 0 adds, 1 replaces, 2 deletes; a tens digit of 1 does
// the same without drawing, so 11 replaces unseen. The status is 1 for a bad mode, -9 for a closed
// list, -3 for bad data and -2 for a missing element or exhausted numbers.
void write_element(const int16_t mode, int16_t& n, void* header, const void* data, const int16_t length,
                   int16_t& status) {
    const int tens = mode / 10, units = mode % 10;
    if (mode < 0 || tens > 1 || units > 2) {
        status = 1;
        return;
    }
    Store& st = store();
    // Each way out that can follow a change puts the read position back, so a caller stepping
    // through the list with KON_LES can write in between.
    const int32_t saved_pos = st.pos;
    const bool draw = tens == 0;
    if (units == 2) {
        if (!st.open) {
            status = -9;
            return;
        }
        delete_slot(n, draw, status);
        st.pos = saved_pos;
        return;
    }
    if (length < 0 || (length > 0 && data == nullptr)) {
        status = -3;
        return;
    }
    Head h = head_from(header);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied before the list is opened or changed, so running out of memory here costs nothing.
    std::vector<uint8_t> d(bytes, bytes + length);
    st.open = true;
    // A replacement whose number is not in the list falls through to the adding branch below and
    // gets a fresh number, not the one asked for; n returns it.
    int slot = units == 1 ? slot_of_number(n) : -1;
    if (slot > 0) {
        Head& old = st.slots[static_cast<size_t>(slot - 1)];
        Record* r = record_of(n);
        // The figure is the same when the data and bytes 10 to 13 (kind, size and symbol, or the
        // routine) agree. Then only attributes differ, and the header can be exchanged in place
        // without renewing the flags.
        const bool same_figure =
            r != nullptr && r->data == d && is_external(old) == is_external(h) && std::memcmp(&old[10], &h[10], 4) == 0;
        if (same_figure) {
            const Head before = old;
            velk::put_le16(h.data(), static_cast<uint16_t>((velk::get_le16(old.data()) & 0x8000) | (n & 0x7fff)));
            old = h;
            // A change of group or second colour alone is stored without redrawing. The old colour
            // and look are passed along because the header in the list already holds the new ones.
            if (draw && (colour1_of(before) != colour1_of(h) || look_of(before) != look_of(h))) {
                const Look lb = look_of(before);
                KON_UZE(int16_t{1}, static_cast<int16_t>(slot), old.data(), r->data.data(),
                        static_cast<int16_t>(r->data.size()), r->flags, colour1_of(before), colour1_of(before), &lb,
                        &lb);
            }
            std::memcpy(header, old.data(), old.size());
            st.pos = saved_pos;
            status = 0;
            return;
        }
        // The order matters: memory first, while a refusal can still leave the list whole, then
        // the old figure out, the new one in under the same slot and number, and last the
        // connection of the following point, whose starting position may have moved.
        make_room(slot, n);
        const int next = take_out(slot, false, draw);
        insert_at(slot, h, std::move(d), n, draw);
        if (next > 0) renew_connection(next, draw);
        std::memcpy(header, h.data(), h.size());
        st.pos = saved_pos;
        status = 0;
        return;
    }
    int16_t number = 0;
    const int16_t free_slot = KON_LES(int16_t{-1}, number, nullptr);
    if (free_slot < 0) {
        // The list can be empty here and yet out of numbers, when its elements were deleted one by
        // one through mode 2. Closing it restarts the numbering, so this call fails but the next
        // one can succeed.
        if (st.slots.empty()) close_store();
        st.pos = saved_pos;
        status = -2;
        return;
    }
    make_room(free_slot, number);
    insert_at(free_slot, h, std::move(d), number, draw);
    n = number;
    std::memcpy(header, h.data(), h.size());
    st.pos = saved_pos;
    status = 0;
}

}  // namespace

// Turns a memory refusal into a status, so callers such as KON_GPKT can rely on getting control
// back. Deletion through this entry leaves free slots behind; KON_LOSCH also squeezes them out.
void KON_SHR(const int16_t& mode, int16_t& n, void* header, const void* data, const int16_t& length, int16_t& status) {
    Store& st = store();
    const int32_t saved_pos = st.pos;
    try {
        write_element(mode, n, header, data, length, status);
    } catch (const std::bad_alloc&) {
        // Refused memory, before the list was changed: the storage kernel's
        // status of a page that cannot be had, the list as it was.
        if (st.slots.empty()) close_store();
        st.pos = saved_pos;
        status = -249;
    }
}

namespace {

// Squeezes free slots out between the lowest and the highest slot freed.
void compact(int lowest, int highest) {
    Store& st = store();
    if (lowest <= 0) return;
    // delete_slot may already have dropped slots from the end, so the highest freed slot can lie
    // beyond the present size.
    highest = std::min(highest, static_cast<int>(st.slots.size()));
    // In place: the deletion is done, and squeezing it must not need memory.
    size_t out = 0;
    for (int s = 1; s <= static_cast<int>(st.slots.size()); ++s) {
        const Head& h = st.slots[static_cast<size_t>(s - 1)];
        if (s >= lowest && s <= highest && number_of(h) == 0) continue;
        if (out != static_cast<size_t>(s - 1)) st.slots[out] = h;
        ++out;
    }
    st.slots.resize(out);
}

void close_when_empty() {
    Store& st = store();
    for (const Head& h : st.slots)
        if (number_of(h) != 0) return;
    close_store();
}

}  // namespace

// The units digit chooses one element by number (1), a whole group (2) or everything (3); a tens
// digit of 1 leaves the screen alone. In mode 2 the number is a group, and a group without
// elements still gives 0.
int16_t KON_LOSCH(const int16_t& mode, const int16_t& number) {
    const int tens = (mode / 10) % 10, units = mode % 10;
    Store& st = store();
    if (!st.open) return -9;
    const bool draw = tens != 1;
    int lowest = 0, highest = 0;
    int16_t status = 0;
    if (units == 1) {
        const int slot = slot_of_number(number);
        if (slot < 0) return -2;
        delete_slot(slot, draw, status);
        lowest = highest = slot;
    } else if (units == 2) {
        int16_t on = 1;
        // The loop below has no exit of its own, so the matching call with -1 follows however the
        // deletion goes.
        GR_POLMOD(on);
        bool erase = draw;
        int deleted = 0;
        // Going backwards keeps the slots still to be visited in place, since a deletion can only
        // drop the last slot. In a chain lying within the group the follower is already gone, so
        // its line need not be drawn anew each time.
        for (int s = static_cast<int>(st.slots.size()); s >= 1; --s) {
            if (s > static_cast<int>(st.slots.size())) continue;
            const Head& h = st.slots[static_cast<size_t>(s - 1)];
            if (number_of(h) == 0 || group_of(h) != number) continue;
            // After each ten deletions CAT_STOP is asked, and a nonzero answer ends only the
            // erasing on the screen. The tenth element and those after it are still deleted, so
            // the group never remains half in the list.
            if (erase && ++deleted % 10 == 0 && CAT_STOP(int16_t{0}) != 0) erase = false;
            int16_t st16 = 0;
            delete_slot(s, erase, st16);
            lowest = lowest == 0 ? s : std::min(lowest, s);
            highest = std::max(highest, s);
        }
        int16_t off = -1;
        GR_POLMOD(off);
    } else if (units == 3) {
        // The call has to come before the list is closed, while the elements still exist.
        if (draw) KON_AZE(int16_t{0});
        close_store();
        return 0;
    } else {
        return -2;
    }
    compact(lowest, highest);
    close_when_empty();
    return status;
}

namespace {

// A positive number replaces, anything else adds; both draw. The length comes from the header, so
// the data must hold at least what KON_LEN gives. The result is the element number, or a negative
// value on failure: a positive status is negated so that it cannot pass for a number.
int16_t add(const int16_t& number, Head& h, const void* data, int16_t bad_length_result) {
    const int32_t len = KON_LEN(h.data());
    if (len < 0 || len > 32767) return bad_length_result;
    int16_t n = number > 0 ? number : int16_t{0};
    int16_t status = 0;
    const int16_t mode = number > 0 ? int16_t{1} : int16_t{0};
    KON_SHR(mode, n, h.data(), data, static_cast<int16_t>(len), status);
    return status != 0 ? static_cast<int16_t>(status > 0 ? -status : status) : n;
}

Head current_head(uint8_t kind, uint8_t size, int16_t symbol) {
    Head h{};
    KON_KPF(h.data());
    h[10] = kind;
    h[11] = size;
    velk::put_le16(&h[12], static_cast<uint16_t>(symbol));
    return h;
}

}  // namespace

int16_t KON_LINIE(const int16_t& number, const double& e1, const double& n1, const double& e2, const double& n2) {
    Head h = current_head(1, 0, 0);
    uint8_t d[32];
    velk::put_f64(d, e1);
    velk::put_f64(d + 8, n1);
    velk::put_f64(d + 16, e2);
    velk::put_f64(d + 24, n2);
    return add(number, h, d, -3);
}

// Two doubles and three floats, 16 + 12 = 28 bytes, the length KON_LEN gives for kind 2.
int16_t KON_BOGEN(const int16_t& number, const double& e, const double& n, const float& radius, const float& start,
                  const float& end) {
    Head h = current_head(2, 0, 0);
    uint8_t d[28];
    velk::put_f64(d, e);
    velk::put_f64(d + 8, n);
    velk::put_f32(d + 16, radius);
    velk::put_f32(d + 20, start);
    velk::put_f32(d + 24, end);
    return add(number, h, d, -3);
}

int16_t KON_PUNKT(const int16_t& number, const int16_t& symbol, const int8_t& size, const uint8_t& connected,
                  const double& e, const double& n) {
    if (symbol < 0 || symbol > 3) return 0;
    // Without a positive size the symbol is dropped and a bare point remains. Symbol 3 with size
    // 16 and a connection gives kind 0x40 + 3 + 0x80 = 0xC3. Bytes 12 and 13 stay 0, which makes
    // it a plain point for KON_LESPKT.
    const int sym = size <= 0 ? 0 : symbol;
    const uint8_t kind = static_cast<uint8_t>(0x40 | sym | (connected != 0 ? 0x80 : 0));
    Head h = current_head(kind, static_cast<uint8_t>(size > 0 ? size : 0), 0);
    uint8_t d[16];
    velk::put_f64(d, e);
    velk::put_f64(d + 8, n);
    return add(number, h, d, 0);
}

int16_t KON_GPKT(const int16_t& number, const int16_t& symbol, const int8_t& size, const uint8_t& connected,
                 const double& e, const double& n) {
    Settings& s = settings();
    const int16_t c1 = s.colour1, c2 = s.colour2;
    // The new header takes its colours from the settings, so they are exchanged for this one call
    // and put back after it. 0x8000 is colour 0 with the flag bit set.
    s.colour1 = 6;
    s.colour2 = static_cast<int16_t>(0x8000);
    const int16_t r = KON_PUNKT(number, symbol, size, connected, e, n);
    s.colour1 = c1;
    s.colour2 = c2;
    return r;
}

int16_t KON_KREUZ(const int16_t& number, const uint8_t& connected, const double& e, const double& n) {
    return KON_GPKT(number, int16_t{3}, int8_t{16}, connected, e, n);
}

int16_t KON_SYMBOL(const int16_t& number, const int16_t& symbol, const int8_t& size, const uint8_t& connected,
                   const double& e, const double& n, const float& cosine, const float& sine, const float& size_e,
                   const float& size_n) {
    if (size < 0) return KON_PUNKT(number, int16_t{0}, int8_t{0}, connected, e, n);
    // Symbol number 0 has to be refused because a zero in bytes 12 and 13 marks a plain point, and
    // KON_LEN would then keep the position only.
    if (symbol < 1 || symbol > 9999) return 0;
    const uint8_t kind = static_cast<uint8_t>(0x40 | (connected != 0 ? 0x80 : 0));
    Head h = current_head(kind, static_cast<uint8_t>(size), symbol);
    uint8_t d[32];
    velk::put_f64(d, e);
    velk::put_f64(d + 8, n);
    velk::put_f32(d + 16, cosine);
    velk::put_f32(d + 20, sine);
    // These two floats are stored only when size is 0; with a positive size KON_LEN gives 24 and
    // the data ends after the sine.
    velk::put_f32(d + 24, size_e);
    velk::put_f32(d + 28, size_n);
    return add(number, h, d, -3);
}

// The object number goes into bytes 12 and 13 of a header of kind 0, and the two values make up
// its 6 bytes of data.
int16_t KON_OBJEKT(const int16_t& number, const int16_t& object, const int32_t& value32, const int16_t& value16) {
    if (object <= 0) return 0;
    Head h = current_head(0, 0, object);
    uint8_t d[6];
    velk::put_le32(d, static_cast<uint32_t>(value32));
    velk::put_le16(d + 4, static_cast<uint16_t>(value16));
    return add(number, h, d, -3);
}

// With a routine other than 0 the element is added or replaced as usual. With routine 0 only the
// data of an existing external element is exchanged; the header and flags stay and nothing is
// drawn.
int16_t KON_EXTERN(const int16_t& number, const int32_t& routine, const void* data, const int16_t& length) {
    if (length < 0) return -3;
    if (routine != 0) {
        if (number < 0) return -1;
        Head h{};
        KON_KPF(h.data());
        // Only the external bit is set here; the number is filled in beneath it when the element
        // is written.
        velk::put_le16(h.data(), 0x8000);
        velk::put_le32(&h[10], static_cast<uint32_t>(routine));
        int16_t n = number;
        int16_t status = 0;
        KON_SHR(number > 0 ? int16_t{1} : int16_t{0}, n, h.data(), data, length, status);
        return status != 0 ? static_cast<int16_t>(status > 0 ? -status : status) : n;
    }
    if (number <= 0) return -2;
    int16_t n = number;
    const int16_t slot = KON_LES(int16_t{5}, n, nullptr);
    if (slot < 0) return slot;
    const Head& h = store().slots[static_cast<size_t>(slot - 1)];
    if (!is_external(h)) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    record_of(number)->data.assign(p, p + length);
    return number;
}

// Mode 0 reads the element with the given number; modes 1 and 2 take number as a group and read
// its first and next external element. The search has its own position, so it does not disturb
// KON_LES or KON_LESPKT.
int16_t KON_LESEXT(const int16_t& mode, const int16_t& number, int32_t& routine, void* data, const int16_t& capacity,
                   int16_t& length) {
    Store& st = store();
    if (!st.open) return -9;
    auto fits = [&](const Head& h) {
        if (!is_external(h)) return false;
        const int32_t r = velk::get_i32(&h[10]);
        // Routine 0 accepts any routine, but a hit writes the one found back into the argument. A
        // caller going on with mode 2 must set it to 0 again, or the search stays with that
        // routine.
        if (routine != 0 && r != routine) return false;
        const Record* rec = record_of(number_of(h));
        // An element larger than the caller's buffer counts as not matching: mode 0 returns 0 for
        // it, and the group search passes over it.
        return rec != nullptr && static_cast<int>(rec->data.size()) <= capacity;
    };
    auto give = [&](const Head& h) {
        const Record* rec = record_of(number_of(h));
        routine = velk::get_i32(&h[10]);
        length = static_cast<int16_t>(rec->data.size());
        if (length > 0) std::memcpy(data, rec->data.data(), rec->data.size());
        return number_of(h);
    };
    if (mode == 0) {
        const int slot = slot_of_number(number);
        if (slot < 0) return -2;
        const Head& h = st.slots[static_cast<size_t>(slot - 1)];
        return fits(h) ? give(h) : int16_t{0};
    }
    if (mode != 1 && mode != 2) return -2;
    int slot = mode == 1 ? 1 : st.ext_pos + 1;
    for (; slot <= static_cast<int>(st.slots.size()); ++slot) {
        const Head& h = st.slots[static_cast<size_t>(slot - 1)];
        if (number_of(h) == 0 || group_of(h) != number || !fits(h)) continue;
        st.ext_pos = slot;
        return give(h);
    }
    // The position is left at the end, so another mode 2 finds nothing until elements have been
    // added behind it.
    st.ext_pos = static_cast<int>(st.slots.size());
    return -2;
}

namespace {

// Points from KON_PUNKT pass, with or without one of the symbols 1 to 3; those with a symbol
// number from KON_SYMBOL do not.
bool plain_point(const Head& h) { return is_point(h) && velk::get_i16(&h[12]) == 0; }

// The record must hold at least 16 bytes; the length is not checked here.
void point_at(const Record& r, double& e, double& n) {
    e = velk::get_f64(r.data.data());
    n = velk::get_f64(r.data.data() + 8);
}

// A point element's position and, unless without neighbours, the start of
// its connection and the point of a following element connected to it.
void point_with_neighbours(int slot, bool neighbours, double& e, double& n, double& pe, double& pn, double& ne,
                           double& nn) {
    Store& st = store();
    const Head& h = st.slots[static_cast<size_t>(slot - 1)];
    point_at(*record_of(number_of(h)), e, n);
    if (!neighbours) return;
    // Both neighbours start out as the point itself, so a caller recognises a missing one by its
    // position being equal to the point's.
    pe = e, pn = n, ne = e, nn = n;
    double ce = 0, cn = 0;
    const int32_t saved = st.pos;
    if (KON_VBP(static_cast<int16_t>(slot), h.data(), ce, cn) != 0) pe = ce, pn = cn;
    const int next = next_used(slot);
    if (next > 0) {
        const Head& nh = st.slots[static_cast<size_t>(next - 1)];
        // The following element counts only if its connection starts at exactly this point,
        // compared without tolerance.
        if (KON_VBP(static_cast<int16_t>(next), nh.data(), ce, cn) != 0 && ce == e && cn == n)
            point_at(*record_of(number_of(nh)), ne, nn);
    }
    st.pos = saved;
}

}  // namespace

// The units digit reads by number (0) or the first (1) and next (2) plain point of a group; a tens
// digit of 1 leaves out the neighbours, whose arguments then stay unchanged. It returns the
// element number, 0 if the numbered element is not a plain point, or -2 if nothing is found.
int16_t KON_LESPKT(const int16_t& mode, const int16_t& number, double& e, double& n, double& prev_e, double& prev_n,
                   double& next_e, double& next_n) {
    Store& st = store();
    if (!st.open) return -9;
    const int units = mode % 10;
    const bool neighbours = (mode / 10) % 10 != 1;
    if (units == 0) {
        const int slot = slot_of_number(number);
        if (slot < 0) return -2;
        if (!plain_point(st.slots[static_cast<size_t>(slot - 1)])) return 0;
        point_with_neighbours(slot, neighbours, e, n, prev_e, prev_n, next_e, next_n);
        return number;
    }
    if (units != 1 && units != 2) return -2;
    int slot = units == 1 ? 1 : st.pkt_pos + 1;
    for (; slot <= static_cast<int>(st.slots.size()); ++slot) {
        const Head& h = st.slots[static_cast<size_t>(slot - 1)];
        if (number_of(h) == 0 || group_of(h) != number || !plain_point(h)) continue;
        st.pkt_pos = slot;
        point_with_neighbours(slot, neighbours, e, n, prev_e, prev_n, next_e, next_n);
        return number_of(h);
    }
    st.pkt_pos = static_cast<int>(st.slots.size());
    return -2;
}

// On entry e and n are the place to search from; on success they are overwritten with the point
// found. With no plain point in the group, or a closed list, the result is 0 and the arguments are
// left alone.
int16_t KON_SUCPKT(const int16_t& group, double& e, double& n, double& prev_e, double& prev_n, double& next_e,
                   double& next_n) {
    Store& st = store();
    if (!st.open) return 0;
    double best = 1.7976931348623151e308;
    int best_slot = 0;
    for (int slot = 1; slot <= static_cast<int>(st.slots.size()); ++slot) {
        const Head& h = st.slots[static_cast<size_t>(slot - 1)];
        if (number_of(h) == 0 || group_of(h) != group || !plain_point(h)) continue;
        double pe = 0, pn = 0;
        point_at(*record_of(number_of(h)), pe, pn);
        const double d = (pe - e) * (pe - e) + (pn - n) * (pn - n);
        // Squared distances are enough for comparing: a point 3 and 4 away counts as 25. As only a
        // smaller value wins, the earliest slot is kept among equally near points.
        if (d < best) {
            best = d;
            best_slot = slot;
        }
    }
    if (best_slot == 0) return 0;
    point_with_neighbours(best_slot, true, e, n, prev_e, prev_n, next_e, next_n);
    return number_of(st.slots[static_cast<size_t>(best_slot - 1)]);
}
