// The clipboard for the edit fields and the editor: open and close it, put
// a text or data block on it, get one back, ask for sizes and formats.
// Formats are the standard clipboard format numbers (1 text in the window
// system's code page, 7 text in code page 850, 2 bitmap...). Results are
// 32-bit statuses; a failing clipboard call gives -11000 minus its system
// error code.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace screen {
constexpr int32_t kClpNotOpen = -11000 - 1418;    // the clipboard is not open
constexpr int32_t kClpNoData = -11000;            // no data of the format
constexpr int32_t kClpBadArgument = -11000 - 87;  // negative size or no address
constexpr int32_t kClpBadMode = -14;
constexpr int32_t kClpNoMemory = -11000 - 8;  // work memory refused
constexpr int32_t kClpNotImplemented = -111;
constexpr int32_t kClpText = 1;
constexpr int32_t kClpBitmap = 2;
constexpr int32_t kClpOemText = 7;
}  // namespace screen

// mode < 1 opens for reading, 1 opens and empties (to write); other modes
// open and give -14.
VELK_EXPORT [[nodiscard]] int32_t CLP_INI(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int32_t CLP_END();
// Puts `size` bytes from `data` on the clipboard. For the text formats 1
// and 7 the data is a text of size - 1 characters and a zero byte; zero
// bytes inside the text are first replaced by blanks in the caller's buffer.
VELK_EXPORT [[nodiscard]] int32_t CLP_SETD(const int32_t& format, const velk::addr32_t& data, const int32_t& size);
// Copies the data of format 1, 2 or 7 into the buffer, never more than
// `size` bytes and never more than the data holds.
VELK_EXPORT int32_t CLP_GETD(const int32_t& format, const velk::addr32_t& buffer, const int32_t& size);
VELK_EXPORT int32_t CLP_FMTSIZE(const int32_t& format);
VELK_EXPORT int32_t CLP_FMTAVAIL(const int32_t& format);
VELK_EXPORT int32_t CLP_FMTANZ();
// Bit (format mod 32) for every format on the (open) clipboard.
VELK_EXPORT int32_t CLP_FMTENUM();
