// instfonts: puts the delivered stroke fonts into the VELK75.CNF of the
// system folder named by VELK, keeping font records that are already there.
#include <cstdio>
#include <string>
#include <vector>

#include "mkfonts/install.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: instfonts FONT-FOLDER   (VELK names the system folder)\n");
        return 2;
    }
    std::vector<std::string> lines;
    const int r = mkfonts::install_fonts(argv[1], lines);
    for (const auto& l : lines) std::printf("%s\n", l.c_str());
    return r == 0 ? 0 : 1;
}
