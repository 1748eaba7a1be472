// Lists of a multi-list file: list header, user header and fixed-length
// records in a chain of blocks owned by the list's serial. Every step along
// the chain checks the block number against the file and the block's owner
// word against the serial, and a walk never takes more steps than the file
// has blocks: a damaged chain gives kDamaged.
#include <cstring>

#include "alnbase/mds.h"
#include "internal.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace alnbase {
namespace {

MdsFile* file_for(const ListObject& l) { return file_of(l.file); }

int16_t first_capacity(const MdsFile& f, const ListObject& l) {
    return static_cast<int16_t>((f.hdr.block_size - 32 - l.lh.user_len) / l.lh.rec_len);
}
int16_t other_capacity(const MdsFile& f, const ListObject& l) {
    return static_cast<int16_t>((f.hdr.block_size - 16) / l.lh.rec_len);
}
int16_t capacity(const MdsFile& f, const ListObject& l, int16_t block) {
    return block == l.first_block ? first_capacity(f, l) : other_capacity(f, l);
}

// A link of one of the list's own blocks.
int16_t list_link(const MdsFile& f, const ListObject& l, int16_t block, Link& link) {
    if (const int16_t st = read_link(f, block, link); st < 0) return st;
    return link.owner == l.serial ? int16_t{0} : kDamaged;
}

std::array<uint8_t, 16> encode(const ListHeader& h) {
    std::array<uint8_t, 16> b{};
    const int16_t v[] = {h.user_len, h.rec_len, h.records, h.last_block, h.in_last, h.free_in_last};
    for (int i = 0; i < 6; ++i) velk::put_le16(&b[static_cast<size_t>(2 * i)], static_cast<uint16_t>(v[i]));
    return b;
}

ListHeader decode(const uint8_t* b) {
    return ListHeader{velk::get_i16(b),     velk::get_i16(b + 2), velk::get_i16(b + 4),
                      velk::get_i16(b + 6), velk::get_i16(b + 8), velk::get_i16(b + 10)};
}

int16_t append_block(MdsFile& f, ListObject& l) {
    int16_t b = 0;
    if (const int16_t st = alloc_block(f, b); st < 0) return st;
    const int16_t had = l.first_block > 0 ? l.lh.last_block : int16_t{0};
    if (const int16_t st = write_link(f, b, Link{l.serial, 0, had}); st < 0) return st;
    if (had > 0) {
        Link old;
        if (const int16_t st = list_link(f, l, had, old); st < 0) return st;
        old.next = b;
        if (const int16_t st = write_link(f, had, old); st < 0) return st;
    } else {
        l.first_block = b;
    }
    l.lh.last_block = b;
    return 0;
}

int16_t write_list_header(ListObject& l, const uint8_t* user) {
    if (l.open_mode == 0) return kRefused;
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    if (l.first_block <= 0) {
        if (const int16_t st = append_block(*f, l); st < 0) return st;
        l.lh.free_in_last = l.lh.rec_len > 0 ? first_capacity(*f, l) : int16_t{0};
    }
    const int64_t at = block_offset(*f, l.first_block) + kLinkSize;
    const auto b = encode(l.lh);
    if (const int16_t st = write_bytes(*f, at, b.data(), 16); st < 0) return st;
    if (user != nullptr && l.lh.user_len > 0) return write_bytes(*f, at + 16, user, l.lh.user_len);
    return 0;
}

int16_t read_list_header(ListObject& l, uint8_t* user) {
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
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
    if (l.lengths_known && (h.user_len != l.lh.user_len || h.rec_len != l.lh.rec_len)) return kDamaged;
    l.lh = h;
    l.lengths_known = true;
    if (user != nullptr && h.user_len > 0) return read_bytes(*f, at + 16, user, h.user_len);
    return 0;
}

int64_t record_offset(const MdsFile& f, const ListObject& l, int16_t block, int16_t index) {
    int64_t at = block_offset(f, block) + kLinkSize + int64_t{index - 1} * l.lh.rec_len;
    if (block == l.first_block) at += 16 + l.lh.user_len;
    return at;
}

int16_t write_record(ListObject& l, int16_t& number, const uint8_t* rec) {
    if (l.open_mode % 10 == 0) return kRefused;
    MdsFile* f = file_for(l);
    if (f == nullptr) return kRefused;
    if (number > l.lh.records) return kRefused;
    if (number > 0) {
        const int16_t k1 = first_capacity(*f, l), k = other_capacity(*f, l);
        int16_t block = l.first_block, slot = number;
        if (number > k1) {
            const int m = number - k1;
            int steps = (m + k - 1) / k;
            slot = static_cast<int16_t>(m % k == 0 ? k : m % k);
            if (steps > f->hdr.blocks) return kDamaged;
            while (steps-- > 0) {
                Link link;
                if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
                if (link.next == 0) return kDamaged;
                block = link.next;
            }
        }
        if (rec == nullptr || l.lh.rec_len <= 0) return 0;
        return write_bytes(*f, record_offset(*f, l, block, slot), rec, l.lh.rec_len);
    }
    if (l.first_block <= 0 || l.lh.free_in_last <= 0) {
        const bool first = l.first_block <= 0;
        if (const int16_t st = append_block(*f, l); st < 0) return st;
        if (first) {
            l.lh.free_in_last = l.lh.rec_len > 0 ? first_capacity(*f, l) : int16_t{0};
            l.lh.records = 0;
        } else {
            l.lh.free_in_last = l.lh.rec_len > 0 ? other_capacity(*f, l) : int16_t{0};
        }
        l.lh.in_last = 0;
    }
    if (rec != nullptr && l.lh.rec_len > 0) {
        if (l.lh.records == 32767) return kRefused;
        l.lh.in_last = static_cast<int16_t>(l.lh.in_last + 1);
        l.lh.records = static_cast<int16_t>(l.lh.records + 1);
        l.lh.free_in_last = static_cast<int16_t>(l.lh.free_in_last - 1);
        if (const int16_t st = write_bytes(*f, record_offset(*f, l, l.lh.last_block, l.lh.in_last), rec, l.lh.rec_len);
            st < 0)
            return st;
    }
    const auto b = encode(l.lh);
    if (const int16_t st = write_bytes(*f, block_offset(*f, l.first_block) + kLinkSize, b.data(), 16); st < 0)
        return st;
    number = l.lh.records;
    return 0;
}

int16_t records_in(const MdsFile& f, const ListObject& l, int16_t block) {
    return block == l.lh.last_block ? l.lh.in_last : capacity(f, l, block);
}

int16_t read_record(ListObject& l, int16_t direction, uint8_t* rec) {
    MdsFile* f = file_for(l);
    if (f == nullptr || l.first_block <= 0 || l.open_mode % 10 != 0) return kRefused;
    if (rec == nullptr || l.lh.rec_len <= 0) return 0;
    int16_t block = l.cur_block, index = l.cur_index, number = l.cur_record;
    switch (direction) {
        case 0:
            if (number > 0) break;
            [[fallthrough]];
        case 1:
            if (l.lh.records <= 0) return kEndOfList;
            block = l.first_block;
            index = 1;
            number = 1;
            break;
        case 2: {
            if (number <= 0) return read_record(l, 1, rec);
            if (index < records_in(*f, l, block) && block != l.lh.last_block) {
                ++index;
            } else if (block == l.lh.last_block) {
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
    if (block < 1 || block > f->hdr.blocks || index < 1 || index > capacity(*f, l, block)) return kDamaged;
    const bool held = !f->copy.empty();
    if (!held || l.checked_block != block || l.checked_serial != f->copy_serial) {
        Link link;
        if (const int16_t st = list_link(*f, l, block, link); st < 0) return st;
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
    return f != nullptr && !f->copy.empty() && l.first_block > 0 && l.open_mode % 10 == 0 && l.lh.rec_len > 0 &&
           l.cur_record > 0 && (record == l.cur_record + 1 || record == l.cur_record - 1) &&
           l.checked_block == l.cur_block && l.checked_serial == f->copy_serial;
}

std::string open_name(const std::string& name, int16_t number, int16_t& handle) {
    handle = 0;
    for (auto& [h, l] : lists())
        if (l.name == name && l.number == number) handle = h;
    return name;
}

int16_t list_init(int16_t open_mode, const std::string& name, int16_t number, int16_t serial, int16_t entry,
                  int16_t first, int16_t fh, int16_t memory) {
    const int16_t h = new_handle();
    if (h < 0) return h;
    ListObject l;
    l.name = name.substr(0, kNameMax);
    l.number = number;
    l.serial = serial;
    l.file = fh;
    l.entry = entry;
    l.open_mode = open_mode;
    l.first_block = first;
    l.block.assign(static_cast<size_t>(memory > 0 ? memory : 0), 0);
    lists()[h] = std::move(l);
    register_user(fh, 1);
    return h;
}

}  // namespace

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
        velk::put_le16(&e[24], static_cast<uint16_t>(l.first_block));
        velk::put_le32(&e[76], static_cast<uint32_t>(16 + l.lh.user_len + int32_t{l.lh.records} * l.lh.rec_len));
        if (const int16_t st = write_entry(*f, e, l.entry); st < 0) return st;
        if (const int16_t st = write_list_header(l, nullptr); st < 0) return st;
    }
    return 0;
}

int16_t list_clear(int16_t mode, int16_t entry, int16_t fh, const std::string& name, int16_t number,
                   const std::string& file) {
    if (mode == 1) {
        int16_t open = 0;
        open_name(name, number, open);
        if (open != 0) return kListOpen;
        fh = file_by_name(file);
        if (fh < 0) return kListNotFound;
        entry = find_entry(*file_of(fh), name, number);
        if (entry == 0) return kListNotFound;
    }
    MdsFile* f = file_of(fh);
    if (f == nullptr) return kRefused;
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
            if (read_link(*f, block, link) < 0 || link.owner != serial) break;
            // A block that failed to go back to the free chain is lost to the file.
            if (const int16_t fr = free_block(*f, block); fr < 0) {
                not_freed = fr;
                break;
            }
            block = link.next;
        }
        st = delete_entry(*f, entry);
        if (st >= 0 && not_freed < 0) st = not_freed;
    }
    if (const int16_t left = register_user(fh, 0); left < 0 && st >= 0) st = left;
    return st;
}

}  // namespace alnbase

