// The site plan's raster layer: the list of shown rasters and the active
// raster, their project file items, their handles (opened on first use and
// kept open across redraws), and the painting of them under the site plan.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace imgsite {

namespace {

constexpr int16_t kCnfProject = 2;
constexpr int16_t kTxtNoActive = 9218, kHelpNoActive = 9293, kTxtNotSaved = 24000, kTxtReadOnly = 9228,
                  kTxtListNotStored = 24002, kTxtActiveNotStored = 24003;
constexpr int kListBytes = kImgListMax * kImgNameSize;

int16_t read_word(int16_t item, int16_t& word) {
    uint8_t b[2] = {};
    if (CNFLES(kCnfProject, item, b, int16_t{2}) <= 0) return 0;
    word = velk::get_i16(b);
    return 1;
}

int16_t write_word(int16_t item, int16_t word) {
    uint8_t b[2];
    velk::put_le16(b, static_cast<uint16_t>(word));
    return CNFSHR(kCnfProject, item, b, int16_t{2});
}

// Entries of one file share its handle (the store opens a file only
// once); the file closes when its last holder lets go.
bool held_elsewhere(const int32_t* self, int32_t handle) {
    LayerState& s = layer();
    if (&s.active_handle != self && s.active_handle == handle) return true;
    for (const int32_t& h : s.handles)
        if (&h != self && h == handle) return true;
    return false;
}

// A raster whose save fails on closing stays open in the store with its
// changes: the layer keeps its handle (a later close tries again) and says so.
int32_t close_handle(int32_t& handle, const char* name) {
    int32_t result = 1;
    if (handle >= 0 && !held_elsewhere(&handle, handle)) result = R_CloseRaster(handle);
    if (result != 0) {
        handle = -1;
        return result;
    }
    message(kTxtNotSaved, std::string(name, strnlen(name, kImgNameSize)));
    // A file that failed to close is closed all the same: no handle is left.
    if (R_IsOK(handle) == 0) handle = -1;
    return 0;
}

int32_t open_name(const char* name) {
    if (name[0] == '\0') return -1;
    LayerState& s = layer();
    if (s.active_handle >= 0 && same_name(s.active, name)) return s.active_handle;
    for (int i = 0; i < s.count; ++i)
        if (s.handles[i] >= 0 && same_name(s.names[i], name)) return s.handles[i];
    return R_OpenRaster(name);
}

// The active name as item 11902 keeps it (its first 60 characters): 0 or
// the negative status of the project file.
int16_t store_active(const char* name) {
    char stored[kActiveStored] = {};
    std::memcpy(stored, name, strnlen(name, kActiveStored));
    return CNFSHR(kCnfProject, kItemActive, stored, int16_t{kActiveStored});
}

// The view as the raster store paints it: clip box in pixels, centre in
// site-plan coordinates, metres per pixel. False when the view has no pixels.
struct View {
    int16_t left, top, right, bottom;
    double cx, cy, sx, sy;
};
bool current_view(View& v) {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GRMIMA(xmin, ymin, xmax, ymax);
    PLOTRA(xmin, ymin, v.left, v.bottom);
    PLOTRA(xmax, ymax, v.right, v.top);
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    v.cx = (double{xmin} + xmax) * 0.5 + rx;
    v.cy = (double{ymin} + ymax) * 0.5 + ry;
    if (v.right == v.left || v.bottom == v.top) return false;
    v.sx = (double{xmax} - xmin) / (v.right - v.left);
    v.sy = (double{ymax} - ymin) / (v.bottom - v.top);
    return true;
}

void paint(int32_t handle, const View& v) {
    R_SetClipRegion(handle, v.left, v.top, v.right, v.bottom);
    R_SetTransparent(handle, layer().transparent);
    R_PaintRaster75(handle, v.cx, v.cy, v.sx, v.sy);
}

}  // namespace

LayerState& layer() {
    static LayerState s;
    return s;
}

void set_name(char* field, const char* name) {
    std::memset(field, 0, kImgNameSize);
    if (name != nullptr) std::memcpy(field, name, strnlen(name, kImgNameSize - 1));
}

