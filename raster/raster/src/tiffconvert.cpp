// A TIFF file into a raster file of the store: strip by strip or tile by
// tile through the decoders, finished quadrant rows written out as soon as
// no later strip reaches them. The raster is built under a new name and put
// in place only when complete, so a failure leaves an older one as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/tiff.h"
#include "tiffcodec.h"
#include "dindex/dindex.h"
#include "raster/services.h"
#include "velk/le.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace raster {
namespace {

constexpr int32_t kCorrupt = 28;
constexpr uint32_t kSplitRows = 700;
constexpr int16_t kTxtReading = 9209;  // " # wird eingelesen..."
constexpr int32_t kDescription = 40;

// A 32-bit value in the file's byte order.
void put32(uint8_t* p, uint32_t v, bool big_endian) {
    for (int i = 0; i < 4; ++i) p[big_endian ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t buffer_row_length(const CTiffFile* t, uint32_t width) {
    const uint64_t w = width;
    uint64_t n = 0;
    switch (t->BitsPerSample) {
        case 1: n = w / 8 + 1; break;
        case 4: n = w / 2 + 1; break;
        default: n = (uint64_t{t->BitsPerSample} / 8 + t->extra_bytes) * w + 1;
    }
    return std::max(n, tiff_row_length(t, width));
}

int32_t report(CTiffFile* t) {
    const double all = static_cast<double>(t->ImageWidth) * t->ImageLength;
    const double percent = all > 0 ? (t->pixels_decoded * 50 + t->pixels_written * 50) / all : 100.0;
    return R_DonePercents(1, percent) != 0 ? fail(kRasErrStopped) : 1;
}

// Bytes of the file from `offset`, at most `want`, fewer where it ends.
bool read_block(const CTiffFile* t, uint64_t offset, uint64_t want, std::vector<uint8_t>& out) {
    if (offset > t->file_size) return fail(kCorrupt) != 0;
    const uint64_t n = std::min({want, t->file_size - offset, kMaxBlock});
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory) != 0;
    }
    if (n != 0 && plat::file_read_at(t->file, static_cast<int64_t>(offset), out.data(), static_cast<uint32_t>(n)) !=
                      static_cast<int64_t>(n)) {
        return fail(kRasErrShortRead) != 0;
    }
    return true;
}

// A decoded strip or tile. Taken from the C heap, so a size the process
// cannot have is an answer of no memory under every allocator (the
// sanitizer's operator new ends the program instead of throwing).
struct ZeroBlock {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    ZeroBlock() = default;
    ZeroBlock(const ZeroBlock&) = delete;
    ZeroBlock& operator=(const ZeroBlock&) = delete;
    ~ZeroBlock() { std::free(data); }
};

bool zeroed(ZeroBlock& out, uint64_t n) {
    if (n > kMaxBlock) return fail(kRasErrNoMemory) != 0;
    if (n <= out.capacity) {
        if (n != 0) std::memset(out.data, 0, static_cast<size_t>(n));
        return true;
    }
    std::free(out.data);
    out.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), 1));
    out.capacity = out.data != nullptr ? static_cast<size_t>(n) : 0;
    return out.data != nullptr || fail(kRasErrNoMemory) != 0;
}

// Writes out every quadrant row lying wholly above `row`.
int32_t purge_above(int32_t h, uint32_t row, uint32_t& purged) {
    uint8_t entry[kFrameEntrySize] = {};
    if (!R_GetFrameHeader(h, 0, entry)) return fail(kRasErrNoBlock);
    const uint32_t qh = velk::get_le32(entry + 4);
    const uint32_t width = velk::get_le32(entry + 8);
    const uint32_t qw = velk::get_le32(entry + 0);
    if (qh == 0 || qw == 0) return fail(kRasErrNoBlock);
    const uint32_t columns = static_cast<uint32_t>((uint64_t{width} + qw - 1) / qw);
    for (; uint64_t{purged + 1} * qh <= row; ++purged) {
        for (uint32_t c = 0; c < columns; ++c) {
            if (!R_Purge(h, 0, static_cast<int32_t>(purged), static_cast<int32_t>(c))) return 0;
        }
    }
    return 1;
}

