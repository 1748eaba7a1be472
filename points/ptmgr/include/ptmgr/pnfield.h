// The point-number field of masks: a text field of 16 characters for a
// point number with its syntax check, star numbers ("*" alone gives the
// next star number, "*12" gives "*00000012") and a table button that picks
// the number from the point table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// options (bit 0 empty allowed, 3 input restarts after a star number, 4
// the number must be countable, 8 no table button, 9 a graphics button),
// field state (7 or 0), the caller's number (C*16) and one-byte existence
// flag, field number. The handle, or a negative status.
VELK_EXPORT int16_t MAF_PN(const int16_t& options, const int16_t& state, const velk::addr32_t& number,
                           const velk::addr32_t& exists, const int16_t& field);
// A point-number field that wants an existing point (MAF_PNALT) or a new
// one (MAF_PNNEU): options bit 1 makes a failed rule an error that keeps
// the cursor (else a warning shown once), bit 2 asks about an existing
// number (MAF_PNNEU; "no" proposes the next free number), bit 10 no rule.
VELK_EXPORT int16_t MAF_PNALT(const int16_t& options, const int16_t& state, const velk::addr32_t& number,
                              const velk::addr32_t& exists, const int16_t& field);
VELK_EXPORT [[nodiscard]] int16_t MAF_PNNEU(const int16_t& options, const int16_t& state, const velk::addr32_t& number,
                                            const velk::addr32_t& exists, const int16_t& question,
                                            const int16_t& field);
// A number base and the first free number of its range: options (bit 0
// with the display-only result field on the next mask field, bit 8 the base
// display-only), the base's length (at most 16), the base and the result
// (C*16), first field number. The handle, or -1.
VELK_EXPORT int16_t MAF_PNTEXT(const int16_t& options, const int16_t& length, const velk::addr32_t& base,
                               const velk::addr32_t& result, const int16_t& field);
// A display-only mirror of a number kept elsewhere (C*16), copied when the
// field is first shown and when message 118 names the watch key; -9 when
// it cannot be made.
VELK_EXPORT int16_t MAF_PN_BEO(const int16_t& options, const velk::addr32_t& observed, const velk::addr32_t& copy,
                               const int16_t& watch, const int16_t& field);
// The coordinate systems of later table picks (message 1002).
VELK_EXPORT int16_t MAF_PN_SETZ(const int16_t& flags, const int16_t& handle, const velk::addr32_t& systems,
                                const int16_t& count);
// A point-number message (options bit 0: the number in the text's "#"):
// the box's answer.
VELK_EXPORT int16_t PVW_PNR_MELD(const int16_t& kind, const int16_t& options, const int16_t& position,
                                 const int16_t& text, const char* number, int32_t number_len);
