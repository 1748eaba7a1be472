// The contour table of a layer and the decoding of contour line points.
//
// A piece is decoded whole at its first call and handed out in blocks, so
// a caller's blocks are consecutive points. Every step is taken only from
// the bytes actually read; a chain of continuation records is followed at
// most as often as the piece has points, so a damaged chain cannot loop.
#include "mesh/contours.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <vector>

#include "cad/cad.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "mesh/tables.h"
#include "mesh_state.h"
#include "sitelib/files.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace mesh {
namespace {

constexpr int16_t kContourType = 109;
// A table without records counts as this version too, so LDR_HOEINFO can answer for it without
// reading.
constexpr int16_t kVersion = 7500;
constexpr int16_t kEscape = 32767;

// Parallel arrays: index i means the same point in x, y and record. position is the index of the
// next point to hand out.
struct Piece {
    std::vector<double> x, y;
    std::vector<int32_t> record;  // the continuation record a point came from (0: first record)
    size_t position = 0;
};

// One piece for the whole process. Later blocks come from whatever piece was decoded last, so two
// walks cannot be interleaved.
Piece& piece() {
    static Piece p;
    return p;
}

int16_t read_record(int16_t handle, int32_t number, uint8_t* buffer, int32_t capacity, int32_t& length) {
    int16_t mode = 0;
    const int16_t no_filter = 0;
    int32_t n = number;
    velk::addr32_t address = velk::to_addr(buffer);
    const velk::addr32_t no_key = 0;
    length = 0;
    const int16_t st = TBX_DS_LES(mode, handle, no_filter, n, address, capacity, length, no_key);
    // Callers take length as the bound of the bytes they may read and copy, so it is held within
    // the buffer whatever the library reports.
    length = std::clamp<int32_t>(length, 0, capacity);
    return st;
}

// Writes record -1: the version word in little-endian order, then the 14 bytes of text held in the
// state, which must be set before the call.
int16_t write_version_with_text(int16_t handle, int16_t version = kVersion) {
    uint8_t record[2 + kContourTextLength];
    velk::put_le16(record, static_cast<uint16_t>(version));
    std::memcpy(record + 2, state().contour_text, kContourTextLength);
    const int16_t mode = 0;
    int32_t number = -1;
    const velk::addr32_t no_key = 0;
    return TBX_DS_SHR(mode, handle, number, velk::to_addr(record), int32_t{sizeof record}, no_key);
}

// Decodes the piece whose first record is in `first`; the first record's flags.
int16_t decode(int16_t handle, const uint8_t* first, int32_t length, int32_t& next_piece) {
    Piece& p = piece();
    // Dropped before the checks, so a record refused below leaves no earlier points to hand out.
    p = Piece{};
    if (length < 48) return -2;
    const int16_t n = velk::get_i16(first + 12);
    const int16_t flags = velk::get_i16(first + 14);
    next_piece = velk::get_i32(first + 16);
    int32_t continuation = velk::get_i32(first + 20);
    const double x0 = velk::get_f64(first + 24), y0 = velk::get_f64(first + 32);
    // The last point is stored as an offset from the first, so it does not depend on the sum of
    // the steps.
    const double lx = velk::get_f32(first + 40), ly = velk::get_f32(first + 44);
    if (n <= 0) return flags & 3;
    p.x.push_back(x0);
    p.y.push_back(y0);
    p.record.push_back(0);
    if (n == 1) return flags & 3;

    uint8_t buffer[kFirstRecordSize];
    std::memcpy(buffer, first, static_cast<size_t>(length));
    int32_t end = length;
    int32_t at = 48;
    int32_t current = 0;
    int records_left = n;
    // Offset from the first point, not from the previous one; the escape floats use the same
    // origin.
    double ox = 0.0, oy = 0.0;
    // The next four-byte slot; the slots run on into the continuation records.
    const auto slot = [&](const uint8_t*& s) {
        // A loop, since a continuation of 4 to 7 bytes holds its link but no slot. One to three
        // bytes left at a record's end are skipped: a slot is not split over two records.
        while (int64_t{at} + 4 > end) {
            if (continuation <= 0 || records_left-- <= 0) return false;
            current = continuation;
            if (read_record(handle, current, buffer, kContinuationSize, end) < 0 || end < 4) return false;
            continuation = velk::get_i32(buffer);
            at = 4;
        }
        s = buffer + at;
        at += 4;
        return true;
    };
    // The first point is in already and the last comes from the head, so the steps give the n - 2
    // between them: with n = 5 the loop adds three.
    while (static_cast<int32_t>(p.x.size()) < n - 1) {
        const uint8_t* s = nullptr;
        if (!slot(s)) break;
        // Taken before the escape floats are fetched, as those may already lie in the next record.
        const int32_t step_record = current;
        const int16_t dx = velk::get_i16(s), dy = velk::get_i16(s + 2);
        // Steps are thousandths: dx = 1500 and dy = -250 move the offset by 1.5 and -0.25.
        if (dx != kEscape) ox += dx / 1000.0;
        if (dy != kEscape) oy += dy / 1000.0;
        // An escape float replaces the offset instead of adding to it: at ox = 40.0, an escape
        // followed by 75.5 gives ox = 75.5. If both words are escaped, the x float comes first.
        if (dx == kEscape) {
            if (!slot(s)) break;
            ox = velk::get_f32(s);
        }
        if (dy == kEscape) {
            if (!slot(s)) break;
            oy = velk::get_f32(s);
        }
        p.x.push_back(x0 + ox);
        p.y.push_back(y0 + oy);
        p.record.push_back(step_record);
    }
    // Added even when the steps broke off early: such a piece has fewer than n points but still
    // ends at its stored end point.
    p.x.push_back(x0 + lx);
    p.y.push_back(y0 + ly);
    p.record.push_back(current);
    return flags & 3;
}

// Hands out the next block of the decoded piece.
void hand_out(int16_t& delivered, int16_t& count, int16_t block, double* xs, double* ys, int32_t& next) {
    // delivered is the running total, not the size of this block: 10 points in blocks of 4 report
    // 4, 8 and 10. next is the continuation record of the first point still to come, or 0 at the
    // end or while that point is from the first record.
    Piece& p = piece();
    count = static_cast<int16_t>(p.x.size());
    // A block of zero or less moves nothing but still reports the counts. Null arrays are skipped
    // while the position moves on.
    const size_t take = block > 0 ? std::min(p.x.size() - p.position, static_cast<size_t>(block)) : 0;
    for (size_t i = 0; i < take; ++i) {
        if (xs != nullptr) xs[i] = p.x[p.position + i];
        if (ys != nullptr) ys[i] = p.y[p.position + i];
    }
    p.position += take;
    delivered = static_cast<int16_t>(p.position);
    next = p.position < p.x.size() ? p.record[p.position] : 0;
}

}  // namespace
}  // namespace mesh

