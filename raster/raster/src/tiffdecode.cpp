// Decoders of TIFF strips and tiles: uncompressed, PackBits, LZW with the
// horizontal-differencing predictor, and the CCITT fax codings (modified
// Huffman, Group 3 one- and two-dimensional, Group 4). Each fills rows laid
// out as in an uncompressed strip and never reads past its input.
#include <algorithm>
#include <cstring>
#include <vector>

#include "internal.h"
#include "raster/tiff.h"
#include "tiffcodec.h"

namespace raster {
namespace {

constexpr int32_t kCorrupt = 28;
constexpr int32_t kJpeg = 24;
constexpr uint64_t kMaxOutput = 0x7FFF0000u;

// Bits of the input in the file's fill order.
struct BitReader {
    const uint8_t* data;
    uint64_t bits;  // available
    uint64_t pos = 0;
    bool lsb_first;

    // false at the end of the input
    bool take(int& bit) {
        if (pos >= bits) return false;
        const uint8_t byte = data[pos / 8];
        const unsigned shift = lsb_first ? static_cast<unsigned>(pos % 8) : 7u - static_cast<unsigned>(pos % 8);
        bit = (byte >> shift) & 1;
        ++pos;
        return true;
    }
    void align() { pos = (pos + 7) / 8 * 8; }
};

BitReader reader(const CTiffFile* t, const uint8_t* in, uint32_t length) {
    return BitReader{in, in != nullptr ? uint64_t{length} * 8 : 0, 0, t->FillOrder == 2};
}

// Sets (black) or clears (white) pixels [from, to) of a row, cut at width.
void fill(uint8_t* row, int64_t from, int64_t to, int64_t width, int colour) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, width);
    if (from >= to) return;
    const auto a = static_cast<uint32_t>(from), b = static_cast<uint32_t>(to);
    const auto apply = [&](uint8_t& byte, uint8_t mask) {
        byte = colour != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    };
    const auto head = static_cast<uint8_t>(0xFFu >> (a % 8));
    const auto tail = static_cast<uint8_t>(~(0xFFu >> (b % 8)));  // bits before b in its byte
    if (a / 8 == b / 8) {
        apply(row[a / 8], static_cast<uint8_t>(head & tail));
        return;
    }
    apply(row[a / 8], head);
    std::memset(row + a / 8 + 1, colour != 0 ? 0xFF : 0x00, static_cast<size_t>(b / 8 - a / 8 - 1));
    if (b % 8 != 0) apply(row[b / 8], tail);
}

// Positions where a row changes colour (the pixel before the first is
// white): even entries turn black, odd ones white. A byte at a time: the
// bits that differ from the pixel before them.
void changes_of(const uint8_t* row, uint32_t width, std::vector<uint32_t>& out) {
    out.clear();
    uint32_t colour = 0;
    for (uint32_t i = 0; 8 * i < width; ++i) {
        const uint32_t byte = row[i];
        const uint32_t valid = std::min<uint32_t>(8, width - 8 * i);
        if (valid == 8 && byte == (colour != 0 ? 0xFFu : 0x00u)) continue;
        uint32_t diff = (byte ^ (byte >> 1 | colour << 7)) & (0xFF00u >> valid) & 0xFFu;
        while (diff != 0) {
            const auto k = static_cast<uint32_t>(__builtin_clz(diff)) - 24;  // pixel of the byte
            out.push_back(8 * i + k);
            diff &= ~(0x80u >> k);
        }
        colour = (byte >> (8 - valid)) & 1u;
    }
}

enum class Run { kDone, kEol, kNoNode, kNoInput };

// One run of a colour: make-up codes and a terminating code. With
// `pass_eol` a whole end-of-line code inside is passed over.
Run read_run(CTiffFile* t, BitReader& in, int colour, int64_t& run, bool pass_eol, uint8_t* eol) {
    const CodeNode* tree = code_tree();
    run = 0;
    code_reset(t);
    for (;;) {
        int bit = 0;
        if (!in.take(bit)) return Run::kNoInput;
        const int32_t n = code_step(t, bit);
        if (n < 0) return Run::kNoNode;
        const CodeNode& node = tree[n];
        if (node.eol != kEolNone) {
            if (!pass_eol) {
                if (eol != nullptr) *eol = node.eol;
                return Run::kEol;
            }
            if (node.eol == kEolCode) code_reset(t);
            continue;
        }
        const int16_t value = colour != 0 ? node.black : node.white;
        if (value < 0) continue;
        run += value;
        code_reset(t);
        if (value < 64) return Run::kDone;
    }
}