// Restores the memory cap on every way out.
struct CapGuard {
    uint32_t cap = R_GetMemMax();
    ~CapGuard() { R_SetMemMax(static_cast<int32_t>(std::min<uint32_t>(cap, INT32_MAX))); }
};

// ---- Writing decoded rows ----------------------------------------------------------------------
// Every pixel goes to the raster as R_SetPixel (R_Set8Pixels for a byte of
// a bilevel row on a byte boundary) would set it. What lands in a quadrant
// whose block is in memory is written there directly, a row piece at a
// time; a quadrant's first pixel, and every pixel the store refuses, take
// the routine itself, which loads or makes the block (evicting others under
// the memory cap) or reports the refusal. So the raster, its quadrants and
// the error cells end as the pixel-by-pixel walk leaves them.

// Pixel `x` of a decoded row as a raster value.
uint32_t value_at(const uint8_t* line, int bits, uint32_t step, uint32_t x) {
    switch (bits) {
        case 1: return (line[x / 8] >> (7 - x % 8)) & 1u;
        case 4: return x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0Fu;
        case 8: return line[x];
        default: {
            const uint8_t* p = line + uint64_t{step} * x;
            return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
        }
    }
}

struct RowPut {
    CTiffFile* t;
    int32_t h;
    const uint8_t* line;
    int32_t column, ry;
    uint32_t w;
    bool groups;  // bytes of a bilevel row, eight pixels each
    uint32_t step;

    uint32_t units() const { return groups ? (w + 7) / 8 : w; }
    int64_t column_of(uint32_t u) const { return int64_t{column} + (groups ? 8 * int64_t{u} : u); }
    double pixels_of(uint32_t u) const { return groups ? std::min<uint32_t>(8, w - 8 * u) : 1; }
    // Unit `u` the checked way; the pixels accepted.
    double checked(uint32_t u) const {
        const auto x = static_cast<int32_t>(column_of(u));
        const int32_t ok =
            groups ? R_Set8Pixels(h, ry, x, line[u]) : R_SetPixel(h, ry, x, value_at(line, t->BitsPerSample, step, u));
        return ok ? pixels_of(u) : 0;
    }
};

// The old walk, for a raster the direct way does not fit.
double put_row_checked(const RowPut& p) {
    double accepted = 0;
    for (uint32_t u = 0; u < p.units() && p.column_of(u) <= INT32_MAX; ++u) accepted += p.checked(u);
    return accepted;
}

// Units [u0, u1) into the block of `q` (in memory, holding pixels).
double put_direct(const RowPut& p, CQuadrant* q, const CFrame* f, uint32_t u0, uint32_t u1) {
    uint8_t* dst = q->bits + uint64_t{q->height - 1 - static_cast<uint32_t>(p.ry) % f->qh} * q->stride;
    // Within the frame: the column fits 32 bits.
    const auto x0 = static_cast<uint32_t>(p.column_of(u0)) % f->qw;
    const int bits = p.t->BitsPerSample;
    double accepted = u1 - u0;
    if (p.groups) {
        std::memcpy(dst + x0 / 8, p.line + u0, u1 - u0);
        accepted *= 8;
        if (u1 == p.units()) accepted -= 8 - p.pixels_of(u1 - 1);
    } else if (bits == 8) {
        std::memcpy(dst + x0, p.line + u0, u1 - u0);
    } else {
        for (uint32_t u = u0; u < u1; ++u)
            put_pixel(q, bits, static_cast<uint32_t>(p.ry) % f->qh, x0 + (u - u0), value_at(p.line, bits, p.step, u));
    }
    q->changed = 1;
    f->raster->changed = 1;
    return accepted;
}

