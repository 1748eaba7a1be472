// The area computation record FLB_FL_BERSATZ (420 bytes) that every area
// mask edits.
#pragma once

namespace flaeche {

constexpr int kBerLen = 420;
constexpr int kBerTable = 0, kBerEntry = 2, kBerName = 4, kBerSign = 18, kBerUse = 20, kBerDraw = 22, kBerCompute = 24,
              kBerTarget = 26, kBerComputed = 34, kBerReduced = 42, kBerDiff = 50, kBerPermitted = 58, kBerLines = 66,
              kBerCode = 306, kBerTfkey = 308, kBerMinimum = 310, kBerNote = 318, kBerComputation = 418;

}  // namespace flaeche

namespace flaeche {

// The partial-area computation record FLB_TF_BERSATZ (464 bytes): the
// record of the partial-area masks and of the partial-area computation
// table.
constexpr int kTfBerLen = 464;
constexpr int kTbTable = 0, kTbEntry = 2, kTbName = 4, kTbSign = 18, kTbUse = 20, kTbCompute = 22, kTbTarget = 24,
              kTbComputed = 32, kTbReduced = 40, kTbDiff = 48, kTbPermitted = 56, kTbLines = 64, kTbCode = 304,
              kTbAbsolute = 306, kTbNegative = 308, kTbOpen = 310, kTbX = 312, kTbY = 320, kTbPerimeter = 328,
              kTbSlope = 336, kTbLink = 344, kTbState = 348, kTbMinimum = 352, kTbNote = 360, kTbPoints = 460,
              kTbLineCode = 462;

// Data type byte of a partial area's line reference: 0 no line.
constexpr int kOffTfLineType = 325;

}  // namespace flaeche
