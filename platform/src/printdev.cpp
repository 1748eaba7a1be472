// The print device. A job records its pages as drawing calls; nothing is
// drawn until the job ends, so a job that fails or is dropped leaves no file.
// At the end the pages are drawn with Cairo's PDF surface into a new file in
// the target folder, which is renamed into place only when every byte was
// written; a spooler printer gets that file through `lp` and it is deleted.
// A job may instead become an enhanced metafile, written by our own code
// record by record (pages drawn over one another, as the format has one).
#include "platform/printdev.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cp850.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace plat::print {
namespace {

// A clip op draws nothing itself; it stays in force for the ops after it until the next clip op
// replaces it.
enum class OpKind { kText, kPolyline, kPolygon, kClip, kImage };

// One struct serves every kind, so the meaning of a to f depends on `kind`. For an image a and b
// are the position and c and d the drawn size, where a negative size mirrors the image about that
// position.
struct Op {
    OpKind kind = OpKind::kText;
    std::vector<int32_t> xy;
    // CP850 bytes, one per cell. They are read only when `wide` is empty.
    std::string text;
    std::u32string wide;                 // text given as code points
    int32_t a = 0, b = 0, c = 0, d = 0;  // text: x, y, height, cell; polyline: width, cap, join
    int32_t e = 0, f = 0;                // image: pixel width and height
    Stretch stretch = Stretch::kPlain;   // image
    Rgb colour;
    // 32-bit premultiplied ARGB, rows top-down without padding; image() makes sure there are at
    // least e * f of them.
    std::vector<uint32_t> pixels;
};

// The size is in millimetres, while the ops use the printer's device pixels; the job's dpi ties
// the two together when the page is drawn.
struct Page {
    double w_mm = 0, h_mm = 0;
    std::vector<Op> ops;
};

// `page_open` tells whether the last page still takes drawing calls. Ending a page only clears the
// flag; its ops stay here until the job is closed.
struct Job {
    Printer printer;
    std::string file;
    std::string title;
    int32_t copies = 1;
    std::vector<Page> pages;
    bool page_open = false;
};

// The table is built on first use, so it is ready even if another static initialiser asks for it.
std::map<int32_t, std::unique_ptr<Job>>& jobs() {
    static std::map<int32_t, std::unique_ptr<Job>> j;
    return j;
}
// Handles count up from 1. print_reset leaves the counter alone, so a handle kept from before a
// reset does not hit a newer job.
int32_t g_next = 1;
// Set only when job_close has renamed a finished file into place; a spooled job, a metafile or a
// failure leaves the earlier value.
std::string g_last_output;
int32_t g_last_pages = 0;
// One entry per text op of the job last ended by job_close, in page order. A run given as code
// points leaves an empty entry, as its `text` is empty.
std::vector<std::string> g_last_texts;

// The pointer is good until the job is closed, aborted or reset.
Job* find(int32_t job) {
    auto it = jobs().find(job);
    return it == jobs().end() ? nullptr : it->second.get();
}

// The page is an element of a vector: the pointer must not be kept across a page_begin, which may
// move the pages.
Page* open_page(int32_t job) {
    Job* j = find(job);
    if (j == nullptr || !j->page_open || j->pages.empty()) return nullptr;
    return &j->pages.back();
}

// The casts matter: std::isspace is undefined for negative values, which bytes above 127 would be
// where char is signed. A string of blanks comes back empty.
std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// CP850 has one byte per character, so unequal lengths can't match and case is folded byte by
// byte.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cp850_upper(static_cast<uint8_t>(a[i])) != cp850_upper(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

// Reads "210x297" as a = 210, b = 297. Unless two finite numbers of zero or more are found, both
// outputs keep their values, so a bad line in the settings leaves the defaults. A blank before the
// x makes the match fail.
void pair_of(const std::string& v, double& a, double& b) {
    double x = 0, y = 0;
    if (std::sscanf(v.c_str(), "%lfx%lf", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0) {
        a = x;
        b = y;
    }
}

// VELK_PRINTERS names the file itself and wins; VELK names a folder that holds PRINTERS.INI. With
// neither set the result is empty and printers() lists nothing.
std::string settings_file() {
    std::string v;
    if (env_get("VELK_PRINTERS", v) && !v.empty()) return to_host_path(v);
    if (env_get("VELK", v) && !v.empty()) return to_host_path(v) + "/PRINTERS.INI";
    return {};
}

// DejaVu Sans Mono through FreeType, loaded once for the process.
cairo_font_face_t* mono_face(FT_Face* out) {
    static FT_Library lib = nullptr;
    static FT_Face face = nullptr;
    static cairo_font_face_t* cface = nullptr;
    static std::once_flag once;
    // A failed load is final: the lambda does not run again, `cface` stays null and draw_texts
    // skips its runs from then on.
    std::call_once(once, [] {
        const std::string folder = font_folder();
        if (folder.empty() || FT_Init_FreeType(&lib) != 0) return;
        if (FT_New_Face(lib, (folder + "/DejaVuSansMono.ttf").c_str(), 0, &face) != 0) return;
        // The Cairo face refers to the FreeType face without owning it, so `face` must stay loaded
        // as long as Cairo may use `cface`. Neither is ever released.
        cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    });
    *out = face;
    return cface;
}

// Channels run from 0 to 255, Cairo wants 0 to 1.
void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Adds the x, y pairs to the current path and leaves it open; a lone last value is ignored. The
// caller must stroke, fill or clip afterwards, which also empties the path for the next op.
void path_of(cairo_t* cr, const std::vector<int32_t>& xy) {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            cairo_move_to(cr, xy[i], xy[i + 1]);
        else
            cairo_line_to(cr, xy[i], xy[i + 1]);
    }
}

bool same_colour(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Text ops from `first` on that share cell size and colour are shown with
// one call: Cairo then writes one text object for them instead of one each.
size_t draw_texts(cairo_t* cr, const std::vector<Op>& ops, size_t first, double scale) {
    // The caller has checked that ops[first] is text. The result is the index after the run, at
    // least first + 1, so draw_page moves on even when nothing could be drawn.
    const Op& head = ops[first];
    size_t end = first + 1;
    while (end < ops.size() && ops[end].kind == OpKind::kText && ops[end].c == head.c && ops[end].d == head.d &&
           same_colour(ops[end].colour, head.colour))
        ++end;
    FT_Face face = nullptr;
    cairo_font_face_t* cface = mono_face(&face);
    if (cface == nullptr || head.c <= 0) return end;
    // The face's advance is 0.602 em: the glyphs are stretched to the cell.
    const double em = head.c * 0.85;
    // The width of a glyph as a part of the em, from the face's own figures, with 0.602 if the
    // face gives none.
    const double advance = face->max_advance_width > 0 && face->units_per_EM > 0
                               ? static_cast<double>(face->max_advance_width) / face->units_per_EM
                               : 0.602;
    // Glyphs are placed in page units with no transformation of their
    // own: Cairo then moves each one without a matrix product.
    cairo_save(cr);
    // This drops the scaling set by draw_page, which is why the font matrix and each position
    // below are multiplied by `scale` by hand.
    cairo_identity_matrix(cr);
    cairo_matrix_t m;
    // Horizontally the font is sized so that one advance fills one cell: for a cell of 12 and an
    // advance of 0.602 em the size is about 19.93, and 19.93 * 0.602 is 12. Without a cell width
    // the glyphs keep their natural proportions.
    cairo_matrix_init_scale(&m, (head.d > 0 ? head.d / advance : em) * scale, em * scale);
    cairo_set_font_face(cr, cface);
    cairo_set_font_matrix(cr, &m);
    std::vector<cairo_glyph_t> glyphs;
    for (size_t k = first; k < end; ++k) {
        const Op& op = ops[k];
        const size_t n = op.wide.empty() ? op.text.size() : op.wide.size();
        const double baseline = (op.b + op.c * 0.78) * scale;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t cp = op.wide.empty() ? cp850_to_unicode(static_cast<uint8_t>(op.text[i])) : op.wide[i];
            // Blanks and control codes need no glyph, but `i` still counts them, so what follows
            // stays in its own column.
            if (cp <= 0x20) continue;
            cairo_glyph_t g;
            // A code point the face lacks gives index 0, which is the face's missing-glyph shape.
            g.index = FT_Get_Char_Index(face, cp);
            // The position comes from the column, not from a running sum, so no rounding builds
            // up: with a = 100 and d = 12 the third character starts at 124.
            g.x = (op.a + static_cast<double>(i) * op.d) * scale;
            g.y = baseline;
            glyphs.push_back(g);
        }
    }
    set_colour(cr, head.colour);
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_restore(cr);
    return end;
}

void draw_polyline(cairo_t* cr, const Op& op) {
    path_of(cr, op.xy);
    // A single point becomes a line of no length, which Cairo shows as a dot when the cap is
    // round; a lone move_to would leave no mark.
    if (op.xy.size() == 2) cairo_line_to(cr, op.xy[0], op.xy[1]);
    // Widths of zero or less are drawn one unit wide.
    cairo_set_line_width(cr, std::max(1, op.a));
    // Code 1 is butt, 2 is square, any other value round. emf_polyline maps the same cap and join
    // codes, so the two must be changed together.
    cairo_set_line_cap(cr,
                       op.b == 1 ? CAIRO_LINE_CAP_BUTT : (op.b == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND));
    cairo_set_line_join(
        cr, op.c == 1 ? CAIRO_LINE_JOIN_BEVEL : (op.c == 2 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND));
    set_colour(cr, op.colour);
    cairo_stroke(cr);
}

// The smooth stretch's shrinking: each of the `tw` x `th` pixels is the
// rounded average, per channel, of the source pixels whose index range
// [i * w / tw, (i + 1) * w / tw) falls into it (so every source pixel
// counts once). Integer arithmetic: the same pixels on every machine.
std::vector<uint32_t> averaged(const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t tw, int32_t th) {
    // Needs 0 < tw <= w and 0 < th <= h. Then each index range holds at least one source pixel and
    // the division by `n` below can't be by zero. With w = 5 and tw = 2 the first pixel averages
    // columns 0 and 1, the second columns 2 to 4.
    std::vector<uint32_t> out(static_cast<size_t>(tw) * static_cast<size_t>(th));
    // Running totals for one output row, four channels per pixel, cleared before each row.
    std::vector<uint64_t> sums(static_cast<size_t>(tw) * 4);
    for (int32_t ty = 0; ty < th; ++ty) {
        // The products are taken in 64 bits, as an index times a size can pass 32 bits.
        const int64_t y0 = int64_t{ty} * h / th, y1 = (int64_t{ty} + 1) * h / th;
        std::fill(sums.begin(), sums.end(), 0);
        for (int64_t y = y0; y < y1; ++y) {
            const uint32_t* row = px.data() + y * w;
            for (int32_t tx = 0; tx < tw; ++tx) {
                const int64_t x0 = int64_t{tx} * w / tw, x1 = (int64_t{tx} + 1) * w / tw;
                uint64_t* s = sums.data() + static_cast<size_t>(tx) * 4;
                for (int64_t x = x0; x < x1; ++x)
                    for (int k = 0; k < 4; ++k) s[k] += (row[x] >> (8 * k)) & 255u;
            }
        }
        for (int32_t tx = 0; tx < tw; ++tx) {
            const int64_t x0 = int64_t{tx} * w / tw, x1 = (int64_t{tx} + 1) * w / tw;
            const uint64_t n = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
            const uint64_t* s = sums.data() + static_cast<size_t>(tx) * 4;
            uint32_t v = 0;
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3,
            // where plain division would give 2.
            for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>((s[k] + n / 2) / n) << (8 * k);
            out[static_cast<size_t>(ty) * static_cast<size_t>(tw) + static_cast<size_t>(tx)] = v;
        }
    }
    return out;
}

void draw_image(cairo_t* cr, const Op& op) {
    // A zero size would leave nothing to draw and a scale matrix that can't be inverted, which
    // puts a Cairo context into a lasting error state.
    if (op.e <= 0 || op.f <= 0 || op.c == 0 || op.d == 0) return;
    // Smoothing shrinks the image to the device pixels first; enlarging
    // (and the plain mode) replicates through the nearest-pixel filter.
    int32_t w = op.e, h = op.f;
    const std::vector<uint32_t>* pixels = &op.pixels;
    std::vector<uint32_t> smooth;
    if (op.stretch == Stretch::kSmooth && (std::abs(op.c) < w || std::abs(op.d) < h)) {
        // Each direction is shrunk on its own and never enlarged here: a 100 x 50 image drawn at
        // 40 x 80 is averaged to 40 x 50, and the scale below then stretches the rows to 80. The
        // minimum also keeps the precondition of averaged().
        const int32_t tw = std::min(w, std::abs(op.c)), th = std::min(h, std::abs(op.d));
        smooth = averaged(op.pixels, w, h, tw, th);
        w = tw, h = th, pixels = &smooth;
    }
    // ARGB32 is a premultiplied 32-bit word in the machine's byte order, so the recorded pixels
    // can be copied as they are.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return;
    }
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may go on with stale contents.
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int32_t row = 0; row < h; ++row) {
        // The stride is in bytes and may be larger than w * 4, hence the copy row by row.
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
        std::copy_n(pixels->begin() + static_cast<ptrdiff_t>(row) * w, w, dst);
    }
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    // The order matters: the source is fixed in the coordinates valid when it is set, so moving
    // and scaling come first. With c = -40 and w = 100 the scale is -0.4, and the image runs
    // mirrored from a leftwards to a - 40.
    cairo_translate(cr, op.a, op.b);
    cairo_scale(cr, static_cast<double>(op.c) / w, static_cast<double>(op.d) / h);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    // This gives up our own reference; whatever Cairo still needs of the image it holds by
    // references of its own.
    cairo_surface_destroy(img);
}

