// Readable listing of an indexed record file and its tables on unit 99.
#include <cstdio>
#include <string>

#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "tbx/tbx.h"
#include "tbx_state.h"

namespace tbx {
namespace {

// Prints a readable listing of an open record file, of one of its tables, or of both to the
// protocol. TBX_DUMP holds the lock for the whole run and looks the handle up twice, once as a
// file and once as a table instance. The file part walks the records from the first one by adding
// up their lengths, then lists the empty records. The table part prints header values, special
// slots and index entries as the flag bits ask. For a table of sub-tables it can open, dump and
// close each sub-table in turn through the ordinary table routines.
std::string num(int64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

// Line of the type's name in the text of record types; -1 for none.
int type_line(uint8_t type) {
    switch (type) {
        case kTypeMainTable: return 0;
        case kTypeSubTableTable: return 1;
        case kTypeEmptyTable: return 2;
        case kTypeSubTable: return 3;
        case kTypeData: return 4;
        case kTypeSpecial: return 5;
        case kTypeEmpty: return 6;
        default: return -1;
    }
}

std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

void dump_file(FileObj& f) {
    File& file = f.file;
    const FileHeader& h = file.header();
    protocol_line(text(kTxtFileDump, 0));
    protocol_line(text(kTxtFileDump, 1) + f.name);
    protocol_line(text(kTxtFileDump, 2) + num(file.handle(), 6));
    protocol_line(text(kTxtFileDump, 3) + num(f.handle, 6));
    protocol_line("");
    protocol_line(text(kTxtFileDump, 4));
    // The kind is four bytes without a terminator, so the length has to be given.
    protocol_line(text(kTxtFileDump, 5) + std::string(h.kind, 4));
    protocol_line(text(kTxtFileDump, 6) + num(h.version, 6));
    protocol_line(text(kTxtFileDump, 7) + num(h.flags, 6));
    protocol_line(text(kTxtFileDump, 8) + std::string(h.application, 10));
    protocol_line(text(kTxtFileDump, 9) + num(h.logical_length, 10));
    // Bytes in use: 1000 logical with 200 empty prints 800. The 64-bit subtraction shows a damaged
    // count as a negative number instead of wrapping.
    protocol_line(text(kTxtFileDump, 10) + num(int64_t(h.logical_length) - h.empty_bytes, 10));
    protocol_line(text(kTxtFileDump, 11) + num(h.first_record, 10));
    // Slots are numbered from 1, the array from 0.
    protocol_line(text(kTxtFileDump, 12) + num(h.slots[kSlotMainTable - 1], 10));
    protocol_line(text(kTxtFileDump, 13) + num(h.slots[kSlotEmptyTable - 1], 10));
    protocol_line("");
    protocol_line(text(kTxtFileDump, 14));
    protocol_line(text(kTxtFileDump, 15));
    uint32_t pos = h.first_record;
    while (pos < h.logical_length) {
        RecordHeader rh;
        if (file.read_record_header(pos, rh) != kOk) {
            // An empty record at the very end may hold only 8 bytes.
            uint8_t buf[8];
            if (pos + 8 > h.logical_length || file.read(pos, buf, 8) != kOk) {
                protocol_line(text(kTxtFileDump, 16) + num(pos, 10));
                BEEP();
                break;
            }
            // Type, flags, rest and length lie in the first 8 bytes; the zeros behind them make
            // number and table read as 0.
            uint8_t full[kRecordHeaderSize] = {};
            std::copy(buf, buf + 8, full);
            rh.read(full);
        }
        const int name = type_line(rh.type);
        if (name < 0) BEEP();
        std::string line = num(pos, 12) + " " + padded(text(kTxtTypes, name < 0 ? 7 : name), 16) + num(rh.type, 5) +
                           num(rh.flags, 3) + num(rh.rest, 6) + num(rh.length, 10);
        // Releasing or splitting space writes just the first 8 bytes of an empty record, so number
        // and table would show leftovers of an earlier record.
        if (rh.type != kTypeEmpty) line += num(rh.number, 10) + num(rh.table, 10);
        protocol_line(line);
        // The walk advances by this length: 0 would repeat the same record forever, and a value of
        // 0x80000000 or more shows as negative. Both end the walk, since the next record can't be
        // found.
        if (static_cast<int32_t>(rh.length) <= 0) {
            protocol_line(text(kTxtFileDump, 17) + num(pos, 10) + num(static_cast<int32_t>(rh.length), 10) +
                          num(rh.type, 5) + num(rh.number, 10));
            BEEP();
            break;
        }
        pos += rh.length;
    }
    // Entries that name no possible space are dropped while loading, so the list can be shorter
    // than the one stored in the file. If loading fails, this section is left out and the closing
    // line still follows.
    if (file.load_empty_table() == kOk) {
        const auto& e = file.empty_table();
        int used = 0;
        for (const auto& x : e)
            if (x.length != 0) ++used;
        protocol_line(text(kTxtFileDump, 18) + num(used, 6));
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].length != 0) protocol_line(num(int64_t(i) + 1, 6) + num(e[i].position, 12) + num(e[i].length, 12));
    }
    protocol_line(text(kTxtFileDump, 19));
}

// Bit 1 prints the header values, bit 2 the special slots and the index, bit 4 adds unused slots
// and free numbers to what bit 2 lists. So 3 gives the header and the entries in use, 7 the free
// ones too. Bit 0x100 is left to TBX_DUMP.
void dump_table(Instance& in, int16_t flags) {
    TabObj& t = *in.tab;
    Table& table = *t.table;
    const TableHeader& th = table.header();
    protocol_line(text(kTxtTableDump, 0));
    if (flags & 1) {
        protocol_line(text(kTxtTableDump, 1) + num(table.number(), 10));
        protocol_line(text(kTxtTableDump, 2) + num(table.type(), 10));
        protocol_line(text(kTxtTableDump, 3) + num(t.file ? t.file->handle : 0, 10));
        protocol_line(text(kTxtTableDump, 4) + num(t.handle, 10));
        protocol_line(text(kTxtTableDump, 5) + num(t.instances, 10));
        protocol_line(text(kTxtTableDump, 6) + num(th.special_slots, 10));
        protocol_line(text(kTxtTableDump, 7) + num(th.key_length, 10));
        protocol_line(text(kTxtTableDump, 8) + num(th.free_head, 10));
        protocol_line(text(kTxtTableDump, 9) + num(table.position(), 10));
    }
    protocol_line("");
    const bool all = (flags & 4) != 0;
    if ((flags & 2) && th.special_slots > 0) {
        protocol_line(text(kTxtTableDump, 10));
        for (uint32_t s = 1; s <= th.special_slots; ++s) {
            uint32_t p = 0;
            if (table.read_slot(s, p) != kOk) break;
            if (p != 0 || all) protocol_line(num(s, 10) + num(p, 12));
        }
        protocol_line("");
    }
    if (flags & 2) {
        protocol_line(text(kTxtTableDump, 11) + num(th.in_use, 10) + num(th.highest, 10));
        for (uint32_t n = 1; n <= th.highest; ++n) {
            int32_t field = 0;
            if (table.read_entry(n, field, nullptr) != kOk) break;
            // A positive field is the position of a record. A negative one links to the next free
            // number, -5 meaning number 5, and 0 ends that chain.
            if (field > 0 || all) protocol_line(num(n, 10) + num(field, 12));
        }
    }
    protocol_line(text(kTxtTableDump, 12));
}

}  // namespace
}  // namespace tbx

