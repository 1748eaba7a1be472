// Line sources, the word reader, keyword tables and error reports.
//
// A line source is an object of the registry (528-byte record); sources
// stack through their previous-source field and the library keeps the
// handle of the current one. Every character handed out comes from the
// record's 500-character line, read through the cursor, which never leaves
// 1 .. length + 1: a damaged or hostile line can end early but never be
// read past. A handle given back to ZCH_END is used only when it names an
// object of this kind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "recedit/linestore.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "symcalc/source.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace symcalc {
namespace {

// Message numbers that line_source_handler answers. ZCH_NEU sends kMsgSetUp by calling the handler
// directly; the other exported functions here skip the messages and call read_line or next_char_of
// on the current record.
constexpr int16_t kMsgSetUp = 100;
constexpr int16_t kMsgComments = 101;
constexpr int16_t kMsgPrevious = 200;
constexpr int16_t kMsgPosition = 201;
constexpr int16_t kMsgRead = 210;
constexpr int16_t kMsgNextChar = 211;
constexpr int16_t kMsgCopyLine = 212;
constexpr int16_t kMsgSetCursor = 220;

// A longer word is stored only up to this length, but the reader still consumes the rest of it.
constexpr int kWordMax = 20;
constexpr int kInsertMax = 20;
// A keyword entry is a 2-byte number followed by the key at offset 2, which takes kKeywordLen
// bytes. The last 4 of the 16 bytes are stored along with it but not looked at here.
constexpr int kKeywordEntry = 16;
constexpr int kKeywordLen = 10;
constexpr int16_t kTextErrorFrame = 5090;
// The text of error n is this base plus n, so error 7 uses text 5107. report_error takes it only
// for n below 1000, which keeps the numbers within 5101 to 6099.
constexpr int16_t kTextErrorBase = 5100;
constexpr int kMessageMax = 60;
constexpr char kCommentChar = '|';

// These two change together: either both name the same live line source or they are 0 and null.
// The pointer leads into the registry's record, so it must be dropped before that object is
// deleted.
int16_t g_current = 0;
LineRecord* g_record = nullptr;
std::string g_insert;

// The editor line store's line of a file it holds.
int16_t editor_line(int16_t file, int32_t line, char* buffer, int16_t max, int16_t& length) {
    const int16_t column = 1;
    // Preset to a failure, so a call that leaves the status alone is not taken for a line read.
    int16_t status = -99;
    length = 0;
    CDELES(file, line, column, buffer, max, max, length, status);
    if (length < 0 || length > max) length = 0;
    return status;
}

EditorLineReader g_editor = editor_line;

void show_with_msgbox() {
    const int16_t kind = 0, position = 1000, n = -1, len = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, n, "", 0, len, help, object);
}
ReportShower g_shower = show_with_msgbox;

void protocol_unit99(const std::string& line) { rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)}); }
ProtocolSink g_protocol = protocol_unit99;

// Declared ahead because is_line_source recognises its own objects by this function's address.
int32_t line_source_handler(const int16_t& message, void* record, void* a, void* b);

// rec is filled in before the handler is compared, so on a false result it may be null or point to
// another kind of object's record. Use it only after true.
bool is_line_source(int16_t handle, LineRecord*& rec) {
    velk::addr32_t addr = 0;
    if (handle <= 0 || POZ_ZEIG(handle, addr) < 0 || addr == 0) return false;
    rec = velk::from_addr<LineRecord>(addr);
    const velk::addr32_t handler = rec->header.handler;
    return handler == velk::to_addr(reinterpret_cast<const void*>(&line_source_handler));
}

// Replaces the whole line: the length is held to 0 .. 500, the rest is blanked so nothing of a
// longer earlier line stays behind, and the cursor goes back to the first character.
void set_line(LineRecord& r, const char* text, int len) {
    len = std::clamp(len, 0, kLineMax);
    std::memcpy(r.line, text, static_cast<size_t>(len));
    std::memset(r.line + len, ' ', static_cast<size_t>(kLineMax - len));
    r.length = static_cast<int16_t>(len);
    r.cursor = 1;
}

