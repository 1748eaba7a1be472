// Quadrants: a tile's pixels as a bottom-up block that comes into memory on
// first use, the uniform test, packing, and writing back.
//
// Invariants: a block exists only through make_block (counted as resident
// memory) and goes only through drop_block; stored data is never copied
// beyond the block (packed bytes longer than the block are a damaged file);
// a block whose load failed is dropped, so background pixels never stand in
// for stored ones; a quadrant whose write failed keeps its table entry and
// its block.
#include <algorithm>
#include <cstring>
#include <new>

#include "internal.h"
#include "platform/files.h"

namespace raster {
namespace {

CRaster* owner(const CQuadrant* q) { return q->frame != nullptr ? q->frame->raster : nullptr; }

// 0 without a raster, which the switches over the bit count treat as unknown.
int bpp(const CQuadrant* q) {
    const CRaster* r = owner(q);
    return r != nullptr ? bits_of(r) : 0;
}

// The size subtracted must equal the one make_block added, so stride and height may not change
// while a block exists. Changes not yet saved are lost here.
void drop_block(CQuadrant* q) {
    if (q->bits == nullptr) return;
    free_velk(q->bits);
    q->bits = nullptr;
    resident_sub(CQuadrant_nativeSize(q));
}

// A block under the memory cap, cleared unless the caller fills every byte
// of it: 1 with or without a block (the cap may refuse), 0 with 7 when the
// heap refuses.
int32_t make_block(CQuadrant* q, bool clear) {
    const uint32_t size = CQuadrant_nativeSize(q);
    if (size == 0) return fail(kRasErrNoBlock);
    // Making room may write back and drop the blocks of other quadrants, so a pointer into another
    // quadrant's bits must not be kept across this call. A refusal returns 1 with bits still null,
    // which callers have to test for.
    if (!R_ProvideMemory(size)) return 1;
    auto* p = static_cast<uint8_t*>(clear ? calloc_velk(size) : alloc_block(size));
    if (p == nullptr) return fail(kRasErrNoMemory);
    q->bits = p;
    resident_add(size);
    return 1;
}

// Expects a block to be there. Below 8 bits the value is spread over the whole byte: 4-bit index
// 0x0A fills with 0xAA, and any non-zero 1-bit colour with 0xFF. For 24 bits only the pixels are
// written, blue first, not the padding at the row ends.
void fill(CQuadrant* q, const uint8_t* color) {
    const uint32_t size = CQuadrant_nativeSize(q);
    switch (bpp(q)) {
        case 1: std::memset(q->bits, color[0] != 0 ? 0xFF : 0x00, size); break;
        case 4: std::memset(q->bits, (color[0] & 0x0F) * 0x11, size); break;
        case 8: std::memset(q->bits, color[0], size); break;
        case 24:
            for (uint32_t y = 0; y < q->height; ++y) {
                uint8_t* row = q->bits + uint64_t{y} * q->stride;
                for (uint32_t x = 0; x < q->width; ++x) {
                    row[3 * x] = color[2];
                    row[3 * x + 1] = color[1];
                    row[3 * x + 2] = color[0];
                }
            }
            break;
    }
}

// Decodes `packed` (q->size bytes) into the existing block.
int32_t decode(CQuadrant* q, const uint8_t* packed) {
    const CRaster* r = owner(q);
    const uint32_t native = CQuadrant_nativeSize(q);
    if (q->size > native) return fail(kRasErrFormat);
    // A stored size equal to the block's means the bytes were saved unpacked. CQuadrant_Squeeze
    // keeps a packed form only when it is smaller, so the size alone tells the two apart.
    if (q->size == native) {
        std::memcpy(q->bits, packed, native);
        return 1;
    }
    switch (raster_type(r)) {
        case 'B':
        case 'R': return UnpackRLE8(packed, q->size, q->bits, native, q->stride);
        case 'I':
            if (bits_of(r) == 4) return UnpackRLE4(packed, q->size, q->bits, native, q->stride);
            if (bits_of(r) == 8) return UnpackRLE8(packed, q->size, q->bits, native, q->stride);
            return fail(kRasErrFormat);
        default: return fail(kRasErrType);
    }
}

// The block of a quadrant that is to be read or written: loaded or
// initialised when missing. 1 with a block, else 0 with a code.
int32_t need_block(CQuadrant* q) {
    // Two tests are needed, because the load can succeed without a block when the memory cap
    // refuses it.
    if (q->bits == nullptr && !CQuadrant_LoadBits(q)) return 0;
    return q->bits != nullptr ? 1 : fail(kRasErrNoBlock);
}

// A null quadrant is one its frame never made (a refused open or frame):
// no pixel of it can be read or written.
bool inside(const CQuadrant* q, int32_t row, int32_t column) {
    // fail returns 0, so this sets the code and answers false.
    if (q == nullptr) return fail(kRasErrNoBlock) != 0;
    // Negative positions are turned away before the casts, which would make them huge unsigned
    // numbers.
    return row >= 0 && column >= 0 && static_cast<uint32_t>(row) < q->height &&
           static_cast<uint32_t>(column) < q->width;
}

uint8_t* row_of(CQuadrant* q, int32_t row) {
    // Blocks are bottom-up: in a quadrant 100 rows high, row 0 starts at 99 * stride. The row must
    // have passed inside() first, otherwise the unsigned subtraction wraps.
    return q->bits + uint64_t{q->height - 1 - static_cast<uint32_t>(row)} * q->stride;
}

// The colour of a quadrant without pixels: an untouched one shows the
// background as it is now (it is saved so), not as it was when made.
const uint8_t* shown_color(const CQuadrant* q) {
    const CRaster* r = owner(q);
    return q->state == kQuadNew && r != nullptr ? r->header + kHdrBackground : q->color;
}

// Called once the pixels are in the block. Both flags are set so that quadrant and raster count as
// changed, and kQuadPixels makes the block one that CQuadrant_Save writes and R_ProvideMemory may
// evict. The owner must exist, which writable() has checked.
void mark_changed(CQuadrant* q) {
    q->changed = 1;
    owner(q)->changed = 1;
    q->state = kQuadPixels;
}

int32_t writable(const CQuadrant* q) {
    const CRaster* r = owner(q);
    if (r == nullptr) return fail(kRasErrNoBlock);
    return r->writable ? 1 : fail(kRasErrReadOnly);
}

}  // namespace
}  // namespace raster

