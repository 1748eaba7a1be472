// Progress, protocol and counters: every report line goes to the scrolling
// protocol window and to the protocol file of the project.
#include <cstring>
#include <string>

#include "conv/conv75.h"
#include "druck/druck.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "screen/inkey.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "state.h"
#include "velk/dates.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace conv {

namespace {
// Frame styles of the protocol and the progress window.
constexpr int16_t kProtocolStyle = 3, kProgressStyle = 7;
}  // namespace

State& state() {
    static State s;
    return s;
}

int16_t warnings() { return state().warnings; }
int16_t errors() { return state().errors; }
bool protocol_lost() { return state().protocol_lost; }
void reset_counters() {
    state().warnings = 0;
    state().errors = 0;
}

int spinner_position() { return state().spinner; }

const char* spinner(int position) {
    static const char* const pictures[] = {"(\\)", "(|)", "(/)", "(-)"};
    return pictures[(position - 1) & 3];
}

std::string text_line(int16_t n) {
    char field[200];
    int16_t len = 0;
    PTEXTZ(n, field, sizeof field, static_cast<int16_t>(sizeof field), len);
    std::string s(field, static_cast<size_t>(len > 0 ? len : 0));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void message(int16_t n, const std::string& insert) {
    const int16_t kind = 0, pos = velk::msgbox::kPosDefault, help = -1, object = 0;
    const int16_t len = static_cast<int16_t>(insert.size());
    // An empty insert still empties the last place of the text.
    const char* text = insert.empty() ? " " : insert.c_str();
    MLD_ALLG(kind, pos, n, text, static_cast<int32_t>(insert.empty() ? 1 : insert.size()),
             insert.empty() ? int16_t{1} : len, help, object);
}

void message(int16_t n, const std::string& value, const std::string& insert) {
    // The whole text (every line) with its first place filled; the box
    // fills the next with the insert.
    if (PTV_EIN(n) < 0) {
        message(n, insert);
        return;
    }
    PTVTXT(value.c_str(), static_cast<int32_t>(value.size()), static_cast<int16_t>(value.size()));
    const int16_t kind = 0, pos = velk::msgbox::kPosDefault, buffer = 0, help = -1, object = 0;
    MLD_ALLG(kind, pos, buffer, insert.c_str(), static_cast<int32_t>(insert.size()),
             static_cast<int16_t>(insert.size()), help, object);
}

int16_t ask(int16_t n, int16_t kind, int16_t buttons) {
    const int16_t pos = velk::msgbox::kPosDefault, help = -1, object = 0, len = 0;
    const int16_t k = static_cast<int16_t>(kind | buttons);
    return MLD_ALLG(k, pos, n, "", 0, len, help, object);
}

void show(int16_t n) { PTX_SCROLL_X(n); }
void file_line(int16_t n) {
    if (!state().report_open) return;
    PTX_PROT_X(n);
}
void both(int16_t n) {
    PTX_SCROLL_X(n);
    file_line(n);
}
void both_buffer() {
    PTX_SCROLL();
    if (state().report_open) PTX_PROT();
}
void both_with_insert(int16_t n, const std::string& insert) {
    PTV_EIN(n);
    PTVTXT(insert.c_str(), static_cast<int32_t>(insert.size()), static_cast<int16_t>(insert.size()));
    both_buffer();
}

void protocol_failure(int16_t n) {
    // Reported for every line and the work goes on; the outcome of the
    // project says its protocol is incomplete. The box must not change the
    // buffer that the module's next call shows again.
    State& s = state();
    s.protocol_failed = true;
    s.protocol_lost = true;
    // An empty buffer is not pushed: it is emptied again rather than
    // another owner's override text being taken off the stack.
    const bool saved = PTS_PUFFER(int16_t{1}, int16_t{1}) > 0;
    message(n, kAbortInsert);
    if (saved) {
        PTS_PUFFER(int16_t{2}, int16_t{1});
    } else {
        char none[1] = {'\0'};
        PTVKOP(int16_t{0}, none, 1, int16_t{0});
    }
}

namespace {}  // namespace

// The screen's text rows and columns, from the window stack as the table
// window takes them (the same numbers the graphics toolkit gives).
int16_t screen_rows() { return BF_INFO(int16_t{101}); }
int16_t screen_columns() { return BF_INFO(int16_t{102}); }

namespace {}  // namespace

// The protocol and progress windows do not overlap: the one written to is
// made active where it stands, the other stays in view.
void activate(int16_t window) {
    if (window > 0) BFENAKT(int16_t{2}, window);
}

namespace {

int64_t size_of(const std::string& name) {
    plat::FileInfo info;
    return plat::file_info(name, info) == 0 ? static_cast<int64_t>(info.size) : -1;
}

// Moves the protocol the run found aside (a rename needs no room on the
// disk); one left aside by a run that ended in the middle goes back first
// when there is no protocol, else it is the older one and goes.
void keep_old_protocol(const std::string& name) {
    if (size_of(kProtocolAside) >= 0) {
        if (size_of(name) < 0)
            (void)plat::file_rename(kProtocolAside, name, false);
        else
            (void)plat::file_delete(kProtocolAside);
    }
    if (size_of(name) >= 0) (void)plat::file_rename(name, kProtocolAside, false);
}

// The run's protocol stays, whole or not; the one found comes back only
// where the run wrote none.
void settle_old_protocol(const std::string& name) {
    if (size_of(kProtocolAside) < 0) return;
    if (size_of(name) < 0 && plat::file_rename(kProtocolAside, name, false) == 0) return;
    (void)plat::file_delete(kProtocolAside);
}

}  // namespace

int16_t report_open() {
    State& s = state();
    const int16_t rows = screen_rows(), columns = screen_columns();
    // The frame style is the window's colour, as for every framed window.
    const int16_t w = SWIND(int16_t{6}, int16_t{4}, static_cast<int16_t>(rows - 14), static_cast<int16_t>(columns - 8),
                            kProtocolStyle, screen::kOptFramed);
    if (w <= 0) {
        message(10210, "");
        return -1;
    }
    s.protocol_window = w;
    DINI_UMFORM(int16_t{0});
    char program[1] = {' '};
    char title[] = "Datenkonvertierung";
    DNAMEN(program, 0, title, static_cast<int32_t>(sizeof title - 1));
    std::string name = text_line(10188);
    keep_old_protocol(name);
    s.protocol_lost = false;
    name.resize(14, ' ');
    if (DRU_AUSGDDAT_UMFORM(int16_t{0}, name.data(), 14, int16_t{1}) != 0) {
        DENDE_UMFORM();
        settle_old_protocol(text_line(10188));
        message(10200, "");
        return -1;
    }
    s.report_open = true;
    s.protocol_failed = false;
    return 0;
}

void report_close() {
    State& s = state();
    if (s.report_open) {
        DENDE_UMFORM();
        settle_old_protocol(text_line(10188));
    }
    s.report_open = false;
    // The progress window joined the protocol window's group: one RWIND
    // takes both down, and no window of the caller's.
    if (s.protocol_window > 0) {
        activate(s.protocol_window);
        RWIND();
    }
    s.progress_window = 0;
    s.protocol_window = 0;
}

int16_t write_headers(const std::string& project, const std::string& date) {
    PTV_EIN(10100);
    PTX_SCROLL();
    PTV_EIN(10125);
    PTVTXT(project.c_str(), static_cast<int32_t>(project.size()), static_cast<int16_t>(project.size()));
    PTVTXT(date.c_str(), static_cast<int32_t>(date.size()), static_cast<int16_t>(date.size()));
    PTX_SCROLL();
    PTV_EIN(10130);
    const std::string file = text_line(10188);
    PTVTXT(file.c_str(), static_cast<int32_t>(file.size()), static_cast<int16_t>(file.size()));
    PTX_SCROLL();
    TONL();

    if (DZEIL(int16_t{10100}) != 0) {
        state().protocol_lost = true;
        return -1;
    }
    int16_t status = 0;
    PTV_EIN(10110);
    PTVTXT(project.c_str(), static_cast<int32_t>(project.size()), static_cast<int16_t>(project.size()));
    status = DZEILP();
    if (status == 0) {
        PTV_EIN(10120);
        PTVTXT(date.c_str(), static_cast<int32_t>(date.size()), static_cast<int16_t>(date.size()));
        status = DZEILP();
    }
    if (status == 0) DLEERZ(status);
    if (status != 0) {
        state().protocol_lost = true;
        message(10220, kAbortInsert);
        return -1;
    }
    return 0;
}

void progress_open(int32_t total) {
    State& s = state();
    const int16_t rows = screen_rows(), columns = screen_columns();
    const int16_t w = DWIND(static_cast<int16_t>(rows - 5), int16_t{2}, int16_t{2}, static_cast<int16_t>(columns - 4),
                            kProgressStyle, screen::kOptFramed);
    if (w <= 0) return;
    s.progress_window = w;
    const std::string label = text_line(10280);
    TNOUA(label.c_str(), static_cast<int32_t>(label.size()));
    const int16_t bar = PROZ_INI(int16_t{0}, total, int16_t{1}, int16_t{1}, static_cast<int16_t>(columns - 11));
    s.bar = bar > 0 ? bar : 0;
    s.done = 0;
}

void progress_close() {
    State& s = state();
    if (s.bar == 0) return;
    activate(s.progress_window);
    PROZ_ADD(int16_t{1}, s.bar, int32_t{0});
    PROZ_END(int16_t{0}, s.bar);
    s.bar = 0;
}

void statistics() {
    PTV_EIN(10380);
    PTVI2(state().errors);
    PTVI2(state().warnings);
    both_buffer();
}

}  // namespace conv

