// The main window, its palette, back buffer and screen font; the state and
// helpers shared by the toolkit's parts.
//
// The window and back buffer live in the platform layer's display; this
// library keeps the system's view of them: handles, the logical palette,
// the cell geometry, the inverse colour table and the clip region.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "runtime/texttables.h"
#include "state.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace gfxkit {
namespace detail {

// Callers only ever compare or pass back these addresses, so each token must stay a distinct
// object that lives as long as the program. The kind number is not consulted in this source;
// c_GFXKIT_INITIALIZE recognises the palette by its address alone.
Token g_window_token{1}, g_window_dc_token{2}, g_memory_dc_token{3}, g_palette_token{4};

// The state is built on first use and is never replaced by another object: reset() assigns into
// it. References held by helpers, and the address of map_attr handed out by mode 15, therefore
// stay valid.
State& state() {
    static State s;
    return s;
}

// A one-pixel bitmap that takes the drawing while no back buffer is set, so canvas() has something
// to draw into. Mode 21 also hands out its address.
plat::Bitmap& initial_bitmap() {
    static plat::Bitmap b(1, 1);
    return b;
}

namespace {

// The position in the table is the palette index, so entries must not be moved. Some colours occur
// more than once: black at 0 and 16, white at 15, 31 and 255. inverse_colour relies on the first
// match above 0, which gives 16 for black and 15 for white.
constexpr plat::Palette kSystemPalette = {{
    {0, 0, 0},       {0, 0, 168},     {0, 168, 0},     {0, 168, 168},
    {168, 0, 0},     {168, 0, 168},   {168, 88, 0},    {168, 168, 168},  // 0-7
    {88, 88, 88},    {88, 88, 255},   {88, 255, 88},   {88, 255, 255},
    {255, 88, 88},   {255, 88, 255},  {255, 255, 88},  {255, 255, 255},  // 8-15
    {0, 0, 0},       {24, 24, 24},    {32, 36, 32},    {48, 48, 48},
    {56, 60, 56},    {72, 72, 72},    {80, 84, 80},    {96, 100, 96},  // 16-23
    {120, 120, 120}, {128, 128, 128}, {144, 148, 144}, {160, 160, 168},
    {192, 192, 192}, {200, 204, 200}, {224, 228, 224}, {255, 255, 255},  // 24-31
    {0, 0, 255},     {64, 0, 255},    {128, 0, 255},   {192, 0, 255},
    {255, 0, 255},   {255, 0, 192},   {255, 0, 128},   {255, 0, 64},  // 32-39
    {255, 0, 0},     {255, 68, 0},    {255, 128, 0},   {255, 192, 0},
    {255, 255, 0},   {192, 255, 0},   {128, 255, 0},   {64, 255, 0},  // 40-47
    {0, 255, 0},     {0, 255, 64},    {0, 255, 128},   {0, 255, 192},
    {0, 255, 255},   {0, 192, 255},   {0, 128, 255},   {0, 68, 255},  // 48-55
    {128, 128, 255}, {160, 128, 255}, {192, 128, 255}, {224, 128, 255},
    {255, 128, 255}, {255, 128, 224}, {255, 128, 192}, {255, 128, 160},  // 56-63
    {255, 128, 128}, {255, 160, 128}, {255, 192, 128}, {255, 224, 128},
    {255, 255, 128}, {224, 255, 128}, {192, 255, 128}, {160, 255, 128},  // 64-71
    {128, 255, 128}, {128, 255, 160}, {128, 255, 192}, {128, 255, 224},
    {128, 255, 255}, {168, 204, 240}, {128, 192, 255}, {128, 160, 255},  // 72-79
    {184, 184, 255}, {200, 184, 255}, {216, 184, 255}, {232, 184, 255},
    {255, 184, 255}, {255, 184, 232}, {255, 184, 216}, {255, 184, 200},  // 80-87
    {255, 184, 184}, {255, 200, 184}, {255, 220, 184}, {255, 236, 184},
    {255, 252, 240}, {232, 255, 184}, {216, 255, 184}, {200, 255, 184},  // 88-95
    {192, 220, 192}, {184, 255, 200}, {184, 255, 216}, {184, 255, 232},
    {184, 255, 255}, {184, 236, 255}, {184, 220, 255}, {184, 200, 255},  // 96-103
    {0, 0, 128},     {32, 0, 112},    {56, 0, 112},    {88, 0, 112},
    {128, 0, 128},   {112, 0, 87},    {112, 0, 56},    {112, 0, 32},  // 104-111
    {128, 0, 0},     {112, 32, 0},    {112, 60, 0},    {112, 88, 0},
    {128, 128, 0},   {88, 116, 0},    {56, 116, 0},    {32, 116, 0},  // 112-119
    {0, 128, 0},     {0, 116, 32},    {0, 116, 56},    {0, 116, 88},
    {0, 128, 128},   {0, 88, 112},    {0, 60, 112},    {0, 32, 112},  // 120-127
    {59, 59, 115},   {71, 59, 115},   {87, 59, 115},   {99, 59, 115},
    {115, 59, 115},  {115, 59, 99},   {115, 59, 87},   {115, 59, 71},  // 128-135
    {115, 59, 59},   {115, 71, 59},   {115, 87, 59},   {115, 99, 59},
    {115, 115, 59},  {99, 115, 59},   {87, 115, 59},   {71, 115, 59},  // 136-143
    {59, 115, 59},   {59, 115, 71},   {59, 115, 87},   {59, 115, 99},
    {59, 115, 115},  {59, 99, 115},   {59, 87, 115},   {59, 71, 115},  // 144-151
    {83, 83, 115},   {91, 83, 115},   {99, 83, 115},   {107, 83, 115},
    {115, 83, 115},  {115, 83, 107},  {115, 83, 99},   {115, 83, 91},  // 152-159
    {115, 83, 83},   {115, 91, 83},   {115, 99, 83},   {115, 107, 83},
    {115, 115, 83},  {107, 115, 83},  {99, 115, 83},   {91, 115, 83},  // 160-167
    {83, 115, 83},   {83, 115, 91},   {83, 115, 99},   {83, 115, 107},
    {83, 115, 115},  {83, 107, 115},  {83, 99, 115},   {83, 91, 115},  // 168-175
    {0, 0, 67},      {19, 0, 67},     {35, 0, 67},     {51, 0, 67},
    {67, 0, 67},     {67, 0, 51},     {67, 0, 35},     {67, 0, 19},  // 176-183
    {67, 0, 0},      {67, 19, 0},     {67, 35, 0},     {67, 51, 0},
    {67, 67, 0},     {51, 67, 0},     {35, 67, 0},     {19, 67, 0},  // 184-191
    {0, 67, 0},      {0, 67, 19},     {0, 67, 35},     {0, 67, 51},
    {0, 67, 67},     {0, 51, 67},     {0, 35, 67},     {0, 19, 67},  // 192-199
    {35, 35, 67},    {43, 35, 67},    {51, 35, 67},    {59, 35, 67},
    {67, 35, 67},    {67, 35, 59},    {67, 35, 51},    {67, 35, 43},  // 200-207
    {67, 35, 35},    {67, 43, 35},    {67, 51, 35},    {67, 59, 35},
    {67, 67, 35},    {59, 67, 35},    {51, 67, 35},    {43, 67, 35},  // 208-215
    {35, 67, 35},    {35, 67, 43},    {35, 67, 51},    {35, 67, 59},
    {35, 67, 67},    {35, 59, 67},    {35, 51, 67},    {35, 43, 67},  // 216-223
    {47, 47, 67},    {51, 47, 67},    {55, 47, 67},    {63, 47, 67},
    {67, 47, 67},    {67, 47, 63},    {67, 47, 55},    {67, 47, 51},  // 224-231
    {67, 47, 47},    {67, 51, 47},    {67, 55, 47},    {67, 63, 47},
    {67, 67, 47},    {63, 67, 47},    {55, 67, 47},    {51, 67, 47},  // 232-239
    {47, 67, 47},    {47, 67, 51},    {47, 67, 55},    {47, 67, 63},
    {47, 67, 67},    {47, 63, 67},    {47, 55, 67},    {47, 51, 67},  // 240-247
    {168, 168, 0},   {1, 1, 1},       {2, 2, 2},       {3, 3, 3},
    {4, 4, 4},       {5, 5, 5},       {6, 6, 6},       {255, 255, 255},  // 248-255
}};

// Kind and numbers under which the two records are read and stored. A font record counts only with
// 60 bytes, a window record only with 4.
constexpr int16_t kConfigKind = 1;
constexpr int16_t kRecordFont = 1105;
constexpr int16_t kRecordWindow = 1106;
// Configuration keys that set a flag and that answer and clear it.
constexpr int16_t kConfSetFlag = 101, kConfTakeFlag = 102;

// Configuration records are read into a buffer larger than any record we
// expect, so that a record of another length shows as such.
constexpr int16_t kRecordBuffer = 512;

// Used when no font record of the right length exists, and when the stored font gives an unusable
// grid. The eight bytes copied are the seven letters of the face and their terminator; the rest of
// the structure stays zero.
GfxLogFont default_font() {
    GfxLogFont f{};
    f.height = 11;
    f.weight = 400;
    f.charset = 255;
    f.quality = 2;
    f.pitch_family = 1;
    std::memcpy(f.face, "VELKOEM", 8);
    return f;
}

// Reads exactly 60 bytes: five 32-bit values at 0 to 19, eight single bytes at 20 to 27 and the
// face name at 28 to 59. The caller has to check the length first. font_to_bytes writes the same
// layout, so the two must change together.
GfxLogFont font_from_bytes(const uint8_t* p) {
    GfxLogFont f{};
    f.height = velk::get_i32(p);
    f.width = velk::get_i32(p + 4);
    f.escapement = velk::get_i32(p + 8);
    f.orientation = velk::get_i32(p + 12);
    f.weight = velk::get_i32(p + 16);
    f.italic = p[20];
    f.underline = p[21];
    f.strike_out = p[22];
    f.charset = p[23];
    f.out_precision = p[24];
    f.clip_precision = p[25];
    f.quality = p[26];
    f.pitch_family = p[27];
    std::memcpy(f.face, p + 28, 32);
    // A stored name may fill all 32 bytes, so the last one is forced to zero to keep the face a
    // terminated string.
    f.face[31] = '\0';
    return f;
}

// Needs room for 60 bytes at p. The order of the eight single bytes must match the offsets 20 to
// 27 that font_from_bytes reads.
void font_to_bytes(const GfxLogFont& f, uint8_t* p) {
    velk::put_le32(p, static_cast<uint32_t>(f.height));
    velk::put_le32(p + 4, static_cast<uint32_t>(f.width));
    velk::put_le32(p + 8, static_cast<uint32_t>(f.escapement));
    velk::put_le32(p + 12, static_cast<uint32_t>(f.orientation));
    velk::put_le32(p + 16, static_cast<uint32_t>(f.weight));
    const uint8_t bytes[8] = {f.italic,        f.underline,      f.strike_out, f.charset,
                              f.out_precision, f.clip_precision, f.quality,    f.pitch_family};
    std::memcpy(p + 20, bytes, 8);
    std::memcpy(p + 28, f.face, 32);
}

// Gives a font handle above zero, or a value of zero or less on failure, which GFXKIT_INIFONT
// negates to get the code it shows. The caller owns the font and must delete it.
int32_t create_font(const GfxLogFont& lf) {
    plat::FontSpec spec;
    spec.height = lf.height;
    spec.width = lf.width;
    spec.escapement = lf.escapement;
    spec.weight = lf.weight;
    spec.italic = lf.italic != 0;
    spec.charset = lf.charset;
    spec.pitch_family = lf.pitch_family;
    // The length is bounded by the array, so a face without a terminator is not read past its end.
    spec.face.assign(lf.face, strnlen(lf.face, sizeof lf.face));
    return plat::font_create(spec);
}

// Takes the cell geometry that c_GFXKIT_CONF and GFXKIT_FILLREST divide by. It has to run after
// the final choice of font, or columns and rows would be counted with the cell of a font already
// deleted.
void store_cell(int32_t font) {
    State& s = state();
    const plat::FontMetrics m = plat::font_metrics(font);
    s.cell_height = static_cast<int16_t>(m.height);
    s.cell_width = static_cast<int16_t>(m.ave_char_width);
    s.overhang = static_cast<int16_t>(m.overhang);
}

// The palette is realised as the system's palette with our entries.
void realise_palette() { plat::display_set_palette(state().palette); }

}  // namespace

const plat::Palette& system_palette() { return kSystemPalette; }

// Gives an empty string for a number the table does not hold. The table's text is copied before
// its zero bytes, which stand for line breaks, are replaced, so the table itself is left as it is.
std::string text(int number) {
    std::string_view t;
    if (!velk::texttable_text("_GFXKIT.DLL", number, t)) return {};
    std::string r(t);
    std::replace(r.begin(), r.end(), '\0', '\n');
    return r;
}

// Both placeholders take the next argument's ready-made text, whichever letter they use: "%s: %d"
// with "ABC" and 8 gives "ABC: 8". A placeholder without an argument left disappears, and surplus
// arguments are ignored. Any other percent sign is copied as it stands, and inserted text is not
// searched for placeholders again.
std::string fill(std::string_view format, std::initializer_list<Arg> args) {
    std::string out;
    auto it = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')) {
            if (it != args.end()) out += (it++)->text;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// A box that memory is refused for is left out: every box here tells what
// the routine's own answer already says, or warns of an old key.
void message(int caption, int text_number, plat::Icon icon, std::initializer_list<Arg> args) noexcept {
    // The function is noexcept, so a refusal of memory leaving this block would end the program.
    // The arguments are built by the caller and are outside this protection.
    try {
        plat::message_box(caption != 0 ? text(caption) : std::string(), fill(text(text_number), args),
                          plat::Buttons::kOk, icon);
    } catch (const std::bad_alloc&) {}
}

// A call's own rectangle replaces the stored region instead of being intersected with it, and the
// stored region counts only while selected. The pointer leads into the shared state and holds only
// until that clip is changed or cleared; null means no clipping.
const plat::Region* current_clip() {
    State& s = state();
    if (s.temp_clip) return &*s.temp_clip;
    if (s.clip && s.clip_selected) return &*s.clip;
    return nullptr;
}

// The canvas refers to the current clip inside the state, so make a new one for each drawing
// operation instead of keeping it across changes of clip or back buffer.
plat::Canvas canvas() {
    State& s = state();
    plat::Canvas c(s.back != nullptr ? *s.back : initial_bitmap());
    c.clip = current_clip();
    return c;
}

bool present(const plat::Rect& r) {
    State& s = state();
    // After mode 16 has put a saved bitmap in place of the display's buffer, drawing goes to that
    // bitmap and must not reach the window.
    if (!s.window || s.back != &plat::display_back_buffer()) return false;
    return plat::display_present(r);
}

// The pair holds the background in its high byte and the foreground in its low byte. For 0x310F
// the pen is 0x31 ^ 0x0F = 0x3E; XORed onto background 0x31 it shows 0x0F, and drawn a second time
// it brings 0x31 back.
uint8_t xor_pen(int32_t pair) { return static_cast<uint8_t>(((pair >> 8) ^ pair) & 0xFF); }

void client_size(int16_t& width, int16_t& height) {
    State& s = state();
    // Two zeros mean the size has not been taken. Without a window they stay zero, so a later call
    // can still measure; c_GFXKIT_END clears them so that the next window is measured afresh.
    if (s.client_width == 0 && s.client_height == 0 && s.window) {
        int32_t w = 0, h = 0;
        plat::display_client_size(w, h);
        // The sizes are kept in 16 bits, so a larger one is capped at 32767 instead of turning
        // negative.
        s.client_width = static_cast<int16_t>(std::min(w, 32767));
        s.client_height = static_cast<int16_t>(std::min(h, 32767));
    }
    width = s.client_width;
    height = s.client_height;
}

void view_extent(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    State& s = state();
    // The hook's rectangle counts only if the hook reports success. Otherwise all four values are
    // overwritten below, whatever it left in them.
    if (s.hooks.view_extent != nullptr && s.hooks.view_extent(left, top, right, bottom)) return;
    int16_t w = 0, h = 0;
    client_size(w, h);
    left = 0;
    top = 0;
    // The corners belong to the rectangle, so a width of 800 gives 799 on the right. Before a
    // window exists the width is 0 and the right edge is -1, an empty rectangle.
    right = w - 1;
    bottom = h - 1;
}

int16_t screen_attribute(int16_t logical) {
    const State& s = state();
    return s.hooks.screen_attribute != nullptr ? s.hooks.screen_attribute(logical) : 0;
}

int16_t graphics_colour(int16_t logical) {
    const State& s = state();
    if (s.hooks.graphics_colour != nullptr) return s.hooks.graphics_colour(logical);
    return logical == 49 ? 0 : 15;  // black ground, white marks
}

// The back buffer holds palette indices, so the display is a palette
// device whose system palette is our logical one: the inverse of a pair is
// the entry at the XOR of the two indices, named by the first index above 0
// of that colour.
int16_t inverse_colour(int32_t background, int32_t foreground) {
    State& s = state();
    // This negative answer is not an index; callers have to test for it before using the result as
    // a colour.
    if (!s.palette_alive) return -170;
    const int32_t b = background & 0xFF, f = foreground & 0xFF;
    // One slot for each pair, row by background: pair (1, 15) is at 1 * 256 + 15 = 271. Zero marks
    // a slot not yet worked out, which is why the search below begins at index 1.
    int16_t& entry = s.inverse[static_cast<size_t>(b) * 256 + static_cast<size_t>(f)];
    if (entry != 0) return entry;
    // With the system palette, background 0 and foreground 15 give entry 15, white, and the answer
    // 15. Two equal indices give entry 0, black, whose first namesake above 0 is 16.
    const plat::Rgb c = s.palette[static_cast<size_t>(b ^ f)];
    int16_t found = -1;
    for (int i = 1; i < 256 && found < 0; ++i)
        if (s.palette[static_cast<size_t>(i)] == c) found = static_cast<int16_t>(i);
    // Reached only when the XOR is 0 and no higher entry repeats the colour of entry 0. For any
    // other XOR the search finds at least that entry itself.
    if (found < 0) found = plat::nearest_index(s.palette, c);
    entry = found;
    return entry;
}

// With no attribute hook the background is 0, so the pair (0, 29) gives index 29 under the system
// palette.
uint8_t capture_colour() {
    const int16_t v = inverse_colour(screen_attribute(49) & 0xFF, 29);
    // Without a palette inverse_colour answers -170, which the cast alone would turn into index
    // 86; 0 is used instead.
    return static_cast<uint8_t>(v < 0 ? 0 : v);
}

}  // namespace detail

using namespace detail;

// Passing null to any of these setters brings back the default behaviour. Hooks outlive
// c_GFXKIT_END and reset(); only reset_hooks() clears them all.
void set_view_extent_hook(ViewExtentHook fn) { state().hooks.view_extent = fn; }
void set_graphics_area_hook(GraphicsAreaHook fn) { state().hooks.graphics_area = fn; }
void set_screen_attribute_hook(ScreenAttributeHook fn) { state().hooks.screen_attribute = fn; }
void set_graphics_colour_hook(GraphicsColourHook fn) { state().hooks.graphics_colour = fn; }
void set_activate_window_hook(ActivateWindowHook fn) { state().hooks.activate_window = fn; }
void set_restore_window_hook(RestoreWindowHook fn) { state().hooks.restore_window = fn; }
void set_file_field_hook(FileFieldHook fn) { state().hooks.file_field = fn; }
void set_file_index_hook(FileIndexHook fn) { state().hooks.file_index = fn; }
void set_file_index_store_hook(FileIndexStoreHook fn) { state().hooks.file_index_store = fn; }
void reset_hooks() { state().hooks = Hooks{}; }

void reset() {
    // a reset for tests: the toolkit's end keeps nothing.
    (void)c_GFXKIT_END();
    // The saved bitmaps are owned through this set of plain pointers, so they are deleted before
    // the assignment empties it. Pointers to them held by callers are dead from here on.
    State& s = state();
    for (plat::Bitmap* m : s.maps) delete m;
    const Hooks hooks = s.hooks;
    s = State{};
    s.hooks = hooks;
    plat::display_reset();
}

}  // namespace gfxkit