using namespace raster;

// No pixel memory is taken here; the block comes on first use. Without a raster the function
// returns before stride is set, so the native size is 0 and make_block refuses.
int32_t CQuadrant_CQuadrant(CQuadrant* q, CFrame* frame, uint32_t width, uint32_t height) {
    *q = CQuadrant{};
    q->frame = frame;
    q->width = width;
    q->height = height;
    q->last_use = now();
    const CRaster* r = owner(q);
    if (r == nullptr) {
        q->color[0] = q->color[1] = q->color[2] = 0xFF;
        return 1;
    }
    std::memcpy(q->color, r->header + kHdrBackground, 3);
    q->stride = stride_for(bits_of(r), width);
    return 1;
}

// Drops the block without saving it; changes to be kept need CQuadrant_Save or CQuadrant_Purge
// beforehand.
void CQuadrant_DESTRUCTOR(CQuadrant* q) {
    if (q != nullptr) drop_block(q);
}

// A block alone is not enough: a uniform or untouched quadrant may have one filled for it and
// still answers 0.
int32_t CQuadrant_isResident(const CQuadrant* q) { return q->state == kQuadPixels && q->bits != nullptr; }
int32_t CQuadrant_BPP(const CQuadrant* q) { return bpp(q); }
// A quadrant its frame never made holds no pixels.
uint32_t CQuadrant_nativeSize(const CQuadrant* q) { return q != nullptr ? q->stride * q->height : 0; }

