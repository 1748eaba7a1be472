// The CAD session and its screen: start and end, the layout of the named
// text windows by CAD mode, graphics windows (opening, closing, switching,
// their event procedure), clearing, showing a box, the caption and the
// menu path record. The active window's record is a copy in static state;
// messages 1001 and 1002 move it between there and the window's heap block.
#include <cstring>
#include <new>

#include "block/heap.h"
#include "gfxkit/draw.h"
#include "gfxkit/gfxkit.h"
#include "internal.h"
#include "menu_internal.h"
#include "platform/display.h"
#include "screen/colors.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

using cad::st;

namespace cad {
namespace {

// Borrowed, not owned: CADIN75 copies the geometry when this is set and otherwise asks GFXKIT for
// the sizes, so the object must live until CADIN75 has run.
const Geometry* g_test_geometry = nullptr;

// Sent to graphics windows through BFFUNC and answered in handle. CAD_END sends the query by its
// plain number 1010, so the two must change together.
constexpr int16_t kMsgActivate = 1001, kMsgDeactivate = 1002, kMsgQuery = 1010;
constexpr int16_t kMsgSetRepaint = 1100, kMsgSetHost = 1101, kMsgGetRepaint = 1110, kMsgGetHost = 1111;
constexpr int16_t kFrameColour = 61;
// Codes of CADINFO beyond the window layout.
constexpr int16_t kInfoMessage = 100, kInfoMenuState = 201;
// The stored path is 21 little-endian 16-bit words, 2 * 21 = 42 bytes. CADWES loops over 21 words
// in both directions and relies on this size.
constexpr int16_t kMenuPathSize = 42;

WindowRec* record_of(velk::addr32_t data) { return velk::from_addr<WindowRec>(data); }

// Copies a record into the active state and sets up its view, unless it is
// the active one already. Its saved section table comes along.
void make_active(WindowRec& r) {
    // The block of the active window is out of date while its copy in the state is worked on, so
    // copying it again would lose changes; hence the early return. The copy of another active
    // window is overwritten here without being saved: callers first send the deactivation message
    // or take a snapshot with save_active.
    State& s = st();
    if (r.window == s.active) return;
    s.rec = r;
    s.active = r.window;
    if ((r.flags & kKeepsSections) != 0 && r.sections != 0) {
        // The block holds the section table in kSectionRecordSize bytes, followed by the section
        // object as a 16-bit word. save_sections writes the same layout.
        const auto* p = velk::from_addr<const uint8_t>(r.sections);
        s.sec = sections_from_bytes(p);
        s.section_object = velk::get_i16(p + kSectionRecordSize);
    } else {
        // A window without sections never shows another window's.
        s.sec = Sections{};
        s.section_object = 0;
    }
    // Both calls read the state's record and CADPLA also its sections, so they come after the
    // copy. The output area is set before the box that is shown in it.
    set_output_area();
    CADPLA();
}

// Turns the cell rectangle of the screen layer into pixels. Right and bottom are exclusive: with
// cells 8 wide, left 10 and right 50 give x = 80 and width = 8 * 40 = 320.
void pixel_rect(WindowRec& r, const WindowRecord* def) {
    const State& s = st();
    r.x = static_cast<int16_t>(s.cell_w * def->left);
    r.y = static_cast<int16_t>(s.cell_h * def->top);
    r.width = static_cast<int16_t>(s.cell_w * (def->right - def->left));
    r.height = static_cast<int16_t>(s.cell_h * (def->bottom - def->top));
}

// The active state written back into the window's heap block; the block's
// own saved-section address stays.
void write_back(WindowRec& r) {
    // The active copy's address may be 0, since message 18 clears it there. Copying it over the
    // block's would lose the memory that message 9 has to free.
    const velk::addr32_t saved = r.sections;
    r = st().rec;
    r.sections = saved;
}

// Into the block the window got when it was made: the deactivation needs
// no memory, so the table cannot be lost to a refused allocation.
void save_sections(WindowRec& r) {
    // A record without a block has nowhere to save to and is left alone. The table is taken from
    // the state, so this must run while the window is still the active one.
    State& s = st();
    if (r.sections == 0) return;
    auto* p = velk::from_addr<uint8_t>(r.sections);
    sections_to_bytes(s.sec, p);
    velk::put_le16(p + kSectionRecordSize, static_cast<uint16_t>(s.section_object));
}

// Draws a window that need not be the active one: the session's active state is put aside, the
// window's record takes its place for the routine, and the old state comes back afterwards.
// Answers 1 after a whole redraw and 0 after a partial one or when drawing is switched off.
int16_t repaint(int16_t message, WindowRec& r) {
    State& s = st();
    if (s.still) return 0;
    const ActiveSnapshot saved = save_active();
    make_active(r);
    int16_t answer = 0;
    // Message 12 asks for the whole window. Message 11 asks for a part, unless the record's flags
    // demand a whole redraw for that too. The flags are read from the state, which make_active has
    // just filled.
    if (message == 12 || (s.rec.flags & kPartialWhole) != 0) {
        call_routine(s.rec.repaint);
        answer = 1;
    } else {
        int16_t top = 0, left = 0, bottom = 0, right = 0;
        // The rectangle's corners are converted by PLOTRI into the coordinates that AUSINI clips
        // in, lower left corner first.
        BFBLGR(int16_t{3}, top, left, bottom, right);
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        PLOTRI(left, bottom, x1, y1);
        PLOTRI(right, top, x2, y2);
        // While this is set, CADCLR clears only the rectangle in part, kept as x, y, width,
        // height. BFBLGR delivers y before x and height before width, hence the swapped indices.
        s.partial = true;
        BFBLGR(int16_t{2}, s.part[1], s.part[0], s.part[3], s.part[2]);
        float clip[4];
        // The present clip limits are read before AUSINI narrows them, as they are put back once
        // the routine has drawn.
        GRMIMA(clip[0], clip[1], clip[2], clip[3]);
        AUSINI(int16_t{0}, x1, y1, x2, y2);
        call_routine(s.rec.repaint);
        s.partial = false;
        AUSINI(int16_t{0}, clip[0], clip[1], clip[2], clip[3]);
    }
    // The routine may have changed the active window's state: keep it when
    // the window was the active one.
    if (saved.active != r.window) restore_active(saved);
    return answer;
}

// Carries out one message for one window. r is the window's heap block; when the window is the
// active one, the newer values are in the state's record, so each case has to decide which of the
// two it reads and whether it must change both.
int16_t handle(int16_t message, WindowRecord* def, WindowRec& r) {
    State& s = st();
    switch (message) {
        case 0:
            r.window = def->number;
            pixel_rect(r, def);
            r.flags |= kExists;
            return 0;
        case 9:
            // The address is zeroed after the free, so a repeated message 9 finds nothing to free.
            if (r.sections != 0) HEAP_FREE(r.sections);
            r.sections = 0;
            r.flags = 0;
            if (s.active == r.window) {
                // The registry drops the window's objects with it.
                s.active = 0;
                s.rec.flags = 0;
                s.section_object = 0;
            }
            return 0;
        case 11:
        case 12: return repaint(message, r);
        case 13: {
            if (s.still) return 0;
            int16_t x = 0, y = 0, w = 0, h = 0;
            // Only the rectangle due for repainting is filled with the background, while message
            // 14 fills the whole window.
            BFBLGR(int16_t{2}, y, x, h, w);
            c_GFXKIT_RECK(x, y, w, h, static_cast<uint8_t>(r.background), 0);
            return 0;
        }
        case 14:
            if (s.still) return 0;
            c_GFXKIT_RECK(r.x, r.y, r.width, r.height, static_cast<uint8_t>(r.background), 0);
            return 1;
        case 18:
            // The window has a new place or size. The new rectangle goes into the block first, and
            // the window is then set up and redrawn with it, whether it is active or not.
            pixel_rect(r, def);
            if (r.window == s.active) {
                // write_back replaces the block with the active copy, which still has the old
                // rectangle. The new one is therefore held in locals and put back before the block
                // is copied to the state.
                const int16_t x = r.x, y = r.y, w = r.width, h = r.height;
                write_back(r);
                r.x = x, r.y = y, r.width = w, r.height = h;
                s.rec = r;
                s.rec.sections = 0;
                set_output_area();
                CADPLA();
                if (!s.still) call_routine(s.rec.repaint);
            } else {
                // Another window is active, or none: this one is made active just for its redraw,
                // then the earlier state returns.
                const ActiveSnapshot saved = save_active();
                make_active(r);
                if (!s.still) call_routine(s.rec.repaint);
                restore_active(saved);
            }
            return 0;
        case kMsgActivate: make_active(r); return 0;
        case kMsgDeactivate:
            // A window that is not active has its current record in the block already; writing the
            // state back would overwrite it with another window's.
            if (r.window != s.active) return 0;
            if ((s.rec.flags & kKeepsSections) != 0) save_sections(r);
            // Must come before the flags are cleared below, or the block would receive flags of 0
            // and lose kExists and kKeepsSections.
            write_back(r);
            s.active = 0;
            s.rec.flags = 0;
            return 0;
        // The answer is 2 or 1 but not 0, which event_procedure gives for a window without a
        // record. CADGFA and CAD_END use this to recognise an open graphics window.
        case kMsgQuery: return r.window == s.active ? 2 : 1;
        case kMsgSetRepaint:
        case kMsgSetHost: {
            // For the active window both places are set. With the block alone, the next write_back
            // would bring the old address back; with the state alone, readers of the block would
            // miss the new one.
            velk::addr32_t& slot = message == kMsgSetRepaint ? r.repaint : r.host;
            slot = s.transfer;
            if (r.window == s.active) (message == kMsgSetRepaint ? s.rec.repaint : s.rec.host) = s.transfer;
            return 0;
        }
        case kMsgGetRepaint:
        case kMsgGetHost: {
            const WindowRec& src = r.window == s.active ? s.rec : r;
            s.transfer = message == kMsgGetRepaint ? src.repaint : src.host;
            return 0;
        }
        default: return 0;
    }
}

// The procedure CADFNEU hands to the screen layer for its windows; data is the address of the
// window's record. The message number stands in the state while it is handled, so that a repaint
// routine can ask for it with CADINFO code 100.
int16_t event_procedure(const int16_t& message, WindowRecord* def, velk::addr32_t data) {
    WindowRec* r = record_of(data);
    if (r == nullptr) return 0;
    State& s = st();
    s.message = message;
    const int16_t answer = handle(message, def, *r);
    s.message = 0;
    return answer;
}

void window_protocol(int16_t window, int name) {
    protocol(kTxtFmtWindow, {rt::arg(window), rt::arg(text_view(kTxtWindowNames + name))});
}

// Opens a text window, with SWIND for a mask and DWIND otherwise. An empty size or a refusal gives
// 0, so a layout field above 0 means that the window exists.
int16_t text_window(bool mask, int16_t row, int16_t column, int16_t height, int16_t width, int16_t colour,
                    int16_t flags) {
    if (height <= 0 || width <= 0) return 0;
    const int16_t n =
        mask ? SWIND(row, column, height, width, colour, flags) : DWIND(row, column, height, width, colour, flags);
    return n > 0 ? n : 0;
}

// Records 6000 and 6010 replace colours 0 to 32 and 32 to 76 of the screen
// colour table; a shorter record replaces only the colours it holds.
void read_colours() {
    struct Range {
        int16_t record, first, last;
    };
    for (const Range& range : {Range{6000, 0, 32}, Range{6010, 32, 76}}) {
        // Indexed by colour number, not by position in the record: the first word of record 6010
        // goes to words[32]. Colour 32 is in both records, and 6010 is applied last.
        int16_t words[77] = {};
        uint8_t buffer[90];
        const int16_t got = config_read(1, range.record, buffer, int16_t{90});
        if (got <= 0) continue;
        // Two bytes per colour, limited to the range. A record 6010 of 20 bytes gives 10 colours,
        // so last = 32 + 10 - 1 = 41 and the zeros behind it are not passed on.
        const int count = std::min<int>(got / 2, range.last - range.first + 1);
        for (int i = 0; i < count; ++i) words[range.first + i] = velk::get_i16(buffer + 2 * i);
        const auto last = static_cast<int16_t>(range.first + count - 1);
        if (last > range.first) BFARBT(words, range.first, last);
    }
}

int16_t colour6010_status() {
    uint8_t buffer[90];
    return config_read(1, int16_t{6010}, buffer, int16_t{90});
}

}  // namespace

// Leaves 3 pixels free on every side, the room for the three frame lines drawn by CADCLR. A window
// 320 pixels wide at x = 80 gets an output area 314 wide from x = 83.
void set_output_area() {
    State& s = st();
    int16_t x = static_cast<int16_t>(s.rec.x + 3), y = static_cast<int16_t>(s.rec.y + 3);
    int16_t w = static_cast<int16_t>(s.rec.width - 6), h = static_cast<int16_t>(s.rec.height - 6);
    int16_t device = s.rec.background;
    GRFPOS(int16_t{0}, x, y, w, h, device);
}

void set_test_geometry(const Geometry* g) { g_test_geometry = g; }

}  // namespace cad

