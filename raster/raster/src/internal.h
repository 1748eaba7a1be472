// Shared inside the raster store: failure reporting, the clock, header
// field access, the free-area list and the progress report of long work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/services.h"
#include "velk/le.h"

namespace raster {

// Sets the last-error and exception cells; always 0, so `return fail(9);`.
int32_t fail(int32_t code);

int64_t now();

// Header fields of the in-memory record.
inline uint16_t hdr16(const CRaster* r, int field) { return velk::get_le16(r->header + field); }
inline uint32_t hdr32(const CRaster* r, int field) { return velk::get_le32(r->header + field); }
inline void set_hdr16(CRaster* r, int field, uint16_t v) { velk::put_le16(r->header + field, v); }
inline void set_hdr32(CRaster* r, int field, uint32_t v) { velk::put_le32(r->header + field, v); }
inline char raster_type(const CRaster* r) { return static_cast<char>(r->header[kHdrType]); }
inline int bits_of(const CRaster* r) { return hdr16(r, kHdrBits); }
inline int frame_count(const CRaster* r) { return hdr16(r, kHdrFrames); }

// Bytes per row of a pixel block `width` pixels wide (multiple of 4); 0 for
// an unknown bit count.
uint32_t stride_for(int bits, uint32_t width);
// Bytes per colour-table entry.
inline uint32_t color_bytes(int bits) { return (static_cast<uint32_t>(bits) + 7) / 8; }

// The largest pixel block a quadrant may have (the heap takes 32-bit sizes).
inline constexpr uint64_t kMaxBlock = 0x7FFF0000u;

// Free-area lists (see areas.cpp). All return false only without memory.
bool areas_reset(CAreaList& l);
void areas_clear(CAreaList& l);
void areas_release(CAreaList& l);
bool areas_occupy(CAreaList& l, uint32_t offset, uint32_t size, bool* found = nullptr);
bool areas_allocate(CAreaList& l, uint32_t size, uint32_t& offset);
bool areas_free(CAreaList& l, uint32_t offset, uint32_t size);

// Occupies an area named by the file: 0 with 9 when it passes 4 GiB or
// shares bytes with one already occupied, 7 without memory.
int32_t occupy_range(CRaster* r, uint64_t offset, uint64_t size);

// Gives an area back once the tables no longer point at it (see CRaster::released).
bool release_area(CRaster* r, uint32_t offset, uint32_t size);
// After a header write: the released areas become free.
bool commit_released(CRaster* r);
// Writes `size` bytes at `offset`; 1, or 0 with 15.
int32_t write_at(CRaster* r, uint32_t offset, const void* data, uint32_t size);

// Builds a frame's grid exactly as given (0 with 20, 21 or 7).
int32_t frame_init(CFrame* f, CRaster* r, uint32_t width, uint32_t height, uint32_t qw, uint32_t qh);

// A block of the private heap, not cleared (free_velk releases it).
void* alloc_block(uint32_t size);

// Memory cap bookkeeping of pixel blocks.
void resident_add(uint32_t bytes);
void resident_sub(uint32_t bytes);
void reset_memory_cap();

// Scratch buffers that live as long as the library: packing on save and
// reading packed bytes on load (a load may evict, and so save, in between).
std::vector<uint8_t>& pack_scratch();
std::vector<uint8_t>& read_scratch();

// Progress of long work; the answer is not checked by the reduced frames.
int32_t done_percents(int32_t flag, double percent);

// The next byte of a stream; false (12 in the cells) when none is left.
bool stream_refill_next(InStream* s, uint8_t& byte);
inline bool stream_next(InStream* s, uint8_t& byte) {
    if (s->pos < s->count) {
        byte = s->buffer[s->pos++];
        return true;
    }
    return stream_refill_next(s, byte);
}
// The next n bytes into `out` (none: passed over); false when the stream
// ends first.
bool stream_take(InStream* s, uint8_t* out, uint32_t n);

// For tests: the services' own state (sample generator, free-space query).
void reset_services();
void reset_sample_generator();

// Writes a pixel into a quadrant's block, position and block already
// checked; false for an unknown bit count.
inline bool put_pixel(CQuadrant* q, int bits, uint32_t row, uint32_t x, uint32_t value) {
    uint8_t* line = q->bits + uint64_t{q->height - 1 - row} * q->stride;
    switch (bits) {
        case 8: line[x] = static_cast<uint8_t>(value); return true;
        case 1: {
            const auto mask = static_cast<uint8_t>(0x80u >> (x % 8));
            line[x / 8] = (value & 0xFF) != 0 ? (line[x / 8] | mask) : (line[x / 8] & ~mask);
            return true;
        }
        case 4:
            line[x / 2] = x % 2 == 0 ? static_cast<uint8_t>((line[x / 2] & 0x0F) | ((value & 0x0F) << 4))
                                     : static_cast<uint8_t>((line[x / 2] & 0xF0) | (value & 0x0F));
            return true;
        case 24:
            line[3 * x] = static_cast<uint8_t>(value >> 16);
            line[3 * x + 1] = static_cast<uint8_t>(value >> 8);
            line[3 * x + 2] = static_cast<uint8_t>(value);
            return true;
        default: return false;
    }
}

// For importers that write a whole block in place (as CQuadrant_SetBits
// does, without the copy): the quadrant's block, made without reading the
// one it replaces, or none with a code; then `block_filled` once every byte
// of it is written.
uint8_t* block_to_fill(CQuadrant* q);
void block_filled(CQuadrant* q);

// The record of an open handle, or none with 3 or 4 in the last error;
// `clear` empties the exception cell first.
CRaster* handle_raster(int32_t handle, bool clear);

// A double cut toward zero (or down) into 32 bits, saturated; 0 for NaN.
int32_t trunc32(double v);

// A new file beside `target` for a raster being built (made exclusively),
// put in its place only once complete.
bool new_name_beside(const std::string& target, std::string& out);
// False, with 6 in the last error and 2 in the exception cell (as the store
// refuses to create it), when an existing `target` could not take a new
// raster: read-only, a folder, or held open elsewhere. Imports ask before
// they decode anything.
bool target_takes_raster(const char* target);
// Those two cells set so; 0.
int32_t refuse_target();
// The raster being built under `name` given up after an exception: its
// record dropped unsaved when a handle still holds it, its file removed.
void abandon_build(const std::string& name) noexcept;
int32_t floor32(double v);

}  // namespace raster
