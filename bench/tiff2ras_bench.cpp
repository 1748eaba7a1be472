// bench-libs: _RASTER
// bench-peers: tiff
// TIFF2RAS of scans made here, at two sizes ten times apart in pixels
// (800 x 800 and 2530 x 2530): an 8-bit grey plan coded LZW with
// horizontal differencing and coded PackBits (strips of 64 rows), and a
// 1-bit drawing coded G4 in one strip. Quadrants of 700 x 700, 10 MiB
// memory cap. The peer, libtiff where installed, decodes the same files
// strip by strip and writes the raw rows (what `tiffcp -c none` does);
// without it only ours is measured. The decoders are also measured alone:
// ours on the strips in memory, libtiff's TIFFReadEncodedStrip.
// Phases for the instruction counter (../shared/tools/insncount), 100 for
// the larger size added: 1 LZW, 2 PackBits, 3 G4 conversions; 11 to 13
// the peer's; 21 to 23 our decoders alone, 31 to 33 libtiff's. One
// operation is one whole image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "insn_phase.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "raster/tiff.h"

#if VELK_PEER_TIFF
#include <tiffio.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// 800 rows give 13 strips, the last of 32 rows; 2530 rows give 40, the last of 34. Both sizes
// therefore exercise a short last strip.
constexpr uint32_t kStripRows = 64;
// The benchmark's argument is an index into this array, not a side length.
constexpr uint32_t kSides[2] = {800, 2530};

// ---- Pictures -----------------------------------------------------------------------------------

// Grey plan: lines every 64 pixels, lettering blocks, sparse grey noise.
uint8_t grey(uint32_t y, uint32_t x) {
    // Grid lines two pixels wide, in black.
    if (y % 64 < 2 || x % 64 < 2) return 0;
    // One band of 16 rows in nine (rows 48 to 63 first) holds lettering; five of every seven
    // 8-pixel cells in it are used, and about 4 of 11 of their pixels are dark.
    if ((y / 16) % 9 == 3 && (x / 8) % 7 < 5 && ((x * 7 + y * 3) % 11) < 4) return 40;
    // A multiplicative hash in wrapping 32-bit arithmetic: the shift leaves the top 5 bits, which
    // are zero for about one pixel in 32. The picture is thus noisy and yet the same on every run.
    return ((x * 2654435761u + y * 40503u) >> 27) == 0 ? 230 : 255;
}

// Drawing: a grid of 3-pixel lines, diagonals, lettering blocks, specks.
bool black(uint32_t y, uint32_t x) {
    if (y % 400 < 3 || x % 500 < 3) return true;
    if ((x + y) % 1700 < 4 || (x + 3 * y) % 2900 < 3) return true;
    // Halving x and y makes the lettering of 2 x 2 pixel dots, so its black runs are longer than
    // single pixels.
    if ((y / 24) % 11 == 4 && (x / 14) % 9 < 6 && ((x / 2 * 7 + y / 2 * 3) % 13) < 5) return true;
    // The shift leaves 10 bits here, so about one pixel in 1024 becomes a speck.
    return ((x * 2654435761u + y * 40503u) >> 22) == 0;
}

// ---- Bit writer and the two encoders ------------------------------------------------------------

