// The reader's reports of invalid names and syntax errors, and their help
// object.
#include "kanal/reports.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "internal.h"
#include "kanal/frame.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "velk/help.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kMsgSetHelp = 1001;
constexpr int16_t kMsgInfo = 91;
// Longest part of the source line, in characters, that is shown below a syntax message.
constexpr int32_t kMaxLine = 1024;
// Cuts the values taken from the line, so an overlong entry cannot flood the message text.
constexpr size_t kMaxValue = 40;

#pragma pack(push, 1)
// Packed, because the assertion below fixes the size at 24 bytes; a changed field changes the size
// that KAN_INFO answers and POZ_NEU is given.
struct InfoRecord {
    screen::PozHeader header;
    char name[10];
    // Help page and anchor stay 0 until kMsgSetHelp brings them; with page 0 the help request
    // shows nothing.
    int16_t help;
    int16_t anchor;
};
#pragma pack(pop)
static_assert(sizeof(InfoRecord) == 24, "KAN_INFO record");

// PTZEIL reports the length through its last argument. It is clamped to 0..128, so a negative or
// too large answer cannot make trimmed read outside the buffer.
std::string text_of(int16_t n) {
    char buf[128];
    std::memset(buf, 0, sizeof buf);
    int16_t length = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{sizeof buf}, length);
    return kanal::trimmed(buf, std::clamp<int32_t>(length, 0, sizeof buf), sizeof buf);
}

// The positional values after the keyword.
std::string after_keyword(std::string_view line) {
    const std::string t = velk::stripped_blanks(line);
    // The line is stripped first, so this blank is the one that ends the keyword: "AB 12 13" gives
    // "12 13", and a keyword alone gives an empty string.
    const size_t blank = t.find(' ');
    return blank == std::string::npos ? std::string() : velk::stripped_blanks(std::string_view(t).substr(blank + 1));
}

// The value of "name=value" in the line, up to the next comma.
std::string parameter_value(std::string_view line, std::string_view name) {
    // The search runs on upper-case copies, but the value is cut from the original line and keeps
    // its case. This relies on upper leaving every position unchanged.
    const std::string u = velk::upper(line), n = velk::upper(velk::stripped_blanks(name));
    // An empty name would match at every position of the line.
    if (n.empty()) return {};
    for (size_t at = u.find(n); at != std::string::npos; at = u.find(n, at + 1)) {
        // The name must start the line or follow a comma or blank, so "NR" is not found inside
        // "HNR=5".
        if (at > 0 && u[at - 1] != ',' && u[at - 1] != ' ') continue;
        size_t p = at + n.size();
        while (p < u.size() && u[p] == ' ') ++p;
        // Only blanks may stand between name and equals sign; otherwise the search goes on with
        // the next occurrence.
        if (p >= u.size() || u[p] != '=') continue;
        // Without a further comma find gives npos and min falls back to the line's end. For "NR"
        // in "AB=1, NR = 25,X=3" p is 9 and end is 13, which cuts " 25" and strips it to "25".
        const size_t end = std::min(u.find(',', p + 1), u.size());
        return velk::stripped_blanks(line.substr(p + 1, end - p - 1)).substr(0, kMaxValue);
    }
    return {};
}

// One case of message_for: which text, which help place, and which part of the line fills the
// text. The help page stays kHelpKan unless a case names another.
struct Message {
    int16_t entry;   // of the syntax table
    int16_t anchor;  // 0: the help page's start
    int value;       // 0 none, 1 the name, 2 after the keyword, 3 the parameter's value
    int16_t help = kanal::kHelpKan;
};

enum Entry : int16_t { kUnknown = 1, kBadValue = 2, kBadSyntax = 3, kNoCover = 4 };

// Reader states in which the line is reported as bad syntax, without quoting a value from it.
bool malformed(int16_t s) { return s == 9 || s == 1 || s == 11; }

// False for a code the reader never reports.
bool message_for(int16_t code, int16_t status, Message& m) {
    // Code 0 stands for a name that was not recognised; the name itself goes into the text.
    if (code == 0) {
        m = {kUnknown, 0, 1, 9926};
        return true;
    }
    // A malformed line wins over the code. Otherwise 121 and 122 quote what follows the keyword,
    // while 123 and 124 have no message.
    if (code >= 121 && code <= 124) {
        if (malformed(status))
            m = {kBadSyntax, 130, 0};
        else if (code <= 122)
            m = {kBadValue, 130, 2};
        else
            return false;
        return true;
    }
    // State 9 is tested for code 131 before malformed, which would also accept it; with code 132
    // the same state counts as bad syntax.
    if (code == 131 || code == 132) {
        if (code == 131 && status == 9)
            m = {kNoCover, 120, 0};
        else if (malformed(status))
            m = {kBadSyntax, 120, 0};
        else if (code == 131)
            m = {kBadValue, 120, 2};
        else
            return false;
        return true;
    }
    if (code >= 1 && code <= 5) {
        // Indexed by code - 1: code 3 takes the third anchor, 100.
        static const int16_t kAnchors[5] = {130, 120, 100, 110, 140};
        m = {kBadValue, kAnchors[code - 1], 3};
        return true;
    }
    // These share the bad-value text and use the anchors of codes 3, 1 and 5, but on help page
    // 9904.
    if (code == 82 || code == 84 || code == 85) {
        m = {kBadValue, code == 82 ? int16_t{100} : code == 84 ? int16_t{130} : int16_t{140}, 3, 9904};
        return true;
    }
    return false;
}

}  // namespace