using namespace cad;

// Starts the session: colours, screen, geometry, then the windows from the graphics window
// outwards to the mask. It returns 0 whether or not the graphics window could be opened; CADINFO
// code 0 tells the two cases apart.
int32_t CADIN75(const int16_t& mode, const int16_t& screen_init, const velk::addr32_t& routine) {
    State& s = st();
    read_colours();
    BFINI(screen_init, int16_t{0});
    Geometry g;
    if (g_test_geometry != nullptr) {
        g = *g_test_geometry;
    } else {
        g.client_width = static_cast<int16_t>(c_GFXKIT_CONF(1));
        g.client_height = static_cast<int16_t>(c_GFXKIT_CONF(2));
        g.columns = static_cast<int16_t>(c_GFXKIT_CONF(3));
        g.rows = static_cast<int16_t>(c_GFXKIT_CONF(4));
        g.cell_height = static_cast<int16_t>(c_GFXKIT_CONF(5));
        g.cell_width = static_cast<int16_t>(c_GFXKIT_CONF(6));
    }
    s.cell_h = g.cell_height;
    s.cell_w = g.cell_width;
    s.active = 0;
    s.message = 0;
    s.still = false;
    // Every window number starts at 0, so a window that this mode does not open, or that is
    // refused, reads as absent.
    s.lay = Layout{};
    const int16_t C = g.columns, R = g.rows;

    // T is the height of the status window, M of the menu line, K of the mask, all in rows; V is
    // the mask's width in columns. Modes other than 1, 4, 5 and 6 keep these first values and have
    // no mask.
    int16_t T = 3, M = 1, K = 0, V = 66;
    if (mode == 4)
        T = 3, M = 1, K = 2, V = 66;
    else if (mode == 5)
        T = 4, M = 0, K = 5, V = 80;
    else if (mode == 6)
        T = 3, M = 1, K = 2, V = 80;
    Layout& L = s.lay;
    // Mode 1 puts the menu in a 14-column strip at the right; the others stack full-width windows.
    // The last row stays free for the prompt. With 50 rows, mode 5 gives the graphics 50 - 4 - 0 -
    // 1 - 5 = 40 rows from row 4, the mask rows 44 to 48 and the prompt row 49.
    if (mode == 1) {
        L.graphics_top = 1, L.graphics_left = 0, L.graphics_height = static_cast<int16_t>(R - 4);
        L.graphics_width = static_cast<int16_t>(C - 14);
        L.mask_height = 2;
    } else {
        L.graphics_top = static_cast<int16_t>(T + M), L.graphics_left = 0;
        L.graphics_height = static_cast<int16_t>(R - T - M - 1 - K), L.graphics_width = C;
        L.mask_height = K;
    }
    const int16_t window_flags = 1, style = 0, record_flags = 16;
    // Flag 1 makes the new window active at once, so the graphics calls further down already have
    // a window set up.
    const int16_t g_window = CADFNEU(window_flags, L.graphics_top, L.graphics_left, L.graphics_height, L.graphics_width,
                                     int16_t{49}, style, record_flags, routine);
    if (g_window < 0) return 0;
    L.graphics = g_window;
    s.main_graphics = g_window;
    window_protocol(g_window, 0);
    protocol(kTxtFmtAfterNew, {rt::arg(colour6010_status()), rt::arg(s.main_graphics), rt::arg(s.active)});

    const int16_t flags16 = 16;
    if (mode == 1) {
        L.status = text_window(false, 0, 0, 1, static_cast<int16_t>(C - 30), 45, flags16);
        window_protocol(L.status, 1);
        L.display = text_window(false, 0, static_cast<int16_t>(C - 30), 1, 30, 47, flags16);
        window_protocol(L.display, 2);
        L.menu = text_window(false, 1, static_cast<int16_t>(C - 14), static_cast<int16_t>(R - 2), 14, 33, flags16);
        window_protocol(L.menu, 3);
        // Top, left, bottom, right in cells, with bottom and right exclusive: the menu window
        // starts in row 1, is R - 2 high and so ends before row R - 1.
        L.menu_rect[0] = 1, L.menu_rect[1] = static_cast<int16_t>(C - 14);
        L.menu_rect[2] = static_cast<int16_t>(R - 1), L.menu_rect[3] = C;
        menu::start(L.menu > 0);
        L.input_row = static_cast<int16_t>(R - 1), L.input_column = static_cast<int16_t>(C - 30);
        L.input = text_window(false, L.input_row, L.input_column, 1, 30, 46, flags16);
        window_protocol(L.input, 4);
        L.prompt_row = static_cast<int16_t>(R - 1);
        // Centres a field of 50 columns in the prompt window, which itself starts at column 0.
        // With 100 columns this is (100 - 30 - 50) / 2 = 10.
        L.prompt_column = static_cast<int16_t>((C - 30 - 50) / 2);
        L.prompt = text_window(false, L.prompt_row, 0, 1, static_cast<int16_t>(C - 30), 41, flags16);
        window_protocol(L.prompt, 5);
    } else {
        L.status = text_window(false, 0, 0, T, C, 45, flags16);
        window_protocol(L.status, 1);
        if (M > 0) {
            L.menu = text_window(false, T, 0, 1, C, 33, flags16);
            window_protocol(L.menu, 3);
        }
        // Without a menu line, as in mode 5, top and bottom are both T and the rectangle is empty.
        L.menu_rect[0] = T, L.menu_rect[1] = 0, L.menu_rect[2] = static_cast<int16_t>(T + M), L.menu_rect[3] = 14;
        menu::start(false);
        L.prompt_row = static_cast<int16_t>(R - 1);
        L.prompt_column = static_cast<int16_t>((C - 50) / 2);
        L.prompt = text_window(false, L.prompt_row, 0, 1, C, 41, flags16);
        window_protocol(L.prompt, 5);
    }

    WINCAP(int16_t{0}, " ", 1);
    GFXKIT_FILLREST();

    L.mask_row = static_cast<int16_t>(R - L.mask_height - 1);
    L.mask_column = static_cast<int16_t>((C - 80) / 2);
    if (L.mask_height > 0) {
        const int16_t W = mode == 1 ? static_cast<int16_t>(C - 14) : C;
        const int16_t mask_width = mode == 1 ? int16_t{66} : V;
        // The background covers the full row width and is opened first, so that the narrower mask
        // window lies on top of it.
        L.mask_background = text_window(false, L.mask_row, 0, L.mask_height, W, 3, int16_t{80});
        window_protocol(L.mask_background, 6);
        L.mask = text_window(true, L.mask_row, L.mask_column, L.mask_height, mask_width, 3, flags16);
        window_protocol(L.mask, 7);
    }

    std::memset(s.field6, ' ', sizeof s.field6);
    std::memset(s.letters, ' ', sizeof s.letters);
    int16_t length = 0;
    PTZEIL(int16_t{111}, s.letters, sizeof s.letters, int16_t{40}, length);

    // The highest pixel coordinates, not the sizes: a client area 1280 wide gives 1279.
    s.pix_w = static_cast<int16_t>(g.client_width - 1);
    s.pix_h = static_cast<int16_t>(g.client_height - 1);
    s.partial = false;

    double x = 0, y = 0;
    LGR_XYNULL(int16_t{0}, x, y);
    GR_POLMOD(int16_t{0});
    STRART_INI();

    const char date[] = "01.08.94";
    // An answer of 0 only brings up a notice that waits for a key; the session continues
    // afterwards. RWIND takes no window number, so it is called only if the notice window was
    // really opened.
    if (PTBVER(int16_t{kTxtDate}, date, 8) == 0) {
        const int16_t win = SWIND(int16_t{10}, int16_t{15}, int16_t{2}, int16_t{50}, int16_t{9}, int16_t{1});
        const std::string_view t = text_view(kTxtTooOld);
        BTEXT(int16_t{0}, int16_t{2}, t.data(), static_cast<int32_t>(t.size()));
        BEEP();
        int16_t key = 0;
        WEITER(int16_t{1}, int16_t{2}, key);
        if (win > 0) RWIND();
    }
    return 0;
}

