// Choice and list fields of masks: the choice field shows the text of the
// table entry whose code the program's variable holds and lets the user
// pick another (typing its beginning, a click, or a drop-down list); the
// list wrapper adds a list switch to another field object and puts the
// chosen entry's text into it. The table key field shows a key of a
// status table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::choice {

// Creator flags of EDK_TAB.
constexpr int16_t kBlankUnknown = 0x0004;  // a code not in the table shows nothing
constexpr int16_t kOneBit = 0x0080;        // one-byte variable, only bit 0 counts
constexpr int16_t kDisabled = 0x0100;
constexpr int16_t kOwnedTable = 0x4000;  // the table is a heap copy owned by the field

// Options of the list wrapper: entries begin with a u16 code that becomes
// the result and is not shown.
constexpr uint16_t kCodedEntries = 0x0001;

// Creator flags of EDS_TAB (with kDisabled).
constexpr uint16_t kNoSearchOnDefine = 0x0002;
constexpr uint16_t kNoTableSwitch = 0x0004;
constexpr uint16_t kStepKeys = 0x0008;        // keys 260 and 261 step through the records
constexpr uint16_t kPreparedLayout = 0x0010;  // the layout address points to a prepared layout list
constexpr uint16_t kTakeTyped = 0x0020;       // the key found while typing goes into the variable at once

constexpr int16_t kYesNoText = 914;
constexpr int16_t kMaxLines = 8;

}  // namespace velk::choice

VELK_EXPORT int16_t EDK_TAB(const int16_t& flags, const int16_t& display, const velk::addr32_t& variable,
                            const velk::addr32_t& table, const int16_t& count, const int16_t& entry_length,
                            const int16_t& field);
VELK_EXPORT int16_t EDK_PTX(const int16_t& flags, const int16_t& display, const velk::addr32_t& variable,
                            const int16_t& text, const int16_t& entry_length, const int16_t& field);
VELK_EXPORT int16_t MAF_JANE(const int16_t& flags, const velk::addr32_t& variable, const int16_t& ignored,
                             const int16_t& field);
VELK_EXPORT int16_t EDL_TAB(const int16_t& ignored, const velk::addr32_t& table, const int16_t& count,
                            const int16_t& entry_length, const int16_t& transfer, const uint16_t& options,
                            const int16_t& wrapped, const int16_t& field);
VELK_EXPORT int16_t EDL_PTX(const int16_t& ignored, const int16_t& text, const int16_t& entry_length,
                            const int16_t& transfer, const uint16_t& options, const int16_t& wrapped,
                            const int16_t& field);
// The table key field: the variable holds a key of the status table.
VELK_EXPORT int16_t EDS_TAB(const int16_t& flags, const int16_t& display, const velk::addr32_t& variable,
                            const int16_t& table, const velk::addr32_t& layout, const int16_t& field);
