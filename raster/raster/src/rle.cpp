// Run-length packing of quadrant blocks in the eight-bit and four-bit
// schemes of the BMP format, applied to whole rows, padding included.
// The packers write nothing at or past the capacity they are given: a form
// that would not fit strictly below it leaves the target size at the
// capacity, which tells the caller to store the block raw. The unpackers
// never write outside the block nor read past the packed bytes, whatever
// those hold.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "internal.h"

namespace raster {
namespace {

// Output with the capacity check of every step: a form reaching the
// capacity sets `left` to 0, after which nothing more is written.
struct Out {
    uint8_t* w;
    uint32_t left;  // bytes below the capacity

    void pair(uint8_t a, uint8_t b) {
        if (left <= 2) {
            left = 0;
            return;
        }
        w[0] = a;
        w[1] = b;
        w += 2;
        left -= 2;
    }
    // `readable`: the source bytes from `bytes` on.
    void literal(const uint8_t* bytes, uint32_t count, uint8_t code, uint32_t readable) {
        const uint32_t need = 2 + count + (count & 1u);
        if (need >= left) {
            left = 0;
            return;
        }
        w[0] = 0;
        w[1] = code;
        if (count <= 32 && left - need > 32 && readable >= 32) {
            // Short literals, the common case, in two pieces of sixteen:
            // the bytes past the literal lie below the capacity and are
            // overwritten by what follows.
            const auto* in = reinterpret_cast<const __m128i*>(bytes);
            auto* to = reinterpret_cast<__m128i*>(w + 2);
            _mm_storeu_si128(to, _mm_loadu_si128(in));
            _mm_storeu_si128(to + 1, _mm_loadu_si128(in + 1));
        } else {
            std::memcpy(w + 2, bytes, count);
        }
        if (count & 1u) w[need - 1] = 0;
        w += need;
        left -= need;
    }
};

#define RLE_INLINE inline __attribute__((always_inline))

// Sixteen flags: whether src[j + k] equals src[j + k - 1].
RLE_INLINE uint32_t equal_to_previous(const uint8_t* src, uint32_t j) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j - 1));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}

// The packers' state machine, driven a run of equal bytes at a time (the
// test holds it to the same machine fed byte by byte). `unit`: pixels per
// byte in the counts written (1 eight-bit, 2 four-bit); `limit`: the
// longest run in bytes.
//   none:    nothing pending;
//   one:     the byte at `start`;
//   repeat:  `counter` bytes equal to the one at `start`;
//   literal: the bytes from `start` on, no repeat of two split off after
//            three or more of them yet.
template <uint32_t unit, uint32_t limit>
class Packer {
  public:
    Packer(const uint8_t* src, uint32_t size, uint8_t* target, uint32_t capacity)
        : src_(src), size_(size), out_{target, capacity} {}

    bool full() const { return out_.left == 0; }
    uint32_t written(const uint8_t* target) const { return static_cast<uint32_t>(out_.w - target); }
    void end_block() { out_.pair(0, 1); }

    // One row: its runs found sixteen bytes at a time, each fed to the
    // machine as soon as its end is found.
    void row(uint32_t row_start, uint32_t row_end) {
        state_ = kNone;
        uint32_t pos = row_start;  // the run being found
        uint32_t scan = pos + 1;   // the next byte to compare with the one before
        while (scan < row_end) {
            if (size_ - scan >= 16) {
                uint32_t other = equal_to_previous(src_, scan) ^ 0xFFFFu;
                if (row_end - scan < 16) other &= (1u << (row_end - scan)) - 1;
                while (other != 0) {
                    const uint32_t e = scan + static_cast<uint32_t>(__builtin_ctz(other));
                    other &= other - 1;
                    // A single byte only lengthens a literal short of the
                    // longest.
                    if (state_ == kLiteral && e - pos == 1 && e - start_ < limit) {
                        pos = e;
                        continue;
                    }
                    step(pos, e - pos, src_[pos]);
                    pos = e;
                }
                scan = std::min(scan + 16, row_end);
            } else {
                if (src_[scan] != src_[scan - 1]) {
                    step(pos, scan - pos, src_[pos]);
                    pos = scan;
                }
                ++scan;
            }
        }
        if (pos < row_end) step(pos, row_end - pos, src_[pos]);
        // The pending bytes, then the end of the row.
        if (state_ == kOne) {
            run(1, src_[start_]);
        } else if (state_ == kRepeat) {
            run(counter_, src_[start_]);
        } else if (state_ == kLiteral) {
            const uint32_t pending = row_end - start_;
            if (pending >= 3) {
                lit(start_, pending);
            } else {
                for (uint32_t k = start_; k < row_end; ++k) run(1, src_[k]);
            }
        }
        out_.pair(0, 0);
    }

  private:
    enum State { kNone, kOne, kRepeat, kLiteral };

