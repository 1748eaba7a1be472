// Ends that a process is sent from outside (SIGTERM, SIGHUP, SIGINT) and the
// identity of a process that made something, so that what a run leaves in
// shared places can be cleaned up: at once when the run is told to end, or
// by a later run once its maker is surely gone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace plat {

// A process told apart from any later one with the same number: its number,
// its start time (clock ticks after boot) and the id of the boot.
struct ProcessStamp {
    int32_t pid = 0;
    uint64_t start = 0;
    std::string boot;
};
ProcessStamp own_process_stamp();
// One line "pid start boot" and back; false for a text that is not one.
std::string stamp_text(const ProcessStamp& stamp);
bool parse_stamp(std::string_view text, ProcessStamp& stamp);
// False only when the process has surely ended (no such process, another
// process under its number, or an earlier boot); in doubt, true.
bool stamp_alive(const ProcessStamp& stamp);

// Whether `folder` (system notation) is a folder, not a link to one, that
// belongs to the user this process runs as.
bool folder_of_current_user(std::string_view folder);

// From now on SIGTERM, SIGHUP or SIGINT first delete `files` and then the
// folder (system notation), then end the process by that signal as before.
// One folder at a time: a second call replaces the first. A signal this
// process ignores (nohup) stays ignored.
void cleanup_on_termination(std::string_view folder, const std::vector<std::string>& files);
// Forgets the folder: the signals end the process as they did before.
void cleanup_on_termination_clear();

// Holds SIGTERM, SIGHUP and SIGINT back while it lives (in this thread);
// one that arrives meanwhile is delivered when it ends.
class TerminationHold {
  public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;

  private:
    unsigned char saved_[128];  // the previous signal mask
};

}  // namespace plat
#pragma GCC visibility pop
