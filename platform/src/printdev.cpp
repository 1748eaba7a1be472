// The print device. A job records its pages as drawing calls; nothing is
// drawn until the job ends, so a job that fails or is dropped leaves no file.
// At the end the pages are drawn with Cairo's PDF surface into a new file in
// the target folder, which is renamed into place only when every byte was
// written; a spooler printer gets that file through `lp` and it is deleted.
#include "platform/printdev.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "platform/cp850.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace plat::print {
namespace {

enum class OpKind { kText, kPolyline, kPolygon, kClip, kImage };

struct Op {
    OpKind kind = OpKind::kText;
    std::vector<int32_t> xy;
    std::string text;
    std::u32string wide;                 // text given as code points
    int32_t a = 0, b = 0, c = 0, d = 0;  // text: x, y, height, cell; polyline: width, cap, join
    int32_t e = 0, f = 0;                // image: pixel width and height
    Rgb colour;
    std::vector<uint32_t> pixels;
};

struct Page {
    double w_mm = 0, h_mm = 0;
    std::vector<Op> ops;
};

struct Job {
    Printer printer;
    std::string file;
    std::string title;
    int32_t copies = 1;
    std::vector<Page> pages;
    bool page_open = false;
};

std::map<int32_t, std::unique_ptr<Job>>& jobs() {
    static std::map<int32_t, std::unique_ptr<Job>> j;
    return j;
}
int32_t g_next = 1;
std::string g_last_output;
int32_t g_last_pages = 0;
std::vector<std::string> g_last_texts;

Job* find(int32_t job) {
    auto it = jobs().find(job);
    return it == jobs().end() ? nullptr : it->second.get();
}

Page* open_page(int32_t job) {
    Job* j = find(job);
    if (j == nullptr || !j->page_open || j->pages.empty()) return nullptr;
    return &j->pages.back();
}

std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cp850_upper(static_cast<uint8_t>(a[i])) != cp850_upper(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

void pair_of(const std::string& v, double& a, double& b) {
    double x = 0, y = 0;
    if (std::sscanf(v.c_str(), "%lfx%lf", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0) {
        a = x;
        b = y;
    }
}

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
    std::call_once(once, [] {
        const std::string folder = font_folder();
        if (folder.empty() || FT_Init_FreeType(&lib) != 0) return;
        if (FT_New_Face(lib, (folder + "/DejaVuSansMono.ttf").c_str(), 0, &face) != 0) return;
        cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    });
    *out = face;
    return cface;
}

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void path_of(cairo_t* cr, const std::vector<int32_t>& xy) {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            cairo_move_to(cr, xy[i], xy[i + 1]);
        else
            cairo_line_to(cr, xy[i], xy[i + 1]);
    }
}

void draw_text(cairo_t* cr, const Op& op) {
    FT_Face face = nullptr;
    cairo_font_face_t* cface = mono_face(&face);
    if (cface == nullptr || op.c <= 0) return;
    // The face's advance is 0.602 em: the glyphs are stretched to the cell.
    const double em = op.c * 0.85;
    const double advance = face->max_advance_width > 0 && face->units_per_EM > 0
                               ? static_cast<double>(face->max_advance_width) / face->units_per_EM
                               : 0.602;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, op.d > 0 ? op.d / advance : em, em);
    cairo_set_font_face(cr, cface);
    cairo_set_font_matrix(cr, &m);
    const size_t n = op.wide.empty() ? op.text.size() : op.wide.size();
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(n);
    const double baseline = op.b + op.c * 0.78;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = op.wide.empty() ? cp850_to_unicode(static_cast<uint8_t>(op.text[i])) : op.wide[i];
        if (cp <= 0x20) continue;
        cairo_glyph_t g;
        g.index = FT_Get_Char_Index(face, cp);
        g.x = op.a + static_cast<double>(i) * op.d;
        g.y = baseline;
        glyphs.push_back(g);
    }
    set_colour(cr, op.colour);
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

void draw_image(cairo_t* cr, const Op& op) {
    if (op.e <= 0 || op.f <= 0 || op.c == 0 || op.d == 0) return;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, op.e, op.f);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int32_t row = 0; row < op.f; ++row) {
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
        std::copy_n(op.pixels.begin() + static_cast<ptrdiff_t>(row) * op.e, op.e, dst);
    }
    cairo_surface_mark_dirty(img);
    cairo_save(cr);
    cairo_translate(cr, op.a, op.b);
    cairo_scale(cr, static_cast<double>(op.c) / op.e, static_cast<double>(op.d) / op.f);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
}