// `scale` is the size of one recorded pixel in the target's units: 72 / dpi for the PDF, 1 for
// page_pixels. Ops are drawn in recorded order, so later ones cover earlier ones.
void draw_page(cairo_t* cr, const Page& page, double scale) {
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    const std::vector<Op>& ops = page.ops;
    for (size_t i = 0; i < ops.size();) {
        const Op& op = ops[i];
        switch (op.kind) {
            // draw_texts takes a whole run and returns the next index, so `continue` passes over
            // the ++i below.
            case OpKind::kText: i = draw_texts(cr, ops, i, scale); continue;
            case OpKind::kPolyline: draw_polyline(cr, op); break;
            case OpKind::kPolygon:
                path_of(cr, op.xy);
                cairo_close_path(cr);
                // Even-odd filling leaves holes where outlines overlap; emf_polygon asks for the
                // same with kAlternate.
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                set_colour(cr, op.colour);
                cairo_fill(cr);
                break;
            case OpKind::kClip:
                // Cairo intersects a new clip with the current one. Resetting first makes each
                // clip op replace the last, and an op without points opens the whole page again.
                cairo_reset_clip(cr);
                if (!op.xy.empty()) {
                    path_of(cr, op.xy);
                    cairo_close_path(cr);
                    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                    cairo_clip(cr);
                }
                break;
            case OpKind::kImage: draw_image(cr, op); break;
        }
        ++i;
    }
    cairo_restore(cr);
    cairo_reset_clip(cr);
}

