// The carried libraries: written into a private folder of their own under
// the user's temporary directory at start, deleted again at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace prjconv {

// One carried file; a table ends with an entry whose name is nullptr.
struct CarriedFile {
    const char* name;
    const uint8_t* data;
    uint32_t size;
};

// Writes `size` bytes to an open file handle; false when the write failed.
using WriteFn = std::function<bool(int32_t handle, const uint8_t* data, uint32_t size)>;

class UnpackFolder {
  public:
    // `temp` is the user's temporary directory (system notation, ending in "\").
    UnpackFolder(std::string temp, const CarriedFile* table);
    ~UnpackFolder();
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;

    // Removes this user's leftover folders of launchers that have ended,
    // creates a new folder "_VK_CV75" + unique suffix with its owner record
    // and writes every carried file into it with exclusive create. From then
    // on SIGTERM, SIGHUP and SIGINT delete the folder before the process
    // ends. On failure everything written is deleted, the folder removed,
    // and the result is false.
    bool unpack(const WriteFn& write = {});
    // Deletes every carried file and the folder (also done by the destructor).
    void remove();

    // The folder path, ending in "\" (empty before unpack).
    const std::string& path() const { return path_; }

  private:
    // Makes the folder with its owner record and arms its clean-up on
    // termination signals.
    bool create_and_arm();

    std::string temp_;
    const CarriedFile* table_;
    std::string path_;
};

}  // namespace prjconv