double put_row(CTiffFile* t, int32_t h, const uint8_t* line, int32_t column, int32_t ry, uint32_t w) {
    RowPut p{t, h, line, column, ry, w, t->BitsPerSample == 1 && column % 8 == 0, 3 + t->extra_bytes};
    CRaster* r = slot_raster(h);
    CFrame* f = r != nullptr && frame_count(r) > 0 ? r->frames[0] : nullptr;
    if (f == nullptr || !r->writable || bits_of(r) != t->BitsPerSample || (p.groups && f->qw % 8 != 0)) {
        return put_row_checked(p);
    }
    // A row below the frame is refused alike for every unit.
    if (static_cast<uint32_t>(ry) >= f->height) return p.units() > 0 ? p.checked(0) : 0;
    CQuadrant* band = f->quads + uint64_t{static_cast<uint32_t>(ry) / f->qh} * f->columns;
    double accepted = 0;
    uint32_t u = 0;
    const uint32_t n = p.units();
    while (u < n && p.column_of(u) < f->width) {
        // The units of one quadrant.
        const uint32_t qc = static_cast<uint32_t>(p.column_of(u)) / f->qw;  // within the frame
        const uint64_t stop = std::min<uint64_t>(uint64_t{qc + 1} * f->qw, f->width) - static_cast<uint64_t>(column);
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(p.groups ? (stop + 7) / 8 : stop, n));
        CQuadrant* q = band + qc;
        if (q->bits == nullptr || q->state != kQuadPixels) accepted += p.checked(u++);
        if (u < end) {
            if (q->bits != nullptr && q->state == kQuadPixels) {
                accepted += put_direct(p, q, f, u, end);
            } else {
                for (; u < end; ++u) accepted += p.checked(u);
            }
        }
        u = end;
    }
    // Past the frame every unit is refused alike: once is the same as each.
    if (u < n && p.column_of(u) <= INT32_MAX) accepted += p.checked(u);
    return accepted;
}

int32_t read_strips(CTiffFile* t, int32_t h) {
    CapGuard cap;
    if (t->StripByteCounts == nullptr) return fail(kCorrupt);
    if (t->RowsPerStrip < 1 || static_cast<uint32_t>(t->RowsPerStrip) > t->ImageLength) {
        t->RowsPerStrip = static_cast<int32_t>(t->ImageLength);
    }
    if (!CTiffFile_SplitStrip(t)) return 0;
    const auto per = static_cast<uint32_t>(t->RowsPerStrip);
    const uint32_t strips = static_cast<uint32_t>((uint64_t{t->ImageLength} + per - 1) / per);
    const uint64_t buffer_row = buffer_row_length(t, t->ImageWidth);
    std::vector<uint8_t> in;
    ZeroBlock out;
    uint32_t purged = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        if (s >= t->StripOffsetsCount || s >= t->StripByteCountsCount) return fail(kCorrupt);
        if ((t->StripOffsetsSize != 2 && t->StripOffsetsSize != 4) ||
            (t->StripByteCountsSize != 2 && t->StripByteCountsSize != 4)) {
            return fail(kCorrupt);
        }
        const uint32_t first = s * per;
        const uint32_t rows = std::min(per, t->ImageLength - first);
        const uint64_t offset = tiff_value(t, t->StripOffsets, t->StripOffsetsSize, s);
        const uint64_t count = tiff_value(t, t->StripByteCounts, t->StripByteCountsSize, s);
        if (!read_block(t, offset, 3 * count, in) || !zeroed(out, buffer_row * rows)) return 0;
        if (!CTiffFile_Decode(t, in.data(), static_cast<uint32_t>(in.size()), out.data, t->ImageWidth, rows)) {
            return 0;
        }
        if (!CTiffFile_PutPixels(t, h, out.data, 0, static_cast<int32_t>(first), static_cast<int32_t>(t->ImageWidth),
                                 static_cast<int32_t>(rows))) {
            return 0;
        }
        if (!purge_above(h, first, purged)) return 0;
    }
    return 1;
}