void draw_page(cairo_t* cr, const Page& page, double scale) {
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    for (const Op& op : page.ops) {
        switch (op.kind) {
            case OpKind::kText: draw_text(cr, op); break;
            case OpKind::kPolyline:
                path_of(cr, op.xy);
                if (op.xy.size() == 2) cairo_line_to(cr, op.xy[0], op.xy[1]);
                cairo_set_line_width(cr, std::max(1, op.a));
                cairo_set_line_cap(
                    cr, op.b == 1 ? CAIRO_LINE_CAP_BUTT : (op.b == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND));
                cairo_set_line_join(cr, op.c == 1 ? CAIRO_LINE_JOIN_BEVEL
                                                  : (op.c == 2 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND));
                set_colour(cr, op.colour);
                cairo_stroke(cr);
                break;
            case OpKind::kPolygon:
                path_of(cr, op.xy);
                cairo_close_path(cr);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                set_colour(cr, op.colour);
                cairo_fill(cr);
                break;
            case OpKind::kClip:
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
    }
    cairo_restore(cr);
    cairo_reset_clip(cr);
}

struct Sink {
    int32_t handle = 0;
    bool failed = false;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<Sink*>(closure);
    if (s->failed) return CAIRO_STATUS_WRITE_ERROR;
    if (file_write(s->handle, data, length) != static_cast<int64_t>(length)) {
        s->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

constexpr double kPointsPerMm = 72.0 / 25.4;

// Draws the job into the open file; true when every byte was written.
bool write_pdf(const Job& job, int32_t handle) {
    Sink sink{handle, false};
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
    const double scale = 72.0 / std::max(1, job.printer.dpi);
    for (const Page& page : job.pages) {
        cairo_pdf_surface_set_size(surface, page.w_mm * kPointsPerMm, page.h_mm * kPointsPerMm);
        draw_page(cr, page, scale);
        cairo_show_page(cr);
    }
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok && finished && !sink.failed;
}

// The first free "DRUCKnnnn.PDF" of the folder.
std::string next_name(const std::string& folder) {
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/DRUCK%04d.PDF", n);
        std::ifstream probe(folder + name);
        if (!probe) return folder + name;
    }
    return folder + "/DRUCK.PDF";
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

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
        if (list.empty()) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        Printer& p = list.back();
        if (key == "folder") {
            p.folder = value;
        } else if (key == "lp") {
            p.lp_queue = value;
        } else if (key == "dpi") {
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

bool printer_find(std::string_view name, Printer& out) {
    for (const Printer& p : printers())
        if (same_name(p.name, name)) {
            out = p;
            return true;
        }
    return false;
}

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
    p.w_mm = w_mm > 1.0 && std::isfinite(w_mm) ? w_mm : j->printer.paper_w_mm;
    p.h_mm = h_mm > 1.0 && std::isfinite(h_mm) ? h_mm : j->printer.paper_h_mm;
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

int32_t text(int32_t job, int32_t x, int32_t y, std::string_view cp850, int32_t height, int32_t cell_width,
             Rgb colour) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    Op op;
    op.kind = OpKind::kText;
    op.text = std::string(cp850);
    op.a = x;
    op.b = y;
    op.c = height;
    op.d = cell_width;
    op.colour = colour;
    p->ops.push_back(std::move(op));
    return 0;
}

int32_t text_unicode(int32_t job, int32_t x, int32_t y, std::u32string_view chars, int32_t height, int32_t cell_width,
                     Rgb colour) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
    Op op;
    op.kind = OpKind::kText;
    op.wide = std::u32string(chars);
    op.a = x;
    op.b = y;
    op.c = height;
    op.d = cell_width;
    op.colour = colour;
    p->ops.push_back(std::move(op));
    return 0;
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
              const std::vector<uint32_t>& pixels) {
    Page* p = open_page(job);
    if (p == nullptr) return kNoDevice;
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
    op.pixels = pixels;
    p->ops.push_back(std::move(op));
    return 0;
}

int32_t page_pixels(int32_t job, int32_t w, int32_t h, Rgb background, std::vector<uint32_t>& out) {
    Job* j = find(job);
    if (j == nullptr || j->pages.empty() || w <= 0 || h <= 0) return kNoDevice;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return kNoPdf;
    }
    cairo_t* cr = cairo_create(img);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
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
    j->pages.back().ops.clear();
    return 0;
}

int32_t job_close(int32_t job) {
    auto it = jobs().find(job);
    if (it == jobs().end()) return kNoDevice;
    std::unique_ptr<Job> j = std::move(it->second);
    jobs().erase(it);
    g_last_pages = static_cast<int32_t>(j->pages.size());
    g_last_texts.clear();
    for (const Page& page : j->pages)
        for (const Op& op : page.ops)
            if (op.kind == OpKind::kText) g_last_texts.push_back(op.text);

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
    const int32_t handle = temp_file(to_system_path(folder_of(target)), "VPDF", temp);
    if (handle <= 0) return kWriteFailed;
    const bool ok = write_pdf(*j, handle);
    const bool closed = file_close(handle) == 0;
    if (!ok || !closed) {
        file_delete(temp);
        return ok ? kWriteFailed : kNoPdf;
    }
    if (spool) {
        // The spooler reads the finished file; it is ours to delete afterwards.
        std::vector<std::string> argv = {
            "lp", "-d",     utf8_to_cp850(j->printer.lp_queue), "-n", std::to_string(j->copies),
            "-t", j->title, utf8_to_cp850(to_host_path(temp))};
        int32_t code = 0;
        const int32_t r = process_start(argv, true, &code);
        file_delete(temp);
        return r == 0 && code == 0 ? 0 : kSpoolFailed;
    }
    if (file_replace(temp, to_system_path(target)) != 0) {
        file_delete(temp);
        return kWriteFailed;
    }
    g_last_output = target;
    return 0;
}

void job_abort(int32_t job) { jobs().erase(job); }

int32_t job_pages(int32_t job) {
    Job* j = find(job);
    return j == nullptr ? kNoDevice : static_cast<int32_t>(j->pages.size());
}

int32_t page_calls(int32_t job) {
    Job* j = find(job);
    return j == nullptr || j->pages.empty() ? kNoDevice : static_cast<int32_t>(j->pages.back().ops.size());
}

std::string last_output() { return g_last_output; }
int32_t last_pages() { return g_last_pages; }
std::vector<std::string> last_texts() { return g_last_texts; }

void print_reset() {
    jobs().clear();
    g_last_output.clear();
    g_last_pages = 0;
    g_last_texts.clear();
}

}  // namespace plat::print
