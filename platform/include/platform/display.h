// The display: one main window showing an 8-bit back buffer through a
// 256-entry palette, our own rasteriser over 8-bit bitmaps (lines with pen
// styles and raster operations, polylines, filled polygons, rectangles,
// clip regions, copies and stretches with a transparent colour) and text
// through FreeType with the DejaVu fonts.
//
// Two back ends show the window: `headless` (the default, and every test's)
// keeps what the window shows in memory; `x11` shows the back buffer in a
// real window when DISPLAY is set. Every drawing call works on a Bitmap;
// the window only ever receives copies of back-buffer rectangles (present).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, 256>;

struct Point {
    int32_t x = 0, y = 0;
};

// A rectangle; right and bottom are exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
Rect intersect(const Rect& a, const Rect& b);

// An 8-bit image of palette indices, rows top down.
struct Bitmap {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    Bitmap() = default;
    Bitmap(int32_t w, int32_t h, uint8_t fill = 0);
    uint8_t* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    const uint8_t* row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    uint8_t at(int32_t x, int32_t y) const { return row(y)[x]; }
    Rect bounds() const { return {0, 0, width, height}; }
};

enum class FillRule { kAlternate, kWinding };

// A clip region: a rectangle, or the pixels of a polygon.
class Region {
  public:
    Region() = default;
    static Region from_rect(const Rect& r);
    // Only the part within `limit` (the surface it clips) is kept: the
    // mask never outgrows the surface, whatever the coordinates.
    static Region from_polygon(const std::vector<Point>& points, FillRule rule, const Rect& limit);
    bool contains(int32_t x, int32_t y) const;
    const Rect& bounds() const { return box_; }
    bool is_rect() const { return mask_.empty(); }

  private:
    Rect box_;
    std::vector<uint8_t> mask_;  // one byte per pixel of box_; empty: the whole box
};

// Raster operations of a pen or brush colour P with the pixel D.
enum class Rop2 : uint8_t { kCopyPen, kXorPen, kNotXorPen, kMaskPen, kMergePen, kNot, kNop };
uint8_t apply_rop(Rop2 rop, uint8_t dst, uint8_t pen);

enum class PenStyle : uint8_t { kSolid, kDot, kDash, kDashDot, kAlternate };
struct Pen {
    PenStyle style = PenStyle::kSolid;
    int32_t width = 1;  // styled pens are always 1 wide
    uint8_t colour = 0;
};

// Draws into a bitmap with a raster operation, clipped to the bitmap and
// to an optional region. Every primitive touches each pixel at most once,
// so a figure drawn twice in XOR leaves the bitmap as it was.
class Canvas {
  public:
    explicit Canvas(Bitmap& target) : target_(target) {}
    Rop2 rop = Rop2::kCopyPen;
    const Region* clip = nullptr;  // not owned

    Bitmap& target() { return target_; }
    void set_pixel(int32_t x, int32_t y, uint8_t colour);
    // A line with both end points drawn.
    void line(Point a, Point b, const Pen& pen);
    // Connected segments; the last point is drawn, joints once.
    void polyline(const std::vector<Point>& points, const Pen& pen);
    // The closed polygon filled with `fill` (unless `filled` is false) and
    // outlined with `outline` (when given).
    void polygon(const std::vector<Point>& points, FillRule rule, bool filled, uint8_t fill, const Pen* outline);
    void fill_rect(const Rect& r, uint8_t colour);
    // The frame of a rectangle (right and bottom exclusive) drawn with the pen.
    void frame_rect(const Rect& r, const Pen& pen);

  private:
    bool visible(int32_t x, int32_t y) const;
    void stroke(const std::vector<Point>& points, const Pen& pen, bool closed);
    Bitmap& target_;
};

