// The status-table editor: a status table shown in a table window and
// edited row by row through a mask dialog. A layout list (section 0 the
// table, one section per column) says what the table looks like; each
// column is a mask field object bound to its field of the current record.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "velk/abi.h"

namespace velk::stbedit {

// Record flag word bits (where the layout gives a flag mask).
constexpr uint16_t kMarked = 0x0001;
constexpr uint16_t kWritten = 0x0004;
constexpr uint16_t kCreated = 0x0008;
constexpr uint16_t kNoChange = 0x0010;
constexpr uint16_t kNoDelete = 0x0020;

// Commands of the editor's menus.
constexpr int16_t kCmdChange = 3001;
constexpr int16_t kCmdInsert = 3002;
constexpr int16_t kCmdCopy = 3003;
constexpr int16_t kCmdDelete = 3004;
constexpr int16_t kCmdCancel = 3090;
constexpr int16_t kCmdSave = 3110;
constexpr int16_t kCmdDiscard = 3112;
constexpr int16_t kCmdUnmark = 4000;
constexpr int16_t kCmdMark = 4001;
constexpr int16_t kCmdSwitch = 4002;
constexpr int16_t kCmdRange = 4011;
constexpr int16_t kCmdUnmarkAll = 4020;
constexpr int16_t kCmdMarkAll = 4021;
constexpr int16_t kCmdSwitchAll = 4022;

// Messages of the editor object: a master gets kMsgForward with the
// editor's own handle (a); the others go to the editor.
constexpr int16_t kMsgForward = 1200;
constexpr int16_t kMsgLayout = 1201;     // a: the layout list, b: the options
constexpr int16_t kMsgTable = 1202;      // a: the status table
constexpr int16_t kMsgCurrent = 1204;    // a: the current row
constexpr int16_t kMsgChangeRow = 1210;  // a: the row, edited in the row dialog
constexpr int16_t kMsgChanged = 1300;    // b: 1 set, -1 clear, else ask; answer: 1 changed

}  // namespace velk::stbedit

VELK_EXPORT int16_t STB_TED(const int16_t& options, const int16_t& table, const int16_t& layout, int16_t& current);
VELK_EXPORT int16_t STB_TEDLVS(const int16_t& options, const int16_t& table, LvsControl& layout, int16_t& current);
VELK_EXPORT int16_t STB_TEDZWO(const int16_t& options, const int16_t& table, const int16_t& master, LvsControl& layout,
                               int16_t& current);
VELK_EXPORT [[nodiscard]] int16_t STB_TEDNEU(LvsControl& layout, const int16_t& table, const int16_t& options);
VELK_EXPORT int16_t STB_TEDVOR(const int16_t& size, const int16_t& table, const int16_t& layout, LvsControl& list,
                               int16_t& size_out);
VELK_EXPORT void STB_TEDFLD(const int16_t& column, const int16_t& field, LvsControl& layout);
VELK_EXPORT void STB_TEDSPL(const int16_t& column, const int16_t& flags, const int16_t& flag_offset,
                            const int16_t& flag_mask, LvsControl& layout);
VELK_EXPORT velk::addr32_t STB_TEDSZG(const int16_t& offset, LvsControl& layout);
VELK_EXPORT void STB_TEDEND(LvsControl& layout);