// A one-dimensional row with the modified Huffman rules: 1, or 0 with 28.
// An end-of-line code ends the row (the reader is put back before it).
int32_t row_1d(CTiffFile* t, BitReader& in, uint8_t* row, uint32_t width) {
    int64_t x = 0;
    int colour = 0;
    while (x < width) {
        const uint64_t start = in.pos;
        int64_t run = 0;
        uint8_t eol = 0;
        switch (read_run(t, in, colour, run, false, &eol)) {
            case Run::kDone:
                fill(row, x, x + run, width, colour);
                x += run;
                colour ^= 1;
                break;
            case Run::kEol: in.pos = start; return 1;
            default: return fail(kCorrupt);
        }
    }
    return 1;
}

enum class Mode { kPass, kHorizontal, kVertical, kExtension, kInvalid, kNoInput };

// The two-dimensional mode codes; `d` is the vertical offset.
Mode read_mode(BitReader& in, int& d) {
    int bit = 0;
    int zeros = 0;
    for (;;) {
        if (!in.take(bit)) return Mode::kNoInput;
        if (bit == 1) break;
        if (++zeros > 6) return Mode::kInvalid;
    }
    switch (zeros) {
        case 0: d = 0; return Mode::kVertical;
        case 1:
        case 4:
        case 5:
            if (!in.take(bit)) return Mode::kNoInput;
            d = (bit != 0 ? 1 : -1) * (zeros == 1 ? 1 : zeros - 2);
            return Mode::kVertical;
        case 2: return Mode::kHorizontal;
        case 3: return Mode::kPass;
        default:
            for (int i = 0; i < 3; ++i) {
                if (!in.take(bit)) return Mode::kNoInput;
                if (bit == 0) return Mode::kInvalid;
            }
            return Mode::kExtension;
    }
}

// A row coded against `ref` (its changes): 1, or 0 with 28. The row starts
// white and its runs follow one another without overlap, so only black
// runs are filled.
int32_t row_2d(CTiffFile* t, BitReader& in, const std::vector<uint32_t>& ref, uint8_t* row, uint32_t width) {
    const int64_t w = width;
    const auto fill = [&](uint8_t* r, int64_t from, int64_t to, int64_t, int c) {
        if (c != 0) raster::fill(r, from, to, w, 1);
    };
    int64_t a0 = -1;
    int colour = 0;
    size_t past = 0;  // the first change right of a0 (a0 never moves left)
    while (a0 < w) {
        int d = 0;
        const Mode mode = read_mode(in, d);
        if (mode == Mode::kNoInput || mode == Mode::kInvalid) return fail(kCorrupt);
        // b1: first change right of a0 to the colour opposite a0's; b2 the next.
        while (past < ref.size() && int64_t{ref[past]} <= a0) ++past;
        size_t k = past;
        if ((k % 2 == 0) != (colour == 0)) ++k;
        const int64_t b1 = k < ref.size() ? ref[k] : w;
        const int64_t b2 = k + 1 < ref.size() ? ref[k + 1] : w;
        const int64_t start = std::max<int64_t>(a0, 0);
        switch (mode) {
            case Mode::kPass:
                fill(row, start, b2, w, colour);
                a0 = b2;
                break;
            case Mode::kHorizontal: {
                int64_t r1 = 0, r2 = 0;
                if (read_run(t, in, colour, r1, true, nullptr) != Run::kDone ||
                    read_run(t, in, colour ^ 1, r2, true, nullptr) != Run::kDone) {
                    return fail(kCorrupt);
                }
                fill(row, start, start + r1, w, colour);
                fill(row, start + r1, start + r1 + r2, w, colour ^ 1);
                a0 = start + r1 + r2;
                break;
            }
            case Mode::kVertical: {
                const int64_t a1 = b1 + d;
                if (a1 < start) return fail(kCorrupt);
                fill(row, start, a1, w, colour);
                a0 = a1;
                colour ^= 1;
                break;
            }
            default: {
                // Uncompressed mode: k zeros and a one, until an exit code.
                int64_t x = start;
                for (;;) {
                    int bit = 0;
                    int zeros = 0;
                    for (;;) {
                        if (!in.take(bit)) return fail(kCorrupt);
                        if (bit == 1) break;
                        if (++zeros >= 12) return fail(kCorrupt);
                    }
                    if (zeros <= 4) {
                        fill(row, x, x + zeros, w, 0);
                        fill(row, x + zeros, x + zeros + 1, w, 1);
                        x += zeros + 1;
                    } else if (zeros == 5) {
                        fill(row, x, x + 5, w, 0);
                        x += 5;
                    } else {
                        fill(row, x, x + zeros - 6, w, 0);
                        x += zeros - 6;
                        if (!in.take(bit)) return fail(kCorrupt);
                        colour = bit;
                        break;
                    }
                }
                a0 = x;
                break;
            }
        }
    }
    return 1;
}