// Cairo hands the document over in pieces of a few bytes: they are
// gathered and written 64 KB at a time.
struct Sink {
    static constexpr size_t kChunk = 64 * 1024;
    // Borrowed: the sink writes to it but does not close it; job_close does.
    int32_t handle = 0;
    bool failed = false;
    std::vector<unsigned char> pending;

    // Failure sticks. After one short write nothing more is written, since a later piece would
    // land in the wrong place, and the bytes are dropped so that `pending` can't grow. An empty
    // buffer counts as success.
    bool flush() {
        if (!failed && !pending.empty() &&
            file_write(handle, pending.data(), static_cast<uint32_t>(pending.size())) !=
                static_cast<int64_t>(pending.size()))
            failed = true;
        pending.clear();
        return !failed;
    }
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<Sink*>(closure);
    while (!s->failed && length > 0) {
        // `pending` is flushed the moment it is full, so there is room on each pass and the loop
        // ends. With 65500 bytes waiting and 100 arriving, 36 fill the chunk, it is written, and
        // 64 remain.
        const size_t room = Sink::kChunk - s->pending.size();
        const size_t take = std::min<size_t>(room, length);
        s->pending.insert(s->pending.end(), data, data + take);
        data += take;
        length -= static_cast<unsigned int>(take);
        if (s->pending.size() == Sink::kChunk) s->flush();
    }
    // The error status makes the surface fail too, which write_pdf finds when it reads the
    // surface's status.
    return s->failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// An inch is 25.4 mm or 72 points, so 210 mm become about 595.28 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Draws the job into the open file; true when every byte was written.
bool write_pdf(const Job& job, int32_t handle) {
    // The surface calls write_to with this sink until it is finished, so the sink must outlive it.
    Sink sink{handle, false, {}};
    sink.pending.reserve(Sink::kChunk);
    // A job without pages still needs a surface size and gets A4, 210 x 297 mm. Otherwise the
    // first page sets it, and the loop below then sets each page's own size.
    const double w0 = job.pages.empty() ? 210.0 : job.pages.front().w_mm;
    const double h0 = job.pages.empty() ? 297.0 : job.pages.front().h_mm;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(write_to, &sink, w0 * kPointsPerMm, h0 * kPointsPerMm);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    const std::string title = cp850_to_utf8(job.title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t* cr = cairo_create(surface);
    // Points per recorded pixel: at 600 dpi this is 0.12, so 600 pixels make 72 points, one inch.
    const double scale = 72.0 / std::max(1, job.printer.dpi);
    for (const Page& page : job.pages) {
        // The size has to be set before anything is drawn on the page; Cairo applies it to the
        // current page and those after it.
        cairo_pdf_surface_set_size(surface, page.w_mm * kPointsPerMm, page.h_mm * kPointsPerMm);
        draw_page(cr, page, scale);
        cairo_show_page(cr);
    }
    // A Cairo context keeps its first error and ignores later drawing, so one check here covers
    // all pages.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing writes the end of the document, so the status is read after it, and before
    // destroy, when the surface is gone.
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // The last piece is usually shorter than a chunk and still waits in the sink; without this
    // flush the end of the file would be missing.
    return ok && finished && sink.flush();
}

// The first free "DRUCKnnnn.PDF" of the folder.
std::string next_name(const std::string& folder) {
    // The number has at least four digits: DRUCK0001.PDF first, five digits from 10000 on. When
    // all are taken the fixed name at the end is used.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/DRUCK%04d.PDF", n);
        std::ifstream probe(folder + name);
        if (!probe) return folder + name;
    }
    return folder + "/DRUCK.PDF";
}

// "/a/b.pdf" gives "/a", "/b.pdf" gives "/", and a bare "b.pdf" gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// ---- Enhanced metafile ----

// Records and constants of the enhanced metafile format.
constexpr uint32_t kEmrHeader = 1, kEmrPolygon = 3, kEmrPolyline = 4, kEmrEof = 14, kEmrSetBkMode = 18,
                   kEmrSetPolyFillMode = 19, kEmrSetStretchBltMode = 21, kEmrSetTextAlign = 22, kEmrSetTextColor = 24,
                   kEmrSelectObject = 37, kEmrCreateBrushIndirect = 39, kEmrDeleteObject = 40, kEmrBeginPath = 59,
                   kEmrEndPath = 60, kEmrSelectClipPath = 67, kEmrExtSelectClipRgn = 75, kEmrStretchDIBits = 81,
                   kEmrExtCreateFontIndirectW = 82, kEmrExtTextOutW = 84, kEmrPolygon16 = 86, kEmrPolyline16 = 87,
                   kEmrExtCreatePen = 95, kEmrAlphaBlend = 114;
// The high bit marks a stock object, which exists without being created and needs no handle slot.
constexpr uint32_t kNullPen = 0x80000008;
constexpr uint32_t kRgnCopy = 5, kAlternate = 1, kWinding = 2, kTransparent = 1, kColorOnColor = 3, kHalftone = 4;
// Slots of the metafile's handle table. Slot 0 belongs to the metafile itself, so three objects
// make a table of four. Each slot is freed after use and taken again by the next op of its kind.
constexpr uint32_t kPen = 1, kBrush = 2, kFont = 3, kHandles = 4;

// Builds the metafile in memory, low byte first whatever the machine's own order is. Each begin()
// needs its end() before the next begin(), as only one record start is remembered.
class Emf {
  public:
    // One record: type, size (a multiple of four), data.
    void begin(uint32_t type) {
        start_ = out_.size();
        u32(type);
        // Room for the size, which is known only in end().
        u32(0);
    }
    void end() {
        while ((out_.size() - start_) % 4 != 0) out_.push_back(0);
        // The size counts from the record's type field and includes the padding: 118 bytes are
        // filled up to 120 and 120 is stored.
        put32(start_ + 4, static_cast<uint32_t>(out_.size() - start_));
        ++records_;
    }
    // Bytes are appended one by one, never by a fill-resize or a range
    // insert: those pull in a process-wide unique symbol (the ranges
    // iter_move object), and the loader then keeps other libraries loaded
    // or not depending on which library defined it first.
    void u16(uint32_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float f) {
        uint32_t u = 0;
        // The bits of the float are copied, not its value converted.
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) out_.push_back(b[i]);
    }
    // Overwrites four bytes that are already there and never grows the buffer, so `at` + 4 must
    // not pass its end.
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    void rect(int32_t l, int32_t t, int32_t r, int32_t b) {
        i32(l);
        i32(t);
        i32(r);
        i32(b);
    }
    // For records made of 32-bit values alone; an empty list gives the bare 8-byte record.
    void simple(uint32_t type, std::initializer_list<uint32_t> values) {
        begin(type);
        for (uint32_t v : values) u32(v);
        end();
    }
    void reserve(size_t n) { out_.reserve(n); }
    std::vector<uint8_t>& data() { return out_; }
    uint32_t records() const { return records_; }