bool same_name(const char* a, const char* b) { return str_eq(a, b) != 0; }

std::string name_of(const char* field) { return std::string(field, strnlen(field, kImgNameSize)); }

bool raster_program() {
    const int16_t p = PROG_NUM();
    return p == 107 || p == 108 || p == 125;
}

void message(int16_t text, const std::string& insert, int16_t help) {
    if (layer().message) {
        layer().message(text, insert);
        return;
    }
    const auto length = static_cast<int16_t>(std::min<size_t>(insert.size(), kImgNameSize));
    MLD_ALLG(velk::msgbox::kKindError, velk::msgbox::kPosDefault, text, insert.c_str(), length, length, help,
             int16_t{0});
}

int32_t active_open() { return layer().active_handle; }

void reset() {
    LayerState& s = layer();
    for (int i = 0; i < kImgListMax; ++i) close_handle(s.handles[i], s.names[i]);
    close_handle(s.active_handle, s.active);
    reset_blocks();
    auto hook = std::move(s.message);
    s = LayerState{};
    s.message = std::move(hook);
}

void set_message_hook(std::function<void(int16_t, const std::string&)> hook) { layer().message = std::move(hook); }

}  // namespace imgsite

using namespace imgsite;

// ---- Session -----------------------------------------------------------------------------------

int16_t RASTINI(const int16_t&) {
    LayerState& s = layer();
    R_InitLogFile("RASTER.PRT");
    R_SetMemMax(RASTERMEM());
    // Entries still open (their save failed at the last close) try again;
    // one that still fails goes back to an entry of its name.
    std::vector<std::pair<int32_t, std::string>> unsaved;
    for (int i = 0; i < kImgListMax; ++i) {
        if (s.handles[i] >= 0 && close_handle(s.handles[i], s.names[i]) == 0)
            unsaved.emplace_back(s.handles[i], std::string(s.names[i], strnlen(s.names[i], kImgNameSize)));
        s.handles[i] = -1;
    }
    std::memset(s.active, 0, sizeof s.active);
    const int16_t active_read = CNFLES(kCnfProject, kItemActive, s.active, int16_t{kImgNameSize});
    s.active[kImgNameSize - 1] = '\0';
    std::memset(s.names, 0, sizeof s.names);
    const int16_t list_read = CNFLES(kCnfProject, kItemList, s.names, int16_t{kListBytes});
    for (auto& n : s.names) n[kImgNameSize - 1] = '\0';
    if (active_read < 0) std::memset(s.active, 0, sizeof s.active);
    uint8_t count_word[2] = {};
    const int16_t count_read = CNFLES(kCnfProject, kItemCount, count_word, int16_t{2});
    // A list that is there but cannot be read is not no list: the session
    // shows none (never blank entries), and a list chosen in it is not
    // stored over the user's. The count is the one read here, not read again.
    s.list_unread = active_read < 0 || list_read < 0 || count_read < 0;
    int16_t count = 0;
    if (list_read >= 0 && count_read >= 2) count = velk::get_i16(count_word);
    // A damaged count never reaches past the list.
    s.count = count < 0 ? int16_t{0} : count > kImgListMax ? int16_t{kImgListMax} : count;
    for (const auto& [handle, name] : unsaved)
        for (int i = 0; i < s.count; ++i)
            if (s.handles[i] < 0 && same_name(s.names[i], name.c_str())) {
                s.handles[i] = handle;
                break;
            }
    if (raster_program() && s.active_handle < 0) s.active_handle = open_name(s.active);
    int16_t word = 0;
    if (read_word(kItemShown, word)) s.shown = word != 0 ? 1 : 0;
    if (read_word(kItemTransparent, word)) s.transparent = word != 0 ? 1 : 0;
    return 0;
}

int16_t RASTEND(const int16_t&) {
    LayerState& s = layer();
    close_handle(s.active_handle, s.active);
    for (int i = 0; i < kImgListMax; ++i) close_handle(s.handles[i], s.names[i]);
    write_word(kItemShown, s.shown);
    write_word(kItemTransparent, s.transparent);
    write_word(kItemProgram, PROG_NUM());
    return 0;
}