class BitWriter {
  public:
    // Appends the low width bits of code, most significant bit first. At most 7 bits wait from
    // earlier calls, so even the 24-bit code written by scan_tiff fits the accumulator easily.
    // Example: put(256, 9) on an empty writer emits 0x80 and keeps one zero bit waiting.
    void put(uint32_t code, int width) {
        acc_ = (acc_ << width) | (code & ((1u << width) - 1));
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            // The cast drops bits above the byte, so codes already written may stay in the
            // accumulator without harm.
            out.push_back(static_cast<uint8_t>(acc_ >> bits_));
        }
    }
    // Must follow the last code, or up to 7 bits would be missing from out. The rest is padded
    // with zeros on the right: waiting bits 101 become 0xA0. A second call adds nothing.
    void flush() {
        if (bits_ > 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
        bits_ = 0;
        acc_ = 0;
    }
    // Holds whole bytes only; the callers take it after flush.
    Bytes out;

  private:
    // Only the low bits_ bits are still to be written; anything above them is left over.
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// The table is one slot per (prefix, byte), valid while its stamp is the
// current generation, so a Clear costs nothing.
struct LzwTable {
    // Code of the string made of prefix and byte, at prefix * 256 + byte. It means something only
    // while the stamp of the same slot is current.
    std::vector<int16_t> child = std::vector<int16_t>(size_t{4096} * 256, -1);
    // Starts at 0, and lzw raises generation before its first lookup, so a fresh table has no
    // valid slot.
    std::vector<uint32_t> stamp = std::vector<uint32_t>(size_t{4096} * 256, 0);
    uint32_t generation = 0;
};

// TIFF LZW of one strip: Clear first and whenever the table fills; the
// code width grows one code late on this side.
void lzw(const uint8_t* p, size_t n, BitWriter& w, LzwTable& t) {
    // 256 is Clear and 257 is the end code, so the first new string gets 258.
    int next = 258;
    // Reads next at the time of the call, so a code must be put before next is raised for the
    // entry it creates. The code that creates entry 511 still has 9 bits; the one after it sees
    // next = 512 and has 10.
    auto width = [&] { return next < 512 ? 9 : next < 1024 ? 10 : next < 2048 ? 11 : 12; };
    // Forgets the strings of the previous strip, because each strip must decode without the
    // others.
    ++t.generation;
    w.put(256, 9);
    int prefix = -1;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        // The prefix stays below 4094, as the table is cleared before higher codes are given out,
        // so the slot lies inside the 4096 * 256 entries.
        const size_t slot = size_t(prefix) * 256 + c;
        // The longer string is known already: keep extending it and write nothing yet.
        if (t.stamp[slot] == t.generation) {
            prefix = t.child[slot];
            continue;
        }
        // The longest known string ends here. Its code goes out, the string plus c becomes a new
        // entry, and c starts the next string.
        w.put(static_cast<uint32_t>(prefix), width());
        t.stamp[slot] = t.generation;
        t.child[slot] = static_cast<int16_t>(next++);
        prefix = c;
        // Entry 4093 is the last one given out. The Clear itself still has the old 12-bit width;
        // resetting next first would write it in 9 bits. The prefix survives the Clear, since its
        // byte has not been written yet.
        if (next >= 4094) {
            w.put(256, width());
            ++t.generation;
            next = 258;
        }
    }
    // Empty input leaves prefix at -1, and the strip is then just Clear and the end code.
    if (prefix >= 0) {
        w.put(static_cast<uint32_t>(prefix), width());
        // The decoder counts an entry for this code too, so the end code needs the width that
        // follows from it: if next was 511, the last string has 9 bits and the end code 10.
        ++next;
    }
    w.put(257, width());
    w.flush();
}

// The fax run codes (modified Huffman), as bit strings.
// White runs 0-63, then make-up 64-1728 in steps of 64.
const char* const kWhiteCodes[91] = {
    "00110101",  "000111",    "0111",      "1000",      "1011",      "1100",      "1110",      "1111",      "10011",
    "10100",     "00111",     "01000",     "001000",    "000011",    "110100",    "110101",    "101010",    "101011",
    "0100111",   "0001100",   "0001000",   "0010111",   "0000011",   "0000100",   "0101000",   "0101011",   "0010011",
    "0100100",   "0011000",   "00000010",  "00000011",  "00011010",  "00011011",  "00010010",  "00010011",  "00010100",
    "00010101",  "00010110",  "00010111",  "00101000",  "00101001",  "00101010",  "00101011",  "00101100",  "00101101",
    "00000100",  "00000101",  "00001010",  "00001011",  "01010010",  "01010011",  "01010100",  "01010101",  "00100100",
    "00100101",  "01011000",  "01011001",  "01011010",  "01011011",  "01001010",  "01001011",  "00110010",  "00110011",
    "00110100",  "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",  "01100101",
    "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110",
    "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010", "011000",
    "010011011"};
