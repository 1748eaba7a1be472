// Messages of the station-data reader objects (cross-fall, width,
// superelevation, space station). 100 to 105 mean the same for every kind
// that answers them; from 105 on each kind has its own.
#pragma once

#include <cstdint>

namespace chain::detail {

// Common protocol.
constexpr int16_t kMsgSetState = 100;  // copy the state block from A
constexpr int16_t kMsgSetName = 101;   // file name: 13 characters from A
constexpr int16_t kMsgOpen = 102;      // open the file (a space object builds its table)
constexpr int16_t kMsgAddRef = 103;    // one more opener
constexpr int16_t kMsgRelease = 104;   // one opener less; the last closes the file
constexpr int16_t kMsgReset = 105;     // clear the state (cross-fall, superelevation, space)

// Cross-fall (QUEROBJ).
constexpr int16_t kQueStatementAt = 106;   // statement at or after A's station
constexpr int16_t kQueFirst = 107;         // first statement
constexpr int16_t kQueNext = 108;          // next statement
constexpr int16_t kQueValueFree = 109;     // cross-fall at A's station, repositioning
constexpr int16_t kQueValueStepped = 110;  // cross-fall at A's station, incremental
constexpr int16_t kQueTwist = 112;         // twist at A's station, ramp kind to B
constexpr int16_t kQueCurrent = 119;       // current statement to A, converted by B

// Width (BREITOBJ); its message 100 takes the axis.
constexpr int16_t kBrtEvaluate = 105;     // station from A, evaluation mode B
constexpr int16_t kBrtWidth = 106;        // resulting width to A
constexpr int16_t kBrtCode = 107;         // result code to A
constexpr int16_t kBrtReached = 108;      // station reached to A
constexpr int16_t kBrtStep = 109;         // statement stepping with mode B
constexpr int16_t kBrtElement = 110;      // width element to A
constexpr int16_t kBrtEvaluateAll = 120;  // evaluation with all its results at once

// Superelevation (UEBEROBJ).
constexpr int16_t kUebEvaluate = 106;  // evaluate at A's station
constexpr int16_t kUebFirst = 107;     // first statement
constexpr int16_t kUebNext = 108;      // next statement
constexpr int16_t kUebResult = 109;    // result block to A
constexpr int16_t kUebRates = 110;     // rates of change at A's station
constexpr int16_t kUebName = 111;      // file name (14 characters) to A

// Space station (RAUMOBJ); its 102 builds the table and 104 closes it.
constexpr int16_t kRaumCount = 103;    // the number of elements
constexpr int16_t kRaumElement = 108;  // element number B to A
constexpr int16_t kRaumToSpace = 109;  // plan station in A to space station
constexpr int16_t kRaumToPlan = 110;   // space station in A to plan station
constexpr int16_t kRaumName = 111;     // name (14 characters) to A

}  // namespace chain::detail