using namespace gfxkit;
using namespace gfxkit::detail;

namespace {

// Reads the stored client size, opens the display, makes the palette, then marks the window as
// present. It does not undo its steps when memory runs out; create_window does, using failure to
// know how far it got.
int32_t open_window(int32_t instance, int32_t& failure) {
    State& s = state();
    const plat::ScreenMetrics m = plat::display_screen_metrics();
    uint8_t rec[kRecordBuffer] = {};
    const int16_t got = CNFLES(kConfigKind, kRecordWindow, rec, kRecordBuffer);
    plat::WindowSpec spec;
    spec.title = "VELKOR";
    spec.maximised = true;
    spec.width = m.full_client_width + 2 * m.border_width;
    spec.height = m.full_client_height + m.caption_height + 2 * m.border_height;
    // The record is two 16-bit values, client width and height. With any other length the window
    // opens maximised.
    if (got == 4) {
        const int16_t w = velk::get_i16(rec), h = velk::get_i16(rec + 2);
        if (w > m.full_client_width || h > m.full_client_height || w <= 0 || h <= 0) {
            const int16_t none = 0;
            // Dropping a size that does not fit: one left is ignored at every start.
            (void)CNFSHR(kConfigKind, kRecordWindow, rec, none);
        } else {
            spec.maximised = false;
            // The record holds the client area while the display wants the outer size. A stored
            // 800 by 600 with borders of 4 and a caption of 20 opens as 808 by 628.
            spec.width = w + 2 * m.border_width;
            spec.height = h + m.caption_height + 2 * m.border_height;
        }
    }
    if (plat::display_open(spec) != 0) return -160;
    // From here the display is open, so memory refused later is reported as a palette failure, not
    // as a missing window.
    failure = -164;
    s.instance = instance;
    if (CreateVelkPalette(0) == 0) {
        plat::display_close();
        return -164;
    }
    // The back buffer is taken only after the display is open, and the window flag is set after
    // the palette exists, since other calls take the flag as leave to use both.
    s.back = &plat::display_back_buffer();
    s.window = true;
    realise_palette();
    // Works out the 256 pairs of the first sixteen colours ahead of use; other pairs are filled in
    // when first asked for.
    for (int b = 0; b < 16; ++b)
        for (int f = 0; f < 16; ++f) inverse_colour(b, f);
    return 0;
}

// Memory refused on the way is the status of the step it stopped: no window
// before the display opened, else no palette; what was made is closed again.
int32_t create_window(int32_t instance) {
    State& s = state();
    // A second call while the window is open succeeds and changes nothing, not even the stored
    // instance.
    if (s.window) return 0;
    // Noted before anything is opened, so the cleanup below closes only a display this call opened
    // and puts the palette flag back as it was.
    const bool was_open = plat::display_is_open(), palette_was_alive = s.palette_alive;
    int32_t failure = -160;
    try {
        return open_window(instance, failure);
    } catch (const std::bad_alloc&) {
        if (!was_open && plat::display_is_open()) plat::display_close();
        s.back = nullptr;
        s.window = false;
        s.palette_alive = palette_was_alive;
        return failure;
    }
}

}  // namespace

