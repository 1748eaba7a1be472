// Contour labels: the label records of a contour line and the drawing of
// one label (the height formatted through the code list's number pattern,
// in a text box cleared first).
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace mesh {
constexpr int16_t kLabelRecordSize = 36;

// How a label text is set: font kind, sizes, the tangent of the slant and
// the direction as cosine and sine.
struct LabelText {
    int16_t font = 1;
    double height = 0.0, width = 0.0, slant = 0.0, cosine = 1.0, sine = 0.0;
};
}  // namespace mesh

// Mode 0 reads label record `number` (36 bytes): position and direction;
// `number` becomes the next label record (0 at the end). -1 for another
// mode, -2 for a record too short, else the read status.
VELK_EXPORT [[nodiscard]] int16_t LDR_HOETLES(const int16_t& mode, const int16_t& handle, int32_t& number, double& easting,
                                double& northing, double& direction1, double& direction2);
// Draws one label of height h. Flags 1 to 31 (else -1): bit 0 the text,
// bit 1 the text box cleared first, bits 2 and 3 the colour of the code
// list's entry (its first or second label colour; a negative one draws
// nothing), bit 4 a point mark of kind 5 at the position. A height without
// entry is drawn 0.35 x the text factor high in `colour`; a negative text
// factor is that of the active layer (10.0 when it cannot be read).
VELK_EXPORT int16_t LDR_HOETDA(const int16_t& flags, const int16_t& colour, const double& h, const double& easting,
                               const double& northing, const double& direction1, const double& direction2,
                               const int16_t& list, const float& factor);
// The four corners (lower left, lower right, upper right, upper left) of the
// box of a label text centred on the position, measured with the plot text
// layout and enlarged by half the height on every side.
VELK_EXPORT void LGR_TRECT(const double& easting, const double& northing, const char* text, int32_t length,
                           const mesh::LabelText& style, double eastings[4], double northings[4]);

#pragma GCC visibility push(default)
namespace mesh {
// Sets a label text: drawn as a site-plan text (TXT_PDIS32); tests may see
// every label instead (nullptr: the site-plan text again).
using LabelTextRoutine = void (*)(double x, double y, const LabelText& style, int32_t attributes, int16_t colour,
                                  const std::string& text);
void set_label_text_routine(LabelTextRoutine routine);
}  // namespace mesh
#pragma GCC visibility pop
