// mkproj70: writes 7.0 projects from a description.
//   mkproj70 DESCRIPTION TARGET   (DESCRIPTION "-" reads standard input)
#include <fstream>
#include <iostream>

#include "mkproj70/mkproj70.h"

// Parses the whole description, from a file or standard input, and only then writes the projects
// below the target folder. Names go to standard output once all are written; the exit code is 2
// for a wrong argument count, 1 for other errors.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkproj70 DESCRIPTION TARGET\n";
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream file;
    if (source != "-") {
        file.open(source);
        if (!file) {
            std::cerr << "mkproj70: cannot read " << source << "\n";
            return 1;
        }
    }
    mkproj70::Description d;
    std::string error;
    // The || stops at a failed parse, so a faulty description creates no folder.
    if (!mkproj70::parse_description(source == "-" ? std::cin : file, d, error) ||
        !mkproj70::write_description(argv[2], d, error)) {
        std::cerr << "mkproj70: " << error << "\n";
        return 1;
    }
    for (const mkproj70::Project& p : d.projects) std::cout << p.name << "\n";
    return 0;
}