// One entry point for many small requests, chosen by mode. Queries answer 0 while the thing asked
// for does not exist, and handles travel as 32-bit addresses. Most setters ignore an unsuitable
// argument silently and still return 0, so a caller learns of a refusal only by asking afterwards.
int32_t c_GFXKIT_INITIALIZE(int32_t mode, int32_t argument) {
    State& s = state();
    switch (mode) {
        case 10: return create_window(argument);
        case 11: return s.window ? static_cast<int32_t>(velk::to_addr(&g_window_token)) : 0;
        case 12: return s.palette_alive ? static_cast<int32_t>(velk::to_addr(&g_palette_token)) : 0;
        case 13: return s.window ? static_cast<int32_t>(velk::to_addr(&g_window_dc_token)) : 0;
        case 14: {
            // The pair is read from the caller's memory: two 16-bit values.
            const auto* pair = velk::from_addr<const int16_t>(static_cast<velk::addr32_t>(argument));
            if (pair != nullptr) s.map_attr = {pair[0], pair[1]};
            return 0;
        }
        // The address of the live pair, not a copy: later changes by mode 14 or c_GFXKIT_MAPATTR
        // show through it.
        case 15: return static_cast<int32_t>(velk::to_addr(&s.map_attr));
        case 16: {
            // Only a bitmap of ours can become the back buffer.
            auto* b = velk::from_addr<plat::Bitmap>(static_cast<velk::addr32_t>(argument));
            // The address is only compared, not followed, until it is known to be the display's
            // buffer or a saved bitmap. Anything else leaves the present buffer selected.
            if (b == &plat::display_back_buffer() || s.maps.count(b) != 0) s.back = b;
            return 0;
        }
        case 17: return s.back != nullptr ? static_cast<int32_t>(velk::to_addr(s.back)) : 0;
        case 18: return s.font;
        case 19:
            if (velk::from_addr<Token>(static_cast<velk::addr32_t>(argument)) == &g_palette_token)
                s.palette_alive = true;
            return 0;
        case 20: return s.window ? static_cast<int32_t>(velk::to_addr(&g_memory_dc_token)) : 0;
        case 21: return s.window ? static_cast<int32_t>(velk::to_addr(&initial_bitmap())) : 0;
        case 22:
            // Zero deselects the font. A handle the platform does not know is ignored and the old
            // font stays; a replaced font is not deleted here.
            if (argument == 0 || plat::font_exists(argument)) s.font = argument;
            return 0;
        default: return -165;
    }
}

