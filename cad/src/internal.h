// Static state of the CAD core and the helpers its parts share. The active
// graphics window's record and view live here; every other graphics window
// keeps its record (and its saved section table) in a heap block of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cad/cad.h"
#include "runtime/fmtio.h"

namespace cad {

// Record flag bits of a graphics window.
constexpr uint16_t kModeMask = 0x000F;
constexpr uint16_t kKeepsSections = 0x0010;
constexpr uint16_t kPartialWhole = 0x0020;
constexpr uint16_t kSitePlan = 0x0080;
constexpr uint16_t kExists = 0x0100;
constexpr uint16_t kInitialised = 0x0200;

// Window record of a graphics window (44 bytes, in the window's heap block).
#pragma pack(push, 2)
struct WindowRec {
    uint16_t flags;
    int16_t window;
    int16_t previous;
    int16_t background;
    int16_t x, y, width, height;
    float xmin, ymin, xmax, ymax;
    velk::addr32_t repaint;
    velk::addr32_t host;
    velk::addr32_t sections;
};
#pragma pack(pop)
static_assert(sizeof(WindowRec) == 44, "graphics window record is 44 bytes");

// Messages to the section object of the section dialogue.
constexpr int16_t kSecStart = 2000;            // the dialogue starts; a negative answer drops the object
constexpr int16_t kSecEnd = 2009;              // the dialogue ends
constexpr int16_t kSecTypedPoint = 2011;       // a point typed with K: x, y in, graphic x, y out
constexpr int16_t kSecTypedDifference = 2012;  // a difference typed with D, the same block
constexpr int16_t kSecAskFirst = 2013;         // a first point is asked
constexpr int16_t kSecAskSecond = 2014;        // a second point is asked; the block holds the first
constexpr int16_t kSecShowing = 2030;          // a section is about to be shown: its box
constexpr int16_t kSecMoveReference = 9999;    // the site plan's reference point moves

constexpr int kMaxSections = 20;
constexpr int kSectionRecordSize = 408;
constexpr int kSectionBufferSize = 410;
constexpr int16_t kSectionBufferMark = 7500;

// The section table; entries and levels are 1-based as the record has them.
struct Sections {
    float xmin[kMaxSections] = {}, ymin[kMaxSections] = {}, xmax[kMaxSections] = {}, ymax[kMaxSections] = {};
    int8_t level[kMaxSections] = {}, sibling[kMaxSections] = {}, parent[kMaxSections] = {}, last[kMaxSections] = {};
    int16_t current = 0, count = 0, cur_level = 0, unused = 0;
};
void sections_to_bytes(const Sections& s, uint8_t* out);
Sections sections_from_bytes(const uint8_t* in);

// The view of the active window.
struct View {
    int16_t x = 0, y = 0, width = 0, height = 0, device = 0;
    int16_t px0 = 0, py0 = 0;
    float gx0 = 0, gy0 = 0, sx = 1, sy = -1, aspect = 1;
    float clip[4] = {0, 0, 0, 0};
    bool ready = false;
    float cur_x = 0, cur_y = 0;
    int16_t cur_code = -1;
    // The pixel of cur_x/cur_y, kept by the segment plotter when it worked
    // it out unclipped, so the next segment from there need not again.
    bool cur_pixel = false;
    int16_t cur_px = 0, cur_py = 0;
    uint8_t attr[4] = {7, 0, 0, 0};
    uint8_t saved[4] = {7, 0, 0, 0};
    int16_t logical = 1, fill = 0;
};

// Polygon collection of GRZBUF.
struct Collection {
    int32_t on = 0;
    int16_t n = 0, h = 0;
    int16_t last_x = -1, last_y = -1;
    uint8_t attr[4] = {0, 0, 0, 0};
    std::array<int32_t, 2 * 1000> entries{};
};
constexpr int kCollectionEntries = 1000;

struct State {
    // Screen geometry.
    int16_t pix_w = 0, pix_h = 0, cell_h = 0, cell_w = 0;
    Layout lay{};
    int16_t main_graphics = 0;
    int16_t active = 0;  // active graphics window
    char letters[40] = {};
    char field6[6] = {};
    // Repaint state.
    bool partial = false;
    int16_t part[4] = {};
    int16_t message = 0;
    velk::addr32_t transfer = 0;
    bool still = false;
    // Menu path and replay.
    int16_t replay = 0;
    int16_t path[21] = {};  // last recorded level, codes of levels 0..19
    int16_t menu_depth = 0;
    // Active window.
    WindowRec rec{};
    View view{};
    Sections sec{};
    int16_t section_object = 0;
    Collection coll{};
    int16_t polmod = 0;
    // Site-plan drawing context.
    double x0 = 0, y0 = 0;
    int32_t changed = 0;
    int32_t temp_active = 0;
    // The stored reference point or section table could not be read (not
    // absent): never written over in this context.
    bool ref_unreadable = false, sec_unreadable = false;
    double temp_box[4] = {};
    std::string caption;
};
State& st();

// What a window activation saves and restores.
struct ActiveSnapshot {
    int16_t active;
    WindowRec rec;
    View view;
    Sections sec;
    int16_t section_object;
};
ActiveSnapshot save_active();
void restore_active(const ActiveSnapshot& s);

// Session helpers.
void set_output_area();
void call_routine(velk::addr32_t routine);
void host_redraw();
int16_t colour_index(int16_t logical);
[[nodiscard]] int16_t config_read(int16_t kind, int16_t record, void* buffer, int16_t length);
[[nodiscard]] int16_t config_write(int16_t kind, int16_t record, const void* buffer, int16_t length);

// Section helpers.
void sections_reset_to_first();
void draw_frames(int16_t only);
void send_section_object(int16_t message, void* block);

// The point list of a symbol (pairs u, v; entries whose u is 10000 or more
// are markers), from the symbol cache. False when the symbol is not
// available: until the symbol library is read, none is.
using SymbolPoints = bool (*)(int16_t number, const float*& pairs, int32_t& count);
void set_symbol_points(SymbolPoints fn);
bool symbol_points(int16_t number, const float*& pairs, int32_t& count);

// Texts and the protocol unit 99.
std::string text(int number);
// The same text in the loaded table, without heap memory (empty when missing).
std::string_view text_view(int number) noexcept;
// A box of two of the library's texts (caption, message), without heap memory.
void message_box(int caption_text, int message_text) noexcept;
// Text n centred into the top frame line of the active window, `width` wide.
void frame_title(int number, int width);
void protocol(int format_text, std::initializer_list<rt::Arg> items) noexcept;
void protocol_line(std::string_view line) noexcept;

// Text numbers.
constexpr int kTxtDate = 100;
constexpr int kTxtVersion = 198, kTxtProject = 199;
constexpr int kTxtTooOld = 22600;
constexpr int kTxtWindowNames = 22601;   // 22601..22608
constexpr int kTxtFmtWindow = 22610;     // " CAD-Fenster:", number, name
constexpr int kTxtFmtAfterNew = 22611;   // "nach CADFNEU" and three numbers
constexpr int kTxtFmtSection = 22612;    // "Ausschnitt" and a box
constexpr int kTxtFmtCadsti = 22613;     // "*** CADSTI" and the entry
constexpr int kTxtFmtCadstiBox = 22614;  // "*** CADSTI" entry and box
constexpr int kTxtCadstiTitle = 22615, kTxtCadstiUnusable = 22616;
constexpr int kTxtFmtCadaui = 22617;
constexpr int kTxtFmtNewRef = 22618;
constexpr int kTxtFmtCadstiLevels = 22619;
constexpr int kTxtRefTitle1 = 22620, kTxtRefTitle2 = 22621, kTxtRefFixed = 22622;
constexpr int kTxtProduct = 22623;
constexpr int kTxtViewNotStored = 22624;  // sections and reference point not stored

// ---- Drawing primitives, fills and polygon clipping ----
constexpr int kPolylinePoints = 1000;
// The pixel of a graphic coordinate: truncation toward zero of the exact
// position plus 0.5, in extended precision, keeping the low 16 bits.
inline int16_t to_pixel(float g, float g0, float s, int16_t p0) {
    const long double t = (static_cast<long double>(g) - g0) * s + 0.5L + p0;
    const auto i = static_cast<int32_t>(t);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i) & 0xFFFF));
}
// The clip code of a point against the view's clip box.
inline int16_t clip_code(const View& v, float x, float y) {
    int16_t code = 0;
    if (x < v.clip[0])
        code |= 1;
    else if (x > v.clip[2])
        code |= 2;
    if (y < v.clip[1])
        code |= 4;
    else if (y > v.clip[3])
        code |= 8;
    return code;
}
// SPLOT on the given state, for the library's own callers.
void plot_to(State& s, float x, float y, int16_t mode);
// Draws what the polyline buffer holds and empties it.
void flush_polyline();
// The point storage of the polyline buffer (kPolylinePoints pairs) as
// scratch for fills; the buffer is flushed first.
int32_t* polyline_scratch();
// Toolkit output of the primitives and fills, seen by the test recorder.
void draw_polyline(const int32_t* points, int16_t count, const uint8_t attr[4], int16_t clip);
void draw_fill(const int32_t* points, int16_t count, const uint8_t attr[4]);
void primitives_reset();
void linetypes_reset();

namespace sym {
// SYM_NUM_MERGE, telling besides whether a failure was memory, a handle or
// an object refused (the libraries may well hold symbols).
int16_t merge_numbers(int16_t& handle, bool& refused);
}  // namespace sym

}  // namespace cad
