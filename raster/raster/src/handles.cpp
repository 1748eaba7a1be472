// The handle interface: each R_ routine checks its handle, finds the raster
// record in the slot table and calls the record's operation. A slot is used
// from the start of creating or opening until the raster is closed, or the
// creation or opening failed; a record is freed only with its slot.
#include <cstring>
#include <new>

#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "velk/msgbox.h"

namespace raster {
namespace {

CRaster* raster_of(int32_t handle) { return handle_raster(handle, false); }
// For the routines that clear the exception cell on entry.
CRaster* cleared(int32_t handle) { return handle_raster(handle, true); }

// A result of an operation that may have left a code in the exception cell.
int32_t checked(int32_t rc) { return getEXCEPTION_CODE() != 0 ? 0 : rc; }

bool slot_left() {
    for (int32_t i = 0; i < kRasterSlots; ++i)
        if (slot_raster(i) == nullptr) return true;
    return false;
}

// A refused allocation (the store's own, or the file layer's on its way)
// is answered as every other failure of these routines: 0, with the cause
// in the last-error and exception cells. The export guard would answer -1,
// which their callers read as success.
template <typename Op>
int32_t answered(Op&& op) {
    try {
        return op();
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
}

void discard(CRaster* r) {
    CRaster_DESTRUCTOR(r);
    free_velk(r);
}

// Makes a record in a free slot and runs `make` on it: the handle, or -1 with 6
// and the cause in the exception cell (the slot and record given back).
template <typename Make>
int32_t new_raster(Make&& make) {
    setEXCEPTION_CODE(0);
    if (!slot_left()) {
        R_SetLastRasError(kRasErrNoSlot);
        return -1;
    }
    auto* r = static_cast<CRaster*>(calloc_velk(sizeof(CRaster)));
    if (r == nullptr || !CRaster_CRaster(r)) {
        if (r != nullptr) discard(r);
        setEXCEPTION_CODE(kRasErrNoMemory);
        R_SetLastRasError(kRasErrFailed);
        return -1;
    }
    const int32_t slot = slot_attach(r);
    bool made = false;
    try {
        made = make(r) != 0;
    } catch (const std::bad_alloc&) {
        fail(kRasErrNoMemory);  // the slot and the record go back below
    }
    if (!made || getEXCEPTION_CODE() != 0) {
        if (getEXCEPTION_CODE() == 0) setEXCEPTION_CODE(R_GetLastRasError());
        slot_detach(slot);
        discard(r);
        R_SetLastRasError(kRasErrFailed);
        return -1;
    }
    return slot;
}

void copy_text(uint8_t* field, const char* text) {
    std::memset(field, 0, 8);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, 8));
}

}  // namespace

CRaster* handle_raster(int32_t handle, bool clear) {
    if (clear) setEXCEPTION_CODE(0);
    if (handle < 0 || handle >= kRasterSlots) {
        R_SetLastRasError(kRasErrHandle);
        return nullptr;
    }
    CRaster* r = slot_raster(handle);
    if (r == nullptr) R_SetLastRasError(kRasErrNotOpen);
    return r;
}

}  // namespace raster

using namespace raster;

int32_t R_CreateRaster(const char* name, char type, int32_t bits) {
    char made[kRasterNameSize] = {};
    const int32_t h = new_raster([&](CRaster* r) {
        const auto note = [&] {
            if (r->file > 0) std::memcpy(made, r->name, strnlen(r->name, kRasterNameSize - 1));
        };
        try {
            const int32_t ok = CRaster_Create(r, name, type, bits);
            note();
            return ok;
        } catch (const std::bad_alloc&) {
            note();
            throw;
        }
    });
    // A raster that could not be made leaves no file of its own behind.
    if (h < 0 && made[0] != '\0') {
        try {
            // best effort: removing a temporary or partial file of this call.
            (void)plat::file_delete(made);
        } catch (const std::bad_alloc&) {}
    }
    return h;
}

int32_t R_OpenRaster(const char* name) {
    return new_raster([&](CRaster* r) {
        if (CRaster_Open(r, name)) return 1;
        if (getEXCEPTION_CODE() == kRasErrFormat) {
            const int16_t kind = velk::msgbox::kKindError, position = velk::msgbox::kPosDefault;
            MLD_ALLG(kind, position, kRasTxtWrongFormat, r->name,
                     static_cast<int32_t>(strnlen(r->name, kRasterNameSize)), int16_t{0}, kRasHelpWrongFormat,
                     int16_t{0});
        }
        return 0;
    });
}

int32_t R_CloseRaster(int32_t handle) {
    CRaster* r = cleared(handle);
    if (r == nullptr) return 0;
    // A close whose save failed keeps the raster open with its changes; one
    // whose file failed to close has closed it all the same, and the handle
    // goes with it.
    if (!answered([&] { return checked(CRaster_Close(r)); }) && r->file > 0) return 0;
    const int32_t closed = getEXCEPTION_CODE() == 0 ? 1 : 0;
    slot_detach(handle);
    discard(r);
    return closed;
}

