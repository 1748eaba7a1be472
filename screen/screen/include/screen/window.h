// The window stack of the character screen: at most 30 rectangular windows
// stacked on the cell grid of the main window, which one is active, the
// screen saved behind them, and the window messages that tell each window
// (and the objects bound to it) what happened to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velk/abi.h"

#pragma pack(push, 2)
// One entry of the stack. Rectangles are in cells, bottom and right exclusive.
struct WindowRecord {
    int16_t number;  // group x 256 + level
    int16_t top, left, bottom, right;
    uint16_t flags;
    int16_t parent;
    velk::addr32_t map;      // saved screen area of the toolkit, 0 = none
    velk::addr32_t data;     // the opener's value (text windows: a heap block)
    velk::addr32_t handler;  // WindowHandler, 0 = none
};
#pragma pack(pop)
static_assert(sizeof(WindowRecord) == 26, "window record layout");
static_assert(offsetof(WindowRecord, flags) == 10 && offsetof(WindowRecord, parent) == 12 &&
                  offsetof(WindowRecord, map) == 14 && offsetof(WindowRecord, data) == 18 &&
                  offsetof(WindowRecord, handler) == 22,
              "window record offsets");

// Window handler: message number, the window's record, its window data.
using WindowHandler = int16_t (*)(const int16_t& message, WindowRecord* record, velk::addr32_t data);

namespace screen {

constexpr int16_t kMaxWindows = 30;

// Window flags.
constexpr uint16_t kWinFramed = 0x0001;
constexpr uint16_t kWinSaved = 0x0010;
constexpr uint16_t kWinCellStore = 0x0040;
constexpr uint16_t kWinHandler = 0x0080;
constexpr uint16_t kWinRepaint = 0x0100;
constexpr uint16_t kWinPartly = 0x0200;
constexpr uint16_t kWinCovered = 0x0400;
constexpr uint16_t kWinBackground = 0x1000;

// Window messages.
constexpr int16_t kWmOpened = 0;
constexpr int16_t kWmActivated = 1;
constexpr int16_t kWmDeactivated = 2;
constexpr int16_t kWmClosed = 9;
constexpr int16_t kWmRepaintArea = 11;
constexpr int16_t kWmRedraw = 12;
constexpr int16_t kWmMoved = 17;
constexpr int16_t kWmResized = 18;

// Statuses.
constexpr int16_t kWinUnknown = -1000;
constexpr int16_t kWinOutside = -1001;
constexpr int16_t kWinNoGroup = -1002;

// The screen as the toolkit gives it (BFINI).
struct Geometry {
    int16_t rows = 0, columns = 0;
    int16_t cell_height = 0, cell_width = 0;
    int16_t client_width = 0, client_height = 0;
    int16_t overhang = 0;
};

// A rectangle of cells, bottom and right exclusive.
struct CellRect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    bool empty() const { return bottom <= top || right <= left; }
};
CellRect intersect(const CellRect& a, const CellRect& b);
bool overlaps(const CellRect& a, const CellRect& b);
bool contains(const CellRect& outer, const CellRect& inner);
CellRect rect_of(const WindowRecord& w);

const Geometry& geometry();
// For tests: BFINI takes this geometry instead of the toolkit's (nullptr:
// the toolkit's again).
__attribute__((visibility("default"))) void set_test_geometry(const Geometry* g);
// For tests: forgets every window without messages and frees nothing.
__attribute__((visibility("default"))) void window_reset();

// Stack access for the text windows and the text output.
// (Visible for tests.)
__attribute__((visibility("default"))) int16_t window_count();
int16_t active_position();                                                         // 0 = none
__attribute__((visibility("default"))) WindowRecord* window_at(int16_t position);  // 1..count, else nullptr
__attribute__((visibility("default"))) int16_t position_of(int16_t number);        // 0 when not on the stack
bool graphics_ready();
// Whether the rectangle overlaps a window above the given position.
bool covered_above(int16_t position, const CellRect& r);
// Sets the graphics area (cells).
void set_graphics_area(const CellRect& r);
// Closes the group of the active window (RWIND).
void close_active_group();
// Shows on the screen what lies under the window at this position (its
// saved background, or for the top window the windows below repainted); the
// stack and the saved background stay as they are.
void show_below(int16_t position);

// Protocol lines on unit 99 with this library's texts (texts/window.vtx).
std::string_view window_text(int number);
void protocol_text(int number);
void protocol_text_number(int number, int32_t value);
void protocol_text_two(int number, int32_t a, int32_t b);

}  // namespace screen

VELK_EXPORT void BFINI(const int16_t& reserved, const int16_t& options);
VELK_EXPORT int16_t BILDIN(const int16_t& x);
VELK_EXPORT void BFEND();
VELK_EXPORT [[nodiscard]] int16_t BFENAUF(const int16_t& mode, const int16_t& top, const int16_t& left,
                                          const int16_t& height, const int16_t& width, const int16_t& parent,
                                          const int16_t& flags, const WindowHandler& handler,
                                          const velk::addr32_t& data);
VELK_EXPORT [[nodiscard]] int16_t BFENZU(const int16_t& reserved, const int16_t& window);
VELK_EXPORT int16_t BFENAKT(const int16_t& mode, const int16_t& window);
VELK_EXPORT int16_t BFENVST(const int16_t& code);
VELK_EXPORT int16_t BFGROS(const int16_t& mode, const int16_t& window, int16_t& top, int16_t& left, int16_t& height,
                           int16_t& width);
VELK_EXPORT int16_t BF_INFO(const int16_t& key);
VELK_EXPORT void BFBLGR(const int16_t& mode, int16_t& a, int16_t& b, int16_t& c, int16_t& d);
VELK_EXPORT int16_t BFSUCH(const int16_t& row, const int16_t& column);
// rectangle: top, left, bottom, right (bottom and right exclusive).
VELK_EXPORT int16_t INFENST(const int16_t& row, const int16_t& column, const int16_t* rectangle);
VELK_EXPORT void WINDNR(int8_t& group, int8_t& level);
VELK_EXPORT int16_t BFFUNC(const int16_t& window, const int16_t& message);
VELK_EXPORT int16_t BFREUP(const int16_t& reserved, const WindowHandler& handler, const velk::addr32_t& data);
VELK_EXPORT int16_t GRATYP(const int16_t& key);
VELK_EXPORT void BFPROT();