void CAD_END(const int16_t&) {
    State& s = st();
    s.replay = 1;
    menu::end_levels();
    // RWIND takes no window number, so the mask is activated first, and nothing is removed if that
    // fails.
    if (s.lay.mask > 0 && BFENAKT(int16_t{1}, s.lay.mask) > 0) RWIND();
    // The query answers above 0 only while the window is there, so one that was closed earlier is
    // not closed again.
    if (s.lay.graphics > 0 && BFFUNC(s.lay.graphics, int16_t{1010}) > 0) {
        const int16_t ignored = 0;
        // The session ends: the answer, the window active after it, is of no use.
        (void)CADFZU(ignored, s.lay.graphics);
    }
    s.lay.graphics = 0;
    s.lay.display = 0;
    const std::string_view product = text_view(kTxtProduct);
    try {
        s.caption.assign(product);
    } catch (const std::bad_alloc&) {
        // The window's title below is the product's all the same.
        s.caption.clear();
    }
    plat::display_set_title(product);
}

void CAD_ALL() {
    GR_POLMOD(int16_t{1});
    host_redraw();
    GR_POLMOD(int16_t{-1});
}

// Window numbers come from the layout, with 0 for a window that is not there; display and input
// exist in mode 1 only. Code 10 is the active graphics window, which can differ from the main one
// of code 1. Code 201 is no plain lookup: it sends a message to the menu.
int32_t CADINFO(const int16_t& code) {
    const State& s = st();
    const Layout& L = s.lay;
    switch (code) {
        case 0: return L.graphics > 0 ? 1 : 0;
        case 1: return L.graphics;
        case 2: return L.menu;
        case 3: return L.status;
        case 4: return L.display;
        case 5: return L.prompt;
        case 6: return L.input;
        case 7: return L.mask_background;
        case 8: return L.mask;
        case 10: return s.active;
        case kInfoMessage: return s.message;
        case kInfoMenuState: return menu::send(menu::kMnuEnable);
        default: return 0;
    }
}

