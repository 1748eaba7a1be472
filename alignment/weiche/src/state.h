// The library's static state: the open turnout files and the list handle.
#pragma once

#include <cstdint>

namespace weiche {

constexpr int16_t kProject = 1;
constexpr int16_t kLibrary = 2;
constexpr int32_t kNameLength = 13;

struct TurnoutFile {
    int16_t handle = 0;
    char name[kNameLength];
    int32_t last = 0;
    char tag[4] = {' ', ' ', ' ', ' '};
    int32_t count = 0;
};

// The state of a file kind, or null for an unknown kind.
TurnoutFile* turnout_file(int16_t file);

// The sorted list's handle (0 when none is open).
int16_t& list_handle();

// Enters a project turnout into the open list without renumbering it.
void enter(const void* record);

// Box of a project record for its record-table entry (the start point when
// the geometry fails).
void record_box(const void* record, double box[4]);

// Upper bound of the steps a walk over the open project file can take.
int32_t walk_steps();

// Forgets the widening table without storing it.
void reset_marker();

// The drawing switches (bit 0 turnouts, 1 labels, 2 hatching).
int16_t& drawing_switches();

// The switches as the session start set them when their record could not
// be read (then the session end does not store them); -1 otherwise.
int32_t& unread_switches();

}  // namespace weiche
