// Rewriting the active raster as a whole: quarter and half turns, filling a
// polygon, merging duplicate palette entries. Each writes a new raster under
// a temporary name and moves it over the file only once it is complete, so
// a failure or a cancel leaves the file as it was.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "cad/cad.h"
#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "screen/textout.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace imgsite {
namespace {

constexpr int16_t kTxtReadOnly = 9228, kTxtNotSaved = 24000;
constexpr int32_t kStopped = 26;

bool g_window = true;

constexpr int16_t kTitleTurn = 31111, kTitleFill = 9258, kTitleMerge = 31060;
constexpr int kTitleWidth = 48;  // inside the progress window's 50 columns

// The progress window with its title (the text with the file name for its
// "#") on the top row; a title text that is not there leaves the row empty.
struct Progress {
    Progress(int16_t title, const std::string& name) {
        if (!g_window) return;
        START_PR();
        // The window is open: a refused title must not leave it behind.
        try {
            show_title(title, name);
        } catch (const std::bad_alloc&) {}
    }
    void show_title(int16_t title, const std::string& name) {
        char text[kTitleWidth];
        int16_t length = 0;
        std::memset(text, ' ', sizeof text);
        PTEXTZ(title, text, sizeof text, int16_t{kTitleWidth}, length);
        if (length <= 0) return;
        std::string line(text, static_cast<size_t>(std::min<int>(length, kTitleWidth)));
        if (const size_t at = line.find('#'); at != std::string::npos) line.replace(at, 1, name);
        line.resize(kTitleWidth, ' ');
        BTEXT(int16_t{0}, int16_t{1}, line.data(), kTitleWidth);
    }
    ~Progress() { stop(); }
    void stop() {
        if (g_window && open) STOP_PR();
        open = false;
    }
    bool open = true;
};

// Non-zero when the user asked to stop.
bool stopped(double fraction) { return R_DonePercents(1, fraction * 100.0) != 0; }

std::string temporary(int32_t h, const char* prefix) {
    uint32_t size = 0;
    R_GetFileSize(h, &size);
    int32_t need = static_cast<int32_t>(size >> 10);
    char name[kRasterNameSize] = {};
    R_SetLastRasError(0);
    if (!GetTmpName(prefix, name, &need)) return {};
    return std::string(name, strnlen(name, kRasterNameSize));
}

uint32_t background_of(const uint8_t* hdr) {
    return hdr[kHdrBackground] | uint32_t{hdr[kHdrBackground + 1]} << 8 | uint32_t{hdr[kHdrBackground + 2]} << 16;
}

uint32_t value_of(const uint8_t* px, int bits) { return bits > 8 ? px[0] | px[1] << 8 | uint32_t{px[2]} << 16 : px[0]; }

// Whether a handle of the layer still holds the file.
bool held(const std::string& name) {
    const LayerState& s = layer();
    if (s.active_handle >= 0 && same_name(s.active, name.c_str())) return true;
    for (int i = 0; i < s.count; ++i)
        if (s.handles[i] >= 0 && same_name(s.names[i], name.c_str())) return true;
    return false;
}

// The new raster under its temporary name. Unless it was put in place it
// is closed unsaved and removed on every way out.
struct WorkFile {
    std::string name;
    int32_t handle = -1;
    WorkFile() = default;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    ~WorkFile() {
        drop();
        // best effort: removing a temporary or partial file of this call.
        if (!name.empty()) (void)plat::file_delete(name);
    }
    // Closes the raster; false when its save or close failed.
    bool close() {
        if (handle < 0) return true;
        const bool closed = R_CloseRaster(handle) == 1;
        if (R_IsOK(handle) == 0) handle = -1;
        return closed;
    }
    // Closes it without its changes: it is not wanted any more.
    void drop() {
        if (handle < 0) return;
        if (CFrame* f = R_GetFrame(handle, 0); f != nullptr && f->raster != nullptr) f->raster->changed = 0;
        close();
        if (handle >= 0) close();
    }
};

// Puts the finished raster in place of the file: its handles closed, the
// file replaced in one move, the handles opened again. A close that fails
// (its save failed; the layer has said so) or a failed move leaves the file
// as it was.
bool put_in_place(const std::string& name, WorkFile& work) {
    CLSRAS(name.c_str());
    bool moved = false;
    try {
        moved = !held(name) && plat::file_rename(work.name, name, true) == 0;
    } catch (const std::bad_alloc&) {
        moved = false;  // the handles are opened again all the same
    }
    if (moved) work.name.clear();
    LAG_REOPEN(name.c_str());
    return moved;
}

// A copy of the active raster under a temporary name, opened for the work
// that rewrites it: the file itself is not touched until the finished copy
// takes its place. False when there is none (the temporary-name service
// has spoken when it found no room).
bool working_copy(int32_t h, const char* prefix, WorkFile& work) {
    work.name = temporary(h, prefix);
    if (work.name.empty()) return false;
    // best effort: removing a temporary or partial file of this call.
    (void)plat::file_delete(work.name);
    if (R_CopyRaster(h, work.name.c_str()) != 1) return false;
    work.handle = R_OpenRaster(work.name.c_str());
    return work.handle >= 0;
}

// A rewrite that failed: the file is as it was, and the user is told.
int16_t failed(const std::string& name) {
    message(kTxtNotSaved, name);
    return -1;
}

// No temporary name: the service has said why when it found no room (it
// sets no error then); any other failure on its way is told here.
int16_t no_name(const std::string& name) { return R_GetLastRasError() != 0 ? failed(name) : -1; }

// Quadrant (qr, qc) of frame 0 is all background (never written, or stored as
// one colour equal to it).
bool background_quadrant(int32_t h, int32_t qr, int32_t qc, uint32_t bg, int bits) {
    CFrame* f = R_GetFrame(h, 0);
    CQuadrant* q = f != nullptr ? CFrame_GetQuadrant(f, qr, qc) : nullptr;
    if (q != nullptr && q->state == kQuadNew && q->offset == 0) return true;
    uint8_t c[3] = {};
    return R_GetMonoColor(h, qr, qc, c) && value_of(c, bits) == bg;
}

// Destination of source pixel (s, t) of a W x H raster.
void turned(int mode, int32_t s, int32_t t, int32_t w, int32_t h, int32_t& i, int32_t& j) {
    if (mode == 1) {
        i = w - 1 - t;
        j = s;
    } else if (mode == 2) {
        i = h - 1 - s;
        j = w - 1 - t;
    } else {
        i = t;
        j = h - 1 - s;
    }
}

// Copies the turned pixels into `to`: 0 done, 9 stopped, -1 failed.
int16_t turn_pixels(int32_t from, int32_t to, int mode, const uint8_t* hdr, const uint8_t* frame) {
    const int bits = velk::get_le16(hdr + kHdrBits);
    const auto qw = static_cast<int32_t>(velk::get_le32(frame)), qh = static_cast<int32_t>(velk::get_le32(frame + 4));
    const auto w = static_cast<int32_t>(velk::get_le32(frame + 8)),
               h = static_cast<int32_t>(velk::get_le32(frame + 12));
    const uint32_t bg = background_of(hdr);
    uint8_t px[3] = {};
    if (bits == 1 || bits == 8) {
        if (qw <= 0 || qh <= 0) return -1;
        const int32_t rows = (h + qh - 1) / qh, columns = (w + qw - 1) / qw;
        for (int32_t qr = 0; qr < rows; ++qr)
            for (int32_t qc = 0; qc < columns; ++qc) {
                if (!background_quadrant(from, qr, qc, bg, bits)) {
                    for (int32_t s = qr * qh; s < std::min(h, (qr + 1) * qh); ++s)
                        for (int32_t t = qc * qw; t < std::min(w, (qc + 1) * qw); ++t) {
                            if (!R_GetPixel(from, s, t, px)) return -1;
                            if (bits == 8 && px[0] == bg) continue;
                            int32_t i = 0, j = 0;
                            turned(mode, s, t, w, h, i, j);
                            if (!R_SetPixel(to, i, j, px[0])) return -1;
                        }
                }
                if (stopped(double(qr * columns + qc + 1) / (double(rows) * columns))) return 9;
            }
        return 0;
    }
    const int32_t dw = mode == 2 ? w : h, dh = mode == 2 ? h : w;
    for (int32_t i = 0; i < dh; ++i) {
        for (int32_t j = 0; j < dw; ++j) {
            // The source of destination (i, j).
            const int32_t s = mode == 1 ? j : mode == 2 ? h - 1 - i : h - 1 - j;
            const int32_t t = mode == 1 ? w - 1 - i : mode == 2 ? w - 1 - j : i;
            if (!R_GetPixel(from, s, t, px) || !R_SetPixel(to, i, j, value_of(px, bits))) return -1;
        }
        if (stopped(double(i + 1) / dh)) return 9;
    }
    return 0;
}

}  // namespace

