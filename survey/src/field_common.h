// Shared by the mask-field objects of the surveying library: message
// arguments, the record behind a handle and short messages to a field.
#pragma once

#include <cstdint>

#include "screen/registry.h"
#include "velk/abi.h"

namespace survey::field {

// A 16-bit message argument; 0 when absent.
inline int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// The record of an object, or nullptr when the handle is not known; fetched
// again after calls that may create or delete objects.
template <typename T>
T* record_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<T>(at);
}

// A message with two 16-bit arguments; 0 for no object.
inline int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

}  // namespace survey::field
