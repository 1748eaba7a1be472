// Raster output, BMP files and the screen capture.
//
// Device-independent bitmaps (1, 4, 8 or 24 bits per pixel, uncompressed)
// are turned into palette indices (nearest palette colour) and stretched
// into the back buffer. BMP files read from disk are checked against their
// size before any pixel is touched; BMP files written go to a new name
// first and replace the target only when complete.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "filesys/project.h"
#include "gfxkit/draw.h"
#include "gfxkit/raster.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "state.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"

using namespace gfxkit::detail;

namespace {

constexpr int32_t kFileHeader = 14;
constexpr int32_t kInfoHeader = 40;
constexpr int32_t kBmpHeader = kFileHeader + kInfoHeader;  // 54
constexpr int32_t kColourTable = 1024;
constexpr int32_t kPixelsPerMetre = 4000;
constexpr int64_t kMaxBmpFile = 256LL * 1024 * 1024;
constexpr int32_t kMaxSide = 32767;

// A device-independent bitmap's header as read field by field.
struct Dib {
    int32_t width = 0, height = 0;  // height > 0: rows bottom up
    int32_t bits = 0;
    uint32_t header_size = 0, colours = 0;
    int64_t stride() const { return ((static_cast<int64_t>(width) * bits + 31) / 32) * 4; }
    int32_t rows() const { return height < 0 ? -height : height; }
};

// Reads the 40-byte information header; false for a form we do not draw.
bool read_dib_header(const uint8_t* p, Dib& d) {
    d.header_size = velk::get_le32(p);
    d.width = velk::get_i32(p + 4);
    d.height = velk::get_i32(p + 8);
    const uint16_t planes = velk::get_le16(p + 12);
    d.bits = velk::get_le16(p + 14);
    const uint32_t compression = velk::get_le32(p + 16);
    const uint32_t used = velk::get_le32(p + 32);
    if (d.header_size < static_cast<uint32_t>(kInfoHeader) || planes != 1 || compression != 0) return false;
    if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 24) return false;
    if (d.width <= 0 || d.width > kMaxSide || d.height == 0 || d.height < -kMaxSide || d.height > kMaxSide)
        return false;
    const uint32_t full = d.bits <= 8 ? (1u << d.bits) : 0u;
    d.colours = used != 0 ? used : full;
    return d.colours <= 256 && (d.bits == 24 || d.colours <= full);
}

