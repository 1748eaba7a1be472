// Gives the block system project notation in its file names: _FILESYS sits
// above _BLOCK, so it registers its resolver when it is loaded.
#include <new>
#include <string>
#include <string_view>

#include "block/blocks.h"
#include "filesys/fileio.h"
#include "filesys/project.h"

namespace {

std::string resolve_block_name(std::string_view name) {
    if (name.empty() || name.front() != '<') return std::string(name);
    std::string in(name);
    in += '\0';
    char out[261];
    const int16_t flags = 0;
    const int16_t n =
        PROJPFAD(flags, in.data(), static_cast<int32_t>(in.size()), out, static_cast<int32_t>(sizeof out));
    // Memory refused stays a refusal for the block system, never "no such file".
    if (n == filesys::kRefused) throw std::bad_alloc();
    // A bad notation names no file: the open fails and nothing is touched.
    if (n <= 0) return std::string();
    return std::string(out, static_cast<size_t>(n < 260 ? n : 260));
}

[[gnu::constructor]] void register_block_hooks() { block::set_name_resolver(resolve_block_name); }

}  // namespace
