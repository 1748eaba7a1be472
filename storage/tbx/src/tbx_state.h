// Objects of the indexed record tables: the system object (the lock), one
// file object per open file, one table object per open table and the
// instances handed to callers. Each is an object of the registry; the
// C++ state lives here, found by handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tbx_format.h"

namespace tbx {

struct FileObj;
struct TabObj;

enum class Kind : uint16_t { kSystem = 1, kFile = 2, kTable = 3, kInstance = 4 };

struct FileObj {
    int16_t handle = 0;
    std::string name;  // as given
    std::string path;  // resolved: files are told apart by it
    File file;
    std::map<int32_t, TabObj*> tables;  // by table number, 0 = first table
    int16_t first_table = 0;
    int table_count = 0;
};

struct TabObj {
    int16_t handle = 0;
    FileObj* file = nullptr;
    std::unique_ptr<Table> table;
    int instances = 0;
    uint32_t last = 0;
};

struct Instance {
    int16_t handle = 0;
    TabObj* tab = nullptr;
    uint32_t last = 0;
    int16_t filter = 0;
    std::vector<uint8_t> key;
};

// Writes a line to the protocol unit 99.
void protocol_line(const std::string& text);
// A list-directed line: the label, then the values.
void protocol_list(const std::string& label, const std::vector<int64_t>& values);
void protocol_list_text(const std::string& label, const std::string& value);

// Looks up the state of a handle; nullptr when it is not of that kind.
FileObj* find_file(int16_t handle);
Instance* find_instance(int16_t handle);
// The file of a handle that is a file object or an instance.
FileObj* file_of(int16_t handle);

// The library lock against re-entry. `enter` answers 0 or -925; `leave`
// always leaves it.
int16_t lock_enter();
int16_t lock_leave();

// Runs `body`; memory refused on the way answers kErrMemory. What the body
// made before the refusal it gives back itself.
template <typename F>
int16_t refusing(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
}

// Opens a file (creating its file object) or finds it open by path.
[[nodiscard]] int16_t open_file(const std::string& name, const std::string& path, FileObj*& out);
// Creates a new file and its file object.
[[nodiscard]] int16_t create_file(const std::string& name, const std::string& path, uint16_t flags,
                                  const char application[10], FileObj*& out, bool exclusive = false);
FileObj* find_file_by_path(const std::string& path);
// Makes sure the system object exists (first use writes the version line).
int16_t system_object();
// Opens table `number` of a file (0 = first table) as a new instance.
[[nodiscard]] int16_t open_instance(FileObj* f, int32_t number, int16_t& instance);
[[nodiscard]] int16_t release_instance(int16_t instance);
[[nodiscard]] int16_t release_file_handle(int16_t handle);

}  // namespace tbx