// Turns the bitmap into palette indices of the current palette.
plat::Bitmap decode(const Dib& d, const uint8_t* table, const uint8_t* rows) {
    const plat::Palette& pal = state().palette;
    std::vector<uint8_t> index(256, 0);
    for (uint32_t i = 0; i < d.colours; ++i)
        index[i] = plat::nearest_index(pal, {table[4 * i + 2], table[4 * i + 1], table[4 * i]});
    plat::Bitmap out(d.width, d.rows(), 0);
    for (int32_t y = 0; y < d.rows(); ++y) {
        const int32_t src_row = d.height > 0 ? d.rows() - 1 - y : y;
        const uint8_t* r = rows + src_row * d.stride();
        uint8_t* o = out.row(y);
        for (int32_t x = 0; x < d.width; ++x) {
            switch (d.bits) {
                case 1: o[x] = index[(r[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: o[x] = index[(r[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F]; break;
                case 8: o[x] = index[r[x]]; break;
                default: o[x] = plat::nearest_index(pal, {r[3 * x + 2], r[3 * x + 1], r[3 * x]}); break;
            }
        }
    }
    return out;
}

// Visible extent of [pos, pos + size] within [lo, hi] (both inclusive); sets
// `spans` when the target covers the whole area.
int32_t visible(int32_t pos, int32_t size, int32_t lo, int32_t hi, bool& spans) {
    spans = false;
    if (pos + size < lo || pos > hi) return 0;
    if (pos < lo && pos + size > hi) {
        spans = true;
        return hi - lo + 1;
    }
    if (pos >= lo && pos + size <= hi) return size;
    if (pos < lo) return pos + size - lo;
    return hi - pos;
}

// Marks every pixel of the transparent colour with one index, so that the
// stretch can leave exactly those out.
int32_t normalise_transparent(plat::Bitmap& b) {
    const State& s = state();
    const plat::Rgb t{static_cast<uint8_t>(s.transparent[0]), static_cast<uint8_t>(s.transparent[1]),
                      static_cast<uint8_t>(s.transparent[2])};
    const uint8_t key = plat::nearest_index(s.palette, t);
    const plat::Rgb kc = s.palette[key];
    for (uint8_t& v : b.pixels)
        if (s.palette[v] == kc) v = key;
    return key;
}

void draw_bitmap(int16_t mode, int32_t x, int32_t y, int32_t w, int32_t h, plat::Bitmap& src) {
    State& s = state();
    const bool window_mode = (static_cast<uint16_t>(mode) & 0x8000) != 0;
    const int32_t kind = mode & 0x7FFF;
    const int32_t bw = src.width, bh = src.height;
    int32_t L = x, T = y, R = 0, B = 0;
    int16_t cw = 0, ch = 0;
    client_size(cw, ch);
    const bool draws = kind == 0 || kind == 1;
    const int32_t transparent = draws && kind == 1 ? normalise_transparent(src) : -1;
    if (window_mode) {
        R = cw;
        B = ch;
        if (draws) plat::stretch(*s.back, {x, y, x + w, y + h}, src, {0, 0, w, h}, current_clip(), transparent);
        present({x, y, x + w, y + h});
        return;
    }
    view_extent(L, T, R, B);
    const bool own_clip = !s.clip.has_value();
    if (own_clip) s.temp_clip = plat::Region::from_rect({L, T, R + 1, B + 1});
    const float sx = static_cast<float>(w) / static_cast<float>(bw);
    const float sy = static_cast<float>(h) / static_cast<float>(bh);
    bool span_h = false, span_v = false;
    const int32_t vw = visible(x, w, L, R, span_h);
    const int32_t vh = visible(y, h, T, B, span_v);
    const int32_t sw = std::min(static_cast<int32_t>(static_cast<float>(vw) / sx + (span_h ? 2.0f : 1.0f)), bw);
    const int32_t sh = std::min(static_cast<int32_t>(static_cast<float>(vh) / sy + (span_v ? 2.0f : 1.0f)), bh);
    const int32_t dw = static_cast<int32_t>(static_cast<float>(sw) * sx + 0.5f);
    const int32_t dh = static_cast<int32_t>(static_cast<float>(sh) * sy + 0.5f);
    if (draws && vw > 0 && vh > 0) {
        if (sx < 1.0f) {
            plat::stretch(*s.back, {x, y, x + w, y + h}, src, {0, 0, bw, bh}, current_clip(), transparent);
        } else {
            const int32_t c0 = std::max(0, static_cast<int32_t>(static_cast<float>(L - x) / sx));
            const int32_t r0 = std::max(0, static_cast<int32_t>(static_cast<float>(T - y) / sy));
            const int32_t dx =
                x < L ? static_cast<int32_t>(static_cast<float>(c0) * sx + static_cast<float>(x) + 1.0f) : x;
            const int32_t dy =
                y < T ? static_cast<int32_t>(static_cast<float>(r0) * sy + static_cast<float>(y) + 1.0f) : y;
            plat::stretch(*s.back, {dx, dy, dx + dw, dy + dh}, src, {c0, r0, c0 + sw, r0 + sh}, current_clip(),
                          transparent);
        }
    }
    present({L, T, R + 1, B + 1});
    if (own_clip) s.temp_clip.reset();
}

// Resolves the project notation of a file name field.
int16_t resolve(char* name, int32_t name_len, std::string& path) {
    char buf[261] = {};
    const int16_t flags = 0;
    const int16_t n = PROJPFAD(flags, name, name_len, buf, 260);
    if (n < 0) return n;
    path = velk::field_string(buf, std::min<int32_t>(n, 260));
    return 0;
}

// Work memory taken from the C heap, so memory that cannot be had is an
// answer under every allocator (the sanitizer's operator new ends the
// program instead of throwing). A test may refuse blocks above a size.
size_t g_work_limit = 0;  // 0: no limit

struct WorkBlock {
    uint8_t* data = nullptr;
    explicit WorkBlock(size_t n) {
        if (n != 0 && (g_work_limit == 0 || n <= g_work_limit)) data = static_cast<uint8_t*>(std::calloc(n, 1));
    }
    ~WorkBlock() { std::free(data); }
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
};

bool reserve(std::vector<uint8_t>& data, int64_t size) {
    try {
        data.resize(static_cast<size_t>(size));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A file opened for reading, closed however its reader ends (memory
// refused on the way included): nothing was written, so a close that fails
// or is refused loses nothing.
struct ReadFile {
    int32_t h;
    explicit ReadFile(int32_t handle) : h(handle) {}
    ~ReadFile() {
        if (h < 0) return;
        try {
            (void)plat::file_close(h);
        } catch (const std::bad_alloc&) {}
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
};

// Reads a whole file (at most kMaxBmpFile bytes): 0 or a negated error.
int32_t read_file(const std::string& path, std::vector<uint8_t>& data) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    const ReadFile file(plat::file_open(path, spec));
    const int32_t h = file.h;
    if (h < 0) return h;
    const int64_t size = plat::file_size(h);
    int32_t rc = 0;
    if (size < 0 || size > kMaxBmpFile) {
        rc = size < 0 ? static_cast<int32_t>(size) : -plat::kErrFileTooLarge;
    } else if (!reserve(data, size)) {
        rc = -plat::kErrNotEnoughMemory;
    } else {
        int64_t got = 0;
        while (got < size) {
            const int64_t n = plat::file_read(h, data.data() + got, static_cast<uint32_t>(size - got));
            if (n <= 0) break;
            got += n;
        }
        data.resize(static_cast<size_t>(got));
    }
    return rc;
}

// Whether the file's headers describe pixel data that lies inside it.
bool check_bmp(const std::vector<uint8_t>& f, Dib& d, uint32_t& offset) {
    if (f.size() < static_cast<size_t>(kBmpHeader) || f[0] != 'B' || f[1] != 'M') return false;
    offset = velk::get_le32(f.data() + 10);
    if (!read_dib_header(f.data() + kFileHeader, d)) return false;
    const uint64_t table_end = kFileHeader + static_cast<uint64_t>(d.header_size) + 4ULL * d.colours;
    const uint64_t rows_end = offset + static_cast<uint64_t>(d.stride()) * static_cast<uint64_t>(d.rows());
    return table_end <= f.size() && offset >= table_end && rows_end <= f.size();
}

std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

int32_t capture_handler(const int16_t& message, void* record, void* a, void* b);

// ---- the screen capture of Alt+F10 ----

constexpr int kMaxInputObjects = 20;
constexpr int16_t kMsgCapture = 54;    // to the window objects: 1 capture starts, -1 it ended
constexpr int16_t kPickMode = 8372;    // arrow, cross-hair, mouse codes as they come, no typed-ahead keys
constexpr int16_t kMaskCapture = 195;  // texts of the CAD library
constexpr int16_t kMsgWritten = 196;
constexpr int16_t kMsgNotWritten = 22109, kMsgNotIndexed = 22110;  // texts of this library
constexpr int16_t kMarkColour = 41;
constexpr int16_t kFileFieldFlags = 35;  // may be new, with description, pattern checked
constexpr int16_t kFileField = 5;
constexpr int32_t kNameSize = 13, kPatternSize = 14, kDescriptionSize = 40;

struct Capture {
    int32_t screen_width = 0, screen_height = 0;
    uint8_t colour = 0;
    // The rectangle picked (the whole screen after Esc).
    int16_t x = 0, y = 0, width = 0, height = 0;
};

void xor_rect(const Capture& c, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t xor_mode = 1;
    c_GFXKIT_RECK(x, y, w, h, c.colour, xor_mode);
}

// The cross of a first corner: one horizontal and one vertical XOR line.
void xor_cross(const Capture& c, int32_t x, int32_t y) {
    const uint8_t mark = static_cast<uint8_t>(screen_attribute(kMarkColour) & 0xFF);
    const int32_t xor_mode = 1;
    c_GFXKIT_RECK(0, y, c.screen_width, 1, mark, xor_mode);
    c_GFXKIT_RECK(x, 0, 1, c.screen_height, mark, xor_mode);
}

// Two mouse clicks give the corners (in either order); Esc takes the whole screen.
void pick_corners(Capture& c) {
    bool first = false;
    int16_t x1 = 0, y1 = 0;
    for (;;) {
        const int16_t code = INKEY(kPickMode);
        if (code == 27) {
            if (first) xor_cross(c, x1, y1);
            c.x = 0;
            c.y = 0;
            c.width = static_cast<int16_t>(c.screen_width);
            c.height = static_cast<int16_t>(c.screen_height);
            return;
        }
        if (code < 900 || code > 907) continue;
        int16_t py = 0, px = 0;
        MZPOS(int16_t{2}, py, px);
        if (!first) {
            first = true;
            x1 = px;
            y1 = py;
            xor_cross(c, x1, y1);
            continue;
        }
        xor_cross(c, x1, y1);
        c.x = std::min(x1, px);
        c.y = std::min(y1, py);
        c.width = static_cast<int16_t>(std::abs(px - x1) + 1);
        c.height = static_cast<int16_t>(std::abs(py - y1) + 1);
        return;
    }
}

// The rectangle lies on the screen and has at least one pixel.
bool inside(const Capture& c) {
    return c.x >= 0 && c.y >= 0 && c.width >= 1 && c.height >= 1 && c.x + c.width <= c.screen_width &&
           c.y + c.height <= c.screen_height;
}

// The mask of the rectangle and the file; on OK the file is written, its
// description stored and the user told. False when cancelled.
bool capture_mask(Capture& c) {
    State& s = state();
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskCapture, centre, centre, fifth);
    bool ok = false;
    char name[kNameSize] = "X.BMP";
    char pattern[kPatternSize];
    std::fill(std::begin(pattern), std::end(pattern), ' ');
    std::copy_n("*.BMP", 5, pattern);
    char description[kDescriptionSize];
    std::fill(std::begin(description), std::end(description), ' ');
    if (mask > 0) {
        int16_t option = 0;
        int16_t* values[4] = {&c.x, &c.y, &c.width, &c.height};
        std::vector<int16_t> fields;
        const int16_t display = 7, size = 2, options = velk::edit::kEnabled | 0x0004;
        for (int16_t i = 0; i < 4; ++i) {
            const int16_t number = static_cast<int16_t>(i + 1), none = 0;
            const int16_t f = EDT_INT(none, display, options, velk::to_addr(values[i]), size, number);
            if (f > 0) {
                MSK_FELD(int16_t{1}, f, number, mask);
                fields.push_back(f);
            }
        }
        const int16_t file = s.hooks.file_field != nullptr
                                 ? s.hooks.file_field(kFileFieldFlags, name, pattern, description, &option, kFileField)
                                 : int16_t{-1};
        if (file > 0) {
            MSK_FELD(int16_t{2}, file, kFileField, mask);
            fields.push_back(file);
        }
        for (;;) {
            int16_t key = 0;
            const int16_t r = MSK_BEARB(int16_t{0}, mask, key);
            if (r == kCancelled || r < 0) break;
            if (inside(c)) {
                ok = true;
                break;
            }
        }
        for (const int16_t f : fields) POZ_LOE(f);
        MSK_LOE(mask);
    }
    if (!ok) {
        xor_rect(c, 0, 0, c.screen_width, c.screen_height);
        return false;
    }
    const bool whole = c.x == 0 && c.y == 0 && c.width == c.screen_width && c.height == c.screen_height;
    if (!whole) {
        xor_rect(c, 0, 0, c.screen_width, c.screen_height);
        xor_rect(c, c.x, c.y, c.width, c.height);
    }
    int32_t name_len = static_cast<int32_t>(strnlen(name, kNameSize - 1));
    while (name_len > 0 && name[name_len - 1] == ' ') --name_len;
    gfxkit::set_capture_highlight(true);
    const int16_t status = 0;
    const int16_t rc = BMP_BSHR(status, name, name_len, c.x, c.y, c.width, c.height);
    gfxkit::set_capture_highlight(false);
    xor_rect(c, c.x, c.y, c.width, c.height);
    const int16_t position = velk::msgbox::kPosDefault, keep_help = -1, no_object = 0;
    const auto tell = [&](int16_t kind, int16_t message) {
        // The box is the whole answer to the user: nothing more to do when it fails.
        (void)MLD_ALLG(kind, position, message, name, name_len, static_cast<int16_t>(name_len), keep_help, no_object);
    };
    if (rc < 0) {
        // The file named stays as it was: the user is told, not left guessing.
        tell(velk::msgbox::kKindError, kMsgNotWritten);
        return false;
    }
    int16_t indexed = 0;
    if (s.hooks.file_index_store != nullptr)
        indexed = s.hooks.file_index_store(name, name_len, description, kDescriptionSize);
    else if (s.hooks.file_index != nullptr)
        s.hooks.file_index(name, name_len, description, kDescriptionSize);
    // The picture is written either way; a description the index did not
    // take is told, not reported stored.
    if (indexed < 0) tell(velk::msgbox::kKindError, kMsgNotIndexed);
    tell(velk::msgbox::kKindInfo, kMsgWritten);
    return true;
}

}  // namespace

void gfxkit::set_work_memory_limit(size_t bytes) { g_work_limit = bytes; }

int16_t GFXKIT_RAST(int16_t mode, int32_t, int32_t x, int32_t y, int32_t width, int32_t height, velk::addr32_t info,
                    velk::addr32_t rows) {
    State& s = state();
    const auto* head = velk::from_addr<const uint8_t>(info);
    const auto* pixels = velk::from_addr<const uint8_t>(rows);
    Dib d;
    if (s.back == nullptr || head == nullptr || pixels == nullptr || !read_dib_header(head, d) || width <= 0 ||
        height <= 0)
        return 0;
    try {
        plat::Bitmap src = decode(d, head + d.header_size, pixels);
        draw_bitmap(mode, x, y, width, height, src);
    } catch (const std::bad_alloc&) {
        // Too large to convert: nothing is drawn.
    }
    return 0;
}

int16_t GFXKIT_COLR(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green, int32_t blue) {
    State& s = state();
    if (s.back == nullptr || width <= 0 || height <= 0) return 0;
    const bool own_clip = !s.clip.has_value();
    if (own_clip) {
        int32_t gx = 0, gy = 0, gw = 0, gh = 0;
        if (s.hooks.graphics_area == nullptr || !s.hooks.graphics_area(gx, gy, gw, gh)) {
            int16_t cw = 0, ch = 0;
            client_size(cw, ch);
            gw = cw;
            gh = ch;
        }
        s.temp_clip = plat::Region::from_rect({gx, gy, gx + gw + 1, gy + gh + 1});
    }
    // A two-colour bitmap whose every pixel is the colour, shown 1:1.
    const uint8_t index = plat::nearest_index(
        s.palette,
        {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF), static_cast<uint8_t>(blue & 0xFF)});
    plat::Canvas c = canvas();
    c.fill_rect({x, y, x + width, y + height}, index);
    present({x, y, x + width, y + height});
    if (own_clip) s.temp_clip.reset();
    return 0;
}

int16_t GFXKIT_TCOL(const int32_t& mode, int16_t& red, int16_t& green, int16_t& blue) {
    State& s = state();
    if (mode == 0) {
        red = s.transparent[0];
        green = s.transparent[1];
        blue = s.transparent[2];
        return 0;
    }
    if (mode == 1) {
        s.transparent[0] = red;
        s.transparent[1] = green;
        s.transparent[2] = blue;
        return 0;
    }
    return -1;
}

namespace {
int16_t write_bmp(State& s, const uint8_t* head, uint32_t head_size, WorkBlock& row, int32_t row_size, int32_t x,
                  int32_t y, int32_t h, int32_t& fh, const std::string& temp, const std::string& path);
}  // namespace

int16_t BMP_BSHR(const int16_t&, char* name, int32_t name_len, const int16_t& x, const int16_t& y, const int16_t& width,
                 const int16_t& height) {
    State& s = state();
    std::string path;
    if (const int16_t rc = resolve(name, name_len, path); rc < 0) return rc;
    const int32_t w = std::max<int32_t>(width, 0), h = std::max<int32_t>(height, 0);
    const int32_t row_size = (w + 3) / 4 * 4;
    const uint32_t image = static_cast<uint32_t>(row_size) * static_cast<uint32_t>(h);
    uint8_t head[kBmpHeader + kColourTable] = {};
    uint8_t* p = head;
    p[0] = 'B';
    p[1] = 'M';
    velk::put_le32(p + 2, static_cast<uint32_t>(sizeof head) + image);
    velk::put_le32(p + 10, kBmpHeader + kColourTable);
    velk::put_le32(p + 14, kInfoHeader);
    velk::put_le32(p + 18, static_cast<uint32_t>(w));
    velk::put_le32(p + 22, static_cast<uint32_t>(h));
    velk::put_le16(p + 26, 1);
    velk::put_le16(p + 28, 8);
    velk::put_le32(p + 34, image);
    velk::put_le32(p + 38, kPixelsPerMetre);
    velk::put_le32(p + 42, kPixelsPerMetre);
    velk::put_le32(p + 46, 256);
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = p + kBmpHeader + 4 * i;
        e[0] = s.palette[static_cast<size_t>(i)].b;
        e[1] = s.palette[static_cast<size_t>(i)].g;
        e[2] = s.palette[static_cast<size_t>(i)].r;
    }
    // One row at a time, as the rows are captured: the work memory is one
    // row, never the whole picture; memory that cannot be had is a status.
    WorkBlock row(static_cast<size_t>(row_size));
    if (row_size > 0 && row.data == nullptr) return static_cast<int16_t>(-plat::kErrNotEnoughMemory);
    std::string temp;
    int32_t fh = -1;
    // Memory refused on the way leaves no half-written picture: the work
    // file is closed and deleted, the file named stays as it was.
    try {
        fh = plat::temp_file(folder_of(path), "BMP", temp);
        if (fh < 0) return static_cast<int16_t>(fh);
        return write_bmp(s, head, sizeof head, row, row_size, x, y, h, fh, temp, path);
    } catch (const std::bad_alloc&) {
        // The work file only, on a way out that answers the refusal.
        if (fh > 0) (void)plat::file_close(fh);
        if (!temp.empty()) (void)plat::file_delete(temp);
        return static_cast<int16_t>(-plat::kErrNotEnoughMemory);
    }
}

namespace {

int16_t write_bmp(State& s, const uint8_t* head, uint32_t head_size, WorkBlock& row, int32_t row_size, int32_t x,
                  int32_t y, int32_t h, int32_t& fh, const std::string& temp, const std::string& path) {
    const auto failed = [&](int64_t status) {
        // The work file only; the file named stays, the failure is the answer.
        (void)plat::file_close(fh);
        fh = -1;
        (void)plat::file_delete(temp);
        return static_cast<int16_t>(status);
    };
    int64_t written = plat::file_write(fh, head, head_size);
    if (written != static_cast<int64_t>(head_size)) return failed(written < 0 ? written : -plat::kErrDiskFull);
    // Rows bottom first, row-size pixels wide; the capture highlight is taken
    // off each pixel, so the file holds the true colours.
    const uint8_t highlight = s.capture_highlight ? capture_colour() : 0;
    for (int32_t k = 0; k < h; ++k) {
        std::memset(row.data, 0, static_cast<size_t>(row_size));
        const int32_t sy = y + h - 1 - k;
        if (s.back != nullptr && sy >= 0 && sy < s.back->height) {
            for (int32_t i = 0; i < row_size; ++i) {
                const int32_t sx = x + i;
                if (sx < 0 || sx >= s.back->width) continue;
                row.data[i] = static_cast<uint8_t>(s.back->at(sx, sy) ^ highlight);
            }
        }
        written = plat::file_write(fh, row.data, static_cast<uint32_t>(row_size));
        if (written != row_size) return failed(written < 0 ? written : -plat::kErrDiskFull);
    }
    const int32_t closed = plat::file_close(fh);
    fh = -1;
    if (closed < 0) {
        (void)plat::file_delete(temp);  // the work file only: the failure is the answer
        return static_cast<int16_t>(closed);
    }
    if (const int32_t rc = plat::file_replace(temp, path); rc < 0) {
        (void)plat::file_delete(temp);  // the work file only: the failure is the answer
        return static_cast<int16_t>(rc);
    }
    return 0;
}

}  // namespace

namespace {

// What showing a picture changes, given back on every way out: the clip
// polygon, the transparent colour and the window it activated.
struct ShowState {
    bool clipped = false, activated = false, transparent_saved = false;
    int16_t previous = 0;
    int16_t transparent[3] = {};
    ~ShowState() {
        State& s = state();
        if (transparent_saved) std::copy(transparent, transparent + 3, s.transparent);
        if (clipped) GFXKIT_CLIPSET(int16_t{0});
        if (activated && s.hooks.restore_window != nullptr) s.hooks.restore_window(previous);
    }
};

int16_t show_bmp(const int16_t& flags, char* name, int32_t name_len, const int16_t& window, ShowState& shown);

}  // namespace

// Memory refused anywhere on the way is answered as memory refused while
// decoding: nothing drawn that is not whole, and the state given back.
int16_t BMP_ZEIG(const int16_t& flags, char* name, int32_t name_len, const int16_t& window) {
    try {
        ShowState shown;
        return show_bmp(flags, name, name_len, window, shown);
    } catch (const std::bad_alloc&) {
        return static_cast<int16_t>(-plat::kErrNotEnoughMemory);
    }
}

namespace {

int16_t show_bmp(const int16_t& flags, char* name, int32_t name_len, const int16_t& window, ShowState& shown) {
    State& s = state();
    std::string path;
    if (const int16_t rc = resolve(name, name_len, path); rc < 0) return rc;
    std::vector<uint8_t> file;
    if (const int32_t rc = read_file(path, file); rc < 0) return static_cast<int16_t>(rc);
    Dib d;
    uint32_t offset = 0;
    if (!check_bmp(file, d, offset)) {
        message(kTxtZeigCaption, kTxtBadHeader, plat::Icon::kWarning);
        return -3;
    }
    int16_t& previous = shown.previous;
    int32_t wx = 0, wy = 0, ww = 0, wh = 0;
    shown.activated = true;  // the window given back, as its hook has it
    if (s.hooks.activate_window == nullptr || !s.hooks.activate_window(window, previous, wx, wy, ww, wh)) {
        int16_t cw = 0, ch = 0;
        client_size(cw, ch);
        ww = cw;
        wh = ch;
    }
    const int32_t corners[10] = {wx, wy, wx + ww, wy, wx + ww, wy + wh, wx, wy + wh, wx, wy};
    const int16_t select = 1;
    const int32_t five = 5;
    shown.clipped = true;
    GFXKIT_CLIPPOL(select, corners, five);
    const int32_t x = wx + (ww - d.width) / 2, y = wy + (wh - d.rows()) / 2;
    const uint8_t* info = file.data() + kFileHeader;
    // Decodes and draws; false when the picture is too large to convert.
    const auto show = [&](const uint8_t* table, int mode) {
        try {
            plat::Bitmap src = decode(d, table, file.data() + offset);
            draw_bitmap(static_cast<int16_t>(mode), x, y, d.width, d.rows(), src);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    bool drawn = false;
    if ((flags & 1) != 0) {
        std::copy(s.transparent, s.transparent + 3, shown.transparent);
        shown.transparent_saved = true;
        // The first pixel of the file (bottom left) gives the transparent colour.
        const uint8_t* px = file.data() + offset;
        const uint8_t* table = info + d.header_size;
        uint32_t entry = 0;
        plat::Rgb c{};
        switch (d.bits) {
            case 1: entry = (px[0] >> 7) & 1; break;
            case 4: entry = (px[0] >> 4) & 0x0F; break;
            case 8: entry = px[0]; break;
            default: c = {px[2], px[1], px[0]}; break;
        }
        if (d.bits <= 8 && entry < d.colours) c = {table[4 * entry + 2], table[4 * entry + 1], table[4 * entry]};
        s.transparent[0] = c.r;
        s.transparent[1] = c.g;
        s.transparent[2] = c.b;
        drawn = show(table, 0x8000 | 1);
    } else {
        drawn = show(info + d.header_size, 0x8000);
    }
    return drawn ? 0 : static_cast<int16_t>(-plat::kErrNotEnoughMemory);
}

}  // namespace

int16_t BMP_HLES(const int16_t&, char* name, int32_t name_len) {
    try {
        std::string path;
        if (const int16_t rc = resolve(name, name_len, path); rc < 0) return rc;
        plat::OpenSpec spec;
        spec.access = plat::Access::kRead;
        int32_t h = -1;
        int64_t got = 0;
        uint8_t head[kBmpHeader] = {};
        {
            const ReadFile file(plat::file_open(path, spec));
            h = file.h;
            if (h < 0) return static_cast<int16_t>(h);
            got = std::max<int64_t>(plat::file_read(h, head, kBmpHeader), 0);
        }
        rt::write(rt::kProtocolUnit, "(A,I6)", {rt::arg(text(kTxtHlesHeading)), rt::arg(static_cast<int32_t>(got))});
        rt::write(rt::kProtocolUnit, "()", {});
        // Field offsets and widths in file order.
        struct Field {
            int offset, size;
        };
        static constexpr Field kFields[] = {{0, 2},  {2, 4},  {6, 2},  {8, 2},  {10, 4}, {14, 4}, {18, 4}, {22, 4},
                                            {26, 2}, {28, 2}, {30, 4}, {34, 4}, {38, 4}, {42, 4}, {46, 4}, {50, 4}};
        for (size_t i = 0; i < std::size(kFields); ++i) {
            const Field f = kFields[i];
            if (f.offset + f.size > got) break;
            std::string label = text(kTxtHlesFirstField + static_cast<int>(i));
            label.resize(7, ' ');  // names left-aligned in seven columns
            if (i == 0) {
                const std::string sig(reinterpret_cast<const char*>(head), 2);
                rt::write(rt::kProtocolUnit, "(A7,1X,A2)", {rt::arg(label), rt::arg(sig)});
                continue;
            }
            const int32_t v = f.size == 2 ? velk::get_i16(head + f.offset) : velk::get_i32(head + f.offset);
            rt::write(rt::kProtocolUnit, "(A7,I12)", {rt::arg(label), rt::arg(v)});
        }
        return static_cast<int16_t>(h);
    } catch (const std::bad_alloc&) {
        return static_cast<int16_t>(-plat::kErrNotEnoughMemory);  // a file it opened is closed
    }
}

int16_t BMP_NEU(const int16_t&) {
    State& s = state();
    // A test may have emptied the registry since: the object is made anew.
    // One that lives on goes back on the input list, which a new start of
    // the system clears.
    velk::addr32_t at = 0;
    if (s.capture_object > 0 && POZ_ZEIG(s.capture_object, at) >= 0 && at != 0 &&
        velk::from_addr<screen::PozHeader>(at)->handler ==
            velk::to_addr(reinterpret_cast<const void*>(&capture_handler))) {
        INP_OBJ(int16_t{1}, s.capture_object);
        return s.capture_object;
    }
    s.capture_object = 0;
    const int16_t reserved = 0, flags = 0, window = 0, size = 0;
    const PozHandler handler = capture_handler;
    const int16_t handle = POZ_NEU(reserved, handler, flags, window, size);
    if (handle > 0) s.capture_object = handle;
    return handle;
}

void BMP_MASK() {
    // Nothing else reacts to input while the capture runs (Alt+F10 included).
    std::vector<int16_t> objects;
    const int16_t count = INP_OBJ(int16_t{10}, int16_t{0});
    for (int16_t i = 1; i <= count && i <= kMaxInputObjects; ++i) objects.push_back(INP_OBJ(int16_t{11}, i));
    for (const int16_t h : objects) INP_OBJ(int16_t{9}, h);
    int16_t one = 1, zero = 0;
    POZ_FENST(kMsgCapture, int16_t{0}, &one, &zero);

    Capture c;
    c.screen_width = GRATYP(int16_t{1});
    c.screen_height = GRATYP(int16_t{2});
    c.colour = capture_colour();
    xor_rect(c, 0, 0, c.screen_width, c.screen_height);
    pick_corners(c);
    capture_mask(c);

    int16_t minus_one = -1;
    POZ_FENST(kMsgCapture, int16_t{0}, &minus_one, &zero);
    for (const int16_t h : objects) INP_OBJ(int16_t{2}, h);
}

void gfxkit::set_capture_highlight(bool on) { state().capture_highlight = on; }

namespace {

constexpr int16_t kKeyAltF10 = 313;

int32_t capture_handler(const int16_t& message, void* record, void*, void* b) {
    State& s = state();
    const auto* header = static_cast<const screen::PozHeader*>(record);
    switch (message) {
        case 5: return 10;
        case 0:
            if (header != nullptr) INP_OBJ(int16_t{1}, header->handle);
            return 0;
        case 9:
            if (header != nullptr) {
                INP_OBJ(int16_t{9}, header->handle);
                if (header->handle == s.capture_object) s.capture_object = 0;
            }
            return 0;
        case 16: {
            // The final key filter passes the event code as the second argument.
            auto* key = static_cast<int16_t*>(b);
            if (key == nullptr || *key != kKeyAltF10) return 0;
            BMP_MASK();
            *key = 0;
            return 1;
        }
        default: return 0;
    }
}

}  // namespace
