// The information window of the imports and the protocol viewer.
#include "kanal/scinfo.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "internal.h"
#include "kanal/frame.h"
#include "kanal/record.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "vlklst/vlklst.h"
#include "velk/texts.h"

namespace info = kanal::info;
namespace viewer = kanal::viewer;

namespace {

constexpr int16_t kTxtLines = 9645;
// Both the width given to SWIND and the length to which every row is padded.
constexpr int16_t kWidth = 60;

// The window of the information object now open, for the completion steps
// that show their progress without a record to send.
int16_t g_open_window = 0;

#pragma pack(push, 1)
// The object's memory between messages. It keeps its own copy of the last record, so a message
// sent without one can still show values.
struct InfoRecord {
    screen::PozHeader header;
    char name[8];
    IS record;
    // The message shown last; show clears the row when a different one arrives.
    int16_t last;
    // Number of the open window, or 0 when there is none.
    int16_t window;
};
// State of the INFO_FLUT object; the file name is padded with blanks, not ended by a zero byte.
struct ViewerRecord {
    screen::PozHeader header;
    char file[14];
    int16_t mode;
    int16_t value;
    char reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(InfoRecord) == 534 && sizeof(ViewerRecord) == 30, "object records");

// The 80 characters of the line with the key, empty when there is none.
std::string line_of(int16_t key) {
    // Reads the table entry by entry at byte offsets until the key matches. The loop bound keeps
    // the offset within int16_t, which PTX_LESB takes.
    KAN_MELDUNG e{};
    for (int32_t offset = 0; offset + static_cast<int32_t>(sizeof e) <= INT16_MAX;
         offset += static_cast<int32_t>(sizeof e)) {
        // Less than a whole entry means the table has ended, or could not be read, so the key has
        // no line.
        if (PTX_LESB(kTxtLines, static_cast<int16_t>(offset), &e, static_cast<int16_t>(sizeof e)) <
            static_cast<int16_t>(sizeof e))
            return std::string();
        // The text field is taken at its full size, trailing blanks included, without relying on a
        // zero byte.
        if (e.code == key) return std::string(e.text, sizeof e.text);
    }
    return std::string();
}

// Each run of "#" takes the next value, cut or padded to the run.
std::string filled(std::string line, std::initializer_list<std::string> values) {
    // The line keeps its length: "A ## B ###" with "1" and "12345" becomes "A 1  B 123".
    size_t at = 0;
    for (const std::string& v : values) {
        const size_t start = line.find('#', at);
        // Values left over when the runs are used up are dropped; runs beyond the last value would
        // keep their "#".
        if (start == std::string::npos) break;
        const size_t end = std::min(line.find_first_not_of('#', start), line.size());
        std::string value = v;
        value.resize(end - start, ' ');
        line.replace(start, end - start, value);
        // Goes on behind the inserted value, so a "#" inside a value is not mistaken for the next
        // run.
        at = end;
    }
    return line;
}

// For fixed fields of a record: the field size serves as both length and limit.
std::string text(const char* field, size_t size) {
    return kanal::trimmed(field, static_cast<int32_t>(size), static_cast<int32_t>(size));
}

// Padding to the full width overwrites what a longer former text left behind; a longer string is
// cut to 60 characters.
void put_row(const std::string& s) {
    std::string row = s;
    row.resize(kWidth, ' ');
    BTEXT(int16_t{0}, int16_t{0}, row.data(), static_cast<int32_t>(row.size()));
}

// Refreshes the one-row display. Without a window it does nothing, not even store the record sent.
void show(InfoRecord& r, int16_t message, const IS* sent) {
    if (r.window <= 0) return;
    // Clearing the row here also removes the old text when the new message turns out to have no
    // line.
    if (message != r.last) put_row(std::string());
    r.last = message;
    // A null record keeps the values of the one sent before.
    if (sent != nullptr) std::memcpy(&r.record, sent, sizeof r.record);
    const IS& is = r.record;
    // Messages that set neither value leave both empty, and the runs in their line are then filled
    // with blanks.
    std::string values[2];
    switch (message) {
        case info::kSortChannels:
        case info::kSortPipes: values[0] = text(is.NRKA, sizeof is.NRKA); break;
        case info::kReadChannel:
        case info::kWriteChannel:
            values[0] = text(is.NRKA, sizeof is.NRKA);
            values[1] = text(is.HNR, sizeof is.HNR);
            break;
        case info::kEndManholes: values[0] = text(is.EKNOT, sizeof is.EKNOT); break;
        case info::kReadPipe:
        case info::kWritePipe:
            values[0] = text(is.AKNOT, sizeof is.AKNOT);
            values[1] = text(is.EKNOT, sizeof is.EKNOT);
            break;
        default: break;
    }
    const std::string line = line_of(message);
    if (line.empty()) return;
    // Two values are always passed, so an unused second run becomes blank instead of showing "#".
    put_row(filled(line, {values[0], values[1]}));
}

}  // namespace