// One line of a plain file; longer lines are cut at 500 characters and the
// rest of them is skipped. 0, 1 at the end of the file, negative on error.
int16_t read_file_line(LineRecord& r) {
    const int16_t handle = r.handle;
    char buf[kLineMax + 1];
    // One more than a line can hold, so that a line of exactly 500 characters comes back as a
    // short piece and needs no skipping.
    const int16_t count = kLineMax + 1;
    int16_t len = 0;
    // A seek of 0 from the current place only asks where the file stands; the skipping below
    // measures from here.
    const int32_t before = C_LSEEK(handle, 0, 1);
    int16_t st = C_LREAD(handle, buf, count, len);
    if (st != 0) {
        set_line(r, "", 0);
        return st;
    }
    set_line(r, buf, std::min<int>(len, kLineMax));
    // A piece of `count` characters is a whole line only when the file
    // moved past its line end too; otherwise the rest of the line is dropped.
    int32_t from = before;
    // A line of 1200 characters comes as pieces of 501, 501 and 198; the first two move the file
    // by just 501, the short third ends the loop. A line of exactly 501 characters moves the file
    // further than 501, because its line end is consumed too, and stops at once. Without that test
    // the following line would be swallowed.
    int16_t piece = len;
    while (piece == count) {
        const int32_t at = C_LSEEK(handle, 0, 1);
        if (from < 0 || at < 0 || at - from > count) break;
        from = at;
        // The kept part of the line is already in the record, so a failure or the end of the file
        // while skipping only ends the skipping and the call still returns 0.
        if (C_LREAD(handle, buf, count, piece) != 0) break;
    }
    return 0;
}

int16_t rewind_file(LineRecord& r) {
    const int32_t zero = 0;
    const int16_t origin = 0;
    const int32_t p = C_LSEEK(r.handle, zero, origin);
    set_line(r, "", 0);
    r.position = 0;
    return p < 0 ? static_cast<int16_t>(-1) : static_cast<int16_t>(0);
}

// For a memory source the descriptor fields carry other things: position is the address of the
// text and handle its length. The text is one single line, so every read mode delivers it again
// from the start and the position must not be counted up.
int16_t read_memory(LineRecord& r) {
    const int32_t addr = r.position;
    const int len = r.handle;
    if (addr == 0 || len <= 0) {
        set_line(r, "", 0);
        return -1;
    }
    set_line(r, velk::from_addr<const char>(static_cast<velk::addr32_t>(addr)), std::min(len, kLineMax));
    return 0;
}

int16_t read_editor(LineRecord& r, int32_t line) {
    char buf[kLineMax];
    int16_t len = 0;
    const int16_t st = g_editor(r.handle, line, buf, kLineMax, len);
    if (st != 0) {
        set_line(r, "", 0);
        return st;
    }
    // Moved only after a successful read. A read past the last line empties the text but keeps the
    // old number, so mode 0 can fetch the last good line again.
    r.position = line;
    set_line(r, buf, std::clamp<int>(len, 0, kLineMax));
    return 0;
}

// Message 210: mode 0 the current line again, 1 the next, 2 the line at `at`.
int16_t read_line(LineRecord& r, int mode, int32_t at) {
    switch (r.kind) {
        case kSourceEditor: {
            const int32_t line = mode == 0 ? r.position : mode == 1 ? r.position + 1 : at;
            return read_editor(r, line);
        }
        case kSourceFile: {
            // The text is still in the record and the file has already moved on, so reading again
            // only means setting the cursor back.
            if (mode == 0) {
                r.cursor = 1;
                return 0;
            }
            if (mode == 2) {
                if (at < 1) return rewind_file(r);
                if (at == r.position) {
                    r.cursor = 1;
                    return 0;
                }
                if (at != r.position + 1) {
                    if (rewind_file(r) != 0) return -1;
                    while (r.position < at - 1) {
                        const int16_t st = read_file_line(r);
                        if (st != 0) return st;
                        ++r.position;
                    }
                }
            }
            const int16_t st = read_file_line(r);
            // Counted only on success, so position stays at the last line really read when the end
            // of the file is met.
            if (st == 0) ++r.position;
            return st;
        }
        case kSourceMemory: return read_memory(r);
        default: return -1;
    }
}

// Step 0 looks at the character under the cursor, a positive step takes it and moves on by one
// whatever the step's size, and a negative step first moves back that far and then looks. With
// length 5 and cursor 6, step -1 returns character 5 and leaves the cursor on it. A result of 0
// means the line is over.
int next_char_of(LineRecord& r, int step) {
    int cur = r.cursor;
    if (cur < 1 || cur > r.length + 1) cur = std::clamp<int>(cur, 1, r.length + 1);
    if (step < 0) {
        cur = std::max(1, cur + step);
        r.cursor = static_cast<int16_t>(cur);
    }
    // The end of the line, a control character that ends it, and the comment character all return
    // before the cursor advances, so further forward calls keep giving 0.
    if (cur > r.length) return 0;
    const auto c = static_cast<uint8_t>(r.line[cur - 1]);
    if (c == 0 || c == '\n' || c == '\r') return 0;
    if (r.comments != 0 && c == static_cast<uint8_t>(r.comment_char)) return 0;
    if (step > 0) r.cursor = static_cast<int16_t>(cur + 1);
    return c;
}