int32_t R_SaveRaster(int32_t handle) {
    CRaster* r = cleared(handle);
    return r != nullptr ? answered([&] { return checked(CRaster_Save(r)); }) : 0;
}

int32_t R_CopyRaster(int32_t handle, const char* name) {
    CRaster* r = cleared(handle);
    return r != nullptr ? answered([&] { return checked(CRaster_Copy(r, name)); }) : 0;
}

int32_t R_CreateFrame(int32_t handle, int32_t width, int32_t height, int32_t qw, int32_t qh) {
    CRaster* r = cleared(handle);
    if (r == nullptr) return 0;
    if (answered([&] { return checked(CRaster_CreateFrame(r, width, height, qw, qh, nullptr)); })) return 1;
    R_SetLastRasError(kRasErrFailed);
    return 0;
}

int32_t R_BuildNewFrame(int32_t handle, int32_t divisor, int32_t qw, int32_t qh) {
    CRaster* r = cleared(handle);
    return r != nullptr ? answered([&] { return checked(CRaster_BuildNewFrame(r, divisor, qw, qh)); }) : 0;
}

int32_t R_RefreshAllSecondary(int32_t handle) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? answered([&] { return CRaster_RefreshAllSecondary(r); }) : 0;
}

CFrame* R_GetFrame(int32_t handle, int32_t index) {
    CRaster* r = cleared(handle);
    return r != nullptr ? CRaster_GetFrame(r, index) : nullptr;
}

int32_t R_GetFrameHeader(int32_t handle, int32_t index, uint8_t* entry) {
    CRaster* r = raster_of(handle);
    return r != nullptr && entry != nullptr ? CRaster_GetFrameHeader(r, index, entry) : 0;
}

int32_t R_GetFileHeader(int32_t handle, uint8_t* header) {
    CRaster* r = raster_of(handle);
    return r != nullptr && header != nullptr ? CRaster_GetFileHeader(r, header) : 0;
}

int32_t R_GetFileSize(int32_t handle, uint32_t* size) {
    CRaster* r = raster_of(handle);
    return r != nullptr && size != nullptr ? CRaster_GetFileSize(r, size) : 0;
}

int32_t R_IsWritable(int32_t handle) {
    CRaster* r = cleared(handle);
    return r != nullptr && r->writable ? 1 : 0;
}

int32_t R_IsOK(int32_t handle) { return raster_of(handle) != nullptr ? 1 : 0; }

int32_t R_SetGeometry(int32_t handle, double origin_x, double origin_y, double extent_x, double extent_y) {
    CRaster* r = cleared(handle);
    return r != nullptr ? checked(CRaster_SetGeometry(r, origin_x, origin_y, extent_x, extent_y)) : 0;
}

int32_t R_GetGeometry(int32_t handle, double* origin_x, double* origin_y, double* extent_x, double* extent_y) {
    CRaster* r = cleared(handle);
    if (r == nullptr || origin_x == nullptr || origin_y == nullptr || extent_x == nullptr || extent_y == nullptr)
        return 0;
    return checked(CRaster_GetGeometry(r, origin_x, origin_y, extent_x, extent_y));
}

int32_t R_SetDPI(int32_t handle, int32_t dpi) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? CRaster_SetDPI(r, dpi) : 0;
}

int32_t R_SetFasten(int32_t handle, int32_t flag) {
    CRaster* r = cleared(handle);
    return r != nullptr ? checked(CRaster_SetFasten(r, flag)) : 0;
}

int32_t R_SetTransparent(int32_t handle, int32_t flag) {
    CRaster* r = cleared(handle);
    return r != nullptr ? checked(CRaster_SetTransparent(r, flag)) : 0;
}

int32_t R_SetBackground(int32_t handle, uint32_t color) {
    CRaster* r = raster_of(handle);
    if (r == nullptr) return 0;
    set_background(r, color);
    return 1;
}

int32_t R_SetDateTime(int32_t handle, const char* date, const char* time) {
    CRaster* r = cleared(handle);
    if (r == nullptr) return 0;
    copy_text(r->header + kHdrDate, date);
    copy_text(r->header + kHdrTime, time);
    return 1;
}

int32_t R_SetPalette(int32_t handle, const uint8_t* triples) {
    CRaster* r = cleared(handle);
    return r != nullptr && triples != nullptr ? answered([&] { return checked(CRaster_SetPalette(r, triples)); }) : 0;
}

int32_t R_GetPalette(int32_t handle, uint8_t* triples) {
    CRaster* r = cleared(handle);
    return r != nullptr && triples != nullptr ? checked(CRaster_GetPalette(r, triples)) : 0;
}

int32_t R_GetLogicalPalette() { return 0; }

