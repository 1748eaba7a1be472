// What the host's text editor needs of the sewer library: the help page of
// a file kind, the editor menu's state, run records and a spinning mark.
#include "kanal/editor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/menus.h"

namespace {

constexpr int16_t kHelpKan = 9900;

std::string upper_name(const char* name, int32_t len) {
    std::string s = kanal::trimmed(name, len, len);
    const size_t lead = s.find_first_not_of(' ');
    s = lead == std::string::npos ? std::string() : s.substr(lead);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_kan_file(const std::string& n) {
    return n.size() == 12 && n.compare(0, 3, "KAN") == 0 && n.compare(6, 6, "00.VLK") == 0;
}

bool has_extension(const std::string& n, const char* ext) {
    const size_t dot = n.rfind('.');
    return dot != std::string::npos && n.substr(dot + 1) == ext;
}

bool sewer_list(const std::string& n) {
    for (const char* p : {"SOL", "STA", "LIS", "KRZ"})
        if (n.compare(0, 3, p) == 0) return true;
    return false;
}

// Spinner: arrow left, backslash, arrow up, slash, arrow right, backslash,
// arrow down, slash (code page 850).
constexpr char kSpinner[8] = {17, '\\', 30, '/', 16, '\\', 31, '/'};
int32_t g_step = 1;
bool g_started = false;
int16_t g_column = 0;

}  // namespace

int16_t DATHILFE(const int16_t& /*mode*/, const char* name, int32_t name_len) {
    const std::string n = upper_name(name, name_len);
    if (is_kan_file(n)) return kHelpKan;
    if (has_extension(n, "KPL")) return 30700;
    if (n.compare(0, 3, "SOL") == 0) return 9930;
    if (n.compare(0, 3, "STA") == 0) return 9940;
    if (n.compare(0, 3, "LIS") == 0) return 9960;
    if (n.compare(0, 3, "KRZ") == 0) return 9950;
    return kHelpKan;
}

int16_t KANHLF(const int16_t& /*mode*/, const int16_t& menu, const char* name, int32_t name_len) {
    const std::string n = upper_name(name, name_len);
    const bool kan = is_kan_file(n) || has_extension(n, "KPL");
    constexpr int16_t kAvailable = 5, kUnavailable = 4;
    PME_MARK(kan ? kAvailable : kUnavailable, menu, int16_t{4000});
    PME_MARK(kan || sewer_list(n) ? kAvailable : kUnavailable, menu, int16_t{272});
    return 0;
}

int16_t STR_INI(const int16_t& /*mode*/, STRANG& run) {
    std::memset(&run, 0, sizeof run);
    std::memset(run.start, ' ', sizeof run.start);
    std::memset(run.end, ' ', sizeof run.end);
    return 0;
}

void PRUEGEL(const int16_t& mode, const int16_t& speed, const int16_t& /*window*/, const char* text, int32_t text_len) {
    if (mode == 1) {
        g_step = 1;
        g_started = false;
        g_column = 0;
        RWIND();
        return;
    }
    if (mode != 0 && mode != 2) return;
    const int32_t s = std::max<int16_t>(speed, 1);
    const int32_t period = 7 * s + 2;
    if (!g_started) {
        g_started = true;
        const int32_t n = std::min<int32_t>(text_len, 65);
        int32_t len = 0;
        while (text != nullptr && len < n && text[len] != '\0') ++len;
        if (len > 0) BTEXT(int16_t{3}, int16_t{1}, text, len);
        g_column = static_cast<int16_t>(1 + len);
    }
    const int32_t index = std::clamp<int32_t>((g_step + s - 1) / s, 1, 8);
    BTEXT(int16_t{3}, g_column, &kSpinner[index - 1], 1);
    if (++g_step >= period) g_step = 1;
}