int32_t line_source_handler(const int16_t& message, void* record, void* a, void* b) {
    auto& r = *static_cast<LineRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        // The registry asks for the record's size here.
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(LineRecord));
        case screen::kPozMsgDeleted: return 0;
        // `a` is the source's descriptor and `b` the handle of the source below it on the stack.
        // Comments start switched on; the line stays empty until a read follows.
        case kMsgSetUp: {
            const auto& d = *static_cast<const SourceDesc*>(a);
            r.kind = d.kind;
            r.handle = d.handle;
            r.position = d.position;
            r.previous = b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0};
            set_line(r, "", 0);
            r.comments = 1;
            r.comment_char = kCommentChar;
            r.spare = 0;
            return 0;
        }
        case kMsgComments: {
            const int16_t mode = *static_cast<const int16_t*>(a);
            // Modes 0 and 1 switch comment handling off and on and return the former setting, so a
            // caller can restore it. Mode 2 changes the character itself and leaves the switch
            // alone.
            if (mode == 0 || mode == 1) {
                const int16_t old = r.comments;
                r.comments = mode;
                return old;
            }
            if (mode == 2 && b != nullptr) r.comment_char = *static_cast<const char*>(b);
            return 0;
        }
        case kMsgPrevious: return r.previous;
        case kMsgPosition: return r.position;
        case kMsgRead: {
            const int16_t mode = *static_cast<const int16_t*>(a);
            const int32_t at = b != nullptr ? *static_cast<const int32_t*>(b) : 0;
            return read_line(r, mode, at);
        }
        case kMsgNextChar: return next_char_of(r, *static_cast<const int16_t*>(a));
        case kMsgCopyLine: {
            auto* out = static_cast<char*>(a);
            // `b` is the room in the caller's buffer; the result is the number of characters
            // copied, and no terminator is added.
            const int n = std::clamp<int>(*static_cast<const int16_t*>(b), 0, r.length);
            std::memcpy(out, r.line, static_cast<size_t>(n));
            return n;
        }
        case kMsgSetCursor:
            // length + 1 is a valid place: the cursor then stands behind the last character and
            // reading gives 0.
            r.cursor = static_cast<int16_t>(std::clamp<int>(*static_cast<const int16_t*>(a), 1, r.length + 1));
            return 0;
        default: return 0;
    }
}

// A handle that is not a live line source leaves no source current, rather than keeping the old
// one.
void make_current(int16_t handle) {
    LineRecord* rec = nullptr;
    if (is_line_source(handle, rec)) {
        g_current = handle;
        g_record = rec;
    } else {
        g_current = 0;
        g_record = nullptr;
    }
}

// Ten significant digits: a third becomes 0.3333333333. Even with sign and a three-digit exponent
// this takes 17 characters, so an insert of 20 does not cut it.
std::string format_value(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

LineRecord* current_source() { return g_record; }
int16_t current_source_handle() { return g_current; }

// Without a current source this gives 0, which callers see as the end of a line.
int next_char(int step) { return g_record != nullptr ? next_char_of(*g_record, step) : 0; }

// The codes above 7F follow the DOS code pages 437 and 850. Text in another encoding must be
// converted first; in Latin-1, for example, ä is E4 and would not count as a letter.
bool is_letter(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case 0x84:  // ä
        case 0x94:  // ö
        case 0x81:  // ü
        case 0xE1:  // ß
        case 0x8E:  // Ä
        case 0x99:  // Ö
        case 0x9A:  // Ü
            return true;
        default: return false;
    }
}

uint8_t upper(uint8_t c) { return velk::strutil::upper(c); }

