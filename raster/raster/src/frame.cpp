// Frames: a grid of quadrants, its quadrant and colour tables in the file,
// and pixel access by frame position (row, column; row 0 at the top).
//
// Every grid read from a file is checked before anything is allocated for
// it: at least one pixel each way, a quadrant block that the heap can hold,
// and tables that lie whole inside the file.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"
#include "platform/files.h"
#include "velk/le.h"

namespace raster {
namespace {

// A frame of more quadrants than this is not one the store could keep.
constexpr uint64_t kMaxQuadrants = 1u << 22;

// One factor is widened before the multiplication, so the product cannot wrap in 32 bits.
// frame_init keeps it at or below kMaxQuadrants, so a table of 8 bytes per quadrant takes at most
// 32 MiB.
uint64_t quad_count(const CFrame* f) { return uint64_t{f->columns} * f->rows; }

// Takes quadrant indexes, not pixel positions. Negative indexes are refused before the casts to
// unsigned, which would turn them into huge values. The null test on quads also covers a frame
// already destroyed.
CQuadrant* quad_at(CFrame* f, int32_t qrow, int32_t qcolumn) {
    if (f == nullptr || f->quads == nullptr || qrow < 0 || qcolumn < 0 || static_cast<uint32_t>(qrow) >= f->rows ||
        static_cast<uint32_t>(qcolumn) >= f->columns) {
        fail(kRasErrOutside);
        return nullptr;
    }
    return &f->quads[static_cast<uint64_t>(qrow) * f->columns + static_cast<uint32_t>(qcolumn)];
}

// The quadrant holding a frame pixel, and the position inside it.
CQuadrant* quad_of_pixel(CFrame* f, int32_t row, int32_t column, int32_t& qy, int32_t& qx) {
    if (f == nullptr || f->quads == nullptr || row < 0 || column < 0 || static_cast<uint32_t>(row) >= f->height ||
        static_cast<uint32_t>(column) >= f->width) {
        fail(kRasErrOutside);
        return nullptr;
    }
    // With quadrants of 64 by 64, row 70 and column 130 give quadrant row 1 and column 2, with qy
    // 6 and qx 2. The divisors are nonzero because frame_init refuses zero sizes before it sets
    // quads.
    qy = static_cast<int32_t>(static_cast<uint32_t>(row) % f->qh);
    qx = static_cast<int32_t>(static_cast<uint32_t>(column) % f->qw);
    return &f->quads[uint64_t{static_cast<uint32_t>(row) / f->qh} * f->columns + static_cast<uint32_t>(column) / f->qw];
}

// Reads `size` bytes at `offset` that must lie whole inside the file.
int32_t read_table(const CRaster* r, uint32_t offset, uint64_t size, std::vector<uint8_t>& out) {
    const int64_t file = plat::file_size(r->file);
    // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
    // Checking before the resize also keeps a damaged entry from asking for more memory than the
    // file is long.
    if (file < 0 || uint64_t{offset} + size > static_cast<uint64_t>(file)) return fail(kRasErrShortRead);
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
    if (size > 0 && plat::file_read_at(r->file, offset, out.data(), static_cast<uint32_t>(size)) != int64_t(size))
        return fail(kRasErrShortRead);
    return 1;
}

// Gives a table its area on its first save and writes it.
int32_t save_table(CRaster* r, uint32_t& offset, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 1;
    const auto size = static_cast<uint32_t>(bytes.size());
    // Offset 0 means the table has no area yet. Later saves write over the same area, which still
    // fits because the grid, and so the table size, does not change.
    if (offset == 0 && !areas_allocate(r->areas, size, offset)) return fail(kRasErrShortWrite);
    return write_at(r, offset, bytes.data(), size);
}

}  // namespace

// Builds the grid exactly as given (an entry read from a file is taken as it stands).
int32_t frame_init(CFrame* f, CRaster* r, uint32_t width, uint32_t height, uint32_t qw, uint32_t qh) {
    *f = CFrame{};
    // The record has just been cleared, so after an early failure quads is null and the destructor
    // returns at once. A grid the record already held would be lost, so the frame must not own one
    // on entry.
    f->raster = r;
    if (width == 0 || height == 0 || qw == 0 || qh == 0) return fail(kRasErrOutside);
    const uint32_t stride = stride_for(bits_of(r), qw);
    if (stride == 0) return fail(kRasErrBits);
    if (uint64_t{stride} * qh > kMaxBlock) return fail(kRasErrOutside);
    // Rounds up so that a partly filled quadrant covers the remainder: width 1000 with qw 256
    // gives 1255 / 256 = 4 columns. In 64 bits the addition cannot wrap for widths near the 32-bit
    // limit.
    const uint64_t columns = (uint64_t{width} + qw - 1) / qw;
    const uint64_t rows = (uint64_t{height} + qh - 1) / qh;
    if (columns * rows > kMaxQuadrants) return fail(kRasErrNoMemory);
    // On the private heap, as the record and the pixel blocks are.
    auto* quads = static_cast<CQuadrant*>(calloc_velk(static_cast<uint32_t>(columns * rows * sizeof(CQuadrant))));
    if (quads == nullptr) return fail(kRasErrNoMemory);
    f->qw = qw;
    f->qh = qh;
    f->width = width;
    f->height = height;
    f->columns = static_cast<uint32_t>(columns);
    f->rows = static_cast<uint32_t>(rows);
    f->quads = quads;
    for (uint32_t y = 0; y < f->rows; ++y) {
        // The last row and column hold only what is left of the frame: height 600 with qh 256
        // gives three rows of 256, 256 and 88 pixels.
        const uint32_t h = y + 1 < f->rows ? qh : height - y * qh;
        for (uint32_t x = 0; x < f->columns; ++x) {
            const uint32_t w = x + 1 < f->columns ? qw : width - x * qw;
            CQuadrant_CQuadrant(&quads[uint64_t{y} * f->columns + x], f, w, h);
        }
    }
    return 1;
}

}  // namespace raster

