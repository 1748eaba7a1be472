// Lists of a multi-list file: list header, user header and fixed-length
// records in a chain of blocks owned by the list's serial. Every step along
// the chain checks the block number against the file and the block's owner
// word against the serial, and a walk never takes more steps than the file
// has blocks: a damaged chain gives kDamaged.
#include <cstring>
#include <new>

#include "alnbase/mds.h"
#include "internal.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace alnbase {
namespace {

// The file is looked up from its handle at each use and no pointer to it is kept in the list, so
// callers test for null before they touch the file.
MdsFile* file_for(const ListObject& l) { return file_of(l.file); }

// The 32 bytes are the block's link and the list header; the user header follows them. With
// 512-byte blocks, a user header of 20 and records of 40 bytes this gives 460 / 40 = 11 records,
// and the rest stays unused. rec_len must be above zero here and in other_capacity.
int16_t first_capacity(const MdsFile& f, const ListObject& l) {
    return static_cast<int16_t>((f.hdr.block_size - 32 - l.lh.user_len) / l.lh.rec_len);
}
// Later blocks carry only the 16-byte link in front of the records: with the same lengths, 496 /
// 40 = 12.
int16_t other_capacity(const MdsFile& f, const ListObject& l) {
    return static_cast<int16_t>((f.hdr.block_size - 16) / l.lh.rec_len);
}
int16_t capacity(const MdsFile& f, const ListObject& l, int16_t block) {
    return block == l.first_block ? first_capacity(f, l) : other_capacity(f, l);
}

// A link of one of the list's own blocks.
int16_t list_link(const MdsFile& f, const ListObject& l, int16_t block, Link& link) {
    // A failed read is passed on as it is; kDamaged is kept for a link that was read but belongs
    // to another serial.
    if (const int16_t st = read_link(f, block, link); st < 0) return st;
    return link.owner == l.serial ? int16_t{0} : kDamaged;
}

// Six little-endian words fill the first 12 bytes, in the order that decode reads them back; the
// last 4 bytes stay zero.
std::array<uint8_t, 16> encode(const ListHeader& h) {
    std::array<uint8_t, 16> b{};
    const int16_t v[] = {h.user_len, h.rec_len, h.records, h.last_block, h.in_last, h.free_in_last};
    for (int i = 0; i < 6; ++i) velk::put_le16(&b[static_cast<size_t>(2 * i)], static_cast<uint16_t>(v[i]));
    return b;
}

// Takes the words as they are. The values of a header from the file are checked in
// read_list_header, before they reach the list.
ListHeader decode(const uint8_t* b) {
    return ListHeader{velk::get_i16(b),     velk::get_i16(b + 2), velk::get_i16(b + 4),
                      velk::get_i16(b + 6), velk::get_i16(b + 8), velk::get_i16(b + 10)};
}

// Adds an empty block at the end of the chain. Only the links go to the file here: the new
// last_block stays in memory until a caller writes the list header, and in_last, free_in_last and
// records are left for the caller to set.
int16_t append_block(MdsFile& f, ListObject& l) {
    int16_t b = 0;
    if (const int16_t st = alloc_block(f, b); st < 0) return st;
    // Without a first block the list has no chain, so last_block is not looked at and the new
    // block gets 0 as its predecessor.
    const int16_t had = l.first_block > 0 ? l.lh.last_block : int16_t{0};
    // The new block gets its owner and end mark before the old last block points to it, so a walk
    // along the chain does not arrive at a block that has no link of this list yet.
    if (const int16_t st = write_link(f, b, Link{l.serial, 0, had}); st < 0) return st;
    if (had > 0) {
        Link old;
        // The old link is read back and checked for its owner, then only its next field changes;
        // its own predecessor must survive the rewrite.
        if (const int16_t st = list_link(f, l, had, old); st < 0) return st;
        old.next = b;
        if (const int16_t st = write_link(f, had, old); st < 0) return st;
    } else {
        l.first_block = b;
    }
    l.lh.last_block = b;
    return 0;
}

// Writes the list header and, if given, the user header. A list without blocks gets its first one
// here, which is how a list closed without records still has a header in the file.
int16_t write_list_header(ListObject& l, const uint8_t* user) {
    // Mode 0 is a list opened for reading.
    if (l.open_mode == 0) return kRefused;
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    if (l.first_block <= 0) {
        if (const int16_t st = append_block(*f, l); st < 0) return st;
        // A list with zero-length records gets no free slots, which also keeps the division by
        // rec_len away.
        l.lh.free_in_last = l.lh.rec_len > 0 ? first_capacity(*f, l) : int16_t{0};
    }
    const int64_t at = block_offset(*f, l.first_block) + kLinkSize;
    const auto b = encode(l.lh);
    if (const int16_t st = write_bytes(*f, at, b.data(), 16); st < 0) return st;
    // A null user leaves the user header in the file as it was, so the counters can be rewritten
    // on their own.
    if (user != nullptr && l.lh.user_len > 0) return write_bytes(*f, at + 16, user, l.lh.user_len);
    return 0;
}

// Reads the header into a local copy and moves it into the list only after all checks, so a
// damaged header leaves the lengths and counters in memory unchanged. user may be null; otherwise
// it must hold user_len bytes.
int16_t read_list_header(ListObject& l, uint8_t* user) {
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    // A list that was set up but has had no block yet is told apart from a damaged one.
    if (l.first_block <= 0) return kNoListHeader;
    if (l.first_block > f->hdr.blocks) return kDamaged;
    Link link;
    if (const int16_t st = list_link(*f, l, l.first_block, link); st < 0) return st;
    const int64_t at = block_offset(*f, l.first_block) + kLinkSize;
    uint8_t b[16];
    if (const int16_t st = read_bytes(*f, at, b, 16); st < 0) return st;
    const ListHeader h = decode(b);
    // The header must fit the block it describes.
    if (h.user_len < 0 || h.rec_len < 0 || h.records < 0 || h.in_last < 0 || h.free_in_last < 0 ||
        32 + int{h.user_len} > f->hdr.block_size || h.last_block < 1 || h.last_block > f->hdr.blocks)
        return kDamaged;
    // Once the lengths are known, a later read may bring new counters but not other lengths, since
    // record offsets and the amount copied to the caller's buffer depend on them.
    if (l.lengths_known && (h.user_len != l.lh.user_len || h.rec_len != l.lh.rec_len)) return kDamaged;
    l.lh = h;
    l.lengths_known = true;
    if (user != nullptr && h.user_len > 0) return read_bytes(*f, at + 16, user, h.user_len);
    return 0;
}

// Slots count from 1. In the first block the list header and user header come before the records:
// with a user header of 20 and records of 40 bytes, slot 3 starts 16 + 20 + 80 = 116 bytes behind
// the link. In other blocks it starts 80 bytes behind it.
int64_t record_offset(const MdsFile& f, const ListObject& l, int16_t block, int16_t index) {
    int64_t at = block_offset(f, block) + kLinkSize + int64_t{index - 1} * l.lh.rec_len;
    if (block == l.first_block) at += 16 + l.lh.user_len;
    return at;
}

// A positive number overwrites that record in place and leaves the counters alone; zero or less
// appends, and number then returns the new record count. The header is written again after each
// append.
int16_t write_record(ListObject& l, int16_t& number, const uint8_t* rec) {
    // The last digit of the mode tells reading (0) from writing; read_record asks for the
    // opposite, so one list object does not do both.
    if (l.open_mode % 10 == 0) return kRefused;
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    // Overwriting may not go past the end: the list grows only by appending, one record at a time.
    if (number > l.lh.records) return kRefused;
    if (number > 0) {
        const int16_t k1 = first_capacity(*f, l), k = other_capacity(*f, l);
        int16_t block = l.first_block, slot = number;
        if (number > k1) {
            // Finds the block by counting behind the first one. With 11 records in the first block
            // and 12 in the others, record 35 gives m = 24, 2 steps and slot 12; record 36 gives m
            // = 25, 3 steps and slot 1.
            const int m = number - k1;
            int steps = (m + k - 1) / k;
            // A remainder of 0 means the last slot of a full block, as slots count from 1.
            slot = static_cast<int16_t>(m % k == 0 ? k : m % k);
            // The steps come from the stored record count, so they are held against the size of
            // the file before the walk starts.
            if (steps > f->hdr.blocks) return kDamaged;
            while (steps-- > 0) {
                Link link;
                if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
                // The record count promises more blocks than the chain has.
                if (link.next == 0) return kDamaged;
                block = link.next;
            }
        }
        // Without data the call only proves that the record can be reached.
        if (rec == nullptr || l.lh.rec_len <= 0) return 0;
        return write_bytes(*f, record_offset(*f, l, block, slot), rec, l.lh.rec_len);
    }
    // The append needs a new block when the list has none or the last one is full.
    if (l.first_block <= 0 || l.lh.free_in_last <= 0) {
        // This must be noted before append_block, which sets first_block.
        const bool first = l.first_block <= 0;
        if (const int16_t st = append_block(*f, l); st < 0) return st;
        if (first) {
            // The first block has less room than the others, because of the headers in it.
            l.lh.free_in_last = l.lh.rec_len > 0 ? first_capacity(*f, l) : int16_t{0};
            l.lh.records = 0;
        } else {
            l.lh.free_in_last = l.lh.rec_len > 0 ? other_capacity(*f, l) : int16_t{0};
        }
        // in_last counts within the last block only, so it starts again with each new one.
        l.lh.in_last = 0;
    }
    if (rec != nullptr && l.lh.rec_len > 0) {
        // The count is a signed 16-bit word; one more would turn it negative, and read_list_header
        // refuses a negative count.
        if (l.lh.records == 32767) return kRefused;
        // The counters go up first because in_last is then the slot, counted from 1, that the new
        // record is written to.
        l.lh.in_last = static_cast<int16_t>(l.lh.in_last + 1);
        l.lh.records = static_cast<int16_t>(l.lh.records + 1);
        l.lh.free_in_last = static_cast<int16_t>(l.lh.free_in_last - 1);
        if (const int16_t st = write_bytes(*f, record_offset(*f, l, l.lh.last_block, l.lh.in_last), rec, l.lh.rec_len);
            st < 0)
            return st;
    }
    // The record is in its place before the header counts it. With no record given, this still
    // stores the header with any block that was just added.
    const auto b = encode(l.lh);
    if (const int16_t st = write_bytes(*f, block_offset(*f, l.first_block) + kLinkSize, b.data(), 16); st < 0)
        return st;
    number = l.lh.records;
    return 0;
}

// Blocks ahead of the last one count as full, since write_record starts a new block only when the
// last has no free slot.
int16_t records_in(const MdsFile& f, const ListObject& l, int16_t block) {
    return block == l.lh.last_block ? l.lh.in_last : capacity(f, l, block);
}

// Directions: 0 current, 1 first, 2 next, 3 previous, 4 last. The new position is worked out in
// local variables and stored only after the record was read, so a step that fails or meets the end
// leaves the list where it was.
int16_t read_record(ListObject& l, int16_t direction, uint8_t* rec) {
    MdsFile* f = file_for(l);
    if (f == nullptr || l.first_block <= 0 || l.open_mode % 10 != 0) return kRefused;
    // Without a buffer, or with zero-length records, the call succeeds and does not move the
    // position.
    if (rec == nullptr || l.lh.rec_len <= 0) return 0;
    int16_t block = l.cur_block, index = l.cur_index, number = l.cur_record;
    switch (direction) {
        case 0:
            // With no current record yet, direction 0 goes on to the first one.
            if (number > 0) break;
            [[fallthrough]];
        case 1:
            if (l.lh.records <= 0) return kEndOfList;
            block = l.first_block;
            index = 1;
            number = 1;
            break;
        case 2: {
            // Next without a position starts at the first record.
            if (number <= 0) return read_record(l, 1, rec);
            // There are three ways on: another slot in a block ahead of the last, another used
            // slot in the last block, or the first slot of the following block.
            if (index < records_in(*f, l, block) && block != l.lh.last_block) {
                ++index;
            } else if (block == l.lh.last_block) {
                // In the last block in_last sets the end, not the capacity: slots behind it hold
                // no records.
                if (index >= l.lh.in_last) return kEndOfList;
                ++index;
            } else {
                Link link;
                if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
                if (link.next == 0) return kEndOfList;
                block = link.next;
                index = 1;
            }
            ++number;
            break;
        }
        case 3: {
            if (number <= 1) return kEndOfList;
            if (index > 1) {
                --index;
            } else {
                Link link;
                if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
                if (link.prev == 0) return kEndOfList;
                block = link.prev;
                // A block reached backwards has a successor and so counts as full. With 11 records
                // in the first block, going back from record 12 (slot 1 of the second block) lands
                // on slot 11 of the first.
                index = capacity(*f, l, block);
            }
            --number;
            break;
        }
        case 4:
            if (l.lh.records <= 0 || l.lh.in_last <= 0) return kEndOfList;
            block = l.lh.last_block;
            index = l.lh.in_last;
            number = l.lh.records;
            break;
        default: return kBadDirection;
    }
    // Block and slot may come from a link, from the header or from a fields message, so they are
    // checked before an offset is made from them.
    if (block < 1 || block > f->hdr.blocks || index < 1 || index > capacity(*f, l, block)) return kDamaged;
    // While the file has a held copy, the owner of a block is checked once for that copy and not
    // for each record. Another block or another copy_serial makes the check due again.
    const bool held = !f->copy.empty();
    if (!held || l.checked_block != block || l.checked_serial != f->copy_serial) {
        Link link;
        if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
        // Without a held copy 0 is noted, which matches no block, so the next read checks the link
        // again.
        l.checked_block = held ? block : int16_t{0};
        l.checked_serial = held ? f->copy_serial : 0;
    }
    if (const int16_t st = read_bytes(*f, record_offset(*f, l, block, index), rec, l.lh.rec_len); st < 0) return st;
    l.cur_block = block;
    l.cur_index = index;
    l.cur_record = number;
    l.cur_capacity = capacity(*f, l, block);
    return 0;
}

// The record is next to the current one, which was read from the held
// copy that is still in place.
bool next_to_held_position(const ListObject& l, int16_t record) {
    const MdsFile* f = file_for(l);
    // These conditions also rule out the early refusals in read_record, apart from the null buffer
    // that read_steps tests itself.
    return f != nullptr && !f->copy.empty() && l.first_block > 0 && l.open_mode % 10 == 0 && l.lh.rec_len > 0 &&
           l.cur_record > 0 && (record == l.cur_record + 1 || record == l.cur_record - 1) &&
           l.checked_block == l.cur_block && l.checked_serial == f->copy_serial;
}

// The open list object of a name and number, found in the registry.
std::string open_name(const std::string& name, int16_t number, int16_t& handle) {
    handle = 0;
    // Each call goes on from the handle found before. Objects of the same name may be no lists, or
    // lists with another number, so both are tested. The length passed includes the closing zero.
    for (int16_t h = POZ_HANDI(name.c_str(), static_cast<int32_t>(name.size() + 1), int16_t{0}); h > 0;
         h = POZ_HANDI(name.c_str(), static_cast<int32_t>(name.size() + 1), h)) {
        const ListObject* l = list_of(h);
        if (l != nullptr && l->name == name && l->number == number) {
            handle = h;
            break;
        }
    }
    return name;
}

// The initial values of message 100 in the record's layout.
std::array<uint8_t, kListInitLen> init_values(const std::string& name, int16_t number, int16_t serial, int16_t fh,
                                              int16_t entry, int16_t open_mode, int16_t first, int16_t memory) {
    // The words start at byte 14 and must stand where take_fields reads them: the share count is
    // word 5 at byte 24, the first block is word 6 at byte 26.
    std::array<uint8_t, kListInitLen> v{};
    std::memset(v.data(), ' ', 14);
    const size_t n = std::min<size_t>(name.size(), kNameMax);
    std::memcpy(v.data(), name.data(), n);
    v[n] = 0;
    const MdsFile* f = file_of(fh);
    const int16_t words[] = {number,
                             serial,
                             fh,
                             entry,
                             open_mode,
                             1,
                             first,
                             0,
                             0,
                             0,
                             0,
                             memory,
                             f != nullptr ? f->fh : int16_t{0},
                             f != nullptr ? f->hdr.header_len : int16_t{0},
                             f != nullptr ? f->hdr.block_size : int16_t{0}};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        velk::put_le16(&v[14 + 2 * i], static_cast<uint16_t>(words[i]));
    return v;
}

// Makes a list object in three steps: register it, fill it through message kLstInit, then enter it
// as a user of the file. A failure undoes the steps before it. After success the caller owes both
// the release of the object and the return of the file user.
int16_t list_init(int16_t open_mode, const std::string& name, int16_t number, int16_t serial, int16_t entry,
                  int16_t first, int16_t fh, int16_t memory) {
    if (file_of(fh) == nullptr) return kRefused;
    const int16_t size = memory > 0 ? memory : int16_t{0};
    ListObject l;
    // The number has to be set before registering, as register_list passes it on to POZ_LOKAL.
    l.number = number;
    int16_t h = 0;
    try {
        h = register_list(std::move(l), size);
    } catch (const std::bad_alloc&) {
        return kRefused;  // nothing was registered
    }
    if (h < 0) return h;
    try {
        auto v = init_values(name, number, serial, fh, entry, open_mode, first, size);
        // The handler answers refused memory with a failure.
        if (POZ_CALL(kLstInit, h, v.data(), nullptr) < 0) {
            POZ_LOE(h);  // no half-made list is left registered
            return kRefused;
        }
    } catch (const std::bad_alloc&) {
        POZ_LOE(h);  // no half-made list is left registered
        return kRefused;
    }
    // This comes last, so the failures above have no file user to give back.
    if (const int16_t st = register_user(fh, 1); st < 0) {
        POZ_LOE(h);
        return st;
    }
    return h;
}

// A missing argument counts as 0: for a write that means append, for a read the current record.
int16_t word(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// Fields from the name to the in-memory size (messages 101 and 102).
void put_fields(const ListObject& l, uint8_t* v) {
    std::memset(v, ' ', 14);
    const size_t n = std::min<size_t>(l.name.size(), kNameMax);
    std::memcpy(v, l.name.data(), n);
    v[n] = 0;
    // The order must match the offsets in take_fields: open_mode, the fifth word, stands at 14 + 2
    // * 4 = 22.
    const int16_t words[] = {l.number,    l.serial,     l.file,         l.entry,
                             l.open_mode, l.shares,     l.first_block,  l.cur_block,
                             l.cur_index, l.cur_record, l.cur_capacity, static_cast<int16_t>(l.block.size())};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        velk::put_le16(v + 14 + 2 * i, static_cast<uint16_t>(words[i]));
}

// With init set, the record comes from init_values: the list starts with one share, and the read
// position is not taken over.
void take_fields(ListObject& l, const uint8_t* v, bool init) {
    l.name = field_name(reinterpret_cast<const char*>(v), kNameMax);
    l.number = velk::get_i16(v + 14);
    l.serial = velk::get_i16(v + 16);
    l.file = velk::get_i16(v + 18);
    l.entry = velk::get_i16(v + 20);
    l.open_mode = velk::get_i16(v + 22);
    l.shares = init ? int16_t{1} : velk::get_i16(v + 24);
    l.first_block = velk::get_i16(v + 26);
    if (!init) {
        l.cur_block = velk::get_i16(v + 28);
        l.cur_index = velk::get_i16(v + 30);
        l.cur_record = velk::get_i16(v + 32);
        l.cur_capacity = velk::get_i16(v + 34);
    }
    // The in-memory block keeps the size the record was made with.
}

// Carries out one message for a list that MDS_LST has already looked up. Results below zero are
// failures. What a and b point to depends on the message; a missing buffer is refused where the
// message cannot do without it.
int32_t list_message(ListObject& l, int16_t handle, int16_t message, void* a, void* b) {
    auto* p = static_cast<uint8_t*>(a);
    switch (message) {
        case kLstInit:
            if (p == nullptr) return kRefused;
            take_fields(l, p, true);
            if (!l.block.empty()) std::memset(l.block.data(), 0, l.block.size());
            return 0;
        case kLstSetFields:
            if (p == nullptr) return kRefused;
            take_fields(l, p, false);
            return 0;
        case kLstGetFields:
            if (p == nullptr) return kRefused;
            put_fields(l, p);
            return 0;
        case kLstSetHeader:
            if (p == nullptr) return kRefused;
            l.lh = decode(p);
            // From here on read_list_header accepts only a header with these lengths.
            l.lengths_known = true;
            return 0;
        case kLstGetHeader: {
            if (p == nullptr) return kRefused;
            const auto h = encode(l.lh);
            std::memcpy(p, h.data(), h.size());
            return 0;
        }
        case kLstClose: {
            // If list_close fails, the list keeps its file and its registration as a user, so the
            // close can be tried again or the list dropped.
            if (const int16_t st = list_close(l); st < 0) return st;
            // The list is closed even when its file then fails to close:
            // the registration is gone either way.
            const int16_t file = l.file;
            // The handle is cleared before the user is given back, so list_drop does not give it
            // back a second time.
            l.file = 0;
            return register_user(file, 0);
        }
        case kLstWriteHeader: return write_list_header(l, p);
        case kLstReadHeader: return read_list_header(l, p);
        case kLstWrite: {
            // Works on a copy, so the caller's number changes only after a successful write.
            int16_t n = word(b);
            const int16_t st = write_record(l, n, p);
            if (st == 0 && b != nullptr) *static_cast<int16_t*>(b) = n;
            return st;
        }
        case kLstRead: return read_record(l, word(b), p);
        case kLstAppendBlock: {
            MdsFile* f = file_for(l);
            if (f == nullptr) return kRefused;
            if (const int16_t st = append_block(*f, l); st < 0) return st;
            if (b != nullptr) *static_cast<int16_t*>(b) = l.lh.last_block;
            return 0;
        }
        case kLstBlockIn:
        case kLstBlockOut:
            // The caller's buffer must be as long as the list's in-memory block, since the whole
            // block is copied either way. A list without such a block has nothing to copy.
            if (p == nullptr || l.block.empty()) return 0;
            if (message == kLstBlockIn)
                std::memcpy(l.block.data(), p, l.block.size());
            else
                std::memcpy(p, l.block.data(), l.block.size());
            return 0;
        default: (void)handle; return 0;
    }
}

}  // namespace

// Brings the directory entry and the list header up to date, for a list open in mode 1 only; in
// other modes nothing is written. The object itself and its use of the file are left to the
// caller.
int16_t list_close(ListObject& l) {
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    if (l.open_mode == 1) {
        std::array<uint8_t, kEntrySize> e{};
        if (const int16_t st = read_entry(*f, l.entry, e); st < 0) return st;
        velk::put_le16(&e[72], static_cast<uint16_t>(dos_date_now()));
        velk::put_le16(&e[74], static_cast<uint16_t>(dos_time_now()));
        char program[8];
        const int16_t kind = 3;
        std::memset(program, ' ', sizeof program);
        PRGVER(program, sizeof program, kind);
        std::memcpy(&e[80], program, 2);
        if (l.first_block <= 0) {
            // The header write below makes the first block: record it.
            if (const int16_t st = write_list_header(l, nullptr); st < 0) return st;
        }
        // MDS_LSTAUF and list_clear find the chain through this word, so the first block must
        // exist before the entry is written.
        velk::put_le16(&e[24], static_cast<uint16_t>(l.first_block));
        // The size counts list header, user header and records but not the block links: 30 records
        // of 40 bytes with a user header of 20 give 16 + 20 + 1200 = 1236. Two 16-bit lengths
        // multiplied still fit into 32 bits.
        velk::put_le32(&e[76], static_cast<uint32_t>(16 + l.lh.user_len + int32_t{l.lh.records} * l.lh.rec_len));
        if (const int16_t st = write_entry(*f, e, l.entry); st < 0) return st;
        if (const int16_t st = write_list_header(l, nullptr); st < 0) return st;
    }
    return 0;
}

// Frees the blocks of a list and deletes its directory entry. Mode 1 finds file and entry by name
// and refuses a list that is open; other modes work on the given entry and file handle without
// that test.
int16_t list_clear(int16_t mode, int16_t entry, int16_t fh, const std::string& name, int16_t number,
                   const std::string& file) {
    if (mode == 1) {
        int16_t open = 0;
        open_name(name, number, open);
        if (open != 0) return kListOpen;
        try {
            fh = file_by_name(file);
        } catch (const std::bad_alloc&) {
            return kRefused;  // nothing was cleared
        }
        if (fh < 0) return kListNotFound;
        entry = find_entry(*file_of(fh), name, number);
        if (entry == 0) return kListNotFound;
    }
    MdsFile* f = file_of(fh);
    if (f == nullptr) return kRefused;
    // Holds the file while the blocks are freed; the matching call at the end gives it back.
    register_user(fh, 1);
    std::array<uint8_t, kEntrySize> e{};
    int16_t st = read_entry(*f, entry, e);
    if (st == 0) {
        const int16_t serial = velk::get_i16(&e[0]);
        int16_t block = velk::get_i16(&e[24]);
        int16_t not_freed = 0;
        // Each block is checked to be the list's own before it is freed, and
        // the walk ends after as many steps as the file has blocks.
        for (int steps = 0; block != 0 && block != -1 && steps <= f->hdr.blocks; ++steps) {
            Link link;
            // A link that cannot be read or has another owner ends the walk, but the entry is
            // still deleted. The blocks behind it stay as they are and are not freed on behalf of
            // another list.
            if (read_link(*f, block, link) < 0 || link.owner != serial) break;
            // A block that failed to go back to the free chain is lost to the file.
            if (const int16_t fr = free_block(*f, block); fr < 0) {
                not_freed = fr;
                break;
            }
            // The next block comes from the link read before the block was freed.
            block = link.next;
        }
        st = delete_entry(*f, entry);
        if (st >= 0 && not_freed < 0) st = not_freed;
    }
    // The first failure is the one reported; a failed return of the file counts only if all went
    // well before.
    if (const int16_t left = register_user(fh, 0); left < 0 && st >= 0) st = left;
    return st;
}

// Puts the object record and the in-memory block into one zeroed allocation and registers its
// address with POZ. Moving the list into the table moves only the owning pointer, so that address
// and the block view stay valid.
int16_t register_list(ListObject&& l, int16_t memory) {
    clear_retired();
    const size_t size = sizeof(ListRecord) + static_cast<size_t>(memory > 0 ? memory : 0);
    l.record = std::make_unique<uint8_t[]>(size);
    std::memset(l.record.get(), 0, size);
    l.block = Bytes{l.record.get() + sizeof(ListRecord), size - sizeof(ListRecord)};
    const PozHandler handler = MDS_LST;
    const int16_t reserved = 0, flags = screen::kPozNamed, window = l.number;
    const int16_t h = POZ_LOKAL(reserved, handler, flags, window, velk::to_addr(l.record.get()));
    if (h < 0) return h;
    try {
        lists().insert_or_assign(h, std::move(l));
    } catch (const std::bad_alloc&) {
        // The registry must not keep the address of a record that goes.
        POZ_LOE(h);
        throw;
    }
    return h;
}

// Copies the list's state into the object record, which holds the same values in the layout of the
// messages. It must run after each change that does not pass through MDS_LST, as list_read does.
void sync_record(ListObject& l) {
    auto* r = reinterpret_cast<ListRecord*>(l.record.get());
    if (r == nullptr) return;
    uint8_t v[kListFieldsLen];
    put_fields(l, v);
    std::memcpy(reinterpret_cast<uint8_t*>(r) + kListFieldsAt, v, kListFieldsLen);
    const MdsFile* f = file_of(l.file);
    r->fh = f != nullptr ? f->fh : int16_t{0};
    r->header_len = f != nullptr ? f->hdr.header_len : int16_t{0};
    r->block_size = f != nullptr ? f->hdr.block_size : int16_t{0};
    const auto h = encode(l.lh);
    std::memcpy(r->list_header, h.data(), h.size());
}

// Releases the object only: nothing is written and the file user is not given back, unlike
// list_drop.
void drop_list(int16_t handle) {
    if (list_of(handle) != nullptr) POZ_LOE(handle);
}

}  // namespace alnbase

