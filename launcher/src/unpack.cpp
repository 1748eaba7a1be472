// Unpacking. The folder is made fresh with a name nobody else can have
// guessed in advance, closed to everyone but its owner, and each file is
// created exclusively, so a second launcher, another user, or anything
// planted in the temporary directory can neither share nor replace the
// libraries this one loads.
//
// The folder records its owner (the launcher's process stamp) before any
// library is written, and from then on a termination signal deletes it.
// What a launcher killed outright leaves behind is removed by the next
// start of the same user once the recorded owner has surely ended; folders
// of other users, of live launchers, or without a readable record are left
// alone.
#include "unpack.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/termination.h"

namespace prjconv {
namespace {

constexpr std::string_view kFolderPrefix = "_VK_CV75";
constexpr size_t kMaxFolder = 259;
// The owner record: one line with the process stamp of the launcher.
constexpr std::string_view kOwnerFile = "PRJCONV.PID";
constexpr uint32_t kMaxOwnerRecord = 200;

// The folder whose clean-up the termination signals do (one per process).
const UnpackFolder* g_armed = nullptr;

std::string random_suffix() {
    static std::random_device rd;
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<int> pick(0, 35);
    std::string s = "_";
    for (int i = 0; i < 8; ++i) s += kDigits[pick(rd)];
    return s;
}

// Makes a freshly created folder ours alone (owner only) and checks that
// nothing got into it before that. The folder is made with the process's
// default permissions; this closes it before anything is written.
bool make_private(const std::string& folder) {
    std::error_code ec;
    std::filesystem::permissions(plat::to_host_path(folder), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return false;
    std::vector<plat::FileInfo> entries;
    return plat::dir_list(folder + "\\*", entries) == 0 && entries.empty();
}

bool write_all(int32_t handle, const uint8_t* data, uint32_t size) {
    constexpr uint32_t kChunk = 1u << 20;
    while (size > 0) {
        const uint32_t n = size < kChunk ? size : kChunk;
        if (plat::file_write(handle, data, n) != static_cast<int64_t>(n)) return false;
        data += n;
        size -= n;
    }
    return true;
}

bool write_owner(const std::string& folder) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateNew;
    const int32_t handle = plat::file_open(folder + "\\" + std::string(kOwnerFile), spec);
    if (handle <= 0) return false;
    const std::string line = plat::stamp_text(plat::own_process_stamp()) + "\n";
    bool ok =
        plat::file_write(handle, line.data(), static_cast<uint32_t>(line.size())) == static_cast<int64_t>(line.size());
    if (plat::file_close(handle) != 0) ok = false;
    return ok;
}

bool read_owner(const std::string& folder, plat::ProcessStamp& owner) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    const int32_t handle = plat::file_open(folder + "\\" + std::string(kOwnerFile), spec);
    if (handle <= 0) return false;
    char buf[kMaxOwnerRecord];
    const int64_t n = plat::file_read(handle, buf, sizeof buf);
    // Opened for reading: nothing to lose.
    (void)plat::file_close(handle);
    if (n <= 0 || n >= static_cast<int64_t>(sizeof buf)) return false;
    return plat::parse_stamp(std::string_view(buf, static_cast<size_t>(n)), owner);
}

// Removes the unpack folders of this user in `temp` whose launcher has ended.
void sweep_leftovers(const std::string& temp) {
    std::vector<plat::FileInfo> found;
    if (plat::dir_list(temp + std::string(kFolderPrefix) + "_*", found) != 0) return;
    for (const plat::FileInfo& e : found) {
        if ((e.attributes & plat::kAttrDirectory) == 0) continue;
        const std::string folder = temp + e.name;
        plat::ProcessStamp owner;
        if (!plat::folder_of_current_user(folder) || !read_owner(folder, owner) || plat::stamp_alive(owner)) continue;
        std::vector<plat::FileInfo> inside;
        if (plat::dir_list(folder + "\\*", inside) != 0) continue;
        // The owner record goes last: a sweep cut short is finished by the next.
        for (const plat::FileInfo& f : inside)
            if ((f.attributes & plat::kAttrDirectory) == 0 && !plat::name_matches(kOwnerFile, f.name))
                // Best effort: a sweep cut short is finished by the next.
                (void)plat::file_delete(folder + "\\" + f.name);
        (void)plat::file_delete(folder + "\\" + std::string(kOwnerFile));
        (void)plat::dir_remove(folder);
    }
}

}  // namespace

UnpackFolder::UnpackFolder(std::string temp, const CarriedFile* table) : temp_(std::move(temp)), table_(table) {}

UnpackFolder::~UnpackFolder() { remove(); }

bool UnpackFolder::create_and_arm() {
    // From the folder's creation until its clean-up is armed, a termination
    // signal waits: it can never strike between the two.
    plat::TerminationHold hold;
    std::string folder;
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        const std::string candidate = temp_ + std::string(kFolderPrefix) + random_suffix();
        if (candidate.size() + 1 > kMaxFolder) return false;
        const int32_t rc = plat::dir_create(candidate);
        if (rc == 0 && make_private(candidate) && write_owner(candidate)) {
            folder = candidate;
        } else if (rc == 0) {
            // Tampered with or unwritable: leave it, try another name.
            // Best effort: the next sweep removes a folder left here.
            (void)plat::file_delete(candidate + "\\" + std::string(kOwnerFile));
            (void)plat::dir_remove(candidate);
        } else if (rc != -plat::kErrAlreadyExists) {
            return false;
        }
    }
    if (folder.empty()) return false;
    path_ = folder + "\\";
    std::vector<std::string> files;
    for (const CarriedFile* f = table_; f != nullptr && f->name != nullptr; ++f) files.push_back(path_ + f->name);
    files.push_back(path_ + std::string(kOwnerFile));
    plat::cleanup_on_termination(folder, files);
    g_armed = this;
    return true;
}

bool UnpackFolder::unpack(const WriteFn& write) {
    if (!path_.empty()) return true;
    sweep_leftovers(temp_);
    if (!create_and_arm()) return false;

    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateNew;
    for (const CarriedFile* f = table_; f != nullptr && f->name != nullptr; ++f) {
        const int32_t handle = plat::file_open(path_ + f->name, spec);
        bool ok = handle > 0;
        if (ok) {
            ok = write ? write(handle, f->data, f->size) : write_all(handle, f->data, f->size);
            if (plat::file_close(handle) != 0) ok = false;
        }
        if (!ok) {
            remove();
            return false;
        }
    }
    return true;
}

void UnpackFolder::remove() {
    if (path_.empty()) return;
    // Best effort: the next start's sweep removes what is left.
    for (const CarriedFile* f = table_; f != nullptr && f->name != nullptr; ++f)
        (void)plat::file_delete(path_ + f->name);
    (void)plat::file_delete(path_ + std::string(kOwnerFile));
    (void)plat::dir_remove(path_.substr(0, path_.size() - 1));
    // Disarmed only now: a signal during the deletes finishes them.
    if (g_armed == this) {
        plat::cleanup_on_termination_clear();
        g_armed = nullptr;
    }
    path_.clear();
}

}  // namespace prjconv