// May be called repeatedly, because the font handle is cleared once deleted. Saved bitmaps, clip,
// hooks and custom colours stay; reset() is what clears more.
int32_t c_GFXKIT_END() {
    State& s = state();
    if (s.font != 0) plat::font_delete(s.font);
    s.font = 0;
    s.palette_alive = false;
    plat::display_close();
    s.back = nullptr;
    s.window = false;
    s.client_width = s.client_height = 0;
    return 0;
}

int16_t GFXKIT_INIFONT(const int16_t& mode) {
    try {
        State& s = state();
        // Mode 0 only gives the font back, mode 1 loads one, and other modes are refused without
        // touching the present font.
        if (mode == 0) {
            if (s.font != 0) plat::font_delete(s.font);
            s.font = 0;
            return 0;
        }
        if (mode != 1) return -1;
        uint8_t rec[kRecordBuffer] = {};
        const int16_t got = CNFLES(kConfigKind, kRecordFont, rec, kRecordBuffer);
        // Only a record of exactly 60 bytes is decoded. The buffer is larger, so a longer record
        // shows its different length instead of passing as a valid one.
        const GfxLogFont lf = got == 60 ? font_from_bytes(rec) : default_font();
        if (s.font != 0) plat::font_delete(s.font);
        s.font = 0;  // never a deleted font, whatever is refused next
        s.font = create_font(lf);
        if (s.font <= 0) {
            // No font file: the metrics cannot be had, as the system reports it.
            const int32_t code = -s.font;
            s.font = 0;
            message(0, kTxtTextMetrics, plat::Icon::kNone, {code});
            message(0, kTxtTextMetrics, plat::Icon::kNone, {code});
            return -1;
        }
        int16_t cw = 0, ch = 0;
        client_size(cw, ch);
        const plat::FontMetrics fm = plat::font_metrics(s.font);
        // The tests against zero guard the divisions. With no window the client size is 0, so the
        // grid counts as too small and the default font is taken.
        const int16_t columns = static_cast<int16_t>(fm.ave_char_width > 0 ? cw / fm.ave_char_width : 0);
        const int16_t rows = static_cast<int16_t>(fm.height > 0 ? ch / fm.height : 0);
        const bool too_few = columns < 80 || rows < 30;
        // The number of cells must stay below 32768, the first value a signed 16-bit number cannot
        // hold. A 1024 by 768 area with cells of 4 by 6 has 256 columns and 128 rows; the rows
        // pass, but 256 * 128 = 32768 does not.
        const bool too_many = rows > 130 || static_cast<int32_t>(rows) * columns >= 32768;
        if (too_few || too_many) {
            plat::font_delete(s.font);
            s.font = 0;
            // The default font is not measured against the limits again, so a very small window
            // still gets a font.
            const GfxLogFont def = default_font();
            s.font = create_font(def);
            if (s.font <= 0) {
                s.font = 0;
                return -1;
            }
            const std::string face = plat::font_face_name(s.font).substr(0, 32);
            // Pixels are turned into points at 96 to the inch: a height of 16 gives 12 points.
            const int32_t points = static_cast<int32_t>(std::lround(plat::font_metrics(s.font).height * 72.0 / 96.0));
            message(kTxtFontCaption, too_few ? kTxtFontTooFew : kTxtFontTooMany, plat::Icon::kInformation,
                    {face, points});
            uint8_t out[60] = {};
            font_to_bytes(def, out);
            // The default font is in use all the same; the record not
            // stored only brings the same replacement at the next start,
            // which the user is told.
            const int16_t written = CNFSHR(kConfigKind, kRecordFont, out, 60);
            if (written < 0)
                message(kTxtFontCaption, kTxtFontNotStored, plat::Icon::kWarning, {static_cast<int32_t>(written)});
        }
        store_cell(s.font);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;  // the font that is there is whole, or there is none
    }
}