int32_t CQuadrant_InitNativeBits(CQuadrant* q) {
    if (q->bits != nullptr) return 1;
    const int bits = bpp(q);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return fail(kRasErrNoBlock);
    // Only the 24-bit fill skips the row padding, so only there the block has to come cleared; the
    // other depths overwrite every byte.
    if (!make_block(q, bits == 24)) return 0;
    // The cap refused a block. This counts as success here, and need_block turns it into an error
    // for those who need pixels.
    if (q->bits == nullptr) return 1;
    const CRaster* r = owner(q);
    fill(q, q->state == kQuadUniform ? q->color : r->header + kHdrBackground);
    return 1;
}

int32_t CQuadrant_LoadBits(CQuadrant* q) {
    if (q->bits != nullptr) return 1;
    // No stored bytes means an untouched or uniform quadrant, whose pixels follow from a colour
    // and need no file.
    if (q->size == 0) return CQuadrant_InitNativeBits(q);
    const CRaster* r = owner(q);
    if (r == nullptr || r->file <= 0) return fail(kRasErrNoFile);
    // Stored data never lands beyond the block.
    if (q->size > CQuadrant_nativeSize(q)) return fail(kRasErrFormat);
    if (!make_block(q, false)) return 0;
    if (q->bits == nullptr) return fail(kRasErrNoBlock);
    std::vector<uint8_t>& buf = read_scratch();
    try {
        // The shared buffer only grows, so its length says nothing about this quadrant; q->size is
        // what counts below.
        if (buf.size() < q->size) buf.resize(q->size);
    } catch (const std::bad_alloc&) {
        drop_block(q);
        return fail(kRasErrNoMemory);
    }
    if (plat::file_read_at(r->file, q->offset, buf.data(), q->size) != int64_t{q->size}) {
        drop_block(q);
        return fail(kRasErrShortRead);
    }
    if (!decode(q, buf.data())) {
        drop_block(q);
        return 0;
    }
    return 1;
}

// The length of the packed data is taken from q->size, so that must be set before the call. If
// decoding fails the block is dropped, even one that was there before, as it may be half
// overwritten.
int32_t CQuadrant_Unpack(CQuadrant* q, const uint8_t* packed) {
    if (q->bits == nullptr) {
        if (!make_block(q, false)) return 0;
        if (q->bits == nullptr) return fail(kRasErrNoBlock);
    }
    if (!decode(q, packed)) {
        drop_block(q);
        return 0;
    }
    return 1;
}

// The packing is chosen from the raster type and bit count inside decode, so these three names do
// the same work.
int32_t CQuadrant_UnpackBinary(CQuadrant* q, const uint8_t* packed) { return CQuadrant_Unpack(q, packed); }
int32_t CQuadrant_UnpackIndex(CQuadrant* q, const uint8_t* packed) { return CQuadrant_Unpack(q, packed); }
int32_t CQuadrant_UnpackRGB(CQuadrant* q, const uint8_t* packed) { return CQuadrant_Unpack(q, packed); }