// Black runs likewise.
const char* const kBlackCodes[91] = {"0000110111",
                                     "010",
                                     "11",
                                     "10",
                                     "011",
                                     "0011",
                                     "0010",
                                     "00011",
                                     "000101",
                                     "000100",
                                     "0000100",
                                     "0000101",
                                     "0000111",
                                     "00000100",
                                     "00000111",
                                     "000011000",
                                     "0000010111",
                                     "0000011000",
                                     "0000001000",
                                     "00001100111",
                                     "00001101000",
                                     "00001101100",
                                     "00000110111",
                                     "00000101000",
                                     "00000010111",
                                     "00000011000",
                                     "000011001010",
                                     "000011001011",
                                     "000011001100",
                                     "000011001101",
                                     "000001101000",
                                     "000001101001",
                                     "000001101010",
                                     "000001101011",
                                     "000011010010",
                                     "000011010011",
                                     "000011010100",
                                     "000011010101",
                                     "000011010110",
                                     "000011010111",
                                     "000001101100",
                                     "000001101101",
                                     "000011011010",
                                     "000011011011",
                                     "000001010100",
                                     "000001010101",
                                     "000001010110",
                                     "000001010111",
                                     "000001100100",
                                     "000001100101",
                                     "000001010010",
                                     "000001010011",
                                     "000000100100",
                                     "000000110111",
                                     "000000111000",
                                     "000000100111",
                                     "000000101000",
                                     "000001011000",
                                     "000001011001",
                                     "000000101011",
                                     "000000101100",
                                     "000001011010",
                                     "000001100110",
                                     "000001100111",
                                     "0000001111",
                                     "000011001000",
                                     "000011001001",
                                     "000001011011",
                                     "000000110011",
                                     "000000110100",
                                     "000000110101",
                                     "0000001101100",
                                     "0000001101101",
                                     "0000001001010",
                                     "0000001001011",
                                     "0000001001100",
                                     "0000001001101",
                                     "0000001110010",
                                     "0000001110011",
                                     "0000001110100",
                                     "0000001110101",
                                     "0000001110110",
                                     "0000001110111",
                                     "0000001010010",
                                     "0000001010011",
                                     "0000001010100",
                                     "0000001010101",
                                     "0000001011010",
                                     "0000001011011",
                                     "0000001100100",
                                     "0000001100101"};
// Make-up 1792-2560 of both colours.
const char* const kSharedCodes[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
                                      "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
                                      "000000011101", "000000011110", "000000011111"};

// The code sits right-aligned in bits. The width has to be kept beside it because the leading
// zeros of a fax code are significant.
struct RunCode {
    uint32_t bits = 0;
    int width = 0;
};
// Indexed by colour (0 white, 1 black) and run length. Only 0 to 63 and the multiples of 64 up to
// 2560 are filled; the other slots keep width 0 and would write nothing.
struct RunCodes {
    RunCode colour[2][2561];
};

// Turns a string of binary digits into a number and its length: "00110101" gives 0x35 with width
// 8.
RunCode code_of(const char* s) {
    RunCode c;
    for (; *s != 0; ++s, ++c.width) c.bits = (c.bits << 1) | uint32_t(*s - '0');
    return c;
}

// Spreads the packed tables over run lengths. Entry 64 + i of a colour's table belongs to length
// 64 * (i + 1), so its last entry, 90, is 1728; the shared codes go on from 1792 to 2560 for both
// colours.
void fill_codes(RunCodes& rc) {
    const char* const* own[2] = {kWhiteCodes, kBlackCodes};
    for (int colour = 0; colour < 2; ++colour) {
        for (int i = 0; i < 64; ++i) rc.colour[colour][i] = code_of(own[colour][i]);
        for (int i = 0; i < 27; ++i) rc.colour[colour][64 * (i + 1)] = code_of(own[colour][64 + i]);
        for (int i = 0; i < 13; ++i) rc.colour[colour][1792 + 64 * i] = code_of(kSharedCodes[i]);
    }
}

// Writes one run as make-up codes and a terminating code. A white run of 2530 becomes 2496 (39 *
// 64) and 34; a run of 5200 becomes 2560, 2560, 64 and 16.
void run(BitWriter& w, const RunCodes& rc, int colour, uint32_t length) {
    const RunCode* c = rc.colour[colour];
    while (length >= 2560) {
        w.put(c[2560].bits, c[2560].width);
        length -= 2560;
    }
    // Less than 2560 is left here, so a single make-up code is enough.
    if (length >= 64) {
        const uint32_t m = length / 64 * 64;
        w.put(c[m].bits, c[m].width);
        length -= m;
    }
    // Written even for a remainder of 0, since a make-up code alone does not end a run: 64 is
    // make-up 64 followed by terminating 0.
    w.put(c[length].bits, c[length].width);
}

