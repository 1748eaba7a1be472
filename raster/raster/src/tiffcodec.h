// Inside the TIFF decoders: the CCITT code tree and its walker.
#pragma once

#include <cstdint>

#include "raster/tiff.h"

namespace raster {

inline constexpr int kCodeNodes = 512;
enum : uint8_t { kEolNone = 0, kEolZeros = 1, kEolCode = 2 };

// Run lengths of the bit string leading here (-1: no code of that colour);
// make-up codes are the multiples of 64 from 64 on.
struct CodeNode {
    int16_t child[2];
    int16_t white, black;
    uint8_t eol;  // eleven zeros, or the whole end-of-line code
};

// The tree (root first), none when it could not be built.
const CodeNode* code_tree();
// One bit: the node reached, or -1 (the walker then stays where it was).
int32_t code_step(CTiffFile* t, int bit);
void code_reset(CTiffFile* t);

// Bytes of one decoded row `width` pixels wide.
uint64_t tiff_row_length(const CTiffFile* t, uint32_t width);

// The model transformation, row by row: ModelTransformation, else built
// from ModelPixelScale and a single tie point; false without either.
bool tiff_model(const CTiffFile* t, double m[16]);

}  // namespace raster
