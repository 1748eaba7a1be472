// Saved screen areas: copies of back-buffer rectangles owned by the caller.
//
// A map handle is the address of a bitmap this library made; handles it did
// not make are refused, never followed.
#include <algorithm>
#include <memory>
#include <new>

#include "gfxkit/maps.h"
#include "state.h"

using namespace gfxkit::detail;

namespace {

// Back-buffer rectangles are copied into separately allocated bitmaps and can later be drawn back,
// plain or with one colour left out. The set in state().maps connects the steps: saving enters the
// new bitmap's address, restoring looks the handle up, and freeing removes the entry before
// deleting. Restoring leaves the entry in place, so one map can be drawn repeatedly until it is
// freed. Drawing changes the back buffer first and then presents the target rectangle.
constexpr int32_t kMaxMapPixels = 64 * 1024 * 1024;

// Compares the address without dereferencing it. The back buffer is not in the set, so a caller
// that accepts it must test for it separately.
plat::Bitmap* known_map(velk::addr32_t handle) {
    auto* b = velk::from_addr<plat::Bitmap>(handle);
    return state().maps.count(b) != 0 ? b : nullptr;
}

}  // namespace

int32_t c_GFXKIT_MAPLES(int32_t, int32_t x, int32_t y, int32_t width, int32_t height, velk::addr32_t* map) {
    State& s = state();
    // Only the low 16 bits count, read as signed: a width of 65535 becomes -1 and is refused
    // below.
    const int32_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxMapPixels) {
        message(kTxtMaplesCaption, kTxtNoBitmap, plat::Icon::kNone);
        return -1;
    }
    if (map == nullptr) return -2;
    if (s.back == nullptr) {
        message(0, kTxtBmpNotSelected, plat::Icon::kNone);
        return -2;
    }
    plat::Bitmap* b = nullptr;
    try {
        auto owned = std::make_unique<plat::Bitmap>(w, h, 0);
        // Inserted while unique_ptr still owns the bitmap, so an insert that throws frees it and
        // leaves no entry behind.
        s.maps.insert(owned.get());
        b = owned.release();
    } catch (const std::bad_alloc&) {
        message(kTxtMaplesCaption, kTxtNoBitmap, plat::Icon::kNone);
        return -1;
    }
    plat::blit(*b, 0, 0, *s.back, static_cast<int16_t>(x), static_cast<int16_t>(y), w, h);
    *map = velk::to_addr(b);
    return 0;
}

int32_t c_GFXKIT_MAPSHR(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height, velk::addr32_t* map) {
    State& s = state();
    if (map == nullptr || s.back == nullptr) return -2;
    if (velk::from_addr<plat::Bitmap>(*map) == s.back)
        message(kTxtMapshrCaption, kTxtMapIsBack, plat::Icon::kInformation);
    plat::Bitmap* m = known_map(*map);
    if (m == nullptr && velk::from_addr<plat::Bitmap>(*map) == s.back) m = s.back;
    if (m == nullptr) {
        message(0, kTxtCouldNotSelect, plat::Icon::kNone);
        return -2;
    }
    const int32_t px = static_cast<int16_t>(x), py = static_cast<int16_t>(y);
    const int32_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    switch (kind) {
        case 0:
        case 1: plat::blit(*s.back, px, py, *m, 0, 0, w, h, current_clip()); break;
        case 4:
        case 5: {
            // Pixels of the transparent colour keep what the back buffer has.
            const plat::Rgb key = s.palette[static_cast<uint8_t>(s.map_attr.transparent_index)];
            const plat::Region* clip = current_clip();
            // Limited to the map's own size and the back buffer, so both accesses below stay in
            // range. With px = -5 the box starts at 0 and reads map column 5.
            const plat::Rect box =
                plat::intersect({px, py, px + std::min(w, m->width), py + std::min(h, m->height)}, s.back->bounds());
            for (int32_t yy = box.top; yy < box.bottom; ++yy) {
                for (int32_t xx = box.left; xx < box.right; ++xx) {
                    const uint8_t v = m->at(xx - px, yy - py);
                    // Colours are compared, not indices, so every palette entry with the key's
                    // colour is skipped.
                    if (s.palette[v] == key) continue;
                    if (clip != nullptr && !clip->contains(xx, yy)) continue;
                    s.back->row(yy)[xx] = v;
                }
            }
            break;
        }
        default: message(kTxtMaplesError, kTxtInvalidKey, plat::Icon::kNone); return -4;
    }
    // The back buffer is already changed here; a failed present counts as an error only when there
    // is a window.
    if (!present({px, py, px + w, py + h}) && s.window) return -3;
    return 0;
}

int32_t c_GFXKIT_MAPMOV(int32_t, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t tx, int32_t ty) {
    try {
        State& s = state();
        if (s.back == nullptr) return -191;
        const int32_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
        const int32_t px = static_cast<int16_t>(tx), py = static_cast<int16_t>(ty);
        plat::blit(*s.back, px, py, *s.back, static_cast<int16_t>(sx), static_cast<int16_t>(sy), w, h, current_clip());
        if (!present({px, py, px + w, py + h}) && s.window) return -191;
        return 0;
    } catch (const std::bad_alloc&) {
        return -191;  // drawn in part or not at all: nothing to give back
    }
}

int16_t FreeBitmap(velk::addr32_t& map) {
    State& s = state();
    auto* b = velk::from_addr<plat::Bitmap>(map);
    if (b == &plat::display_back_buffer() || b == s.back) {
        message(kTxtFreeCaption, kTxtFreeBack, plat::Icon::kNone);
        return -1;
    }
    // Erasing doubles as the ownership check: delete is reached only for an address that was still
    // in the set.
    if (s.maps.erase(b) == 0) {
        message(0, kTxtCompNotDeleted, plat::Icon::kNone);
        return -1;
    }
    delete b;
    return 0;
}