using namespace alnbase;

// The list object's handler: the object record and the table behind it.
int32_t MDS_LST(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) {
        // The extra memory arrives as a negative number: -200 asks for 200 bytes behind the
        // record. Zero or positive values add nothing.
        const int16_t memory = b == nullptr ? int16_t{0} : static_cast<int16_t>(-*static_cast<int16_t*>(b));
        return static_cast<int32_t>(sizeof(ListRecord)) + (memory > 0 ? memory : 0);
    }
    auto* r = static_cast<ListRecord*>(record);
    if (r == nullptr) return 0;
    // This has to come before the table lookup, because register_list enters the list only after
    // POZ_LOKAL has returned its handle.
    if (message == screen::kPozMsgCreated) {
        // The header at the front of the record belongs to POZ and is left alone.
        std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0,
                    sizeof(ListRecord) - sizeof(screen::PozHeader));
        std::memset(r->name, ' ', sizeof r->name);
        std::memcpy(r->name, "LISTE", 6);
        return 0;
    }
    const int16_t handle = r->head.handle;
    auto it = lists().find(handle);
    // Handle and address must both match, so a message for a record that is not the one in the
    // table does not reach a list.
    if (it == lists().end() || it->second.record.get() != reinterpret_cast<uint8_t*>(r)) return 0;
    if (message == screen::kPozMsgDeleted) {
        // The record is moved out first, as erasing the entry would free it while a message about
        // it is still being handled.
        retire(std::move(it->second.record));
        lists().erase(it);
        return 0;
    }
    int32_t result = kRefused;
    try {
        result = list_message(it->second, handle, message, a, b);
    } catch (const std::bad_alloc&) {
        // Refused memory fails the message as a failed file call does: a
        // list whose close was cut short stays open, for its caller to let go.
        result = kRefused;
    }
    // The record is refreshed after failures too, since a message may have changed part of the
    // list before it failed.
    sync_record(it->second);
    return result;
}

