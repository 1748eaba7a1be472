// Raster images in the site plan: the project's raster list and its one
// active raster, kept in the project file; their handles, opened on first
// use; the painting of every shown raster under the site plan; the
// accessors of the active raster; pixel commands and the sheet test.
//
// Names are fixed fields of 260 characters, NUL-terminated, relative to the
// project folder. Arguments are by reference; results 0 done, -1 failed
// unless said otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "velk/abi.h"

inline constexpr int kImgNameSize = 260;
inline constexpr int kImgListMax = 100;

// Project file items of the raster list setting.
enum ImgSiteItem : int16_t {
    kItemShown = 11900,
    kItemTransparent = 11901,
    kItemActive = 11902,
    kItemList = 11903,
    kItemCount = 11904,
    kItemProgram = 11905,
    kItemFitPoints = 11908,
};
inline constexpr int kActiveStored = 60;  // characters of the active name kept in the project file

// ---- Session and drawing -----------------------------------------------------------------------
VELK_EXPORT int16_t RASTINI(const int16_t& ignored);
VELK_EXPORT int16_t RASTEND(const int16_t& ignored);
VELK_EXPORT void RASTALL(const int16_t& ignored);

// ---- Handles and names -------------------------------------------------------------------------
VELK_EXPORT int16_t GET_ACT(int32_t& handle, char* name);
VELK_EXPORT int32_t GET_HAND(const char* name);
VELK_EXPORT int32_t CLSRAS(const char* name);
VELK_EXPORT int16_t LAG_REOPEN(const char* name);
// 1 filled, 0 the raster cannot be opened or read.
VELK_EXPORT int32_t GetFileHeaders(const char* name, uint8_t* file_header, uint8_t* frame_header);

// ---- List and flags (mode 0 get, 1 set) --------------------------------------------------------
VELK_EXPORT int16_t RAL_LIST(const int16_t& mode, int16_t& count, char* names);
VELK_EXPORT int16_t RAL_AKTI(const int16_t& mode, char* name);
VELK_EXPORT int16_t RAL_ZFLA(const int16_t& mode, const int16_t& flag);
VELK_EXPORT int16_t RAL_TFLA(const int16_t& mode, const int16_t& flag);
VELK_EXPORT int16_t RAL_PFLA(const int16_t& mode, int16_t& word);
VELK_EXPORT int16_t QUE_PNUM();
VELK_EXPORT int16_t RB_AKTI(const int16_t& mode);
VELK_EXPORT int16_t BAUFB_JA();

// ---- Active-raster accessors -------------------------------------------------------------------
VELK_EXPORT int16_t RAL_FSIZE(int32_t& size);
VELK_EXPORT int16_t RAL_BPAR(const int16_t& ignored, int32_t& qw, int32_t& qh, int32_t& columns, int32_t& rows);
VELK_EXPORT int16_t RAL_NPIX(int32_t& width, int32_t& height);
VELK_EXPORT int16_t RAL_GEO(const int16_t& mode, double& x, double& y, double& width, double& height);
VELK_EXPORT int16_t RAL_DPI(const int16_t& mode, int16_t& dpi);
VELK_EXPORT int16_t RAL_FASTEN(const int16_t& mode, int16_t& value);
VELK_EXPORT int16_t RAL_FARB(int16_t& bits);
VELK_EXPORT int16_t RAL_TFAR(int16_t& red, int16_t& green, int16_t& blue);
VELK_EXPORT int16_t RAL_VFAR(int16_t& red, int16_t& green, int16_t& blue);
VELK_EXPORT int16_t RAL_PAL(uint8_t* triples);
VELK_EXPORT int16_t RAL_ERGB(const int16_t& mode, const int16_t& index, int16_t& red, int16_t& green, int16_t& blue);
VELK_EXPORT int16_t RAL_KOPI(const char* target);
VELK_EXPORT int16_t RAL_LOSH();

// ---- Pixel commands and sheet tests ------------------------------------------------------------
// Points are graphic coordinates (relative to the site-plan reference point).
VELK_EXPORT int16_t RAL_PIXC(const int16_t& mode, const float& x, const float& y, int16_t& red, int16_t& green,
                             int16_t& blue, int16_t& index);
VELK_EXPORT int16_t RAL_TRAF(const float& x, const float& y);
VELK_EXPORT int16_t RAL_PIAK(const int16_t& flags, const float& x, const float& y);
VELK_EXPORT int16_t RAL_IS_RO(const int16_t& mode);
// Site-plan coordinates; the angle in radians. 1 the raster meets the sheet.
VELK_EXPORT int16_t RAL_DRIN(const double& x, const double& y, const double& width, const double& height,
                             const double& angle);
VELK_EXPORT int16_t RAL_DRIN2(const char* name, const double& x, const double& y, const double& width,
                              const double& height, const double& angle);

