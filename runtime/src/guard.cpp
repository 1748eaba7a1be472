// What the export guards report: a protocol line per caught exception, and
// a count for the tests.
#include "velk/guard.h"

#include <atomic>
#include <string>

#include "runtime/fmtio.h"
#include "runtime/texttables.h"

namespace velk {
namespace {

constexpr int32_t kTxtCaught = 24301;

std::atomic<int32_t> g_reports{0};
std::atomic<const char*> g_last{""};

}  // namespace

void guard_report(const char* routine) noexcept {
    g_reports.fetch_add(1);
    g_last.store(routine);
    try {
        std::string_view raw;
        std::string line = texttable_text("_RUNTIME.DLL", kTxtCaught, raw) ? std::string(raw) : std::string("*** #");
        while (!line.empty() && line.back() == '\0') line.pop_back();
        const size_t at = line.find('#');
        if (at != std::string::npos) line.replace(at, 1, routine);
        rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    } catch (...) {
        // Nothing more can be said without memory.
    }
}

int32_t guard_reports() { return g_reports.load(); }
const char* guard_last_routine() { return g_last.load(); }
void guard_reset() {
    g_reports.store(0);
    g_last.store("");
}

}  // namespace velk