// Opens an existing list for reading. If it is open already, a reading list gets one more share
// and the same handle comes back; a list open for writing is refused.
int16_t MDS_LSTAUF(const int16_t& mode, char* list, int32_t list_len, const int16_t& number, char* file,
                   int32_t file_len, const int16_t& memory) {
    const std::string name = field_name(list, list_len).substr(0, kNameMax);
    int16_t open = 0;
    open_name(name, number, open);
    if (open != 0) {
        ListObject& l = *list_of(open);
        if (mode % 10 == 0) return kListOpenNoShare;
        if (l.open_mode % 10 != 0) return kListOpen;
        uint8_t v[kListFieldsLen];
        POZ_CALL(kLstGetFields, open, v, nullptr);
        // Byte 24 is the share count; MDS_LSTZU takes it down again.
        velk::put_le16(v + 24, static_cast<uint16_t>(velk::get_i16(v + 24) + 1));
        POZ_CALL(kLstSetFields, open, v, nullptr);
        return open;
    }
    int16_t fh = 0;
    try {
        fh = file_by_name(field_name(file, file_len));
    } catch (const std::bad_alloc&) {
        return kRefused;  // nothing was opened
    }
    if (fh < 0) return fh;
    char text[kNameMax + 1] = {};
    std::memcpy(text, name.data(), std::min(name.size(), size_t{kNameMax}));
    int16_t n = number;
    const int32_t found = POZ_CALL(kDatFindList, fh, text, &n);
    if (found <= 0) return kRefused;
    int16_t entry = static_cast<int16_t>(found);
    std::array<uint8_t, kEntrySize> e{};
    if (const int32_t st = POZ_CALL(kDatReadEntry, fh, e.data(), &entry); st < 0) return static_cast<int16_t>(st);
    const int16_t first = velk::get_i16(&e[24]);
    if (first == -1) return kListDeleted;
    // Only the tens digit of the mode is kept: 21 becomes 20. The last digit is thus 0, which
    // makes the list readable and not writable.
    const int16_t h = list_init(static_cast<int16_t>(10 * ((mode / 10) % 10)), name, number, velk::get_i16(&e[0]),
                                entry, first, fh, memory);
    if (h < 0) return h;
    // The lengths and counters come from the file, so a list whose header cannot be read is not
    // handed out. Both the object and the file user taken by list_init are given back.
    if (const int32_t st = POZ_CALL(kLstReadHeader, h, nullptr, nullptr); st < 0) {
        POZ_LOE(h);
        register_user(fh, 0);
        return static_cast<int16_t>(st);
    }
    return h;
}

