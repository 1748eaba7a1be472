// The layer editor: layers created, changed, copied, split, deleted and
// completed from the central layer table of the system project.
#pragma once

#include "velk/abi.h"

VELK_EXPORT void SCH_EDIT();
