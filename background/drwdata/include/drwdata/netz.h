// Networks: rectangular grids of knots (rows by columns, each knot present
// or absent) stored in a graphic data file as a head (type 70) and knot
// elements (type 71) of up to 1000 knots each. While a network is built or
// read its knots live in a network object, in a scratch block set
// addressed by row and column. Every routine returns -2 for a mode other
// than 0.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace drwdata {
constexpr int32_t kNetHeadSize = 22;
constexpr int32_t kKnotSize = 30;
constexpr int32_t kKnotsPerElement = 1000;
}  // namespace drwdata

// Creates a network object from a head (22 bytes); the knot count starts at 0.
VELK_EXPORT [[nodiscard]] int16_t NETZ_AUF(const int16_t& mode, const uint8_t* head);
VELK_EXPORT [[nodiscard]] int16_t NETZ_ZU(const int16_t& mode, const int16_t& network);
// Knot (row, column), both from 1: 0, or -1 when it lies beyond the knots
// stored (it is then cleared).
VELK_EXPORT [[nodiscard]] int16_t KNOT_LES(const int16_t& mode, const int16_t& network, const int16_t& row, const int16_t& column,
                             uint8_t* knot);
VELK_EXPORT [[nodiscard]] int16_t KNOT_SHR(const int16_t& mode, const int16_t& network, const int16_t& row, const int16_t& column,
                             const uint8_t* knot);
// Reads the knot elements that follow the head just read from the file.
VELK_EXPORT [[nodiscard]] int16_t NETZ_LES(const int16_t& mode, const int16_t& file, const int16_t& network, const uint8_t* head);
// Writes the head and the knot elements as new elements of the file.
VELK_EXPORT [[nodiscard]] int16_t NETZ_SHR(const int16_t& mode, const int16_t& file, const int16_t& network);

#pragma GCC visibility push(default)
namespace drwdata {
// Draws the network whose head (a type-70 element) was just read from
// `file`: the lines joining neighbouring present knots along every row,
// then along every column, each drawn when the two knots are not both
// outside the view on one side.
void draw_network(int16_t file, const uint8_t* head);
}  // namespace drwdata
#pragma GCC visibility pop