  private:
    std::vector<uint8_t> out_;
    size_t start_ = 0;
    uint32_t records_ = 0;
};

// Red sits in the lowest byte: r = 255, g = 128, b = 0 gives 0x000080FF.
uint32_t colorref(Rgb c) {
    return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.b) << 16);
}

// Starts inside out, so the first point added sets all four sides and an extent without points is
// told by l > r.
struct Extent {
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    void add(int32_t x, int32_t y) { l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y); }
    bool empty() const { return l > r; }
};

// `grow` widens the box by that much on all sides, to make room for the thickness of a line.
Extent extent_of(const std::vector<int32_t>& xy, int32_t grow = 0) {
    Extent e;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        e.add(xy[i] - grow, xy[i + 1] - grow);
        e.add(xy[i] + grow, xy[i + 1] + grow);
    }
    return e;
}

// A polyline or polygon: 16-bit points when every one fits.
void emf_points(Emf& emf, uint32_t type16, uint32_t type32, const std::vector<int32_t>& xy, const Extent& e) {
    // One coordinate outside the 16-bit range puts the whole record into the 32-bit form, as a
    // record can't mix the two.
    const bool small = std::all_of(xy.begin(), xy.end(), [](int32_t v) { return v >= -32768 && v <= 32767; });
    emf.begin(small ? type16 : type32);
    emf.rect(e.l, e.t, e.r, e.b);
    emf.u32(static_cast<uint32_t>(xy.size() / 2));
    for (int32_t v : xy) {
        // The cast keeps the low 16 bits, so -1 is stored as 0xFFFF, its two's complement form.
        if (small)
            emf.u16(static_cast<uint32_t>(static_cast<uint16_t>(v)));
        else
            emf.i32(v);
    }
    emf.end();
}