using namespace mesh;

// Mode 1 goes on to request 3 when request 10 gives no table, mode 2 tries one more request and
// then gives up with an error, and mode 3 deletes the file first.
int16_t LDR_HOEAUF(const int16_t& mode, const int16_t& layer) {
    if (layer < 1 || layer > 99 || mode < 1 || mode > 3) return -1;
    const int16_t type = kContourType;
    int16_t l = layer;
    const uint8_t mask = 0;
    int16_t table = MDVERW(int16_t{10}, type, l, mask);
    if (table <= 0 && mode == 2) {
        table = MDVERW(int16_t{2 | 256}, type, l, mask);
        if (table <= 0) return table < 0 ? table : int16_t{-2};
    }
    if (mode == 3) {
        // Recreated empty: the old records go with their file. A table that
        // could not be closed, or a file that could not be deleted, would
        // be opened again below and handed out full as the new one.
        if (table > 0) {
            const int16_t closed = MDVZU(int16_t{1}, table);
            if (closed < 0) return closed;
            table = 0;
        }
        char name[sitelib::kFileNameLength];
        MDNAME(type, l, name, sitelib::kFileNameLength);
        const int16_t gone = C_UNLINK(name, sitelib::kFileNameLength);
        if (gone < 0 && gone != -plat::kErrFileNotFound) return gone;
    }
    if (table > 0) {
        int16_t version = kVersion;
        if (LDR_H_ANZ(table) == 0) {
            const int16_t st = write_version_with_text(table);
            if (st < 0) return st;
        } else {
            // A failed read answers a negative number, which differs from 7500 and so ends as
            // kOtherVersion as well.
            version = static_cast<int16_t>(LDR_HOEINFO(int16_t{2}, table));
        }
        return version == kVersion ? table : kOtherVersion;
    }
    table = MDVERW(int16_t{3}, type, l, mask);
    if (table <= 0) return table < 0 ? table : int16_t{-2};
    const int16_t st = write_version_with_text(table);
    return st < 0 ? st : table;
}