// One G4 row against its reference; both as lists of changing positions
// (the first turns white to black), ended by the width.
void g4_row(BitWriter& w, const RunCodes& rc, const std::vector<uint32_t>& ref, const std::vector<uint32_t>& cur,
            uint32_t width) {
    // Vertical-mode codes, indexed by a1 - b1 + 3, from three pixels left to three pixels right.
    // An exact match, the middle entry, costs a single bit.
    static const struct {
        uint32_t bits;
        int width;
    } kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};
    // Positions past the end of a list read as the row width, so ia + 1 and ib + 1 need no check
    // and an empty list stands for an all-white row.
    auto at = [&](const std::vector<uint32_t>& v, size_t i) { return i < v.size() ? v[i] : width; };
    // Starts on an imaginary white pixel before the row, so that a change at position 0 still
    // counts as lying after a0.
    int64_t a0 = -1;
    int colour = 0;
    // Both indexes are kept across the steps. ia only moves forward, but ib may have to step back,
    // because a vertical step to the left can put a0 before a reference change that was already
    // passed.
    size_t ia = 0, ib = 0;
    while (a0 < int64_t(width)) {
        while (ia < cur.size() && int64_t(cur[ia]) <= a0) ++ia;
        // The next two changes of the row being coded: the end of the current run and the end of
        // the one after it.
        const uint32_t a1 = at(cur, ia), a2 = at(cur, ia + 1);
        // b1: the first change past a0 to the colour opposite a0's.
        while (ib > 0 && int64_t(at(ref, ib - 1)) > a0) --ib;
        while (ib < ref.size() && (int64_t(ref[ib]) <= a0 || int(ib % 2) != colour)) ++ib;
        // Even entries of the reference turn black and odd ones white, which is why the search
        // above can compare the parity of ib with colour.
        const uint32_t b1 = at(ref, ib), b2 = at(ref, ib + 1);
        // Pass mode: a whole run of the reference ends before the current run does. a0 moves below
        // b2 and the colour stays, as no change has been coded.
        if (b2 < a1) {
            w.put(0x1, 4);
            a0 = b2;
        } else if (int64_t(a1) - b1 >= -3 && int64_t(a1) - b1 <= 3) {
            // The difference is taken in 64 bits so that it can be negative. With a1 = 100 and b1
            // = 102 it is -2, entry 1, a six-bit code.
            const auto& v = kVertical[int64_t(a1) - b1 + 3];
            w.put(v.bits, v.width);
            a0 = a1;
            // One change has been coded, so the other colour follows.
            colour ^= 1;
        } else {
            // Horizontal mode: the prefix 001, then two complete runs, the first in the current
            // colour. After two runs the colour is the same again, so it is not flipped.
            w.put(0x1, 3);
            // The starting a0 of -1 is raised to 0, or the first run of the row would come out one
            // pixel too long.
            run(w, rc, colour, a1 - uint32_t(std::max<int64_t>(a0, 0)));
            run(w, rc, colour ^ 1, a2 - a1);
            a0 = a2;
        }
    }
}

// PackBits of one row: runs of three or more equal bytes repeated, the
// rest literal, at most 128 bytes a piece.
void packbits_row(const uint8_t* p, uint32_t n, Bytes& out) {
    // Example: 5 5 7 7 7 gives the literal piece 1, 5, 5 and then the repeat 254, 7. A pair of
    // equal bytes stays in the literal piece.
    uint32_t x = 0;
    while (x < n) {
        uint32_t run = 1;
        while (x + run < n && run < 128 && p[x + run] == p[x]) ++run;
        if (run >= 3) {
            // The count byte is 1 - run as a signed byte: 3 gives 254 and 128 gives 129. The value
            // 128, which PackBits reserves as a no-operation, cannot arise.
            out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            out.push_back(p[x]);
            x += run;
            continue;
        }
        uint32_t lit = 0;
        while (x + lit < n && lit < 128) {
            // Ends the literal piece where a repeat of three begins. This cannot happen at lit =
            // 0, since the run test above has just failed there, so each piece holds at least one
            // byte and the loop advances.
            if (x + lit + 2 < n && p[x + lit] == p[x + lit + 1] && p[x + lit] == p[x + lit + 2]) break;
            ++lit;
        }
        // The count byte is the length less one, 0 to 127.
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), p + x, p + x + lit);
        x += lit;
    }
}

// ---- TIFF files ---------------------------------------------------------------------------------

