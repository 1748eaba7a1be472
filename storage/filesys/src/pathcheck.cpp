// The path check object. Its record is the registry header followed by the
// parameter block; the path and its four parts are heap copies (NUL
// terminated) that the object owns and frees when it is deleted.
//
// The existence check makes root and directory the current directory for a
// moment; the previous current directory is put back before the message
// returns, whatever the check found.
#include "filesys/pathcheck.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "block/heap.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/strutil.h"

namespace filesys {
namespace {

// The fields in the order of the parameter block; one fill byte behind the
// 13-character name keeps every word on its natural boundary.
#pragma pack(push, 2)
struct ParamBlock {
    char name[13];  // "_CVALIDPATH:" and a NUL
    char fill;
    int16_t mode;
    int16_t path_len;
    velk::addr32_t path;
    velk::addr32_t root, dir, base, ext;
    int32_t short_form;
    int16_t root_len, dir_len, base_len, ext_len;
    int16_t reserved;
    int16_t result;
    int16_t handle;
};
struct CheckRecord {
    screen::PozHeader header;
    ParamBlock p;
};
#pragma pack(pop)
static_assert(sizeof(ParamBlock) == 56, "path check parameter block");
static_assert(sizeof(CheckRecord) == 66, "path check object record");

constexpr char kObjectName[13] = "_CVALIDPATH:";
constexpr int16_t kEveryBit = -1;

enum Message : int16_t {
    kMsgStart = 100,
    kMsgPath = 101,
    kMsgSplitRoot = 102,
    kMsgSplitDir = 103,
    kMsgSplitName = 104,
    kMsgSplitExt = 105,
    kMsgCheck = 106,
    kMsgCheckRoot = 107,
    kMsgCheckDir = 108,
    kMsgCheckName = 109,
    kMsgCheckExt = 110,
    kMsgResult = 111,
    kMsgExists = 112,
    kMsgGetPath = 201,
    kMsgGetRoot = 202,
    kMsgGetDir = 203,
    kMsgGetName = 204,
    kMsgGetExt = 205,
};

// Characters no short name holds (directory, base name and extension).
constexpr std::string_view kDirForbidden = "?*\"/=+~;,: \xF8\x15";
constexpr std::string_view kNameForbidden = "\\\"/=+~;,:. \xF8\x15";
constexpr size_t kMaxDirName = 12;
constexpr size_t kMaxBaseName = 8;
constexpr size_t kMaxExtension = 3;

std::string_view part(velk::addr32_t addr, int16_t len) {
    if (addr == 0 || len <= 0) return {};
    return std::string_view(velk::from_addr<char>(addr), static_cast<size_t>(len));
}

void free_part(velk::addr32_t& addr, int16_t& len) {
    if (addr != 0) HEAP_FREE(addr);
    addr = 0;
    len = 0;
}

// A heap copy of the text with a NUL behind it; an empty text is no part.
int16_t store_part(velk::addr32_t& addr, int16_t& len, std::string_view text) {
    free_part(addr, len);
    if (text.empty()) return 0;
    const auto size = static_cast<int16_t>(text.size() + 1);
    if (const int32_t st = HEAP_ALLO(size, addr); st != 0) {
        addr = 0;
        return static_cast<int16_t>(st);
    }
    std::memcpy(velk::from_addr<char>(addr), text.data(), text.size());
    velk::from_addr<char>(addr)[text.size()] = '\0';
    len = static_cast<int16_t>(text.size());
    return 0;
}

std::string_view path_of(const ParamBlock& p) { return part(p.path, p.path_len); }

// The path behind the root: root lengths may exceed the path by the
// backslash added to a network root.
std::string_view rest_of(const ParamBlock& p) {
    const std::string_view path = path_of(p);
    return path.substr(std::min(path.size(), static_cast<size_t>(std::max<int16_t>(p.root_len, 0))));
}

std::string_view file_part(const ParamBlock& p) {
    const std::string_view rest = rest_of(p);
    const size_t slash = rest.rfind('\\');
    return slash == std::string_view::npos ? rest : rest.substr(slash + 1);
}

int16_t split_root(ParamBlock& p) {
    const std::string path(path_of(p));
    std::string root;
    if (path.rfind("\\\\", 0) == 0) {
        const size_t server_end = path.find('\\', 2);
        const size_t share_end = server_end == std::string::npos ? server_end : path.find('\\', server_end + 1);
        root = share_end == std::string::npos ? path + "\\" : path.substr(0, share_end + 1);
    } else if (const size_t colon = path.find(':'); colon != std::string::npos) {
        root = path.substr(0, colon + 1);
    }
    return store_part(p.root, p.root_len, root);
}

int16_t split_name(ParamBlock& p) {
    const std::string_view file = file_part(p);
    const size_t dot = file.find('.');
    if (dot != std::string_view::npos && file.find('.', dot + 1) != std::string_view::npos) {
        p.result |= kBadName;
        free_part(p.base, p.base_len);
        return 0;
    }
    return store_part(p.base, p.base_len, file.substr(0, dot));
}

int16_t split_ext(ParamBlock& p) {
    const std::string_view file = file_part(p);
    const size_t dot = file.find('.');
    return store_part(p.ext, p.ext_len, dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1));
}

int16_t split_dir(ParamBlock& p) {
    const std::string_view rest = rest_of(p);
    const size_t slash = rest.rfind('\\');
    return store_part(p.dir, p.dir_len,
                      slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash + 1));
}