// Makes a list object from values the caller already has and reads nothing from the list. The
// lengths must still be set, by kLstSetHeader or by reading the header, before records can be
// used.
int16_t MDS_LSTINI(const int16_t& open_mode, char* list, int32_t list_len, const int16_t& number, const int16_t& serial,
                   const int16_t& entry, const int16_t& first_block, const int16_t& file_handle,
                   const int16_t& memory) {
    if (file_of(file_handle) == nullptr) return kRefused;
    return list_init(open_mode, field_name(list, list_len).substr(0, kNameMax), number, serial, entry, first_block,
                     file_handle, memory);
}

// Creates a list and returns it open for writing. An existing list of that name and number is
// refused in mode 0 and replaced in other modes; bit 256 leaves out the search for one.
int16_t MDS_LSTNEU(const int16_t& mode, char* list, int32_t list_len, char* file, int32_t file_len,
                   const int16_t& block_size, const int16_t& number, const int16_t& class_word,
                   const int16_t& header_len, const int16_t& record_len, const int16_t& memory) {
    const std::string name = field_name(list, list_len).substr(0, kNameMax);
    const std::string fname = field_name(file, file_len);
    int16_t open = 0;
    open_name(name, number, open);
    if (open != 0) return kListOpen;
    if (header_len < 0 || record_len < 0) return kRefused;
    int16_t fh = mds_open(fname, true, block_size);
    if (fh < 0) return fh;
    char text[kNameMax + 1] = {};
    std::memcpy(text, name.data(), std::min(name.size(), size_t{kNameMax}));
    if ((mode & 256) == 0) {
        int16_t n = number;
        const int32_t found = POZ_CALL(kDatFindList, fh, text, &n);
        if (found > 0) {
            if (mode == 0) return kListOpen;
            register_user(fh, 1);  // keeps the file object across the deletion
            const int16_t st = list_clear(0, static_cast<int16_t>(found), fh, name, number, fname);
            register_user(fh, 0);
            if (st < 0) return st;
            fh = mds_open(fname, true, block_size);
            if (fh < 0) return fh;
        }
    }
    MdsFile& f = *file_of(fh);
    // The first block must hold both headers and at least one record. With 512-byte blocks and a
    // user header of 20, records may have up to 460 bytes. This also keeps first_capacity above
    // zero for such a list.
    if (32 + int{header_len} > f.hdr.block_size || (record_len > 0 && 32 + header_len + record_len > f.hdr.block_size))
        return kRefused;
    std::array<uint8_t, kEntrySize> e{};
    velk::put_le16(&e[2], static_cast<uint16_t>(number));
    for (size_t i = 0; i < name.size(); ++i) e[4 + i] = static_cast<uint8_t>(name[i]);
    velk::put_le16(&e[20], static_cast<uint16_t>(class_word));
    const int16_t date = dos_date_now(), time = dos_time_now();
    // Both date and time pairs start out equal; list_close later renews only the one at 72.
    for (int at : {68, 72}) {
        velk::put_le16(&e[static_cast<size_t>(at)], static_cast<uint16_t>(date));
        velk::put_le16(&e[static_cast<size_t>(at + 2)], static_cast<uint16_t>(time));
    }
    std::memset(&e[28], ' ', 40);
    char program[8];
    std::memset(program, ' ', sizeof program);
    const int16_t kind = 3;
    PRGVER(program, sizeof program, kind);
    std::memcpy(&e[80], program, 2);
    int16_t serial = 0;
    POZ_CALL(kDatSerial, fh, nullptr, &serial);
    // The serial ties the entry to its blocks: append_block writes it as their owner, and
    // list_clear frees only blocks that carry it.
    velk::put_le16(&e[0], static_cast<uint16_t>(serial));
    int16_t fresh = 0;
    const int16_t entry = static_cast<int16_t>(POZ_CALL(kDatWriteEntry, fh, e.data(), &fresh));
    if (entry <= 0) return entry;
    // First block 0: no block is used until the first header or record is written, or until
    // list_close makes one.
    const int16_t h = list_init(1, name, number, serial, entry, 0, fh, memory);
    if (h < 0) {
        // No list was made: its fresh directory entry must not stay behind as
        // a list of that name.
        if (MdsFile* made = file_of(fh); made != nullptr) (void)delete_entry(*made, entry);  // the call fails anyway
        return h;
    }
    // The file has no header for this list yet, so the lengths are set in memory, with all
    // counters at zero.
    const auto lh = encode(ListHeader{header_len, record_len, 0, 0, 0, 0});
    POZ_CALL(kLstSetHeader, h, const_cast<uint8_t*>(lh.data()), nullptr);
    return h;
}

