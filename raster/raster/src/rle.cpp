// Run-length packing of quadrant blocks in the eight-bit and four-bit
// schemes of the BMP format, applied to whole rows, padding included.
// The packers write nothing at or past the capacity they are given: a form
// that would not fit strictly below it leaves the target size at the
// capacity, which tells the caller to store the block raw. The unpackers
// never write outside the block nor read past the packed bytes, whatever
// those hold.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace raster {
namespace {

// Output with the capacity check of every step.
struct Out {
    uint8_t* target;
    uint64_t capacity;
    uint64_t written = 0;
    bool overflow = false;

    bool fits(uint64_t n) {
        if (overflow || written + n >= capacity) overflow = true;
        return !overflow;
    }
    bool pair(uint8_t a, uint8_t b) {
        if (!fits(2)) return false;
        target[written++] = a;
        target[written++] = b;
        return true;
    }
    bool literal(const uint8_t* bytes, uint32_t count, uint8_t code) {
        const uint32_t pad = count & 1u;
        if (!fits(2 + uint64_t{count} + pad)) return false;
        target[written++] = 0;
        target[written++] = code;
        std::memcpy(target + written, bytes, count);
        written += count;
        if (pad) target[written++] = 0;
        return true;
    }
};

// The end of the stretch of bytes equal to `c` from `j` on, below `bound`;
// four bytes at a time, as long runs of background are the common case.
uint32_t equal_end(const uint8_t* src, uint32_t j, uint32_t bound, uint8_t c) {
    const uint32_t word = c * 0x01010101u;
    while (bound - j >= 4) {
        uint32_t w;
        std::memcpy(&w, src + j, 4);
        if (w != word) break;
        j += 4;
    }
    while (j < bound && src[j] == c) ++j;
    return j;
}

// The packers' state machine over bytes. `unit`: pixels per byte in the
// counts written (1 eight-bit, 2 four-bit); `limit`: the longest run in bytes.
template <uint32_t unit, uint32_t limit>
int32_t pack(const uint8_t* src, uint32_t size, uint8_t* target, uint32_t* target_size, uint32_t row_length) {
    if (target_size == nullptr || row_length == 0 || (size > 0 && src == nullptr)) return 1;
    Out out{target, *target_size};
    enum { kNone, kOne, kRepeat, kLiteral } state = kNone;
    uint32_t start = 0;    // first pending byte
    uint32_t counter = 0;  // repeat length, or the equal run at a literal's end
    const auto run = [&](uint32_t n, uint8_t v) { return out.pair(static_cast<uint8_t>(n * unit), v); };
    const auto lit = [&](uint32_t from, uint32_t n) {
        return out.literal(src + from, n, static_cast<uint8_t>(n * unit));
    };
    // The pending bytes up to and including `last`, then the end of the row.
    const auto end_row = [&](uint32_t last) {
        bool ok = true;
        if (state == kOne) {
            ok = run(1, src[start]);
        } else if (state == kRepeat) {
            ok = run(counter, src[start]);
        } else if (state == kLiteral) {
            const uint32_t pending = last - start + 1;
            if (pending >= 3) {
                ok = lit(start, pending);
            } else {
                for (uint32_t k = start; ok && k <= last; ++k) ok = run(1, src[k]);
            }
        }
        state = kNone;
        return ok && out.pair(0, 0);
    };
    // Row by row; the last row may be cut short (blocks are whole rows, but
    // anything else still keeps its bytes).
    for (uint32_t row_start = 0; row_start < size && !out.overflow; row_start += row_length) {
        const uint32_t row_end = size - row_start > row_length ? row_start + row_length : size;
        for (uint32_t i = row_start; i < row_end && !out.overflow;) {
            const uint8_t c = src[i];
            switch (state) {
                case kNone:
                    start = i;
                    counter = 1;
                    state = kOne;
                    break;
                case kOne:
                    counter = c == src[i - 1] ? 2 : 1;
                    state = c == src[i - 1] ? kRepeat : kLiteral;
                    break;
                case kRepeat: {
                    if (c != src[i - 1]) {
                        run(counter, src[i - 1]);
                        start = i;
                        counter = 1;
                        state = kOne;
                        break;
                    }
                    // The equal bytes that follow, up to the run's limit, at once.
                    const uint32_t j = equal_end(src, i, std::min(row_end, i + (limit - counter)), c);
                    counter += j - i;
                    if (counter == limit) {
                        run(limit, c);
                        state = kNone;
                    }
                    i = j;
                    continue;
                }
                case kLiteral: {
                    // Stretches that can neither split the literal nor reach
                    // the limit, at once: bytes unlike their predecessor, or
                    // equal ones behind fewer than three literal bytes.
                    uint32_t j = i;
                    if (c != src[i - 1]) {
                        while (j < row_end && j - start + 1 < limit && src[j] != src[j - 1]) ++j;
                        if (j > i) counter = 1;
                    } else if (i - start - counter < 3) {
                        j = equal_end(src, i, std::min(row_end, start + limit - 1), c);
                        counter += j - i;
                    }
                    if (j > i) {
                        i = j;
                        continue;
                    }
                    counter = c == src[i - 1] ? counter + 1 : 1;
                    const uint32_t pending = i - start + 1;
                    const uint32_t before = pending - counter;
                    if (before >= 3 && counter >= 2) {
                        lit(start, before);
                        start += before;
                        state = kRepeat;
                    } else if (pending == limit) {
                        lit(start, limit);
                        state = kNone;
                    }
                    break;
                }
            }
            ++i;
        }
        if (!out.overflow) end_row(row_end - 1);
    }
    if (!out.overflow && out.pair(0, 1)) *target_size = static_cast<uint32_t>(out.written);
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
