// The reporting services of a converter module, each through its hook when
// one is set, else through the converter's own routine.
#include "cvmod/report.h"

#include "conv/conv75.h"

namespace cvmod {
namespace {

template <typename Hook, typename Own, typename... Args>
void report(Hook hook, Own own, Args... args) {
    if (hook != nullptr)
        hook(args...);
    else
        (void)own(args...);
}

}  // namespace

ReportHooks& report_hooks() {
    static ReportHooks hooks;
    return hooks;
}

int16_t progress(int16_t weight) {
    const ProgressHook hook = report_hooks().progress;
    return hook != nullptr ? hook(weight) : DREHKREISEL(weight);
}

void protocol_text(int16_t n) { report(report_hooks().protocol_text, PTX_PROT_X, n); }
void window_text(int16_t n) { report(report_hooks().window_text, PTX_SCROLL_X, n); }
void protocol() { report(report_hooks().protocol, PTX_PROT); }
void window() { report(report_hooks().window, PTX_SCROLL); }
void warning() { report(report_hooks().warning, INC_WARNING); }
void error() { report(report_hooks().error, INC_ERROR); }

}  // namespace cvmod
