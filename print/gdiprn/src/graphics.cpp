// Drawing output of the printer layer: pens and the print palette, points
// that build polylines and filled polygons, rectangles, clip regions, bitmap
// files, raster images from memory, the enhanced metafile, and the bitmap
// page, a device that
// writes every page as a .BMP image (8-bit pages optionally run-length
// encoded). Buffers are vectors: a polygon of any length is filled, never
// written past its end. A bitmap file is checked whole (every size and
// offset against the file) before a pixel of it is used.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdiprn/device.h"
#include "gdiprn_internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace gdiprn {
namespace {

constexpr int kPolylineMax = 16385;
constexpr int16_t kBadPen = -2710;
constexpr int16_t kLineFailed = -2726;
constexpr int16_t kTxtWriteFailed = 6312;
constexpr int16_t kTxtNoMetafile = 6303;
constexpr int16_t kTxtMetafileFailed = 6304;
constexpr int16_t kMetafileFailed = -2721;
constexpr int16_t kTrcMetaOpen = 22337;
constexpr int16_t kTrcMetaClose = 22338;
constexpr int16_t kTxtMemoryNeed = 6306;
constexpr int16_t kHelpMemoryNeed = 6331;
constexpr int16_t kTrcRasterBlock = 22334;
constexpr int16_t kTrcRasterPlace = 22335;
constexpr int16_t kTrcRasterFailed = 22336;

constexpr uint32_t kRle8 = 1;
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

struct Pen {
    int16_t r = 0, g = 0, b = 0;
    float width_mm = 0;
    uint8_t cap = 0, join = 0;
};

// The default print palette, 32 entries.
constexpr std::array<std::array<uint8_t, 3>, 32> kDefaultPalette{{
    {0, 0, 0},       {0, 0, 171},     {0, 171, 0},     {0, 171, 171},   {171, 0, 0},     {171, 0, 171},
    {171, 87, 0},    {171, 171, 171}, {87, 87, 87},    {87, 87, 255},   {87, 255, 87},   {87, 255, 255},
    {255, 87, 87},   {255, 87, 255},  {255, 255, 87},  {255, 255, 255}, {0, 0, 0},       {23, 23, 23},
    {35, 35, 35},    {47, 47, 47},    {59, 59, 59},    {71, 71, 71},    {83, 83, 83},    {99, 99, 99},
    {120, 120, 120}, {128, 128, 128}, {147, 147, 147}, {160, 160, 164}, {192, 192, 192}, {203, 203, 203},
    {227, 227, 227}, {255, 255, 255},
}};

struct Graphics {
    std::array<Pen, 128> pens{};
    std::array<plat::print::Rgb, 256> palette{};
    int16_t pen = 0;
    std::vector<int32_t> line;  // device points of the open polyline
    int32_t last_x = 0, last_y = 0;
    int16_t line_pen = 0;
    bool line_open = false;
    std::vector<int32_t> polygon;
    bool polygon_open = false;
    std::vector<int32_t> clip;
    bool clip_rectangle = false;
    // The page: scale and viewport.
    float page_w = 0, page_h = 0, scale = 1;
    int32_t origin_x = 0, origin_y = 0, ext_x = 1, ext_y = 1;
    // Bitmap page.
    uint8_t bmp_params[10] = {};
    bool bmp_stored = false;
    int32_t bmp_file = 0;
    std::string bmp_temp, bmp_target;
    int32_t bmp_w = 0, bmp_h = 0;
    bool bmp_failed = false;
    // Metafile.
    int32_t meta_file = 0;
    bool meta_failed = false;  // a call of the job was lost: the file is not placed
    std::string meta_temp, meta_target;
    std::u16string meta_description;
    // Raster images.
    int16_t transparent[3] = {255, 255, 255};
    int32_t raster_blocks = 0;
};

Graphics g;

int16_t bmp_dpi() {
    const int16_t dpi = velk::get_i16(g.bmp_params);
    return g.bmp_stored && dpi >= 10 && dpi <= 2400 ? dpi : int16_t{300};
}
int16_t bmp_bits() { return g.bmp_stored && velk::get_i16(g.bmp_params + 2) == 24 ? int16_t{24} : int16_t{8}; }
bool bmp_rle() { return g.bmp_stored && bmp_bits() == 8 && velk::get_i16(g.bmp_params + 6) != 0; }

plat::print::Rgb background() {
    static constexpr uint8_t kGrey[] = {255, 255, 192, 128, 64, 0};
    const int16_t b = g.bmp_stored ? velk::get_i16(g.bmp_params + 4) : int16_t{1};
    const uint8_t v = kGrey[std::clamp<int16_t>(b, 1, 5)];
    return {v, v, v};
}

}  // namespace

// The print device records drawing calls and cannot combine a pen with what
// lies under it on the page: each mode acts on the sheet's own colour (the
// bitmap page's background, else white paper).
plat::print::Rgb mixed(plat::print::Rgb colour) {
    const Device& d = state();
    if (d.mix == 0) return colour;
    const plat::print::Rgb sheet = d.print_mode == -3 ? background() : plat::print::Rgb{255, 255, 255};
    const auto mix = [m = d.mix](uint8_t dst, uint8_t pen) -> uint8_t {
        switch (m) {
            case 1: return static_cast<uint8_t>(~pen);
            case 2: return dst & pen;
            case 3: return dst & static_cast<uint8_t>(~pen);
            case 4: return static_cast<uint8_t>(~dst) & pen;
            case 5: return static_cast<uint8_t>(~(dst & pen));
            case 6: return dst ^ pen;
            case 7: return static_cast<uint8_t>(~(dst ^ pen));
            default: return pen;
        }
    };
    return {mix(sheet.r, colour.r), mix(sheet.g, colour.g), mix(sheet.b, colour.b)};
}

