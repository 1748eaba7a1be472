// Sorted arrays of 32-bit values: insertion in order and removal by
// position, on the caller's array and count.
#include "sitelib/refs.h"

#include <algorithm>

int16_t I4EINS(int32_t* array, int16_t& count, const int32_t& value) {
    const int16_t n = count < 0 ? int16_t{0} : count;
    // Before any equal values: the first position whose value is not below.
    const int32_t* at = std::find_if(array, array + n, [&](int32_t v) { return v >= value; });
    const auto position = static_cast<int16_t>(at - array);
    std::copy_backward(array + position, array + n, array + n + 1);
    array[position] = value;
    count = static_cast<int16_t>(n + 1);
    return static_cast<int16_t>(position + 1);
}

void I4LOES(int32_t* array, int16_t& count, const int16_t& position) {
    if (position < 1 || position > count) return;
    std::copy(array + position, array + count, array + position - 1);
    count = static_cast<int16_t>(count - 1);
}
