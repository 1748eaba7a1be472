// Networks and knots. A network object keeps the knots of one network in a
// scratch block set, knot k = (row - 1) * columns + column at byte
// (k - 1) * 30, and the network head whose knot count says how many are
// stored. Knots beyond the count, or beyond what a damaged file delivered,
// read as absent; rows and columns are walked only as far as knots are
// stored, so a damaged head cannot make the drawing run for ever.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "drwdata/netz.h"
#include "internal.h"
#include "velk/le.h"

namespace drwdata {
namespace {

// Turns a network's elements in a graphic data file, a head of type 70 and knot chunks of type 71,
// into an object that can be filled, read, stored and drawn. The outer calls check the mode and
// pass a message through POZ_CALL to net_proc, which picks the helper working on the NetRecord.
// The helpers share the block set and the knot count in the head, and both must move together.
// NETZ_AUF comes first, then NETZ_LES or KNOT_SHR to fill the object, and NETZ_ZU last.
// draw_network takes that path itself and reads its knots back through KNOT_LES.
constexpr int16_t kNetRead = 1003, kNetWrite = 1004, kNetLoad = 1005, kNetStore = 1006;
constexpr int16_t kNetTakeHead = 1000, kNetGiveHead = 1001, kNetSetHead = 1002;
// Ten bytes of head, then 1000 knots of 30 bytes. The size must stay below 32768, because lengths
// are handed to the heap, block and file calls as int16_t.
constexpr int32_t kChunk = 10 + kKnotSize * kKnotsPerElement;  // 30010
constexpr int kColumns = 12, kRows = 14, kStored = 16;

struct NetRecord {
    PozHeader poz;
    int16_t set;  // scratch block set, 0: none
    uint8_t head[kNetHeadSize];
    double extent[4];
};

// A negative count from a damaged head reads as 0, so the callers need no sign check of their own.
int32_t stored_of(const NetRecord& r) { return std::max(velk::get_i32(r.head + kStored), 0); }

// The knot index of (row, column), 0 when there is none.
int64_t index_of(const NetRecord& r, int16_t row, int16_t column) {
    // Rows are not checked against the head, only columns: a column past the width would land in
    // the next row. With 5 columns, row 3, column 2 is knot 2 * 5 + 2 = 12, at byte 330.
    const int16_t columns = velk::get_i16(r.head + kColumns);
    if (row < 1 || column < 1 || column > columns) return 0;
    const int64_t k = int64_t{row - 1} * columns + column;
    // Keeps the byte offset of the knot within int32_t, which is what the block calls take.
    return k <= INT32_MAX / kKnotSize ? k : 0;
}

int16_t read_knot(NetRecord& r, int16_t row, int16_t column, uint8_t* knot) {
    // The caller's buffer is cleared before the tests and again after a short read, so a result of
    // -1 comes with a zeroed knot and no leftovers.
    std::memset(knot, 0, kKnotSize);
    const int64_t k = index_of(r, row, column);
    if (k == 0 || k > stored_of(r) || r.set <= 0) return -1;
    const int32_t at = static_cast<int32_t>((k - 1) * kKnotSize);
    if (BLK_DLES(r.set, at, velk::to_addr(knot), int16_t{kKnotSize}) != kKnotSize) {
        std::memset(knot, 0, kKnotSize);
        return -1;
    }
    return 0;
}

int16_t write_knot(NetRecord& r, int16_t row, int16_t column, const uint8_t* knot) {
    const int64_t k = index_of(r, row, column);
    if (k == 0 || r.set <= 0) return -1;
    // With 2 knots stored and knot 5 to write, end is 60 and at is 120: 60 zero bytes go in, the
    // count becomes 4, and the knot itself then makes it 5.
    int64_t end = int64_t{stored_of(r)} * kKnotSize;
    const int64_t at = (k - 1) * kKnotSize;
    // The gap before the knot is filled with cleared knots.
    static const uint8_t zeros[kKnotSize * kKnotsPerElement] = {};
    while (end < at) {
        const int16_t n = static_cast<int16_t>(std::min<int64_t>(at - end, sizeof zeros));
        const int16_t st = BLK_DSHR(r.set, static_cast<int32_t>(end), velk::to_addr(zeros), n);
        if (st < 0) return st;
        end += n;
        // The count follows each piece written, so a failure further on leaves it naming just the
        // knots that are in the set. The division is exact, since both ends and the zero block are
        // multiples of 30.
        velk::put_le32(r.head + kStored, static_cast<uint32_t>(end / kKnotSize));
    }
    const int16_t st = BLK_DSHR(r.set, static_cast<int32_t>(at), velk::to_addr(knot), int16_t{kKnotSize});
    if (st < 0) return st;
    const double x = velk::get_f64(knot), y = velk::get_f64(knot + 8);
    // The extent only grows: overwriting a knot does not take back its old position, and the
    // cleared knots of a gap do not enter it. store hands this extent to the file with each
    // element.
    r.extent[0] = std::min(r.extent[0], x);
    r.extent[1] = std::min(r.extent[1], y);
    r.extent[2] = std::max(r.extent[2], x);
    r.extent[3] = std::max(r.extent[3], y);
    if (k > stored_of(r)) velk::put_le32(r.head + kStored, static_cast<uint32_t>(k));
    return 0;
}

int16_t heap_failed(int32_t st) {
    protocol(kTxtHeapFailed, {rt::arg(st)});
    // An allocation can fail with status 0 and no buffer. That becomes -1, so the callers can rely
    // on a negative result.
    return static_cast<int16_t>(st < 0 ? st : -1);
}

int16_t store(NetRecord& r, int16_t file) {
    // Clears two head fields in the object itself, so a head fetched after storing shows them as 0
    // too.
    velk::put_le16(r.head + 10, 0);
    velk::put_le16(r.head + 20, 0);
    const int16_t zero = 0;
    int32_t number = 0;
    int16_t st = GRD_SHR(zero, file, number, int16_t{70}, zero, r.extent, velk::to_addr(r.head), int16_t{kNetHeadSize});
    if (st < 0) return st;
    velk::addr32_t buffer = 0;
    if (const int32_t rc = HEAP_ALLO(int16_t{kChunk}, buffer); rc != 0 || buffer == 0) return heap_failed(rc);
    uint8_t* b = velk::from_addr<uint8_t>(buffer);
    // Each chunk opens with the first ten bytes of the head, and the knots follow from byte 10.
    // With 2500 knots the chunks hold 1000, 1000 and 500 knots, the last one 15010 bytes long. A
    // network without knots writes its head alone.
    std::memcpy(b, r.head, 10);
    const int32_t stored = stored_of(r);
    for (int32_t done = 0; done < stored && st >= 0; done += kKnotsPerElement) {
        const int32_t n = std::min(kKnotsPerElement, stored - done);
        const int32_t bytes = n * kKnotSize;
        const int16_t got = BLK_DLES(r.set, done * kKnotSize, buffer + 10, static_cast<int16_t>(bytes));
        // Where the set delivers fewer bytes than the count promises, or an error, the rest of the
        // chunk is zeroed, so the buffer's old contents do not reach the file.
        if (got < bytes)
            std::memset(b + 10 + std::max<int16_t>(got, 0), 0, static_cast<size_t>(bytes - std::max<int16_t>(got, 0)));
        // Each element is handed over with number 0, whatever the call before left in the
        // variable.
        number = 0;
        st = GRD_SHR(zero, file, number, int16_t{71}, zero, r.extent, buffer, static_cast<int16_t>(10 + bytes));
    }
    HEAP_FREE(buffer);
    return st;
}

int16_t load(NetRecord& r, int16_t file, const uint8_t* head) {
    // File number 0 loads nothing and counts as success; the object keeps the head it had.
    if (file == 0) return 0;
    // From here the count is what the file claims, even if fewer knots arrive below. Reading a
    // knot and reachable therefore also check what the set really holds.
    std::memcpy(r.head, head, kNetHeadSize);
    const int32_t stored = stored_of(r);
    // Rounds up without adding to the count first, which could overflow for a damaged head: 2500
    // knots give 2 + 1 = 3 chunks.
    const int32_t chunks = stored / kKnotsPerElement + (stored % kKnotsPerElement != 0 ? 1 : 0);
    velk::addr32_t buffer = 0;
    if (const int32_t rc = HEAP_ALLO(int16_t{kChunk}, buffer); rc != 0 || buffer == 0) return heap_failed(rc);
    int32_t at = 0;
    int16_t st = 0;
    for (int32_t c = 0; c < chunks; ++c) {
        // The chunks are taken as the next elements of the file, so its reading position must
        // stand at the network's head when this is called.
        int16_t mode = kGrdNext, type = 0, flags = 0;
        int32_t number = 0;
        const int16_t got = GRD_LES(mode, file, number, type, flags, buffer, int16_t{kChunk});
        // The end of the elements (whatever its status) keeps the knots read:
        // a cut network draws what is there.
        if (got < 10 || type != 71) break;
        const int16_t n = static_cast<int16_t>(got - 10);
        if (n > 0) {
            // Knots the set could not take are no network: it would draw cut off.
            if (const int16_t put = BLK_DSHR(r.set, at, buffer + 10, n); put < 0) {
                st = heap_failed(put);
                break;
            }
        }
        at += n;
    }
    HEAP_FREE(buffer);
    return st;
}

NetRecord* record_of(int16_t network) {
    velk::addr32_t a = 0;
    return POZ_ZEIG(network, a) == 0 ? velk::from_addr<NetRecord>(a) : nullptr;
}

// The knots a drawing can reach: those the count names and the block set holds.
int32_t reachable(const NetRecord& r) {
    int32_t length = 0;
    if (r.set <= 0 || BLK_DENDE(int16_t{0}, r.set, length) < 0) return 0;
    // A count of 5000 over a set of 75 bytes gives 2: a knot that is only partly there does not
    // count.
    return std::min(stored_of(r), length / kKnotSize);
}

int32_t net_proc(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is looked at, since the other messages work on a record of this
    // size.
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(NetRecord));
    auto* r = static_cast<NetRecord*>(record);
    const auto pair = [a](int i) { return static_cast<const int16_t*>(a)[i]; };
    switch (message) {
        case screen::kPozMsgCreated: {
            // Resetting the record would wipe the object header as well, so it is saved and put
            // back. The inverted extent lets the first knot written set all four borders.
            const PozHeader poz = r->poz;
            new (r) NetRecord{};
            r->poz = poz;
            r->extent[0] = r->extent[1] = 1.0E11;
            r->extent[2] = r->extent[3] = -1.0E11;
            const int16_t set = BLKDAUF(int16_t{0}, "", 0);
            if (set < 0) return set;
            r->set = set;
            return 0;
        }
        case screen::kPozMsgDeleted:
            // giving back a block set of this call: memory only.
            if (r->set > 0) (void)BLKDZU(int16_t{2}, r->set);
            r->set = 0;
            return 0;
        case kNetTakeHead:
            std::memcpy(r->head, a, kNetHeadSize);
            // The head given at opening may name knots that the new, empty set does not hold yet,
            // so the count starts at 0. kNetSetHead, by contrast, takes a head with its count
            // unchanged.
            velk::put_le32(r->head + kStored, 0);
            velk::put_le16(r->head + 20, 0);
            return 0;
        case kNetGiveHead: std::memcpy(a, r->head, kNetHeadSize); return 0;
        case kNetSetHead: std::memcpy(r->head, a, kNetHeadSize); return 0;
        case kNetRead: return read_knot(*r, pair(0), pair(1), static_cast<uint8_t*>(b));
        case kNetWrite: return write_knot(*r, pair(0), pair(1), static_cast<const uint8_t*>(b));
        case kNetLoad: return load(*r, *static_cast<const int16_t*>(a), static_cast<const uint8_t*>(b));
        case kNetStore: return store(*r, *static_cast<const int16_t*>(a));
        default: return 0;
    }
}

int16_t knot_call(int16_t op, const int16_t& mode, const int16_t& network, const int16_t& row, const int16_t& column,
                  const void* knot) {
    if (mode != 0) return kGrdBadMode;
    // Row and column travel as one pair, which net_proc takes apart again. The const_cast does no
    // harm to a knot being written, as write_knot only reads it.
    int16_t at[2] = {row, column};
    return static_cast<int16_t>(POZ_CALL(op, network, at, const_cast<void*>(knot)));
}

}  // namespace