bool has_any(std::string_view text, std::string_view set) { return text.find_first_of(set) != std::string_view::npos; }

bool wild(std::string_view text) { return has_any(text, "*?"); }

void check_root(ParamBlock& p) {
    const std::string_view root = part(p.root, p.root_len);
    bool ok = false;
    if (root.rfind("\\\\", 0) == 0) {
        std::string r(root);
        ok = FILESYS_NETDREXI(r.data(), static_cast<int32_t>(r.size())) == 0;
    } else if (root.size() >= 2 && root.back() == ':') {
        const char c = root[0];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            const auto drive = static_cast<int16_t>((c & ~0x20) - 'A' + 1);
            ok = TDISK(drive) == 0;
        }
    }
    if (!ok) p.result |= kBadRoot;
}

void check_dir(ParamBlock& p) {
    const std::string_view dir = part(p.dir, p.dir_len);
    if (dir.empty()) {
        p.result |= kBadDir;
        return;
    }
    if (p.short_form == 0) return;
    bool bad = has_any(dir, kDirForbidden) || dir.find("..") != std::string_view::npos;
    for (size_t start = 0; !bad && start < dir.size();) {
        size_t end = dir.find('\\', start);
        if (end == std::string_view::npos) end = dir.size();
        bad = end - start > kMaxDirName;
        start = end + 1;
    }
    if (bad) p.result |= kBadDir;
}

void check_name(ParamBlock& p) {
    if (p.short_form == 0) return;
    const std::string_view base = part(p.base, p.base_len);
    if (base.empty() || base.size() > kMaxBaseName || ((p.mode & kNameWild) == 0 && wild(base)) ||
        has_any(base, kNameForbidden))
        p.result |= kBadName;
}

void check_ext(ParamBlock& p) {
    if (p.short_form == 0) return;
    const std::string_view ext = part(p.ext, p.ext_len);
    if (ext.empty() || ext.size() > kMaxExtension || ((p.mode & kExtWild) == 0 && wild(ext)) ||
        has_any(ext, kNameForbidden))
        p.result |= kBadExt;
}

// Puts the current directory back: a refused allocation on the way is
// tried once more, the directory must not stay changed behind the caller.
void restore_dir(const std::string& saved) {
    // The folder was current a moment ago: a failure has no answer to give.
    try {
        (void)plat::set_current_dir(saved);
    } catch (const std::bad_alloc&) {
        (void)plat::set_current_dir(saved);
    }
}

void check_exists(ParamBlock& p) {
    std::string joined = std::string(part(p.root, p.root_len)) + std::string(part(p.dir, p.dir_len));
    if (joined.empty()) {
        p.result |= kNoDirectory;
        return;
    }
    // Everything the check needs is made before the directory changes.
    std::string name;
    if ((p.mode & kFileExists) != 0 && p.base_len > 0) {
        name = part(p.base, p.base_len);
        if (p.ext_len > 0) name += "." + std::string(part(p.ext, p.ext_len));
    }
    std::string saved;
    if (plat::current_dir(saved) != 0) {
        p.result |= kNoDirectory;
        return;
    }
    if (CHDIR(joined.data(), static_cast<int32_t>(joined.size())) != 0) {
        p.result |= kNoDirectory;
        restore_dir(saved);
        return;
    }
    if (!name.empty()) {
        const int16_t found = FILEXI(name.data(), static_cast<int32_t>(name.size()));
        // A look that could not be made checked nothing.
        if (found < 0)
            p.result = kEveryBit;
        else if (found != 1)
            p.result |= kNoFile;
    }
    restore_dir(saved);
}

void run_checks(ParamBlock& p) {
    const int m = static_cast<uint16_t>(p.mode);
    if (m & kCheckRoot) check_root(p);
    if ((m & kNoRoot) && p.root_len > 0) p.result |= kBadRoot;
    if (m & kCheckDir) check_dir(p);
    if ((m & kNoDir) && p.dir_len > 0) p.result |= kBadRoot;
    if (m & kCheckName) check_name(p);
    if ((m & kNameWild) && !(m & kCheckName) && p.base_len > 0) p.result |= kBadName;
    if (m & kCheckExt) check_ext(p);
    if ((m & kExtWild) && !(m & kCheckExt) && p.ext_len > 0) p.result |= kBadExt;
    if (m & 0x8000) check_exists(p);
}

