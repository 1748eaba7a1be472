// The converter's progress, protocol and counter services as a module calls
// them. Compiled into each module, so every module has hooks of its own;
// an empty hook is the converter's own routine.
#pragma once

#include <cstdint>

namespace cvmod {

using ProgressHook = int16_t (*)(const int16_t& weight);
using PrintTextHook = void (*)(const int16_t& n);  // protocol or window, text n
using PrintHook = void (*)();                      // protocol or window, the text buffer
using CountHook = void (*)();

struct ReportHooks {
    ProgressHook progress = nullptr;  // DREHKREISEL: -1 when the user stops the run
    PrintTextHook protocol_text = nullptr, window_text = nullptr;
    PrintHook protocol = nullptr, window = nullptr;
    CountHook warning = nullptr, error = nullptr;
};

// The module's hooks (tests set them through the module's set_report_hooks).
ReportHooks& report_hooks();

int16_t progress(int16_t weight);
void protocol_text(int16_t n);
void window_text(int16_t n);
void protocol();
void window();
void warning();
void error();

}  // namespace cvmod