// The size request is answered before the null test, so it works without a record; all other
// messages need one.
int32_t KAN_INFO(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(InfoRecord);
    if (record == nullptr) return 0;
    auto& r = *static_cast<InfoRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(r.name, 0, sizeof r.name);
            std::memcpy(r.name, "KAN_INFO", 8);
            r.help = 0;
            r.anchor = 0;
            return 0;
        case kMsgSetHelp:
            // Page and anchor are set independently; a null pointer leaves its field as it was.
            if (a != nullptr) r.help = *static_cast<int16_t*>(a);
            if (b != nullptr) r.anchor = *static_cast<int16_t*>(b);
            return 0;
        case kMsgInfo:
            if (r.help > 0) HLF_ZEIG(r.help, r.anchor);
            return 0;
        default: return 0;
    }
}

namespace kanal {

void report_invalid_name(int16_t flags, int16_t /*table*/, int16_t status, NameKind kind, std::string_view name,
                         int32_t line) {
    // Either flag suppresses the message before any text is begun.
    if ((flags & (kFlagQuiet | kFlagSilent)) != 0) return;
    // The text is chosen first, then filled in this order: line number, name, kind. Changing the
    // order would put the values in the wrong places.
    PTV_EIN(status == 3 ? kTxtAmbiguousName : kTxtInvalidName);
    PTVI4(line);
    fill(velk::stripped_blanks(name));
    // The kind texts are numbered in sequence from kTxtKindKeyword, so the kind with value 1 takes
    // that text itself.
    fill(text_of(static_cast<int16_t>(kTxtKindKeyword + static_cast<int16_t>(kind) - 1)));
    const int16_t help = status == 2 ? int16_t{9584} : status == 3 ? int16_t{9585} : int16_t{9571};
    show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, help, int16_t{0});
}

// Answers 1 on every path, also when the message is suppressed or the code has no message.
int16_t report_syntax_error(int16_t error_word, int16_t code, const KAN_ENTRY& /*entry*/, std::string_view name,
                            int16_t reader_status, int32_t line, std::string_view line_text) {
    if ((error_word & kErrorsOff) != 0) return 1;
    Message m{};
    if (!message_for(code, reader_status, m)) {
        // A code without a case in message_for is reported by its number instead.
        DOS_ERROR("FLAG", 4, "KAN_F80", 7, code);
        return 1;
    }
    std::string shown(line_text.substr(0, std::min<size_t>(line_text.size(), kMaxLine)));
    // Only the first line is shown, up to a newline or zero byte; if neither occurs, both finds
    // give npos and the text stays whole.
    shown = shown.substr(0, std::min(shown.find('\n'), shown.find('\0')));
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == ' ')) shown.pop_back();
    // Drops one trailing comma, after the blanks and carriage returns behind it have gone.
    if (!shown.empty() && shown.back() == ',') shown.pop_back();

    KAN_MELDUNG2 e{};
    KA_LES2(int16_t{1}, kTxtSyntax, m.entry, &e);
    PTVI4(line);
    // At most one of the three applies; value 0 adds nothing after the line number.
    if (m.value == 1) fill(velk::stripped_blanks(name));
    if (m.value == 2) fill(after_keyword(shown).substr(0, kMaxValue));
    if (m.value == 3) fill(parameter_value(shown, name));
    // The line itself below the message.
    char message[5120];
    // The length PTVKOP answers is clamped to this size before the buffer is read. Message and
    // source line then go to load_message as one string, parted by a zero byte.
    const int16_t size = sizeof message;
    const int16_t n = PTVKOP(int16_t{1}, message, sizeof message, size);
    load_message(trimmed(message, std::clamp<int32_t>(n, 0, size), size) + std::string(1, '\0') + shown);

    const int16_t zero = 0, flags = static_cast<int16_t>(screen::kPozNamed);
    const PozHandler handler = KAN_INFO;
    const int16_t object = POZ_NEU(zero, handler, flags, zero, int16_t{sizeof(InfoRecord)});
    // If no object could be made, the message still appears, with object number 0 and the help
    // page alone.
    if (object > 0) {
        int16_t help = m.help, anchor = m.anchor;
        POZ_CALL(kMsgSetHelp, object, &help, &anchor);
    }
    show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, m.help, object > 0 ? object : zero);
    // Deleted only after show has returned, since show is given the object's number.
    if (object > 0) POZ_LOE(object);
    return 1;
}

}  // namespace kanal
