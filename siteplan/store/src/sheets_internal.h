// The sheet state the session start and the tests reset; the sheet
// dialog's changes (seen by the tests too).
#pragma once

#include <cstdint>

#include "sitelib/sheets.h"

namespace sitelib::store {
// The sheet table handle, the current sheet and its block, as at load.
void reset_sheets();
// No sheet is current (the start of a session).
void clear_current_sheet();
// The current sheet's record and position; false when none is current.
__attribute__((visibility("default"))) bool current_sheet(SheetRecord& sheet, int16_t& position);
// The largest values the columns of the sheet file keep: the scale is
// read back from its last eight columns (F8.1), width and height are F6.1,
// the corner F12.3. A sheet beyond them would come back changed or stop the
// reading of the file, so it is refused.
constexpr float kSheetScaleLimit = 999999.9f, kSheetSizeLimit = 9999.9f;
constexpr double kSheetCornerLow = -9999999.999, kSheetCornerHigh = 99999999.999;
bool sheet_fits_file(const SheetRecord& sheet);
constexpr int16_t kSheetDoesNotFit = -2;
// The table holds the change but the sheet file could not be written (the
// user was told; the file is as it was).
constexpr int16_t kSheetNotWritten = -3;
// The current sheet replaced by `sheet` (deleted and inserted again in key
// order; its new position becomes current) and the file written: 0, or
// the table's status, kSheetDoesNotFit (nothing changed) or kSheetNotWritten.
__attribute__((visibility("default"))) int16_t replace_current_sheet(SheetRecord& sheet);
// A new sheet inserted, the file written and the sheet made current: its
// position, 0 for a blank name, the table's status, kSheetDoesNotFit or
// kSheetNotWritten (the sheet is current all the same).
__attribute__((visibility("default"))) int16_t add_sheet(SheetRecord& sheet);
// The current sheet deleted and the file written; none is current then. 0
// or kSheetNotWritten.
__attribute__((visibility("default"))) int16_t delete_current_sheet();
}  // namespace sitelib::store
