// What the print benchmarks share: their scratch folder and the write(2)
// baseline they are measured against.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace print_bench {

// A fresh folder below the temporary one, made on the first call (`name`
// then picks its prefix) and kept for the run of the program.
inline const std::string& scratch_folder(const char* name) {
    static const std::string dir = [name] {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + name + "-XXXXXX";
        return std::string(mkdtemp(tmpl.data()));
    }();
    return dir;
}

// Writes `n` bytes to `folder`/RAW.BIN with write(2), 64 KiB at a time.
inline void write_bytes(const std::string& folder, int64_t n) {
    const std::string path = folder + "/RAW.BIN";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buf(65536, 'x');
    for (int64_t left = n; left > 0;) {
        const auto k = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        if (write(fd, buf.data(), k) < 0) break;
        left -= static_cast<int64_t>(k);
    }
    close(fd);
}

}  // namespace print_bench