// Copies a w x h rectangle from (sx, sy) of `src` to (dx, dy) of `dst`
// (the same bitmap allowed, overlapping), clipped to both bitmaps and the
// region. With `transparent` >= 0, pixels of that index keep the target.
void blit(Bitmap& dst, int32_t dx, int32_t dy, const Bitmap& src, int32_t sx, int32_t sy, int32_t w, int32_t h,
          const Region* clip = nullptr, int32_t transparent = -1);
// Scales the source rectangle onto the target rectangle (nearest pixel;
// sizes may be negative to mirror nothing: they are taken as 0).
void stretch(Bitmap& dst, const Rect& to, const Bitmap& src, const Rect& from, const Region* clip = nullptr,
             int32_t transparent = -1);
// The index of the palette colour nearest to c (smallest sum of squared
// differences; the first of equal ones).
uint8_t nearest_index(const Palette& palette, Rgb c);

// ---- Fonts (FreeType with the DejaVu faces) ----

// A logical font as the system describes one.
struct FontSpec {
    int32_t height = 0;      // > 0 cell height, < 0 character height, 0 a default
    int32_t width = 0;       // average character width, 0 natural
    int32_t escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t weight = 400;
    bool italic = false;
    uint8_t charset = 0;
    uint8_t pitch_family = 0;  // low bits 1: fixed pitch
    std::string face;          // code page 850
};
struct FontMetrics {
    int32_t height = 0, ascent = 0, descent = 0, ave_char_width = 0, max_char_width = 0, overhang = 0;
};

// Statuses of the font routines.
constexpr int32_t kFontNoFile = -1;  // no font file of the face found
constexpr int32_t kFontNoFace = -2;  // the file could not be read as a font

// The folder of the DejaVu fonts: VELK_FONTDIR when set, else the first of
// the standard folders holding DejaVuSansMono.ttf; empty when none.
std::string font_folder();
// Creates a font: a handle > 0 or a status above. The face "VELKOEM" and
// every fixed-pitch or OEM font is DejaVu Sans Mono with the code page 850
// repertoire; other faces are DejaVu Sans or Serif in their weight and slant.
int32_t font_create(const FontSpec& spec);
void font_delete(int32_t font);
bool font_exists(int32_t font);
FontMetrics font_metrics(int32_t font);
std::string font_face_name(int32_t font);
// Writes a code page 850 text with its top-left cell corner at (x, y).
// With `opaque` the text's cells are first filled with `bg`. Rotated fonts
// turn about (x, y). Fixed-pitch fonts put every character in its cell.
void text_draw(Canvas& canvas, int32_t font, int32_t x, int32_t y, std::string_view text, uint8_t fg, uint8_t bg,
               bool opaque);
int32_t text_width(int32_t font, std::string_view text);

// ---- The main window ----

enum class DisplayBackend { kAuto, kHeadless, kX11 };

// The screen a window is opened on.
struct ScreenMetrics {
    int32_t full_client_width = 1024, full_client_height = 768;  // client area of a maximised window
    int32_t border_width = 0, border_height = 0, caption_height = 0;
};

struct WindowSpec {
    int32_t width = 0, height = 0;  // outer size
    bool maximised = false;
    std::string title;  // code page 850
    DisplayBackend backend = DisplayBackend::kAuto;
    std::string x_display;  // x11: the display name; empty: DISPLAY
};

// The screen: headless 1024 x 768 (VELK_SCREEN="WxH" to change), x11 the
// root window's size, or the work area a window manager leaves free of its
// panels.
ScreenMetrics display_screen_metrics();
// For tests: the metrics the headless back end reports.
void display_set_headless_screen(const ScreenMetrics& m);

// kAuto is x11 when DISPLAY is set and this is not a test run (VELK_TEST)
// and VELK_DISPLAY is not "headless"; else headless.
DisplayBackend display_choose_backend(DisplayBackend wanted);

// Opens the one main window with a back buffer of its outer size, filled
// with index 0. Result 0; -1 a window is already open; -2 the back end
// cannot be reached (no X display).
int32_t display_open(const WindowSpec& spec);
void display_close();
bool display_is_open();
DisplayBackend display_backend();
void display_set_title(std::string_view title_cp850);
// Client size of the window (the back buffer is the outer size).
void display_client_size(int32_t& width, int32_t& height);
bool display_minimised();

