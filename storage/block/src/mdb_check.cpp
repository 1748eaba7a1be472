// Whole-file views of a record file: the check (faults per record), the
// reorganisation (data area rebuilt from the good records), the test (table
// against data area, with a dump on a fault) and the dump itself.
//
// The check, test and dump never change the file. The reorganisation first
// copies every good record behind the set's last block and only then
// rewrites the table and drops the old data blocks, so a failure on the way
// leaves the file as it was.
#include <algorithm>
#include <memory>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "internal.h"
#include "mdb_internal.h"
#include "velk/le.h"

namespace block::mdb {
namespace {

// A heap buffer released on every path.
class HeapBuffer {
  public:
    // A failed allocation leaves address_ at 0, the one value that ok() and the destructor test,
    // so callers must ask ok() before they use data().
    explicit HeapBuffer(int16_t size) {
        if (HEAP_ALLO(size, address_) != 0) address_ = 0;
    }
    ~HeapBuffer() {
        if (address_ != 0) HEAP_FREE(address_);
    }
    // Two copies would hold the same address and free it twice, so copying is ruled out.
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    uint8_t* data() const { return velk::from_addr<uint8_t>(address_); }
    bool ok() const { return address_ != 0; }

  private:
    velk::addr32_t address_ = 0;
};

// Reserved entries carry negative numbers. With 5 of them the loops run from -5 through -1 and
// then on from 1, so each caller must skip 0 itself.
int32_t first_number() {
    const int16_t reserved = state().h.reserved;
    return reserved > 0 ? -reserved : 1;
}

// An upper bound, since the division treats everything before the data area as table: a
// data_offset of 4096 with 16-byte entries gives 256. The loops therefore also stop at the first
// entry that read_entry refuses.
int32_t last_number() {
    const Header& h = state().h;
    return h.data_offset / h.entry_size;
}

std::string file_name(int16_t set) {
    char field[260];
    // The reported length may exceed the field, so it is capped before use: 300 becomes 260 and
    // nothing behind the array is read.
    const int16_t len = BLK_FILE_NAME(set, field, sizeof field);
    if (len <= 0) return txt(kTxtChkUnknown);
    return velk::field_string(field, std::min<int32_t>(len, sizeof field));
}

// Single bits, so one record can show several faults at once: a mask of 6 means that both number
// and length disagree with the table, and check() then writes a line for each.
enum Fault : int { kUnreadable = 1, kNumber = 2, kLength = 4, kData = 8, kOverlap = 16 };

// Faults of record n. `buffer` (32766 bytes) enables the data check.
int fault_mask(int32_t n, const MdbTableEntry& e, uint8_t* buffer, RecordHeader& r, bool overlap_check) {
    const Header& h = state().h;
    if (!read_record_header(e.position, r)) return kUnreadable;
    int mask = 0;
    if (r.number != n) mask |= kNumber;
    if (r.length != e.length) mask |= kLength;
    // The checksum is worth reading only when the head matches the table, and the length must fit
    // the buffer. Longer records pass here without a data check, whereas reorganise() counts them
    // as damaged.
    if (mask == 0 && buffer != nullptr && r.length <= kCheckBuffer) {
        const int64_t at = static_cast<int64_t>(h.data_offset) + e.position + 8;
        if (read_data(at, buffer, r.length) != r.length) return kUnreadable;
        if (checksum(buffer, r.length / 2) != r.checksum) mask |= kData;
    }
    if (mask == 0 && overlap_check) {
        // Both ranges are half open. A record at 100 taking 24 bytes covers 100 to 123, so a free
        // piece starting at 124 merely touches it, while one starting at 120 overlaps. The 64-bit
        // sums cannot wrap near the top of the 32-bit range.
        const int64_t from = e.position, to = from + space_of(r.length);
        for (const FreePair& p : h.pairs) {
            if (p.length <= 0) continue;
            if (from < static_cast<int64_t>(p.position) + p.length && p.position < to) {
                mask |= kOverlap;
                break;
            }
        }
    }
    return mask;
}

std::string entry_line(int32_t n, const MdbTableEntry& e, int32_t size) {
    std::string line =
        i_field(n, 8) + i_field(e.length, 6) + i_field(static_cast<int16_t>(e.flags), 6) + i_field(e.position, 8);
    // Only 16-byte entries carry the box values, so for other entry sizes the line ends after the
    // position.
    if (size == 16)
        for (int16_t v : e.box) line += i_field(v, 6);
    return line;
}

std::string data_line(int64_t pos, const RecordHeader& r, int32_t space) {
    return i_field(pos, 8) + i_field(r.number, 8) + i_field(r.length, 6) + i_field(r.checksum, 6) + i_field(space, 6);
}

// Bit 4 of the mode lists unused entries too, and bit 64 adds the head of the record the entry
// points to, marked by whether its number and length agree with the table.
void dump_entry(int32_t n, const MdbTableEntry& e, int mode) {
    const Header& h = state().h;
    if (e.length == 0) {
        if (mode & 4) protocol_line(i_field(n, 8) + txt(kTxtDumpUnused) + i_field(e.position, 8));
        return;
    }
    std::string line = entry_line(n, e, h.entry_size);
    if (mode & 64) {
        RecordHeader r{};
        if (!read_record_header(e.position, r)) {
            line += txt(kTxtDumpReadError);
        } else {
            line += txt(kTxtDumpArrow) + i_field(r.number, 8) + i_field(r.length, 6) + i_field(r.checksum, 6) +
                    txt(r.number == n && r.length == e.length ? kTxtDumpOk : kTxtDumpWrong);
        }
    }
    protocol_line(line);
}

// The mode is a sum of bits: 1 header fields, 2 table, 4 unused entries, 8 walk through the data
// area, 16 free list, 64 record heads beside the table entries. The begin and end lines are
// written even if the set cannot be made current.
void dump(int16_t mode, int16_t set) {
    protocol_line(txt(kTxtDumpBegin));
    if (make_current(set) == 0 && set > 0) {
        const Header& h = state().h;
        if (mode & 1) {
            protocol_line(txt(kTxtDumpHeader));
            const auto named = [](int text, int64_t value) {
                std::string name = txt(text);
                // Pads or cuts the label to 14 characters so that the values line up in a column.
                name.resize(14, ' ');
                protocol_line(name + i_field(value, 10));
            };
            named(kTxtDumpAst, h.table_start);
            named(kTxtDumpNst, h.entry_size);
            named(kTxtDumpTend, h.data_offset);
            named(kTxtDumpEnde, h.end);
            named(kTxtDumpMuell, h.free_bytes);
        }
        if (mode & 2) {
            MdbTableEntry e{};
            if (h.reserved > 0) {
                protocol_line(txt(kTxtDumpReserved) + i_field(h.user_word, 8));
                // Bit 4 is forced on here, so reserved entries appear even when unused. An
                // unreadable one is skipped, whereas the loop over the positive numbers below ends
                // at the first entry it cannot read.
                for (int32_t n = -h.reserved; n < 0; ++n)
                    if (read_entry(n, e) == 0) dump_entry(n, e, mode | 4);
            }
            protocol_line(txt(kTxtDumpTable));
            for (int32_t n = 1; read_entry(n, e) == 0; ++n) dump_entry(n, e, mode);
        }
        if (mode & 8) {
            protocol_line(txt(kTxtDumpData));
            for (int64_t pos = 0; pos < h.end;) {
                RecordHeader r{};
                if (!read_record_header(static_cast<int32_t>(pos), r)) {
                    protocol_line(txt(kTxtDumpReadAbort));
                    break;
                }
                int32_t space = 0;
                // Number 0 marks a free piece, whose first word holds its size. For a record the
                // size has to be worked out from its length.
                if (r.number != 0) {
                    space = space_of(r.length);
                    protocol_line(i_field(pos, 8) + txt(kTxtDumpRecord) + i_field(r.number, 8) + i_field(r.length, 6) +
                                  i_field(r.checksum, 6));
                } else {
                    space = static_cast<int32_t>(r.word0);
                    protocol_line(i_field(pos, 8) + txt(kTxtDumpFree) + i_field(space, 8));
                }
                // A piece without a positive size would keep the walk on the same spot forever or
                // send it backwards.
                if (space <= 0) {
                    protocol_line(txt(kTxtDumpBytes0));
                    break;
                }
                pos += space;
            }
        }
        if (mode & 16) {
            protocol_line(txt(kTxtDumpFreeList));
            for (int i = 0; i < kPairs; ++i)
                if (h.pairs[i].length != 0)
                    protocol_line(i_field(i + 1, 4) + i_field(h.pairs[i].position, 8) + i_field(h.pairs[i].length, 6));
        }
    }
    protocol_line(txt(kTxtDumpEnd));
}

// The smallest record position above `pos` (below pos + 1000000), or -1.
int64_t sync_position(int64_t pos, int32_t& number) {
    // The table is not sorted by position, so the whole of it is searched for the nearest
    // candidate. From 500, with entries at 900, 300 and 700, the answer is 700. `number` is set
    // only when something is found.
    int64_t best = -1;
    for (int32_t n = 1; n <= 100000; ++n) {
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) break;
        // The position must lie strictly above `pos`; this is what guarantees that the walk in
        // test() moves forward after a resync.
        if (e.length == 0 || e.position <= pos || e.position >= pos + 1000000) continue;
        if (best < 0 || e.position < best) {
            best = e.position;
            number = n;
        }
    }
    return best;
}

// Works in two directions: first from each used entry with a positive number to its record, then,
// if that found nothing, through the data area from record to entry. The second pass finds records
// that no entry points to and breaks in the chain of sizes. Answers 0 when both agree, otherwise
// -1 after a report and a dump.
int16_t test(int16_t set, int16_t caller) {
    if (set <= 0 || make_current(set) < 0) return -1;
    const Header& h = state().h;
    bool fault = false;
    RecordHeader r{};
    int64_t pos = 0;
    int32_t space = 0;
    for (int32_t n = 1; n <= 100000 && !fault; ++n) {
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) break;
        if (e.length == 0) continue;
        if (!read_record_header(e.position, r) || r.number != n) {
            protocol_line(txt(kTxtTestNumber) + i_field(n, 8) + i_field(r.number, 8));
            fault = true;
        } else if (r.length != e.length) {
            protocol_line(txt(kTxtTestLength) + i_field(e.length, 8) + i_field(r.length, 8));
            fault = true;
        }
        // Kept for the report: when this entry is the faulty one the loop ends, and the closing
        // data line shows its position.
        pos = e.position;
    }
    if (!fault) pos = 0;
    bool ended = fault;
    while (!ended && pos < h.end) {
        // Cleared for each piece, so that the report after a failed read does not show the
        // previous record's head.
        r = RecordHeader{};
        if (!read_record_header(static_cast<int32_t>(pos), r)) {
            protocol_line(txt(kTxtTestReadAbort) + i_field(-240, 8) + i_field(h.data_offset + pos, 10));
            fault = ended = true;
            break;
        }
        if (r.number != 0) {
            space = space_of(r.length);
            MdbTableEntry e{};
            // A record in the data area must be the very one its entry names. A matching length at
            // another position means that the table refers to a different copy.
            const int16_t rc = read_entry(r.number, e);
            if (rc < 0) {
                protocol_line(txt(kTxtTestTles) + i_field(rc, 8) + i_field(r.number, 8));
                fault = ended = true;
            } else if (e.length != r.length) {
                protocol_line(txt(kTxtTestLength) + i_field(e.length, 8) + i_field(r.length, 8));
                fault = ended = true;
            } else if (e.position != pos) {
                protocol_line(txt(kTxtTestPosition) + i_field(e.position, 8) + i_field(pos, 8));
                fault = ended = true;
            }
            if (ended) break;
        } else {
            space = static_cast<int32_t>(r.word0);
        }
        if (space <= 0) {
            protocol_line(txt(kTxtTestBytes0) + i_field(space, 8));
            protocol_line(i_field(pos, 8) + i_field(r.number, 8) + i_field(r.length, 6) + i_field(r.checksum, 6) +
                          i_field(space, 6));
            fault = true;
            int32_t number = 0;
            // The size chain is broken, so the walk resumes at the next record the table knows.
            // The fault stays set, and the result is -1 even if the rest is in order.
            const int64_t next = sync_position(pos, number);
            if (next < 0) {
                ended = true;
                break;
            }
            protocol_line(txt(kTxtTestSync) + i_field(number, 8));
            pos = next;
            continue;
        }
        pos += space;
    }
    if (!fault) return 0;
    protocol_line(data_line(pos, r, space));
    protocol_line(txt(kTxtTestFrom) + i_field(set, 6) + i_field(caller, 6));
    // 251 is 1 + 2 + 8 + 16 + 32 + 64 + 128: everything dump() can show except bit 4, so unused
    // entries with positive numbers are left out.
    dump(251, set);
    return -1;
}

