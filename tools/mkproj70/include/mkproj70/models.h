// Terrain model files "DGM???00.VLK" of the project builder: one model's
// contents written in the 7.0 layout (16-bit counts and indices, 12-character
// point numbers), the early 7.5 layout (14- or 16-character point numbers)
// or the current one, so that a model converted by the system can be
// compared with the same contents written in the current layout.
//
//   model NAME FORMAT [points N] [pairs N] [triples N] [lists N] [seed S]
//
// FORMAT is 700, 750/14, 750/16 or 751.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mkproj70/mkproj70.h"

namespace mkproj70 {

struct ModelList {
    std::string name;             // 8 characters
    std::vector<int32_t> values;  // without the end mark -99
};

struct OldModel {
    int format = 700;       // 700, 750 (early 7.5) or 751 (current)
    int number_width = 16;  // 750: 14 or 16
    std::array<int32_t, 10> words{};
    int16_t first = 0, second = 0;  // the two 16-bit values of the parameter block
    std::string text40, text12a, text12b, text14;
    std::vector<std::string> numbers;  // point numbers, at most 12 characters
    std::vector<Bytes> records;        // 14 bytes each
    Bytes marks;                       // (points + 7) / 8 bytes
    std::vector<std::array<int32_t, 2>> pairs;
    std::vector<uint16_t> pair_values;
    std::vector<std::array<int32_t, 3>> triples;
    std::vector<uint16_t> triple_values;
    std::vector<ModelList> lists;
    // 7.0 only: the unit count written (computed when negative), the last
    // list's -99 and the final -1 left out, bytes between the parts.
    int32_t units = -1;
    bool last_list_end = true, final_mark = true;
    size_t gap = 0;
    // 750: the offsets of parts 2 to 4 written as they were before the
    // point numbers grew (the converter chains them anew).
    bool stale_offsets = false;
};

// Contents drawn from the seed: indices of 16 bits, some negative.
OldModel generated_model(int32_t points, int32_t pairs, int32_t triples, int lists, uint32_t seed);
// The file in the model's format.
Bytes model_file_bytes(const OldModel& model);

}  // namespace mkproj70