using namespace alnbase;

int16_t MDS_LSTAUF(const int16_t& mode, char* list, int32_t list_len, const int16_t& number, char* file,
                   int32_t file_len, const int16_t& memory) {
    const std::string name = field_name(list, list_len).substr(0, kNameMax);
    int16_t open = 0;
    open_name(name, number, open);
    if (open != 0) {
        ListObject& l = *list_of(open);
        if (mode % 10 == 0) return kListOpenNoShare;
        if (l.open_mode % 10 != 0) return kListOpen;
        l.shares = static_cast<int16_t>(l.shares + 1);
        return open;
    }
    const int16_t fh = file_by_name(field_name(file, file_len));
    if (fh < 0) return fh;
    MdsFile& f = *file_of(fh);
    const int16_t entry = find_entry(f, name, number);
    if (entry == 0) return kRefused;
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(f, entry, e); st < 0) return st;
    const int16_t first = velk::get_i16(&e[24]);
    if (first == -1) return kListDeleted;
    const int16_t h = list_init(static_cast<int16_t>(10 * ((mode / 10) % 10)), name, number, velk::get_i16(&e[0]),
                                entry, first, fh, memory);
    if (h < 0) return h;
    if (const int16_t st = read_list_header(*list_of(h), nullptr); st < 0) {
        lists().erase(h);
        register_user(fh, 0);
        return st;
    }
    return h;
}