// Counts the used entries whose record has a fault, one per record however many bits are set.
// Details are written only for a positive unit, and bit 1 of the mode adds the checksum test.
int16_t check(int16_t mode, int16_t set, int16_t unit) {
    if (set <= 0 || make_current(set) < 0) return 0;
    const Header& h = state().h;
    const std::string name = file_name(set);
    std::unique_ptr<HeapBuffer> buffer;
    if (mode & 1) buffer = std::make_unique<HeapBuffer>(static_cast<int16_t>(kCheckBuffer));
    // Without a buffer, whether not asked for or not obtained, fault_mask() still compares heads
    // and free pieces but skips the checksums.
    uint8_t* data = buffer != nullptr && buffer->ok() ? buffer->data() : nullptr;
    int32_t faults = 0;
    const int32_t last = last_number();
    for (int32_t n = first_number(); n <= last; ++n) {
        if (n == 0) continue;
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) break;
        if (e.length == 0) continue;
        RecordHeader r{};
        const int mask = fault_mask(n, e, data, r, true);
        if (mask == 0) continue;
        // The cap keeps the count within the 16-bit result; further faulty records are still
        // listed.
        if (faults < 32000) ++faults;
        if (unit <= 0) continue;
        // The heading is written with the first fault only, so a file without faults produces no
        // output.
        if (faults == 1) unit_line(unit, txt(kTxtChkFile) + name + " (" + i_field(set, 3) + txt(kTxtChkChecked));
        unit_line(unit, txt(kTxtChkRecord) + i_field(n, 10));
        if (mask & kUnreadable)
            unit_line(unit, txt(kTxtChkUnreadable) + i_field(static_cast<int64_t>(h.data_offset) + e.position, 10));
        if (mask & kNumber) unit_line(unit, txt(kTxtChkNumber) + i_field(n, 10) + i_field(r.number, 10));
        if (mask & kLength) unit_line(unit, txt(kTxtChkLength) + i_field(e.length, 10) + i_field(r.length, 10));
        if (mask & kData) unit_line(unit, txt(kTxtChkData));
        if (mask & kOverlap) unit_line(unit, txt(kTxtChkOverlap));
    }
    if (unit > 0 && faults > 0)
        unit_line(unit, txt(kTxtChkStars) + i_field(faults, 8) + txt(kTxtChkFaultsIn) + name + txt(kTxtChkFound));
    return static_cast<int16_t>(faults);
}

