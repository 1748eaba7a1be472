// Files and folders as the system expects them of its operating system:
// positive handles, failures as negated Windows system error codes, share
// modes, read-only attributes, packed FAT dates, case-insensitive names.
// Every path argument is in the system's notation (code page 850, "\" or
// "/"); it is translated by to_host_path (paths.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// System error codes, as the system's callers expect them (returned negated).
enum SysError : int32_t {
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrSharingViolation = 32,
    kErrNotSameDevice = 17,
    kErrGenFailure = 31,
    kErrLockViolation = 33,
    kErrHandleEof = 38,
    kErrHandleDiskFull = 39,
    kErrFileExists = 80,
    kErrNotSupported = 50,
    kErrInvalidParameter = 87,
    kErrDiskFull = 112,
    kErrNegativeSeek = 131,
    kErrDirNotEmpty = 145,
    kErrAlreadyExists = 183,
    kErrFilenameTooLong = 206,
    kErrFileTooLarge = 223,
    kErrDirectory = 267,
    kErrIoDevice = 1117,
};

// The system error code of a host errno value (positive).
int32_t sys_error_from_errno(int err);

// Windows file attribute bits.
enum Attribute : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
};

enum class Access { kRead, kWrite, kReadWrite, kNone };
enum class Share { kNone, kRead, kWrite, kReadWrite };
enum class Disposition { kOpenExisting, kCreateNew, kCreateAlways, kOpenAlways };

struct OpenSpec {
    Access access = Access::kRead;
    Share share = Share::kReadWrite;
    Disposition disposition = Disposition::kOpenExisting;
    uint32_t attributes = 0;     // for a created file: kAttrReadOnly honoured
    bool write_through = false;  // every write reaches the disk
};

// Opens or creates a file. Result: a handle (1 to 32767) or a negated error.
// Share modes are checked against every handle open in this process (a
// conflict gives -kErrSharingViolation) and, across processes, by advisory locks.
// A handle without access (Access::kNone) takes no part in sharing. Writing
// to a read-only file, or opening a folder, is -kErrAccessDenied.
[[nodiscard]] int32_t file_open(std::string_view path, const OpenSpec& spec);
[[nodiscard]] int32_t file_close(int32_t handle);                            // 0 or negated error
[[nodiscard]] int64_t file_read(int32_t handle, void* buf, uint32_t count);  // bytes read (0 at end) or negated error
[[nodiscard]] int64_t file_write(int32_t handle, const void* buf, uint32_t count);
[[nodiscard]] int64_t file_seek(int32_t handle, int64_t offset, int origin);  // origin 0 start, 1 current, 2 end
// Transfers at an absolute offset in one call; the file position stays where
// it was. Results as file_read / file_write (a negative offset is
// -kErrNegativeSeek); the failure switch counts a positioned write as a write.
[[nodiscard]] int64_t file_read_at(int32_t handle, int64_t offset, void* buf, uint32_t count);
[[nodiscard]] int64_t file_write_at(int32_t handle, int64_t offset, const void* buf, uint32_t count);
[[nodiscard]] int32_t file_truncate(int32_t handle);  // at the current position
int64_t file_size(int32_t handle);
[[nodiscard]] int32_t file_flush(int32_t handle);
// Advisory lock of a byte range of an open file, seen by every process and by
// every other handle of this one (open-file-description locks); it does not
// take part in share modes. `exclusive`: a write lock, else a read lock;
// `wait`: block until it is granted. 0, or -kErrLockViolation when it is not
// granted at once without `wait`, or another negated error.
[[nodiscard]] int32_t file_lock(int32_t handle, int64_t offset, int64_t length, bool exclusive, bool wait);
[[nodiscard]] int32_t file_unlock(int32_t handle, int64_t offset, int64_t length);
// Last-write time of an open file as seconds since 1970 (UTC).
int32_t file_get_mtime(int32_t handle, int64_t& utc_seconds);
[[nodiscard]] int32_t file_set_mtime(int32_t handle, int64_t utc_seconds);

// Files by name. Results 0 or a negated error. As the system expects, a
// read-only file cannot be deleted or replaced (-kErrAccessDenied), a file
// open with data access cannot be deleted or renamed (-kErrSharingViolation),
// renaming onto an existing name without `replace_existing` is
// -kErrAlreadyExists and copying onto one without `overwrite` -kErrFileExists.
// A copy or a move across file systems is written under a new name in the
// target folder and renamed into place, so a good target is never replaced by
// a half-written one.
[[nodiscard]] int32_t file_delete(std::string_view path);
[[nodiscard]] int32_t file_rename(std::string_view from, std::string_view to, bool replace_existing);
[[nodiscard]] int32_t file_copy(std::string_view from, std::string_view to, bool overwrite);
// Puts the finished file `new_file` in place of `target`, the last step of
// every "write a new file, then rename it" update. A target that is a
// symbolic link is followed: the file it names gets the new content and the
// link stays. The new file is written to disk and takes the permission bits
// and attributes (read-only aside, hidden and system) of the file it
// replaces, with the archive bit set; a new target gets the usual
// permissions. A read-only target is -kErrAccessDenied, one open with data
// access -kErrSharingViolation. Result 0 or a negated error; on failure the
// target is as it was and `new_file` is left for the caller to delete.
[[nodiscard]] int32_t file_replace(std::string_view new_file, std::string_view target);
// True when the answer (a negated error) of a create of `new_file` says
// that the folder takes no new file: access denied, as a folder the user
// may not add to or a read-only file system answers, with nothing of that
// name in the way (empty `new_file`: a unique name, as temp_file makes). A
// writer that could not make its new file beside the target for this reason
// writes the target in place instead.
bool create_refused(int32_t error, std::string_view new_file);
// The in-place write of such a writer: `size` bytes become the whole
// content of the existing file `path`, opened for writing (not shared),
// written from its start, cut behind them and flushed. Not crash-safe: a
// failure part way leaves the file part written. 0 or a negated error.
[[nodiscard]] int32_t file_write_in_place(std::string_view path, const void* data, uint32_t size);
// Attributes: read-only is "no write permission" (setting it clears every
// write bit, clearing it gives the owner write permission back); every
// regular file is archive unless its attributes were set without it; a
// directory has kAttrDirectory. Hidden, system and a cleared archive bit are
// kept in an extended attribute where the file system has them. A file with
// no other bit reports kAttrNormal.
int32_t file_get_attributes(std::string_view path, uint32_t& attributes);
[[nodiscard]] int32_t file_set_attributes(std::string_view path, uint32_t attributes);

