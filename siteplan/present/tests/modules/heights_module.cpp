// A triangle module with one triangle (0,0), (10,0), (0,10), number 1:
// planar height 100 + e + 2n, curved 0.5 higher. The marks it is asked for
// are kept so that a test can read them.
#include <cstdint>

#define TRIMESH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int32_t marks[8];
int32_t mark_count = 0;
}  // namespace

TRIMESH_EXPORT int16_t LDR_DRHO(int16_t& mode, double& x, double& y, double& height, int32_t& triangle) {
    if (x < 0 || y < 0 || x + y > 10) return -1;
    height = 100 + x + 2 * y + (mode == 1 ? 0.5 : 0.0);
    triangle = 1;
    return 0;
}

// Each call as mode * 1000 + triangle.
TRIMESH_EXPORT void LDR_MDREI(int16_t& mode, int32_t& triangle) {
    if (mark_count < 8) marks[mark_count++] = mode * 1000 + triangle;
}

TRIMESH_EXPORT int32_t TEST_MARKS(int32_t* out) {
    for (int32_t i = 0; i < mark_count; ++i) out[i] = marks[i];
    const int32_t n = mark_count;
    mark_count = 0;
    return n;
}