int16_t MDS_LSTINI(const int16_t& open_mode, char* list, int32_t list_len, const int16_t& number, const int16_t& serial,
                   const int16_t& entry, const int16_t& first_block, const int16_t& file_handle,
                   const int16_t& memory) {
    if (file_of(file_handle) == nullptr) return kRefused;
    return list_init(open_mode, field_name(list, list_len).substr(0, kNameMax), number, serial, entry, first_block,
                     file_handle, memory);
}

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
    if ((mode & 256) == 0) {
        const int16_t entry = find_entry(*file_of(fh), name, number);
        if (entry != 0) {
            if (mode == 0) return kListOpen;
            register_user(fh, 1);  // keeps the file object across the deletion
            const int16_t st = list_clear(0, entry, fh, name, number, fname);
            register_user(fh, 0);
            if (st < 0) return st;
            fh = mds_open(fname, true, block_size);
            if (fh < 0) return fh;
        }
    }
    MdsFile& f = *file_of(fh);
    if (32 + int{header_len} > f.hdr.block_size || (record_len > 0 && 32 + header_len + record_len > f.hdr.block_size))
        return kRefused;
    std::array<uint8_t, kEntrySize> e{};
    velk::put_le16(&e[2], static_cast<uint16_t>(number));
    for (size_t i = 0; i < name.size(); ++i) e[4 + i] = static_cast<uint8_t>(name[i]);
    velk::put_le16(&e[20], static_cast<uint16_t>(class_word));
    const int16_t date = dos_date_now(), time = dos_time_now();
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
    const int16_t serial = next_serial(f);
    velk::put_le16(&e[0], static_cast<uint16_t>(serial));
    const int16_t entry = write_entry(f, e, 0);
    if (entry <= 0) return entry;
    const int16_t h = list_init(1, name, number, serial, entry, 0, fh, memory);
    if (h < 0) return h;
    list_of(h)->lh = ListHeader{header_len, record_len, 0, 0, 0, 0};
    list_of(h)->lengths_known = true;
    return h;
}

int16_t MDS_LSTZU(const int16_t& mode, const int16_t& handle) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    if (mode == 1 && l->shares > 1) {
        l->shares = static_cast<int16_t>(l->shares - 1);
        return 0;
    }
    if (const int16_t st = list_close(*l); st < 0) return st;
    // The list is closed even when its file then fails to close: the
    // registration is gone either way.
    const int16_t file = l->file;
    lists().erase(handle);
    return register_user(file, 0);
}