    RLE_INLINE void run(uint32_t n, uint8_t v) { out_.pair(static_cast<uint8_t>(n * unit), v); }
    RLE_INLINE void lit(uint32_t from, uint32_t n) {
        out_.literal(src_ + from, n, static_cast<uint8_t>(n * unit), size_ - from);
    }
    // `n` bytes equal to `c` from `at` on, with nothing pending.
    RLE_INLINE void repeat(uint32_t at, uint32_t n, uint8_t c) {
        for (; n >= limit; n -= limit, at += limit) run(limit, c);
        state_ = n == 0 ? kNone : n == 1 ? kOne : kRepeat;
        start_ = at;
        counter_ = n;
    }
    // The run of `n` bytes equal to `c` from `i` on.
    RLE_INLINE void step(uint32_t i, uint32_t n, uint8_t c) {
        switch (state_) {
            case kRepeat: run(counter_, src_[start_]); [[fallthrough]];
            case kNone: repeat(i, n, c); return;
            case kOne: state_ = kLiteral; [[fallthrough]];
            case kLiteral: {
                const uint32_t before = i - start_;
                if (before >= 3) {
                    if (before + 1 == limit) {
                        lit(start_, limit);
                        repeat(i + 1, n - 1, c);
                    } else if (n >= 2) {
                        lit(start_, before);
                        repeat(i, n, c);
                    }
                } else if (before + n >= limit) {
                    lit(start_, limit);
                    repeat(start_ + limit, n - (limit - before), c);
                }
                return;
            }
        }
    }

    const uint8_t* src_;
    uint32_t size_;
    Out out_;
    State state_ = kNone;
    uint32_t start_ = 0;    // first pending byte
    uint32_t counter_ = 0;  // repeat length
};

template <uint32_t unit, uint32_t limit>
int32_t pack(const uint8_t* src, uint32_t size, uint8_t* target, uint32_t* target_size, uint32_t row_length) {
    if (target_size == nullptr || row_length == 0 || (size > 0 && src == nullptr)) return 1;
    Packer<unit, limit> packer(src, size, target, *target_size);
    // Row by row; the last row may be cut short (blocks are whole rows, but
    // anything else still keeps its bytes).
    for (uint32_t row_start = 0; row_start < size && !packer.full(); row_start += row_length)
        packer.row(row_start, size - row_start > row_length ? row_start + row_length : size);
    if (!packer.full()) packer.end_block();
    if (!packer.full()) *target_size = packer.written(target);
    return 1;
}

}  // namespace
}  // namespace raster

int32_t PackRLE8(const uint8_t* source, uint32_t source_size, uint8_t* target, uint32_t* target_size,
                 uint32_t row_length) {
    return raster::pack<1, 255>(source, source_size, target, target_size, row_length);
}

int32_t PackRLE4(const uint8_t* source, uint32_t source_size, uint8_t* target, uint32_t* target_size,
                 uint32_t row_length) {
    return raster::pack<2, 127>(source, source_size, target, target_size, row_length);
}

int32_t UnpackRLE8(const uint8_t* packed, uint32_t packed_size, uint8_t* block, uint32_t block_size,
                   uint32_t row_length) {
    if (block == nullptr) return 1;
    std::memset(block, 0, block_size);
    if (packed == nullptr || row_length == 0) return 1;
    // 32-bit positions: a block is below 2 GiB, and a delta never moves the
    // column past the row's end.
    const uint32_t rows = block_size / row_length;
    uint32_t row = 0, col = 0, i = 0;
    const auto advance = [&](uint32_t n) {
        col += n;
        if (col >= row_length) col %= row_length;
    };
    while (packed_size - i >= 2 && row < rows) {
        const uint8_t n = packed[i], v = packed[i + 1];
        i += 2;
        uint8_t* line = block + row * row_length;
        if (n > 0) {
            std::memset(line + col, v, std::min<uint32_t>(n, row_length - col));
            advance(n);
        } else if (v == 0) {
            ++row;
            col = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (packed_size - i < 2) break;
            col = std::min(col + packed[i], row_length - 1);
            row += std::min<uint32_t>(packed[i + 1], rows - row);
            i += 2;
        } else {
            const uint32_t avail = std::min<uint32_t>(v, packed_size - i);
            std::memcpy(line + col, packed + i, std::min(avail, row_length - col));
            if (avail < v) break;
            i += v + (v & 1u);
            if (i > packed_size) break;
            advance(v);
        }
    }
    return 1;
}

int32_t UnpackRLE4(const uint8_t* packed, uint32_t packed_size, uint8_t* block, uint32_t block_size,
                   uint32_t row_length) {
    if (block == nullptr) return 1;
    std::memset(block, 0, block_size);
    if (packed == nullptr || row_length == 0) return 1;
    const uint64_t rows = block_size / row_length;
    const uint64_t row_pixels = uint64_t{row_length} * 2;
    uint64_t row = 0, col = 0, i = 0;
    const auto set = [&](uint64_t px, uint8_t nibble) {
        if (px >= row_pixels) return;
        uint8_t& b = block[row * row_length + px / 2];
        b = px % 2 == 0 ? static_cast<uint8_t>((b & 0x0F) | (nibble << 4)) : static_cast<uint8_t>((b & 0xF0) | nibble);
    };
    while (i + 2 <= packed_size && row < rows) {
        const uint8_t n = packed[i], v = packed[i + 1];
        i += 2;
        if (n > 0) {
            for (uint32_t j = 0; j < n; ++j) set(col + j, j % 2 == 0 ? v >> 4 : v & 0x0F);
            col = (col + n) % row_pixels;
        } else if (v == 0) {
            ++row;
            col = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (i + 2 > packed_size) break;
            col += packed[i];
            row += packed[i + 1];
            i += 2;
        } else {
            const uint64_t bytes = (v + 1u) / 2;
            const uint64_t avail = std::min<uint64_t>(bytes, packed_size - i);
            for (uint32_t j = 0; j < v && j / 2 < avail; ++j) {
                const uint8_t b = packed[i + j / 2];
                set(col + j, j % 2 == 0 ? b >> 4 : b & 0x0F);
            }
            if (avail < bytes) break;
            i += bytes + (bytes & 1u);
            col = (col + v) % row_pixels;
        }
    }
    return 1;
}