void le(Bytes& b, uint32_t v, int n) {
    // Writes the low n bytes of v, lowest first, to agree with the II byte order of the header; n
    // is at most 4.
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Header, the strips from offset 8, the value blocks, then the directory.
Bytes tiff_file(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression, uint16_t photometric,
                uint16_t predictor, uint32_t rows_per_strip, const std::vector<Bytes>& strips) {
    // Byte order, the number 42, and four bytes kept free for the directory's offset, which is
    // known only after everything else has been laid out.
    Bytes b{'I', 'I', 42, 0, 0, 0, 0, 0};
    std::vector<uint32_t> offsets, counts;
    for (const Bytes& s : strips) {
        offsets.push_back(static_cast<uint32_t>(b.size()));
        counts.push_back(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // TIFF wants offsets of values and directories to be even. The blocks that follow all have
    // even lengths, so this one padding byte aligns the directory as well.
    if (b.size() % 2) b.push_back(0);
    const uint32_t offsets_at = static_cast<uint32_t>(b.size());
    for (uint32_t o : offsets) le(b, o, 4);
    const uint32_t counts_at = static_cast<uint32_t>(b.size());
    for (uint32_t c : counts) le(b, c, 4);
    // One rational number, 400 / 1, which the entries for horizontal and vertical resolution both
    // point to.
    const uint32_t resolution_at = static_cast<uint32_t>(b.size());
    le(b, 400, 4);
    le(b, 1, 4);
    const uint32_t directory = static_cast<uint32_t>(b.size());
    // Fills in the directory offset left at zero in the header, low byte first.
    b[4] = static_cast<uint8_t>(directory);
    b[5] = static_cast<uint8_t>(directory >> 8);
    b[6] = static_cast<uint8_t>(directory >> 16);
    b[7] = static_cast<uint8_t>(directory >> 24);
    const auto n = static_cast<uint32_t>(strips.size());
    // A single 4-byte value must stand in the entry itself, not behind an offset. This is the case
    // for the G4 file with its one strip; its two blocks above are written but not referred to.
    const bool inline_blocks = n == 1;
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // TIFF requires the entries in ascending order of tag. Types 3, 4 and 5 are 16-bit, 32-bit and
    // rational values.
    std::vector<Entry> e = {{256, 4, 1, width},
                            {257, 4, 1, height},
                            {258, 3, 1, bits},
                            {259, 3, 1, compression},
                            {262, 3, 1, photometric},
                            {273, 4, n, inline_blocks ? offsets[0] : offsets_at},
                            {277, 3, 1, 1},
                            {278, 4, 1, rows_per_strip},
                            {279, 4, n, inline_blocks ? counts[0] : counts_at},
                            {282, 5, 1, resolution_at},
                            {283, 5, 1, resolution_at},
                            {296, 3, 1, 2}};
    // 1 means no prediction, the default, so the entry is left out. Tag 317 is the highest used,
    // so appending it keeps the order.
    if (predictor != 1) e.push_back({317, 3, 1, predictor});
    le(b, static_cast<uint32_t>(e.size()), 2);
    for (const Entry& x : e) {
        le(b, x.tag, 2);
        le(b, x.type, 2);
        le(b, x.count, 4);
        le(b, x.value, x.type == 3 ? 2 : 4);
        // A 16-bit value fills the first half of the 4-byte field; two zero bytes bring the entry
        // to its fixed 12 bytes.
        if (x.type == 3) le(b, 0, 2);
    }
    // Offset of the next directory: zero, as there is only one image.
    le(b, 0, 4);
    return b;
}

Bytes grey_tiff(uint32_t side, bool use_lzw) {
    std::vector<Bytes> strips;
    // Shared by all strips, so its more than a million slots are set up once and not for each
    // strip.
    LzwTable table;
    Bytes rows;
    for (uint32_t y0 = 0; y0 < side; y0 += kStripRows) {
        const uint32_t h = std::min(kStripRows, side - y0);
        rows.resize(size_t{h} * side);
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* r = &rows[size_t{y} * side];
            for (uint32_t x = 0; x < side; ++x) r[x] = grey(y0 + y, x);
            // Replaces each pixel by its difference from the left neighbour, modulo 256: 40 after
            // 255 becomes 41. It goes from right to left because the neighbour must still hold its
            // original value; the first pixel of a row stays as it is.
            if (use_lzw)
                for (uint32_t x = side - 1; x > 0; --x) r[x] = static_cast<uint8_t>(r[x] - r[x - 1]);
        }
        if (use_lzw) {
            BitWriter w;
            lzw(rows.data(), rows.size(), w, table);
            strips.push_back(std::move(w.out));
        } else {
            Bytes out;
            // Each row is packed by itself, since TIFF does not let a PackBits run cross a row
            // boundary.
            for (uint32_t y = 0; y < h; ++y) packbits_row(&rows[size_t{y} * side], side, out);
            strips.push_back(std::move(out));
        }
    }
    // Compression 5 is LZW, with predictor 2 for the differencing done above; 32773 is PackBits
    // without a predictor. Photometric 1 makes 0 black.
    return use_lzw ? tiff_file(side, side, 8, 5, 1, 2, kStripRows, strips)
                   : tiff_file(side, side, 8, 32773, 1, 1, kStripRows, strips);
}

Bytes scan_tiff(uint32_t side) {
    // Static because the table takes about 40 kB, which would otherwise lie on the stack.
    static RunCodes rc;
    fill_codes(rc);
    BitWriter w;
    std::vector<uint32_t> ref, cur;
    for (uint32_t y = 0; y < side; ++y) {
        cur.clear();
        // Each row starts out white, so the first position recorded is a change to black, as
        // g4_row expects. A row whose first pixel is black begins its list with 0.
        bool previous = false;
        for (uint32_t x = 0; x < side; ++x) {
            const bool b = black(y, x);
            if (b != previous) cur.push_back(x);
            previous = b;
        }
        // For the first row ref is empty, which stands for the all-white line that G4 imagines
        // above the image.
        g4_row(w, rc, ref, cur, side);
        // The row just coded becomes the reference of the next one. The old reference's storage is
        // reused, and cleared at the top of the loop.
        std::swap(ref, cur);
    }
    // Two end-of-line codes of 12 bits each.
    w.put(0x001001, 24);  // end of facsimile block
    w.flush();
    // Compression 4 is G4, and photometric 0 makes 0 bits white, which agrees with the white runs
    // of the code. The one strip holds all rows.
    return tiff_file(side, side, 1, 4, 0, 1, side, {w.out});
}

void write_file(const std::string& path, const Bytes& b) {
    // The stream is a temporary, closed at the end of this statement, so the data has left its
    // buffer before the file is opened for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs body once and returns its wall time in seconds. The clock is read inside the phase, so
// instruction counts include those two reads.
template <typename Body>
double seconds(long phase, Body&& body) {
    bench_phase::begin(phase);
    const auto start = std::chrono::steady_clock::now();
    body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_phase::end(phase);
    return s;
}

// Our decoders alone on every strip of the file, the strips already in
// memory and the output zeroed outside the phase; false on a failure.
bool our_decoders(const std::string& name, long phase) {
    CTiffFile t{};
    CTiffFile_CTiffFile(&t);
    if (!CTiffFile_Open(&t, name.c_str())) return false;
    const Bytes file = read_file(name);
    // Zero or too many rows per strip means one strip for the whole image; this also keeps the
    // division below from dividing by zero.
    const uint32_t per = t.RowsPerStrip > 0 ? std::min<uint32_t>(t.RowsPerStrip, t.ImageLength) : t.ImageLength;
    // Rounds up, so that a short last strip counts: (800 + 63) / 64 = 13.
    const uint32_t strips = (t.ImageLength + per - 1) / per;
    // Room for a row, with the division's remainder covered by the extra byte: 2530 one-bit pixels
    // need 317 bytes, 316 + 1. For 800 pixels the 101 bytes are one more than needed.
    const uint64_t row = t.BitsPerSample == 1 ? t.ImageWidth / 8 + 1 : uint64_t{t.ImageWidth} * t.BitsPerSample / 8 + 1;
    Bytes out;
    bool ok = true;
    for (uint32_t s = 0; ok && s < strips; ++s) {
        const uint32_t rows = std::min(per, t.ImageLength - s * per);
        const uint32_t offset = tiff_value(&t, t.StripOffsets, t.StripOffsetsSize, s);
        const uint32_t count = tiff_value(&t, t.StripByteCounts, t.StripByteCountsSize, s);
        out.assign(row * rows, 0);
        bench_phase::begin(phase);
        ok = CTiffFile_Decode(&t, file.data() + offset, count, out.data(), t.ImageWidth, rows) == 1;
        // Reached after a failed strip too, so each begin has its end; the loop condition then
        // stops the run.
        bench_phase::end(phase);
    }
    CTiffFile_Close(&t);
    CTiffFile_DESTRUCTOR(&t);
    return ok;
}

#if VELK_PEER_TIFF
// Decodes every strip and writes the raw pixels, as `tiffcp -c none` does.
bool peer(const std::string& from, const std::string& raw) {
    TIFF* t = TIFFOpen(from.c_str(), "r");
    if (t == nullptr) return false;
    // The size of a full strip. The last strip may decode to fewer bytes, which is why the number
    // returned is written and not the buffer's size.
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(t)));
    const int out = ::open(raw.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    bool ok = out >= 0;
    for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size()));
        // The sign is tested first: -1 for a failed strip would turn into a huge length in the
        // cast.
        ok = n >= 0 && ::write(out, strip.data(), static_cast<size_t>(n)) == n;
    }
    if (out >= 0) ::close(out);
    TIFFClose(t);
    return ok;
}

