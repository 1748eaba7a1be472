// The averaging dialog of existing numbers. Until the dialog exists a
// point that would need it is not stored, so no stored point changes
// without the user's decision.
#include "pbo_internal.h"

namespace ptmgr::pbo {

int16_t averaging_dialog(int16_t, int32_t, int16_t&) { return -1; }

}  // namespace ptmgr::pbo