// Output bytes of `rows` rows, 0 when they pass what memory can hold.
uint64_t output_size(const CTiffFile* t, uint32_t width, uint32_t rows) {
    const uint64_t n = tiff_row_length(t, width) * rows;
    return n <= kMaxOutput ? n : 0;
}

bool usable(const CTiffFile* t, const uint8_t* in, uint8_t* out, uint32_t width, uint32_t rows) {
    return t != nullptr && (in != nullptr || width == 0 || rows == 0) && out != nullptr &&
           (output_size(t, width, rows) != 0 || width == 0 || rows == 0);
}

void count_rows(CTiffFile* t, uint32_t width, uint32_t rows) { t->pixels_decoded += static_cast<double>(width) * rows; }

int32_t decode_uncompressed(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                            uint32_t rows) {
    if (!usable(t, in, out, width, rows)) return fail(kCorrupt);
    const uint64_t n = output_size(t, width, rows);
    // A short strip is damage, never a read past it.
    if (n > length) return fail(kCorrupt);
    if (n != 0) std::memcpy(out, in, static_cast<size_t>(n));
    count_rows(t, width, rows);
    return 1;
}

// Shared by the two-dimensional codings: each row against the one before
// (an all-white row first); `g3` looks for an end-of-line code and a tag
// bit before every row.
int32_t decode_2d(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width, uint32_t rows,
                  bool g3) {
    if (!usable(t, in, out, width, rows) || t->BitsPerSample != 1 || code_tree() == nullptr) return fail(kCorrupt);
    const uint64_t row_length = tiff_row_length(t, width);
    BitReader bits = reader(t, in, length);
    std::vector<uint32_t> ref, next;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + row_length * y;
        std::memset(row, 0, static_cast<size_t>(row_length));
        bool one_d = false;
        if (g3) {
            int zeros = 0;
            for (;;) {
                int bit = 0;
                if (!bits.take(bit)) return fail(kCorrupt);
                if (bit == 0) {
                    ++zeros;
                } else if (zeros >= 11) {
                    break;
                } else {
                    zeros = 0;
                }
            }
            int tag = 0;
            if (!bits.take(tag)) return fail(kCorrupt);
            one_d = tag == 1;
        }
        if (one_d ? row_1d(t, bits, row, width) == 0 : row_2d(t, bits, ref, row, width) == 0) return 0;
        changes_of(row, width, next);
        ref.swap(next);
        count_rows(t, width, 1);
    }
    return 1;
}

// The LZW string table. Entries 0 to 255 are the single bytes; every later
// entry is its own byte string, kept where the output holds it: an entry
// is the string written before plus the first byte of the string written
// after it, and those lie side by side in the output (no heap per entry).
struct LzwTable {
    uint32_t at[4096];
    uint32_t length[4096];  // 0: empty
};
LzwTable g_lzw;

// Undoes horizontal differencing, row by row.
void undo_predictor(const CTiffFile* t, uint8_t* out, uint64_t row_length, uint32_t rows) {
    uint32_t step = 0;
    if (t->BitsPerSample == 8) step = 1;
    if (t->BitsPerSample == 24) step = 3 + t->extra_bytes;
    if (step == 0) return;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + row_length * y;
        for (uint64_t i = step; i < row_length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
    }
}

}  // namespace

