// Small services beside the handle interface: the background estimate, the
// pixel test, the name comparison, the buffered reader of the imports, the
// field-editor adapters and the palette display.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "gfxkit/raster.h"
#include "internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/services.h"
#include "velk/lineedit.h"
#include "velk/valueedit.h"

namespace raster {
namespace {

// The sample generator of AUTOFON: any uniform one serves; a fixed start
// keeps runs repeatable.
uint32_t g_sample_state = 1;

// A linear congruential step modulo 2^32. The shift drops the lowest bit, the least random one of
// such a generator, and leaves 0 to 2^31 - 1: state 1 becomes 1103527590 and the answer is
// 551763795.
uint32_t next_sample() {
    g_sample_state = g_sample_state * 1103515245u + 12345u;
    return (g_sample_state >> 1) & 0x7FFFFFFFu;
}

struct ColourCount {
    uint8_t colour[3];
    uint32_t count;
};

}  // namespace

void reset_sample_generator() { g_sample_state = 1; }

}  // namespace raster

using namespace raster;

// Reads 128 pixels at pseudo-random places of frame 0, tallies their colours and makes the most
// frequent one the background. Answers 0, or -1 when the headers, the frame size, every sample or
// the final R_SetBackground fails.
int32_t AUTOFON(const int32_t& handle) {
    if (handle < 0) return -1;
    uint8_t header[kRasterHeaderSize] = {};
    uint8_t entry[kFrameEntrySize] = {};
    if (!R_GetFileHeader(handle, header) || !R_GetFrameHeader(handle, 0, entry)) return -1;
    const uint32_t width = velk::get_le32(entry + 8), height = velk::get_le32(entry + 12);
    // Both are divisors of the remainders below, so zero has to end here.
    if (width == 0 || height == 0) return -1;
    const bool rgb = velk::get_le16(header + kHdrBits) == 24;
    constexpr int kSamples = 128, kColours = 64;
    ColourCount table[kColours] = {};
    int used = 0;
    for (int i = 0; i < kSamples; ++i) {
        const uint32_t r1 = next_sample(), r2 = next_sample();
        uint8_t px[3] = {0, 0, 0};
        if (!R_GetPixel(handle, static_cast<int32_t>(r1 % height), static_cast<int32_t>(r2 % width), px)) continue;
        int k = 0;
        while (k < used &&
               !(table[k].colour[0] == px[0] && (!rgb || (table[k].colour[1] == px[1] && table[k].colour[2] == px[2]))))
            ++k;
        // A new colour joins at the end with count 1, which cannot break the falling order. Once
        // 64 colours are held, further ones are dropped while the known ones go on counting.
        if (k == used) {
            if (used == kColours) continue;
            table[used++] = {{px[0], px[1], px[2]}, 1};
            continue;
        }
        ++table[k].count;
        // Past every entry with fewer samples; equals keep their order.
        while (k > 0 && table[k - 1].count < table[k].count) {
            std::swap(table[k - 1], table[k]);
            --k;
        }
    }
    if (used == 0) return -1;
    // The table is sorted by count, so entry 0 is the winner. Byte 0 goes lowest: 0x10, 0x20, 0x30
    // give 0x302010.
    const uint32_t colour =
        rgb ? table[0].colour[0] | table[0].colour[1] << 8 | table[0].colour[2] << 16 : table[0].colour[0];
    return R_SetBackground(handle, colour) ? 0 : -1;
}

// Answers 1 for a pixel that differs from the background in the given header, whatever its colour.
// Depth and background come from that header alone, so it has to be this raster's own.
int32_t isBlack(int32_t handle, int32_t row, int32_t column, const uint8_t* header) {
    if (header == nullptr) return 0;
    uint8_t px[3] = {0, 0, 0};
    if (!R_GetPixel(handle, row, column, px)) return 0;
    const uint8_t* bg = header + kHdrBackground;
    switch (velk::get_le16(header + kHdrBits)) {
        case 1:
        case 4:
        case 8: return px[0] != bg[0] ? 1 : 0;
        case 24: return px[0] != bg[0] || px[1] != bg[1] || px[2] != bg[2] ? 1 : 0;
        default: return 0;
    }
}

// Compares without regard to case, over at most kRasterNameSize - 1 characters; longer names that
// agree so far count as equal. Two nulls are equal, a null and a string are not.
int32_t str_eq(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
    char x[kRasterNameSize] = {}, y[kRasterNameSize] = {};
    std::memcpy(x, a, strnlen(a, kRasterNameSize - 1));
    std::memcpy(y, b, strnlen(b, kRasterNameSize - 1));
    for (int i = 0; i < kRasterNameSize; ++i) {
        // The file layer's upper case, umlauts included: names that find one
        // file compare equal.
        if (plat::cp850_upper(static_cast<uint8_t>(x[i])) != plat::cp850_upper(static_cast<uint8_t>(y[i]))) return 0;
        if (x[i] == '\0') break;
    }
    return 1;
}

int32_t RAS_MEMINFO(uint32_t& total, uint32_t& shown, uint32_t& resident, uint32_t& cap) {
    R_MemInfo(&total, &shown, &resident, &cap);
    return 0;
}

// ---- Buffered reader ---------------------------------------------------------------

