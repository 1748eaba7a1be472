// Upward calls of point management: the message boxes it shows and the
// point code table of the site plan, which lives in a library loaded after
// this one. Each hook's default runs while it is unset; nullptr restores it.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)
namespace ptmgr {

// A numbered message (kind as MLD_ALLG: 0 error, 1 note, 2 yes/no question),
// the text for its "#" place, the position code. Result as MLD_ALLG: 0 the
// first button (OK, yes), 1 no or Esc. Default: MLD_ALLG. A text number of
// -1 stands, as for MLD_ALLG, for the text-with-variables buffer as the
// library prepared it (a message of two texts; the insert is then empty).
using MessageHook = int16_t (*)(int16_t kind, int16_t position, int16_t text, const char* insert, int32_t insert_len);
void set_message_hook(MessageHook hook);

// The point code table: mode 0 the code given, 1 the first code, 2 the
// next one; the code (out for modes 1 and 2) and its designation (40
// characters). Status 0 when a code was found. Default: DK_LES of
// _SITELIB.DLL bound by name when that library is loaded, else "no code".
using CodeTableHook = int16_t (*)(int16_t mode, int16_t& code, char* designation);
void set_code_table_hook(CodeTableHook hook);

// The progress display of long walks: what 0 opens it for `value` steps
// (answers a handle, or a negative status), 1 advances the handle's display
// by `value` steps, 2 closes it. Default: PRO_NEU, PRO_INCR, PRO_LOE.
using ProgressHook = int16_t (*)(int16_t what, int16_t handle, int32_t value);
void set_progress_hook(ProgressHook hook);

// The stop key of long walks: true when the user asked to stop. Default:
// KSTOP.
using StopHook = bool (*)();
void set_stop_hook(StopHook hook);

// The graphic choice of a point, restricted to the coordinate systems
// listed (count 0: any point): the record index of the chosen point, or 0
// when none was chosen. The caller hides and restores the mask windows
// around it. Default: the graphic choice in its own menu (PKT_KGRAF).
using PointPickHook = int32_t (*)(const int16_t* systems, int16_t count);
void set_point_pick_hook(PointPickHook hook);

// The input of a position in the graphics: 0 taken (easting and northing
// set, index the record index of a point taken, else 0), 9999 cancelled.
// Default: the position input of the CAD graphics (KOORDI).
using PositionPickHook = int16_t (*)(double& easting, double& northing, int32_t& index);
void set_position_pick_hook(PositionPickHook hook);

// The ASCII exchange file of the site plan: what 0 opens the file `name`
// for new contents (answers the object, or a negative status), 1 writes the
// stored point of record `index` to the object, 2 closes it. Default:
// ASC_AUF, ASC_PDBSHR, ASC_ZU of _SITELIB.DLL bound by name (-99 when that
// library is not loaded).
using AsciiHook = int16_t (*)(int16_t what, int16_t object, int32_t index, const char* name, int32_t name_len);
void set_ascii_hook(AsciiHook hook);

// For tests: the hooks back to their defaults and the library's state
// (remembered mask positions) forgotten.
void reset_hooks();
void reset_state();

}  // namespace ptmgr
#pragma GCC visibility pop
