// Interactive measuring: objects that show, while the user points at the
// graphics during a point input, a live value in the display line and a
// rubber-band figure (coordinates, direction from a point, distance from a
// line, radius around a centre), and the two plane computations they use.
#pragma once

#include <cstdint>

#include "screen/registry.h"
#include "velk/abi.h"

// Creators of a measuring object (the first argument is not read): the
// handle, or the negative status of the registry. The caller deletes the
// object with POZ_LOE after the input.
VELK_EXPORT int16_t LGZ_KOORD(const int16_t& unused);
VELK_EXPORT int16_t LGZ_RIWI(const int16_t& unused, const double& easting, const double& northing);
// The line through (easting, northing) whose internal direction angle has
// the sine and cosine given.
VELK_EXPORT int16_t LGZ_ABSG(const int16_t& unused, const double& easting, const double& northing, const double& sine,
                             const double& cosine);
VELK_EXPORT int16_t LGZ_KREIS(const int16_t& unused, const double& easting, const double& northing);

// Internal direction angle (counterclockwise from east) from the first to
// the second point, in [0, 2 pi); 0 for equal points.
VELK_EXPORT double LGZ_WI2P(const double& e1, const double& n1, const double& e2, const double& n2);
// Signed distance of (e, n) from the line through (e1, n1) with the
// direction's sine and cosine: positive on its right.
VELK_EXPORT double LGZ_ABST(const double& e1, const double& n1, const double& sine, const double& cosine,
                            const double& e, const double& n);

// Handlers of the measuring object (message 100: a the reference values,
// b the mode 0 to 4) and of the point-input request object (a record of
// the caller's own, the header and six 16-bit words).
VELK_EXPORT int32_t LGZ_MESSOBJ(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t LGZ_ANFOBJ(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace survey {

// The point input of point management (KOORDI): mode, the ten-character key
// area, easting, northing, height, record index, request object and code;
// the final code. Bound by name from _PTMGR.DLL; tests may answer instead
// (nullptr: by name again). Without it the input counts as cancelled.
using PointInput = int16_t (*)(const int16_t& mode, char* keys, int32_t keys_len, double& easting, double& northing,
                               double& height, int32_t& index, const int16_t& request, int16_t& code);
void set_point_input(PointInput input);

// What a measuring point input gave.
struct Measured {
    int16_t code = 9999;  // 9999: cancelled, nothing measured
    char letter = ' ';    // the key letter of a typed value, else blank
    double easting = 0.0, northing = 0.0, height = 0.0;
    int32_t index = 0;
};
// Runs the point input with the measuring object and a request of the
// menu, prompt and key-letter texts given (preselected "vorh. Punkt"),
// then deletes the measuring object (when positive). `m` holds the start
// position on entry.
void measure_point(int16_t meter, int16_t menu, int16_t prompt, int16_t letters, Measured& m);

}  // namespace survey
#pragma GCC visibility pop