int16_t LDR_HOEZU(const int16_t& mode, const int16_t& handle) {
    if (handle <= 0) return -1;
    return MDVZU(mode, handle);
}

// Mode 1 gives the record count, the others the version. Mode 3 also loads the table's text into
// the state; mode 4 writes the state's text into the table.
int32_t LDR_HOEINFO(const int16_t& mode, const int16_t& handle) {
    if (handle <= 0 || mode < 1 || mode > 4) return -1;
    const int32_t count = LDR_H_ANZ(handle);
    if (mode == 1) return count;
    if (count == 0) {
        if (mode == 4) {
            const int16_t st = write_version_with_text(handle);
            if (st < 0) return st;
        }
        return kVersion;
    }
    uint8_t record[2 + kContourTextLength] = {};
    int32_t length = 0;
    const int16_t st = read_record(handle, -1, record, sizeof record, length);
    if (st < 0) return st;
    if (length < 2) return -2;
    if (mode == 4) {
        // Only the text changes: a table of another version keeps its word.
        const int16_t version = velk::get_i16(record);
        const int16_t written = write_version_with_text(handle, version);
        if (written < 0) return written;
        return version;
    }
    // A record too short for the whole text leaves the state's text unchanged; the version is
    // answered all the same.
    if (mode == 3 && length >= 2 + kContourTextLength)
        std::memcpy(state().contour_text, record + 2, kContourTextLength);
    return velk::get_i16(record);
}

int32_t LDR_HOEHINFO(const int16_t& mode, const int16_t& layer) {
    if (mode != 1 || layer < 1 || layer > 99) return -1;
    const int16_t type = kContourType;
    int16_t l = layer;
    const uint8_t mask = 0;
    const int16_t table = MDVERW(int16_t{10}, type, l, mask);
    if (table > 0) return LDR_H_ANZ(table);
    char name[sitelib::kFileNameLength];
    MDNAME(type, l, name, sitelib::kFileNameLength);
    return LDR_H_HANZ(name, 12);
}

// Mode 0 decodes the piece at number, hands out its first block and leaves the next piece in
// number. Any other mode goes on with the decoded piece, ignores handle and number, and answers 0,
// so the flags must be kept from the first call.
int16_t LDR_HOEPLFO(const int16_t& mode, const int16_t& handle, int32_t& number, int16_t& delivered, int16_t& count,
                    const int16_t& block, double* eastings, double* northings, int32_t& next) {
    if (mode == 0) {
        uint8_t first[kFirstRecordSize];
        int32_t length = 0;
        const int16_t st = read_record(handle, number, first, kFirstRecordSize, length);
        if (st < 0) {
            piece() = Piece{};
            count = delivered = 0;
            next = 0;
            return st;
        }
        int32_t next_piece = 0;
        int16_t flags = -1;
        try {
            flags = decode(handle, first, length, next_piece);
        } catch (const std::bad_alloc&) {
            // The piece's points refused: no half piece is handed out.
            piece() = Piece{};
            flags = -1;
        }
        if (flags < 0) {
            count = delivered = 0;
            next = 0;
            return flags;
        }
        number = next_piece;
        hand_out(delivered, count, block, eastings, northings, next);
        return flags;
    }
    hand_out(delivered, count, block, eastings, northings, next);
    return 0;
}