// Opens a graphics window and returns its number, or a negative value on failure, when both heap
// blocks have been released again. Bit 0 of flags also makes the window active.
int16_t CADFNEU(const int16_t& flags, const int16_t& top, const int16_t& left, const int16_t& height,
                const int16_t& width, const int16_t& colour, const int16_t& style, const int16_t& record_flags,
                const velk::addr32_t& routine) {
    State& s = st();
    // Opening changes which window the screen layer has active. The earlier one is remembered here
    // and put back after the opening, before CADGFA may choose the new window.
    const int16_t noted = BFENAKT(int16_t{0}, int16_t{0});
    WindowRec r{};
    r.flags = static_cast<uint16_t>(record_flags & 0xFF);
    // CADFZU goes back to this window when the new one is closed.
    r.previous = s.active;
    r.background = colour_index(colour);
    r.xmin = 0, r.ymin = 0, r.xmax = 10, r.ymax = 10;
    r.repaint = routine;
    // One routine serves both purposes until CADFUP sets them separately.
    r.host = routine;
    // A window that keeps sections gets the block its deactivation saves
    // them in now, when a refusal can still be answered.
    if ((r.flags & kKeepsSections) != 0) {
        velk::addr32_t sections = 0;
        const int32_t got = HEAP_ALLO(int16_t{kSectionBufferSize}, sections);
        // Callers test for a negative result, so a failure reported as a positive code, or as
        // success with address 0, becomes -1.
        if (got != 0 || sections == 0) return static_cast<int16_t>(got < 0 ? got : -1);
        std::memset(velk::from_addr<void>(sections), 0, kSectionBufferSize);
        r.sections = sections;
    }
    velk::addr32_t block = 0;
    const int32_t st_alloc = HEAP_ALLO(int16_t{sizeof(WindowRec)}, block);
    if (st_alloc != 0 || block == 0) {
        if (r.sections != 0) HEAP_FREE(r.sections);
        return static_cast<int16_t>(st_alloc < 0 ? st_alloc : -1);
    }
    // The block must be complete before BFENAUF gets it, because event_procedure works on it
    // directly: message 0 adds the number and the pixel rectangle. A copy made later would wipe
    // these out.
    std::memcpy(velk::from_addr<void>(block), &r, sizeof r);
    const int16_t mode = 0, parent = 0;
    const auto wstyle = static_cast<int16_t>(style | 128);
    const WindowHandler handler = event_procedure;
    const int16_t window = BFENAUF(mode, top, left, height, width, parent, wstyle, handler, block);
    if (window <= 0) {
        // A window that was not opened never took over the blocks.
        if (r.sections != 0) HEAP_FREE(r.sections);
        HEAP_FREE(block);
        return window < 0 ? window : int16_t{-1};
    }
    if (noted > 0) BFENAKT(int16_t{2}, noted);
    if ((flags & 1) != 0) {
        CADGFA(window);
        if (s.active == window) {
            s.sec.current = 0, s.sec.count = 0, s.sec.cur_level = 0;
            s.section_object = 0;
        }
    }
    return window;
}

