// The one-line information window of an import and the viewer that shows a
// protocol file from the "Info F2" button of a box.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Messages of the information window; those that show a line send an IS
// record whose fields fill it.
namespace kanal::info {
constexpr int16_t kSortChannels = 1002;  // sorting the channels (NRKA)
constexpr int16_t kSortPipes = 1003;     // sorting a channel's pipes (NRKA)
constexpr int16_t kReadChannel = 1004;   // reading channel and pipe (NRKA, HNR)
constexpr int16_t kWriteChannel = 1005;  // writing channel and pipe (NRKA, HNR)
constexpr int16_t kEndManholes = 1006;   // inserting end manholes (EKNOT)
constexpr int16_t kBranches = 1007;      // looking for branches
constexpr int16_t kReadPipe = 1008;      // reading a pipe (AKNOT, EKNOT)
constexpr int16_t kWritePipe = 1009;     // writing a pipe (AKNOT, EKNOT)
constexpr int16_t kClose = 1010;         // closes the window
constexpr int16_t kReadFile = 1011;      // reading the file
constexpr int16_t kOpen = 2001;          // opens the window
constexpr int16_t kBack = 2002;          // puts it back while a dialog runs
constexpr int16_t kForward = 2003;       // brings it forward again
}  // namespace kanal::info

// Messages of the protocol viewer.
namespace kanal::viewer {
constexpr int16_t kFile = 100;   // file name (14) and list mode
constexpr int16_t kValue = 101;  // a value
}  // namespace kanal::viewer

// Handler of the information window "SC_INFO": 2001 opens it, 1010 closes
// it, 2002/2003 put it back and forward around a dialog, 1002 to 1009 and
// 1011 show a line with values of the working record sent.
VELK_EXPORT int32_t SC_INFO(const int16_t& message, void* record, void* a, void* b);
// Handler of the file viewer: 100 takes the file name (14) and list mode,
// 101 a value, 91 shows the file read-only.
VELK_EXPORT int32_t INFO_FLUT(const int16_t& message, void* record, void* a, void* b);