void emf_polyline(Emf& emf, const Op& op, Extent& all) {
    std::vector<int32_t> xy = op.xy;
    // A single point is doubled into a line of no length, as draw_polyline does.
    if (xy.size() == 2) {
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
    }
    // Half the width plus one for rounding: a width of 5 grows the box by 3.
    const Extent e = extent_of(xy, std::max(1, op.a) / 2 + 1);
    all.add(e.l, e.t), all.add(e.r, e.b);
    const uint32_t cap = op.b == 1 ? 0x200u : (op.b == 2 ? 0x100u : 0u);
    const uint32_t join = op.c == 1 ? 0x1000u : (op.c == 2 ? 0x2000u : 0u);
    emf.begin(kEmrExtCreatePen);
    emf.u32(kPen);
    emf.u32(0), emf.u32(0), emf.u32(0), emf.u32(0);  // no bitmap
    emf.u32(0x10000u | cap | join);                  // geometric, solid
    emf.u32(static_cast<uint32_t>(std::max(1, op.a)));
    emf.u32(0);  // solid brush
    emf.u32(colorref(op.colour));
    // No hatch and no dash entries.
    emf.u32(0), emf.u32(0);
    emf.end();
    emf.simple(kEmrSelectObject, {kPen});
    emf_points(emf, kEmrPolyline16, kEmrPolyline, xy, e);
    // Selecting the null pen takes ours out of use, so that it can be deleted and its slot taken
    // by the next line.
    emf.simple(kEmrSelectObject, {kNullPen});
    emf.simple(kEmrDeleteObject, {kPen});
}

void emf_polygon(Emf& emf, const Op& op, Extent& all) {
    const Extent e = extent_of(op.xy);
    if (e.empty()) return;
    all.add(e.l, e.t), all.add(e.r, e.b);
    emf.simple(kEmrCreateBrushIndirect, {kBrush, 0, colorref(op.colour), 0});
    emf.simple(kEmrSelectObject, {kBrush});
    // Set for each polygon because emf_clip switches the mode to winding.
    emf.simple(kEmrSetPolyFillMode, {kAlternate});
    emf_points(emf, kEmrPolygon16, kEmrPolygon, op.xy, e);
    emf.simple(kEmrDeleteObject, {kBrush});
}

void emf_clip(Emf& emf, const Op& op) {
    if (op.xy.empty()) {
        // Copying a region of zero bytes removes the clip, which matches an op without points in
        // draw_page.
        emf.simple(kEmrExtSelectClipRgn, {0, kRgnCopy});
        return;
    }
    const Extent e = extent_of(op.xy);
    // Between begin and end of a path the polygon is collected as an outline and not drawn, which
    // is why a clip adds nothing to the picture's extent.
    emf.simple(kEmrBeginPath, {});
    emf.simple(kEmrSetPolyFillMode, {kWinding});
    emf_points(emf, kEmrPolygon16, kEmrPolygon, op.xy, e);
    emf.simple(kEmrEndPath, {});
    // Copy mode replaces the earlier clip where an "and" mode would intersect with it.
    emf.simple(kEmrSelectClipPath, {kRgnCopy});
}

void emf_text(Emf& emf, const Op& op, Extent& all) {
    std::u16string chars;
    const size_t n = op.wide.empty() ? op.text.size() : op.wide.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = op.wide.empty() ? cp850_to_unicode(static_cast<uint8_t>(op.text[i])) : op.wide[i];
        // A character above 0xFFFF would need two UTF-16 units and shift the cells after it; a
        // question mark keeps one unit per cell.
        chars.push_back(static_cast<char16_t>(cp <= 0xFFFF ? cp : '?'));
    }
    if (chars.empty() || op.c <= 0) return;
    // The run's width follows from the cells, not from the font, and serves the bounds as well.
    const auto w = static_cast<int32_t>(chars.size()) * std::max(1, op.d);
    all.add(op.a, op.b), all.add(op.a + w, op.b + op.c);
    // The list font: height of the cell, width of a cell, fixed pitch.
    emf.begin(kEmrExtCreateFontIndirectW);
    emf.u32(kFont);
    // A positive height means the height of the cell. The average width is 5/6 of the cell, 10 for
    // a cell of 12; the spacing itself comes from the table of advances in the text record. 400 is
    // normal weight.
    emf.i32(op.c), emf.i32(std::max(1, op.d) * 5 / 6), emf.i32(0), emf.i32(0), emf.i32(400);
    emf.bytes("\0\0\0\0\0\0\0\x31", 8);  // italic .. quality, fixed pitch and modern family
    const std::u16string face = u"DejaVu Sans Mono";
    // The face name is a field of exactly 32 UTF-16 units, filled up with zeros.
    for (size_t i = 0; i < 32; ++i) emf.u16(i < face.size() ? face[i] : 0);
    emf.end();
    emf.simple(kEmrSelectObject, {kFont});
    emf.simple(kEmrSetTextColor, {colorref(op.colour)});
    emf.begin(kEmrExtTextOutW);
    emf.rect(op.a, op.b, op.a + w, op.b + op.c);
    emf.u32(1);  // compatible graphics mode
    emf.f32(0), emf.f32(0);
    emf.i32(op.a), emf.i32(op.b);
    const auto count = static_cast<uint32_t>(chars.size());
    // Offsets count from the start of the record. The fixed part takes 76 bytes: type and size 8,
    // bounds 16, mode 4, two scales 8, text description 40. The characters are filled up to a
    // multiple of four: 5 of them take 10 bytes, rounded to 12, so the advances start at 88.
    const uint32_t text_at = 76, dx_at = text_at + (2 * count + 3) / 4 * 4;
    emf.u32(count), emf.u32(text_at), emf.u32(0);
    emf.rect(0, 0, -1, -1);
    emf.u32(dx_at);
    for (char16_t c : chars) emf.u16(c);
    // The padding counted in `dx_at`: an odd number of characters leaves two bytes to fill.
    if (count % 2 != 0) emf.u16(0);
    // One advance per character, each a full cell, so the columns line up whatever width the
    // chosen font has.
    for (uint32_t i = 0; i < count; ++i) emf.u32(static_cast<uint32_t>(std::max(1, op.d)));
    emf.end();
    emf.simple(kEmrSelectObject, {0x8000000Du});  // the system font back
    emf.simple(kEmrDeleteObject, {kFont});
}