uint64_t tiff_row_length(const CTiffFile* t, uint32_t width) {
    const uint64_t w = width;
    switch (t->BitsPerSample) {
        case 1: return (w + 7) / 8;
        case 4: return (w + 1) / 2;
        case 8: return w;
        case 24: return (3 + uint64_t{t->extra_bytes}) * w;
        default: return (w * t->BitsPerSample + 7) / 8;
    }
}

}  // namespace raster

using namespace raster;

int32_t CTiffFile_DecodePackBits(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                                 uint32_t rows) {
    if (!usable(t, in, out, width, rows)) return fail(kCorrupt);
    const uint64_t row_length = tiff_row_length(t, width);
    uint64_t pos = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + row_length * y;
        uint64_t x = 0;
        while (x < row_length) {
            if (pos >= length) return fail(kCorrupt);
            const auto n = static_cast<int8_t>(in[pos++]);
            if (n == -128) continue;
            if (n >= 0) {
                const uint64_t count = uint64_t(n) + 1;
                if (pos + count > length) return fail(kCorrupt);
                const uint64_t take = std::min(count, row_length - x);
                std::memcpy(row + x, in + pos, static_cast<size_t>(take));
                x += take;
                pos += count;
            } else {
                if (pos >= length) return fail(kCorrupt);
                const uint64_t take = std::min<uint64_t>(uint64_t(1 - n), row_length - x);
                std::memset(row + x, in[pos], static_cast<size_t>(take));
                x += take;
                ++pos;
            }
        }
    }
    count_rows(t, width, rows);
    return 1;
}

int32_t CTiffFile_DecodeLZW(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                            uint32_t rows) {
    if (!usable(t, in, out, width, rows)) return fail(kCorrupt);
    LzwTable& table = g_lzw;
    const uint64_t size = output_size(t, width, rows);
    if (size != 0) std::memset(out, 0xFF, static_cast<size_t>(size));
    std::fill(table.length, table.length + 256, 1u);
    std::fill(table.length + 256, table.length + 4096, 0u);
    const uint64_t total_bits = uint64_t{length} * 8;
    uint64_t bitpos = 0;
    uint32_t acc = 0, held = 0, byte = 0;
    uint32_t width_bits = 9;
    uint32_t next = 258;
    int32_t previous = -1;
    uint64_t written = 0, previous_at = 0;
    // Codes most significant bit first, across byte boundaries.
    auto read_code = [&](uint32_t& code) {
        if (bitpos + width_bits > total_bits) return false;
        while (held < width_bits) {
            acc = acc << 8 | in[byte++];
            held += 8;
        }
        held -= width_bits;
        code = (acc >> held) & ((1u << width_bits) - 1);
        bitpos += width_bits;
        return true;
    };
    // Writes the string of `code`; false when it does not fit.
    auto put = [&](uint32_t code) {
        const uint32_t n = table.length[code];
        if (written + n > size) return false;
        uint8_t* to = out + written;
        if (code < 256) {
            *to = static_cast<uint8_t>(code);
        } else {
            // The first byte first: the string may end on it (a code made
            // from itself).
            const uint8_t* from = out + table.at[code];
            to[0] = from[0];
            if (n <= 16) {
                for (uint32_t i = 1; i < n; ++i) to[i] = from[i];
            } else {
                std::memcpy(to + 1, from + 1, n - 1);
            }
        }
        previous_at = written;
        written += n;
        return true;
    };
    // The string written last, plus one byte, as the next free entry.
    auto store = [&](uint32_t from) {
        if (next > 4095) return fail(kCorrupt);
        table.at[next] = static_cast<uint32_t>(previous_at);
        table.length[next] = table.length[from] + 1;
        if (next == 510) width_bits = 10;
        if (next == 1022) width_bits = 11;
        if (next == 2046) width_bits = 12;
        ++next;
        return 1;
    };
    uint32_t code = 0;
    while (written < size && read_code(code)) {
        if (code == 257) break;
        if (code == 256) {
            std::fill(table.length + 258, table.length + next, 0u);
            next = 258;
            width_bits = 9;
            if (!read_code(code) || code == 257) break;
            if (code > 4095 || table.length[code] == 0) return fail(kCorrupt);
            if (!put(code)) return fail(kCorrupt);
            previous = static_cast<int32_t>(code);
            continue;
        }
        if (code > 4095) return fail(kCorrupt);
        if (table.length[code] == 0) {
            if (previous < 0 || code != next) return fail(kCorrupt);
            if (!store(static_cast<uint32_t>(previous))) return 0;
            if (!put(code)) return fail(kCorrupt);
        } else {
            if (!put(code)) return fail(kCorrupt);
            // The string before this one and this one's first byte, side by side.
            if (previous >= 0) {
                const uint64_t keep = previous_at;
                previous_at -= table.length[previous];
                const int32_t ok = store(static_cast<uint32_t>(previous));
                previous_at = keep;
                if (!ok) return 0;
            }
        }
        previous = static_cast<int32_t>(code);
    }
    if (t->Predictor == 2) undo_predictor(t, out, tiff_row_length(t, width), rows);
    count_rows(t, width, rows);
    return 1;
}

