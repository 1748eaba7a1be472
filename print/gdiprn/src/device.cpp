// The print job on a profile's printer and the output of list text. The
// printer is the platform's print device: a job records its pages and
// becomes one PDF when it ends. Device pixels are those of the printer's
// resolution, with the origin at the top left of the printable area.
// A job that fails after the printer was opened closes it again, so that no
// half-started job is left behind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "gdiprn/device.h"
#include "gdiprn_internal.h"
#include "platform/msgbox.h"
#include "runtime/fmtio.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace gdiprn {
using velk::get_f32;
using velk::get_i16;
using velk::get_i32;
using velk::get_le32;
namespace {

constexpr int16_t kTxtMaxZero = 6338;
constexpr int16_t kHelpMaxZero = 6339;
constexpr int16_t kTxtNoUserPaper = 6314;
constexpr int16_t kHelpNoUserPaper = 6337;
constexpr int16_t kTxtTooWide = 6313;
constexpr int16_t kHelpTooWide = 6336;
constexpr int16_t kTxtSettingsInvalid = 6317;
constexpr int16_t kHelpSettingsInvalid = 6340;
constexpr int16_t kTxtCannotOpen = 6298;
constexpr int16_t kHelpCannotOpen = 6327;
constexpr int16_t kTxtPaperFailed = 6319;
constexpr int16_t kHelpPaperFailed = 6341;

constexpr int16_t kTrcHead = 22320;
constexpr int16_t kTrcDashes = 22321;
constexpr int16_t kTrcStart = 22322;
constexpr int16_t kTrcNoProfile = 22323;
constexpr int16_t kTrcPaperLength = 22324;
constexpr int16_t kTrcPaperWidth = 22325;
constexpr int16_t kTrcPageTooSmall = 22326;
constexpr int16_t kTrcResolutionX = 22327;
constexpr int16_t kTrcResolutionY = 22328;
constexpr int16_t kTrcNotStarted = 22329;
constexpr int16_t kTxtDeviceBoxes = 22312;
constexpr int16_t kTrcEnd = 22330;
constexpr int16_t kTrcFont = 22331;
constexpr int16_t kTrcDefaultProfile = 22332;
constexpr int16_t kTrcPdfFailed = 22333;
constexpr int16_t kTrcBadMix = 22339;

constexpr int16_t kGeneral = 1;
constexpr int16_t kRecLastDrawing = 1212;
constexpr int16_t kRecLastList = 1213;
constexpr int16_t kPlatformNt = 200;

Device g_device;
std::vector<int16_t> g_messages;

double printable_w_mm() {
    const Device& d = g_device;
    return std::max(1.0, d.paper_w_mm - 2 * d.printer.offset_x_mm);
}
double printable_h_mm() {
    const Device& d = g_device;
    return std::max(1.0, d.paper_h_mm - 2 * d.printer.offset_y_mm);
}

int32_t margin_px(float mm) {
    return static_cast<int32_t>(g_device.printer.dpi / 2.54 / 10.0 * static_cast<double>(mm));
}

int16_t page_start() {
    Device& d = g_device;
    if (d.job <= 0) return kCannotOpen;
    // recorded into the open job's page: the job's close answers whether its PDF was made
    (void)plat::print::page_begin(d.job, printable_w_mm(), printable_h_mm());
    d.mix = d.job_mix;
    d.page_open = true;
    return 0;
}

int16_t page_end() {
    Device& d = g_device;
    if (!d.printer_open) {
        device_box(kBoxNoPrinterContext);
        return kNoContext;
    }
    if (!d.page_open) return kJobRefused;
    const int16_t written = d.print_mode == -3 ? bitmap_page_end() : int16_t{0};
    // recorded into the open job's page: the job's close answers whether its PDF was made
    (void)plat::print::page_end(d.job);
    d.page_open = false;
    return written;
}

std::string fixed(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The user-defined paper for a drawing, in tenths of a millimetre (step 5
// of the job start); the offsets in centimetres.
struct Paper {
    int32_t length = 0, width = 0;
};

Paper paper_for(double w_cm, double l_cm, double off_w_cm, double off_l_cm, bool clamp) {
    const auto min_l = static_cast<int32_t>(g_device.printer.min_h_mm * 10);
    const auto min_w = static_cast<int32_t>(g_device.printer.min_w_mm * 10);
    Paper p;
    p.length = static_cast<int32_t>(l_cm * 100 + off_l_cm * 200 + 20);
    p.width = static_cast<int32_t>(w_cm * 100 + off_w_cm * 200 + 20);
    if (clamp) {
        p.length = std::max(p.length, min_l + 100);
        p.width = std::max(p.width, min_w + 100);
    }
    return p;
}

// The page the device makes for a user paper: the length is cut to the
// printer's longest paper.
void make_page(const Paper& p) {
    Device& d = g_device;
    const double max_l = d.printer.max_h_mm * 10;
    d.paper_w_mm = p.width / 10.0;
    d.paper_h_mm = (max_l > 0 ? std::min<double>(p.length, max_l) : p.length) / 10.0;
}

bool page_too_small(double w_cm, double l_cm) {
    const double horz = printable_w_mm(), vert = printable_h_mm();
    trace_line(kTrcPageTooSmall, " " + fixed((w_cm + 0.1) * 10) + " " + fixed((l_cm + 0.1) * 10) + " / " + fixed(horz) +
                                     " " + fixed(vert));
    return horz < (w_cm + 0.1) * 10 || vert < (l_cm + 0.1) * 10;
}

// The user paper is wider than the driver's widest: both widths in
// centimetres (the paper's are tenths of a millimetre).
void too_wide(int32_t width, int32_t max_width) {
    message_values(0, kTxtTooWide, {width / 100.0, max_width / 100.0}, kHelpTooWide);
}

int16_t open_failure(int16_t code) {
    if (code == kSettingsSizeChanged)
        message(0, kTxtSettingsInvalid, {}, kHelpSettingsInvalid);
    else
        message(0, kTxtCannotOpen, {}, kHelpCannotOpen);
    return kCannotOpen;
}

void free_settings(uint8_t* rec) {
    const velk::addr32_t at = get_le32(rec + kProfileSettingsAddress);
    if (at != 0) HEAP_FREE(at);
    velk::put_le32(rec + kProfileSettingsAddress, 0);
}

// A paper that cannot be made: the printer is closed again.
int16_t fail_after_open(uint8_t* rec, int16_t code) {
    DRU_CLOSEPROF();
    free_settings(rec);
    g_device.profile_settings = 0;
    return code;
}

// A document that could not start: the printer stays open (the job is
// running without a document), and `DRU_END` reports it.
// The mix mode of the request (step 9 of the job start), on the output
// context at once and again on every page.
void choose_mix(const uint8_t* request) {
    Device& d = g_device;
    const uint8_t m = request[kRequestMix];
    if (m > 7) trace_line(kTrcBadMix);
    d.job_mix = m > 7 ? uint8_t{0} : m;
    d.mix = d.job_mix;
}

int16_t fail_without_document(int16_t code) {
    if (g_device.job > 0) plat::print::job_abort(g_device.job);
    g_device.job = 0;
    return code;
}

}  // namespace

Device& state() { return g_device; }

BorrowedDevice::BorrowedDevice() : saved_(g_device) {
    g_device.job = 0;
    g_device.printer_open = false;
    g_device.page_open = false;
    g_device.profile_settings = 0;
}

BorrowedDevice::~BorrowedDevice() { g_device = std::move(saved_); }
int16_t platform_code() { return kPlatformNt; }

std::string text_line(int16_t n) {
    char field[512];
    int16_t length = 0;
    const int16_t size = sizeof field;
    PTZEIL(n, field, sizeof field, size, length);
    std::string s(field, static_cast<size_t>(std::max<int16_t>(length, 0)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const std::vector<int16_t>& messages_shown() { return g_messages; }

int16_t message(int16_t kind, int16_t number, std::string_view insert, int16_t help) {
    g_messages.push_back(number);
    const std::string text(insert);
    const auto length = static_cast<int16_t>(text.size());
    const int16_t position = 0, object = 0;
    return MLD_ALLG(kind, position, number, text.data(), length, length, help, object);
}

void device_box(DeviceBox box) {
    // Text 22312: caption and text of each box in turn.
    const std::vector<std::string> lines = velk::texts::lines(kTxtDeviceBoxes);
    const auto at = static_cast<size_t>(box) * 2;
    plat::message_box(at < lines.size() ? lines[at] : std::string(),
                      at + 1 < lines.size() ? lines[at + 1] : std::string());
}

int16_t ask(int16_t number, int16_t help) { return message(velk::msgbox::kKindQuestion, number, {}, help); }

int16_t message_values(int16_t kind, int16_t number, std::initializer_list<double> values, int16_t help) {
    if (PTV_EIN(number) < 0) return message(kind, number, {}, help);
    g_messages.push_back(number);
    for (const double v : values) PTVR8(v);
    const int16_t prepared = 0, position = 0, object = 0, none = 0;
    return MLD_ALLG(kind, position, prepared, "", 0, none, help, object);
}

}  // namespace gdiprn

using gdiprn::Device;
using gdiprn::g_device;

VELK_EXPORT int16_t DRU_SETCOPIES(const int16_t& operation, const int16_t& count) {
    switch (operation) {
        case 1: g_device.copies = count; return g_device.copies;
        case 0: return g_device.copies;
        case -1: g_device.copies = 1; return g_device.copies;
        default: return gdiprn::kBadOperation;
    }
}

VELK_EXPORT int16_t DRU_JOBRUNNING() { return g_device.printer_open ? int16_t{1} : int16_t{0}; }

// -1: memory refused, the line not written.
VELK_EXPORT int16_t DRU_PROT99(const char* text, int32_t text_len, int32_t length) try {
    auto n = static_cast<size_t>(std::clamp<int32_t>(std::min(text_len, length), 0, 4096));
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(std::string_view(text, n))});
    return 0;
} catch (const std::bad_alloc&) {
    return -1;
}

namespace {
int16_t start_job(int16_t output_mode, const void* request, const char* document, int32_t document_len);
}

// Memory refused while a job starts answers -2800 with no job left running:
// the printer closed, a drawing file begun dropped, the settings freed.
VELK_EXPORT int16_t DRU_INI(const int16_t& output_mode, const void* request, const char* document,
                            int32_t document_len) {
    using namespace gdiprn;
    try {
        return start_job(output_mode, request, document, document_len);
    } catch (const std::bad_alloc&) {
        Device& d = g_device;
        DRU_FONT(kFontRelease, int16_t{0}, int16_t{0});
        graphics_reset();
        DRU_CLOSEPROF();
        if (d.profile_settings != 0) HEAP_FREE(d.profile_settings);
        d.profile_settings = 0;
        d.page_open = false;
        trace_line(kTrcNoMemory);
        return kNoMemory;
    }
}

namespace {
int16_t start_job(int16_t output_mode, const void* request, const char* document, int32_t document_len) {
    using namespace gdiprn;
    Device& d = g_device;
    const auto* req = static_cast<const uint8_t*>(request);
    trace_line(kTrcHead);
    trace_line(kTrcDashes);
    trace_line(kTrcStart);
    graphics_job_start();
    d.lost = false;
    d.print_mode = get_i16(req);
    d.paper_from_drawing = false;
    d.rotation = get_i32(req + kRequestRotation) != 0;
    d.pen_scaling = get_i32(req + kRequestPenScaling) != 0;
    const std::string doc = document == nullptr || document_len <= 0
                                ? std::string("VELK")
                                : std::string(document, strnlen(document, static_cast<size_t>(document_len)));
    if (d.print_mode == -2) {
        if (metafile_open(req, doc) != 0) return kCannotOpen;
        choose_mix(req);
        if (output_mode == 0) pens_from_request(req);
        trace_line(kTrcEnd);
        d.output_mode = output_mode;
        return 0;
    }
    if (d.print_mode == -3) {
        if (bitmap_open(req) != 0) return kCannotOpen;
        choose_mix(req);
        if (output_mode == 0) pens_from_request(req);
        trace_line(kTrcEnd);
        d.output_mode = output_mode;
        return 0;
    }
    if (d.print_mode < 1) return kNoNumber;

    d.copies = std::max<int16_t>(1, get_i16(req + kRequestCopies));
    uint8_t rec[kProfileSize] = {};
    if (DRU_GETTYP(d.print_mode, rec) != 0) {
        trace_line(kTrcNoProfile);
        return kNoNumber;
    }
    // The printer named by the profile decides the paper for a drawing.
    const char* printer = reinterpret_cast<const char*>(rec + kProfilePrinter);
    plat::print::Printer dev;
    const bool known = plat::print::printer_find(std::string(printer, strnlen(printer, 260)), dev);
    d.printer = dev;
    d.paper_w_mm = dev.paper_w_mm;
    d.paper_h_mm = dev.paper_h_mm;

    const float w_cm = std::fabs(get_f32(req + kRequestPaperWidth));
    const float l_cm = std::fabs(get_f32(req + kRequestPaperLength));
    const double off_x = dev.offset_x_mm / 10.0, off_y = dev.offset_y_mm / 10.0;
    const auto max_w = static_cast<int32_t>(dev.max_w_mm * 10);
    if (known && w_cm != 0.0f && l_cm != 0.0f) {
        const auto max_l = static_cast<int32_t>(dev.max_h_mm * 10);
        Paper p;
        if (max_l == 0 || max_w == 0) {
            if (!velk::msgbox::said_yes(ask(kTxtMaxZero, kHelpMaxZero))) {
                free_settings(rec);
                return kJobRefused;
            }
            p = paper_for(w_cm, l_cm, off_x, off_y, false);
        } else {
            p = paper_for(w_cm, l_cm, off_x, off_y, true);
            if (p.width > max_w) {
                too_wide(p.width, max_w);
                free_settings(rec);
                return kJobRefused;
            }
        }
        make_page(p);
        d.paper_from_drawing = true;
    }

    const int16_t opened = DRU_OPENPROF(rec);
    if (opened != 0) {
        free_settings(rec);
        return open_failure(opened);
    }
    d.printer = dev;
    d.profile_settings = get_le32(rec + kProfileSettingsAddress);

    if (d.paper_from_drawing) {
        trace_line(kTrcPaperLength, fixed(l_cm));
        trace_line(kTrcPaperWidth, fixed(w_cm));
        if (page_too_small(w_cm, l_cm)) {
            // One more try with the offsets swapped.
            DRU_CLOSEPROF();
            const Paper p = paper_for(w_cm, l_cm, off_y, off_x, max_w > 0);
            if (max_w >= 1 && p.width > max_w) {
                too_wide(p.width, max_w);
                free_settings(rec);
                return kJobRefused;
            }
            make_page(p);
            const int16_t again = DRU_OPENPROF(rec);
            if (again != 0) {
                free_settings(rec);
                return open_failure(again);
            }
            if (page_too_small(w_cm, l_cm)) {
                message(0, kTxtPaperFailed, {}, kHelpPaperFailed);
                return fail_after_open(rec, kCannotOpen);
            }
        }
    }
    trace_line(kTrcResolutionX, fixed(DRU_DEVPAR(int16_t{1})));
    trace_line(kTrcResolutionY, fixed(DRU_DEVPAR(int16_t{2})));
    choose_mix(req);

    // The document: to the file named in the request (its 14 bytes, not
    // beyond) when print-to-file is asked, else to the printer.
    const char* file = reinterpret_cast<const char*>(req + kRequestFile);
    const std::string to_file = req[3] != 0 ? std::string(file, strnlen(file, kRequestFileLength)) : std::string();
    if (req[3] != 0 && to_file.empty()) {
        trace_line(kTrcNotStarted, " 0");
        return fail_without_document(kJobRefused);
    }
    d.job = plat::print::job_open(d.printer, to_file, doc, d.copies);
    d.page_open = false;

    if (output_mode != 0 && DRU_FONT(kFontCreate, int16_t{1}, d.print_mode) < 0)
        return fail_without_document(kJobRefused);
    if (output_mode == 0) pens_from_request(req);

    char name[41] = {};
    if (DRU_PROFNAME(d.print_mode, name, 40) == 1) {
        const auto n = static_cast<int16_t>(strnlen(name, 40) + 1);
        if (CNFSHR(kGeneral, output_mode != 0 ? kRecLastList : kRecLastDrawing, name, n) < 0)
            trace_line(kTrcDefaultProfile);
    }
    trace_line(kTrcEnd);
    d.output_mode = output_mode;
    return 0;
}

}  // namespace

namespace {
int16_t end_job();
}

// Memory refused while the job ends (its last page, its PDF) answers -1
// with nothing of it left: no output placed, the printer closed.
VELK_EXPORT int16_t DRU_END() {
    using namespace gdiprn;
    try {
        return end_job();
    } catch (const std::bad_alloc&) {
        Device& d = g_device;
        if (d.job > 0) plat::print::job_abort(d.job);
        d.job = 0;
        graphics_reset();
        DRU_CLOSEPROF();
        if (d.profile_settings != 0) HEAP_FREE(d.profile_settings);
        d.profile_settings = 0;
        d.page_open = false;
        d.lost = false;
        d.job_mix = d.mix = 0;
        trace_line(kTrcNoMemory);
        return -1;
    }
}

namespace {
int16_t end_job() {
    using namespace gdiprn;
    Device& d = g_device;
    DRU_FONT(kFontRelease, int16_t{0}, int16_t{0});
    int16_t result = 0;
    // A job that lost a call (memory refused) leaves no output that would
    // stand for it whole, and its end answers that it failed.
    const bool lost = d.lost;
    d.lost = false;
    if (lost) drop_output();
    if (d.printer_open && d.print_mode == -3) {
        if (d.page_open && gdiprn::page_end() != 0) result = -1;
        if (bitmap_close() != 0) result = -1;
        plat::print::job_abort(d.job);
        d.job = 0;
        d.printer_open = false;
    } else if (d.printer_open && d.print_mode == -2) {
        if (d.page_open) gdiprn::page_end();
        if (metafile_close() != 0) result = -1;
        d.printer_open = false;
    } else if (d.printer_open) {
        if (d.page_open) gdiprn::page_end();
        // No document (its start failed) or one that could not be written:
        // -1 at once, and the printer stays open.
        int32_t written = -1;
        if (d.job > 0 && lost)
            plat::print::job_abort(d.job);
        else if (d.job > 0)
            written = plat::print::job_close(d.job);
        d.job = 0;
        d.page_open = false;
        if (written != 0) {
            trace_line(kTrcPdfFailed, " " + std::to_string(written));
            return -1;
        }
        DRU_CLOSEPROF();
    }
    if (d.profile_settings != 0) HEAP_FREE(d.profile_settings);
    d.profile_settings = 0;
    d.page_open = false;
    d.job_mix = d.mix = 0;
    trace_line(kTrcDashes);
    return result;
}
}  // namespace

VELK_EXPORT int16_t DRU_NEWPAGE() {
    Device& d = g_device;
    d.x = gdiprn::margin_px(d.left_margin_mm);
    d.y = gdiprn::margin_px(d.top_margin_mm);
    d.new_page_pending = true;
    return 1;
}

VELK_EXPORT int16_t DRU_RAND() {
    Device& d = g_device;
    d.x = gdiprn::margin_px(d.left_margin_mm);
    if (d.y == 0) d.y = gdiprn::margin_px(d.top_margin_mm);
    return 0;
}

namespace gdiprn {
namespace {

// The single-line box-drawing characters of the list fonts, drawn as lines
// from the cell's centre to the edges they connect.
struct BoxChar {
    uint8_t code;
    bool up, down, left, right;
};
constexpr BoxChar kBoxChars[] = {
    {0xB3, true, true, false, false}, {0xB4, true, true, true, false},  {0xBF, false, true, true, false},
    {0xC0, true, false, false, true}, {0xC1, true, false, true, true},  {0xC2, false, true, true, true},
    {0xC3, true, true, false, true},  {0xC4, false, false, true, true}, {0xC5, true, true, true, true},
    {0xD9, true, false, true, false}, {0xDA, false, true, false, true},
};

// Characters printed with their code page 437 glyphs (fractions, Greek and
// mathematical signs), which the list font's own set lacks.
struct OemGlyph {
    uint8_t code;
    char32_t glyph;
};
constexpr OemGlyph kOemGlyphs[] = {
    {0xAB, U'\u00BD'}, {0xAC, U'\u00BC'}, {0xE0, U'\u03B1'}, {0xE2, U'\u0393'}, {0xE3, U'\u03C0'},
    {0xE4, U'\u03A3'}, {0xE5, U'\u03C3'}, {0xE6, U'\u00B5'}, {0xE7, U'\u03C4'}, {0xE8, U'\u03A6'},
    {0xE9, U'\u0398'}, {0xEA, U'\u03A9'}, {0xEB, U'\u03B4'}, {0xEC, U'\u221E'}, {0xED, U'\u03C6'},
    {0xEE, U'\u03B5'}, {0xF2, U'\u2265'}, {0xF3, U'\u2264'}, {0xF7, U'\u2248'},
};

const BoxChar* box_char(uint8_t c) {
    for (const BoxChar& b : kBoxChars)
        if (b.code == c) return &b;
    return nullptr;
}

char32_t oem_glyph(uint8_t c) {
    for (const OemGlyph& o : kOemGlyphs)
        if (o.code == c) return o.glyph;
    return 0;
}

void draw_box(const BoxChar& b, int32_t x, int32_t y, int32_t w, int32_t h) {
    const Device& d = g_device;
    const int32_t pen = std::max(1, d.printer.dpi / 100);
    const int32_t cx = x + w / 2, cy = y + h / 2;
    const plat::print::Rgb black = mixed({});
    if (b.left || b.right)
        // recorded into the open job's page: the job's close answers whether its PDF was made
        (void)plat::print::polyline(d.job, {b.left ? x : cx, cy, b.right ? x + w : cx, cy}, pen, black, 0, 0);
    if (b.up || b.down)
        (void)plat::print::polyline(d.job, {cx, b.up ? y : cy, cx, b.down ? y + h : cy}, pen, black, 0, 0);
}

// Character by character, each in one cell; ordinary characters are sent
// as runs of cells.
void text_cells(const char* text, size_t n, int32_t h, int32_t w) {
    Device& d = g_device;
    const int32_t left = margin_px(d.left_margin_mm), top = margin_px(d.top_margin_mm);
    const plat::print::Rgb black;
    size_t run = 0;
    int32_t run_x = d.x;
    const auto flush = [&](size_t end) {
        if (end > run && d.page_open)
            // recorded into the open job's page: the job's close answers whether its PDF was made
            (void)plat::print::text(d.job, run_x, d.y, std::string_view(text + run, end - run), h, w, black);
        run = end + 1;
    };
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const BoxChar* box = box_char(c);
        const char32_t glyph = oem_glyph(c);
        if (c != 0 && c != 10 && c != 12 && c != 13 && box == nullptr && glyph == 0) {
            if (run == i) run_x = d.x;
            d.x += w;
            continue;
        }
        flush(i);
        if (c == 10) {
            d.y += h;
            d.x = 0;
        } else if (c == 12) {
            d.x = left;
            d.y = top;
            page_end();
            d.new_page_pending = true;
        } else if (c != 13) {
            if (d.page_open && box != nullptr) draw_box(*box, d.x, d.y, w, h);
            if (d.page_open && glyph != 0)
                // recorded into the open job's page: the job's close answers whether its PDF was made
                (void)plat::print::text_unicode(d.job, d.x, d.y, std::u32string_view(&glyph, 1), h, w, black);
            d.x += w;
        }
    }
    flush(n);
}

}  // namespace
}  // namespace gdiprn

VELK_EXPORT int16_t DRU_TEXT(const int16_t& line_mode, const int16_t& whole, const char* text, int32_t text_len,
                             const int16_t&, const int16_t&, const int16_t& length) {
    return gdiprn::drawing_call([&]() -> int16_t {
        Device& d = g_device;
        if (!d.printer_open || d.job <= 0) return -1;
        if (d.new_page_pending) {
            gdiprn::page_end();
            gdiprn::page_start();
            d.new_page_pending = false;
        }
        const int32_t h = std::max(1, d.font_height), w = std::max(1, d.cell_width);
        const auto n = static_cast<size_t>(std::clamp<int32_t>(std::min<int32_t>(length, text_len), 0, 32767));
        if (whole != 0) {
            // The whole string at the cursor, which stays where it is.
            // recorded into the open job's page: the job's close answers whether its PDF was made
            if (n > 0 && d.page_open) (void)plat::print::text(d.job, d.x, d.y, std::string_view(text, n), h, w, {});
        } else {
            gdiprn::text_cells(text, n, h, w);
        }
        if (line_mode == 1) {
            d.y += h;
            d.x = gdiprn::margin_px(d.left_margin_mm);
        }
        return 0;
    });
}

VELK_EXPORT int16_t DRU_FONT(const int16_t& operation, const int16_t& selector, const int16_t& profile) {
    using namespace gdiprn;
    Device& d = g_device;
    switch (operation) {
        case kFontCreate: {
            uint8_t rec[kProfileSize] = {};
            if (DRU_VELKTYP(profile, rec) != 0) return -1;
            if (selector != 1 && selector != 2) return 0;
            const uint8_t* font = rec + (selector == 1 ? kProfileNormalFont : kProfileNarrowFont);
            const int16_t points = get_i16(rec + (selector == 1 ? 426 : 492));
            int32_t height = std::abs(get_i32(font + kFontHeight));
            if (height == 0) height = points * d.printer.dpi / 72;
            if (height <= 0) {
                device_box(kBoxNoFont);
                return -1;
            }
            const int32_t width = get_i32(font + kFontWidth);
            d.font_height = height;
            d.cell_width = width > 0 ? width : std::max(1, height * 3 / 5);
            d.font_created = true;
            d.font_selector = selector;
            const char* face = reinterpret_cast<const char*>(font + kFontFace);
            try {
                trace_line(kTrcFont, " " + std::string(face, strnlen(face, 32)));
            } catch (const std::bad_alloc&) {
                // a trace only: dropped, never the font it reports
            }
            return 0;
        }
        case kFontSelector: return d.font_created ? d.font_selector : int16_t{0};
        case kFontMade: return d.font_created ? int16_t{0} : int16_t{-1};
        case kFontRelease: d.font_created = false; return 0;
        default: return 0;
    }
}

VELK_EXPORT int16_t DRU_BL_INI(const int16_t&, const float& width_cm, const float& height_cm, const float& scale) {
    return gdiprn::drawing_call([&]() -> int16_t {
        if (!g_device.printer_open || g_device.job <= 0) return gdiprn::kNoContext;
        return gdiprn::graphics_page_start(width_cm, height_cm, scale);
    });
}

VELK_EXPORT int16_t DRU_BL_END() {
    return gdiprn::drawing_call([&]() -> int16_t {
        gdiprn::flush_open_line();
        return gdiprn::page_end();
    });
}

// The page size a profile records (no driver settings are read); on a
// failure the sizes are left alone and the status is answered.
VELK_EXPORT int16_t DRU_BL_SIZE(const int16_t& profile, float& width_cm, float& height_cm) {
    uint8_t rec[gdiprn::kProfileSize] = {};
    const int16_t st = DRU_VELKTYP(profile, rec);
    if (st != 0) return st;
    width_cm = velk::get_f32(rec + gdiprn::kProfilePageWidth);
    height_cm = velk::get_f32(rec + gdiprn::kProfilePageHeight);
    return 0;
}

// The page size less a millimetre each way: what a drawing may cover.
VELK_EXPORT int16_t DRU_TYP_PARA(const int16_t& profile, float& width_cm, float& height_cm) {
    const int16_t st = DRU_BL_SIZE(profile, width_cm, height_cm);
    if (st != 0) return st;
    width_cm -= 0.1f;
    height_cm -= 0.1f;
    return 0;
}

VELK_EXPORT float DRU_DEVPAR(const int16_t& key) {
    const Device& d = g_device;
    const double dpi = d.printer.dpi;
    if (d.print_mode == -3 && key >= 3 && key <= 6) {
        // A bitmap page has no paper: its size in pixels, and the page of
        // the drawing at its scale in millimetres.
        const gdiprn::BitmapPage b = gdiprn::bitmap_page();
        if (b.width == 0) return 0.0f;  // before the job's first page
        const double s = std::fabs(b.scale);
        switch (key) {
            case 3: return static_cast<float>(b.width);
            case 4: return static_cast<float>(b.height);
            case 5: return static_cast<float>(std::trunc((s * b.page_w + 0.1) * 10));
            default: return static_cast<float>(std::trunc((s * b.page_h + 0.1) * 10));
        }
    }
    switch (key) {
        case 1:
        case 2: return static_cast<float>(dpi);
        case 3: return static_cast<float>(std::trunc(gdiprn::printable_w_mm() / 25.4 * dpi));
        case 4: return static_cast<float>(std::trunc(gdiprn::printable_h_mm() / 25.4 * dpi));
        case 5: return static_cast<float>(std::trunc(gdiprn::printable_w_mm()));
        case 6: return static_cast<float>(std::trunc(gdiprn::printable_h_mm()));
        case 7:
        case 8: return static_cast<float>(dpi / 2.54);
        default: return static_cast<float>(gdiprn::kBadOperation);
    }
}

VELK_EXPORT int16_t DRU_READDEVMODE(const int16_t& operation, const velk::addr32_t& settings) {
    if (settings == 0) return -1;
    if (operation != 1) return 0;
    return velk::get_i16(velk::from_addr<uint8_t>(settings) + gdiprn::kSettingsCopies);
}

namespace gdiprn {
void reset_device() {
    if (g_device.job > 0) plat::print::job_abort(g_device.job);
    g_device = Device{};
    g_messages.clear();
    graphics_reset();
}
int32_t job_handle() { return g_device.job; }
}  // namespace gdiprn