int32_t c_GFXKIT_CONF(int32_t key) {
    State& s = state();
    // Only the low 16 bits of the key count, so 65537 is answered like key 1.
    const auto k = static_cast<int16_t>(key);
    int16_t w = 0, h = 0;
    switch (k) {
        case 0: message(kTxtConfCaption, kTxtConfKey0, plat::Icon::kWarning); return 1;
        case 1: client_size(w, h); return w;
        case 2: client_size(w, h); return h;
        // Until a font has been set up the cell width is 0, and the answer is 0 columns instead of
        // a division by zero. Part columns are dropped.
        case 3: client_size(w, h); return s.cell_width > 0 ? w / s.cell_width : 0;
        case 4: client_size(w, h); return s.cell_height > 0 ? h / s.cell_height : 0;
        case 5: return s.cell_height;
        case 6: return s.cell_width;
        case 7: return 256;  // the back buffer has 8 bits per pixel
        case 8: message(kTxtConfCaption, kTxtConfKey8, plat::Icon::kWarning); return 0;
        case 9: message(kTxtConfCaption, kTxtConfKey9, plat::Icon::kWarning); return 3;
        case 10: return s.overhang;
        case kConfSetFlag:
            message(kTxtConfCaption, kTxtConfKey101, plat::Icon::kWarning);
            s.key101 = true;
            return 0;
        case kConfTakeFlag: {
            message(kTxtConfCaption, kTxtConfKey102, plat::Icon::kWarning);
            // Reading the flag also clears it: after one key 101, the first key 102 answers 1 and
            // the next answers 0.
            const bool was = s.key101;
            s.key101 = false;
            return was ? 1 : 0;
        }
        default:
            message(kTxtConfCaption, kTxtConfUnknown, plat::Icon::kWarning, {static_cast<int32_t>(k)});
            return -150;
    }
}

