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

#define RLE_INLINE inline __attribute__((always_inline))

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
    void literal(const uint8_t* bytes, uint32_t count, uint8_t code, uint32_t /*readable*/) {
        const uint32_t need = 2 + count + (count & 1u);
        if (need >= left) {
            left = 0;
            return;
        }
        w[0] = 0;
        w[1] = code;
        std::memcpy(w + 2, bytes, count);
        if (count & 1u) w[need - 1] = 0;
        w += need;
        left -= need;
    }
};

// Output of a row known to fit well below the capacity (`kRowSlack`): no
// checks, literals copied in pieces of sixteen that may write up to 15
// bytes past them, which what follows overwrites. `whole`: the source
// holds 15 bytes past the row, so the pieces may always be read.
template <bool whole>
struct FastOut {
    uint8_t* w;

    RLE_INLINE void pair(uint8_t a, uint8_t b) {
        const auto two = static_cast<uint16_t>(a | b << 8);
        std::memcpy(w, &two, 2);
        w += 2;
    }
    // `readable`: the source bytes from `bytes` on.
    RLE_INLINE void literal(const uint8_t* bytes, uint32_t count, uint8_t code, uint32_t readable) {
        pair(0, code);
        if (whole || readable >= ((count + 15) & ~15u)) {
            for (uint32_t k = 0; k < count; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
        } else {
            std::memcpy(w, bytes, count);
        }
        w[count] = 0;  // the pad of an odd count; overwritten otherwise
        w += count + (count & 1u);
    }
};

// A row of n bytes packs into at most 2n + 2 bytes (no step takes more than
// two bytes a source byte); the fast output may also write 15 bytes past.
constexpr uint64_t kRowSlack = 2 + 2 + 16 + 16;

// Sixteen flags: whether src[j + k] equals src[j + k - 1].
RLE_INLINE uint32_t equal_to_previous(const uint8_t* src, uint32_t j) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j - 1));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}

// The first j at or after `from` and before `end` where the byte differs
// from the one before (`differ`) or equals it, else `end`. `whole`: the
// source holds 15 bytes past `end`, so whole blocks of sixteen may be read
// all the way.
template <bool differ, bool whole>
RLE_INLINE uint32_t find(const uint8_t* src, uint32_t size, uint32_t from, uint32_t end) {
    uint32_t j = from;
    if (whole) {
        if (j >= end) return end;
        for (;;) {
            const uint32_t hits = equal_to_previous(src, j) ^ (differ ? 0xFFFFu : 0u);
            if (hits != 0) return std::min(j + static_cast<uint32_t>(__builtin_ctz(hits)), end);
            j += 16;
            if (j >= end) return end;
        }
    }
    for (; j < end; ++j) {
        if (size - j >= 16) {
            const uint32_t hits = equal_to_previous(src, j) ^ (differ ? 0xFFFFu : 0u);
            if (hits != 0) return std::min(j + static_cast<uint32_t>(__builtin_ctz(hits)), end);
            j += 15;
        } else if ((src[j] != src[j - 1]) == differ) {
            return j;
        }
    }
    return end;
}

// The packers' state machine (a test holds it to the same machine fed byte
// by byte), driven a run at a time. `unit`: pixels per byte in the counts
// written (1 eight-bit, 2 four-bit); `limit`: the longest run in bytes.
// A pending repeat is always written as it stands, so it is written as
// soon as its end is known; what stays pending is a literal from `s` on
// (a single byte is a literal of one). Runs of one byte inside a literal of
// three or more only lengthen it, so the literal searches on for the next
// two equal bytes.
template <uint32_t unit, uint32_t limit, bool whole, typename Output>
RLE_INLINE void pack_row(Output& out, const uint8_t* src, uint32_t size, uint32_t pos, uint32_t end) {
    const auto run = [&](uint32_t n, uint8_t v) { out.pair(static_cast<uint8_t>(n * unit), v); };
    const auto lit = [&](uint32_t from, uint32_t n) {
        out.literal(src + from, n, static_cast<uint8_t>(n * unit), size - from);
    };
    // The literal from `s` on, `at` the start of the next run: written
    // once its end is found; returns where nothing is pending again.
    const auto literal_from = [&](uint32_t s, uint32_t at) -> uint32_t {
        // One or two bytes: every run lengthens it up to the longest.
        while (at - s < 3) {
            if (at >= end) {
                for (uint32_t k = s; k < end; ++k) run(1, src[k]);
                return end;
            }
            const uint32_t e = find<true, whole>(src, size, at + 1, end);
            if (e - s >= limit) {
                lit(s, limit);
                return s + limit;
            }
            at = e;
        }
        // Three or more: ended by the next run of two or more (its first
        // byte taken along when that makes the longest), by the longest,
        // or by the row's end.
        const uint32_t j = at < end ? find<false, whole>(src, size, at + 1, end) : end;
        const uint32_t p = j < end ? j - 1 : end;
        if (p >= s + limit) {
            lit(s, limit);
            return s + limit;
        }
        const uint32_t n = p == end ? end - s : p - s + 1 == limit ? limit : p - s;
        lit(s, n);
        return s + n;
    };
    // Nothing pending; `pos` starts a run or the rest of one.
    while (pos < end) {
        const uint32_t e = find<true, whole>(src, size, pos + 1, end);
        uint32_t n = e - pos;
        const uint8_t c = src[pos];
        for (; n >= limit; n -= limit) run(limit, c);
        if (n >= 2) {
            run(n, c);
            pos = e;
        } else if (n == 1) {
            pos = literal_from(e - 1, e);
        } else {
            pos = e;
        }
    }
    out.pair(0, 0);
}

template <uint32_t unit, uint32_t limit>
int32_t pack(const uint8_t* src, uint32_t size, uint8_t* target, uint32_t* target_size, uint32_t row_length) {
    if (target_size == nullptr || row_length == 0 || (size > 0 && src == nullptr)) return 1;
    Out out{target, *target_size};
    // Row by row; the last row may be cut short (blocks are whole rows, but
    // anything else still keeps its bytes). Rows far below the capacity go
    // without the check of every step.
    for (uint32_t row_start = 0; row_start < size && out.left != 0; row_start += row_length) {
        const uint32_t row_end = size - row_start > row_length ? row_start + row_length : size;
        const bool whole = size - row_end >= 15;
        if (uint64_t{row_end - row_start} * 2 + kRowSlack < out.left) {
            uint8_t* w = out.w;
            if (whole) {
                FastOut<true> fast{w};
                pack_row<unit, limit, true>(fast, src, size, row_start, row_end);
                w = fast.w;
            } else {
                FastOut<false> fast{w};
                pack_row<unit, limit, false>(fast, src, size, row_start, row_end);
                w = fast.w;
            }
            out.left -= static_cast<uint32_t>(w - out.w);
            out.w = w;
        } else {
            pack_row<unit, limit, false>(out, src, size, row_start, row_end);
        }
    }
    out.pair(0, 1);
    if (out.left != 0) *target_size = static_cast<uint32_t>(out.w - target);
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
