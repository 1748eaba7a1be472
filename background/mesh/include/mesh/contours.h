// The contour table of a layer through the site-plan data store, and the
// points of a contour line piece decoded from its records.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace mesh {
constexpr int16_t kOtherVersion = -10;
constexpr int16_t kFirstRecordSize = 136;
constexpr int16_t kContinuationSize = 92;
}  // namespace mesh

// Mode 1 opens or creates, 2 opens only (-2 when the layer has none), 3
// recreates empty; layers 1..99. A new or empty table takes version 7500
// and the current contour parameter text; another version is -10.
VELK_EXPORT [[nodiscard]] int16_t LDR_HOEAUF(const int16_t& mode, const int16_t& layer);
// Closes through the data store; -1 for a handle of 0 or less.
VELK_EXPORT [[nodiscard]] int16_t LDR_HOEZU(const int16_t& mode, const int16_t& handle);
// 1 record count; 2 version; 3 version, the table's text becomes current;
// 4 version, the current text goes into the table. An empty table is 7500.
VELK_EXPORT int32_t LDR_HOEINFO(const int16_t& mode, const int16_t& handle);
// Mode 1: the record count of the layer's contour table, open or not.
VELK_EXPORT int32_t LDR_HOEHINFO(const int16_t& mode, const int16_t& layer);
// Decodes the points of one piece in blocks. Mode 0 starts at the piece's
// first record (`number`; it comes back as the next piece's first record)
// and gives the first record's flag bits 0-1 as result; mode 1 gives the
// next block. `delivered` counts the points handed out so far, `count` is
// the piece's number of points; `next` the continuation record that holds
// the next point (0 when none). Steps are decoded only within the bytes
// read: a record that ends early ends the piece at its stored last point.
VELK_EXPORT int16_t LDR_HOEPLFO(const int16_t& mode, const int16_t& handle, int32_t& number, int16_t& delivered,
                                int16_t& count, const int16_t& block, double* eastings, double* northings,
                                int32_t& next);
// The first block of a piece (mode must be 0).
VELK_EXPORT [[nodiscard]] int16_t LDR_HOEPLES(const int16_t& mode, const int16_t& handle, int32_t& number, const int16_t& block,
                                int16_t& count, double* eastings, double* northings, int32_t& next);
// Draws one contour line from its first record: mode bits 0-1 0 this piece
// and the pieces after it, 1 and 3 this piece, 2 points from..to of this
// piece (else -1); bit 2 point marks of kind 2 (not at the ends the first
// record's flags exclude). Segments wholly off one side of the view at the
// start of a piece are skipped. Arrays hold a block of points.
VELK_EXPORT int16_t LDR_HOEZEI1(const int16_t& mode, const int16_t& handle, const int32_t& number, const int16_t& block,
                                double* eastings, double* northings, const int16_t& from, const int16_t& to);