namespace {
// The word reader on a field of its own: it takes no memory.
int16_t read_word_into(char* word, int& n) {
    n = 0;
    int c = next_char(0);
    while (c == ' ' || c == '\t') {
        next_char(1);
        c = next_char(0);
    }
    auto delimiter_status = [](int ch) -> int16_t {
        switch (ch) {
            case '=': return 1;
            case ':': return 2;
            case ';': return 3;
            case '(': return 4;
            case ',': return 0;
            case ')': return 7;
            default: return -1;
        }
    };
    bool any = false;
    for (;;) {
        c = next_char(1);
        // A word that runs to the end of the line is a normal word with status 0; 9 says that
        // nothing was left to read.
        if (c == 0) return any ? int16_t{0} : int16_t{9};
        const int16_t st = delimiter_status(c);
        // The delimiter is already consumed. It may come before any character, as in ",X", so
        // status 0 can go with an empty word and callers need to look at the length too.
        if (st >= 0) return st;
        if (c == ' ' || c == '\t') break;
        any = true;
        if (n < kWordMax) word[n++] = static_cast<char>(upper(static_cast<uint8_t>(c)));
    }
    // After a blank the next non-blank character decides.
    c = next_char(0);
    while (c == ' ' || c == '\t') {
        next_char(1);
        c = next_char(0);
    }
    // A delimiter after blanks belongs to this word and is consumed, so "A =" and "A=" read alike.
    // Any other character stays for the next call, and at the end of the line the answer is 0.
    const int16_t st = delimiter_status(c);
    if (st >= 0) {
        next_char(1);
        return st;
    }
    return 0;
}
}  // namespace

int16_t read_word(std::string& word) {
    char field[kWordMax];
    int n = 0;
    const int16_t status = read_word_into(field, n);
    word.assign(field, static_cast<size_t>(n));
    return status;
}

// The insert only names the culprit in the message of the status that
// follows: memory refused for it leaves it out, the status stands.
void set_insert(std::string_view text) noexcept {
    try {
        // Cut first and stripped of trailing blanks afterwards, so a blank that ends up last
        // through the cut goes as well.
        g_insert.assign(text.substr(0, std::min<size_t>(text.size(), kInsertMax)));
    } catch (const std::bad_alloc&) {
        g_insert.clear();
    }
    while (!g_insert.empty() && g_insert.back() == ' ') g_insert.pop_back();
}

std::string insert() { return g_insert; }

void protocol(const std::string& line) { g_protocol(line); }

std::string text_line(int16_t n) {
    char buf[256];
    int16_t len = 0;
    const int16_t size = sizeof buf;
    PTZEIL(n, buf, sizeof buf, size, len);
    return std::string(buf, static_cast<size_t>(std::clamp<int>(len, 0, size)));
}

// A null pointer brings back the built-in function, here and in the two setters below, so the
// pointers can be called without a test.
void set_editor_line_reader(EditorLineReader fn) { g_editor = fn != nullptr ? fn : editor_line; }
void set_report_shower(ReportShower fn) { g_shower = fn != nullptr ? fn : show_with_msgbox; }
void set_protocol_sink(ProtocolSink fn) { g_protocol = fn != nullptr ? fn : protocol_unit99; }

// Works in two stages: the message text for n is composed with the insert and copied out, then the
// frame text is loaded and given the number, the line position, that message and the start of the
// current line. The copy has to come first because both stages use the same text calls.
void report_error(int16_t n) {
    if (n <= 0) return;
    const int32_t line = g_record != nullptr ? g_record->position : 0;
    std::string current;
    if (g_record != nullptr) current.assign(g_record->line, static_cast<size_t>(std::min<int>(g_record->length, 60)));
    // The frame gets this blank when n has no text of its own.
    std::string message = " ";
    const int16_t text_n = static_cast<int16_t>(kTextErrorBase + n);
    if (n < 1000 && PTV_EIN(text_n) > 0) {
        PRF75_PTV();  // the remembered insert, or a blank
        char buf[kMessageMax];
        const int16_t size = kMessageMax;
        const int16_t first = 11;
        const int16_t got = PTVKOP(first, buf, kMessageMax, size);
        if (got > 0) message.assign(buf, static_cast<size_t>(std::min<int>(got, kMessageMax)));
    }
    if (PTV_EIN(kTextErrorFrame) > 0) {
        PTVI2(n);
        PTVI4(line);
        const int16_t zero = 0;
        const auto mlen = static_cast<int16_t>(message.size());
        PTVTXT(message.c_str(), static_cast<int32_t>(message.size()), mlen ? mlen : zero);
        // The frame receives its four inserts in a fixed order, so an empty line is sent as one
        // blank instead of being left out.
        const auto clen = static_cast<int16_t>(current.size());
        if (clen > 0)
            PTVTXT(current.c_str(), static_cast<int32_t>(current.size()), clen);
        else
            PTVTXT(" ", 1, int16_t{1});
    }
    g_shower();
    // PRF75_PTV clears the insert only when a message text was found; this covers the other case,
    // so it cannot turn up in a later report.
    g_insert.clear();
}

