// Decoders of TIFF strips and tiles: uncompressed, PackBits, LZW with the
// horizontal-differencing predictor, and the CCITT fax codings (modified
// Huffman, Group 3 one- and two-dimensional, Group 4). Each fills rows laid
// out as in an uncompressed strip and never reads past its input.
#include <algorithm>
#include <cstring>
#include <new>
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

// ---- Two-dimensional rows a change at a time ----------------------------------------------------
// Rows up to this width keep the changes of the reference row and of the
// row being read in arrays, read codes through lookup tables and set the
// black runs once the row's changes are known; wider ones take the walk
// above, whose positions are 64-bit.
constexpr uint32_t kFastWidth = 1u << 20;

// The input through a 32-bit window, most significant bit first. Bytes past
// the end read as zeros; `over()` tells whether any of their bits were taken,
// which the callers test before a code has any effect.
struct Window {
    const uint8_t* data;
    uint32_t length;
    const uint8_t* order;  // bit reversal for the least significant first order, else none
    uint32_t next = 0;     // bytes loaded from the input
    uint32_t pad = 0;      // zero bytes loaded past it
    uint32_t acc = 0;
    int held = 0;

    void refill() {
        while (held <= 24) {
            uint32_t b = 0;
            if (next < length) {
                b = data[next++];
                if (order != nullptr) b = order[b];
            } else {
                ++pad;
            }
            acc |= b << (24 - held);
            held += 8;
        }
    }
    void skip(int n) {
        acc <<= n;
        held -= n;
    }
    bool over() const { return pad != 0 && uint64_t{pad} * 8 > static_cast<uint64_t>(held); }
    uint64_t position() const { return (uint64_t{next} + pad) * 8 - static_cast<uint64_t>(held); }
    void seek(uint64_t pos) {
        next = static_cast<uint32_t>(pos / 8);
        pad = 0;
        acc = 0;
        held = 0;
        refill();
        skip(static_cast<int>(pos % 8));
    }
};

// The first nine bits of a run code: its run length and bits, a broken
// code, or the tree node reached where the code is longer.
enum : uint8_t { kStepRun, kStepBroken, kStepNode };
struct RunStep {
    int16_t value;
    uint8_t bits;
    uint8_t kind;
};
constexpr int kRunBits = 9;
// The mode codes by their first seven bits.
struct ModeStep {
    Mode mode;
    int8_t d;
    uint8_t bits;
};

struct Tables {
    bool made = false;
    RunStep runs[2][1 << kRunBits];
    ModeStep modes[128];
    uint8_t reversed[256];
};
Tables g_tables;

// From the code tree and the mode reader, so both ways read alike; the tree
// is the same for every file.
const Tables& tables(const CodeNode* tree) {
    Tables& t = g_tables;
    if (t.made) return t;
    for (int colour = 0; colour < 2; ++colour) {
        for (uint32_t bits = 0; bits < (1u << kRunBits); ++bits) {
            RunStep step{0, kRunBits, kStepNode};
            int node = 0;
            for (int k = 1; k <= kRunBits; ++k) {
                node = tree[node].child[(bits >> (kRunBits - k)) & 1];
                if (node < 0) {
                    step = RunStep{0, 0, kStepBroken};
                    break;
                }
                if (tree[node].eol != kEolNone) {
                    step = RunStep{0, 0, kStepNode};  // the tree's own walk, from the root
                    break;
                }
                const int16_t value = colour != 0 ? tree[node].black : tree[node].white;
                if (value >= 0) {
                    step = RunStep{value, static_cast<uint8_t>(k), kStepRun};
                    break;
                }
            }
            if (step.kind == kStepNode && step.bits != 0) step.value = static_cast<int16_t>(node);
            t.runs[colour][bits] = step;
        }
    }
    for (uint32_t bits = 0; bits < 128; ++bits) {
        const uint8_t byte = static_cast<uint8_t>(bits << 1);
        BitReader in{&byte, 7, 0, false};
        int d = 0;
        const Mode mode = read_mode(in, d);
        // Seven bits end every code but the extension's, checked by the reader.
        t.modes[bits] = ModeStep{mode, static_cast<int8_t>(d), static_cast<uint8_t>(in.pos)};
    }
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        t.reversed[b] = static_cast<uint8_t>(r);
    }
    t.made = true;
    return t;
}

// The rest of a run code from tree node `node`, a bit at a time, passing
// end-of-line codes; false on a broken code.
bool walk_run(const CodeNode* tree, Window& in, int colour, int node, int32_t& value) {
    for (;;) {
        in.refill();
        const int bit = static_cast<int>(in.acc >> 31);
        in.skip(1);
        node = tree[node].child[bit];
        if (node < 0) return false;
        const CodeNode& n = tree[node];
        if (n.eol != kEolNone) {
            if (n.eol == kEolCode) node = 0;
            continue;
        }
        const int16_t v = colour != 0 ? n.black : n.white;
        if (v < 0) continue;
        value = v;
        return true;
    }
}

