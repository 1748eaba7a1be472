// The gap-halving exchange sort of both sort routines. Works in place and
// allocates nothing; records are exchanged whole. Not stable.
#include "velk/sort.h"

#include <cstring>

#include "velk/strutil.h"

namespace velk::sorting {
namespace {

void gap_sort(uint8_t* base, int32_t n, int16_t s, int16_t k, SortCompare compare) {
    if (base == nullptr || compare == nullptr || n < 2 || s <= 0 || k < 0 || k >= s) return;
    auto record = [&](int32_t j) { return base + static_cast<size_t>(j) * static_cast<size_t>(s); };
    for (int32_t gap = n / 2; gap > 0; gap /= 2) {
        int32_t limit = n - gap;
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            int32_t last = 0;
            for (int32_t j = 0; j < limit; ++j) {
                uint8_t* a = record(j);
                uint8_t* b = record(j + gap);
                if (compare(a + k, b + k) == 0) continue;
                TAUSCH(a, b, s);
                last = j + 1;
                exchanged = true;
            }
            limit = last - gap;
        }
    }
}

}  // namespace
}  // namespace velk::sorting

VELK_EXPORT void ALLSORT(void* array, const int16_t& n, const int16_t& s, const int16_t& k, SortCompare compare) {
    velk::sorting::gap_sort(static_cast<uint8_t*>(array), n, s, k, compare);
}

VELK_EXPORT void BIGSORT(const velk::addr32_t& array, const int32_t& n, const int16_t& s, const int16_t& k,
                         const velk::addr32_t& compare) {
    velk::sorting::gap_sort(velk::from_addr<uint8_t>(array), n, s, k,
                            reinterpret_cast<SortCompare>(static_cast<uintptr_t>(compare)));
}

namespace {
// Keys sit anywhere inside packed records: read them without assuming alignment.
template <typename T>
T key(const T& at) {
    T v;
    std::memcpy(&v, &at, sizeof v);
    return v;
}
}  // namespace

// Comparisons with a not-a-number are false, so such a key is never exchanged.
VELK_EXPORT int16_t R8SORT(const double& a, const double& b) { return key(a) > key(b) ? 1 : 0; }
VELK_EXPORT int16_t R4SORT(const float& a, const float& b) { return key(a) > key(b) ? 1 : 0; }
VELK_EXPORT int16_t I2SORT(const int16_t& a, const int16_t& b) { return key(a) > key(b) ? 1 : 0; }