// Forgets the current source but deletes no objects in the registry, and puts the three
// replaceable functions back to the built-in ones.
void reset() {
    g_current = 0;
    g_record = nullptr;
    g_insert.clear();
    g_editor = editor_line;
    g_shower = show_with_msgbox;
    g_protocol = protocol_unit99;
    symbols_reset();
    interp_reset();
}

}  // namespace symcalc

using namespace symcalc;

VELK_EXPORT int16_t ZCH_NEU(const SourceDesc& source) {
    const SourceDesc d = source;
    if (d.kind != kSourceEditor && d.kind != kSourceFile && d.kind != kSourceMemory) return -1;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(LineRecord);
    const PozHandler handler = line_source_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    LineRecord* rec = nullptr;
    if (!is_line_source(h, rec)) return -1;
    // Taken while the older source is still current; it becomes the link that ZCH_END follows
    // back.
    int16_t previous = g_current;
    line_source_handler(kMsgSetUp, rec, const_cast<SourceDesc*>(&d), &previous);
    int16_t st = 0;
    switch (d.kind) {
        case kSourceEditor: st = read_editor(*rec, d.position); break;
        case kSourceFile:
            if (d.position < 1) {
                st = rewind_file(*rec);
            } else {
                st = read_file_line(*rec);
                if (st > 0) st = 0;  // an empty file gives an empty line
            }
            break;
        default: st = read_memory(*rec); break;
    }
    // The new source is not yet current at this point, so after a failure the former one simply
    // goes on.
    if (st != 0) {
        POZ_LOE(h);
        return -1;
    }
    g_current = h;
    g_record = rec;
    return h;
}

VELK_EXPORT int16_t ZCH_NEU2(const int16_t& kind, const int16_t& handle, const int32_t& position) {
    const SourceDesc d{kind, handle, position};
    return ZCH_NEU(d);
}

// Always ends the current source; the argument only chooses which one follows. 0, a negative
// number or the ended source's own handle selects the one below it: with 3 under 5, ZCH_END(0)
// deletes 5 and returns 3. A positive handle that names no line source leaves none current and
// returns 0.
VELK_EXPORT int16_t ZCH_END(const int16_t& handle) {
    if (g_record == nullptr) return -1;
    // Read before the deletion, since the record goes with the object.
    const int16_t previous = g_record->previous;
    const int16_t gone = g_current;
    g_current = 0;
    g_record = nullptr;
    POZ_LOE(gone);
    make_current(handle > 0 && handle != gone ? handle : previous);
    return g_current;
}

// Any mode but 0 asks for the next line. At the end of a plain file the result is 1.
VELK_EXPORT int16_t ZCH_LES(const int16_t& mode) {
    if (g_record == nullptr) return -1;
    return read_line(*g_record, mode == 0 ? 0 : 1, 0);
}

// Mode 0 returns the position; any other mode goes to the given line and returns the status of
// that read instead.
VELK_EXPORT int32_t ZCH_POS(const int16_t& mode, const int32_t& position) {
    if (g_record == nullptr) return -1;
    if (mode == 0) return g_record->position;
    return read_line(*g_record, 2, position);
}

VELK_EXPORT int16_t IZCH75(const int16_t& step) { return static_cast<int16_t>(next_char(step)); }

// Copies at most the smallest of the requested length, the line's length and the buffer's size.
// Nothing is padded or terminated, so the caller must go by the returned count.
VELK_EXPORT int16_t ZCH_TEXT(char* text, int32_t text_len, const int16_t& length) {
    if (g_record == nullptr || text == nullptr) return 0;
    const int n = std::clamp<int>(std::min<int>(length, g_record->length), 0, std::max(0, text_len));
    std::memcpy(text, g_record->line, static_cast<size_t>(n));
    return static_cast<int16_t>(n);
}

VELK_EXPORT void KENNW75(char* word, int32_t word_len, int16_t& length, int16_t& status) {
    char field[kWordMax];
    int read = 0;
    status = read_word_into(field, read);
    // A word longer than the caller's field is cut: TEMPERATURE in a field of 8 becomes TEMPERAT
    // with length 8. The line has still moved past the whole word.
    const int n = std::min<int>(read, std::max(0, word_len));
    if (word != nullptr && word_len > 0) {
        std::memset(word, ' ', static_cast<size_t>(word_len));
        std::memcpy(word, field, static_cast<size_t>(n));
    }
    length = static_cast<int16_t>(n);
}