using namespace raster;

// For new frames: adjusts the quadrant size before the grid is built, where frame_init takes it as
// given. A zero size becomes 1.
int32_t CFrame_CFrame(CFrame* f, CRaster* raster, uint32_t width, uint32_t height, uint32_t qw, uint32_t qh) {
    if (qw == 0) qw = 1;
    if (qh == 0) qh = 1;
    const int bits = raster != nullptr ? bits_of(raster) : 0;
    // Widths are rounded up to whole bytes: eight 1-bit pixels or two 4-bit pixels, so 10 becomes
    // 16 and 5 becomes 6. The cap is the largest such multiple that 32 bits hold.
    if (bits == 1) qw = static_cast<uint32_t>(std::min<uint64_t>((uint64_t{qw} + 7) / 8 * 8, 0xFFFFFFF8u));
    if (bits == 4) qw = static_cast<uint32_t>(std::min<uint64_t>((uint64_t{qw} + 1) / 2 * 2, 0xFFFFFFFEu));
    return frame_init(f, raster, width, height, qw, qh);
}

// Uses rows and columns to find the quadrants, so these must still match the array. Clearing quads
// makes a second call harmless.
void CFrame_DESTRUCTOR(CFrame* f) {
    if (f == nullptr || f->quads == nullptr) return;
    const uint64_t n = quad_count(f);
    for (uint64_t i = 0; i < n; ++i) CQuadrant_DESTRUCTOR(&f->quads[i]);
    free_velk(f->quads);
    f->quads = nullptr;
}

// Fills the grid that frame_init built with places, states and colours; pixel blocks are not read
// here. On failure, entries handled before the fault keep their new values.
int32_t CFrame_Load(CFrame* f) {
    CRaster* r = f->raster;
    if (f->quad_table == 0) return fail(kRasErrNoQuadTable);
    const uint64_t n = quad_count(f);
    std::vector<uint8_t> table;
    if (!read_table(r, f->quad_table, n * 8, table)) return 0;
    for (uint64_t i = 0; i < n; ++i) {
        CQuadrant& q = f->quads[i];
        // An entry is 8 little-endian bytes, size first and then offset: quadrant 3 has its size
        // at byte 24 and its offset at byte 28.
        q.size = velk::get_le32(&table[i * 8]);
        q.offset = velk::get_le32(&table[i * 8 + 4]);
        if (uint64_t{q.offset} + q.size > kAreaUnbounded) return fail(kRasErrFormat);
        // An entry of two zeros has no block in the file, and the quadrant is then described by
        // its colour alone.
        q.state = q.size == 0 && q.offset == 0 ? kQuadUniform : kQuadPixels;
    }
    const uint32_t b = color_bytes(bits_of(r));
    if (f->color_table == 0) return fail(kRasErrFormat);
    if (!read_table(r, f->color_table, n * b, table)) return 0;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* c = f->quads[i].color;
        // Clears all three bytes first, so none keeps an old value when a colour entry is shorter
        // than that.
        c[0] = c[1] = c[2] = 0;
        std::memcpy(c, &table[i * b], b);
    }
    return 1;
}