namespace {

void to_device(int32_t x, int32_t y, int32_t& dx, int32_t& dy) {
    dx = g.origin_x + g.ext_x * x;
    dy = g.origin_y + g.ext_y * y;
}

double pixels_per_cm() { return DRU_DEVPAR(int16_t{7}); }

int32_t pen_width(int16_t p) {
    const double per_mm = pixels_per_cm() / 10.0;
    auto w = static_cast<int32_t>(static_cast<double>(g.pens[static_cast<size_t>(p)].width_mm) * per_mm + 0.5);
    if (state().pen_scaling) return std::max(1, static_cast<int32_t>(w * std::fabs(g.scale)));
    return std::max(1, w);
}

int16_t draw_line() {
    Device& d = state();
    if (!g.line_open || g.line.empty()) return 0;
    if (d.job <= 0) {
        device_box(kBoxNoOutputDevice);
        return -1;
    }
    std::vector<int32_t> xy = g.line;
    if (xy.size() == 2) xy.insert(xy.end(), {xy[0], xy[1]});
    const Pen& pen = g.pens[static_cast<size_t>(g.line_pen)];
    const int cap = pen.cap == 2 ? 1 : (pen.cap == 3 ? 2 : 0);
    const int join = pen.join == 2 ? 1 : (pen.join == 3 ? 2 : 0);
    if (plat::print::polyline(d.job, xy, pen_width(g.line_pen), mixed(g.palette[static_cast<size_t>(g.line_pen)]), cap,
                              join) != 0)
        return kLineFailed;
    return 0;
}

// A line the device did not take leaves the job not whole.
int16_t flush_line() {
    // Emptied whatever the drawing answers, memory refused on the way included.
    struct Emptied {
        ~Emptied() {
            g.line.clear();
            g.line_open = false;
        }
    } emptied;
    const int16_t r = draw_line();
    if (r != 0) state().lost = true;
    return r;
}

void append(int32_t x, int32_t y) {
    if (static_cast<int>(g.line.size() / 2) >= kPolylineMax) {
        // A full buffer is drawn; the line goes on from its last point.
        if (draw_line() != 0) state().lost = true;
        g.line.assign({g.last_x, g.last_y});
    }
    g.line.push_back(x);
    g.line.push_back(y);
}

int16_t fill_polygon(const std::vector<int32_t>& polygon) {
    Device& d = state();
    if (d.job <= 0 || polygon.size() < 6) return 0;
    if (plat::print::polygon(d.job, polygon, mixed(g.palette[static_cast<size_t>(g.pen)])) == 0) return 0;
    d.lost = true;
    return -1;
}

// One row of 8-bit indices, run-length encoded: runs of equal bytes as
// (count, value), stretches of three or more differing bytes in absolute
// mode (0, count, bytes, padded to a word); the row ends with (0, 0), the
// last one with (0, 1).
void rle8_row(const uint8_t* row, int32_t w, bool last, std::vector<uint8_t>& out) {
    int32_t i = 0;
    while (i < w) {
        int32_t run = 1;
        while (i + run < w && run < 255 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.insert(out.end(), {static_cast<uint8_t>(run), row[i]});
            i += run;
            continue;
        }
        int32_t j = i;
        while (j < w && j - i < 255 && !(j + 1 < w && row[j] == row[j + 1])) ++j;
        const int32_t n = j - i;
        if (n >= 3) {
            out.insert(out.end(), {0, static_cast<uint8_t>(n)});
            out.insert(out.end(), row + i, row + j);
            if (n % 2 != 0) out.push_back(0);
        } else {
            for (int32_t k = i; k < j; ++k) out.insert(out.end(), {1, row[k]});
        }
        i = j;
    }
    out.insert(out.end(), {0, static_cast<uint8_t>(last ? 1 : 0)});
}

// The BMP file of one bitmap page: file header, 40-byte header with the
// print palette for 8-bit pages, then the rows bottom-up.
std::vector<uint8_t> bmp_image(const std::vector<uint32_t>& px, int32_t w, int32_t h) {
    const int bits = bmp_bits();
    const bool rle = bmp_rle();
    const int64_t stride = (static_cast<int64_t>(bits) * w + 31) / 32 * 4;
    const int32_t table = bits == 8 ? 1024 : 0;
    const int64_t offset = 14 + 40 + table;
    std::unordered_map<uint32_t, uint8_t> index;
    if (bits == 8)
        for (int i = 255; i >= 0; --i) {
            const plat::print::Rgb& c = g.palette[static_cast<size_t>(i)];
            index[(static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b] =
                static_cast<uint8_t>(i);
        }
    const auto nearest = [&](uint32_t rgb) {
        auto it = index.find(rgb);
        if (it != index.end()) return it->second;
        int best = 0;
        int64_t best_d = INT64_MAX;
        for (int i = 0; i < 256; ++i) {
            const plat::print::Rgb& c = g.palette[static_cast<size_t>(i)];
            const int64_t dr = static_cast<int>((rgb >> 16) & 255) - c.r, dg = static_cast<int>((rgb >> 8) & 255) - c.g,
                          db = static_cast<int>(rgb & 255) - c.b;
            const int64_t dist = dr * dr + dg * dg + db * db;
            if (dist < best_d) best_d = dist, best = i;
        }
        index[rgb] = static_cast<uint8_t>(best);
        return static_cast<uint8_t>(best);
    };
    // The rows, bottom-up, uncompressed or encoded.
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(rle ? stride * h / 4 : stride * h));
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    uint32_t last_rgb = 0xFFFFFFFF;
    uint8_t last_index = 0;
    for (int32_t r = h - 1; r >= 0; --r) {
        const uint32_t* src = px.data() + static_cast<std::ptrdiff_t>(r) * w;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t rgb = src[x] & 0xFFFFFF;
            if (bits == 8) {
                if (rgb != last_rgb) last_index = nearest(rgb), last_rgb = rgb;
                row[static_cast<size_t>(x)] = last_index;
            } else {
                row[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(rgb & 255);
                row[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>((rgb >> 8) & 255);
                row[static_cast<size_t>(3 * x + 2)] = static_cast<uint8_t>(rgb >> 16);
            }
        }
        if (rle)
            rle8_row(row.data(), w, r == 0, image);
        else
            image.insert(image.end(), row.begin(), row.end());
    }
    const auto size = static_cast<int64_t>(image.size());
    std::vector<uint8_t> out(static_cast<size_t>(offset), 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    velk::put_le32(p + 2, static_cast<uint32_t>(offset + size));
    velk::put_le32(p + 10, static_cast<uint32_t>(offset));
    velk::put_le32(p + 14, 40);
    velk::put_le32(p + 18, static_cast<uint32_t>(w));
    velk::put_le32(p + 22, static_cast<uint32_t>(h));
    velk::put_le16(p + 26, 1);
    velk::put_le16(p + 28, static_cast<uint16_t>(bits));
    velk::put_le32(p + 30, rle ? kRle8 : 0);
    velk::put_le32(p + 34, static_cast<uint32_t>(size));
    const auto ppm = static_cast<uint32_t>(bmp_dpi() / 2.54 * 100);
    velk::put_le32(p + 38, ppm);
    velk::put_le32(p + 42, ppm);
    if (bits == 8) {
        velk::put_le32(p + 46, 256);
        for (size_t i = 0; i < 256; ++i) {
            const plat::print::Rgb& c = g.palette[i];
            p[54 + 4 * i] = c.b;
            p[54 + 4 * i + 1] = c.g;
            p[54 + 4 * i + 2] = c.r;
        }
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// A device-independent image (uncompressed, 1, 4, 8 or 24 bits) whose
// header, colour table and rows were checked by the caller.
struct Dib {
    int32_t w = 0, h = 0;  // h: rows
    bool top_down = false;
    int bits = 0;
    const uint8_t* table = nullptr;
    int64_t colours = 0;
    const uint8_t* data = nullptr;
    int64_t stride = 0;

    // The stored value of a pixel: a colour index, or 0xRRGGBB for 24 bits.
    uint32_t value(int64_t row, int64_t x) const {
        const uint8_t* src = data + stride * (top_down ? row : h - 1 - row);
        if (bits == 24)
            return (static_cast<uint32_t>(src[3 * x + 2]) << 16) | (static_cast<uint32_t>(src[3 * x + 1]) << 8) |
                   src[3 * x];
        const int64_t bit = x * bits;
        return static_cast<uint32_t>((src[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
    }
    uint32_t rgb(uint32_t v) const {
        if (bits == 24) return v;
        const uint8_t* c = table + 4 * std::min<int64_t>(v, colours - 1);
        return (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[0];
    }
    std::vector<uint32_t> argb() const {
        std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int64_t row = 0; row < h; ++row)
            for (int64_t x = 0; x < w; ++x) px[static_cast<size_t>(row * w + x)] = 0xFF000000u | rgb(value(row, x));
        return px;
    }
};

constexpr int kBmpMissing = 1, kBmpNotBitmap = 2, kBmpDamaged = 3;

// Checks a 40-byte (or longer) image header and what follows it: `avail`
// bytes from the header for the header and colour table, `bits_avail` for
// the rows (negative: the rows follow the table within `avail`).
bool dib_of(const uint8_t* header, int64_t avail, const uint8_t* rows, int64_t rows_avail, Dib& out) {
    if (header == nullptr || avail < 40) return false;
    const int64_t size = velk::get_le32(header);
    const int64_t width = velk::get_i32(header + 4), height = velk::get_i32(header + 8);
    const int bits = velk::get_le16(header + 14);
    if (size < 40 || size > avail || velk::get_le32(header + 16) != 0) return false;
    if (width <= 0 || width > 65535 || height == 0 || std::llabs(height) > 65535) return false;
    if (width * std::llabs(height) > kMaxImagePixels) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    int64_t colours = bits <= 8 ? velk::get_le32(header + 32) : 0;
    if (bits <= 8 && (colours == 0 || colours > (int64_t{1} << bits))) colours = int64_t{1} << bits;
    if (size + 4 * colours > avail) return false;
    out.w = static_cast<int32_t>(width);
    out.h = static_cast<int32_t>(std::llabs(height));
    out.top_down = height < 0;
    out.bits = bits;
    out.table = header + size;
    out.colours = colours;
    out.stride = (bits * width + 31) / 32 * 4;
    if (rows == nullptr || out.stride * out.h > rows_avail) return false;
    out.data = rows;
    return true;
}

// Reads a .BMP file into pixels: 0, or kBmpMissing (it cannot be opened),
// kBmpNotBitmap (it does not start with "BM") or kBmpDamaged.
int read_bmp(const std::string& name, int32_t& w, int32_t& h, double& ppm_x, double& ppm_y, std::vector<uint32_t>& px) {
    const int32_t f = plat::file_open(name, plat::OpenSpec{});
    if (f <= 0) return kBmpMissing;
    const int64_t size = plat::file_size(f);
    std::vector<uint8_t> data;
    try {
        if (size >= 2 && size <= (int64_t{1} << 30)) {
            data.resize(static_cast<size_t>(size));
            if (plat::file_read(f, data.data(), static_cast<uint32_t>(size)) != size) data.clear();
        }
    } catch (const std::bad_alloc&) {
        (void)plat::file_close(f);  // opened for reading: nothing to lose
        throw;                      // the caller answers refused memory
    }
    (void)plat::file_close(f);  // opened for reading: nothing to lose
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return kBmpNotBitmap;
    if (data.size() < 54) return kBmpDamaged;
    const uint8_t* p = data.data();
    const int64_t offset = velk::get_le32(p + 10);
    if (offset < 54 || offset > size) return kBmpDamaged;
    Dib dib;
    // The header and colour table must end where the rows begin.
    if (!dib_of(p + 14, offset - 14, p + offset, size - offset, dib)) return kBmpDamaged;
    w = dib.w;
    h = dib.h;
    ppm_x = velk::get_i32(p + 38);
    ppm_y = velk::get_i32(p + 42);
    px = dib.argb();
    return 0;
}

// The device rectangle of a logical one.
void device_rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& dx, int32_t& dy, int32_t& dw, int32_t& dh) {
    to_device(x, y, dx, dy);
    dw = g.ext_x * w;
    dh = g.ext_y * h;
}

std::string filled(int16_t text, std::initializer_list<int64_t> values) {
    std::string line = text_line(text);
    for (int64_t v : values) {
        const size_t at = line.find('#');
        if (at == std::string::npos) break;
        line.replace(at, 1, std::to_string(v));
    }
    return line;
}

void trace_text(const std::string& line) {
    DRU_PROT99(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.size()));
}

// A raster image with a transparent colour: pixels of that colour are left
// out. An image at least as wide as the target is first reduced to the
// target's size, so the mask never has more pixels than the target.
std::vector<uint32_t> transparent_pixels(const Dib& dib, int32_t tw, int32_t th, int32_t& pw, int32_t& ph) {
    const uint32_t key = (static_cast<uint32_t>(g.transparent[0] & 255) << 16) |
                         (static_cast<uint32_t>(g.transparent[1] & 255) << 8) |
                         static_cast<uint32_t>(g.transparent[2] & 255);
    const bool reduce = dib.w >= tw;
    pw = reduce ? tw : dib.w;
    ph = reduce ? th : dib.h;
    // A one-bit image masks its set pixels, or its clear ones when colour 0
    // is the transparent one.
    const uint32_t one_bit_hidden = dib.bits == 1 && dib.rgb(0) == key ? 0u : 1u;
    std::vector<uint32_t> px(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (int32_t row = 0; row < ph; ++row) {
        const int64_t sr = reduce ? static_cast<int64_t>(row) * dib.h / ph : row;
        for (int32_t x = 0; x < pw; ++x) {
            const int64_t sx = reduce ? static_cast<int64_t>(x) * dib.w / pw : x;
            const uint32_t v = dib.value(sr, sx);
            const uint32_t rgb = dib.rgb(v);
            const bool hidden = dib.bits == 1 ? v == one_bit_hidden : rgb == key;
            px[static_cast<size_t>(row) * static_cast<size_t>(pw) + static_cast<size_t>(x)] =
                hidden ? 0u : 0xFF000000u | rgb;
        }
    }
    return px;
}

}  // namespace

void pens_from_request(const uint8_t* req) {
    for (size_t i = 0; i < 127; ++i) {
        const uint8_t* e = req + kRequestPens + 12 * i;
        Pen& p = g.pens[i];
        p.r = velk::get_i16(e);
        p.g = velk::get_i16(e + 2);
        p.b = velk::get_i16(e + 4);
        p.width_mm = velk::get_f32(e + 6);
        p.cap = e[10];
        p.join = e[11];
        g.palette[i] = {static_cast<uint8_t>(p.r & 255), static_cast<uint8_t>(p.g & 255),
                        static_cast<uint8_t>(p.b & 255)};
    }
    for (size_t i = 127; i < 256; ++i) g.palette[i] = g.palette[i - 127];
}

void default_palette() {
    for (size_t i = 0; i < 256; ++i) {
        const auto& c = kDefaultPalette[i % 32];
        g.palette[i] = {c[0], c[1], c[2]};
    }
}

// A new file in the folder of the request's file name, to be renamed to it.
int32_t output_file(const uint8_t* req, const char* prefix, std::string& target, std::string& temp) {
    const char* file = reinterpret_cast<const char*>(req + kRequestFile);
    target = std::string(file, strnlen(file, kRequestFileLength));
    if (target.empty()) return -1;
    // Kept by its full name until the job ends and puts it in place.
    if (std::string full = plat::full_name(target); !full.empty()) target = std::move(full);
    const size_t cut = target.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? std::string(".") : target.substr(0, cut);
    return plat::temp_file(dir, prefix, temp);
}

int16_t bitmap_open(const uint8_t* req) {
    Device& d = state();
    g.bmp_file = output_file(req, "VBMP", g.bmp_target, g.bmp_temp);
    if (g.bmp_file <= 0) return kCannotOpen;
    g.bmp_failed = false;
    // This job's pages have no size until its first page starts.
    g.bmp_w = g.bmp_h = 0;
    g.page_w = g.page_h = 0;
    d.printer = plat::print::Printer{};
    d.printer.name = "BMP";
    d.printer.dpi = bmp_dpi();
    d.job = plat::print::job_open(d.printer, "", "BMP");
    d.printer_open = true;
    return 0;
}

// The metafile device: the job is recorded like any other and written as an
// enhanced metafile by the print device when it ends. Its description is
// the program's mark and the document name from its eighth character on.
int16_t metafile_open(const uint8_t* req, std::string_view document) {
    Device& d = state();
    g.meta_file = output_file(req, "VEMF", g.meta_target, g.meta_temp);
    if (g.meta_file <= 0) {
        g.meta_file = 0;
        message(0, kTxtNoMetafile);
        return kMetafileFailed;
    }
    g.meta_description = u"VELKOR VELKPLOT 7.5";
    g.meta_description.push_back(0);
    for (size_t i = 7; i < document.size(); ++i)
        g.meta_description.push_back(static_cast<char16_t>(plat::cp850_to_unicode(static_cast<uint8_t>(document[i]))));
    g.meta_description.append(2, 0);
    d.printer = plat::print::Printer{};
    d.printer.name = "EMF";
    d.job = plat::print::job_open(d.printer, "", document);
    d.printer_open = true;
    trace_line(kTrcMetaOpen);
    return 0;
}

// Writes the metafile under its new name and puts it in place.
int16_t metafile_close() {
    Device& d = state();
    if (g.meta_file <= 0) return 0;
    const bool written = !g.meta_failed && plat::print::job_close_emf(d.job, g.meta_file, g.meta_description) == 0;
    if (g.meta_failed) plat::print::job_abort(d.job);
    d.job = 0;
    const bool closed = plat::file_close(g.meta_file) == 0;
    g.meta_file = 0;
    if (!written || !closed || plat::file_replace(g.meta_temp, g.meta_target) != 0) {
        (void)plat::file_delete(g.meta_temp);  // best effort: the failure is told below
        message(0, kTxtMetafileFailed);
        return kMetafileFailed;
    }
    trace_line(kTrcMetaClose);
    return 0;
}

// Page start of a drawing page; the bitmap page gets its pixel size here.
int16_t graphics_page_start(float w_cm, float h_cm, float scale) {
    Device& d = state();
    g.page_w = w_cm;
    g.page_h = h_cm;
    g.scale = scale;
    const double s = std::fabs(static_cast<double>(scale));
    if (d.print_mode == -3) {
        // The drawing page at its scale, (W + 0.1) x |S|, and 0.1 cm more
        // on the bitmap.
        const double wc = (w_cm + 0.1) * s, hc = (h_cm + 0.1) * s;
        g.bmp_w = static_cast<int32_t>((wc + 0.1) / 2.54 * bmp_dpi());
        g.bmp_h = static_cast<int32_t>((hc + 0.1) / 2.54 * bmp_dpi());
        if (g.bmp_w <= 0 || g.bmp_h <= 0 || static_cast<int64_t>(g.bmp_w) * g.bmp_h > (int64_t{1} << 28))
            return kCannotOpen;
        // A page that needs more than twice the free memory is made only
        // when the user says so; declined, the job leaves no file.
        const int64_t need = static_cast<int64_t>(g.bmp_w) * g.bmp_h * (bmp_bits() / 8);
        plat::MemoryStatus mem;
        try {
            plat::memory_status(mem);
        } catch (const std::bad_alloc&) {
            return kNoMemory;  // no page begun: the job's close leaves no page of it
        }
        if (static_cast<uint64_t>(need / 2) > mem.avail_physical) {
            char mb[32];
            std::snprintf(mb, sizeof mb, "%.2f", static_cast<double>(need) / 1024.0 / 1024.0);
            if (!velk::msgbox::said_yes(message(velk::msgbox::kKindQuestion, kTxtMemoryNeed, mb, kHelpMemoryNeed))) {
                g.bmp_failed = true;
                return kJobRefused;
            }
        }
        // recorded into the open job's page: the job's close answers whether its PDF was made
        (void)plat::print::page_begin(d.job, wc * 10, hc * 10);
    } else if (d.print_mode == -2) {
        // recorded into the open job's page: the job's close answers whether its PDF was made
        (void)plat::print::page_begin(d.job, (w_cm + 0.1) * s * 10, (h_cm + 0.1) * s * 10);
    } else {
        // recorded into the open job's page: the job's close answers whether its PDF was made
        (void)plat::print::page_begin(d.job, d.paper_w_mm - 2 * d.printer.offset_x_mm,
                                      d.paper_h_mm - 2 * d.printer.offset_y_mm);
    }
    const double r = pixels_per_cm();
    const auto wx = static_cast<int32_t>(r * w_cm * s), hy = static_cast<int32_t>(r * h_cm * s);
    const bool rotated = d.rotation, mirrored = scale < 0;
    g.origin_x = 0;
    g.origin_y = 0;
    if (rotated && mirrored) {
        g.origin_x = wx;
        g.ext_x = -1;
        g.ext_y = 1;
    } else if (rotated || mirrored) {
        g.origin_x = wx;
        g.origin_y = hy;
        g.ext_x = -1;
        g.ext_y = -1;
    } else {
        g.origin_y = hy;
        g.ext_x = 1;
        g.ext_y = -1;
    }
    d.mix = d.job_mix;
    d.page_open = true;
    return 0;
}

BitmapPage bitmap_page() { return {g.bmp_w, g.bmp_h, g.page_w, g.page_h, g.scale}; }

// Page end of the bitmap page: the page as one more image in the file.
int16_t bitmap_page_end() {
    Device& d = state();
    std::vector<uint32_t> px;
    if (plat::print::page_pixels(d.job, g.bmp_w, g.bmp_h, background(), px) != 0) return -3;
    const std::vector<uint8_t> file = bmp_image(px, g.bmp_w, g.bmp_h);
    if (g.bmp_failed || plat::file_write(g.bmp_file, file.data(), static_cast<uint32_t>(file.size())) !=
                            static_cast<int64_t>(file.size())) {
        g.bmp_failed = true;
        message(0, kTxtWriteFailed);
        return -3;
    }
    return 0;
}

// Closes the bitmap file: in place of the target when every page was written.
int16_t bitmap_close() {
    if (g.bmp_file <= 0) return 0;
    const bool closed = plat::file_close(g.bmp_file) == 0;
    g.bmp_file = 0;
    if (g.bmp_failed || !closed || plat::file_replace(g.bmp_temp, g.bmp_target) != 0) {
        (void)plat::file_delete(g.bmp_temp);  // best effort: the failure is answered
        return -1;
    }
    return 0;
}

void graphics_reset() {
    // A reset drops unfinished output: its temporaries never replace a target.
    if (g.bmp_file > 0) {
        (void)plat::file_close(g.bmp_file);
        (void)plat::file_delete(g.bmp_temp);
    }
    if (g.meta_file > 0) {
        (void)plat::file_close(g.meta_file);
        (void)plat::file_delete(g.meta_temp);
    }
    const bool stored = g.bmp_stored;
    uint8_t params[10];
    std::memcpy(params, g.bmp_params, 10);
    g = Graphics{};
    g.bmp_stored = stored;  // they stay for the life of the library
    std::memcpy(g.bmp_params, params, 10);
    default_palette();
}

// A new job draws with the identity mapping until its first drawing page.
void graphics_job_start() {
    g.origin_x = g.origin_y = 0;
    g.ext_x = g.ext_y = 1;
    g.scale = 1;
    g.raster_blocks = 0;
}

int16_t flush_open_line() { return flush_line(); }
void drop_output() {
    g.bmp_failed = true;
    g.meta_failed = true;
}
bool clip_is_rectangle() { return g.clip_rectangle; }

}  // namespace gdiprn

using gdiprn::g;

VELK_EXPORT int16_t DRU_PEN(const int16_t& pen) {
    if (pen < 1 || pen > 128) return gdiprn::kBadPen;
    g.pen = static_cast<int16_t>(pen - 1);
    return 0;
}

VELK_EXPORT int16_t DRU_PKT(const int32_t& x, const int32_t& y, const int16_t& operation) {
    return gdiprn::drawing_call([&]() -> int16_t {
        int32_t dx = 0, dy = 0;
        gdiprn::to_device(x, y, dx, dy);
        switch (operation) {
            case 0:
                if (!g.line_open || dx != g.last_x || dy != g.last_y || g.pen != g.line_pen) {
                    gdiprn::flush_line();
                    g.line.assign({dx, dy});
                    g.line_open = true;
                    g.last_x = dx;
                    g.last_y = dy;
                }
                g.line_pen = g.pen;
                return 0;
            case 1: {
                if (g.pen != g.line_pen && g.line_open) {
                    if (gdiprn::draw_line() != 0) return gdiprn::kLineFailed;
                    g.line.assign({g.last_x, g.last_y});
                }
                g.line_pen = g.pen;
                if (!g.line_open) g.line.assign({g.last_x, g.last_y});
                if (dx != g.last_x || dy != g.last_y) {
                    gdiprn::append(dx, dy);
                    g.last_x = dx;
                    g.last_y = dy;
                }
                g.line_open = true;
                return 0;
            }
            case -1: return gdiprn::flush_line();
            case 10:
                if (g.polygon_open) device_box(gdiprn::kBoxOldPolygon);  // it is dropped
                g.polygon.assign({dx, dy});
                g.polygon_open = true;
                return 0;
            case 11:
                if (g.polygon_open) {
                    g.polygon.push_back(dx);
                    g.polygon.push_back(dy);
                }
                return 0;
            case 12: {
                if (!g.polygon_open) return 0;
                // The polygon is ended whatever the fill answers.
                std::vector<int32_t> polygon;
                polygon.swap(g.polygon);
                g.polygon_open = false;
                polygon.push_back(dx);
                polygon.push_back(dy);
                gdiprn::flush_line();
                return gdiprn::fill_polygon(polygon);
            }
            default: return 0;
        }
    });
}

VELK_EXPORT int16_t DRU_CREATEPAL(const velk::addr32_t& description) {
    // A description: version, count, then red, green, blue and flags per
    // entry; none gives the default palette.
    gdiprn::default_palette();
    if (description != 0) {
        const auto* p = velk::from_addr<uint8_t>(description);
        const int count = std::min<int>(velk::get_le16(p + 2), 256);
        for (int i = 0; i < count; ++i) g.palette[static_cast<size_t>(i)] = {p[4 + 4 * i], p[5 + 4 * i], p[6 + 4 * i]};
    }
    return 1;
}

// -1 as well when memory is refused: the rectangle is not on the page.
VELK_EXPORT int16_t DRU_RECT(const int32_t& x, const int32_t& y, const int32_t& w, const int32_t& h,
                             const uint16_t& colour) try {
    gdiprn::Device& d = gdiprn::state();
    if (d.job <= 0) return -1;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    gdiprn::to_device(x, y, x0, y0);
    gdiprn::to_device(x + w + 1, y + h + 1, x1, y1);
    // recorded into the open job's page: the job's close answers whether its PDF was made
    (void)plat::print::polygon(d.job, {x0, y0, x1, y0, x1, y1, x0, y1}, gdiprn::mixed(g.palette[colour & 255]));
    return 0;
} catch (const std::bad_alloc&) {
    gdiprn::state().lost = true;
    return -1;
}

VELK_EXPORT int16_t DRU_DC_KOR(const float& x_cm, const float& y_cm, int32_t& x, int32_t& y) {
    const double r = gdiprn::pixels_per_cm();
    const bool rotated = gdiprn::state().rotation, mirrored = g.scale < 0;
    const double sx = rotated || mirrored ? -0.05 : 0.05;
    const double sy = rotated && mirrored ? 0.05 : -0.05;
    x = static_cast<int32_t>(std::lround((x_cm + sx) * r));
    y = static_cast<int32_t>(std::lround((y_cm + sy) * r));
    return 0;
}

VELK_EXPORT int16_t DRU_CLIPPOL(const int16_t& mode, int32_t* points, const int32_t& count) {
    return gdiprn::drawing_call([&]() -> int16_t {
        gdiprn::Device& d = gdiprn::state();
        // The region there was is deselected on the device and deleted.
        // recorded into the open job's page: the job's close answers whether its PDF was made
        if (!g.clip.empty() && d.job > 0) (void)plat::print::clip(d.job, {});
        g.clip.clear();
        g.clip_rectangle = false;
        if (points == nullptr || count < 3 || count > 1000000) return -1;
        for (int32_t i = 0; i < count; ++i)
            gdiprn::to_device(points[2 * i], points[2 * i + 1], points[2 * i], points[2 * i + 1]);
        const auto px = [&](int i) { return points[2 * i]; };
        const auto py = [&](int i) { return points[2 * i + 1]; };
        const bool rect = count == 5 && ((py(0) == py(1) && px(1) == px(2) && py(2) == py(3) && px(3) == px(0)) ||
                                         (px(0) == px(1) && py(1) == py(2) && px(2) == px(3) && py(3) == py(0)));
        if (rect) {
            g.clip = {px(1), py(1), px(3), py(1), px(3), py(3), px(1), py(3)};
            g.clip_rectangle = true;
        } else {
            g.clip.assign(points, points + 2 * count);
        }
        // recorded into the open job's page: the job's close answers whether its PDF was made
        if (mode == 1 && d.job > 0) (void)plat::print::clip(d.job, g.clip);
        return 0;
    });
}

VELK_EXPORT int16_t DRU_CLIPSET(const int16_t& mode) {
    return gdiprn::drawing_call([&]() -> int16_t {
        gdiprn::Device& d = gdiprn::state();
        switch (mode) {
            case 0:
                g.clip.clear();
                g.clip_rectangle = false;
                [[fallthrough]];
            case 2:
                // recorded into the open job's page: the job's close answers whether its PDF was made
                if (d.job > 0) (void)plat::print::clip(d.job, {});
                return 0;
            case 1:
                // recorded into the open job's page: the job's close answers whether its PDF was made
                if (d.job > 0 && !g.clip.empty()) (void)plat::print::clip(d.job, g.clip);
                return 0;
            default: return -1;
        }
    });
}

VELK_EXPORT int16_t DRU_BMPPARA(const int16_t& operation, void* buffer) {
    switch (operation) {
        case 0:
            std::memcpy(g.bmp_params, buffer, 10);
            g.bmp_stored = true;
            return 0;
        case 1:
            if (!g.bmp_stored) return -1;
            std::memcpy(buffer, g.bmp_params, 10);
            return 0;
        default: return gdiprn::kBadOperation;
    }
}

// Memory refused for the image answers -2800 (trace line 22302), the file
// closed and nothing printed.
VELK_EXPORT int16_t DRU_BMPFILE(const char* name, int32_t name_len, const int16_t& x, const int16_t& y,
                                const int16_t& w, const int16_t& h) {
    return gdiprn::drawing_call([&]() -> int16_t {
        gdiprn::Device& d = gdiprn::state();
        if (d.job <= 0 || !d.page_open) return -1;
        const std::string file(name, strnlen(name, static_cast<size_t>(std::max<int32_t>(name_len, 0))));
        int32_t pw = 0, ph = 0;
        double ppm_x = 0, ppm_y = 0;
        std::vector<uint32_t> px;
        switch (gdiprn::read_bmp(file, pw, ph, ppm_x, ppm_y, px)) {
            case 0: break;
            case gdiprn::kBmpMissing: gdiprn::device_box(gdiprn::kBoxBitmapMissing); return -2;
            case gdiprn::kBmpNotBitmap: gdiprn::device_box(gdiprn::kBoxNotABitmap); return -2;
            default: return -2;
        }
        const double dpi = DRU_DEVPAR(int16_t{1});
        // The image's own resolution gives its size; a tiny resolution in the
        // file must not give a size beyond what a device coordinate holds.
        const auto natural = [dpi](int32_t pixels, double ppm) {
            if (!(ppm > 0)) return pixels;
            const double size = pixels * dpi / (ppm / 100 * 2.54);
            return static_cast<int32_t>(std::clamp(size, 0.0, double{1 << 30}));
        };
        int32_t ww = w, hh = h;
        if (ww == 0) ww = natural(pw, ppm_x);
        if (hh == 0) hh = natural(ph, ppm_y);
        int32_t dx = 0, dy = 0, dw = 0, dh = 0;
        gdiprn::device_rect(x, y, ww, hh, dx, dy, dw, dh);
        return plat::print::image(d.job, dx, dy, dw, dh, pw, ph, px) == 0 ? int16_t{0} : int16_t{-3};
    });
}

VELK_EXPORT int16_t DRU_BMP_ZS(const char* name, int32_t name_len, const int16_t& line, const int16_t& column,
                               const int16_t& columns, const int16_t& lines) {
    const gdiprn::Device& d = gdiprn::state();
    if (d.job <= 0 || !d.page_open) return -1;
    const int32_t cell = d.cell_width, height = d.font_height;
    const auto cut = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); };
    return DRU_BMPFILE(name, name_len, cut(column * cell), cut(line * height), cut(columns * cell),
                       cut(lines * height));
}

VELK_EXPORT int16_t DRU_TCOL(int32_t operation, int16_t& red, int16_t& green, int16_t& blue) {
    switch (operation) {
        case 0:
            red = g.transparent[0];
            green = g.transparent[1];
            blue = g.transparent[2];
            return 0;
        case 1:
            g.transparent[0] = red;
            g.transparent[1] = green;
            g.transparent[2] = blue;
            return 0;
        default: return gdiprn::kBadOperation;
    }
}

// -2 as well when memory is refused (the trace lines, the pixels): the
// image is not on the page.
VELK_EXPORT int16_t DRU_RAST(int32_t transparent, int32_t stretch, int32_t x, int32_t y, int32_t w, int32_t h,
                             const void* header, const void* bits) try {
    gdiprn::Device& d = gdiprn::state();
    ++g.raster_blocks;
    gdiprn::trace_text(gdiprn::filled(gdiprn::kTrcRasterBlock, {g.raster_blocks}));
    gdiprn::trace_text(gdiprn::filled(gdiprn::kTrcRasterPlace, {x, y, w, h}));
    if (d.job <= 0 || !d.page_open) return -2;
    // The header comes from the caller's memory: its sizes are trusted as
    // far as the image's own limits go.
    const auto* head = static_cast<const uint8_t*>(header);
    if (transparent != 0 && head != nullptr) {
        const int depth = velk::get_le16(head + 14);
        if (depth != 1 && depth != 4 && depth != 8 && depth != 24) {
            gdiprn::device_box(gdiprn::kBoxRasterFormat);
            return -2;
        }
    }
    gdiprn::Dib dib;
    const int64_t head_avail = head == nullptr ? 0 : 40 + 4 * 256 + 84;
    if (!gdiprn::dib_of(head, head_avail, static_cast<const uint8_t*>(bits), INT64_MAX, dib) || w == 0 || h == 0) {
        gdiprn::trace_text(gdiprn::filled(gdiprn::kTrcRasterFailed, {0}));
        return -2;
    }
    int32_t dx = 0, dy = 0, dw = 0, dh = 0;
    gdiprn::device_rect(x, y, w, h, dx, dy, dw, dh);
    int32_t pw = dib.w, ph = dib.h;
    const std::vector<uint32_t> px =
        transparent != 0 ? gdiprn::transparent_pixels(dib, std::abs(w), std::abs(h), pw, ph) : dib.argb();
    // A mode above 9 is the caller's; else two-colour images are stretched
    // white on black, 4-bit ones colour on colour, the others with halftone.
    // The device smooths halftone only; its other modes replicate or drop.
    const int32_t mode = stretch > 9 ? stretch - 10 : (dib.bits == 1 ? 2 : dib.bits == 4 ? 3 : 4);
    const plat::print::Stretch how = mode == 4 ? plat::print::Stretch::kSmooth : plat::print::Stretch::kPlain;
    if (plat::print::image(d.job, dx, dy, dw, dh, pw, ph, px, how) != 0) {
        gdiprn::trace_text(gdiprn::filled(gdiprn::kTrcRasterFailed, {0}));
        return -2;
    }
    return 0;
} catch (const std::bad_alloc&) {
    gdiprn::state().lost = true;
    return -2;
}

VELK_EXPORT int16_t DRU_COLR(int32_t x, int32_t y, int32_t w, int32_t h, int32_t red, int32_t green, int32_t blue) {
    // A 20 x 20 two-colour image whose every pixel has colour 1.
    uint8_t head[40 + 8] = {};
    velk::put_le32(head, 40);
    velk::put_le32(head + 4, 20);
    velk::put_le32(head + 8, 20);
    velk::put_le16(head + 12, 1);
    velk::put_le16(head + 14, 1);
    velk::put_le32(head + 24, 11811);
    velk::put_le32(head + 28, 11811);
    velk::put_le32(head + 32, 2);
    head[44] = static_cast<uint8_t>(blue);
    head[45] = static_cast<uint8_t>(green);
    head[46] = static_cast<uint8_t>(red);
    std::array<uint8_t, 20 * 4> rows{};
    rows.fill(0xFF);
    return DRU_RAST(0, w >= 20 ? 13 : 14, x, y, w, h, head, rows.data()) == 0 ? int16_t{0} : int16_t{-2};
}
