// Width, style and colour of the CAD core, saved and restored around a
// drawing that changes them.
#pragma once

#include <cstdint>

#include "cad/cad.h"

namespace mesh {

struct Attributes {
    int16_t width, style, colour;
};

inline Attributes saved() { return {GRATTS(int16_t{5}), GRATTS(int16_t{6}), GRATTS(int16_t{1})}; }
inline void restore(const Attributes& a) { GRATTR(a.width, a.style, a.colour); }

}  // namespace mesh
