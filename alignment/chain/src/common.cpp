// Names, messages and the token helpers every reader of the library uses.
#include <cstring>
#include <new>

#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "messages.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

extern "C" void VERS_CHAIN(char* text, int32_t text_len, const int16_t& mode);

namespace chain {
namespace {
MessageSink g_sink = nullptr;
}  // namespace

void set_message_sink(MessageSink sink) { g_sink = sink; }

void reset() {
    detail::reset_space();
    detail::reset_superelevation();
    detail::reset_width();
    detail::reset_crossfall();
    detail::reset_gradients();
    detail::reset_lists();
}

namespace detail {

std::string vlk_name(const char* kind, int16_t axis, int16_t fileno, int16_t mode) {
    char name[13];
    std::memset(name, ' ', sizeof name);
    VLKNAM(mode, kind, static_cast<int32_t>(std::strlen(kind)), axis, fileno, name, sizeof name);
    return std::string(name, sizeof name);
}

std::string trimmed(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    const size_t z = s.find('\0');
    if (z != std::string::npos && z < n) n = z;
    return s.substr(0, n);
}

int16_t named_object(const char* kind, int16_t axis, int16_t fileno) {
    const std::string n = trimmed(vlk_name(kind, axis, fileno));
    const int16_t any = 0, window = 0;
    return POZ_HAND(any, n.data(), static_cast<int32_t>(n.size()), window);
}

int16_t open_object(const char* kind, int16_t axis, int16_t fileno,
                    int32_t (*handler)(const int16_t&, void*, void*, void*), int16_t setup, void* setup_arg) {
    int16_t h = named_object(kind, axis, fileno);
    if (h > 0) {
        POZ_CALL(kMsgAddRef, h, nullptr, nullptr);
        return h;
    }
    std::string name = vlk_name(kind, axis, fileno);
    h = POZ_NEU(int16_t{0}, handler, static_cast<int16_t>(screen::kPozNamed), int16_t{0}, int16_t{0});
    int16_t st = h;
    if (h > 0) {
        POZ_CALL(kMsgSetName, h, name.data(), nullptr);
        POZ_CALL(setup, h, setup_arg, nullptr);
        st = static_cast<int16_t>(POZ_CALL(kMsgOpen, h, nullptr, nullptr));
        if (st >= 0) return h;
        POZ_LOE(h);
    }
    return st < 0 ? st : int16_t{-1};
}

int16_t take_over_file(int16_t own, int16_t given, int32_t position) {
    if (given < 0) return -1;
    // Two objects on one handle would both close it.
    if (given > 0 && given != own && (crossfall_holds(given) || width_holds(given) || superelevation_holds(given)))
        return -1;
    if (given > 0) {
        // A handle that is not open could be another file's by the time the
        // object closes it.
        const int32_t here = C_LSEEK(given, int32_t{0}, int16_t{1});
        if (here < 0) return -1;
        if (position >= 0) {
            const int32_t end = C_LSEEK(given, int32_t{0}, int16_t{2});
            // Refused: the handle goes back where it stood (should that
            // fail too, the caller keeps a handle that is refused anyway).
            if (end < 0 || position > end || C_LSEEK(given, position, int16_t{0}) < 0) {
                (void)C_LSEEK(given, here, int16_t{0});
                return -1;
            }
        }
    }
    if (own > 0 && own != given) (void)C_CLOSE(own);  // opened for reading: nothing to lose
    return 0;
}

int16_t close_object(int16_t handle) {
    const int32_t r = POZ_CALL(kMsgRelease, handle, nullptr, nullptr);
    if (r == 0) POZ_LOE(handle);
    return static_cast<int16_t>(r);
}

void show_buffer(int16_t number) {
    if (g_sink != nullptr) {
        char text[5120];
        const int16_t size = sizeof text;
        const int16_t n = PTVKOP(int16_t{1}, text, sizeof text, size);
        // As a box that memory refused: the message is not seen.
        try {
            g_sink(number, std::string(text, static_cast<size_t>(n > 0 ? n : 0)));
        } catch (const std::bad_alloc&) {}
        return;
    }
    const int16_t kind = 0, position = 0, from_buffer = 0, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, from_buffer, "", 0, length, help, object);
}

void show_text(int16_t n, const char* first, const char* second) {
    PTV_EIN(n);
    const int16_t whole = 0;
    if (first != nullptr) PTVTXT(first, static_cast<int32_t>(std::strlen(first)), whole);
    if (second != nullptr) PTVTXT(second, static_cast<int32_t>(std::strlen(second)), whole);
    show_buffer(n);
}

void version_check(bool& done) {
    if (done) return;
    done = true;
    char date[8];
    const int16_t date_mode = 1;
    VERS_CHAIN(date, sizeof date, date_mode);
    if (PTBVER(int16_t{8800}, date, sizeof date) == 0) {
        const int16_t k = 1, line = 0;
        STAT_MELD(k, line, "_CHAIN.PTX", 10);
    }
}

constexpr int16_t kEndNotSet = INT16_MIN;

int16_t read_line(int32_t unit) {
    char record[500];
    std::memset(record, ' ', sizeof record);
    int32_t st = 0;
    try {
        st = rt::read(unit, "(A)", {rt::arg(record, static_cast<int32_t>(sizeof record))});
        if (st == rt::kErrNoMemory) st = kLineRefused;
    } catch (const std::bad_alloc&) {
        st = kLineRefused;
    }
    int32_t n = 0;
    if (st == 0) {
        n = static_cast<int32_t>(sizeof record);
        while (n > 0 && record[n - 1] == ' ') --n;
    }
    COPLIN(record, static_cast<int32_t>(sizeof record), static_cast<int16_t>(n));
    return static_cast<int16_t>(st);  // the run time's statuses fit
}

int16_t token(std::string& out, int16_t size) {
    char buf[128];
    if (size > static_cast<int16_t>(sizeof buf)) size = sizeof buf;
    std::memset(buf, ' ', sizeof buf);
    // TTOK and DTOK always set the end; left as it was, their guard caught
    // a refusal, which is this library's to answer.
    int16_t length = 0, end = kEndNotSet;
    TTOK(int16_t{1}, buf, sizeof buf, size, length, end);
    if (end == kEndNotSet) throw std::bad_alloc();
    if (length < 0) length = 0;
    if (length > size) length = size;
    out.assign(buf, static_cast<size_t>(end == 0 ? length : 0));
    return end;
}

int16_t number(double& value) {
    int16_t end = kEndNotSet;
    DTOK(value, end);
    if (end == kEndNotSet) throw std::bad_alloc();
    return end;
}

}  // namespace detail
}  // namespace chain

int16_t STAT_MELD(const int16_t& k, const int16_t& line, const char* name, int32_t name_len) {
    const int16_t n = static_cast<int16_t>(8800 + k);
    PTV_EIN(n);
    if (line > 0) PTVI2(line);
    // The name up to its first zero byte, without trailing blanks; no
    // memory taken, so the message is never lost to a refusal here.
    int32_t n_name = 0;
    while (name != nullptr && n_name < name_len && name[n_name] != '\0') ++n_name;
    while (n_name > 0 && name[n_name - 1] == ' ') --n_name;
    const int16_t whole = static_cast<int16_t>(n_name);
    if (n_name > 0) PTVTXT(name, n_name, whole);
    chain::detail::show_buffer(n);
    return 1;
}