// An image: opaque pixels as a stretched bitmap, one with transparent
// pixels blended by its alpha.
void emf_image(Emf& emf, const Op& op, Extent& all) {
    if (op.e <= 0 || op.f <= 0 || op.c == 0 || op.d == 0) return;
    const bool alpha = std::any_of(op.pixels.begin(), op.pixels.end(), [](uint32_t p) { return (p >> 24) != 255; });
    // The bounds need the top left corner, and a negative size runs to the left or upwards from
    // the position: a = 100 and c = -40 give x = 60. The records below still get the signed size,
    // which does the mirroring.
    const int32_t x = op.c < 0 ? op.a + op.c : op.a, y = op.d < 0 ? op.b + op.d : op.b;
    all.add(x, y), all.add(x + std::abs(op.c), y + std::abs(op.d));
    // 32-bit pixels make each row a multiple of four bytes, so no row padding is needed.
    const uint32_t bits = static_cast<uint32_t>(op.e) * static_cast<uint32_t>(op.f) * 4;
    // The length of the record's fixed part, which is also the offset of the 40-byte bitmap
    // header; the pixels follow at head + 40. Adding or dropping a field below means changing this
    // number.
    const uint32_t head = alpha ? 108 : 80;
    emf.simple(kEmrSetStretchBltMode, {op.stretch == Stretch::kSmooth ? kHalftone : kColorOnColor});
    emf.begin(alpha ? kEmrAlphaBlend : kEmrStretchDIBits);
    emf.rect(x, y, x + std::abs(op.c) - 1, y + std::abs(op.d) - 1);
    if (alpha) {
        emf.i32(op.a), emf.i32(op.b), emf.i32(op.c), emf.i32(op.d);
        emf.u32(0x01FF0000u);  // source over, constant alpha 255, per-pixel alpha
        emf.i32(0), emf.i32(0);
        // The identity transformation for the source.
        emf.f32(1), emf.f32(0), emf.f32(0), emf.f32(1), emf.f32(0), emf.f32(0);
        emf.u32(0), emf.u32(0);
        emf.u32(head), emf.u32(40), emf.u32(head + 40), emf.u32(bits);
        emf.i32(op.e), emf.i32(op.f);
    } else {
        emf.i32(op.a), emf.i32(op.b), emf.i32(0), emf.i32(0), emf.i32(op.e), emf.i32(op.f);
        emf.u32(head), emf.u32(40), emf.u32(head + 40), emf.u32(bits);
        emf.u32(0), emf.u32(0x00CC0020u);  // colours as they are, copied
        emf.i32(op.c), emf.i32(op.d);
    }
    // A negative height marks the first row as the top one, the order in which the pixels were
    // recorded.
    emf.u32(40), emf.i32(op.e), emf.i32(-op.f);  // rows top-down
    emf.u16(1), emf.u16(32);
    emf.u32(0), emf.u32(bits), emf.u32(0), emf.u32(0), emf.u32(0), emf.u32(0);
    for (uint32_t p : op.pixels) emf.u32(p);  // premultiplied, as recorded
    emf.end();
}

std::vector<uint8_t> emf_of(const Job& job, const std::u16string& description) {
    Emf emf;
    // Only an estimate, to spare repeated growth of the buffer; a larger result still fits, as the
    // vector grows by itself.
    size_t need = 1024;
    for (const Page& page : job.pages)
        for (const Op& op : page.ops) need += 256 + 4 * (op.xy.size() + op.pixels.size()) + 6 * op.text.size();
    emf.reserve(need);
    emf.begin(kEmrHeader);
    // 25 values of four bytes after the type and size make the fixed header of 108 bytes, and the
    // description follows it directly.
    for (int i = 0; i < 25; ++i) emf.u32(0);  // filled at the end
    for (char16_t c : description) emf.u16(c);
    emf.end();
    emf.simple(kEmrSetBkMode, {kTransparent});
    // Alignment 0 takes the given point as the top left of the text, which is how ops store it.
    emf.simple(kEmrSetTextAlign, {0});
    Extent all;
    for (const Page& page : job.pages)
        for (const Op& op : page.ops) {
            switch (op.kind) {
                case OpKind::kText: emf_text(emf, op, all); break;
                case OpKind::kPolyline: emf_polyline(emf, op, all); break;
                case OpKind::kPolygon: emf_polygon(emf, op, all); break;
                case OpKind::kClip: emf_clip(emf, op); break;
                case OpKind::kImage: emf_image(emf, op, all); break;
            }
        }
    // No palette entries, a table offset of 16, and the record's own length of 20 once more as its
    // last field.
    emf.simple(kEmrEof, {0, 16, 20});
    // The header: bounds in pixels, frame and reference device from the page.
    const double w_mm = job.pages.empty() ? 210.0 : job.pages.front().w_mm;
    const double h_mm = job.pages.empty() ? 297.0 : job.pages.front().h_mm;
    const double dpi = std::max(1, job.printer.dpi);
    // With nothing drawn the inside-out start values would end up in the header, so zeros are put
    // instead.
    if (all.empty()) all = Extent{0, 0, 0, 0};
    std::vector<uint8_t>& d = emf.data();
    // Skips type and size, which end() has already filled. The calls below run through the header
    // in order, so none can be dropped or moved. They come after the last record because the total
    // size and the record count are final only then.
    size_t at = 8;
    const auto put = [&](int64_t v) {
        emf.put32(at, static_cast<uint32_t>(v));
        at += 4;
    };
    put(all.l), put(all.t), put(all.r), put(all.b);
    // The frame is in hundredths of a millimetre with its last unit included: 210 mm become 0 to
    // 20999.
    put(0), put(0), put(std::llround(w_mm * 100) - 1), put(std::llround(h_mm * 100) - 1);
    // The signature reads " EMF" in the file's byte order; the version, the length in bytes and
    // the number of records follow.
    put(0x464D4520), put(0x10000), put(static_cast<int64_t>(d.size())), put(emf.records());
    put(static_cast<int64_t>(kHandles));  // handles, reserved
    // The length is in UTF-16 units and takes in any terminators the caller put into the
    // description; none is added here.
    put(static_cast<int64_t>(description.size())), put(108), put(0);
    // The reference device in pixels, then in millimetres, and at the end in micrometres: 210 mm
    // at 600 dpi are 4961 pixels.
    put(std::llround(w_mm / 25.4 * dpi)), put(std::llround(h_mm / 25.4 * dpi));
    put(std::llround(w_mm)), put(std::llround(h_mm));
    put(0), put(0), put(0);
    put(std::llround(w_mm * 1000)), put(std::llround(h_mm * 1000));
    return d;
}

}  // namespace