void RASTALL(const int16_t&) {
    LayerState& s = layer();
    CAT_INI(int16_t{1});
    View v{};
    const bool visible = current_view(v);
    const bool program = raster_program();
    if (!program) close_handle(s.active_handle, s.active);
    if (s.shown != 0) {
        for (int i = s.count - 1; i >= 0; --i) {
            if (program && same_name(s.names[i], s.active)) continue;
            if (s.handles[i] < 0) s.handles[i] = open_name(s.names[i]);
            if (s.handles[i] >= 0 && visible) paint(s.handles[i], v);
        }
        // Rasters that could not be opened leave the list held in memory.
        int16_t kept = 0;
        for (int i = 0; i < s.count; ++i) {
            if (s.handles[i] < 0 && !same_name(s.names[i], s.active)) continue;
            if (kept != i) {
                std::memcpy(s.names[kept], s.names[i], kImgNameSize);
                s.handles[kept] = s.handles[i];
            }
            ++kept;
        }
        for (int i = kept; i < s.count; ++i) {
            std::memset(s.names[i], 0, kImgNameSize);
            s.handles[i] = -1;
        }
        s.count = kept;
    }
    CAT_INI(int16_t{1});
    if (program && s.active[0] != '\0') {
        if (s.active_handle < 0) s.active_handle = open_name(s.active);
        if (s.active_handle < 0)
            std::memset(s.active, 0, sizeof s.active);
        else if (visible)
            paint(s.active_handle, v);
    }
}

// ---- Handles and names -------------------------------------------------------------------------

int16_t GET_ACT(int32_t& handle, char* name) {
    handle = layer().active_handle;
    std::memcpy(name, layer().active, kImgNameSize);
    return 0;
}

int32_t GET_HAND(const char* name) {
    LayerState& s = layer();
    const bool program = raster_program();
    for (int i = 0; i < s.count; ++i) {
        if (program && same_name(s.names[i], s.active)) continue;
        if (!same_name(s.names[i], name)) continue;
        if (s.handles[i] < 0) s.handles[i] = open_name(s.names[i]);
        return s.handles[i];
    }
    if (program && s.active[0] != '\0' && same_name(name, s.active)) {
        if (s.active_handle < 0) s.active_handle = open_name(s.active);
        return s.active_handle;
    }
    return -1;
}

int32_t CLSRAS(const char* name) {
    LayerState& s = layer();
    for (int i = 0; i < s.count; ++i)
        if (same_name(s.names[i], name)) close_handle(s.handles[i], s.names[i]);
    if (s.active[0] == '\0' || !same_name(name, s.active)) return 0;
    return close_handle(s.active_handle, s.active);
}

int16_t LAG_REOPEN(const char* name) {
    LayerState& s = layer();
    const bool program = raster_program();
    for (int i = 0; i < s.count; ++i) {
        if (program && same_name(s.names[i], s.active)) continue;
        if (same_name(s.names[i], name) && s.handles[i] < 0) s.handles[i] = open_name(s.names[i]);
    }
    if (program && s.active[0] != '\0' && same_name(name, s.active) && s.active_handle < 0)
        s.active_handle = open_name(s.active);
    return 0;
}

int32_t GetFileHeaders(const char* name, uint8_t* file_header, uint8_t* frame_header) {
    LayerState& s = layer();
    int32_t h = -1;
    bool temporary = false;
    if (s.active[0] != '\0' && same_name(name, s.active)) {
        if (s.active_handle < 0) s.active_handle = open_name(s.active);
        h = s.active_handle;
    } else {
        int i = 0;
        while (i < s.count && !same_name(s.names[i], name)) ++i;
        if (i < s.count) {
            if (s.handles[i] < 0) s.handles[i] = open_name(s.names[i]);
            h = s.handles[i];
        } else {
            h = R_OpenRaster(name);
            temporary = true;
        }
    }
    if (h < 0) return 0;
    const int32_t ok = R_GetFileHeader(h, file_header) && R_GetFrameHeader(h, 0, frame_header) ? 1 : 0;
    if (temporary) R_CloseRaster(h);
    return ok;
}

