// The network files of the current directory for the drawing list.
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "kanal/netdraw.h"
#include "kanal/reader.h"

namespace kanal {

bool network_file_exists(int16_t network) {
    std::error_code ec;
    return std::filesystem::is_regular_file(kan_name(network), ec);
}

std::vector<int16_t> network_files() {
    constexpr int kMaxNames = 5000;
    std::vector<int16_t> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(".", ec);
    int names = 0;
    for (; !ec && it != std::filesystem::directory_iterator() && names < kMaxNames; it.increment(ec)) {
        ++names;
        const std::string n = it->path().filename().string();
        // KAN???00.VLK, the three characters a number.
        if (n.size() != 12) continue;
        std::string u;
        for (char c : n) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u.compare(0, 3, "KAN") != 0 || u.compare(6, 6, "00.VLK") != 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(u[3])) || !std::isdigit(static_cast<unsigned char>(u[4])) ||
            !std::isdigit(static_cast<unsigned char>(u[5])))
            continue;
        const int16_t number = static_cast<int16_t>((u[3] - '0') * 100 + (u[4] - '0') * 10 + (u[5] - '0'));
        if (number > 0) out.push_back(number);
    }
    return out;
}

}  // namespace kanal