Bitmap& display_back_buffer();

// The palette of the window (initially black) and its entries.
const Palette& display_palette();
void display_set_palette(const Palette& palette);

// Copies a back-buffer rectangle to the window. False when it cannot.
bool display_present(const Rect& r);
void display_present_all();
// For tests: the rectangles presented since the last clear.
const std::vector<Rect>& display_present_log();
void display_clear_present_log();
// What the window shows, as colours, read back through the back end
// (x11: from the X server). False when there is no window.
bool display_read_window(std::vector<Rgb>& pixels, int32_t& width, int32_t& height);

// ---- Input ----

enum class Key : uint16_t {
    kNone = 0,
    kEscape,
    kEnter,
    kTab,
    kBackspace,
    kInsert,
    kDelete,
    kHome,
    kEnd,
    kPageUp,
    kPageDown,
    kLeft,
    kRight,
    kUp,
    kDown,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
    kAlt  // pressed and released with no other key or button between
};
enum Modifier : uint8_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

struct InputEvent {
    // kLeave: the pointer left the window's client area; kFocusOut and
    // kFocusIn: the window stopped or started being the active one.
    enum class Kind : uint8_t { kKey, kButtonDown, kButtonUp, kMouseMove, kClose, kUser, kLeave, kFocusOut, kFocusIn };
    Kind kind = Kind::kKey;
    Key key = Key::kNone;  // special keys
    uint8_t ch = 0;        // the character (code page 850), 0 for none
    uint8_t modifiers = 0;
    uint8_t button = 0;    // 1 left, 2 middle, 3 right
    int32_t x = 0, y = 0;  // client pixels
    int32_t user = 0;      // a user message number
};

// Takes the next event, waiting up to `wait_ms` (0: do not wait).
bool display_next_event(InputEvent& ev, int32_t wait_ms);
void display_post_event(const InputEvent& ev);

// For tests of the x11 back end: sends a key press (or, with `press` false,
// its release) to the window through a connection of its own; the key is
// named by its X key symbol ("a", "F1", "Alt_L", "KP_1"). Its state holds
// the modifier keys sent down and not yet up, as the server's own events
// do. False without x11 or without a key for the symbol.
bool display_x11_send_key(std::string_view keysym_name, bool press = true);

// ---- The mouse pointer ----

// The shapes the message loop gives the pointer over the window: the arrow
// (where the mouse is taken), the hourglass (while the program works), the
// "no" pointer (where it is not) and none at all (the cross-hair mode, whose
// cursor is drawn into the picture).
enum class Pointer : uint8_t { kArrow, kWait, kNo, kHidden };
// Gives the window's pointer a shape (x11: cursor-font shapes, the "no"
// pointer a slashed circle, hidden an empty pointer); without a window the
// shape is only kept. The window starts with the arrow.
void display_set_pointer(Pointer shape);
Pointer display_pointer();
// Moves the real pointer to client pixel (x, y) of the window. No mouse
// move comes for it, and moves that came before it and were not yet taken
// are dropped: the pointer is where the program put it. False without a
// window that has a real pointer (headless).
bool display_warp_pointer(int32_t x, int32_t y);
// Where the real pointer is now, in client pixels of the window (outside
// it too: negative or beyond the client size), as the window system knows
// it. False without a window that has a real pointer (headless).
bool display_query_pointer(int32_t& x, int32_t& y);

// The system's beep: rings the bell of the window's display (x11: XBell at
// the user's volume); headless, or without a window, it stays silent.
void display_bell();
// For tests: the beeps asked since the last reset.
int32_t display_bell_count();

// For tests: closes the window, forgets events, logs, the beep count, the
// palette and the display the last window was on.
void display_reset();

}  // namespace plat
#pragma GCC visibility pop