// Gives the first block alone. count is the size of the whole piece and can exceed block.
int16_t LDR_HOEPLES(const int16_t& mode, const int16_t& handle, int32_t& number, const int16_t& block, int16_t& count,
                    double* eastings, double* northings, int32_t& next) {
    if (mode != 0) return -1;
    int16_t delivered = 0;
    return LDR_HOEPLFO(mode, handle, number, delivered, count, block, eastings, northings, next);
}

int16_t LDR_HOEZEI1(const int16_t& mode, const int16_t& handle, const int32_t& number, const int16_t& block,
                    double* eastings, double* northings, const int16_t& from, const int16_t& to) {
    if (block <= 0 || eastings == nullptr || northings == nullptr) return -1;
    // Extent 0 draws one piece, 2 restricts each piece to the given range, and every value but 0
    // follows the chain. Mode 5 thus draws the chain with marks.
    const int16_t extent = static_cast<int16_t>(mode & 3);
    const bool marks = (mode & 4) != 0;
    // A chain that runs in a circle ends after as many pieces as the table has records.
    const int32_t pieces_max = std::max<int32_t>(LDR_H_ANZ(handle), 1);
    int32_t piece_number = number;
    for (int32_t pieces = 0; piece_number > 0 && pieces < pieces_max; ++pieces) {
        int32_t next_piece = piece_number;
        int16_t delivered = 0, count = 0;
        int32_t next = 0;
        const int16_t flags =
            LDR_HOEPLFO(int16_t{0}, handle, next_piece, delivered, count, block, eastings, northings, next);
        if (flags < 0) return flags;
        int32_t first = 1, last = count;
        if (extent == 2) {
            if (from < 1 || from > to || to > count) return -1;
            first = from;
            last = to;
        }
        // The flags leave out the marks of the piece's own ends, not the range's.
        const int32_t mark_first = (flags & 1) != 0 ? 2 : 1;
        // With 10 points and both flags set, marks go to points 2 to 9.
        const int32_t mark_last = (flags & 2) != 0 ? count - 1 : count;
        // Holds the bits LGR_KTEST set for all points so far; lines and marks start once none is
        // left, and stay on for the piece. Results 1, 5 and 4 give 1, 1 and 0, so the first line
        // runs from point 2 to point 3.
        int32_t running = 0;
        double px = 0.0, py = 0.0;
        int32_t k = 0;
        int16_t before = 0;
        for (;;) {
            // delivered counts from the start of the piece: going from 4 to 8, the arrays hold 4
            // new points.
            for (int16_t i = 0; i < delivered - before; ++i) {
                ++k;
                const double x = eastings[i], y = northings[i];
                if (k == 1) {
                    running = LGR_KTEST(x, y);
                } else if (running != 0) {
                    running &= LGR_KTEST(x, y);
                }
                // A line needs its predecessor inside the range, hence k > first. px and py
                // outlive the block, so lines also join one block to the next.
                if (k > first && k <= last && running == 0) LGR_LINIE(px, py, x, y);
                if (marks && running == 0 && k >= mark_first && k <= mark_last && k >= first && k <= last) {
                    const int16_t kind = 2;
                    LGR_PUNKT(x, y, kind);
                }
                px = x;
                py = y;
            }
            if (delivered >= count) break;
            before = delivered;
            LDR_HOEPLFO(int16_t{1}, handle, next_piece, delivered, count, block, eastings, northings, next);
        }
        if (extent != 0) break;
        piece_number = next_piece;
    }
    return 0;
}