// Lets go of a list without closing it: neither header nor directory entry is written. The file
// user is given back once, and l must not be used after POZ_LOE, which removes the table entry.
void alnbase::list_drop(int16_t handle) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return;
    const int16_t file = l->file;
    l->file = 0;
    if (file > 0) register_user(file, 0);
    POZ_LOE(handle);
}

// In mode 1 a shared list only loses one share and stays open for its other users. Other modes
// close it whatever the share count is.
int16_t MDS_LSTZU(const int16_t& mode, const int16_t& handle) {
    if (list_of(handle) == nullptr) return kRefused;
    if (mode == 1) {
        uint8_t v[kListFieldsLen];
        POZ_CALL(kLstGetFields, handle, v, nullptr);
        const int16_t shares = velk::get_i16(v + 24);
        if (shares > 1) {
            velk::put_le16(v + 24, static_cast<uint16_t>(shares - 1));
            POZ_CALL(kLstSetFields, handle, v, nullptr);
            return 0;
        }
    }
    const int16_t st = static_cast<int16_t>(POZ_CALL(kLstClose, handle, nullptr, nullptr));
    // After a failure the object stays registered and the handle can still be used.
    if (list_of(handle) != nullptr && st >= 0) POZ_LOE(handle);
    return st;
}

int16_t MDS_LSTCLR(const int16_t& mode, const int16_t& entry, const int16_t& file_handle, char* list, int32_t list_len,
                   const int16_t& number, char* file, int32_t file_len) {
    std::string name, fname;
    try {
        name = field_name(list, list_len).substr(0, kNameMax);
        fname = field_name(file, file_len);
    } catch (const std::bad_alloc&) {
        return kRefused;  // nothing was cleared
    }
    return list_clear(mode, entry, file_handle, name, number, fname);
}

