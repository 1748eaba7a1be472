// The converter program: its entry, the routines the converter modules call
// back while they convert, and the parts of its run that tests drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

VELK_EXPORT int32_t VELKPROC(int32_t* first, int32_t* second);

// One step of progress: -1 when the user confirmed the stop question (or the
// protocol can no longer be written), else 0.
VELK_EXPORT int16_t DREHKREISEL(const int16_t& weight);
VELK_EXPORT int16_t PTX_PROT();
VELK_EXPORT int16_t PTX_PROT_X(const int16_t& n);
VELK_EXPORT void PTX_SCROLL();
VELK_EXPORT void PTX_SCROLL_X(const int16_t& n);
VELK_EXPORT void INC_WARNING();
VELK_EXPORT void INC_ERROR();

#pragma GCC visibility push(default)
namespace conv {

// The start block handed to the start-up services.
#pragma pack(push, 1)
struct StartBlock {
    uint16_t version;
    uint16_t flags;
    uint16_t mode;
    char name[10];
    char date[8];
    uint16_t title;
    uint32_t redraw;
};
#pragma pack(pop)
const StartBlock& start_block();

struct RunKind {
    bool single = true;
    bool version_line = false;
    bool per_project = false;
};
RunKind parse_arguments(const std::vector<std::string>& tokens);

// The debug protocol: when the project's flag word (bit 3) or the start
// block's flags (0x04) ask for it, unit 99 goes to "CONV75.PRT" with a
// heading record and the heap's list. False when not asked for.
bool open_debug_protocol(uint16_t block_flags);

// The actions a module routine is asked for (its first argument).
constexpr int16_t kActionSurvey = 0;
constexpr int16_t kActionConvert = 1;
constexpr int16_t kActionCommit = 3;
constexpr int16_t kActionRollBack = 4;

// Module routine: action, status.
using ModuleRoutine = void (*)(const int16_t& mode, int16_t& status);

// The module loop: 1 load, 2 convert the current folder, 3 unload.
// Mode 2: 0 committed, -1 rolled back (or not converted), -2 committed but
// not every module's commit succeeded.
int16_t module_loop(int16_t mode);

// Finishes a commit or roll-back that a journal in the current folder says
// was under way. 1 when there was one, 0 when not, -1 when the journal could
// not be read, -2 when a module failed to close again (the journal stays).
// The modules must be loaded.
[[nodiscard]] int16_t finish_journal();
constexpr const char* kJournal = "CONV75.JRN";

// The report: protocol window and protocol file.
[[nodiscard]] int16_t report_open();
void report_close();

int16_t warnings();
int16_t errors();
// True when lines of this project's protocol could not be printed.
bool protocol_lost();
void reset_counters();
// The spinner picture of a position 1..4, and the position shown last.
const char* spinner(int position);
int spinner_position();

// Read-only bits of the current folder's files: cleared (and recorded),
// then set again on the recorded files that still exist.
void clear_read_only();
void restore_read_only();

// The project list "CONV75.STB".
constexpr int kRecordLength = 59;
struct ProjectRecord {
    std::string name;  // up to 30
    uint16_t flags = 0;
    int16_t warnings = 0, errors = 0;
    std::string status;   // up to 20
    std::string version;  // 3
};
void pack_record(const ProjectRecord& r, uint8_t out[kRecordLength]);
ProjectRecord unpack_record(const uint8_t in[kRecordLength]);
// Needed kilobytes for a largest project size.
int32_t needed_kb(int64_t size);
// Builds the list in the current folder: 0 and the handle, -1 without a
// sub-folder, -2 when the list cannot be made or a project not put in it.
[[nodiscard]] int16_t build_project_list(int16_t& handle);

// Runs: selection (false) or per-project (true), and the single-project run.
void multi_project(bool per_project);
int16_t single_project();

// For tests: the free kilobytes of the drive the disk check reads in place
// of AVAILX (drive 0), whose failures no file switch reaches; null puts
// AVAILX back, and reset() does too.
using FreeSpaceReader = int32_t (*)();
void set_free_space_reader(FreeSpaceReader reader);

// For tests: all state back to its start.
void reset();

}  // namespace conv
#pragma GCC visibility pop