// Draws the grid of a network whose head has just been read from the file: first the lines along
// the rows, then those along the columns. The object lives for this call only, so each way out
// after opening it closes it.
void draw_network(int16_t file, const uint8_t* head) {
    const int16_t zero = 0;
    const int16_t h = NETZ_AUF(zero, head);
    if (h <= 0) return;
    // A network not read whole is not drawn: its knots would be stale or empty.
    if (NETZ_LES(zero, file, h, head) < 0) {
        // a network of this call, only read.
        (void)NETZ_ZU(zero, h);
        return;
    }
    const NetRecord* r = record_of(h);
    const int32_t knots = r != nullptr ? reachable(*r) : 0;
    const int16_t columns = r != nullptr ? velk::get_i16(r->head + kColumns) : int16_t{0};
    const int16_t rows = r != nullptr ? velk::get_i16(r->head + kRows) : int16_t{0};
    uint8_t knot[kKnotSize];
    // Joins each present knot to the last present one before it on the line.
    struct Last {
        bool have = false;
        double x = 0, y = 0;
        int32_t code = 0;
    };
    const auto visit = [&](Last& last, int16_t row, int16_t column) {
        // A knot that cannot be read or has 0 at byte 24 is passed over without touching `last`,
        // so the line bridges the gap to the next present knot.
        if (KNOT_LES(zero, h, row, column, knot) != 0 || velk::get_i32(knot + 24) == 0) return;
        const double x = velk::get_f64(knot), y = velk::get_f64(knot + 8);
        const int32_t code = LGR_KTEST(x, y);
        // Two ends whose codes share a bit need no line: codes 5 and 4 skip it, codes 1 and 2 draw
        // it. The knot still becomes the start of the next segment.
        if (last.have && (last.code & code) == 0) {
            LGR_POLYU();
            LGR_LINIE(last.x, last.y, x, y);
        }
        last = {true, x, y, code};
    };
    if (columns > 0) {
        // The counters are int32_t because a head may claim 32767 rows or columns, which an
        // int16_t could not step past. With 4 columns and 10 knots, rows 1 to 3 are walked, the
        // last for two columns, whatever the row count says.
        for (int32_t row = 1; row <= rows && int64_t{row - 1} * columns < knots; ++row) {
            Last last;
            for (int32_t column = 1; column <= columns && int64_t{row - 1} * columns + column <= knots; ++column)
                visit(last, static_cast<int16_t>(row), static_cast<int16_t>(column));
        }
        for (int32_t column = 1; column <= columns && column <= knots; ++column) {
            Last last;
            for (int32_t row = 1; row <= rows && int64_t{row - 1} * columns + column <= knots; ++row)
                visit(last, static_cast<int16_t>(row), static_cast<int16_t>(column));
        }
    }
    // closing a network object read for drawing: nothing stored.
    (void)NETZ_ZU(zero, h);
}

}  // namespace drwdata