using namespace tbx;

void TBX_DUMP(const int16_t& file_flags, const int16_t& table_flags, const int16_t& handle) {
    if (lock_enter() != 0) return;
    FileObj* f = file_of(handle);
    if (f != nullptr && file_flags != 0) dump_file(*f);
    Instance* in = find_instance(handle);
    if (in != nullptr && table_flags != 0) {
        dump_table(*in, table_flags);
        if (table_flags & 0x100) {
            const int16_t type = TBX_INFO2(16, handle);
            const int16_t highest = TBX_INFO2(14, handle);
            rt::write(99, "*", {rt::arg(text(kTxtTableDump, 13)), rt::arg(type), rt::arg(highest)});
            if (type == kTypeSubTableTable) {
                for (int32_t n = 1; n <= highest; ++n) {
                    // Mode 2 opens a sub-table by its number. 0x100 says that the lock is held
                    // already, so the routine neither takes nor leaves it.
                    const int16_t mode = 2 | 0x100;
                    const int16_t sub = TBX_TAB_AUF(mode, handle, n);
                    if (sub <= 0) {
                        // A number that gives no instance is reported with its answer, and the
                        // loop goes on with the next.
                        rt::write(99, "*", {rt::arg(text(kTxtTableDump, 14)), rt::arg(n), rt::arg(sub)});
                        continue;
                    }
                    if (Instance* si = find_instance(sub)) dump_table(*si, table_flags);
                    const int16_t zu = 0x100;
                    (void)TBX_TAB_ZU(zu, sub);  // a table opened for the dump, read only
                }
            }
        }
    }
    lock_leave();
}