// Make-up codes and a terminating code; the total is held at `cap` (any
// run that long reaches past the row alike). False on a broken code.
bool take_run(const Tables& tb, const CodeNode* tree, Window& in, int colour, int32_t cap, int32_t& run) {
    int32_t total = 0;
    for (;;) {
        in.refill();
        const RunStep step = tb.runs[colour][in.acc >> (32 - kRunBits)];
        int32_t value = step.value;
        if (step.kind == kStepRun) {
            in.skip(step.bits);
        } else if (step.kind == kStepBroken) {
            return false;
        } else {
            in.skip(step.bits);
            if (!walk_run(tree, in, colour, step.value, value)) return false;
        }
        total = std::min(total + value, cap);
        if (value < 64) break;
    }
    run = total;
    return true;
}

// Sets pixels [a, b) of a white row, a < b.
void set_black(uint8_t* row, uint32_t a, uint32_t b) {
    const uint32_t first = a / 8, last = b / 8;
    const auto head = static_cast<uint8_t>(0xFFu >> (a % 8));
    const auto tail = static_cast<uint8_t>(~(0xFFu >> (b % 8)));
    if (first == last) {
        row[first] = static_cast<uint8_t>(row[first] | (head & tail));
        return;
    }
    row[first] = static_cast<uint8_t>(row[first] | head);
    if (last - first > 16) {
        std::memset(row + first + 1, 0xFF, last - first - 1);
    } else {
        for (uint32_t i = first + 1; i < last; ++i) row[i] = 0xFF;
    }
    if (tail != 0) row[last] = static_cast<uint8_t>(row[last] | tail);
}

// A row coded against `ref` (its changes, then three entries of the
// width): the row's changes into `cur` in the same form and its black runs
// into the white `row`, also as far as it got when the codes break; 1, or
// 0 with 28. The runs follow one another from pixel 0, so a change is a
// run start, inside the row, of a colour other than the last pixel's.
int32_t row_2d_fast(const Tables& tb, const CodeNode* tree, Window& in, const int32_t* ref, int32_t* cur, uint8_t* row,
                    uint32_t width) {
    const auto w = static_cast<int32_t>(width);
    int32_t n = 0;
    int last = 0;  // colour of the last pixel given
    const auto run = [&](int32_t from, int32_t to, int colour) {
        if (colour != last && from < to && from < w) {
            cur[n++] = from;
            last = colour;
        }
    };
    int32_t a0 = -1;  // the runs given cover the row up to here
    const auto decode = [&]() -> bool {
        int colour = 0;
        int32_t past = 0;  // the first change right of a0 (a0 never moves left)
        while (a0 < w) {
            in.refill();
            const ModeStep m = tb.modes[in.acc >> 25];
            if (m.mode == Mode::kInvalid) return false;
            const int32_t start = std::max(a0, 0);
            while (ref[past] <= a0) ++past;
            const int32_t k = past + ((past & 1) ^ colour);
            const int32_t b1 = ref[k];
            if (m.mode == Mode::kVertical) {
                in.skip(m.bits);
                const int32_t a1 = b1 + m.d;
                if (in.over() || a1 < start) return false;
                run(start, a1, colour);
                a0 = a1;
                colour ^= 1;
            } else if (m.mode == Mode::kPass) {
                in.skip(m.bits);
                if (in.over()) return false;
                const int32_t b2 = ref[k + 1];
                run(start, b2, colour);
                a0 = b2;
            } else if (m.mode == Mode::kHorizontal) {
                in.skip(m.bits);
                int32_t r1 = 0, r2 = 0;
                if (!take_run(tb, tree, in, colour, w, r1) || !take_run(tb, tree, in, colour ^ 1, w, r2) || in.over()) {
                    return false;
                }
                run(start, start + r1, colour);
                run(start + r1, start + r1 + r2, colour ^ 1);
                a0 = start + r1 + r2;
            } else {
                // Seven bits so far: the extension code is ten, then the
                // uncompressed codes, k zeros and a one, until an exit code.
                if ((in.acc >> 22 & 7u) != 7u) return false;
                in.skip(10);
                int32_t x = start;
                for (;;) {
                    in.refill();
                    const int zeros = in.acc == 0 ? 32 : __builtin_clz(in.acc);
                    if (zeros >= 12) return false;
                    in.skip(zeros + 1);
                    if (zeros >= 6) {
                        in.refill();
                        const int bit = static_cast<int>(in.acc >> 31);
                        in.skip(1);
                        if (in.over()) return false;
                        run(x, x + zeros - 6, 0);
                        x = std::min(x + zeros - 6, w);
                        colour = bit;
                        break;
                    }
                    if (in.over()) return false;
                    run(x, x + zeros, 0);
                    if (zeros < 5) run(x + zeros, x + zeros + 1, 1);
                    x = std::min(x + zeros + (zeros < 5 ? 1 : 0), w);
                    a0 = x;
                }
                a0 = x;
            }
        }
        return true;
    };
    const bool ok = decode();
    const int32_t reach = std::min(std::max(a0, 0), w);
    for (int32_t i = 0; i < n; i += 2) {
        set_black(row, static_cast<uint32_t>(cur[i]), static_cast<uint32_t>(i + 1 < n ? cur[i + 1] : reach));
    }
    cur[n] = cur[n + 1] = cur[n + 2] = w;
    return ok ? 1 : fail(kCorrupt);
}