// ---- Raster menu and block commands -------------------------------------------------------------
// The drawing menu's raster items: code 0 builds them, 601 switches rasters
// (on: the raster submenu), 602 the fit points of program 107.
VELK_EXPORT void RZEICH(const int16_t& code);
// Blocks of the raster under edit (the active raster in a raster program,
// else the first list entry): frames, one toggled under a graphic point,
// all (0 hide, 1 show, 2 invert, 3 hide single-coloured background), those
// with their centre inside a polygon of graphic points (1 show, else hide).
VELK_EXPORT int16_t RAL_GRID();
VELK_EXPORT int16_t RAL_BLUM(const float& x, const float& y);
VELK_EXPORT int16_t RAL_BLAL(const int16_t& mode);
VELK_EXPORT int16_t RAL_BPOL(const int16_t& mode, const int16_t& count, const float* xs, const float* ys);
// Polygon input on a construction group: state 0 a point taken, 1 ended by
// the menu code in `code`, 2 closed.
VELK_EXPORT [[nodiscard]] int16_t POLY_NEU();
VELK_EXPORT int16_t POLY_LOS(const int16_t& group);
VELK_EXPORT void POLY_KON(int16_t& code, int16_t& state);

// ---- Rewriting the active raster (0 done, 9 cancelled, -1 failed) -------------------------------
// About the site-plan point (x, y): mode 1 a quarter turn counter-clockwise,
// 2 a half turn, 3 a quarter turn clockwise, 0 nothing.
VELK_EXPORT int16_t RAL_KIPP(const double& x, const double& y, const int16_t& mode);
// The polygon of site-plan points filled with red, green, blue (true
// colour) or the palette index.
VELK_EXPORT int16_t RAL_FIPO(const int16_t& count, const double* xs, const double* ys, const int16_t& red,
                             const int16_t& green, const int16_t& blue, const int16_t& index);
// Pixels of duplicate palette colours take the first entry of that colour;
// -1 also when there is none.
VELK_EXPORT int16_t RAS_REOR();

// ---- Fit marks ---------------------------------------------------------------------------------
// The centre of a circle mark or the crossing of a cross mark in the square
// of half side r metres about the graphic point (x, y) of the active
// raster: 0 found (in graphic coordinates), 1 none.
VELK_EXPORT int16_t REL_CIRC(const float& x, const float& y, const float& r, float& fx, float& fy);
VELK_EXPORT int16_t REL_KROS(const float& x, const float& y, const float& r, float& fx, float& fy);

// ---- Status line, read-outs and colour fields ----------------------------------------------------
// The status line of the raster programs: the program and the active raster.
VELK_EXPORT void RAB_STAZ();
// Picked points' site-plan coordinates, and the distance of two picked
// points, shown until a menu code (returned in `code`) ends the display.
VELK_EXPORT void ZEIG_BK(int16_t& code, int16_t& state);
VELK_EXPORT void ZEIG_BA(int16_t& code, int16_t& state);
// The crosshair's site-plan easting and northing in the value field.
VELK_EXPORT void WERT_ANZ();
// Mode 0 the background, else the foreground colour of the two-colour
// raster `name`: 0, or -1 when it cannot be opened or is not two-colour.
VELK_EXPORT int16_t RAL_FARN(const int16_t& mode, const char* name, int16_t& red, int16_t& green, int16_t& blue);

// ---- Dialogs -----------------------------------------------------------------------------------
// Mode 0 the active raster, else the raster list (mode 1 redraws after OK);
// the previous help id.
VELK_EXPORT int16_t RAL_WAHL(const int16_t& mode);
// The marked rasters' file names (260 characters each, at most 100); count
// 0 when the table was left without OK.
VELK_EXPORT int16_t RAL_MARK(const int16_t& ignored, int16_t& count, char* names);
// A raster file-name field (its field number, name, description and choice
// as the file-name field takes them) whose changes put the foreground colour
// of a two-colour raster into red, green and blue (16-bit, fields first + 2
// to first + 4). The object handle, or the failing field's status.
VELK_EXPORT int16_t MAF_RAL_RGB(const int16_t& field, const velk::addr32_t& name, const velk::addr32_t& description,
                                const velk::addr32_t& choice, const velk::addr32_t& red, const velk::addr32_t& green,
                                const velk::addr32_t& blue, const int16_t& first);
// The information mask of the active raster (without one, a message).
VELK_EXPORT void RAL_INFO();

#pragma GCC visibility push(default)
namespace imgsite {
// For tests: the state as at start, all handles closed (the message hook
// stays).
void reset();
// For tests: rewriting without the progress window (the raster store's
// progress procedure alone answers).
void set_progress_window(bool on);
// For tests: messages (text number, insert) go here instead of a box.
void set_message_hook(std::function<void(int16_t, const std::string&)> hook);
}  // namespace imgsite
#pragma GCC visibility pop