using namespace drwdata;

// Returns the object's number, or the negative status if it could not be made. Knots are not read
// here; NETZ_LES does that.
int16_t NETZ_AUF(const int16_t& mode, const uint8_t* head) {
    if (mode != 0) return kGrdBadMode;
    const int16_t h = POZ_NEU(int16_t{0}, net_proc, int16_t{0}, int16_t{0}, int16_t{0});
    if (h < 0) return h;
    POZ_CALL(kNetTakeHead, h, const_cast<uint8_t*>(head), nullptr);
    return h;
}

// Ends the object; net_proc gives back the scratch block set in its kPozMsgDeleted case, so
// unsaved knots are gone.
int16_t NETZ_ZU(const int16_t& mode, const int16_t& network) {
    if (mode != 0) return kGrdBadMode;
    return POZ_LOE(network);
}

int16_t KNOT_LES(const int16_t& mode, const int16_t& network, const int16_t& row, const int16_t& column,
                 uint8_t* knot) {
    return knot_call(kNetRead, mode, network, row, column, knot);
}

int16_t KNOT_SHR(const int16_t& mode, const int16_t& network, const int16_t& row, const int16_t& column,
                 const uint8_t* knot) {
    return knot_call(kNetWrite, mode, network, row, column, knot);
}

int16_t NETZ_LES(const int16_t& mode, const int16_t& file, const int16_t& network, const uint8_t* head) {
    if (mode != 0) return kGrdBadMode;
    // The message carries an untyped, writable pointer, so the file number is passed as a local
    // copy.
    int16_t f = file;
    return static_cast<int16_t>(POZ_CALL(kNetLoad, network, &f, const_cast<uint8_t*>(head)));
}

int16_t NETZ_SHR(const int16_t& mode, const int16_t& file, const int16_t& network) {
    if (mode != 0) return kGrdBadMode;
    int16_t f = file;
    return static_cast<int16_t>(POZ_CALL(kNetStore, network, &f, nullptr));
}