// Tells whether all pixels are equal and, only then, stores their value in q->color. The state is
// left alone; CQuadrant_Squeeze changes it. Padding beyond the width is ignored, except that no
// row is compared past its last pixel.
int32_t CQuadrant_IsRealMonoColor(CQuadrant* q) {
    if (q->bits == nullptr || q->width == 0 || q->height == 0) return 0;
    const uint8_t* b = q->bits;
    uint8_t color[3] = {0, 0, 0};
    switch (bpp(q)) {
        case 1: {
            const uint8_t ref = (b[0] & 0x80) ? 1 : 0;
            const uint8_t whole = ref ? 0xFF : 0x00;
            for (uint32_t y = 0; y < q->height; ++y) {
                const uint8_t* row = b + uint64_t{y} * q->stride;
                // Whole bytes are compared first, the remaining pixels bit by bit: at width 20
                // that is 2 bytes, then pixels 16 to 19.
                for (uint32_t i = 0; i < q->width / 8; ++i)
                    if (row[i] != whole) return 0;
                for (uint32_t x = q->width / 8 * 8; x < q->width; ++x)
                    if (((row[x / 8] >> (7 - x % 8)) & 1) != ref) return 0;
            }
            color[0] = ref;
            break;
        }
        case 4: {
            const uint8_t ref = b[0] >> 4;
            for (uint32_t y = 0; y < q->height; ++y) {
                const uint8_t* row = b + uint64_t{y} * q->stride;
                for (uint32_t x = 0; x < q->width; ++x) {
                    const uint8_t v = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                    if (v != ref) return 0;
                }
            }
            color[0] = ref;
            break;
        }
        case 8: {
            const uint8_t ref = b[0];
            for (uint32_t y = 0; y < q->height; ++y) {
                const uint8_t* row = b + uint64_t{y} * q->stride;
                // Comparing the row with itself shifted by one byte proves each pixel equal to its
                // neighbour; the first test ties the row to the block's first pixel. At width 1
                // the compare covers no bytes.
                if (row[0] != ref || std::memcmp(row, row + 1, q->width - 1) != 0) return 0;
            }
            color[0] = ref;
            break;
        }
        case 24: {
            for (uint32_t y = 0; y < q->height; ++y) {
                const uint8_t* row = b + uint64_t{y} * q->stride;
                // The same shifted compare in steps of one 3-byte pixel, with the first pixel of
                // each row held against the block's first.
                if (std::memcmp(row, b, 3) != 0 || std::memcmp(row, row + 3, (q->width - 1) * 3) != 0) return 0;
            }
            color[0] = b[2];
            color[1] = b[1];
            color[2] = b[0];
            break;
        }
        default: return fail(kRasErrBits);
    }
    std::memcpy(q->color, color, 3);
    return 1;
}

// The buffer must hold at least the native size, since an unpacked copy may be written to it. A
// uniform quadrant gives size 0, writes nothing to the buffer and moves to kQuadUniform.
int32_t CQuadrant_Squeeze(CQuadrant* q, uint8_t* out, uint32_t* out_size) {
    if (q->bits == nullptr) return fail(kRasErrNoBlock);
    const uint32_t native = CQuadrant_nativeSize(q);
    if (CQuadrant_IsRealMonoColor(q)) {
        q->state = kQuadUniform;
        *out_size = 0;
        return 1;
    }
    const CRaster* r = owner(q);
    uint32_t packed = native;
    switch (raster_type(r)) {
        case 'B':
        case 'R': PackRLE8(q->bits, native, out, &packed, q->stride); break;
        case 'I':
            if (bits_of(r) == 4)
                PackRLE4(q->bits, native, out, &packed, q->stride);
            else
                PackRLE8(q->bits, native, out, &packed, q->stride);
            break;
        default: return fail(kRasErrType);
    }
    // Packing that gains nothing is replaced by the plain bytes. With a native size of 1000, a
    // result of 999 stays packed, while 1000 or more is stored as exactly 1000, which decode
    // recognises.
    if (packed >= native) {
        std::memcpy(out, q->bits, native);
        packed = native;
    }
    *out_size = packed;
    return 1;
}

int32_t CQuadrant_SqueezeBinary(CQuadrant* q, uint8_t* out, uint32_t* out_size) {
    return CQuadrant_Squeeze(q, out, out_size);
}
int32_t CQuadrant_SqueezeIndex(CQuadrant* q, uint8_t* out, uint32_t* out_size) {
    return CQuadrant_Squeeze(q, out, out_size);
}
int32_t CQuadrant_SqueezeRGB(CQuadrant* q, uint8_t* out, uint32_t* out_size) {
    return CQuadrant_Squeeze(q, out, out_size);
}