// Changes name and number in the directory entry only. The blocks carry the serial, which stays
// the same, so the chain needs no change.
int16_t MDS_LSTREN(const int16_t&, char* old_list, int32_t old_len, const int16_t& old_number, char* new_list,
                   int32_t new_len, const int16_t& new_number, char* file, int32_t file_len) {
    const std::string old_name = field_name(old_list, old_len).substr(0, kNameMax);
    const std::string new_name = field_name(new_list, new_len).substr(0, kNameMax);
    int16_t open = 0;
    open_name(old_name, old_number, open);
    if (open != 0) return kListOpen;
    const int16_t fh = file_by_name(field_name(file, file_len));
    if (fh < 0) return kBadDirection;
    register_user(fh, 1);
    MdsFile& f = *file_of(fh);
    int16_t st = 0;
    const int16_t entry = find_entry(f, old_name, old_number);
    // The new name is tested first, so renaming a list to its present name and number gives
    // kNewNameExists.
    if (find_entry(f, new_name, new_number) != 0) {
        st = kNewNameExists;
    } else if (entry == 0) {
        st = kListNotFound;
    } else {
        std::array<uint8_t, kEntrySize> e{};
        st = read_entry(f, entry, e);
        if (st == 0) {
            const std::array<uint8_t, kEntrySize> was = e;
            velk::put_le16(&e[2], static_cast<uint16_t>(new_number));
            // All 14 bytes are cleared, so a shorter new name keeps no rest of the former one.
            std::memset(&e[4], 0, 14);
            for (size_t i = 0; i < new_name.size(); ++i) e[4 + i] = static_cast<uint8_t>(new_name[i]);
            st = write_entry(f, e, entry);
            // An entry written in part names neither list: the former one
            // goes back in its place (same size, same place).
            // Best effort: st already tells the failure.
            if (st < 0) (void)write_entry(f, was, entry);
            if (st > 0) st = 0;
        }
    }
    if (const int16_t left = register_user(fh, 0); left < 0 && st >= 0) st = left;
    return st;
}