uint32_t R_ResolveRGB(int32_t handle, uint32_t value) {
    CRaster* r = cleared(handle);
    if (r == nullptr) return 0;
    const uint32_t rgb = CRaster_ResolveRGB(r, value);
    return getEXCEPTION_CODE() != 0 ? 0 : rgb;
}

int32_t R_SetPixel(int32_t handle, int32_t row, int32_t column, uint32_t value) {
    CRaster* r = cleared(handle);
    if (r == nullptr || row < 0 || column < 0) return 0;
    // The converter sets every pixel this way: a pixel of a quadrant whose
    // block is in memory is written in place; anything else (no frame, a
    // position outside, a block to load or make, a read-only raster) takes
    // the checked way.
    CFrame* f = frame_count(r) > 0 ? r->frames[0] : nullptr;
    const auto y = static_cast<uint32_t>(row), x = static_cast<uint32_t>(column);
    if (f != nullptr && r->writable && y < f->height && x < f->width) {
        CQuadrant* q = &f->quads[uint64_t{y / f->qh} * f->columns + x / f->qw];
        if (q->bits != nullptr && q->state == kQuadPixels && put_pixel(q, bits_of(r), y % f->qh, x % f->qw, value)) {
            q->changed = 1;
            r->changed = 1;
            return 1;
        }
    }
    return answered([&] { return checked(CRaster_SetPixel(r, row, column, value)); });
}

int32_t R_GetPixel(int32_t handle, int32_t row, int32_t column, uint8_t* out) {
    CRaster* r = cleared(handle);
    if (r == nullptr || out == nullptr || row < 0 || column < 0) return 0;
    return answered([&] { return checked(CRaster_GetPixel(r, row, column, out)); });
}

int32_t R_Set8Pixels(int32_t handle, int32_t row, int32_t column, uint8_t value) {
    CRaster* r = cleared(handle);
    if (r == nullptr || row < 0 || column < 0) return 0;
    return answered([&] { return checked(CRaster_Set8Pixels(r, row, column, value)); });
}

int32_t R_Get8Pixels(int32_t handle, int32_t row, int32_t column, uint8_t* out) {
    CRaster* r = cleared(handle);
    if (r == nullptr || out == nullptr || row < 0 || column < 0) return 0;
    return answered([&] { return checked(CRaster_Get8Pixels(r, row, column, out)); });
}

int32_t R_SetBits(int32_t handle, int32_t qrow, int32_t qcolumn, const uint8_t* block) {
    CRaster* r = cleared(handle);
    return r != nullptr && block != nullptr
               ? answered([&] { return checked(CRaster_SetBits(r, qrow, qcolumn, block)); })
               : 0;
}

uint8_t* R_GetBits(int32_t handle, int32_t qrow, int32_t qcolumn) {
    CRaster* r = cleared(handle);
    uint8_t* block = nullptr;
    if (r == nullptr || !answered([&] { return CRaster_GetBits(r, qrow, qcolumn, &block); }) ||
        getEXCEPTION_CODE() != 0) {
        free_velk(block);
        return nullptr;
    }
    return block;
}

int32_t R_SetVisible(int32_t handle, int32_t qrow, int32_t qcolumn, int32_t on) {
    CRaster* r = cleared(handle);
    return r != nullptr ? checked(CRaster_SetVisible(r, qrow, qcolumn, on)) : 0;
}

int32_t R_isVisible(int32_t handle, int32_t qrow, int32_t qcolumn) {
    CRaster* r = cleared(handle);
    return r != nullptr ? checked(CRaster_isVisible(r, qrow, qcolumn)) : 0;
}

int32_t R_GetMonoColor(int32_t handle, int32_t qrow, int32_t qcolumn, uint8_t* color) {
    CRaster* r = cleared(handle);
    return r != nullptr && color != nullptr
               ? answered([&] { return checked(CRaster_GetMonoColor(r, qrow, qcolumn, color)); })
               : 0;
}

int32_t R_Purge(int32_t handle, int32_t frame, int32_t qrow, int32_t qcolumn) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? answered([&] { return CRaster_Purge(r, frame, qrow, qcolumn); }) : 0;
}

int32_t R_SetClipRegion(int32_t handle, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? CRaster_SetClipRegion(r, left, top, right, bottom) : 0;
}

int32_t R_PaintRaster75(int32_t handle, double cx, double cy, double sx, double sy) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? answered([&] { return CRaster_Paint75(r, cx, cy, sx, sy); }) : 0;
}

int32_t R_PaintQuadrant75(int32_t handle, double cx, double cy, double sx, double sy, int32_t qrow, int32_t qcolumn) {
    CRaster* r = raster_of(handle);
    return r != nullptr ? answered([&] { return CRaster_PaintQuadrant75(r, cx, cy, sx, sy, qrow, qcolumn); }) : 0;
}

int32_t R_PaintRaster() { return 0; }