int32_t read_tiles(CTiffFile* t, int32_t h) {
    CapGuard cap;
    if (t->TileWidth <= 0 || t->TileLength <= 0 || t->TileOffsets == nullptr || t->TileByteCounts == nullptr) {
        return fail(kRasErrFormat);
    }
    if ((t->TileOffsetsSize != 2 && t->TileOffsetsSize != 4) ||
        (t->TileByteCountsSize != 2 && t->TileByteCountsSize != 4)) {
        return fail(kRasErrFormat);
    }
    const auto tw = static_cast<uint32_t>(t->TileWidth), tl = static_cast<uint32_t>(t->TileLength);
    const uint64_t across = (uint64_t{t->ImageWidth} + tw - 1) / tw;
    const uint64_t down = (uint64_t{t->ImageLength} + tl - 1) / tl;
    if (across * down > t->TileOffsetsCount || across * down > t->TileByteCountsCount) return fail(kCorrupt);
    const uint64_t output = uint64_t{tl} * buffer_row_length(t, tw);
    std::vector<uint8_t> in;
    ZeroBlock out;
    uint32_t purged = 0;
    for (uint64_t r = 0; r < down; ++r) {
        for (uint64_t c = 0; c < across; ++c) {
            const auto index = static_cast<uint32_t>(r * across + c);
            const uint64_t offset = tiff_value(t, t->TileOffsets, t->TileOffsetsSize, index);
            const uint64_t count = tiff_value(t, t->TileByteCounts, t->TileByteCountsSize, index);
            const uint64_t want = count + count / 2;
            const uint64_t read = std::min(want, offset <= t->file_size ? t->file_size - offset : 0);
            if (read + output >= cap.cap || R_SetMemMax(static_cast<int32_t>(cap.cap - read - output)) == 0) {
                return fail(kRasErrNoMemory);
            }
            if (!read_block(t, offset, want, in) || !zeroed(out, output)) return 0;
            if (!CTiffFile_Decode(t, in.data(), static_cast<uint32_t>(in.size()), out.data, tw, tl)) return 0;
            if (!CTiffFile_PutPixels(t, h, out.data, static_cast<int32_t>(c * tw), static_cast<int32_t>(r * tl),
                                     static_cast<int32_t>(tw), static_cast<int32_t>(tl))) {
                return 0;
            }
        }
        if (!purge_above(h, static_cast<uint32_t>(r * tl), purged)) return 0;
    }
    return 1;
}

}  // namespace

bool tiff_model(const CTiffFile* t, double m[16]) {
    std::fill(m, m + 16, 0.0);
    if (t->ModelTransformation != nullptr) {
        for (uint32_t i = 0; i < 16; ++i) m[i] = tiff_double(t, t->ModelTransformation, i);
        return true;
    }
    if (t->ModelPixelScale == nullptr || t->ModelTiepoint == nullptr || t->TiepointCount != 1) return false;
    const double sx = tiff_double(t, t->ModelPixelScale, 0), sy = tiff_double(t, t->ModelPixelScale, 1);
    const double i = tiff_double(t, t->ModelTiepoint, 0), j = tiff_double(t, t->ModelTiepoint, 1);
    const double x = tiff_double(t, t->ModelTiepoint, 3), y = tiff_double(t, t->ModelTiepoint, 4);
    m[0] = sx;
    m[3] = x - i * sx;
    m[5] = -sy;
    m[7] = y + j * sy;
    m[15] = 1;
    return true;
}

}  // namespace raster

using namespace raster;

int32_t CTiffFile_SplitStrip(CTiffFile* t) {
    if (t == nullptr) return fail(kCorrupt);
    if (t->Compression != 1 || t->StripOffsets == nullptr || t->StripByteCounts == nullptr ||
        t->StripOffsetsCount == 0 || static_cast<uint32_t>(t->RowsPerStrip) < t->ImageLength ||
        t->ImageLength <= kSplitRows) {
        return 1;
    }
    if (t->StripOffsetsSize != 2 && t->StripOffsetsSize != 4) return fail(kCorrupt);
    const uint64_t row = tiff_row_length(t, t->ImageWidth);
    const uint64_t first = tiff_value(t, t->StripOffsets, t->StripOffsetsSize, 0);
    // Every piece must lie where a 32-bit offset can name it.
    if (first + row * t->ImageLength > UINT32_MAX) return fail(kCorrupt);
    const uint32_t pieces = (t->ImageLength + kSplitRows - 1) / kSplitRows;
    auto* offsets = static_cast<uint8_t*>(alloc_block(4 * pieces));
    auto* counts = static_cast<uint8_t*>(alloc_block(4 * pieces));
    if (offsets == nullptr || counts == nullptr) {
        free_velk(offsets);
        free_velk(counts);
        return fail(kRasErrNoMemory);
    }
    const bool mm = t->header[0] == 'M';
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t rows = std::min(kSplitRows, t->ImageLength - i * kSplitRows);
        const auto at = static_cast<uint32_t>(first + uint64_t{kSplitRows} * row * i);
        const auto n = static_cast<uint32_t>(row * rows);
        put32(offsets + 4 * i, at, mm);
        put32(counts + 4 * i, n, mm);
    }
    free_velk(t->StripOffsets);
    free_velk(t->StripByteCounts);
    t->StripOffsets = offsets;
    t->StripByteCounts = counts;
    t->StripOffsetsCount = t->StripByteCountsCount = pieces;
    t->StripOffsetsSize = t->StripByteCountsSize = 4;
    t->RowsPerStrip = static_cast<int32_t>(kSplitRows);
    return 1;
}