// Turns text n, a run of packed keyword entries, into a table in memory sorted by key. Returns the
// number of entries stored and hands the table to the caller; on failure it returns -1 and table
// stays 0.
VELK_EXPORT int16_t KENNW_LES(const int16_t& n, int16_t& table) {
    table = 0;
    // On the stack: the text is read without a refusal to answer.
    std::array<uint8_t, 4096> text;
    int16_t len = 0;
    const int16_t size = static_cast<int16_t>(text.size());
    PTLESB(n, text.data(), len, size);
    if (len <= 0) return -1;
    const int16_t mode = 0, reclen = kKeywordEntry, key_type = 2, key_len = kKeywordLen, key_off = 2, app = 0;
    const int16_t t = STB_NEU(mode, "", 1, reclen, key_type, key_len, key_off, app);
    if (t <= 0) return -1;
    int16_t count = 0;
    for (int at = 0; at < len; at += kKeywordEntry) {
        // Zeroed for a last entry that is cut short: with 40 bytes the third entry has only 8, and
        // the rest of its record is zeros.
        uint8_t rec[kKeywordEntry] = {};
        std::memcpy(rec, text.data() + at, static_cast<size_t>(std::min(kKeywordEntry, len - at)));
        const int16_t zero = 0;
        const int16_t r = STB_SHR(t, zero, velk::to_addr(rec));
        // A repeated key is passed over and not counted, so the result can be smaller than the
        // number of entries in the text.
        if (r == block::kStbKeyExists) continue;
        if (r < 0) {
            int16_t close = t;
            // a table in memory, failed already: nothing stored
            (void)STB_ZU(zero, close);
            return -1;
        }
        ++count;
    }
    table = t;
    return count;
}

// Compares only as many characters as the word has, at most 10, so an abbreviation is enough: TE
// finds the first key in order that begins with TE. Case counts, which suits the upper-case words
// of the word reader.
VELK_EXPORT int16_t KENNW_NR(const int16_t& table, const char* word, int32_t word_len, const int16_t& length) {
    const int n = std::clamp<int>(std::min<int>(length, word_len), 0, kKeywordLen);
    if (n == 0 || word == nullptr) return -1;
    // The records are read in place in the table's image, in key order;
    // its header says how many there are and how long they are.
    velk::addr32_t image = 0;
    int32_t size = 0;
    if (STB_INFMEM(int16_t{0}, table, image, size) < 0 || image == 0 || size < block::kStbHeaderSize) return -1;
    const auto* p = velk::from_addr<const uint8_t>(image);
    const int reclen = velk::get_i16(p + 4);
    const int count = velk::get_i16(p + 12);
    const int first = block::kStbHeaderSize + velk::get_i16(p + 14);
    // Checked before any record is touched: the first record must lie behind the header and all of
    // them inside the image. The product is formed in 64 bits so that it cannot overflow; 30
    // records of 16 bytes need 480 bytes from `first` on.
    if (reclen < kKeywordEntry || count < 0 || first < block::kStbHeaderSize ||
        int64_t{first} + int64_t{count} * reclen > size)
        return -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* rec = p + first + i * reclen;
        if (std::memcmp(rec + 2, word, static_cast<size_t>(n)) == 0) return velk::get_i16(rec);
    }
    return -1;
}

VELK_EXPORT void PRFTXT75(const char* text, int32_t text_len, const int16_t& length) {
    const int n = std::clamp<int>(std::min<int>(length, text_len), 0, kInsertMax);
    if (n == 0 || text == nullptr) {
        g_insert.clear();
        return;
    }
    // The text may end early at a zero byte; the length is only an upper limit.
    set_insert(std::string_view(text, static_cast<size_t>(strnlen(text, static_cast<size_t>(n)))));
}

VELK_EXPORT void PRFNUM75(const int16_t& value) { set_insert(std::to_string(value)); }

VELK_EXPORT void PRFWERT75(const double& value) { set_insert(format_value(value)); }

// Passes the insert on once and then forgets it. With none set a blank is passed, so the text in
// preparation still receives its insert.
VELK_EXPORT void PRF75_PTV() {
    const auto len = static_cast<int16_t>(g_insert.size());
    if (len > 0)
        PTVTXT(g_insert.c_str(), static_cast<int32_t>(g_insert.size()), len);
    else
        PTVTXT(" ", 1, int16_t{1});
    g_insert.clear();
}

VELK_EXPORT void PRF75_INI() { g_insert.clear(); }