int32_t CTiffFile_DecodeMH(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                           uint32_t rows) {
    if (!usable(t, in, out, width, rows) || t->BitsPerSample != 1 || code_tree() == nullptr) return fail(kCorrupt);
    const uint64_t row_length = tiff_row_length(t, width);
    BitReader bits = reader(t, in, length);
    for (uint32_t y = 0; y < rows; ++y) {
        bits.align();
        if (row_1d(t, bits, out + row_length * y, width) == 0) return 0;
        count_rows(t, width, 1);
    }
    return 1;
}

int32_t CTiffFile_DecodeG3(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                           uint32_t rows) {
    if (!usable(t, in, out, width, rows) || t->BitsPerSample != 1 || code_tree() == nullptr) return fail(kCorrupt);
    const uint64_t row_length = tiff_row_length(t, width);
    BitReader bits = reader(t, in, length);
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + row_length * y;
        std::memset(row, 0, static_cast<size_t>(row_length));
        int64_t x = 0;
        int colour = 0;
        while (x < width) {
            int64_t run = 0;
            const Run r = read_run(t, bits, colour, run, false, nullptr);
            if (r == Run::kDone) {
                fill(row, x, x + run, width, colour);
                x += run;
                colour ^= 1;
                continue;
            }
            if (r == Run::kNoInput) return fail(kCorrupt);
            if (t->tree_one_seen == 0) {
                // Fill bits or an end-of-line code: pass the next 1 bit and
                // start the row again.
                int bit = 0;
                do {
                    if (!bits.take(bit)) return fail(kCorrupt);
                } while (bit == 0);
                std::memset(row, 0, static_cast<size_t>(row_length));
                x = 0;
                colour = 0;
                continue;
            }
            break;  // a broken code ends the row; the rest stays white
        }
        count_rows(t, width, 1);
    }
    return 1;
}

int32_t CTiffFile_DecodeG3_2D(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                              uint32_t rows) {
    return decode_2d(t, in, length, out, width, rows, true);
}

int32_t CTiffFile_DecodeG4(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                           uint32_t rows) {
    return decode_2d(t, in, length, out, width, rows, false);
}

int32_t CTiffFile_Decode(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width,
                         uint32_t rows) {
    if (t == nullptr) return fail(kCorrupt);
    setEXCEPTION_CODE(0);
    int32_t ok = 0;
    switch (t->Compression) {
        case kTiffUncompressed: ok = decode_uncompressed(t, in, length, out, width, rows); break;
        case kTiffHuffman: ok = CTiffFile_DecodeMH(t, in, length, out, width, rows); break;
        case kTiffGroup3:
            ok = (t->T4Options & 1) != 0 ? CTiffFile_DecodeG3_2D(t, in, length, out, width, rows)
                                         : CTiffFile_DecodeG3(t, in, length, out, width, rows);
            break;
        case kTiffGroup4: ok = CTiffFile_DecodeG4(t, in, length, out, width, rows); break;
        case kTiffLzw: ok = CTiffFile_DecodeLZW(t, in, length, out, width, rows); break;
        case kTiffPackBits: ok = CTiffFile_DecodePackBits(t, in, length, out, width, rows); break;
        case kTiffJpeg: return fail(kJpeg);
        default: return fail(kRasErrFormat);
    }
    return ok != 0 && getEXCEPTION_CODE() == 0 ? 1 : 0;
}