int16_t LST_EXIST(char* file, int32_t file_len, char* list, int32_t list_len, const int16_t& number) {
    int16_t entry = 0;
    try {
        const int16_t fh =
            find_list(field_name(file, file_len), field_name(list, list_len).substr(0, kNameMax), number, entry);
        return fh > 0 && entry > 0 ? int16_t{1} : int16_t{0};
    } catch (const std::bad_alloc&) {
        // 1 and 0 are the only answers: a file that cannot be looked into
        // for memory is answered as one that cannot be read.
        return 0;
    }
}

int16_t LST_HWRITE(const int16_t& handle, const velk::addr32_t& user_header) {
    if (list_of(handle) == nullptr) return kRefused;
    return static_cast<int16_t>(POZ_CALL(kLstWriteHeader, handle, velk::from_addr<uint8_t>(user_header), nullptr));
}

int16_t LST_HREAD(const int16_t& handle, const velk::addr32_t& user_header) {
    if (list_of(handle) == nullptr) return kRefused;
    return static_cast<int16_t>(POZ_CALL(kLstReadHeader, handle, velk::from_addr<uint8_t>(user_header), nullptr));
}

// Mode 0 appends and returns the new record's number in record; other modes overwrite the record
// that record names and leave it unchanged.
int16_t LST_WRITE(const int16_t& mode, const int16_t& handle, int16_t& record, const velk::addr32_t& address) {
    if (list_of(handle) == nullptr) return kRefused;
    int16_t n = mode == 0 ? int16_t{0} : record;
    // write_record takes zero or less as an append, so such a number must not get through when
    // overwriting was asked for.
    if (mode != 0 && n <= 0) return kRefused;
    const int16_t st = static_cast<int16_t>(POZ_CALL(kLstWrite, handle, velk::from_addr<uint8_t>(address), &n));
    if (st == 0 && mode == 0) record = n;
    return st;
}

