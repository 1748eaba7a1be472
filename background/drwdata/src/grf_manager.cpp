// The background files of the site plan: which graphic data files are shown
// under the site plan and how, their reopening and recording with the
// site-plan session, their drawing with every redraw, the menu item and file
// table through which they are chosen, and saving an imported drawing.
#include "drwdata/draw.h"
#include "internal.h"

namespace drwdata {
namespace {

ManagerState g_state{0, 0, static_cast<int16_t>(0xFFFF)};

}  // namespace

ManagerState manager_state() { return g_state; }
void set_manager_state(const ManagerState& s) { g_state = s; }

}  // namespace drwdata
