// prjconv: the one program the user starts. It carries every library of the
// system (table generated at build time) and runs the converter.
#include <string>
#include <vector>

#include "launcher.h"
#include "platform/cp850.h"

extern "C" const prjconv::CarriedFile prjconv_carried[];

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(plat::utf8_to_cp850(argv[i]));  // the system works in code page 850
    return prjconv::run_launcher(args, prjconv_carried);
}