namespace kanal {

std::string info_text(int16_t message) {
    const std::string line = line_of(message);
    // In an empty or blank line the search gives npos, and npos + 1 is 0, so the result is empty.
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

InfoWindow::InfoWindow() {
    const PozHandler handler = SC_INFO;
    // Created as a named object, because info_message reaches it by the name "SC_INFO" and not by
    // its number.
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    // On failure the error is reported and no window is opened; close then has no object to act on
    // as long as object_ is not positive.
    if (h <= 0) {
        DOS_ERROR("SC_RAHMEN", 9, "SC_INFO", 7, h);
        return;
    }
    object_ = h;
    info_message(info::kOpen, nullptr);
}

void InfoWindow::close() {
    if (object_ <= 0) return;
    // The window must be closed while the object still exists, since its number is kept in the
    // object's record. Setting object_ to 0 afterwards makes a second call harmless.
    info_message(info::kClose, nullptr);
    POZ_LOE(object_);
    object_ = 0;
}

// Callers need no InfoWindow at hand, only the name. A null record makes show reuse the last one.
void info_message(int16_t message, IS* record) {
    int16_t none = 0;
    POZ_NCALL(message, "SC_INFO", 7, record, &none);
}

void info_progress(const std::string& label, int32_t number) {
    // Only while the window is on top: a dialog over it keeps its own text.
    if (g_open_window <= 0 || screen::position_of(g_open_window) <= 0 || BF_INFO(int16_t{0}) != g_open_window) return;
    // Written straight to the row, past the object: its record and last message stay unchanged.
    put_row(label + " " + std::to_string(number));
}

}  // namespace kanal

// Handler of the information object: opens and closes the window, and passes the progress messages
// on to show.
int32_t SC_INFO(const int16_t& message, void* record, void* a, void* /*b*/) {
    if (message == screen::kPozMsgSize) return sizeof(InfoRecord);
    if (record == nullptr) return 0;
    auto& r = *static_cast<InfoRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            // Eight bytes: the seven letters and their zero byte, which fill the field exactly.
            std::memcpy(r.name, "SC_INFO", 8);
            (void)IS_INI(0, r.record);  // fills a record in memory: answers 0
            r.last = 0;
            r.window = 0;
            return 0;
        case info::kOpen: {
            // A repeated open keeps the window already there, so its number is not lost.
            if (r.window > 0) return 0;
            // Five rows above the value BF_INFO(101) answers, but not below 0: 25 gives row 20, 3
            // gives row 0.
            const int16_t row = static_cast<int16_t>(std::max(BF_INFO(int16_t{101}) - 5, 0));
            const int16_t w = SWIND(row, int16_t{3000}, int16_t{1}, kWidth, int16_t{17}, int16_t{1});
            // Failure is stored as 0, the mark for no window that the other messages test.
            r.window = w > 0 ? w : int16_t{0};
            // Lets info_progress find the window without access to this record.
            g_open_window = r.window;
            return 0;
        }
        case info::kBack:
            if (r.window > 0) BFENVST(int16_t{3});
            return 0;
        case info::kForward:
            if (r.window > 0) BFENVST(int16_t{4});
            return 0;
        case info::kClose:
            // Never another window: when ours is not the active one it is
            // closed by its number.
            if (r.window > 0 && screen::position_of(r.window) > 0) {
                if (BF_INFO(int16_t{0}) == r.window)
                    RWIND();
                else
                    (void)BFENZU(int16_t{0}, r.window);  // our own window: nothing of the user is in it
            }
            // Cleared only if it still names this window; another object may have set it since.
            if (g_open_window == r.window) g_open_window = 0;
            r.window = 0;
            return 0;
        case info::kSortChannels:
        case info::kSortPipes:
        case info::kReadChannel:
        case info::kWriteChannel:
        case info::kEndManholes:
        case info::kBranches:
        case info::kReadPipe:
        case info::kWritePipe:
        // Here a points to the record to show, or is null to keep the former one.
        case info::kReadFile: show(r, message, static_cast<const IS*>(a)); return 0;
        default: return 0;
    }
}

// Handler of the protocol viewer: kFile names the file, and message 91 lists it.
int32_t INFO_FLUT(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(ViewerRecord);
    if (record == nullptr) return 0;
    auto& r = *static_cast<ViewerRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(r.file, ' ', sizeof r.file);
            r.mode = 0;
            r.value = 0;
            return 0;
        case viewer::kFile:
            // Copies 14 bytes whatever the name's length, so the sender's buffer must hold that
            // many. A null name keeps the old file, while a null b resets the mode to 0.
            if (a != nullptr) std::memcpy(r.file, a, sizeof r.file);
            r.mode = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
            return 0;
        case viewer::kValue:
            if (a != nullptr) std::memcpy(&r.value, a, sizeof r.value);
            return 0;
        case 91: {
            // The padding must go before the name is handed to VELK_LIST, which gets its length
            // explicitly.
            const std::string name = text(r.file, sizeof r.file);
            // 80 columns where the screen has them, else what is left of it.
            int16_t row = 5, column = 5;
            int16_t height = static_cast<int16_t>(BF_INFO(int16_t{101}) - row);
            // With 80 columns the width is 75, with 132 it is held at 80; it does not fall below
            // 1.
            int16_t width = static_cast<int16_t>(std::clamp<int>(BF_INFO(int16_t{102}) - column, 1, 80));
            int16_t result = 0;
            VELK_LIST(int16_t{2}, row, column, height, width, name.data(), static_cast<int32_t>(name.size()),
                      int16_t{0}, result);
            // Negative answers are reported as errors, except -2, which ends the listing without a
            // message.
            if (result < 0 && result != -2) {
                int16_t status = result;
                KANERROR(status, "VELK_LIST", 9);
            }
            return 0;
        }
        default: return 0;
    }
}