int32_t CTiffFile_SetPalette(CTiffFile* t, int32_t h) {
    if (t == nullptr) return fail(kCorrupt);
    int32_t photometric = t->PhotometricInterpretation;
    if (t->Software != nullptr && std::strncmp(t->Software, "GWS", 3) == 0 && t->Compression >= 2 &&
        t->Compression <= 4) {
        photometric = 0;
    }
    if (t->BitsPerSample > 8) return 1;
    const uint32_t n = 1u << t->BitsPerSample;
    uint8_t triples[3 * 256] = {};
    if (n == 2) {
        if (photometric != 0 && photometric != 1) return fail(kCorrupt);
        const uint8_t first = photometric == 0 ? 255 : 0;
        std::memset(triples, first, 3);
        std::memset(triples + 3, 255 - first, 3);
    } else if (t->ColorMap != nullptr && t->ColorMapCount >= 3 * n) {
        bool small = true;
        for (uint32_t i = 0; i < 3 * n; ++i) small = small && tiff_u16(t, t->ColorMap, i) < 256;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t v = tiff_u16(t, t->ColorMap, k * n + i);
                triples[3 * i + k] = static_cast<uint8_t>(small ? v : v >> 8);
            }
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            auto v = static_cast<uint8_t>(i * 255 / (n - 1));
            if (photometric == 0) v = static_cast<uint8_t>(255 - v);
            std::memset(triples + 3 * i, v, 3);
        }
    }
    return R_SetPalette(h, triples);
}

int32_t CTiffFile_PutPixels(CTiffFile* t, int32_t h, const uint8_t* rows, int32_t column, int32_t row, int32_t width,
                            int32_t count) {
    if (t == nullptr || rows == nullptr || width < 0 || count < 0) return fail(kCorrupt);
    const int bits = t->BitsPerSample;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return fail(kCorrupt);
    const auto w = static_cast<uint32_t>(width);
    const uint64_t length = tiff_row_length(t, w);
    for (int32_t y = 0; y < count; ++y) {
        const int64_t at = int64_t{row} + y;
        if (at > INT32_MAX) break;
        t->pixels_written +=
            put_row(t, h, rows + length * static_cast<uint32_t>(y), column, static_cast<int32_t>(at), w);
        setEXCEPTION_CODE(0);
        if (!report(t)) return 0;
    }
    return 1;
}