// Switches the active graphics window: 0 means the main one, and a negative number only asks which
// is active. Returns the active window, or the negative answer of a refused activation.
int16_t CADGFA(const int16_t& window) {
    State& s = st();
    if (window < 0) return s.active;
    const int16_t w = window == 0 ? s.main_graphics : window;
    if (w == s.active) return s.active;
    // Goes first, because the activation overwrites the state's record, and with it any changes
    // not yet written to the old window's block.
    if (s.active > 0) BFFUNC(s.active, kMsgDeactivate);
    const int16_t answer = BFFUNC(w, kMsgActivate);
    if (answer < 0) return answer;
    const int16_t previous = BFENAKT(int16_t{258}, w);
    // A query answer of 0 means that the window active before was no graphics window, such as a
    // text window; it gets the screen layer's focus back, since only the graphics window was to
    // change.
    if (previous > 0 && BFFUNC(previous, kMsgQuery) == 0) BFENAKT(int16_t{2}, previous);
    return s.active;
}

// Closes the given window, or the active one for 0 and below, and returns the window active
// afterwards or 0. A given window is made active first, so that its previous field is the one in
// the state.
int16_t CADFZU(const int16_t&, const int16_t& window) {
    State& s = st();
    if (window > 0) CADGFA(window);
    const int16_t closed = s.active;
    if (closed <= 0) return 0;
    const int16_t previous = s.rec.previous;
    // The state lets go of the window before its predecessor is activated and before it is closed.
    // Message 9 then finds another window active, or none, and frees the sections without touching
    // the state just set up.
    s.active = 0;
    s.rec.flags = 0;
    int16_t result = 0;
    if (previous > 0 && BFFUNC(previous, kMsgActivate) >= 0 && s.active == previous) result = previous;
    // The window's record went with message 9; a window the screen layer no longer holds is closed already.
    (void)BFENZU(int16_t{0}, closed);
    if (result == 0) {
        // Nothing active any more; the closed window's section object went
        // with it.
        s.active = 0;
        s.section_object = 0;
    }
    return result;
}

