// The state of a point table window shared by the selection tables and
// the editing table: the source object of the table window points to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ptbase/records.h"

namespace ptmgr {

constexpr int16_t kTableColumns = 8;

// The commands of the point tables' menu bars. A pair takes the first code
// for marking (protecting) and the second for unmarking (unprotecting).
enum TableCommand : int16_t {
    kCmdSearch = 5000,
    kCmdInfo = 5001,
    kCmdCheck = 5002,
    kCmdPrintMarked = 5010,
    kCmdPrintSystem = 5011,
    kCmdReserved1 = 5015,  // taken, and do nothing
    kCmdReserved2 = 5016,
    kCmdNew = 5020,
    kCmdCopy = 5021,
    kCmdDelete = 5022,
    kCmdChange = 5023,
    kCmdDeleteMarked = 5025,
    kCmdChangeMarked = 5026,
    kCmdProtect = 5027,
    kCmdUnprotect = 5028,
    kCmdMarkOne = 5030,
    kCmdUnmarkOne = 5031,
    kCmdMarkAll = 5032,
    kCmdUnmarkAll = 5033,
    kCmdInvertMarking = 5034,
    kCmdMarkNumbers = 5040,
    kCmdUnmarkNumbers = 5041,
    kCmdMarkNumberRange = 5042,
    kCmdUnmarkNumberRange = 5043,
    kCmdMarkHeights = 5044,
    kCmdUnmarkHeights = 5045,
    kCmdMarkCode = 5046,
    kCmdUnmarkCode = 5047,
    kCmdMarkProtected = 5048,
    kCmdUnmarkProtected = 5049,
    kCmdMarking = 5050,
    kCmdPresets = 5100,
    kCmdMergeSettings = 5101,
    kCmdStoreSettings = 5102,
    kCmdInputSettings = 5103,
    kCmdPrintLayout = 5110,
};

struct Table {
    int16_t options = 0;
    int16_t quick = 0;
    int16_t show_marking = 0;
    int16_t menu = 0;
    int16_t pane_line = -1;
    int32_t rows = 0;
    int16_t fields[kTableColumns] = {};
    int16_t next_column = 0;
    ptbase::PKT_SATZ point{};
    char designation[40] = {};
    // What the column fields show (aligned copies of the point's fields).
    char number[16] = {};
    double easting = 0, northing = 0, height = 0;
    int16_t code = 0, mark_type = 0, mark_depth = 0;
    char remark[12] = {};
    int16_t search_length = 0;
    char search[16] = {};
    int32_t current_row = 1;
    int32_t current_index = 0;
    const std::vector<int32_t>* row_list = nullptr;
    int32_t start_row = 0;
    std::vector<std::string> lines;
    // The editing table: its window, and state bit 0 a single marking
    // half done, bit 4 points or markings changed.
    bool edit = false;
    int16_t window = 0;
    int16_t state = 0;
};

// The editing table's answer to a key or command of the table window
// (the key may be replaced; 0 uses it up).
int16_t edit_command(Table& t, int16_t& k);
// The quick search of the tables: typed characters find the first number
// beginning with them.
int16_t table_quick_key(Table& t, int16_t& k);
// The row of a number, or of the first number after it (0: none).
int16_t table_search(Table& t, int16_t title);
// Sets the check mark of the show-marking command in the menu bar.
void table_mark_check(const Table& t);
// The table window over the table (selection or editing by t.edit): the
// window's end code, or -3 when it could not be made.
int32_t run_table(Table& t, int32_t start, int16_t& end);

}  // namespace ptmgr