// Messages 201 to 205: the part into the caller's buffer. b holds the
// buffer's size (0 or less: room for a whole path) and receives the length.
int16_t copy_out(std::string_view text, void* a, void* b) {
    if (a == nullptr || b == nullptr) return -1;
    auto& len = *static_cast<int16_t*>(b);
    const size_t room = len > 0 ? static_cast<size_t>(len) : static_cast<size_t>(kMaxPath + 1);
    const size_t n = std::min(text.size(), room);
    std::memcpy(a, text.data(), n);
    if (n < room) static_cast<char*>(a)[n] = '\0';
    len = static_cast<int16_t>(text.size());
    return 0;
}

int32_t handle(const int16_t message, ParamBlock& p, void* a, void* b) {
    switch (message) {
        case screen::kPozMsgDeleted:
            free_part(p.path, p.path_len);
            free_part(p.root, p.root_len);
            free_part(p.dir, p.dir_len);
            free_part(p.base, p.base_len);
            free_part(p.ext, p.ext_len);
            return 0;
        case kMsgStart: {
            if (a == nullptr) return -1;
            free_part(p.path, p.path_len);
            std::memcpy(&p, a, sizeof p);
            p.root = p.dir = p.base = p.ext = 0;
            p.root_len = p.dir_len = p.base_len = p.ext_len = 0;
            p.result = 0;
            p.reserved = 0;
            const int16_t length = std::clamp<int16_t>(p.path_len, 0, kMaxPath);
            p.path = 0;
            p.path_len = 0;
            const auto size = static_cast<int16_t>(length + 1);
            if (const int32_t st = HEAP_ALLO(size, p.path); st != 0) {
                p.path = 0;
                return static_cast<int16_t>(st);
            }
            std::memset(velk::from_addr<char>(p.path), 0, static_cast<size_t>(size));
            p.path_len = length;
            return 0;
        }
        case kMsgPath: {
            if (a == nullptr || b == nullptr || p.path == 0) return -1;
            const int16_t n = std::clamp<int16_t>(*static_cast<int16_t*>(b), 0, p.path_len);
            std::memcpy(velk::from_addr<char>(p.path), a, static_cast<size_t>(n));
            p.path_len = n;
            int32_t last = 0;
            int16_t zero = 0;
            for (int16_t m : {kMsgSplitRoot, kMsgSplitName, kMsgSplitExt, kMsgSplitDir, kMsgCheck}) {
                last = POZ_CALL(m, p.handle, &zero, &zero);
                // A part that could not be split or checked leaves the path
                // unchecked: it is not valid.
                if (last != 0) {
                    p.result = kEveryBit;
                    return last;
                }
            }
            return last;
        }
        case kMsgSplitRoot: return split_root(p);
        case kMsgSplitDir: return split_dir(p);
        case kMsgSplitName: return split_name(p);
        case kMsgSplitExt: return split_ext(p);
        case kMsgCheck: run_checks(p); return 0;
        case kMsgCheckRoot: check_root(p); return 0;
        case kMsgCheckDir: check_dir(p); return 0;
        case kMsgCheckName: check_name(p); return 0;
        case kMsgCheckExt: check_ext(p); return 0;
        case kMsgResult: return p.result;
        case kMsgExists: check_exists(p); return 0;
        case kMsgGetPath: return copy_out(path_of(p), a, b);
        case kMsgGetRoot: return copy_out(part(p.root, p.root_len), a, b);
        case kMsgGetDir: return copy_out(part(p.dir, p.dir_len), a, b);
        case kMsgGetName: return copy_out(part(p.base, p.base_len), a, b);
        case kMsgGetExt: return copy_out(part(p.ext, p.ext_len), a, b);
        default: return 0;
    }
}

int32_t check_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(CheckRecord));
    auto& p = static_cast<CheckRecord*>(record)->p;
    try {
        return handle(message, p, a, b);
    } catch (const std::bad_alloc&) {
        // A step without its memory checked nothing: every bit, so that no
        // caller takes the path as acceptable.
        p.result = kEveryBit;
        return kRefused;
    }
}

}  // namespace
}  // namespace filesys

int16_t VALIDPATH(const int16_t& mode, char* path, int32_t path_len, const int32_t& short_form) {
    using namespace filesys;
    if (path == nullptr || path_len <= 0) return kEveryBit;
    const auto length = static_cast<int16_t>(std::min<size_t>(strnlen(path, static_cast<size_t>(path_len)), 32767));
    int16_t packed = 0;
    NORMTX(path, path_len, length, packed);
    if (packed < path_len) path[packed] = '\0';
    if (packed > kMaxPath) return kTooLong;

    const int16_t reserved = 0, flags = screen::kPozNamed, window = 0, size = 0;
    const PozHandler handler = check_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return kEveryBit;
    ParamBlock block{};
    std::memcpy(block.name, kObjectName, sizeof block.name);
    block.mode = mode;
    block.path_len = packed;
    block.short_form = short_form;
    block.handle = h;
    int16_t zero = 0;
    int16_t result = kEveryBit;
    if (POZ_CALL(kMsgStart, h, &block, &zero) == 0) {
        int16_t n = packed;
        if (POZ_CALL(kMsgPath, h, path, &n) == 0) result = static_cast<int16_t>(POZ_CALL(kMsgResult, h, &zero, &zero));
    }
    POZ_LOE(h);
    return result;
}