int32_t CTiffFile_Convert(CTiffFile* t, const char* name, int32_t qw, int32_t qh) {
    if (t == nullptr || name == nullptr) return fail(kRasErrOpen);
    t->pixels_written = t->pixels_decoded = 0;
    const uint64_t need = uint64_t{t->ImageWidth} * t->ImageLength * t->BitsPerSample / 8 / 2 / 1024;
    int32_t room = static_cast<int32_t>(std::min<uint64_t>(need, INT32_MAX));
    char tmp[kRasterNameSize] = {};
    if (!GetTmpName("BER", tmp, &room)) return fail(kRasErrNoTmpSpace);
    if (t->ImageWidth == 0 || t->ImageLength == 0 || t->ImageWidth > kTiffMaxSide || t->ImageLength > kTiffMaxSide) {
        return fail(kTifErrTooLarge);
    }
    const auto width = static_cast<int32_t>(t->ImageWidth), height = static_cast<int32_t>(t->ImageLength);
    qw = qw <= 0 ? width : std::min(qw, width);
    qh = qh <= 0 ? height : std::min(qh, height);
    const int bits = t->BitsPerSample;
    const char type = bits == 1 ? 'B' : (bits == 4 || bits == 8) ? 'I' : 'R';
    const int32_t h = R_CreateRaster(name, type, bits);
    if (h < 0) return 0;
    // Failed: the record is dropped unsaved, the causes kept.
    const auto drop = [&] {
        const int32_t code = R_GetLastRasError(), cause = getEXCEPTION_CODE();
        if (CRaster* r = slot_raster(h); r != nullptr) {
            CRaster_DESTRUCTOR(r);
            slot_detach(h);
            free_velk(r);
        }
        R_SetLastRasError(code);
        setEXCEPTION_CODE(cause != 0 ? cause : code);
        // best effort: removing a temporary or partial file of this call.
        (void)plat::file_delete(name);
        R_SetProgressMessage(0, 0);
        R_SetProgressProc(nullptr);
        return 0;
    };
    if (!R_CreateFrame(h, width, height, qw, qh) || !CTiffFile_SetPalette(t, h)) return drop();
    RESET_PR_TIMER();
    int32_t ok = 0;
    if (t->StripOffsets != nullptr) {
        ok = read_strips(t, h);
    } else if (t->TileOffsets != nullptr) {
        ok = read_tiles(t, h);
    } else {
        ok = fail(kCorrupt);
    }
    if (!ok) return drop();
    double xr = t->XResolution, yr = t->YResolution;
    if (!(xr > 0)) xr = yr > 0 ? yr : 1.0;
    if (!(yr > 0)) yr = xr;
    const double r = std::max(xr, yr);
    int32_t dpi = 0;
    double ex = 0, ey = 0;
    if (t->ResolutionUnit == 3) {
        dpi = trunc32(r * 2.54 + 0.5);
        ex = width / xr / 100;
        ey = height / yr / 100;
    } else {
        dpi = trunc32(r);
        ex = width / xr * 2.54 / 100;
        ey = height / yr * 2.54 / 100;
    }
    if (!R_SetDPI(h, dpi) || !R_SetGeometry(h, 0.0, 0.0, ex, ey) || !R_CloseRaster(h)) return drop();
    R_SetProgressMessage(0, 0);
    R_SetProgressProc(nullptr);
    return 1;
}

namespace {

// The model position of a GeoTIFF on the finished raster, fixed in place.
int32_t place(const CTiffFile* t, const std::string& name) {
    double m[16];
    if (!tiff_model(t, m)) return 1;
    const int32_t h = R_OpenRaster(name.c_str());
    if (h < 0) return 0;
    AUTOFON(h);
    const bool ok = R_SetGeometry(h, m[3], m[7], m[0] * t->ImageWidth, -m[5] * t->ImageLength) && R_SetFasten(h, 1);
    const int32_t code = R_GetLastRasError();
    if (!R_CloseRaster(h) || !ok) {
        if (CRaster* r = slot_raster(h); r != nullptr) {
            CRaster_DESTRUCTOR(r);
            slot_detach(h);
            free_velk(r);
        }
        return fail(ok ? R_GetLastRasError() : code);
    }
    return 1;
}

}  // namespace

