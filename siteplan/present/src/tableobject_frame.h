// What the named table objects (code tables, line styles, representation
// groups) do alike: their record starts with the object name, the file name
// and the layout text, set up from the 26-byte set-up record, and they close
// their local and central tables the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "present_internal.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace sitelib::present {

// A newly created object: all zero after the header, the name blank.
template <typename O>
void clear_object(O& o) {
    std::memset(reinterpret_cast<uint8_t*>(&o) + sizeof o.head, 0, sizeof o - sizeof o.head);
    std::memset(o.name, ' ', sizeof o.name);
}

// Name, file and layout from the set-up record of `length` bytes at `setup`.
template <typename O>
void take_setup(O& o, const void* setup, int16_t length) {
    uint8_t s[kSetupSize] = {};
    std::memcpy(s, setup, static_cast<size_t>(std::clamp<int16_t>(length, 0, kSetupSize)));
    std::memcpy(o.name, s, kObjectNameLength);
    std::memcpy(o.file, s + kObjectNameLength, kFileNameLength);
    o.layout = velk::get_i16(s + kObjectNameLength + kFileNameLength);
}

// Closes a local table; an empty one leaves no file. A table that cannot be
// stored stays open (false), so that nothing is lost.
[[nodiscard]] bool close_local_file(int16_t handle, const std::string& file);

// Closes `handle` and sets it 0, unless it is `kept` too, which stays open.
// A table that cannot be stored keeps its handle (false).
[[nodiscard]] bool close_unless_kept(int16_t& handle, int16_t kept);

}  // namespace sitelib::present