// The file is read anew on each call, so a change to it counts from the next call. Printers keep
// the order of the file, and a file that can't be opened gives an empty list.
std::vector<Printer> printers() {
    std::vector<Printer> list;
    const std::string file = settings_file();
    if (file.empty()) return list;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            Printer p;
            p.name = utf8_to_cp850(trim(line.substr(1, line.size() - 2)));
            list.push_back(p);
            continue;
        }
        // Settings before the first section belong to no printer and are passed over.
        if (list.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Split at the first equals sign, so a value may contain more of them. Keys are compared
        // exactly, in lower case.
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        Printer& p = list.back();
        if (key == "folder") {
            p.folder = value;
        } else if (key == "lp") {
            p.lp_queue = value;
        } else if (key == "dpi") {
            // atoi gives 0 for text that is no number; that falls outside the range, so the
            // default dpi stays.
            const int v = std::atoi(value.c_str());
            if (v >= 72 && v <= 4800) p.dpi = v;
        } else if (key == "paper") {
            pair_of(value, p.paper_w_mm, p.paper_h_mm);
        } else if (key == "offset") {
            pair_of(value, p.offset_x_mm, p.offset_y_mm);
        } else if (key == "minextent") {
            pair_of(value, p.min_w_mm, p.min_h_mm);
        } else if (key == "maxextent") {
            pair_of(value, p.max_w_mm, p.max_h_mm);
        }
    }
    return list;
}

// If two sections share a name the first one wins. `out` is left alone when none matches.
bool printer_find(std::string_view name, Printer& out) {
    for (const Printer& p : printers())
        if (same_name(p.name, name)) {
            out = p;
            return true;
        }
    return false;
}

// Nothing is opened or checked here; where the output goes is settled in job_close. `copies` is
// limited to 1 to 999 and is passed on to the spooler only.
int32_t job_open(const Printer& printer, std::string_view file, std::string_view title, int32_t copies) {
    auto j = std::make_unique<Job>();
    j->printer = printer;
    j->file = std::string(file);
    j->title = std::string(title);
    j->copies = std::clamp(copies, 1, 999);
    const int32_t handle = g_next++;
    jobs()[handle] = std::move(j);
    return handle;
}

int32_t page_begin(int32_t job, double w_mm, double h_mm) {
    Job* j = find(job);
    if (j == nullptr) return kNoDevice;
    Page p;
    // A size that is not finite or not above 1 mm is replaced by the printer's paper, each
    // direction by itself. NaN fails the comparison and so takes the same way.
    p.w_mm = w_mm > 1.0 && std::isfinite(w_mm) ? w_mm : j->printer.paper_w_mm;
    p.h_mm = h_mm > 1.0 && std::isfinite(h_mm) ? h_mm : j->printer.paper_h_mm;
    // A page still open is simply followed by the new one and keeps its ops; from here on calls go
    // to the new page.
    j->pages.push_back(std::move(p));
    j->page_open = true;
    return 0;
}

int32_t page_end(int32_t job) {
    Job* j = find(job);
    if (j == nullptr || !j->page_open) return kNoDevice;
    j->page_open = false;
    return 0;
}

namespace {
// A text run at (x, y) in cells of the given height and width.
int32_t push_text(int32_t job, Op op, int32_t x, int32_t y, int32_t height, int32_t cell_width, Rgb colour) {
    // The cell sizes are stored unchecked; draw_texts and emf_text leave out runs whose height is
    // not positive.
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    op.kind = OpKind::kText;
    op.a = x;
    op.b = y;
    op.c = height;
    op.d = cell_width;
    op.colour = colour;
    p->ops.push_back(std::move(op));
    return 0;
}
}  // namespace

int32_t text(int32_t job, int32_t x, int32_t y, std::string_view cp850, int32_t height, int32_t cell_width,
             Rgb colour) {
    Op op;
    op.text = std::string(cp850);
    return push_text(job, std::move(op), x, y, height, cell_width, colour);
}

int32_t text_unicode(int32_t job, int32_t x, int32_t y, std::u32string_view chars, int32_t height, int32_t cell_width,
                     Rgb colour) {
    Op op;
    // An empty run is harmless: `wide` being empty, the readers turn to `text`, which is empty
    // too.
    op.wide = std::u32string(chars);
    return push_text(job, std::move(op), x, y, height, cell_width, colour);
}

int32_t polyline(int32_t job, const std::vector<int32_t>& xy, int32_t width, Rgb colour, int cap, int join) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    Op op;
    op.kind = OpKind::kPolyline;
    op.xy = xy;
    op.a = width;
    op.b = cap;
    op.c = join;
    op.colour = colour;
    p->ops.push_back(std::move(op));
    return 0;
}

int32_t polygon(int32_t job, const std::vector<int32_t>& xy, Rgb colour) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    Op op;
    op.kind = OpKind::kPolygon;
    op.xy = xy;
    op.colour = colour;
    p->ops.push_back(std::move(op));
    return 0;
}

// An empty list of points lifts the clip again.
int32_t clip(int32_t job, const std::vector<int32_t>& xy) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    Op op;
    op.kind = OpKind::kClip;
    op.xy = xy;
    p->ops.push_back(std::move(op));
    return 0;
}

int32_t image(int32_t job, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixel_w, int32_t pixel_h,
              const std::vector<uint32_t>& pixels, Stretch stretch) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    // draw_image and averaged() read pixel_w * pixel_h values without checking, so the count is
    // ensured here, in 64 bits as the product can pass 32.
    if (pixel_w <= 0 || pixel_h <= 0 || static_cast<int64_t>(pixel_w) * pixel_h > static_cast<int64_t>(pixels.size()))
        return kNoPdf;
    Op op;
    op.kind = OpKind::kImage;
    op.a = x;
    op.b = y;
    op.c = w;
    op.d = h;
    op.e = pixel_w;
    op.f = pixel_h;
    op.stretch = stretch;
    op.pixels = pixels;
    p->ops.push_back(std::move(op));
    return 0;
}