// Modes 0 and 1 set the repaint and host routine, 10 and 11 fetch them into the same parameter.
// BFFUNC carries only a window and a message, so the address travels in the state's transfer
// field. A routine of 0 is ignored on setting, so it cannot remove one.
int16_t CADFUP(const int16_t& mode, const int16_t& window, velk::addr32_t& routine) {
    State& s = st();
    const int16_t w = window <= 0 ? s.active : window;
    switch (mode) {
        case 0:
        case 1:
            if (routine == 0) return 0;
            s.transfer = routine;
            return BFFUNC(w, mode == 0 ? kMsgSetRepaint : kMsgSetHost);
        case 10:
        case 11: {
            const int16_t answer = BFFUNC(w, mode == 10 ? kMsgGetRepaint : kMsgGetHost);
            routine = s.transfer;
            return answer;
        }
        default: return 0;
    }
}

void CADCLR(const int16_t&) {
    const State& s = st();
    const WindowRec& r = s.rec;
    int32_t x = r.x, y = r.y, w = r.width, h = r.height;
    if (s.partial) x = s.part[0], y = s.part[1], w = s.part[2], h = s.part[3];
    c_GFXKIT_RECK(x, y, w, h, static_cast<uint8_t>(r.background), 0);
    const int16_t frame = colour_index(kFrameColour);
    // A frame in the background colour would not be seen, so the lines are left out.
    if (frame == r.background) return;
    GfxLineAttr attr{static_cast<uint8_t>(frame), 0, 1, 0};
    const int16_t device = r.background;
    // The last pixels inside the rectangles: x = 80 with width 320 ends at 399.
    const int32_t rx2 = x + w - 1, ry2 = y + h - 1;
    const int32_t wx2 = r.x + r.width - 1, wy2 = r.y + r.height - 1;
    for (int i = 0; i < 3; ++i) {
        // An edge is redrawn only where the cleared rectangle reaches it. In a window from 80 to
        // 399, a part from 200 with width 200 also ends at 399 and renews the right edge at 399,
        // 398 and 397, but not the left one.
        if (y <= r.y) c_GFXKIT_LINE(x, r.y + i, rx2, r.y + i, &attr, &device);
        if (ry2 >= wy2) c_GFXKIT_LINE(x, wy2 - i, rx2, wy2 - i, &attr, &device);
        if (x <= r.x) c_GFXKIT_LINE(r.x + i, y, r.x + i, ry2, &attr, &device);
        if (rx2 >= wx2) c_GFXKIT_LINE(wx2 - i, y, wx2 - i, ry2, &attr, &device);
    }
}