// The back buffer holds palette indices: the toolkit always works with a palette.
int16_t GFXKIT_PALMODE() { return 1; }

// Puts all 256 entries back to the system's, so changes made through c_GFXKIT_PAL_RW are lost. It
// does not pass the palette to the display; open_window does that as a separate step. The argument
// is ignored.
velk::addr32_t CreateVelkPalette(const velk::addr32_t&) {
    State& s = state();
    s.palette = system_palette();
    s.palette_alive = true;
    return velk::to_addr(&g_palette_token);
}

// Mode 1 sets an entry from three values; mode 2 reads one and fills four, so the caller's array
// must have room for the flag too. Other modes do nothing and return 0.
int16_t c_GFXKIT_PAL_RW(int32_t mode, int32_t index, int16_t* rgbf) {
    State& s = state();
    if (mode == 1) {
        if (!s.palette_alive || rgbf == nullptr || index < 0 || index > 255) return -140;
        s.palette[static_cast<size_t>(index)] = {static_cast<uint8_t>(rgbf[0] & 0xFF),
                                                 static_cast<uint8_t>(rgbf[1] & 0xFF),
                                                 static_cast<uint8_t>(rgbf[2] & 0xFF)};
        // The entry has already been changed here, so -141 means stored but not shown, unlike
        // -140, where nothing was changed.
        if (!s.window) return -141;
        realise_palette();
        return 0;
    }
    if (mode == 2) {
        if (!s.palette_alive || rgbf == nullptr || index < 0 || index > 255) return -142;
        const plat::Rgb c = s.palette[static_cast<size_t>(index)];
        rgbf[0] = c.r;
        rgbf[1] = c.g;
        rgbf[2] = c.b;
        rgbf[3] = static_cast<int16_t>(GFXKIT_PALMODE() == 1 ? 4 : 0);
        return 0;
    }
    return 0;
}