// One record copied by reorganise(): `entry` already holds the new position, `before` the old one,
// and a negative number means a reserved entry.
struct Kept {
    int32_t number;
    MdbTableEntry entry;
    MdbTableEntry before;  // as it was, for a switch that cannot be finished
};

// Rebuilds the data area without gaps in four steps whose order matters: copy the good records
// behind the last block, point the table at the copies, clear the entries of damaged records, then
// drop the old data blocks. Until the table switch, undoing it only means dropping the new blocks.
int16_t reorganise(int16_t set, int16_t unit) {
    if (set <= 0 || make_current(set) < 0) return -1;
    State& st = state();
    Header& h = st.h;
    if (h.direct_handle > 0) return -1;  // the data are not in the set
    if (unit > 0) protocol_line(txt(kTxtReorgBegin));
    const int16_t blocks = block_count(set);
    if (blocks < 0) return -1;
    HeapBuffer buffer(static_cast<int16_t>(kCheckBuffer));
    if (!buffer.ok()) return -1;
    uint8_t* data = buffer.data();
    // Byte offset just behind the last existing block, where the copies begin. new_end counts from
    // there, and it also serves as the new position, because the copies become the data area once
    // the old blocks are gone.
    const int64_t base = static_cast<int64_t>(blocks) * kBlockSize;
    int32_t new_end = 0;
    std::vector<Kept> kept;
    std::vector<int32_t> removed;
    bool failed = false;
    const int32_t last = last_number();
    for (int32_t n = first_number(); n <= last && !failed; ++n) {
        if (n == 0) continue;
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) break;
        if (e.length == 0) continue;
        RecordHeader r{};
        int mask = 0;
        if (!read_record_header(e.position, r)) {
            mask = kUnreadable;
        } else {
            if (r.number != n) mask |= kNumber;
            if (r.length != e.length) mask |= kLength;
            if (r.length > kCheckBuffer) mask |= kData;
            const int64_t at = static_cast<int64_t>(h.data_offset) + e.position + 8;
            if (mask == 0 && read_data(at, data, r.length) != r.length) mask |= kUnreadable;
            if (mask == 0 && checksum(data, r.length / 2) != r.checksum) mask |= kData;
        }
        if (mask != 0) {
            removed.push_back(n);
            continue;
        }
        uint8_t head[8];
        velk::put_le16(head, r.length);
        velk::put_le16(head + 2, r.checksum);
        // The head is length, checksum and number, low byte first. A reserved number such as -1 is
        // stored as four FF bytes.
        velk::put_le32(head + 4, static_cast<uint32_t>(n));
        const int32_t space = space_of(r.length);
        const uint8_t padding[8] = {};
        // Fills the record up to the space that space_of() grants it. The zero array holds 8
        // bytes, so space_of() must not add more than that beyond head and data.
        const int32_t pad = space - 8 - r.length;
        if (set_write(set, base + new_end, head, 8) != 8 ||
            set_write(set, base + new_end + 8, data, r.length) != r.length ||
            set_write(set, base + new_end + 8 + r.length, padding, pad) != pad) {
            failed = true;
            break;
        }
        // Must be taken before the position changes, since the rollback below writes it back.
        const MdbTableEntry before = e;
        e.position = new_end;
        kept.push_back(Kept{n, e, before});
        new_end += space;
    }
    if (failed) {
        // Nothing of the file has changed yet: drop the copies.
        for (int16_t b = block_count(set); b > blocks; --b) BLKLOE(set, b);
        return -1;
    }
    // The table switches to the copies first; one entry that cannot be
    // written puts the switched ones back and drops the copies, so the old
    // records stay where every entry still points.
    int32_t positive = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (write_entry(kept[i].number, kept[i].entry) != 0) {
            for (size_t j = 0; j < i; ++j)
                // Best effort: the entry was just written, so its slot takes a write.
                (void)write_entry(kept[j].number, kept[j].before);
            for (int16_t b = block_count(set); b > blocks; --b) BLKLOE(set, b);
            return -1;
        }
        // Reserved records are kept but do not enter the record count in the header.
        if (kept[i].number > 0) ++positive;
    }
    for (int32_t n : removed) {
        // A damaged record whose entry cannot be cleared stays listed: the
        // next check finds it again.
        if (write_entry(n, unused_entry()) != 0) continue;
        if (unit > 0) protocol_line(txt(kTxtReorgRecord) + i_field(n, 8) + txt(kTxtReorgRemoved));
    }
    const int16_t first_data = static_cast<int16_t>(h.data_offset / kBlockSize + 1);
    // Runs from the back so that the numbers of the blocks still to be dropped do not shift. With
    // the table in blocks 1 and 2 and old data in 3 to 5, it drops 5, 4 and 3, and the copies from
    // block 6 on move up to where data_offset points. This relies on data_offset lying on a block
    // boundary.
    for (int16_t b = blocks; b >= first_data; --b) BLKLOE(set, b);
    // Reports the old and new length, so it has to come before h.end is overwritten.
    protocol_line(txt(kTxtReorgLengths) + i_field(h.end, 8) + i_field(new_end, 8));
    h.end = new_end;
    h.count = positive;
    // The copies lie back to back, so no free space remains. The old pairs describe positions in
    // the dropped blocks and must go as well, or later writes could land inside live records.
    h.free_bytes = 0;
    clear_pairs(h);
    st.pairs_none = false;
    st.changed = true;
    if (unit > 0) {
        unit_line(unit, i_field(static_cast<int64_t>(removed.size()), 8) + txt(kTxtReorgRemovedCount));
        unit_line(unit, i_field(static_cast<int64_t>(kept.size()), 8) + txt(kTxtReorgKeptCount));
    }
    return 0;
}

}  // namespace
}  // namespace block::mdb

// Without memory for their lists and lines the checks answer -1.
int16_t MDB_CHK(const int16_t& mode, const int16_t& set, const int16_t& unit) {
    return block::detail::within_memory(-1, [&] { return block::mdb::check(mode, set, unit); });
}

int16_t MDB_REORG(const int16_t& set, const int16_t& unit) {
    return block::detail::within_memory(-1, [&] { return block::mdb::reorganise(set, unit); });
}

// `caller` does not influence the test; it is only printed in the report, to show which place
// asked for it.
int16_t MDB_TEST(const int16_t& set, const int16_t& caller) {
    return block::detail::within_memory(-1, [&] { return block::mdb::test(set, caller); });
}

// A dump without memory for its lines is cut short: it changes nothing.
void MDB_DUMP(const int16_t& mode, const int16_t& set) {
    block::detail::quietly([&] { block::mdb::dump(mode, set); });
}