namespace raster {
namespace {

// The description of `raster` in the project's file index, with the one
// there before to be put back. A name the index keeps no entry for (a
// folder part, not an index key) has no description to record.
struct Description {
    bool indexed = false;  // recorded, and to be put back on failure
    bool had = false;      // there was one before: `old`
    char old[kDescription] = {};
};

// What an import leaves to be undone when an exception ends it.
struct Building {
    std::string name;     // the new raster's file while it exists
    bool window = false;  // the progress window is open
    const char* raster = nullptr;
    Description d;  // the description recorded for `raster`
};

// A reader record destroyed (its file closed) on every way out.
struct Reader {
    CTiffFile t{};
    Reader() { CTiffFile_CTiffFile(&t); }
    ~Reader() { CTiffFile_DESTRUCTOR(&t); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

void undescribe(const char* raster, const Description& d) {
    if (!d.indexed) return;
    const auto n = static_cast<int32_t>(std::strlen(raster));
    // The raster stays as it was; a description that cannot be put back is
    // all that is left of the import, and nothing more can be done for it.
    if (d.had)
        (void)INFOTWR(int16_t{0}, raster, n, d.old, kDescription);
    else
        (void)INFODEL(int16_t{0}, raster, n);
}

bool describe(const char* raster, const char* description, Description& d) {
    const auto n = static_cast<int32_t>(std::strlen(raster));
    char key[12];
    if (DIS_NAMEIN(raster, n, key, static_cast<int32_t>(sizeof key)) != 0) return true;
    // A record that could not be read could not be put back: nothing is written.
    const int16_t held = dindex::read_description(int16_t{0}, raster, n, d.old, kDescription);
    if (held == dindex::kUnreadable) return false;
    d.had = held == 0;
    char text[kDescription] = {};
    if (description != nullptr) std::memcpy(text, description, strnlen(description, kDescription));
    // From here on what the index held goes back on failure: a write that
    // failed may have reached it.
    d.indexed = true;
    if (INFOTWR(int16_t{0}, raster, n, text, kDescription) == 0) return true;
    undescribe(raster, d);
    return false;
}

int32_t site_raster(const char* tiff, const char* raster, const char* description, Building& b) {
    if (raster == nullptr || strnlen(raster, kRasterNameSize) >= kRasterNameSize) return fail(kRasErrOpen);
    Reader r;
    CTiffFile& t = r.t;
    if (!CTiffFile_Open(&t, tiff)) return 0;
    if (!target_takes_raster(raster)) return 0;
    if (!new_name_beside(raster, b.name)) return fail(kRasErrOpen);
    // The made file is only a name holder; the store creates its own anew.
    (void)plat::file_delete(b.name);
    START_PR();
    b.window = true;
    PTVEIN(int16_t{kTxtReading});
    PTVTXT(t.name, static_cast<int32_t>(strnlen(t.name, kRasterNameSize)), int16_t{0});
    PTEXTV(int16_t{0}, int16_t{1}, int16_t{-1});
    const int32_t ok = CTiffFile_Convert(&t, b.name.c_str(), kSplitRows, kSplitRows);
    STOP_PR();
    b.window = false;
    if (!ok || !place(&t, b.name)) {
        CTiffFile_Close(&t);
        abandon_build(b.name);
        return 0;
    }
    CTiffFile_Close(&t);
    // Described first, so that a raster in place always has its description.
    b.raster = raster;
    if (!describe(raster, description, b.d)) {
        abandon_build(b.name);
        return fail(kRasErrShortWrite);
    }
    if (plat::file_replace(b.name, raster) != 0) {
        undescribe(raster, b.d);
        abandon_build(b.name);
        return refuse_target();
    }
    b.name.clear();
    b.d.indexed = false;  // in place with its raster
    return 1;
}

int32_t tiff_raster(const char* tiff, const char* raster, int32_t qw, int32_t qh, Building& b) {
    if (raster == nullptr || strnlen(raster, kRasterNameSize) >= kRasterNameSize) return fail(kRasErrOpen);
    Reader r;
    CTiffFile& t = r.t;
    if (!CTiffFile_Open(&t, tiff)) return 0;
    if (!target_takes_raster(raster)) return 0;
    if (!new_name_beside(raster, b.name)) return fail(kRasErrOpen);
    // The made file is only a name holder; the store creates its own anew.
    (void)plat::file_delete(b.name);
    if (!CTiffFile_Convert(&t, b.name.c_str(), qw, qh)) {
        CTiffFile_Close(&t);
        abandon_build(b.name);
        return 0;
    }
    CTiffFile_Close(&t);
    if (plat::file_replace(b.name, raster) != 0) {
        abandon_build(b.name);
        return refuse_target();
    }
    b.name.clear();
    return 1;
}

// A refused allocation ends the import as its own failure: the new raster
// given up, the progress window and the progress report taken back.
void undo(Building& b) noexcept {
    if (b.window) STOP_PR();  // the window's own routines answer refusals themselves
    b.window = false;
    if (b.raster != nullptr) undescribe(b.raster, b.d);
    R_SetProgressMessage(0, 0);
    R_SetProgressProc(nullptr);
    abandon_build(b.name);
    fail(kRasErrNoMemory);
}

}  // namespace
}  // namespace raster

int32_t TIFG_RAL(const char* tiff, const char* raster, const char* description) {
    setEXCEPTION_CODE(0);
    Building b;
    try {
        return site_raster(tiff, raster, description, b) ? 0 : -1;
    } catch (const std::bad_alloc&) {
        undo(b);
        return -1;
    }
}

int32_t TIFF2RAS(const char* tiff, const char* raster, int32_t qw, int32_t qh) {
    setEXCEPTION_CODE(0);
    Building b;
    try {
        return tiff_raster(tiff, raster, qw, qh, b);
    } catch (const std::bad_alloc&) {
        undo(b);
        return 0;
    }
}
