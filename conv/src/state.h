// State of one converter run; the library is loaded afresh for each run.
#pragma once

#include <cstdint>
#include <string>

namespace conv {

struct State {
    int16_t warnings = 0;
    int16_t errors = 0;
    int16_t protocol_window = 0;
    int16_t progress_window = 0;
    int16_t bar = 0;
    int32_t done = 0;
    uint8_t spinner = 1;
    bool report_open = false;
    // A protocol line of the current project could not be written. Nothing
    // stops on it: every such line is reported and the work goes on; the
    // project's outcome comes from `protocol_lost`.
    bool protocol_failed = false;
    // A journal of an earlier run is being finished: no progress bar, and
    // no question may take the keys meant for the run.
    bool finishing = false;
    // A line of this run's protocol file was lost: the protocol the run
    // found is kept when it holds more.
    bool protocol_lost = false;
};
State& state();

// Texts and messages.
std::string text_line(int16_t n);
void message(int16_t n, const std::string& insert);  // plain box with the insert
// A plain box of a text with two places: the value, then the insert.
void message(int16_t n, const std::string& value, const std::string& insert);
int16_t ask(int16_t n, int16_t kind, int16_t buttons);  // 0 is yes
constexpr const char* kAbortInsert = "Konvertierung wird abgebrochen!";

// Report helpers of the module loop.
void show(int16_t n);       // window only
void file_line(int16_t n);  // file only
void both(int16_t n);       // window and file
void both_buffer();         // the buffer as it stands, to both
// A text whose last place takes the insert of its message box, to both.
void both_with_insert(int16_t n, const std::string& insert);
[[nodiscard]] int16_t write_headers(const std::string& project, const std::string& date);
void progress_open(int32_t total);
void progress_close();
void statistics();
void protocol_failure(int16_t n);
void activate(int16_t window);
int16_t screen_rows();
int16_t screen_columns();

// Folders, in the system's notation (code page 850, as the file routines
// take them): the current one, the folder above a path, and a checked
// change to an absolute one.
std::string current_folder();
std::string parent_folder(const std::string& path);
[[nodiscard]] bool change_folder(const std::string& absolute);
std::string last_part(const std::string& path, size_t max);

// The protocol file the run found, while the run writes its own.
constexpr const char* kProtocolAside = "CONV75.DR$";

// Brings the project's file index to the folder as a commit or roll-back
// left it (nothing when the project has no index).
void settle_file_index();
// The same when a run stopped while it settled the index.
void settle_interrupted_file_index();

}  // namespace conv