// Draws the last page, whether ended or not, at one image pixel per recorded pixel; what lies
// beyond w x h is cut off. On failure `out` is not touched.
int32_t page_pixels(int32_t job, int32_t w, int32_t h, Rgb background, std::vector<uint32_t>& out) {
    Job* j = find(job);
    if (j == nullptr || j->pages.empty() || w <= 0 || h <= 0) return kNoDevice;
    // In RGB24 the top byte of each pixel is unused, so callers must not take it for alpha.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return kNoPdf;
    }
    cairo_t* cr = cairo_create(img);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Without smoothing a pixel is in or out: arcs of round caps and joins
    // need no finer steps than a quarter pixel.
    cairo_set_tolerance(cr, 0.25);
    set_colour(cr, background);
    cairo_paint(cr);
    draw_page(cr, j->pages.back(), 1.0);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t row = 0; row < h; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
        std::copy_n(src, w, out.begin() + static_cast<ptrdiff_t>(row) * w);
    }
    cairo_surface_destroy(img);
    // The ops are used up by this call: a later page_pixels or the closing of the job sees only
    // what is recorded from here on, and a clip has to be set again.
    j->pages.back().ops.clear();
    return 0;
}

int32_t job_close(int32_t job) {
    auto it = jobs().find(job);
    if (it == jobs().end()) return kNoDevice;
    // The job leaves the table before any work is done, so the handle is dead whatever the outcome
    // and the job is freed on each return below.
    std::unique_ptr<Job> j = std::move(it->second);
    jobs().erase(it);
    g_last_pages = static_cast<int32_t>(j->pages.size());
    // Pages and texts are noted before the output is tried, so they describe the job even if
    // writing fails.
    g_last_texts.clear();
    for (const Page& page : j->pages)
        for (const Op& op : page.ops)
            if (op.kind == OpKind::kText) g_last_texts.push_back(op.text);

    // A file name given for the job wins over the printer's queue, and the queue wins over its
    // folder; with none of them there is no place to write.
    const bool spool = j->file.empty() && !j->printer.lp_queue.empty();
    std::string target;
    if (!j->file.empty())
        target = j->file;
    else if (spool)
        target = to_host_path(temp_dir()) + "/VELKLP.PDF";
    else if (!j->printer.folder.empty())
        target = next_name(j->printer.folder);
    else
        return kWriteFailed;

    std::string temp;
    // The temporary file is made in the target's own folder, so the rename at the end stays within
    // one file system. For a spooled job only the folder part of `target` is used.
    const int32_t handle = temp_file(to_system_path(folder_of(target)), "VPDF", temp);
    if (handle <= 0) return kWriteFailed;
    const bool ok = write_pdf(*j, handle);
    // The file is closed even if drawing failed, and a failed close counts as a failure, since the
    // system may report a late write error there.
    const bool closed = file_close(handle) == 0;
    if (!ok || !closed) {
        (void)file_delete(temp);  // best effort: the failure is the answer
        return ok ? kWriteFailed : kNoPdf;
    }
    // The title is already CP850, so the queue and the path are converted to match and all
    // arguments share one encoding.
    if (spool) {
        // The spooler reads the finished file; it is ours to delete afterwards.
        std::vector<std::string> argv = {
            "lp", "-d",     utf8_to_cp850(j->printer.lp_queue), "-n", std::to_string(j->copies),
            "-t", j->title, utf8_to_cp850(to_host_path(temp))};
        int32_t code = 0;
        const int32_t r = process_start(argv, true, &code);
        (void)file_delete(temp);  // the spooler has taken its copy (or failed, which is answered)
        // Starting the program and its own result code must both be good.
        return r == 0 && code == 0 ? 0 : kSpoolFailed;
    }
    // Only here does the target's name come into use, so a reader never sees a half-written
    // document under it.
    if (file_replace(temp, to_system_path(target)) != 0) {
        (void)file_delete(temp);  // best effort: the target stays as it was, the failure is answered
        return kWriteFailed;
    }
    g_last_output = target;
    return 0;
}

// The handle stays the caller's: it is written to but not closed here. As in job_close, the job is
// gone whether or not the write succeeds.
int32_t job_close_emf(int32_t job, int32_t handle, std::u16string_view description) {
    auto it = jobs().find(job);
    if (it == jobs().end()) return kNoDevice;
    const std::unique_ptr<Job> j = std::move(it->second);
    jobs().erase(it);
    g_last_pages = static_cast<int32_t>(j->pages.size());
    const std::vector<uint8_t> data = emf_of(*j, std::u16string(description));
    // file_write takes a 32-bit length, which a larger picture would overflow.
    if (data.size() > UINT32_MAX) return kWriteFailed;
    return file_write(handle, data.data(), static_cast<uint32_t>(data.size())) == static_cast<int64_t>(data.size())
               ? 0
               : kWriteFailed;
}

// Drops the recorded pages without output; an unknown handle does nothing.
void job_abort(int32_t job) { jobs().erase(job); }

int32_t job_pages(int32_t job) {
    Job* j = find(job);
    return j == nullptr ? kNoDevice : static_cast<int32_t>(j->pages.size());
}

// Counts the ops of the last page, also after page_end; page_pixels sets the count back to zero.
int32_t page_calls(int32_t job) {
    Job* j = find(job);
    return j == nullptr || j->pages.empty() ? kNoDevice : static_cast<int32_t>(j->pages.back().ops.size());
}

std::string last_output() { return g_last_output; }
int32_t last_pages() { return g_last_pages; }
std::vector<std::string> last_texts() { return g_last_texts; }

// Open jobs are dropped without output, and their handles are answered with kNoDevice afterwards.
void print_reset() {
    jobs().clear();
    g_last_output.clear();
    g_last_pages = 0;
    g_last_texts.clear();
}

}  // namespace plat::print