void set_progress_window(bool on) { g_window = on; }

}  // namespace imgsite

using namespace imgsite;

namespace {

int16_t turn(const double& x, const double& y, const int16_t& mode) {
    if (mode == 0) return 0;
    const int32_t h = active_open();
    if (h < 0 || mode < 1 || mode > 3) return -1;
    const std::string name = name_of(layer().active);
    uint8_t hdr[kRasterHeaderSize], frame[kFrameEntrySize];
    double x0 = 0, y0 = 0, w = 0, ht = 0;
    if (!R_GetFileHeader(h, hdr) || !R_GetFrameHeader(h, 0, frame) || !R_GetGeometry(h, &x0, &y0, &w, &ht)) return -1;
    WorkFile work;
    work.name = temporary(h, "KIP");
    if (work.name.empty()) return no_name(name);
    Progress progress(kTitleTurn, name);
    const char type = static_cast<char>(hdr[kHdrType]);
    const int bits = velk::get_le16(hdr + kHdrBits);
    work.handle = R_CreateRaster(work.name.c_str(), type, bits);
    if (work.handle < 0) return failed(name);
    const int32_t to = work.handle;
    char date[9] = {}, time[9] = {};
    std::memcpy(date, hdr + kHdrDate, 8);
    std::memcpy(time, hdr + kHdrTime, 8);
    R_SetDPI(to, velk::get_i16(hdr + kHdrDpi));
    R_SetDateTime(to, date, time);
    uint8_t palette[768] = {};
    const double dx = x0 - x, dy = y0 - y;
    const auto qw = static_cast<int32_t>(velk::get_le32(frame)), qh = static_cast<int32_t>(velk::get_le32(frame + 4));
    const auto pw = static_cast<int32_t>(velk::get_le32(frame + 8)),
               ph = static_cast<int32_t>(velk::get_le32(frame + 12));
    bool ok = (type != 'B' && type != 'I') || (R_GetPalette(h, palette) == 1 && R_SetPalette(to, palette) == 1);
    if (mode == 1)
        ok = ok && R_SetGeometry(to, x - dy, y + dx + w, ht, w) == 1;
    else if (mode == 2)
        ok = ok && R_SetGeometry(to, x - dx - w, y - dy + ht, w, ht) == 1;
    else
        ok = ok && R_SetGeometry(to, x + dy - ht, y - dx, ht, w) == 1;
    ok = ok && R_SetBackground(to, background_of(hdr)) == 1;
    ok = ok && (mode == 2 ? R_CreateFrame(to, pw, ph, qw, qh) : R_CreateFrame(to, ph, pw, qh, qw)) == 1;
    const int16_t result = ok ? turn_pixels(h, to, mode, hdr, frame) : int16_t{-1};
    progress.stop();
    if (result == 9) return 9;
    // The turned raster takes the file's place in one move.
    if (result != 0 || !work.close() || !put_in_place(name, work)) return failed(name);
    return 0;
}

int16_t fill(const int16_t& count, const double* xs, const double* ys, const int16_t& red, const int16_t& green,
             const int16_t& blue, const int16_t& index) {
    int32_t h = active_open();
    if (h < 0) return -1;
    const std::string name = name_of(layer().active);
    if (!R_IsWritable(h)) {
        message(kTxtReadOnly, name);
        return -1;
    }
    uint8_t hdr[kRasterHeaderSize];
    if (!R_GetFileHeader(h, hdr)) return -1;
    if (R_SaveRaster(h) != 1) return failed(name);
    WorkFile work;
    if (!working_copy(h, "BER", work)) return work.name.empty() ? no_name(name) : failed(name);
    const int bits = velk::get_le16(hdr + kHdrBits);
    const uint32_t colour =
        bits > 23 ? (red & 0xFFu) | (green & 0xFFu) << 8 | (blue & 0xFFu) << 16 : uint32_t(index & 0xFF);
    Progress progress(kTitleFill, name);
    const bool filled = FillPolygon(work.handle, xs, ys, count, colour) == 1 && R_RefreshAllSecondary(work.handle) == 1;
    const int32_t error = R_GetLastRasError();
    progress.stop();
    if (!filled && error == kStopped) return 9;
    // A polygon wholly beside the raster fills nothing: nothing failed and
    // the file is untouched, so there is nothing to tell.
    if (!filled && error == 0) return -1;
    if (!filled || !work.close() || !put_in_place(name, work)) return failed(name);
    h = active_open();
    if (h < 0) return 0;
    const bool transparent = velk::get_le16(hdr + kHdrTransparent) != 0;
    if (!(transparent && colour == background_of(hdr)) && count > 0) {
        double rx = 0, ry = 0;
        LAG_XYNULL(int16_t{1}, rx, ry);
        double lx = xs[0], hx = xs[0], ly = ys[0], hy = ys[0];
        for (int i = 1; i < count; ++i) {
            lx = std::min(lx, xs[i]);
            hx = std::max(hx, xs[i]);
            ly = std::min(ly, ys[i]);
            hy = std::max(hy, ys[i]);
        }
        int16_t left = 0, bottom = 0, right = 0, top = 0;
        PLOTRA(static_cast<float>(lx - rx), static_cast<float>(ly - ry), left, bottom);
        PLOTRA(static_cast<float>(hx - rx), static_cast<float>(hy - ry), right, top);
        if (right != left && bottom != top) {
            R_SetClipRegion(h, left, top, right, bottom);
            R_SetTransparent(h, layer().transparent);
            R_PaintRaster75(h, (lx + hx) * 0.5, (ly + hy) * 0.5, (hx - lx) / (right - left),
                            (hy - ly) / (bottom - top));
        }
    }
    return 0;
}

int16_t merge() {
    const int32_t h = active_open();
    uint8_t hdr[kRasterHeaderSize], frame[kFrameEntrySize];
    if (h < 0 || !R_GetFileHeader(h, hdr) || hdr[kHdrType] != 'I' || !R_GetFrameHeader(h, 0, frame)) return -1;
    const int bits = velk::get_le16(hdr + kHdrBits);
    if (bits < 1 || bits > 8) return -1;
    uint8_t palette[768] = {};
    if (R_GetPalette(h, palette) != 1) return -1;
    const int entries = 1 << bits;
    uint8_t map[256];
    bool duplicates = false;
    for (int i = 0; i < entries; ++i) {
        map[i] = static_cast<uint8_t>(i);
        for (int k = 0; k < i; ++k)
            if (std::memcmp(palette + 3 * k, palette + 3 * i, 3) == 0) {
                map[i] = static_cast<uint8_t>(k);
                duplicates = true;
                break;
            }
    }
    // Nothing to merge: the file is left alone.
    if (!duplicates) return -1;
    const std::string name = name_of(layer().active);
    // The merged raster could never take the place of a read-only file.
    if (!R_IsWritable(h)) {
        message(kTxtReadOnly, name);
        return -1;
    }
    WorkFile work;
    if (!working_copy(h, "REO", work)) return work.name.empty() ? no_name(name) : failed(name);
    const int32_t copy = work.handle;
    const auto w = static_cast<int32_t>(velk::get_le32(frame + 8)),
               ht = static_cast<int32_t>(velk::get_le32(frame + 12));
    Progress progress(kTitleMerge, name);
    int16_t result = 0;
    uint8_t px[3] = {};
    for (int32_t r = 0; r < ht && result == 0; ++r) {
        for (int32_t c = 0; c < w && result == 0; ++c)
            if (R_GetPixel(copy, r, c, px) != 1 || (map[px[0]] != px[0] && R_SetPixel(copy, r, c, map[px[0]]) != 1))
                result = -1;
        if (result == 0 && stopped(double(r + 1) / ht)) result = 9;
    }
    if (result == 0 && R_RefreshAllSecondary(copy) != 1) result = -1;
    progress.stop();
    if (result == 9) return 9;
    if (result != 0 || !work.close() || !put_in_place(name, work)) return failed(name);
    return 0;
}

// A refused allocation is a failed rewrite like any other: the new raster
// has gone with its work file, the file is as it was.
template <typename Op>
int16_t answered(const char* name, Op&& op) {
    try {
        return op();
    } catch (const std::bad_alloc&) {
        try {
            message(kTxtNotSaved, name);
        } catch (const std::bad_alloc&) {}
        return -1;
    }
}

}  // namespace

int16_t RAL_KIPP(const double& x, const double& y, const int16_t& mode) {
    return answered(layer().active, [&] { return turn(x, y, mode); });
}

int16_t RAL_FIPO(const int16_t& count, const double* xs, const double* ys, const int16_t& red, const int16_t& green,
                 const int16_t& blue, const int16_t& index) {
    return answered(layer().active, [&] { return fill(count, xs, ys, red, green, blue, index); });
}

int16_t RAS_REOR() {
    return answered(layer().active, [] { return merge(); });
}