// Shared by the two-dimensional codings: each row against the one before
// (an all-white row first); `g3` looks for an end-of-line code and a tag
// bit before every row.
int32_t decode_2d_wide(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width, uint32_t rows,
                       bool g3) {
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

int32_t decode_2d_rows(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width, uint32_t rows,
                       bool g3) {
    const CodeNode* tree = code_tree();
    if (!usable(t, in, out, width, rows) || t->BitsPerSample != 1 || tree == nullptr) return fail(kCorrupt);
    if (width > kFastWidth) return decode_2d_wide(t, in, length, out, width, rows, g3);
    const Tables& tb = tables(tree);
    const uint64_t row_length = tiff_row_length(t, width);
    std::vector<int32_t> lists(2 * (size_t{width} + 3), static_cast<int32_t>(width));
    int32_t* ref = lists.data();  // all white: no changes
    int32_t* cur = ref + width + 3;
    Window win{in, in != nullptr ? length : 0, t->FillOrder == 2 ? tb.reversed : nullptr};
    win.refill();
    BitReader bits = reader(t, in, length);
    std::vector<uint32_t> changes;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + row_length * y;
        std::memset(row, 0, static_cast<size_t>(row_length));
        bool one_d = false;
        if (g3) {
            bits.pos = win.position();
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
            if (!one_d) win.seek(bits.pos);
        }
        if (one_d) {
            if (row_1d(t, bits, row, width) == 0) return 0;
            win.seek(bits.pos);
            changes_of(row, width, changes);
            std::copy(changes.begin(), changes.end(), cur);
            std::fill(cur + changes.size(), cur + changes.size() + 3, static_cast<int32_t>(width));
        } else if (row_2d_fast(tb, tree, win, ref, cur, row, width) == 0) {
            return 0;
        }
        std::swap(ref, cur);
        count_rows(t, width, 1);
    }
    return 1;
}

// The change lists of a row take memory: a refusal ends the strip as a
// failure of its own, never through the export's guard.
int32_t decode_2d(CTiffFile* t, const uint8_t* in, uint32_t length, uint8_t* out, uint32_t width, uint32_t rows,
                  bool g3) {
    try {
        return decode_2d_rows(t, in, length, out, width, rows, g3);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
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
    // With any rows the output is below 2 GiB, so 32 bits hold every position.
    const auto row_length = static_cast<uint32_t>(tiff_row_length(t, width));
    uint32_t pos = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + size_t{row_length} * y;
        uint32_t x = 0;
        while (x < row_length) {
            if (pos >= length) return fail(kCorrupt);
            const auto n = static_cast<int8_t>(in[pos++]);
            if (n == -128) continue;
            // Most pieces are a few bytes: copied in place rather than by a call.
            if (n >= 0) {
                const uint32_t count = static_cast<uint32_t>(n) + 1;
                if (count > length - pos) return fail(kCorrupt);
                const uint32_t take = std::min(count, row_length - x);
                uint8_t* to = row + x;
                const uint8_t* from = in + pos;
                if (take <= 4) {
                    for (uint32_t i = 0; i < take; ++i) to[i] = from[i];
                } else {
                    std::memcpy(to, from, take);
                }
                x += take;
                pos += count;
            } else {
                if (pos >= length) return fail(kCorrupt);
                const uint32_t take = std::min(static_cast<uint32_t>(1 - n), row_length - x);
                uint8_t* to = row + x;
                const uint8_t v = in[pos++];
                if (take <= 4) {
                    for (uint32_t i = 0; i < take; ++i) to[i] = v;
                } else {
                    std::memset(to, v, take);
                }
                x += take;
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
            // An entry not made yet (the next one, or one beyond it): the
            // previous string and its first byte, made the next entry.
            if (previous < 0) return fail(kCorrupt);
            if (!store(static_cast<uint32_t>(previous))) return 0;
            code = next - 1;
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
