// The graphics toolkit: the one main window of a run, its 256-entry
// palette, the back buffer that holds the whole picture, the font of the
// character screen and the screen geometry. Handles handed out here are
// 32-bit values that only this library interprets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

// Windows logical font record (ANSI form) as configuration record 1105 keeps it.
struct GfxLogFont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strike_out, charset, out_precision, clip_precision, quality, pitch_family;
    char face[32];  // zero-terminated
};
static_assert(sizeof(GfxLogFont) == 60, "configuration record 1105 is 60 bytes");
static_assert(offsetof(GfxLogFont, weight) == 16 && offsetof(GfxLogFont, italic) == 20 &&
                  offsetof(GfxLogFont, pitch_family) == 27 && offsetof(GfxLogFont, face) == 28,
              "configuration record 1105 offsets");

namespace gfxkit {

// Services of the libraries above (the CAD view, the character screen's
// colours, the window stack, the file index). Each library that
// offers one sets it; each setter takes nullptr to restore the default,
// which is given with the hook.
// Pixel rectangle of the graphic extent of the current view, corners
// included; false when there is none. Default: none (the client area counts).
using ViewExtentHook = bool (*)(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
// Graphics output area: position and size; false when there is none. Default: none.
using GraphicsAreaHook = bool (*)(int32_t& x, int32_t& y, int32_t& w, int32_t& h);
// Attribute word of a logical colour of the character screen (background x
// 256 + foreground). Default: 0.
using ScreenAttributeHook = int16_t (*)(int16_t logical);
// Palette index of a logical colour of the graphics. Default: black (0) for
// the ground colour 49, white (15) for every other.
using GraphicsColourHook = int16_t (*)(int16_t logical);
// Makes a window active and gives its pixel rectangle; returns the window
// that was active (for the restore hook). False when the window is unknown.
// Default: every window is unknown.
using ActivateWindowHook = bool (*)(int16_t window, int16_t& previous, int32_t& x, int32_t& y, int32_t& w, int32_t& h);
using RestoreWindowHook = void (*)(int16_t previous);  // default: nothing
// The file-name field of the capture mask (the file index's file choice,
// DIS_DATNAM2), bound to the given field and the one after it: flag word,
// name (13 bytes, NUL-terminated), pattern (14 characters), description
// (40 characters), option cell; the field object's handle. Default: -1 (no
// field: the proposed name stays).
using FileFieldHook = int16_t (*)(int16_t flags, char* name, const char* pattern, char* description, int16_t* option,
                                  int16_t field);
// Stores the description of a written file in the project's file index
// (INFOTWR). Default: nothing.
using FileIndexHook = void (*)(const char* name, int32_t name_len, const char* description, int32_t description_len);

#pragma GCC visibility push(default)
void set_view_extent_hook(ViewExtentHook fn);
void set_graphics_area_hook(GraphicsAreaHook fn);
void set_screen_attribute_hook(ScreenAttributeHook fn);
void set_graphics_colour_hook(GraphicsColourHook fn);
void set_activate_window_hook(ActivateWindowHook fn);
void set_restore_window_hook(RestoreWindowHook fn);
void set_file_field_hook(FileFieldHook fn);
void set_file_index_hook(FileIndexHook fn);
// Restores every hook's default: for tests.
void reset_hooks();
#pragma GCC visibility pop

// Map attribute pair, address given by c_GFXKIT_INITIALIZE mode 15.
struct MapAttr {
    int16_t first, transparent_index;
};

// The capture dialog of Alt+F10 shows the chosen rectangle XORed with the
// capture colour; while that highlight is on, BMP_BSHR takes it off every
// pixel it writes, so the file holds the true colours.
__attribute__((visibility("default"))) void set_capture_highlight(bool on);

// For tests: work memory blocks larger than `bytes` are refused, as on a
// machine whose memory is used up (0: no limit).
__attribute__((visibility("default"))) void set_work_memory_limit(size_t bytes);

// For tests: ends the window and forgets every state (caches, clip region,
// maps, flags, hooks stay).
__attribute__((visibility("default"))) void reset();

}  // namespace gfxkit

// Main window and its objects: mode 10 creates them (the argument is the
// instance handle); 11 to 22 read or set handles (see the mode list of the
// toolkit). -165 for an unknown mode.
VELK_EXPORT int32_t c_GFXKIT_INITIALIZE(int32_t mode, int32_t argument);
VELK_EXPORT [[nodiscard]] int32_t c_GFXKIT_END();
// Mode 1 creates the screen font from configuration record 1105 (or the
// default), mode 0 releases it. 0, or -1.
VELK_EXPORT int16_t GFXKIT_INIFONT(const int16_t& mode);
// Screen geometry and flags by key; -150 for an unknown key.
VELK_EXPORT int32_t c_GFXKIT_CONF(int32_t key);
VELK_EXPORT int16_t GFXKIT_PALMODE();
VELK_EXPORT velk::addr32_t CreateVelkPalette(const velk::addr32_t& dc);
// Mode 1 writes palette entry `index` from rgbf[0..3], mode 2 reads it.
VELK_EXPORT int16_t c_GFXKIT_PAL_RW(int32_t mode, int32_t index, int16_t* rgbf);
VELK_EXPORT int16_t GFXKIT_PALETTEINDEX(const int16_t& red, const int16_t& green, const int16_t& blue);
// Inverse colour of the pair (background x 256 + foreground).
VELK_EXPORT int16_t CALCINVCOL(const int16_t& pair);
VELK_EXPORT int32_t c_GFXKIT_MAPATTR(int32_t reserved, int16_t first, int16_t transparent_index);
// Repaint: the back buffer copied to the window.
VELK_EXPORT int32_t c_GFXKIT_MAPSCREEN();
VELK_EXPORT int16_t GFXKIT_FILLREST();
VELK_EXPORT float CalcLogXY();