struct FileInfo {
    std::string name;  // the entry's name in code page 850
    uint64_t size = 0;
    int64_t mtime_utc = 0;    // seconds since 1970
    uint32_t attributes = 0;  // Attribute bits
};
int32_t file_info(std::string_view path, FileInfo& info);

// True when `name` matches `pattern` ("*" and "?"), without regard to case.
bool name_matches(std::string_view pattern_cp850, std::string_view name_cp850);

// Entries of a folder whose last path part may hold "*" and "?", sorted by
// name without regard to case; "." and ".." are left out. A last part
// without "*" or "?" names one entry (a file or a folder). Result 0 (with an
// empty list when nothing matches), or a negated error (-kErrPathNotFound
// when the folder does not exist).
int32_t dir_list(std::string_view path_pattern, std::vector<FileInfo>& entries);
[[nodiscard]] int32_t dir_create(std::string_view path);  // an existing name: -kErrAlreadyExists
[[nodiscard]] int32_t dir_remove(std::string_view path);  // not empty: -kErrDirNotEmpty
int32_t current_dir(std::string& path_out);               // system notation
[[nodiscard]] int32_t set_current_dir(std::string_view path);

// Free and total bytes of the file system holding `path`.
int32_t disk_space(std::string_view path, uint64_t& free_bytes, uint64_t& total_bytes);

// The user's temporary folder (TMP, TEMP, TMPDIR, else /tmp), system notation, ending in "\".
std::string temp_dir();
// Creates a new empty file with a unique name in `dir` starting with `prefix`
// (exclusive create). Result: a handle, with its name in `name_out`.
[[nodiscard]] int32_t temp_file(std::string_view dir, std::string_view prefix, std::string& name_out);

// Packed FAT date and time (local time) of a time in seconds since 1970 (UTC), and back.
// Times before 1980 give 1 January 1980, times after 2107 the last second of 2107.
void fat_from_time(int64_t utc_seconds, uint16_t& date, uint16_t& time);
int64_t time_from_fat(uint16_t date, uint16_t time);

// For tests: closes every open handle.
void files_reset();

// Writes every file of `folder` and the folder itself to the disk (fsync),
// so that what was written and renamed there survives a power cut. 0, or
// the first negated error (the other files are flushed all the same).
[[nodiscard]] int32_t flush_folder(std::string_view folder);

// Deletes the hidden partial files that copies (file_copy, a move across
// file systems) left in `folder` when their process ended in the middle;
// those of a process that still runs stay.
void remove_partial_copies(std::string_view folder);

// For tests: simulated I/O failures. Once armed, every write, flush, rename,
// truncate and close of a file whose name matches `name_pattern` ("*" and
// "?", all files when empty) is counted, and the `nth` of them fails: a
// write writes nothing and reports a full disk, the others do nothing and
// report a device error (a failing close still closes).
// With kShortWrite only writes are counted and the nth one writes half its
// bytes and reports that count. Every later call runs normally. Operations
// inside the layer (the steps of a copy or a replace) are counted as well.
// With kKill deletes and creates count too, and the process is killed
// (SIGKILL) just before the nth call: what a crash at that moment leaves.
// With kRead only reads are counted, and the nth one reads nothing and
// reports a device error. With kCreate only creates of a file that is not
// there are counted (file_open, temp_file), and the nth one makes nothing
// and reports access denied, as a folder that takes no new files does (for
// tests run where permission bits do not hold).
enum class IoFault { kFail, kShortWrite, kKill, kRead, kCreate };
void io_fail_arm(int64_t nth, IoFault fault = IoFault::kFail, std::string_view name_pattern = {});
void io_fail_disarm();
// True once the armed failure has happened.
bool io_fail_fired();
// For the failure walks: a persistent failure, where the nth call and every
// later one of its kind fail (kFail or kRead). A run that meets more than
// `budget` such failures never ends by itself: the process ends with code
// kIoBudgetExit and says so on its error output.
constexpr int kIoBudgetExit = 86;
void io_fail_arm_persistent(int64_t nth, IoFault fault, int64_t budget);
// For the failure walks: as io_fail_arm, counting only what the libraries
// ask while a call into an exported routine runs (plat::g_library_calls).
void io_fail_arm_walk(int64_t nth, IoFault fault);
// Counting only, for the walks (what the libraries ask): every call that
// kFail would count, and every read, without failing any. io_count_stop ends
// it and gives both numbers.
void io_count_start();
void io_count_stop(int64_t& writes, int64_t& reads);
// The files this process holds open through the layer.
int32_t open_file_count();

}  // namespace plat
#pragma GCC visibility pop