// Quadrants are saved before the table is built, so the table records their sizes and offsets as
// they stand afterwards. Both tables are still written when a quadrant fails, but the result is
// then 0.
int32_t CFrame_Save(CFrame* f) {
    CRaster* r = f->raster;
    const uint64_t n = quad_count(f);
    int32_t ok = 1;
    // A quadrant that cannot be written keeps its entry; the others go on.
    for (uint64_t i = 0; i < n; ++i)
        if (!CQuadrant_Save(&f->quads[i])) ok = 0;
    std::vector<uint8_t> table;
    try {
        table.resize(static_cast<size_t>(n * 8));
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
    for (uint64_t i = 0; i < n; ++i) {
        velk::put_le32(&table[i * 8], f->quads[i].size);
        velk::put_le32(&table[i * 8 + 4], f->quads[i].offset);
    }
    if (!save_table(r, f->quad_table, table)) return 0;
    for (uint64_t i = 0; i < n; ++i) {
        CQuadrant& q = f->quads[i];
        // Quadrants still new become uniform in the background colour. This must come before the
        // colour table is filled, or the file would get their old colour. If the quadrant table
        // could not be written, they stay new.
        if (q.state == kQuadNew) {
            q.state = kQuadUniform;
            std::memcpy(q.color, r->header + kHdrBackground, 3);
        }
    }
    const uint32_t b = color_bytes(bits_of(r));
    table.assign(static_cast<size_t>(n * b), 0);
    for (uint64_t i = 0; i < n; ++i) std::memcpy(&table[i * b], f->quads[i].color, b);
    if (!save_table(r, f->color_table, table)) return 0;
    return ok;
}

// Marks the ranges this frame uses in the file as taken. The table sizes must be computed as in
// CFrame_Load and CFrame_Save. It stops at the first refusal, leaving earlier ranges marked.
int32_t CFrame_OccupyAllAreas(CFrame* f) {
    CRaster* r = f->raster;
    const uint64_t n = quad_count(f);
    for (uint64_t i = 0; i < n; ++i) {
        const CQuadrant& q = f->quads[i];
        if (q.offset != 0 && !occupy_range(r, q.offset, q.size)) return 0;
    }
    if (f->quad_table != 0 && !occupy_range(r, f->quad_table, n * 8)) return 0;
    if (f->color_table != 0 && !occupy_range(r, f->color_table, n * color_bytes(bits_of(r)))) return 0;
    return 1;
}

// Row and column count quadrants here, whereas the pixel routines below take frame pixels.
CQuadrant* CFrame_GetQuadrant(CFrame* f, int32_t row, int32_t column) { return quad_at(f, row, column); }

int32_t CFrame_SetPixel(CFrame* f, int32_t row, int32_t column, uint32_t value) {
    int32_t y = 0, x = 0;
    CQuadrant* q = quad_of_pixel(f, row, column, y, x);
    return q != nullptr ? CQuadrant_SetPixel(q, y, x, value) : 0;
}

int32_t CFrame_GetPixel(CFrame* f, int32_t row, int32_t column, uint8_t* out) {
    int32_t y = 0, x = 0;
    CQuadrant* q = quad_of_pixel(f, row, column, y, x);
    return q != nullptr ? CQuadrant_GetPixel(q, y, x, out) : 0;
}

// Only the given position is located here; x goes on unrounded, and the quadrant's routine handles
// the group of eight.
int32_t CFrame_Set8Pixels(CFrame* f, int32_t row, int32_t column, uint8_t value) {
    int32_t y = 0, x = 0;
    CQuadrant* q = quad_of_pixel(f, row, column, y, x);
    return q != nullptr ? CQuadrant_Set8Pixels(q, y, x, value) : 0;
}

int32_t CFrame_Get8Pixels(CFrame* f, int32_t row, int32_t column, uint8_t* out) {
    int32_t y = 0, x = 0;
    CQuadrant* q = quad_of_pixel(f, row, column, y, x);
    return q != nullptr ? CQuadrant_Get8Pixels(q, y, x, out) : 0;
}

int32_t CFrame_SetBits(CFrame* f, int32_t qrow, int32_t qcolumn, const uint8_t* block) {
    CQuadrant* q = quad_at(f, qrow, qcolumn);
    return q != nullptr ? CQuadrant_SetBits(q, block) : 0;
}

int32_t CFrame_GetBits(CFrame* f, int32_t qrow, int32_t qcolumn, uint8_t** block) {
    CQuadrant* q = quad_at(f, qrow, qcolumn);
    // Cleared before the quadrant is tested, so the caller never sees a stale pointer on failure.
    // R_GetBits relies on this when it passes the pointer to free_velk.
    if (block != nullptr) *block = nullptr;
    if (q == nullptr || block == nullptr) return 0;
    *block = CQuadrant_CopyBits(q);
    return *block != nullptr ? 1 : 0;
}

int32_t CFrame_Purge(CFrame* f, int32_t qrow, int32_t qcolumn) {
    CQuadrant* q = quad_at(f, qrow, qcolumn);
    return q != nullptr ? CQuadrant_Purge(q) : 0;
}

int32_t CFrame_GetMonoColor(CFrame* f, int32_t qrow, int32_t qcolumn, uint8_t* color) {
    CQuadrant* q = quad_at(f, qrow, qcolumn);
    // A quadrant with pixels, or one still new, answers 0 with no error code set here, and color
    // is left untouched.
    if (q == nullptr || q->state != kQuadUniform) return 0;
    std::memcpy(color, q->color, 3);
    return 1;
}