int16_t LST_READ(const int16_t& direction, int16_t& record, const int16_t& handle, const velk::addr32_t& address) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    return list_read(*l, direction, record, velk::from_addr<uint8_t>(address));
}

namespace alnbase {
namespace {
// Direction 0 with a positive record seeks that record step by step from the current one; each
// step reads into rec, so the last one leaves the wanted record there. Other calls make a single
// step and return the position in record.
int16_t read_steps(ListObject& list, int16_t direction, int16_t& record, uint8_t* rec) {
    ListObject* l = &list;
    if (direction == 0 && record > 0 && next_to_held_position(*l, record) && rec != nullptr) {
        // Reading the current record again cannot fail here; it only
        // matters for what a failed step leaves in the buffer.
        const int16_t st = read_record(*l, record > l->cur_record ? int16_t{2} : int16_t{3}, rec);
        if (st != 0) read_record(*l, 0, rec);
        return st;
    }
    if (direction == 0 && record > 0) {
        // Reads the current record, or the first if there is none, so that the distance below is
        // counted from a real position.
        int16_t st = read_record(*l, 0, rec);
        // Each step moves one record, so at most the number of records.
        for (int guard = 0; st == 0 && l->cur_record != record && guard <= l->lh.records + 1; ++guard) {
            const int16_t diff = static_cast<int16_t>(record - l->cur_record);
            const int16_t dir = diff > 0 ? 2 : 3;
            // From record 12 to 15 the difference is 3, so direction 2 runs three times; from 15
            // to 12 it is direction 3. The first failed step stops both loops.
            for (int i = 0; i < (diff > 0 ? diff : -diff) && st == 0; ++i) st = read_record(*l, dir, rec);
        }
        return st;
    }
    const int16_t st = read_record(*l, direction, rec);
    // After a failed step this is the unchanged former position.
    record = l->cur_record;
    return st;
}
}  // namespace

// Reads through the table (one message 117 per step) and brings the
// record's read position up to date.
int16_t list_read(ListObject& list, int16_t direction, int16_t& record, uint8_t* rec) {
    const int16_t st = read_steps(list, direction, record, rec);
    // The position was changed without a message to MDS_LST, so the record is refreshed here,
    // after a failed read as well.
    sync_record(list);
    return st;
}
}  // namespace alnbase

// Kind 0 copies from the caller into the list's in-memory block, kind 1 copies it out. Nothing is
// read from or written to the file.
int16_t LST_BKOP(const int16_t& kind, const int16_t& handle, const velk::addr32_t& address) {
    if (list_of(handle) == nullptr) return kRefused;
    if (kind != 0 && kind != 1) return -5;
    return static_cast<int16_t>(
        POZ_CALL(kind == 0 ? kLstBlockIn : kLstBlockOut, handle, velk::from_addr<uint8_t>(address), nullptr));
}

int16_t LST_INFO(const int16_t& kind, const int16_t& handle) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    if (kind < 1 || kind > 4) return -5;
    // An empty list gives -11 for all four kinds, the two lengths included, even when they are
    // known.
    if (l->lh.records <= 0) return -11;
    switch (kind) {
        case 1: return l->lh.user_len;
        case 2: return l->lh.rec_len;
        case 3: return l->lh.records;
        default: return l->cur_record;
    }
}