using conv::state;

int16_t DREHKREISEL(const int16_t& weight) {
    conv::State& s = state();
    if (s.finishing) return 0;
    if (s.bar != 0) {
        conv::activate(s.progress_window);
        s.done += weight;
        PROZ_ADD(int16_t{0}, s.bar, int32_t{weight});
        s.spinner = static_cast<uint8_t>(s.spinner % 4 + 1);
        BTEXT(int16_t{0}, static_cast<int16_t>(conv::screen_columns() - 8), conv::spinner(s.spinner), 3);
        // A key script answers the questions and the result table; its keys
        // are not read as a stop request while the modules work.
        if (plat::keyscript_active()) return 0;
        const int16_t pending = IFKEY();
        if (pending == 0) return 0;
        if (pending != 901 && INKEY(int16_t{0}) != 27) return 0;
    }
    return conv::ask(10320, 2, 0x200) == 0 ? int16_t{-1} : int16_t{0};
}

int16_t PTX_PROT() {
    conv::State& s = state();
    if (!s.report_open) return -1;
    const int16_t status = DR_BLCK(int16_t{-2});
    if (status != 0) conv::protocol_failure(10260);
    return status;
}

int16_t PTX_PROT_X(const int16_t& n) {
    if (n > 0 && PTV_EIN(n) < 0) {
        conv::protocol_failure(10265);
        return -1;
    }
    return PTX_PROT();
}

void PTX_SCROLL() {
    conv::State& s = state();
    conv::activate(s.protocol_window);
    char line[200];
    int16_t len = PTVKOP(int16_t{11}, line, sizeof line, int16_t{200});
    TNOU(line, len > 0 ? len : 0);
    if (len <= 0) return;
    while ((len = PTVKOP(int16_t{12}, line, sizeof line, int16_t{200})) > 0) TNOU(line, len);
}

void PTX_SCROLL_X(const int16_t& n) {
    if (n > 0) PTV_EIN(n);
    PTX_SCROLL();
}

void INC_WARNING() { ++state().warnings; }
void INC_ERROR() { ++state().errors; }
