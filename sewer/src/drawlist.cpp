// The network files of the current directory for the drawing list.
#include <cctype>
#include <new>
#include <string>

#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/netdraw.h"
#include "kanal/reader.h"

namespace kanal {

bool network_file_exists(int16_t network) {
    std::string name = kan_name(network);
    const int16_t exists = FILEXI(name.data(), static_cast<int32_t>(name.size()));
    // A look that had no memory says nothing: never "no file".
    if (exists == filesys::kRefused) throw std::bad_alloc();
    return exists == 1;
}

std::vector<int16_t> network_files() {
    constexpr int kMaxNames = 5000;
    std::vector<int16_t> out;
    char pattern[] = "KAN???00.VLK";
    int16_t ignored = 0;
    // No handle is a walk without memory (no match still gives one): never
    // "no files".
    const uint32_t scan = ENTRY_AUF(ignored, pattern, sizeof pattern);
    if (scan == 0) throw std::bad_alloc();
    FilesysDirEntry e;
    try {
        int16_t next = 0;
        for (int names = 0; names < kMaxNames && (next = ENTRY_SUCH(scan, e)) == 0; ++names) {
            // The three characters after KAN a number.
            const std::string n = trimmed(e.name, sizeof e.name, sizeof e.name);
            if (n.size() != 12 || (e.attributes & 0x10) != 0) continue;
            if (!std::isdigit(static_cast<unsigned char>(n[3])) || !std::isdigit(static_cast<unsigned char>(n[4])) ||
                !std::isdigit(static_cast<unsigned char>(n[5])))
                continue;
            const int16_t number = static_cast<int16_t>((n[3] - '0') * 100 + (n[4] - '0') * 10 + (n[5] - '0'));
            if (number > 0) out.push_back(number);
        }
        if (next == filesys::kRefused) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        (void)ENTRY_ZU(scan);  // the walk ends with the refusal, which goes on to the caller
        throw;
    }
    (void)ENTRY_ZU(scan);  // ends a walk of names; nothing was written
    return out;
}

}  // namespace kanal
