// Showing graphic data files: transformation objects that map what is read
// through them into the frame of their parent, the box and display of arcs
// and ellipses, the drawing of a file's current section with its
// references, the transformation menu of a section, and the manager of the
// background files of the site plan.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- Transformation objects ("GRF_Trans") ----
// An object over a file object (or over another transformation object)
// that takes the GRD_ operations, forwards them and maps coordinates on the
// way. From a reference record (type 13, 108 bytes) or a transformation
// record (type 100, 204 bytes). Result: the handle, or a negative status;
// -2 for a mode other than 0.
VELK_EXPORT [[nodiscard]] int16_t GRF_TRNEU(const int16_t& mode, const int16_t& parent, const uint8_t* reference);
VELK_EXPORT int16_t GRF_TRNEU_PAR(const int16_t& mode, const int16_t& parent, const uint8_t* transformation);
VELK_EXPORT [[nodiscard]] int16_t GRF_TRZU(const int16_t& mode, const int16_t& handle);
// Maps one point in place; a file object leaves it unchanged (answer 0).
VELK_EXPORT int16_t GRF_TRPKT(const int16_t& mode, const int16_t& handle, double& x, double& y);
// Maps the four corners of a box through the parameters of a transformation
// record and replaces the box by their smallest and largest values.
VELK_EXPORT void GRF_TRBOX(double* box, const uint8_t* transformation);

// ---- Arcs and ellipses (element type 30, 124 bytes) ----
// The box (x1, y1, x2, y2) that encloses the arc.
VELK_EXPORT void GRF_MBOG(const int16_t& mode, const uint8_t* arc, double* box);
// Mode 0 into the current plot, 1 on the screen within one pixel, any other
// on the screen within 0.001; result is set to 0.
VELK_EXPORT void BOG_DARST(const int16_t& mode, const uint8_t* arc, int16_t& result);

// ---- Drawing ----
// Draws the current section of the file (or transformation object) into
// the site-plan view: 0, or -2 when stopped with the stop key. Mode 0x100
// keeps the caller's attributes, 0x200 draws the element kinds the
// background manager enables (and colours by element when it says so).
VELK_EXPORT int16_t GRF_ALL(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRF_ALL_REK(const int16_t& mode, const int16_t& handle);

// ---- Transformation menu of the current section ----
VELK_EXPORT void GRF_TRMEN(const int16_t& mode, const int16_t& value, const int16_t& handle);
VELK_EXPORT void GRF_TRPAR(const int16_t& mode, const int16_t& handle, const int16_t& value);
VELK_EXPORT void GRF_TR2P(const int16_t& mode, const int16_t& handle, const int16_t& value);

// ---- Background files of the site plan ----
// 0 at the start of a site-plan session (reopens the recorded files), 1 at
// its end (records and closes them).
VELK_EXPORT int16_t GRF_LINI(const int16_t& mode);
VELK_EXPORT void GRF_LALL();
VELK_EXPORT void GRF_ZEICH(const int16_t& code);
// Saves the drawing of `handle` under a name the user gives in the project
// folder: -1 no handle or cancelled, 0 saved, 1 saved and the view set to
// the chosen range; -2 for a mode other than 0; kSaveFailed when the file
// could not take the new name (the user is told; the drawing stays under
// its old name, open in `handle`, and a file of the new name stays as it was).
VELK_EXPORT [[nodiscard]] int16_t GRF_SAVEAS(const int16_t& mode, const int16_t& description, int16_t& handle);

#pragma GCC visibility push(default)
namespace drwdata {

constexpr int16_t kBackgroundCode = -1000;
constexpr int16_t kDrawStopped = -2;
constexpr int16_t kSaveFailed = -3;
// References are followed this deep at most.
constexpr int kMaxNesting = 16;

// The state words of the background manager (display, colour, options).
struct ManagerState {
    int16_t display;
    int16_t colour;
    int16_t options;
};
ManagerState manager_state();
void set_manager_state(const ManagerState& s);
// Where the manager reads and writes record 11390 (kind 2); by default the
// project file through CNF_LES and CNF_SHR (nullptr: the default again).
using ConfigRead = int16_t (*)(int16_t kind, int16_t record, void* buffer, int16_t length);
using ConfigWrite = int16_t (*)(int16_t kind, int16_t record, const void* buffer, int16_t length);
void set_manager_config_hooks(ConfigRead read, ConfigWrite write);
// The file table (58-byte rows: name 14, description 40, mark, handle): the
// *.GRF files of the folder, a background file's row marked with its handle,
// a file open as another file object left out. A memory status table.
int16_t background_table();
// Opens the marked rows without a handle as background files and closes the
// unmarked rows' files.
void apply_background_table(int16_t table);

}  // namespace drwdata
#pragma GCC visibility pop
