// A stand-in for the optional triangle module: its four routines answer
// from their arguments, so a test sees that they were bound and that the
// arguments came through unchanged.
#include <cstdint>

#define TRIMESH_EXPORT extern "C" __attribute__((visibility("default")))

TRIMESH_EXPORT int16_t LDR_DRHO(int16_t& mode, double& x, double& y, double& height, int32_t& triangle) {
    height = x * 1000.0 + y;
    triangle = mode * 10;
    return static_cast<int16_t>(mode + 1);
}

TRIMESH_EXPORT void LDR_MDREI(int16_t& mode, int32_t& triangle) { triangle += mode; }

// A start with mode 0 refuses with 3; the session start asks with 0.
TRIMESH_EXPORT int16_t HL_INI(int16_t& mode) { return static_cast<int16_t>(mode + 3); }

TRIMESH_EXPORT int16_t HL_END(int16_t& mode) { return static_cast<int16_t>(mode + 4); }