int16_t MDS_LSTCLR(const int16_t& mode, const int16_t& entry, const int16_t& file_handle, char* list, int32_t list_len,
                   const int16_t& number, char* file, int32_t file_len) {
    return list_clear(mode, entry, file_handle, field_name(list, list_len).substr(0, kNameMax), number,
                      field_name(file, file_len));
}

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
    if (find_entry(f, new_name, new_number) != 0) {
        st = kNewNameExists;
    } else if (entry == 0) {
        st = kListNotFound;
    } else {
        std::array<uint8_t, kEntrySize> e{};
        st = read_entry(f, entry, e);
        if (st == 0) {
            velk::put_le16(&e[2], static_cast<uint16_t>(new_number));
            std::memset(&e[4], 0, 14);
            for (size_t i = 0; i < new_name.size(); ++i) e[4 + i] = static_cast<uint8_t>(new_name[i]);
            st = write_entry(f, e, entry);
            if (st > 0) st = 0;
        }
    }
    if (const int16_t left = register_user(fh, 0); left < 0 && st >= 0) st = left;
    return st;
}

int16_t LST_EXIST(char* file, int32_t file_len, char* list, int32_t list_len, const int16_t& number) {
    const int16_t fh = file_by_name(field_name(file, file_len));
    if (fh < 0) return 0;
    return find_entry(*file_of(fh), field_name(list, list_len).substr(0, kNameMax), number) != 0 ? 1 : 0;
}

int16_t LST_HWRITE(const int16_t& handle, const velk::addr32_t& user_header) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    return write_list_header(*l, velk::from_addr<uint8_t>(user_header));
}

int16_t LST_HREAD(const int16_t& handle, const velk::addr32_t& user_header) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    return read_list_header(*l, velk::from_addr<uint8_t>(user_header));
}

int16_t LST_WRITE(const int16_t& mode, const int16_t& handle, int16_t& record, const velk::addr32_t& address) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    int16_t n = mode == 0 ? int16_t{0} : record;
    if (mode != 0 && n <= 0) return kRefused;
    const int16_t st = write_record(*l, n, velk::from_addr<uint8_t>(address));
    if (st == 0 && mode == 0) record = n;
    return st;
}

int16_t LST_READ(const int16_t& direction, int16_t& record, const int16_t& handle, const velk::addr32_t& address) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    return list_read(*l, direction, record, velk::from_addr<uint8_t>(address));
}

namespace alnbase {
int16_t list_read(ListObject& list, int16_t direction, int16_t& record, uint8_t* rec) {
    ListObject* l = &list;
    if (direction == 0 && record > 0 && next_to_held_position(*l, record) && rec != nullptr) {
        // Reading the current record again cannot fail here; it only
        // matters for what a failed step leaves in the buffer.
        const int16_t st = read_record(*l, record > l->cur_record ? int16_t{2} : int16_t{3}, rec);
        if (st != 0) read_record(*l, 0, rec);
        return st;
    }
    if (direction == 0 && record > 0) {
        int16_t st = read_record(*l, 0, rec);
        // Each step moves one record, so at most the number of records.
        for (int guard = 0; st == 0 && l->cur_record != record && guard <= l->lh.records + 1; ++guard) {
            const int16_t diff = static_cast<int16_t>(record - l->cur_record);
            const int16_t dir = diff > 0 ? 2 : 3;
            for (int i = 0; i < (diff > 0 ? diff : -diff) && st == 0; ++i) st = read_record(*l, dir, rec);
        }
        return st;
    }
    const int16_t st = read_record(*l, direction, rec);
    record = l->cur_record;
    return st;
}
}  // namespace alnbase

int16_t LST_BKOP(const int16_t& kind, const int16_t& handle, const velk::addr32_t& address) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    uint8_t* p = velk::from_addr<uint8_t>(address);
    if (kind != 0 && kind != 1) return -5;
    if (p == nullptr || l->block.empty()) return 0;
    if (kind == 0)
        std::memcpy(l->block.data(), p, l->block.size());
    else
        std::memcpy(p, l->block.data(), l->block.size());
    return 0;
}

int16_t LST_INFO(const int16_t& kind, const int16_t& handle) {
    ListObject* l = list_of(handle);
    if (l == nullptr) return kRefused;
    if (kind < 1 || kind > 4) return -5;
    if (l->lh.records <= 0) return -11;
    switch (kind) {
        case 1: return l->lh.user_len;
        case 2: return l->lh.rec_len;
        case 3: return l->lh.records;
        default: return l->cur_record;
    }
}