// ---- List and flags ----------------------------------------------------------------------------

int16_t RAL_LIST(const int16_t& mode, int16_t& count, char* names) {
    LayerState& s = layer();
    if (mode == 0) {
        count = s.count;
        std::memcpy(names, s.names, kListBytes);
        return 0;
    }
    if (mode != 1) return 0;
    if (s.list_unread) {
        message(kTxtListNotStored);
        return -1;
    }
    const int n = count < 0 ? 0 : count > kImgListMax ? kImgListMax : count;
    static char stored[kImgListMax][kImgNameSize];
    std::memset(stored, 0, sizeof stored);
    for (int j = 0; j < n; ++j) set_name(stored[j], names + size_t{kImgNameSize} * j);
    // A list the project file does not take changes nothing: the next
    // session would show the old one. What a failed write may have left
    // there is put back (nothing more can be done should that fail too).
    if (CNFSHR(kCnfProject, kItemList, stored, int16_t{kListBytes}) < 0 ||
        write_word(kItemCount, static_cast<int16_t>(n)) < 0) {
        (void)CNFSHR(kCnfProject, kItemList, s.names, int16_t{kListBytes});
        (void)write_word(kItemCount, s.count);
        message(kTxtListNotStored);
        return -1;
    }
    // Rasters that stay keep their open handles (the first current entry of
    // a name goes to the first new position of that name); the rest close.
    int32_t handles[kImgListMax];
    bool taken[kImgListMax] = {};
    for (int j = 0; j < n; ++j) {
        handles[j] = -1;
        for (int k = 0; k < s.count; ++k) {
            if (taken[k] || !same_name(s.names[k], stored[j])) continue;
            taken[k] = true;
            handles[j] = s.handles[k];
            break;
        }
    }
    for (int k = 0; k < s.count; ++k)
        if (!taken[k]) close_handle(s.handles[k], s.names[k]);
    std::memcpy(s.names, stored, sizeof stored);
    for (int j = 0; j < kImgListMax; ++j) s.handles[j] = j < n ? handles[j] : -1;
    s.count = static_cast<int16_t>(n);
    return 0;
}

int16_t RAL_AKTI(const int16_t& mode, char* name) {
    LayerState& s = layer();
    // The name stored first: a choice the project file does not take
    // changes nothing (the next session would start with the old one).
    const auto stored = [&](const char* to_store) {
        if (store_active(to_store) >= 0) return true;
        // What a failed write may have left is put back; nothing more can
        // be done should that fail too.
        (void)store_active(s.active);
        message(kTxtActiveNotStored);
        return false;
    };
    if (mode == 0) {
        std::memcpy(name, s.active, kImgNameSize);
        return stored(s.active) ? 0 : -1;
    }
    if (mode == 1) {
        char wanted[kImgNameSize];
        set_name(wanted, name);
        if (!stored(wanted)) return -1;
        if (!same_name(wanted, s.active)) {
            // The old active raster's open handle goes to its list entry when
            // that one is closed; otherwise it is closed.
            int old = 0;
            while (old < s.count && !(s.active[0] != '\0' && same_name(s.names[old], s.active))) ++old;
            if (old < s.count && s.handles[old] < 0)
                s.handles[old] = s.active_handle;
            else
                close_handle(s.active_handle, s.active);
            s.active_handle = -1;
            std::memcpy(s.active, wanted, kImgNameSize);
            for (int i = 0; i < s.count; ++i) {
                if (!same_name(s.names[i], s.active)) continue;
                s.active_handle = s.handles[i];
                s.handles[i] = -1;
                break;
            }
        }
        return 0;
    }
    if (mode == 2) {
        if (!stored("")) {
            std::memcpy(name, s.active, kImgNameSize);
            return -1;
        }
        // A raster whose save fails stays the active one, and the project
        // file names it again; should that fail too, the next session
        // starts without an active raster, its file whole.
        if (close_handle(s.active_handle, s.active) == 0) {
            (void)store_active(s.active);
            std::memcpy(name, s.active, kImgNameSize);
            return -1;
        }
        std::memset(s.active, 0, sizeof s.active);
        std::memset(name, 0, kImgNameSize);
    }
    return 0;
}