namespace raster {
namespace {

// Reads the next buffer load; 12 when nothing more comes.
bool fill(InStream* s) {
    const int64_t n =
        s->file != 0 && s->buffer != nullptr ? plat::file_read(static_cast<int32_t>(s->file), s->buffer, s->size) : 0;
    // End of file and read error are treated alike. The emptied window makes the next request try
    // a read again.
    if (n <= 0) {
        s->count = s->pos = 0;
        fail(kRasErrShortRead);
        return false;
    }
    s->count = static_cast<uint32_t>(n);
    s->pos = 0;
    return true;
}

}  // namespace

bool stream_refill_next(InStream* s, uint8_t& byte) {
    if (s->pos >= s->count && !fill(s)) return false;
    byte = s->buffer[s->pos++];
    return true;
}

// Takes exactly n bytes, or skips them when out is null: 10 bytes with 4 left go as 4 and, after a
// refill, up to 6. On failure the bytes before the end are already consumed.
bool stream_take(InStream* s, uint8_t* out, uint32_t n) {
    while (n > 0) {
        if (s->pos >= s->count && !fill(s)) return false;
        const uint32_t k = std::min(n, s->count - s->pos);
        if (out != nullptr) {
            std::memcpy(out, s->buffer + s->pos, k);
            out += k;
        }
        s->pos += k;
        n -= k;
    }
    return true;
}

}  // namespace raster

// Overwrites the whole record, so a stream that still holds a buffer goes through
// InStream_DESTRUCTOR first. Size 0 is answered like a refused allocation.
int32_t InStream_InStream(InStream* s, uint32_t size) {
    if (s == nullptr) return 0;
    *s = InStream{};
    s->buffer = size != 0 ? static_cast<uint8_t*>(alloc_block(size)) : nullptr;
    if (s->buffer == nullptr) return fail(kRasErrNoMemory);
    s->size = size;
    return 1;
}

// Loads the first buffer at once, so an empty rest of the file shows here. The code is cleared
// first, so the answer speaks of this call alone.
int32_t InStream_bind(InStream* s, int32_t file, uint32_t offset) {
    if (s == nullptr) return kRasErrShortRead;
    setEXCEPTION_CODE(0);
    s->file = static_cast<uint32_t>(file);
    s->count = s->pos = 0;
    if (file <= 0 || plat::file_seek(file, offset, 0) < 0) {
        fail(kRasErrShortRead);
        return getEXCEPTION_CODE();
    }
    fill(s);
    return getEXCEPTION_CODE();
}

// The 255 of a failure is also a legal data byte; only the error left by fill() tells them apart.
uint8_t InStream_getChar(InStream* s) {
    if (s == nullptr) return 255;
    if (s->pos >= s->count && !fill(s)) return 255;
    return s->buffer[s->pos++];
}

uint32_t InStream_read(InStream* s, void* target, uint32_t count) {
    if (s == nullptr || (target == nullptr && count != 0)) return 0;
    auto* out = static_cast<uint8_t*>(target);
    uint32_t done = 0;
    while (done < count) {
        if (s->pos >= s->count && !fill(s)) {
            // A short count already tells the caller, so running out is no error here, unlike in
            // stream_take().
            setEXCEPTION_CODE(0);
            break;
        }
        const uint32_t n = std::min(count - done, s->count - s->pos);
        std::memcpy(out + done, s->buffer + s->pos, n);
        s->pos += n;
        done += n;
    }
    return done;
}

// Releases the buffer only; the file stays open and is closed by whoever opened it.
void InStream_DESTRUCTOR(InStream* s) {
    if (s == nullptr) return;
    free_velk(s->buffer);
    *s = InStream{};
}

// ---- Field-editor adapters ------------------------------------------------------------

void _EDIT(int16_t row, int16_t column, char* text, int16_t length) {
    if (text == nullptr || length <= 0) return;
    int16_t key = 0;
    const int16_t mode = 0;
    EDIT(row, column, mode, text, length, length, key);
}

// value is a copy and key a local, so nothing the editor changes in them reaches the caller; the
// three adapters below work likewise.
void _IEDIT(int16_t row, int16_t column, int16_t value) {
    int16_t key = 0;
    const int16_t mode = 0, width = 8;
    IEDIT(row, column, mode, value, width, key);
}

void _JEDIT(int16_t row, int16_t column, int32_t value) {
    int16_t key = 0;
    const int16_t mode = 0, width = 8;
    JEDIT(row, column, mode, value, width, key);
}

void _REDIT(int16_t row, int16_t column, float value) {
    int16_t key = 0;
    const int16_t mode = 0, width = 9, decimals = 1;
    REDIT(row, column, mode, value, width, decimals, key);
}

void _DEDIT(int16_t row, int16_t column, double value) {
    int16_t key = 0;
    const int16_t mode = 0, width = 9, decimals = 1;
    DEDIT(row, column, mode, value, width, decimals, key);
}

void _EDSET(int16_t mode) {
    int16_t first = 0, second = 0;
    EDSET(mode, first, second);
}

// Needs 768 palette bytes. Entry j * 16 + i lies at x = 100 + 20 * i, y = 100 + 20 * j: entry 18
// starts at 140, 120.
void DRAW_TAB(const uint8_t* palette) {
    if (palette == nullptr) return;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            const uint8_t* c = palette + 3 * (j * 16 + i);
            GFXKIT_COLR(100 + 20 * i, 100 + 20 * j, 20, 20, c[0], c[1], c[2]);
        }
    }
}
