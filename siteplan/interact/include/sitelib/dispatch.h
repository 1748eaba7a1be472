// The general site-plan functions every site-plan menu ends with (codes
// 10000 to 10299: view sections, redraw, drawing, settings, show, the
// host's point routines, marking): one dispatcher that runs them and says
// whether it knew the code, the same table as an object handler for the
// CAD input loop, and the guard object that sends the point information
// window to the back while a dispatched function runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// The general function codes.
namespace sitelib::general {
constexpr int16_t kView = 10000;           // view section
constexpr int16_t kRedraw = 10001;         // redraw
constexpr int16_t kDrawingMenu = 10010;    // the drawing menu
constexpr int16_t kTablesMenu = 10011;     // the tables menu
constexpr int16_t kShowMenu = 10020;       // the show menu
constexpr int16_t kPointRoutines = 10200;  // the host's point routines
constexpr int16_t kMarkPoints = 10202;     // point marking
constexpr int16_t kPointCodes = 10203;     // point codes
constexpr int16_t kConstruct = 10204;      // point construction
constexpr int16_t kMarkLines = 10252;      // line marking
}  // namespace sitelib::general

// 1 when the code is a general function and it has run, else 0.
// The show menu (10020) sets the caller's code cell to 0 when it ends.
VELK_EXPORT int32_t ALLGPRO(int16_t& code);
VELK_EXPORT int32_t ALLGPRO32(int16_t& code);
// Object handler of the same table (message 21: the menu code in b).
VELK_EXPORT int32_t LP_ALLG(const int16_t& message, void* record, void* a, void* b);
// The guard "LP_IFEN", bound to the window (0 or less: the active framed
// window): its handle or the registry's status.
VELK_EXPORT [[nodiscard]] int16_t LP_IFEN_NEU(const int16_t& a, const int16_t& window, const int16_t& b);
VELK_EXPORT int32_t LP_IFEN_HAND(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace sitelib {
// The routines of the library the table runs (the drawing menu, the tables
// menu, the show menu, marking, point codes): each run is noted here by the
// routine's name, for the tests.
std::vector<std::string>& dispatched();
}  // namespace sitelib
#pragma GCC visibility pop
