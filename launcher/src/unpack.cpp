// Unpacking. The folder is made fresh with a name nobody else can have
// guessed in advance, closed to everyone but its owner, and each file is
// created exclusively, so a second launcher, another user, or anything
// planted in the temporary directory can neither share nor replace the
// libraries this one loads.
#include "unpack.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace prjconv {
namespace {

constexpr std::string_view kFolderPrefix = "_VK_CV75";
constexpr size_t kMaxFolder = 259;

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

}  // namespace

UnpackFolder::UnpackFolder(std::string temp, const CarriedFile* table) : temp_(std::move(temp)), table_(table) {}

UnpackFolder::~UnpackFolder() { remove(); }

bool UnpackFolder::unpack(const WriteFn& write) {
    if (!path_.empty()) return true;
    std::string folder;
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        const std::string candidate = temp_ + std::string(kFolderPrefix) + random_suffix();
        if (candidate.size() + 1 > kMaxFolder) return false;
        const int32_t rc = plat::dir_create(candidate);
        if (rc == 0 && make_private(candidate))
            folder = candidate;
        else if (rc == 0)
            plat::dir_remove(candidate);  // tampered with: leave it, try another name
        else if (rc != -plat::kErrAlreadyExists)
            return false;
    }
    if (folder.empty()) return false;
    path_ = folder + "\\";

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
    for (const CarriedFile* f = table_; f != nullptr && f->name != nullptr; ++f) plat::file_delete(path_ + f->name);
    plat::dir_remove(path_.substr(0, path_.size() - 1));
    path_.clear();
}

}  // namespace prjconv