// Shows a box in the active window. In modes other than 4 the box goes straight to GRFAUS. In mode
// 4 the given box counts only from entry 2 on; below that the record's own box is shown.
void CADWND(const int16_t& entry, const float& xmin, const float& ymin, const float& xmax, const float& ymax) {
    const State& s = st();
    const WindowRec& r = s.rec;
    const auto mode = static_cast<int16_t>(r.flags & kModeMask);
    if (mode != 4) {
        GRFAUS(mode, xmin, ymin, xmax, ymax);
        return;
    }
    float b[4] = {r.xmin, r.ymin, r.xmax, r.ymax};
    if (entry >= 2) {
        b[0] = xmin, b[1] = ymin, b[2] = xmax, b[3] = ymax;
        GRFSVK(b[0], b[1], b[2], b[3]);
    }
    GRFAUS(int16_t{0}, b[0], b[1], b[2], b[3]);
    // Clips to the overlap of the shown box and the record's box: 2 to 15 against 0 to 10 leaves 2
    // to 10.
    b[0] = std::max(b[0], r.xmin), b[1] = std::max(b[1], r.ymin);
    b[2] = std::min(b[2], r.xmax), b[3] = std::min(b[3], r.ymax);
    AUSINI(int16_t{0}, b[0], b[1], b[2], b[3]);
}

