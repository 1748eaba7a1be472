// A converter module for tests, exported under every module name. Each call
// appends "<name> <mode>" to calls.log in the current folder; modules.txt
// there holds lines "<name> <work> <convert status> <close status> <warnings>
// <protocol lines>"
// (missing names have no work). Convert reports the work as progress steps.
// Convert, commit and roll-back append the first line of the journal in
// place (or "none") to journal.log; commit and roll-back turn the spinner
// <spins> times (a seventh field).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "conv/conv75.h"
#include "druck/druck.h"

namespace {

struct Plan {
    int work = 0, convert = 0, close = 0, warnings = 0, lines = 0, spins = 0;
};

Plan plan(const char* name) {
    std::ifstream in("modules.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string n;
        Plan p;
        s >> n >> p.work >> p.convert >> p.close >> p.warnings >> p.lines >> p.spins;
        if (n == name) return p;
    }
    return {};
}

void log_journal() {
    std::ifstream in("CONV75.JRN");
    std::string first = "none";
    if (in) std::getline(in, first);
    if (std::FILE* log = std::fopen("journal.log", "a")) {
        std::fprintf(log, "%s\n", first.c_str());
        std::fclose(log);
    }
}

void run(const char* name, const int16_t& mode, int16_t& status) {
    if (std::FILE* log = std::fopen("calls.log", "a")) {
        std::fprintf(log, "%s %d\n", name, mode);
        std::fclose(log);
    }
    if (mode != 0) log_journal();
    const Plan p = plan(name);
    switch (mode) {
        case 0: status = static_cast<int16_t>(p.work); break;
        case 1:
            for (int i = 0; i < p.warnings; ++i) INC_WARNING();
            // Negative: the print job stops first, as after a failed write.
            if (p.lines < 0) DENDE_UMFORM();
            for (int i = 0; i < std::abs(p.lines); ++i) PTX_PROT_X(int16_t{10100});
            for (int i = 0; i < p.work; ++i)
                if (DREHKREISEL(int16_t{1}) == -1) {
                    status = -1;
                    return;
                }
            status = static_cast<int16_t>(p.convert);
            break;
        default:
            // Commit and roll-back leave the status alone unless they fail.
            for (int i = 0; i < p.spins; ++i) (void)DREHKREISEL(int16_t{0});
            if (p.close < 0) status = static_cast<int16_t>(p.close);
            break;
    }
}

}  // namespace

#define MODULE(N)                                                                                    \
    extern "C" __attribute__((visibility("default"))) void N(const int16_t& mode, int16_t& status) { \
        run(#N, mode, status);                                                                       \
    }
MODULE(CV_SETUP)
MODULE(CV_INDEX)
MODULE(CV_ALIGN)
MODULE(CV_POINT)
MODULE(CV_SITE)
MODULE(CV_TURN)
MODULE(CV_IMAGE)
MODULE(CV_CATCH)
MODULE(CV_SEWER)
MODULE(CV_COSTS)
MODULE(CV_DTM)
MODULE(CV_FORMS)
