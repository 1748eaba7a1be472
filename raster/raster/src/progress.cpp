// Progress reports of long raster work, and the optional text log.
//
// A report goes synchronously to a registry object (the system has no
// window messages) and to a progress procedure; either may ask the work to
// stop. The log is opened, appended to and closed for every line, so it is
// whole whenever the program ends.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "screen/registry.h"

namespace raster {
namespace {

constexpr int kLogNameSize = 256;
constexpr char kDefaultLog[] = "raster.mtp";

int32_t g_progress_object = 0;
int32_t g_progress_message = 0;
RasterProgressProc g_progress_proc = nullptr;
char g_log_name[kLogNameSize] = "raster.mtp";
bool g_log_on = false;

}  // namespace

int32_t done_percents(int32_t flag, double percent) { return R_DonePercents(flag, percent); }

void reset_interface() {
    g_progress_object = 0;
    g_progress_message = 0;
    g_progress_proc = nullptr;
    std::memcpy(g_log_name, kDefaultLog, sizeof kDefaultLog);
    g_log_on = false;
    R_SetFramePaintProc(nullptr);
}

}  // namespace raster

using namespace raster;

int32_t R_SetProgressMessage(int32_t handle, int32_t message) {
    g_progress_object = handle;
    g_progress_message = message;
    return 1;
}

int32_t R_SetProgressProc(RasterProgressProc proc) {
    g_progress_proc = proc;
    return 1;
}

int32_t R_DonePercents(int32_t flag, double percent) {
    int32_t answer = 0;
    if (g_progress_object != 0) {
        int32_t a = trunc32(percent), b = trunc32(percent * 100.0);
        const auto message = static_cast<int16_t>(g_progress_message);
        const auto object = static_cast<int16_t>(g_progress_object);
        // An object that is gone answers nothing (a report never reads a
        // registry error as a request to stop).
        velk::addr32_t record = 0;
        if (POZ_ZEIG(object, record) == 0) answer = POZ_CALL(message, object, &a, &b);
    }
    if (g_progress_proc != nullptr) {
        R_SetLastRasError(kRasErrStopped);
        return g_progress_proc(percent);
    }
    if (flag != 0 && answer != 0) return fail(kRasErrStopped);
    return answer;
}

int32_t R_InitLogFile(const char* name) {
    // A name cut to the buffer would be another file: it is refused whole.
    if (name == nullptr) return 0;
    const size_t n = strnlen(name, kLogNameSize);
    if (n == 0 || n >= kLogNameSize) return 0;
    std::memset(g_log_name, 0, sizeof g_log_name);
    std::memcpy(g_log_name, name, n);
    g_log_on = true;
    plat::file_delete(g_log_name);
    return 1;
}

int32_t R_LogMode(int32_t on) {
    g_log_on = on != 0;
    return 1;
}

int32_t R_Log(const char* text) {
    if (!g_log_on || text == nullptr) return 1;
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenAlways;
    const int32_t h = plat::file_open(g_log_name, spec);
    if (h <= 0) return 1;
    const int64_t end = plat::file_size(h);
    const size_t n = std::strlen(text);
    if (end >= 0 && n > 0) plat::file_write_at(h, end, text, static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)));
    plat::file_close(h);
    return 1;
}
