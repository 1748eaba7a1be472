// Interactive deletion of configuration records: the records of a file
// shown in the status-table editor, the marked ones deleted after a question.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// kind 1 the general configuration, 2 the project file. Result: the open
// result when the file cannot be opened, -6 when its close failed, else the
// close result of the table.
VELK_EXPORT [[nodiscard]] int16_t CNFLOES(const int16_t& kind);