void CADPLA() {
    const State& s = st();
    const Sections& t = s.sec;
    // Sections are numbered from 1 and stored from index 0; 0 means that none is current. Then the
    // record's own box is shown.
    if ((s.rec.flags & kKeepsSections) != 0 && t.current >= 1 && t.current <= kMaxSections) {
        const int i = t.current - 1;
        CADWND(t.current, t.xmin[i], t.ymin[i], t.xmax[i], t.ymax[i]);
        return;
    }
    const auto mode = static_cast<int16_t>(s.rec.flags & kModeMask);
    GRFAUS(mode, s.rec.xmin, s.rec.ymin, s.rec.xmax, s.rec.ymax);
}

// Gives the box of the current section, or the record's. It needs no look at the flags, because
// make_active empties the table for a window without sections.
void CGMIMA(float& xmin, float& ymin, float& xmax, float& ymax) {
    const State& s = st();
    const Sections& t = s.sec;
    if (t.current >= 1 && t.current <= kMaxSections) {
        const int i = t.current - 1;
        xmin = t.xmin[i], ymin = t.ymin[i], xmax = t.xmax[i], ymax = t.ymax[i];
        return;
    }
    xmin = s.rec.xmin, ymin = s.rec.ymin, xmax = s.rec.xmax, ymax = s.rec.ymax;
}

// The value works in reverse: 0 switches drawing off and anything else on. While off, messages 11
// to 14 draw nothing and message 18 still updates the rectangle but skips the repaint routine.
void CADSTILL(const int16_t& value) { st().still = value == 0; }

// Mode 0 sets or asks the replay state, mode 1 loads the menu path from the record named by
// argument, and mode 2 stores it there. Word 0 of the path tells whether there is anything to
// replay.
int16_t CADWES(const int16_t& mode, const int16_t& argument) {
    State& s = st();
    switch (mode) {
        case 0:
            // Argument 1 starts a replay only if the path has entries. Argument 2 selects state 2
            // and sets word 0 to the menu depth less one, so depth 4 gives 3. Other arguments only
            // return the state.
            if (argument == 1)
                s.replay = s.path[0] < 1 ? 0 : 1;
            else if (argument == 2) {
                s.replay = 2;
                s.path[0] = static_cast<int16_t>(s.menu_depth - 1);
            }
            return s.replay;
        case 1: {
            uint8_t buffer[kMenuPathSize];
            const int16_t status = config_read(2, argument, buffer, kMenuPathSize);
            if (status != kMenuPathSize) {
                // A missing record or one of another size empties the path, so a later replay
                // request stays at 0 instead of using old entries.
                s.path[0] = 0;
                return status;
            }
            for (int i = 0; i < 21; ++i) s.path[i] = velk::get_i16(buffer + 2 * i);
            return status;
        }
        case 2: {
            // With no replay state set, the record is stored as empty, and loading it later starts
            // no replay.
            if (s.replay == 0) s.path[0] = 0;
            uint8_t buffer[kMenuPathSize];
            for (int i = 0; i < 21; ++i) velk::put_le16(buffer + 2 * i, static_cast<uint16_t>(s.path[i]));
            return config_write(2, argument, buffer, kMenuPathSize);
        }
        default: return 0;
    }
}

void WINCAP(const int16_t& mode, const char* character, int32_t character_len) {
    if (mode != 0) return;
    const auto item = [](int16_t selector) {
        char field[80];
        std::memset(field, ' ', sizeof field);
        PRGVER(field, sizeof field, selector);
        return velk::field_string(field, sizeof field);
    };
    // A caption memory is refused for leaves the one shown: only the
    // window's title is lost, nothing of the session.
    try {
        std::string caption = item(2) + ", " + text(kTxtVersion) + " " + item(1);
        const std::string project = item(4);
        if (!project.empty()) caption += " - " + text(kTxtProject) + " " + project;
        // A blank means no character, which is how CADIN75 calls this at the start.
        if (character != nullptr && character_len > 0 && character[0] != ' ')
            caption += std::string(", ") + character[0];
        // The swap needs no memory, so the stored caption changes only once the new one is
        // complete.
        st().caption.swap(caption);
        plat::display_set_title(st().caption);
    } catch (const std::bad_alloc&) {}
}
