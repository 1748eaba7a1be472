// The path check: splits a path a user typed into root, directory, base
// name and extension, checks the parts against the short-name rules and a
// set of forbidden characters, optionally checks that the drive is ready and
// that the directory or file exists, and answers one word of error bits.
// The work is done by a registry object ("_CVALIDPATH:") that answers one
// message per step.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace filesys {

// Mode bits.
constexpr int16_t kCheckExt = 0x0001;
constexpr int16_t kExtWild = 0x0002;  // with kCheckExt: "*" and "?" allowed; alone: no extension allowed
constexpr int16_t kCheckName = 0x0004;
constexpr int16_t kNameWild = 0x0008;  // with kCheckName: "*" and "?" allowed; alone: no base name allowed
constexpr int16_t kCheckDir = 0x0010;
constexpr int16_t kNoDir = 0x0020;
constexpr int16_t kCheckRoot = 0x0040;
constexpr int16_t kNoRoot = 0x0080;
constexpr int16_t kFileExists = 0x4000;
constexpr int16_t kDirExists = static_cast<int16_t>(0x8000);

// Result bits.
constexpr int16_t kBadExt = 0x0001;
constexpr int16_t kBadName = 0x0002;
constexpr int16_t kBadDir = 0x0004;
constexpr int16_t kBadRoot = 0x0008;
constexpr int16_t kTooLong = 16;  // the whole result: the path is longer than 260
constexpr int16_t kNoFile = 0x0100;
constexpr int16_t kNoDirectory = 0x0200;

constexpr int kMaxPath = 260;

}  // namespace filesys

// Checks the NUL-terminated path (changed in place: blanks removed, upper
// case). Result: the result bits, 0 when the path is acceptable; 16 when it
// is longer than 260 characters; -1 (every bit) when no check object could
// be made.
VELK_EXPORT int16_t VALIDPATH(const int16_t& mode, char* path, int32_t path_len, const int32_t& short_form);
