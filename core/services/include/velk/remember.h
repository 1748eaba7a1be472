// Remembered entry lists: the last entries a user typed into a field,
// most recent first, kept as one record of a configuration record file.
// The list is an object of the object registry: loaded when it is defined,
// written back when it is deleted.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Creates a list object bound to the active window and defines it: kind 1
// general configuration, 2 project file; record the configuration record;
// maximum entries of width bytes; flags bit 0: do not blank new buffers.
// Result: the object handle or the registry's error.
VELK_EXPORT int16_t EDM_CNF(const int16_t& caller, const int16_t& kind, const int16_t& record, const int16_t& maximum,
                            const int16_t& width, const int16_t& flags);
// A scrolling list field over the remembered entries (message 205).
VELK_EXPORT int16_t EDM_LIST(const int16_t& unused, const int16_t& handle, void* position, void* word);
// Remembers an entry (width bytes; a shorter text is filled with blanks).
VELK_EXPORT int16_t EDM_MERK(const int16_t& unused, const int16_t& handle, const char* entry, int32_t entry_len,
                             const int16_t& unused2);

#pragma GCC visibility push(default)
namespace velk::remember {

// Object record behind the registry's header (28 bytes in all).
#pragma pack(push, 2)
struct ListRecord {
    velk::addr32_t handler;
    int16_t handle;
    uint16_t obj_flags;
    int16_t window;
    int16_t caller;
    int16_t kind;
    int16_t record;
    velk::addr32_t entries;  // heap buffer + 8, 0 before the definition
    int16_t count;
    int16_t maximum;
    int16_t width;
    int16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(ListRecord) == 28, "remembered list object layout");

// The list field of the dialog toolkit (EDL_TAB) over `count` entries of
// `width` bytes; installed by the dialog library. Without it 205 gives -1.
using ListFieldHook = int16_t (*)(void* position, void* word, const char* entries, int16_t count, int16_t width);
void set_list_field_hook(ListFieldHook hook);

// Reading and writing configuration records; tests and the module switch go
// through the same hooks. Null restores the default (CNFLES, CNFSHR).
using RecordRead = int16_t (*)(int16_t kind, int16_t record, void* buffer, int16_t length);
using RecordWrite = int16_t (*)(int16_t kind, int16_t record, const void* buffer, int16_t length);
void set_record_reader(RecordRead fn);
void set_record_writer(RecordWrite fn);
int16_t read_record(int16_t kind, int16_t record, void* buffer, int16_t length);
int16_t write_record(int16_t kind, int16_t record, const void* buffer, int16_t length);

}  // namespace velk::remember
#pragma GCC visibility pop
