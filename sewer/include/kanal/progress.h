// The progress object of the reader and the check: a line of text and a
// percentage bar near the bottom of the screen.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Handler of the progress object (record of 114 bytes): 0 created, 5 size,
// 9 deleted, 1000 open (first argument the 32-bit total, second 1 to show
// the text), 1001 close (second 1: the text goes too), 1002 progress (the
// 32-bit count so far), 1003 text (80 characters).
VELK_EXPORT int32_t K_BALKEN(const int16_t& message, void* record, void* a, void* b);

// The reading window of a host: mode 0 shows line 1 of the reading text
// ("... werden gelesen"; flags bit 0: line 2, "... werden geprüft") near the
// bottom of the screen, with a percentage bar when total is above 0 (its
// handle, else 0); mode 1 removes the bar and closes the window. The host
// advances the bar with PROZ_ADD.
VELK_EXPORT void BALKEN(const int16_t& mode, const int16_t& flags, int16_t& handle, const int32_t& total);

#pragma GCC visibility push(default)
namespace kanal {

// A progress object for one run: made with the first line of a text, its
// "#" filled with a number; shown with its total; gone with the run.
class Progress {
  public:
    // The names and locations its run reports a failed creation and a
    // failed deletion with (no deletion name: not reported).
    struct Tags {
        const char* create_name;
        const char* create_location;
        const char* delete_name;
        const char* delete_location;
    };
    // Line `line` (from 1) of the text, "#" filled with the number.
    Progress(int16_t text, int16_t line, int16_t number, int32_t total, const Tags& tags);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void advance(int32_t amount);
    // Closes the bar and the text before a message of the run's end.
    void close();

  private:
    int16_t handle_ = 0;
    int32_t count_ = 0;
    int32_t sent_ = 0;
    int32_t step_ = 1;
    bool open_ = false;
    const char* delete_name_ = nullptr;
    const char* delete_location_ = nullptr;
};

}  // namespace kanal
#pragma GCC visibility pop