int16_t RAL_ZFLA(const int16_t& mode, const int16_t& flag) {
    if (mode == 0) return layer().shown != 0 ? 1 : 0;
    if (mode == 1) layer().shown = flag != 0 ? 1 : 0;
    return 0;
}

int16_t RAL_TFLA(const int16_t& mode, const int16_t& flag) {
    if (mode == 0) return layer().transparent != 0 ? 1 : 0;
    if (mode != 1) return -1;
    layer().transparent = flag != 0 ? 1 : 0;
    return 0;
}

int16_t RAL_PFLA(const int16_t& mode, int16_t& word) {
    if (mode == 0) return read_word(kItemFitPoints, word) ? 0 : 1;
    if (mode == 1) return write_word(kItemFitPoints, word) >= 0 ? 0 : 1;
    return 0;
}

int16_t QUE_PNUM() {
    int16_t word = 0;
    read_word(kItemProgram, word);
    return word;
}

int16_t RB_AKTI(const int16_t& mode) {
    if (layer().active[0] != '\0') return 1;
    if (mode == 1) message(kTxtNoActive, "", kHelpNoActive);
    return 0;
}

int16_t BAUFB_JA() {
    const LayerState& s = layer();
    if (s.active[0] == '\0') return 0;
    return s.count == 0 || s.shown == 0 || !same_name(s.names[0], s.active) ? 1 : 0;
}

// ---- Active-raster accessors -------------------------------------------------------------------

namespace {

bool header(int32_t h, uint8_t* hdr) { return R_GetFileHeader(h, hdr) != 0; }

}  // namespace

int16_t RAL_FSIZE(int32_t& size) {
    const int32_t h = active_open();
    uint32_t n = 0;
    if (h < 0 || !R_GetFileSize(h, &n)) return -1;
    size = static_cast<int32_t>(n);
    return 0;
}

int16_t RAL_BPAR(const int16_t&, int32_t& qw, int32_t& qh, int32_t& columns, int32_t& rows) {
    const int32_t h = active_open();
    uint8_t e[kFrameEntrySize];
    if (h < 0 || !R_GetFrameHeader(h, 0, e)) return -1;
    qw = static_cast<int32_t>(velk::get_le32(e));
    qh = static_cast<int32_t>(velk::get_le32(e + 4));
    const uint32_t w = velk::get_le32(e + 8), ht = velk::get_le32(e + 12);
    columns = qw != 0 ? static_cast<int32_t>((uint64_t{w} + uint32_t(qw) - 1) / uint32_t(qw)) : 0;
    rows = qh != 0 ? static_cast<int32_t>((uint64_t{ht} + uint32_t(qh) - 1) / uint32_t(qh)) : 0;
    return 0;
}

int16_t RAL_NPIX(int32_t& width, int32_t& height) {
    const int32_t h = active_open();
    uint8_t e[kFrameEntrySize];
    if (h < 0 || !R_GetFrameHeader(h, 0, e)) return -1;
    width = static_cast<int32_t>(velk::get_le32(e + 8));
    height = static_cast<int32_t>(velk::get_le32(e + 12));
    return 0;
}

int16_t RAL_GEO(const int16_t& mode, double& x, double& y, double& width, double& height) {
    const int32_t h = active_open();
    if (h < 0) return -1;
    if (mode == 0) return R_GetGeometry(h, &x, &y, &width, &height) ? 0 : -1;
    if (mode == 1) return R_SetGeometry(h, x, y, width, height) ? 0 : -1;
    return -1;
}

int16_t RAL_DPI(const int16_t& mode, int16_t& dpi) {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize];
    if (h < 0) return -1;
    if (mode == 1) return R_SetDPI(h, dpi) ? 0 : -1;
    if (!header(h, hdr)) return -1;
    dpi = velk::get_i16(hdr + kHdrDpi);
    return 0;
}