// libtiff's decoders alone: each strip read and decoded in the phase.
bool peer_decoders(const std::string& from, long phase) {
    TIFF* t = TIFFOpen(from.c_str(), "r");
    if (t == nullptr) return false;
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(t)));
    bool ok = true;
    for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(t); ++s) {
        bench_phase::begin(phase);
        // Tests only for an error value, since the short last strip rightly returns less than the
        // buffer's size.
        ok = TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
        bench_phase::end(phase);
    }
    TIFFClose(t);
    return ok;
}
#endif

// A constant answer for raster::set_free_space, so the figure given there does not vary with the
// machine's disk.
int32_t plenty() { return INT32_MAX; }

void BM_Tiff2Ras(benchmark::State& state) {
    const auto size_index = static_cast<size_t>(state.range(0));
    const uint32_t side = kSides[size_index];
    // Keeps the phases of the two sizes apart. For the larger size and G4 (k = 2) the conversion
    // is phase 103, the peer 113, our decoder alone 123 and libtiff's 133.
    const long base = 100 * static_cast<long>(size_index);
    _HEAP_INI();
    raster::reset_state();
    raster::set_free_space(plenty);
    R_SetMemMax(10 * 1024 * 1024);
    // The process number keeps runs at the same time out of each other's files, and lets
    // remove_all below delete just this run's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("velk-tiff2ras-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string files[3] = {(dir / "LZW.TIF").string(), (dir / "PACKBITS.TIF").string(),
                                  (dir / "G4.TIF").string()};
    // Goes with files by index; k also picks the phase, so both arrays must keep the order LZW,
    // PackBits, G4.
    const char* names[3] = {"lzw", "packbits", "g4"};
    const std::string target = (dir / "PLAN.RAL").string();
    // The inputs are made before the measuring loop, so the slow encoders enter neither the times
    // nor the phases.
    write_file(files[0], grey_tiff(side, true));
    write_file(files[1], grey_tiff(side, false));
    write_file(files[2], scan_tiff(side));
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            // Covers the whole call, from the file's path to the finished target, which each of
            // the three conversions writes under the same name.
            const double ours = seconds(base + 1 + k, [&] {
                if (!TIFF2RAS(files[k].c_str(), target.c_str(), 700, 700)) state.SkipWithError("conversion");
            });
            state.counters[std::string(names[k]) + "_ms"] = ours * 1000.0;
            if (!our_decoders(files[k], base + 21 + k)) state.SkipWithError("decoder");
#if VELK_PEER_TIFF
            const std::string raw = (dir / "PLAN.RAW").string();
            const double theirs = seconds(base + 11 + k, [&] {
                if (!peer(files[k], raw)) state.SkipWithError("peer");
            });
            // Above 1 our conversion took longer than the peer's.
            state.counters[std::string("ratio_") + names[k]] = ours / theirs;
            if (!peer_decoders(files[k], base + 31 + k)) state.SkipWithError("peer decoder");
#endif
        }
    }
    // The sizes must be read before the directory is removed. They help to judge the times, as the
    // three codings compress very differently.
    for (int k = 0; k < 3; ++k)
        state.counters[std::string(names[k]) + "_file_kB"] = double(std::filesystem::file_size(files[k])) / 1024.0;
    std::filesystem::remove_all(dir);
    raster::reset_state();
    block::heap_reset();
}
// The arguments are indexes into kSides. One iteration is enough, because each operation is a
// whole image and the results are reported through counters.
BENCHMARK(BM_Tiff2Ras)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