// Nothing to write counts as success. The changed flag is not cleared here; CQuadrant_Purge does
// that after a successful save.
int32_t CQuadrant_Save(CQuadrant* q) {
    if (q->bits == nullptr || !q->changed || q->state != kQuadPixels) return 1;
    CRaster* r = owner(q);
    std::vector<uint8_t>& buf = pack_scratch();
    const uint32_t native = CQuadrant_nativeSize(q);
    try {
        if (buf.size() < native) buf.resize(native);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
    uint32_t packed = 0;
    if (!CQuadrant_Squeeze(q, buf.data(), &packed)) return 0;
    if (q->state == kQuadUniform) {
        // A uniform quadrant needs no area in the file, only its colour. If the old area cannot be
        // released, the state goes back to kQuadPixels so that a later save tries again.
        if (q->offset != 0 && !release_area(r, q->offset, q->size)) {
            q->state = kQuadPixels;
            return 0;
        }
        q->offset = 0;
        q->size = 0;
        return 1;
    }
    // Data of the same size goes back to the same place, with no change to the table entry or the
    // free areas.
    if (q->offset != 0 && packed == q->size) return write_at(r, q->offset, buf.data(), packed);
    // Moved: the new area is written before the old one is given up, and a
    // failed write leaves the entry as it was.
    uint32_t at = 0;
    if (!areas_allocate(r->areas, packed, at)) return fail(kRasErrShortWrite);
    if (!write_at(r, at, buf.data(), packed)) {
        // No table points at the new area yet, so it becomes free at once. The old area goes
        // through release_area instead, which holds it back until the header has been written.
        areas_free(r->areas, at, packed);
        return 0;
    }
    if (q->offset != 0 && !release_area(r, q->offset, q->size)) {
        areas_free(r->areas, at, packed);
        return 0;
    }
    // The entry changes only after the write and the release have both succeeded; every earlier
    // exit leaves the old offset and size valid.
    q->offset = at;
    q->size = packed;
    return 1;
}

int32_t CQuadrant_Purge(CQuadrant* q) {
    if (q->changed) {
        // A block that could not be written back stays, with its changes.
        if (!CQuadrant_Save(q)) return 0;
        q->changed = 0;
    }
    // An unchanged block needs no write, as it can be loaded or filled again later.
    // R_ProvideMemory relies on this call for its room and stops when a round frees nothing.
    drop_block(q);
    return 1;
}

int32_t CQuadrant_SetPixel(CQuadrant* q, int32_t row, int32_t column, uint32_t value) {
    if (!inside(q, row, column)) return 0;
    // The stored block is brought in even for a single pixel, because the rest of it has to
    // survive the next save.
    if (!writable(q) || !need_block(q)) return 0;
    if (!put_pixel(q, bpp(q), static_cast<uint32_t>(row), static_cast<uint32_t>(column), value))
        return fail(kRasErrBits);
    mark_changed(q);
    return 1;
}

// Give out room for three bytes: an untouched or uniform quadrant writes all three at any depth.
// Read from a block, only 24 bits fills three, red first; the smaller depths set out[0] alone.
int32_t CQuadrant_GetPixel(CQuadrant* q, int32_t row, int32_t column, uint8_t* out) {
    if (!inside(q, row, column)) return 0;
    // With nothing stored and no pixels in memory the colour is the answer, so reading does not
    // cost a block.
    if (!CQuadrant_isResident(q) && q->size == 0) {
        std::memcpy(out, shown_color(q), 3);
        return 1;
    }
    if (!need_block(q)) return 0;
    const uint8_t* line = row_of(q, row);
    const uint32_t x = static_cast<uint32_t>(column);
    switch (bpp(q)) {
        // The leftmost pixel is the highest bit: column 10 is bit 5 of byte 1.
        case 1: out[0] = (line[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: out[0] = x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F; break;
        case 8: out[0] = line[x]; break;
        case 24:
            out[0] = line[3 * x + 2];
            out[1] = line[3 * x + 1];
            out[2] = line[3 * x];
            break;
        default: return fail(kRasErrBits);
    }
    return 1;
}

int32_t CQuadrant_Set8Pixels(CQuadrant* q, int32_t row, int32_t column, uint8_t value) {
    if (q == nullptr) return fail(kRasErrNoBlock);
    // Columns not on a byte boundary go pixel by pixel, and those outside are passed over. From
    // column -3 the low five bits of value land in columns 0 to 4. One failed pixel makes the
    // answer 0, but the others are still tried.
    if (column % 8 != 0) {
        int32_t ok = 1;
        for (int k = 0; k < 8; ++k) {
            if (!inside(q, row, column + k)) continue;
            if (!CQuadrant_SetPixel(q, row, column + k, (value >> (7 - k)) & 1)) ok = 0;
        }
        return ok;
    }
    if (!inside(q, row, column)) return 0;
    if (!writable(q) || !need_block(q)) return 0;
    if (bpp(q) != 1) return fail(kRasErrBits);
    // At the right edge the byte may reach past the width; those bits fall into the row's padding.
    row_of(q, row)[column / 8] = value;
    mark_changed(q);
    return 1;
}

int32_t CQuadrant_Get8Pixels(CQuadrant* q, int32_t row, int32_t column, uint8_t* out) {
    if (q == nullptr) return fail(kRasErrNoBlock);
    if (bpp(q) != 1) return fail(kRasErrBits);
    if (column % 8 != 0) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
            uint8_t px[3] = {0, 0, 0};
            // Pixels outside the quadrant read as 0, while a failed read inside it ends the call
            // before out is written.
            if (inside(q, row, column + k) && !CQuadrant_GetPixel(q, row, column + k, px)) return 0;
            // Each pixel is shifted in from the right, so the first one ends up in the highest
            // bit.
            byte = static_cast<uint8_t>(byte << 1 | (px[0] & 1));
        }
        *out = byte;
        return 1;
    }
    if (!inside(q, row, column)) return 0;
    if (!writable(q)) return 0;
    // All eight pixels share one colour here, so the byte is made from it without loading a block.
    if (!CQuadrant_isResident(q) && q->size == 0) {
        *out = shown_color(q)[0] != 0 ? 0xFF : 0x00;
        return 1;
    }
    if (!need_block(q)) return 0;
    *out = row_of(q, row)[column / 8];
    q->state = kQuadPixels;
    return 1;
}

int32_t CQuadrant_SetBits(CQuadrant* q, const uint8_t* block) {
    // The stored block is loaded first, so damage in it is reported.
    if (block == nullptr || !writable(q) || !need_block(q)) return 0;
    // The caller's block must have the full native size and the same layout: rows bottom-up, each
    // padded to the stride.
    std::memcpy(q->bits, block, CQuadrant_nativeSize(q));
    q->last_use = now();
    mark_changed(q);
    return 1;
}

// A new block arrives uncleared and stored data is not read, so the caller has to write every
// byte, padding included. An unchanged quadrant already in kQuadPixels can be evicted by
// R_ProvideMemory, so fill the block before anything that makes another one.
uint8_t* raster::block_to_fill(CQuadrant* q) {
    if (!writable(q)) return nullptr;
    if (q->bits == nullptr) {
        if (!make_block(q, false)) return nullptr;
        if (q->bits == nullptr) {
            fail(kRasErrNoBlock);
            return nullptr;
        }
    }
    return q->bits;
}

// Until this call nothing marks the new contents as changed, and an eviction or save would not
// write them.
void raster::block_filled(CQuadrant* q) {
    q->last_use = now();
    mark_changed(q);
}

// The copy belongs to the caller, who releases it with free_velk; it does not count against the
// memory cap.
uint8_t* CQuadrant_CopyBits(CQuadrant* q) {
    const uint32_t size = CQuadrant_nativeSize(q);
    auto* copy = static_cast<uint8_t*>(alloc_block(size));
    if (copy == nullptr) {
        fail(kRasErrNoMemory);
        return nullptr;
    }
    q->last_use = now();
    // The copy was made before the load, so it has to be given back when no block can be had.
    if (!need_block(q)) {
        free_velk(copy);
        return nullptr;
    }
    std::memcpy(copy, q->bits, size);
    return copy;
}
