// The project's file index after a commit or roll-back. The modules write
// their new files under names of the run and rename or delete them at the
// end; what was written was registered under the name it had then. So the
// index is brought to the folder as the run leaves it: a record whose file
// is gone goes, a file without a record gets one, a changed file its dates
// and size. The records of alignments are not files and stay as they are.
// The converter does not link the file-index library: it binds the few
// routines it needs by name from the copy its modules loaded.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "filesys/dll.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "state.h"

namespace conv {

namespace {

constexpr const char* kIndexFile = "DATINFO7.DIS";
// The index as the modules left it, while it is brought to the folder.
constexpr const char* kIndexCopy = "DATINFO7.DI$";
constexpr const char* kIndexLibrary = "_DINDEX.DLL";
constexpr int kKeySize = 12;

using OpenFn = int16_t (*)(const int16_t&);
using WalkFn = int16_t (*)(int16_t&, const int16_t&, char*, int32_t, int16_t&, int16_t&);
using NameFn = int16_t (*)(const char*, int32_t, char*, int32_t);
using FileFn = int16_t (*)(const int16_t&, const char*, int32_t);
using KeyFn = int16_t (*)(const char*, int32_t, char*, int32_t);
using SpecialFn = int16_t (*)(const char*, int32_t);

struct Index {
    OpenFn open = nullptr, close = nullptr;
    WalkFn walk = nullptr;
    NameFn name = nullptr;
    FileFn remove = nullptr, update = nullptr;
    KeyFn key = nullptr;
    SpecialFn special = nullptr;
};

template <typename F>
bool bind(F& f, const char* routine) {
    f = reinterpret_cast<F>(static_cast<uintptr_t>(filesys::loaded_routine(kIndexLibrary, routine)));
    return f != nullptr;
}

// Every routine, or false when the file-index library is not loaded.
bool bind_index(Index& ix) {
    return bind(ix.open, "INFOAUF") && bind(ix.close, "INFOZU") && bind(ix.walk, "DIS_LLES") &&
           bind(ix.name, "DIS_NAMAUS") && bind(ix.remove, "INFODEL") && bind(ix.update, "UPDEINT") &&
           bind(ix.key, "DIS_NAMEIN") && bind(ix.special, "DIS_SONDFL");
}

bool on_disk(const std::string& name) {
    plat::FileInfo info;
    return plat::file_info(name, info) == 0;
}

// A file of the project: the protocol the run found goes when the run
// ends, and the index's copy when the index is settled, so they are none.
bool exists(const std::string& name) { return name != kProtocolAside && name != kIndexCopy && on_disk(name); }

// The display names of the index's file records, in key order.
std::vector<std::string> indexed_files(const Index& ix) {
    std::vector<std::string> names;
    int16_t walk = 1, number = 0, flags = 0;
    char key[kKeySize];
    while (ix.walk(walk, int16_t{0}, key, kKeySize, number, flags) == 0) {
        if (key[0] == '+') continue;
        char name[13] = {};
        if (ix.name(key, kKeySize, name, sizeof name) > 1) names.emplace_back(name, strnlen(name, 12));
    }
    return names;
}

// A folder name the index keys as itself, as the file index keys the names
// of a folder: at most 12 characters, no blank, at most one point. Another
// name would be keyed as a shorter one, and its record would be another
// file's.
bool keyable(const std::string& name) {
    return name.size() <= 12 && name.find(' ') == std::string::npos && std::count(name.begin(), name.end(), '.') <= 1;
}

// The names of the folder's files.
std::vector<std::string> folder_files() {
    std::vector<std::string> names;
    char pattern[8] = "*.*";
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, pattern, sizeof pattern);
    if (scan == 0) return names;
    FilesysDirEntry e;
    while (ENTRY_SUCH(scan, e) == 0)
        if ((e.attributes & 0x10) == 0) names.emplace_back(e.name, strnlen(e.name, sizeof e.name));
    (void)ENTRY_ZU(scan);  // a folder scan: nothing to lose
    return names;
}

}  // namespace

void settle_interrupted_file_index() {
    if (on_disk(kIndexCopy)) settle_file_index();
}

void settle_file_index() {
    // A copy left by a run that stopped while settling is the index whole
    // (copies are renamed into place): it goes back, and is settled again.
    if (on_disk(kIndexCopy) && plat::file_rename(kIndexCopy, kIndexFile, true) != 0) return;
    // A project without a file index gets none from the converter.
    if (!exists(kIndexFile)) return;
    Index ix;
    if (!bind_index(ix)) return;
    // A record is written in place: a write cut short would leave it cut,
    // and the next run would not write it whole again. So the index goes
    // back to the copy when a write fails.
    if (plat::file_copy(kIndexFile, kIndexCopy, true) != 0) return;
    const int16_t opened = ix.open(int16_t{0});
    bool written = opened >= 0;
    if (written) {
        for (const std::string& name : indexed_files(ix))
            if (!exists(name))
                written = ix.remove(int16_t{0}, name.data(), static_cast<int32_t>(name.size())) >= 0 && written;
        // Registers a file without a record and brings a changed one up to
        // date; names that form no key and special files have no record.
        for (const std::string& name : folder_files()) {
            char key[kKeySize];
            if (!keyable(name) || !exists(name) ||
                ix.key(name.data(), static_cast<int32_t>(name.size()), key, kKeySize) != 0 ||
                ix.special(key, kKeySize) != 0)
                continue;
            written = ix.update(int16_t{0}, name.data(), static_cast<int32_t>(name.size())) >= 0 && written;
        }
        if (opened == 1) written = ix.close(int16_t{0}) >= 0 && written;
    }
    // On failure the copy goes back in place and stays beside it: the next
    // run settles the index again, even when it has nothing to convert.
    if (written)
        (void)plat::file_delete(kIndexCopy);
    else
        (void)plat::file_copy(kIndexCopy, kIndexFile, true);
}

}  // namespace conv