int16_t GFXKIT_PALETTEINDEX(const int16_t& red, const int16_t& green, const int16_t& blue) {
    const State& s = state();
    // Before a palette is made the search uses the built-in one, so a colour can be looked up
    // without a window.
    const plat::Palette& pal = s.palette_alive ? s.palette : system_palette();
    return plat::nearest_index(
        pal, {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF), static_cast<uint8_t>(blue & 0xFF)});
}

// A background of 128 or more makes the 16-bit pair negative, and the shift keeps the sign. The
// mask removes it: 0x800F yields background 128 and foreground 15.
int16_t CALCINVCOL(const int16_t& pair) { return inverse_colour((pair >> 8) & 0xFF, pair & 0xFF); }

int32_t c_GFXKIT_MAPATTR(int32_t, int16_t first, int16_t transparent_index) {
    state().map_attr = {first, transparent_index};
    return 0;
}

int32_t c_GFXKIT_MAPSCREEN() {
    State& s = state();
    if (!s.window) return -3;
    // A minimised window counts as success with nothing copied, and this is tested before the
    // buffer, so a foreign back buffer goes unreported meanwhile.
    if (plat::display_minimised()) return 0;
    if (s.back != &plat::display_back_buffer()) return -3;
    plat::display_present_all();
    return 0;
}

// Paints the strips that whole character cells leave free at the right and bottom edges. A client
// area of 1022 by 765 with cells of 8 by 16 has its last full column end at 1016 and its last full
// row at 752, leaving 6 and 13 pixels.
int16_t GFXKIT_FILLREST() {
    State& s = state();
    int16_t w = 0, h = 0;
    client_size(w, h);
    if (s.cell_width <= 0 || s.cell_height <= 0) return 0;
    const int32_t right_x = (w / s.cell_width) * s.cell_width;
    const int32_t below_y = (h / s.cell_height) * s.cell_height;
    // The background colour is the high byte of the attribute, as in the pairs inverse colours are
    // made from.
    const int32_t right_bg = (screen_attribute(33) >> 8) & 0xFF;
    const int32_t below_bg = (screen_attribute(41) >> 8) & 0xFF;
    if (right_x < w) c_GFXKIT_RECK(right_x, 0, w - right_x, h, right_bg, 0);
    // This strip spans the full width and is drawn last, so the corner shared with the right strip
    // gets the lower colour.
    if (below_y < h) c_GFXKIT_RECK(0, below_y, w, h - below_y, below_bg, 0);
    return 0;
}

float CalcLogXY() { return 1.0f; }