int16_t RAL_FASTEN(const int16_t& mode, int16_t& value) {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize];
    if (h < 0) return -1;
    if (!header(h, hdr)) return -1;
    if (mode == 1) {
        const int16_t before = velk::get_i16(hdr + kHdrFasten);
        if (!R_SetFasten(h, value)) return -1;
        // The flag alone does not mark the raster changed, and closing
        // saves only a changed one: a new setting would be lost. Setting
        // the DPI it has marks it, so the close keeps the user's choice.
        if ((before != 0) != (value != 0) && !R_SetDPI(h, velk::get_le16(hdr + kHdrDpi))) return -1;
        return 0;
    }
    value = velk::get_i16(hdr + kHdrFasten);
    return 0;
}

int16_t RAL_FARB(int16_t& bits) {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize];
    if (h < 0 || !header(h, hdr)) return -1;
    bits = velk::get_i16(hdr + kHdrBits);
    return 0;
}

namespace {

void split(uint32_t rgb, int16_t& red, int16_t& green, int16_t& blue) {
    red = static_cast<int16_t>(rgb & 0xFF);
    green = static_cast<int16_t>((rgb >> 8) & 0xFF);
    blue = static_cast<int16_t>((rgb >> 16) & 0xFF);
}

uint32_t background(const uint8_t* hdr) {
    return hdr[kHdrBackground] | uint32_t{hdr[kHdrBackground + 1]} << 8 | uint32_t{hdr[kHdrBackground + 2]} << 16;
}

}  // namespace

int16_t RAL_TFAR(int16_t& red, int16_t& green, int16_t& blue) {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize];
    if (h < 0 || !header(h, hdr)) return -1;
    split(R_ResolveRGB(h, background(hdr)), red, green, blue);
    return 0;
}

int16_t RAL_VFAR(int16_t& red, int16_t& green, int16_t& blue) {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize];
    if (h < 0 || !header(h, hdr) || velk::get_le16(hdr + kHdrBits) != 1) return -1;
    split(R_ResolveRGB(h, 1u - (hdr[kHdrBackground] & 1u)), red, green, blue);
    return 0;
}

int16_t RAL_PAL(uint8_t* triples) {
    const int32_t h = active_open();
    if (h < 0) return -1;
    std::memset(triples, 0, 768);
    return R_GetPalette(h, triples) ? 0 : -1;
}

int16_t RAL_ERGB(const int16_t& mode, const int16_t& index, int16_t& red, int16_t& green, int16_t& blue) {
    const int32_t h = active_open();
    if (h < 0 || index < 0 || index > 255) return -1;
    uint8_t p[768] = {};
    if (!R_GetPalette(h, p)) return -1;
    uint8_t* e = p + 3 * index;
    if (mode == 0) {
        red = e[0];
        green = e[1];
        blue = e[2];
        return 0;
    }
    e[0] = static_cast<uint8_t>(red);
    e[1] = static_cast<uint8_t>(green);
    e[2] = static_cast<uint8_t>(blue);
    return R_SetPalette(h, p) ? 0 : -1;
}

int16_t RAL_KOPI(const char* target) {
    const int32_t h = active_open();
    if (h < 0) return -1;
    return R_CopyRaster(h, target) ? 0 : -1;
}

int16_t RAL_LOSH() {
    LayerState& s = layer();
    if (s.active_handle < 0) return -1;
    const std::string name = name_of(s.active);
    CLSRAS(s.active);
    // A raster whose save failed stays open and active (the close has said
    // so): deleting it now would lose it with its changes.
    if (s.active_handle >= 0) return -1;
    if (const int32_t rc = plat::file_delete(name); rc != 0) {
        if (rc == -plat::kErrAccessDenied) message(kTxtReadOnly, name);
        LAG_REOPEN(s.active);
        return -1;
    }
    std::memset(s.active, 0, sizeof s.active);
    return 0;
}
