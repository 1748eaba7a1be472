// Protocol files: classified messages of a long operation, written at once
// or collected per key, with a result window over the class counts.
#include "sitelib/protocol.h"

#include <algorithm>
#include <new>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/fnames.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/movewin.h"
#include "velk/abi.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "vlklst/vlklst.h"

namespace sitelib {
namespace {

constexpr int16_t kTxtContains = 4454, kTxtDefaultTitle = 4455, kTxtClassLine = 4456, kTxtButtons = 4457;
constexpr int16_t kTxtOthers = 4458, kTxtSaveMask = 4459, kTxtClasses = 4460, kTxtComment = 4461;
constexpr int16_t kTxtDescription = 4462, kTxtProgram = 4463, kTxtDate = 4464, kTxtTitle = 4465;
constexpr int16_t kTxtProject = 4466, kTxtUser = 4467, kTxtTime = 4468, kTxtColumns = 4469;
constexpr int16_t kTxtNothing = 4470, kTxtPrintHead = 4472;
constexpr int16_t kTxtNotSaved = 24250, kTxtNotWritten = 24251, kTxtNotPrinted = 24252;

constexpr int16_t kMsgOpen = 10000, kMsgAtOnce = 10002, kMsgCollect = 10004, kMsgFlush = 10006;
constexpr int16_t kMsgHead = 10007, kMsgWindow = 10008;

constexpr int32_t kClassEntry = 43;
constexpr int kMaxClasses = 200;
constexpr int32_t kFixedRecord = 12;
constexpr int32_t kTextColumn = 24;  // columns before the message text
constexpr int32_t kBufferSize = 5120;

#pragma pack(push, 2)
// The data block PROT_AUF hands to the object.
struct OpenData {
    int16_t mode;
    char target[14];
    int16_t key_length;
    int32_t compare;
    int16_t extra_classes;
    char title[40];
};
struct MessageData {
    int16_t number;
    int16_t kind;
    int32_t value;
};
#pragma pack(pop)

struct Protocol {
    int16_t mode = 0;
    std::string file;  // bare name of the file in use
    std::string target;
    int16_t unit = -1;
    int16_t store = 0;
    int16_t messages = 0;
    int16_t classes = 0;
    int16_t extra_classes = 0;
    int16_t head_lines = 0;
    std::string title;
    int32_t next_text = 0;
    StbCompare compare = nullptr;
    int16_t key_length = 0;
    // The file could not be written whole, or not saved as chosen; told:
    // the user has read so.
    bool failed = false, told = false;
    bool keyed() const { return key_length > 0 && compare != nullptr; }
    int32_t record_size() const { return keyed() ? kFixedRecord + key_length : 13; }
};

// The protocols by their handles: the registry record stays small, and the
// tables and sets the handler makes never move the data it works on.
std::map<int16_t, Protocol>& protocols() {
    static std::map<int16_t, Protocol> p;
    return p;
}
Protocol* find(int16_t handle) {
    auto it = protocols().find(handle);
    return it == protocols().end() ? nullptr : &it->second;
}

std::string text_of(int16_t n) {
    char buf[kBufferSize];
    int16_t length = 0;
    PTLESB(n, buf, length, int16_t{kBufferSize});
    return std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0)));
}
std::string first_line(const std::string& s) { return s.substr(0, s.find('\0')); }

// Visible characters only: a 14 hides itself and the byte after it, a 15 itself.
std::string visible(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 14) {
            ++i;
            continue;
        }
        if (c == 15) continue;
        out.push_back(line[i]);
    }
    return out;
}

int16_t write_line(const Protocol& p, const std::string& line) {
    if (p.unit < 0) return 0;
    const std::string t = velk::trimmed_padding(line);
    return rt::write(p.unit, "(A)", {rt::arg(t.data(), static_cast<int32_t>(t.size()))}) == rt::kOk ? 0 : -1;
}

struct ClassEntry {
    int16_t number;
    char letter;
    std::string label;
};
std::vector<ClassEntry> class_table(const Protocol& p) {
    std::vector<ClassEntry> out;
    for (const int16_t text : {kTxtClasses, p.extra_classes}) {
        if (text <= 0) continue;
        const std::string raw = text_of(text);
        for (size_t at = 0; at + kClassEntry <= raw.size() && out.size() < kMaxClasses; at += kClassEntry) {
            const auto* e = reinterpret_cast<const uint8_t*>(raw.data() + at);
            out.push_back({velk::get_i16(e), raw[at + 2], velk::trimmed_padding(raw.substr(at + 3, 40))});
        }
    }
    return out;
}
const ClassEntry* class_of(const std::vector<ClassEntry>& table, int16_t kind) {
    for (const ClassEntry& c : table)
        if (c.number == kind) return &c;
    return nullptr;
}

// A count raised (or lowered) in the record's 16 bits: it stops at 32767
// rather than wrap to a negative count that the window would not show.
int16_t counted(int16_t before, int32_t by) {
    return static_cast<int16_t>(std::clamp<int32_t>(int32_t{before} + by, 0, 32767));
}

// Adds to the count of a class.
int16_t count_class(Protocol& p, int16_t kind, int16_t count) {
    uint8_t r[6] = {};
    velk::put_le16(r, static_cast<uint16_t>(kind));
    const int16_t at = STB_SUCH(p.classes, velk::to_addr(r));
    if (at < 0) return -1;
    if (at > 0) {
        if (STB_LES(p.classes, at, velk::to_addr(r)) < 0) return -1;
        velk::put_le16(r + 2, static_cast<uint16_t>(counted(velk::get_i16(r + 2), count)));
        return STB_SHR(p.classes, at, velk::to_addr(r)) < 0 ? int16_t{-1} : int16_t{0};
    }
    velk::put_le16(r + 2, static_cast<uint16_t>(counted(0, count)));
    return STB_SHR(p.classes, int16_t{0}, velk::to_addr(r)) < 0 ? int16_t{-1} : int16_t{0};
}

// One entry: letter, number, count and the first text line, then the
// further lines of the text from the text column.
int16_t write_entry(const Protocol& p, char letter, int16_t number, int32_t count, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t nul = text.find('\0', start);
        lines.push_back(visible(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start)));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    while (lines.size() > 1 && velk::trimmed_padding(lines.back()).empty()) lines.pop_back();
    char prefix[kTextColumn + 1];
    std::memset(prefix, ' ', sizeof prefix);
    prefix[0] = letter;
    char digits[16];
    if (number > 0) {
        std::snprintf(digits, sizeof digits, "%5d", number);
        std::memcpy(prefix + 7, digits, 5);
    }
    if (count > 0) {
        std::snprintf(digits, sizeof digits, "%8d", static_cast<int>(std::min<int32_t>(count, 99999999)));
        std::memcpy(prefix + 12, digits, 8);
    }
    int16_t rc = write_line(p, std::string(prefix, kTextColumn) + lines[0]);
    for (size_t i = 1; i < lines.size() && rc == 0; ++i) rc = write_line(p, std::string(kTextColumn, ' ') + lines[i]);
    return rc;
}

std::string head_line(int16_t label, const std::string& value) {
    return first_line(text_of(label)) + " \" " + velk::trimmed_padding(value) + " \"";
}

int16_t write_head(Protocol& p) {
    char program[8], project[8], user[8], date[8], time[8];
    PRGVER(program, sizeof program, int16_t{2});
    PRGVER(project, sizeof project, int16_t{4});
    PRGVER(user, sizeof user, int16_t{3});
    DATUMI(date, sizeof date, int16_t{0});
    ZEITI(time, sizeof time, int16_t{-1});
    std::vector<std::string> lines;
    lines.push_back(head_line(kTxtProgram, std::string(program, 8)));
    const std::string title = velk::trimmed_padding(p.title.substr(0, p.title.find('\0')));
    if (!title.empty()) lines.push_back(head_line(kTxtTitle, title));
    lines.push_back(head_line(kTxtDate, std::string(date, 8)));
    lines.push_back(head_line(kTxtTime, std::string(time, 8)));
    lines.push_back(head_line(kTxtProject, std::string(project, 8)));
    lines.push_back(head_line(kTxtUser, std::string(user, 8)));
    lines.push_back(std::string(50, '-'));
    lines.push_back(first_line(text_of(kTxtColumns)));
    lines.push_back(" ");
    for (const std::string& l : lines)
        if (p.unit >= 0 && rt::write(p.unit, "(A)", {rt::arg(l.data(), static_cast<int32_t>(l.size()))}) != rt::kOk)
            return -1;
    p.head_lines = static_cast<int16_t>(lines.size());
    return 0;
}

// Opens the file: appended to (every line read first) or made anew.
int16_t open_file(Protocol& p, int16_t mode) {
    plat::FileInfo info;
    const bool append = (mode & 1) != 0 && plat::file_info(p.file, info) == 0;
    const int16_t flags = append ? int16_t{0} : int16_t{8};
    p.unit = ISOPEN(flags, p.file.data(), static_cast<int32_t>(p.file.size()), static_cast<int16_t>(append ? 2 : 1));
    if (p.unit < 0) return -1;
    if (append) {
        char skip[1];
        int32_t st = rt::kOk;
        while ((st = rt::read(p.unit, "(A)", {rt::arg(skip, 1)})) == rt::kOk) {}
        if (st != rt::kEof) {
            // Not at its end (memory refused, a read error): a line written
            // here would cut the protocol behind it.
            (void)ISCLOSE(p.unit);  // opened for appending, nothing written yet
            p.unit = -1;
            return -1;
        }
    } else {
        const std::string description = velk::trimmed_padding(first_line(text_of(kTxtDescription)));
        // A label: the protocol itself is written and answered.
        (void)INFOTWR(int16_t{0}, p.file.data(), static_cast<int32_t>(p.file.size()), description.data(),
                      static_cast<int32_t>(description.size()));
    }
    if ((mode & 256) == 0) return write_head(p);
    return 0;
}

// False when the file could not be written whole: the lines still held
// for the unit are written first, so a full disk is seen here, and the
// file index's close reports its own failure.
bool close_file(Protocol& p) {
    if (p.unit < 0) return true;
    const bool flushed = rt::flush(p.unit) == rt::kOk;
    const bool closed = ISCLOSE(p.unit) >= 0;
    p.unit = -1;
    if (!flushed || !closed) p.failed = true;
    return flushed && closed;
}

int16_t open(Protocol& p, const OpenData& d) {
    p.mode = d.mode;
    p.target = velk::field_string(d.target, sizeof d.target);
    p.key_length = d.key_length;
    p.compare = reinterpret_cast<StbCompare>(static_cast<uintptr_t>(static_cast<uint32_t>(d.compare)));
    p.extra_classes = d.extra_classes;
    p.title.assign(d.title, sizeof d.title);
    if (open_file(p, d.mode) != 0) return -1;
    const char none[1] = {'\0'};
    const int16_t memory = 0, unsigned_key = 1, two = 2, at_start = 0, no_appendix = 0;
    const auto record = static_cast<int16_t>(p.record_size());
    if (p.keyed()) {
        const int16_t bytes = 2, offset = kFixedRecord;
        p.messages = STB_NEU(memory, none, 0, record, bytes, p.key_length, offset, no_appendix);
        if (p.messages > 0 && STB_XUP(p.messages, p.compare) < 0) return -1;
    } else {
        p.messages = STB_NEU(memory, none, 0, record, unsigned_key, two, at_start, no_appendix);
    }
    if (p.messages <= 0) return -1;
    p.classes = STB_NEU(memory, none, 0, int16_t{6}, unsigned_key, two, at_start, no_appendix);
    if (p.classes <= 0) return -1;
    p.store = BLKDAUF(int16_t{0}, " ", 1);
    if (p.store <= 0) return -1;
    return 0;
}

std::string buffer_text() {
    std::vector<char> buf(kBufferSize, '\0');
    const int16_t length = std::clamp<int16_t>(PTV_LENG(int16_t{0}), 0, kBufferSize);
    PTVKOP(int16_t{1}, buf.data(), kBufferSize, length);
    return std::string(buf.data(), static_cast<size_t>(length));
}

// Counts the class and writes the entry; an entry that could not be
// written takes its count back (the count is raised first, as a refused
// count writes nothing).
int16_t counted_entry(Protocol& p, const ClassEntry* c, int16_t kind, int16_t number, int32_t count,
                      int16_t class_count, const std::string& text) {
    if (count_class(p, kind, class_count) != 0) return -1;
    if (write_entry(p, c != nullptr ? c->letter : '?', number, count, text) == 0) return 0;
    // Already failing: a count that cannot be taken back stays too high.
    (void)count_class(p, kind, static_cast<int16_t>(-class_count));
    return -1;
}

// Writes the collected messages in key order, each entry out to the file
// before the next. A flush that fails half way drops the messages it wrote
// from the collection, so the next one goes on with the rest and writes
// none twice.
int16_t flush(Protocol& p) {
    const int16_t n = STB_INFO(p.messages, int16_t{7});
    if (n <= 0) return 0;
    const std::vector<ClassEntry> table = class_table(p);
    std::vector<uint8_t> r(static_cast<size_t>(p.record_size()));
    int16_t rc = 0, written = 0;
    for (int16_t i = 1; i <= n; ++i) {
        if (STB_LES(p.messages, i, velk::to_addr(r.data())) < 0) {
            rc = -1;
            break;
        }
        const int16_t number = velk::get_i16(r.data()), kind = velk::get_i16(r.data() + 2);
        const int16_t count = velk::get_i16(r.data() + 4);
        const int32_t at = static_cast<int32_t>(velk::get_le32(r.data() + 6));
        const int16_t length = velk::get_i16(r.data() + 10);
        std::string text(static_cast<size_t>(std::max<int16_t>(length, 0)), '\0');
        if (length > 0 && BLK_DLES(p.store, at, velk::to_addr(text.data()), length) != length) {
            rc = -1;
            break;
        }
        if (counted_entry(p, class_of(table, kind), kind, number, count, count, text) != 0) {
            rc = -1;
            break;
        }
        // On the disk now: a later failure cannot take this entry with it
        // (a write that fails drops what the unit still holds).
        if (p.unit >= 0 && rt::flush(p.unit) != rt::kOk) {
            rc = -1;
            break;
        }
        ++written;
    }
    if (rc != 0) {
        // The first records are the ones written; their texts stay in the
        // store, where the others' positions point.
        for (int16_t k = 0; k < written; ++k)
            if (STB_LOE(p.messages, int16_t{1}) < 0) break;
        return rc;
    }
    // An in-memory table: nothing to lose.
    (void)STB_ZU(int16_t{9}, p.messages);
    int32_t zero = 0;
    BLK_DENDE(int16_t{1}, p.store, zero);
    p.next_text = 0;
    return 0;
}

int16_t at_once(Protocol& p, const MessageData& m) {
    if (flush(p) != 0) return -1;
    const std::vector<ClassEntry> table = class_table(p);
    return counted_entry(p, class_of(table, m.kind), m.kind, m.number, 0, int16_t{1}, buffer_text());
}

int16_t collect(Protocol& p, const MessageData& m) {
    std::vector<uint8_t> r(static_cast<size_t>(p.record_size()), 0);
    velk::put_le16(r.data(), static_cast<uint16_t>(m.number));
    velk::put_le16(r.data() + 2, static_cast<uint16_t>(m.kind));
    velk::addr32_t key = velk::to_addr(r.data());
    if (p.keyed()) {
        if (m.value == 0) return -1;
        std::memcpy(r.data() + kFixedRecord, velk::from_addr<const uint8_t>(static_cast<velk::addr32_t>(m.value)),
                    static_cast<size_t>(p.key_length));
        key = velk::to_addr(r.data() + kFixedRecord);
    }
    const int16_t at = STB_SUCH(p.messages, key);
    if (at < 0) return -1;
    if (at > 0) {
        if (STB_LES(p.messages, at, velk::to_addr(r.data())) < 0) return -1;
        velk::put_le16(r.data() + 4, static_cast<uint16_t>(counted(velk::get_i16(r.data() + 4), 1)));
        return STB_SHR(p.messages, at, velk::to_addr(r.data())) < 0 ? int16_t{-1} : int16_t{0};
    }
    const std::string text = buffer_text();
    const auto length = static_cast<int16_t>(text.size());
    if (length > 0 && BLK_DSHR(p.store, p.next_text, velk::to_addr(text.data()), length) != length) return -1;
    velk::put_le16(r.data() + 4, 1);
    velk::put_le32(r.data() + 6, static_cast<uint32_t>(p.next_text));
    velk::put_le16(r.data() + 10, static_cast<uint16_t>(length));
    if (STB_SHR(p.messages, int16_t{0}, velk::to_addr(r.data())) < 0) return -1;
    p.next_text += length;
    return 0;
}

// ---- result window ----------------------------------------------------

int16_t class_count(const Protocol& p, int16_t kind) {
    uint8_t r[6] = {};
    velk::put_le16(r, static_cast<uint16_t>(kind));
    const int16_t at = STB_SUCH(p.classes, velk::to_addr(r));
    if (at <= 0 || STB_LES(p.classes, at, velk::to_addr(r)) < 0) return -1;
    return velk::get_i16(r + 2);
}

void show(int16_t row, int16_t column, int16_t colour, const std::string& text) {
    BTEXTF(row, column, colour, text.data(), static_cast<int32_t>(text.size()));
}

std::string counted_line(int16_t text, int32_t count, const std::string& label) {
    PTV_EIN(text);
    PTVI4(count);
    if (!label.empty()) PTVTXT(label.data(), static_cast<int32_t>(label.size()), static_cast<int16_t>(label.size()));
    return first_line(buffer_text());
}

// The name chosen in the save mask, starting from the protocol's proposed
// name, with its description: 0 chosen, 1 not.
int16_t ask_name(const Protocol& p, std::string& name, std::string& described) {
    static int16_t x = 1000, y = 1000;
    char file[14], description[40];
    velk::set_field(file, sizeof file, p.target);
    velk::set_field(description, sizeof description, velk::trimmed_padding(first_line(text_of(kTxtDescription))));
    const uint16_t flags =
        velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable | velk::mask::kStandardButtons;
    const int16_t mask = MSK_NEU(flags, kTxtSaveMask, x, y, int32_t{0});
    if (mask < 0) return 1;
    const int16_t kind = 51, one = 1;
    const int16_t field = DIS_DATNAM(kind, velk::to_addr(file), velk::to_addr(description), 0, one);
    int16_t result = velk::mask::kCancelled, key = 27;
    if (field > 0) {
        const int16_t name_and_description = 2;
        MSK_FELD(name_and_description, field, one, mask);
        result = MSK_BEARB(int16_t{0}, mask, key);
        int16_t ax = 0, ay = 0, rx = 0, ry = 0;
        if (ABSCUR(int16_t{3}, ax, ay, rx, ry) >= 0) {
            x = ax;
            y = ay;
        }
    }
    MSK_LOE(mask);
    if (!velk::mask::accepted(result) || key == 27) return 1;
    name = velk::trimmed_padding(velk::field_string(file, sizeof file));
    described.assign(description, sizeof description);
    return name.empty() ? int16_t{1} : int16_t{0};
}

void print(const Protocol& p) {
    bool failed = false;
    const int16_t unit = ISOPEN(int16_t{0}, p.file.data(), static_cast<int32_t>(p.file.size()), int16_t{0});
    if (unit < 0) return;
    if (DINI(int16_t{0}) == 0 && DWOHIN(int16_t{5}, int16_t{10}) != -1) {
        const int16_t target = DR_DRUINFO(int16_t{2}, int16_t{0}), font = DR_DRUINFO(int16_t{3}, int16_t{0});
        int32_t width = target == 0 ? 1024 : DR_SEITINFO(int16_t{1}, target, font);
        if (width < kTextColumn + 1) width = 1024;
        std::vector<char> line(1024);
        for (int32_t n = 1;; ++n) {
            std::memset(line.data(), ' ', line.size());
            const int32_t read = rt::read(unit, "(A)", {rt::arg(line.data(), 1024)});
            if (read == rt::kEof) break;
            if (read != rt::kOk) {
                // A read error or refused memory: the print is short, and
                // the user is told so rather than left to take it as whole.
                failed = true;
                break;
            }
            if (n >= p.head_lines - 2 && n <= p.head_lines && p.head_lines > 0) continue;
            if (n == p.head_lines + 1) {
                DTABEIN(int16_t{0}, kTxtPrintHead);
                DTABK();
            }
            const std::string text = velk::trimmed_padding(std::string(line.data(), line.size()));
            if (text.empty()) continue;
            std::string rest = text;
            bool first = true;
            while (!rest.empty()) {
                const size_t take = static_cast<size_t>(first ? width : width - kTextColumn);
                std::string piece = (first ? std::string() : std::string(kTextColumn, ' ')) + rest.substr(0, take);
                rest = rest.size() > take ? rest.substr(take) : std::string();
                DR_ZBUFF(int16_t{0}, piece.data(), static_cast<int32_t>(piece.size()),
                         static_cast<int16_t>(piece.size()));
                first = false;
            }
        }
    }
    DENDE();
    ISCLOSE(unit);
    if (failed)
        FEHLER(kTxtNotPrinted, p.file.data(), static_cast<int32_t>(p.file.size()), static_cast<int16_t>(p.file.size()));
}

int16_t window(Protocol& p, int16_t mark_save) {
    const std::vector<ClassEntry> table = class_table(p);
    const int16_t fatal = class_count(p, kProtFatal), errors = class_count(p, kProtError);
    const int16_t warnings = class_count(p, kProtWarning);
    int32_t others = 0;
    const int16_t n = STB_INFO(p.classes, int16_t{7});
    uint8_t r[6];
    for (int32_t i = 1; i <= n; ++i) {
        if (STB_LES(p.classes, i, velk::to_addr(r)) < 0) continue;
        const int16_t kind = velk::get_i16(r);
        if (kind != kProtFatal && kind != kProtError && kind != kProtWarning) others += velk::get_i16(r + 2);
    }
    const auto lines = static_cast<int16_t>((fatal >= 0) + (errors >= 0) + (warnings >= 0) + (others > 0));
    const int16_t colour = (fatal >= 0 || errors >= 0) ? 9 : warnings >= 0 ? 10 : 12;
    const int16_t previous = BFENAKT(int16_t{0}, int16_t{0});
    if (SWIND(int16_t{1000}, int16_t{1000}, static_cast<int16_t>(lines + 6), int16_t{62}, colour, int16_t{1}) <= 0)
        return 0;
    const std::string title = velk::trimmed_padding(p.title.substr(0, p.title.find('\0')));
    if (!title.empty()) show(0, 1, colour, title);
    TASTEB(int16_t{0}, int16_t{3}, int16_t{20});
    std::string buttons = text_of(kTxtButtons);
    buttons.resize(buttons.size() / screen::kButtonEntrySize * screen::kButtonEntrySize);
    int16_t count = static_cast<int16_t>(buttons.size() / screen::kButtonEntrySize);
    auto* e = reinterpret_cast<uint8_t*>(buttons.data());
    for (int16_t i = 0; i < count; ++i) velk::put_le16(e + i * screen::kButtonEntrySize + 2, uint16_t(lines + 4));
    if (n <= 0) {
        count = std::min<int16_t>(count, 1);
        if (count == 1) velk::put_le16(e + 4, 28);
        show(2, 1, colour, velk::trimmed_padding(first_line(text_of(kTxtNothing))));
    } else {
        show(2, 1, colour, velk::trimmed_padding(first_line(text_of(kTxtContains))));
        int16_t row = 3;
        for (const int16_t kind : {kProtFatal, kProtError, kProtWarning}) {
            const int16_t c = class_count(p, kind);
            if (c < 0) continue;
            const ClassEntry* entry = class_of(table, kind);
            show(row++, 1, colour, counted_line(kTxtClassLine, c, entry != nullptr ? entry->label : std::string()));
        }
        if (others > 0) show(row, 1, colour, counted_line(kTxtOthers, others, std::string()));
    }
    if (count > 0) TASTDES(int16_t{0}, e, count);
    if (n > 0 && mark_save == 1) TASTMARK(int16_t{20}, int16_t{4});
    const int16_t mover = FSCH_OBJ(int16_t{3}, int16_t{0});
    bool saved = false;
    for (int guard = 0; guard < 100000; ++guard) {
        const int16_t key = INKEY(int16_t{8228});
        // A button (a click or its hot letter) gives its code negated; the
        // keys 1 to 4 themselves are Ctrl+A to Ctrl+D and choose nothing.
        if (key == 13 || key == 27 || key == -1) break;
        if (n <= 0 || key < -4 || key > -2) continue;
        const auto button = static_cast<int16_t>(-key);
        std::string chosen, described;
        if (button == 4 && ask_name(p, chosen, described) != 0) continue;
        const bool whole = close_file(p);
        if (button == 2) {
            int16_t zero = 0, row = 0, column = 0, height = 0, width = 0, result = 0;
            VELK_LIST(zero, row, column, height, width, p.file.data(), static_cast<int32_t>(p.file.size()), zero,
                      result);
        } else if (button == 3) {
            print(p);
        } else {
            std::string a = p.file, b = chosen;
            a.resize(80, ' ');
            b.resize(80, ' ');
            const bool elsewhere = CMPFN(a.data(), 80, b.data(), 80) == 0;
            // A protocol that could not be written whole replaces no file;
            // it stays under its name as far as it was written. Otherwise
            // one step: the chosen name keeps its old file until the
            // protocol stands in its place; a failure keeps both.
            if (!whole || (elsewhere && plat::file_replace(p.file, chosen) != 0)) {
                FEHLER(kTxtNotSaved, chosen.data(), static_cast<int32_t>(chosen.size()),
                       static_cast<int16_t>(chosen.size()));
                p.failed = p.told = true;
            } else {
                if (elsewhere) p.file = chosen;
                // A label: the protocol itself is written and answered.
                (void)INFOTWR(int16_t{0}, p.file.data(), static_cast<int32_t>(p.file.size()), described.data(),
                              static_cast<int32_t>(described.size()));
            }
            saved = true;
        }
        open_file(p, 257);
    }
    if (mover > 0) POZ_LOE(mover);
    TASTER();
    if (!saved) {
        close_file(p);
        // Best effort: the protocol was not saved, as told.
        (void)plat::file_delete(p.file);
    }
    RWIND();
    if (previous > 0) BFENAKT(int16_t{1}, previous);
    return 0;
}

// A new empty file of the current folder under a unique name that the
// file index takes whole (eight and three characters).
std::string new_file() {
    static uint32_t next = 0;
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.disposition = plat::Disposition::kCreateNew;
    for (int tries = 0; tries < 0x100000; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "PRT%05X.TMP", static_cast<unsigned>(next++ & 0xFFFFF));
        const int32_t h = plat::file_open(name, spec);
        if (h > 0) {
            // Opened only to test it: nothing written.
            (void)plat::file_close(h);
            return name;
        }
        if (h != -plat::kErrFileExists && h != -plat::kErrAlreadyExists) return std::string();
    }
    return std::string();
}

void release(Protocol& p) {
    close_file(p);
    // In-memory tables: nothing to lose.
    if (p.messages > 0) (void)STB_ZU(int16_t{0}, p.messages);
    if (p.classes > 0) (void)STB_ZU(int16_t{0}, p.classes);
    if (p.store > 0) (void)BLKDZU(int16_t{2}, p.store);
    p.messages = p.classes = p.store = 0;
}

int16_t send(int16_t message, int16_t handle, void* a, int16_t b) {
    if (handle <= 0 || find(handle) == nullptr) return -1;
    return static_cast<int16_t>(POZ_CALL(message, handle, a, &b));
}

// The protocol file closed for good; false, after telling the user, when
// it could not be written whole.
bool close_protocol_file(int16_t handle) {
    Protocol* p = find(handle);
    if (p == nullptr) return true;
    close_file(*p);
    if (!p->failed) return true;
    if (!p->told)
        FEHLER(kTxtNotWritten, p->file.data(), static_cast<int32_t>(p->file.size()),
               static_cast<int16_t>(p->file.size()));
    return false;
}

}  // namespace

const char* protocol_file(int16_t handle) {
    const Protocol* p = find(handle);
    return p == nullptr ? "" : p->file.c_str();
}

// Memory refused while a message runs is that message's failure (-1),
// answered here rather than by the caller's guard: an open that fails is
// deleted by PROT_AUF, whose release closes the unit.
int32_t prot_obj_hand(const int16_t& message, void* record, void* a, void* b) try {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    const int16_t arg = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
    if (message == screen::kPozMsgCreated) {
        protocols()[handle] = Protocol{};
        return 0;
    }
    Protocol* p = find(handle);
    if (p == nullptr) return message == screen::kPozMsgDeleted ? 0 : -1;
    switch (message) {
        case screen::kPozMsgDeleted:
            release(*p);
            protocols().erase(handle);
            return 0;
        case kMsgOpen: {
            if (a == nullptr || arg != static_cast<int16_t>(sizeof(OpenData))) return -1;
            OpenData d;
            std::memcpy(&d, a, sizeof d);
            return open(*p, d);
        }
        case kMsgAtOnce:
        case kMsgCollect: {
            if (a == nullptr) return -1;
            MessageData m;
            std::memcpy(&m, a, sizeof m);
            return message == kMsgAtOnce ? at_once(*p, m) : collect(*p, m);
        }
        case kMsgFlush: return flush(*p);
        case kMsgHead: write_head(*p); return 0;
        case kMsgWindow: return window(*p, arg);
        default: return 0;
    }
} catch (const std::bad_alloc&) {
    return -1;
}

}  // namespace sitelib

int16_t PROT_AUF(const int16_t& mode, const char* name, int32_t name_len, const int16_t& key_length,
                 const int32_t& compare, const int16_t& extra_classes, const int16_t& title) {
    // A record of the collected messages holds 12 bytes and the key.
    if (key_length < 0 || key_length > 32767 - sitelib::kFixedRecord) return -2;
    sitelib::OpenData d{};
    d.mode = mode;
    velk::set_field(d.target, sizeof d.target,
                    std::string_view(name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 14))));
    d.key_length = key_length;
    d.compare = compare;
    d.extra_classes = extra_classes;
    if (title >= 0) PTV_EIN(title > 0 ? title : sitelib::kTxtDefaultTitle);
    PTVKOP(int16_t{1}, d.title, sizeof d.title, int16_t{sizeof d.title});

    const PozHandler handler = &sitelib::prot_obj_hand;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (handle <= 0) return -2;
    const std::string file = sitelib::new_file();
    if (file.empty()) {
        POZ_LOE(handle);
        return -2;
    }
    sitelib::find(handle)->file = file;
    int16_t length = sizeof d;
    if (POZ_CALL(sitelib::kMsgOpen, handle, &d, &length) != 0) {
        POZ_LOE(handle);
        // Best effort: the protocol could not be opened, as answered.
        (void)plat::file_delete(file);
        return -2;
    }
    return handle;
}

int16_t PROT_SHR(const int16_t& mode, const int16_t& handle, const int16_t& number, const int16_t& kind,
                 const int16_t& text, const char* insert, int32_t insert_len, const int16_t& insert_length,
                 const int32_t& value) {
    if (text > 0)
        PTV_EIN(text);
    else if (text == 0 && kind == sitelib::kProtComment)
        PTV_EIN(sitelib::kTxtComment);
    if (insert != nullptr && insert_len > 0 && insert[0] != '\0') {
        int16_t n = insert_length;
        if (n <= 0 || n > insert_len) {
            const void* nul = std::memchr(insert, '\0', static_cast<size_t>(insert_len));
            n = static_cast<int16_t>(nul == nullptr ? insert_len : static_cast<const char*>(nul) - insert);
        }
        PTVTXT(insert, insert_len, n);
    }
    sitelib::MessageData m{number, kind, value};
    const int16_t rc = sitelib::send(mode == 0 ? sitelib::kMsgAtOnce : sitelib::kMsgCollect, handle, &m, 8);
    return rc == 0 ? int16_t{0} : int16_t{-1};
}

int16_t PROT_ALL(const int16_t& mode, const int16_t& handle) {
    const int16_t rc = sitelib::send(sitelib::kMsgFlush, handle, nullptr, 0);
    if (mode == 1) sitelib::send(sitelib::kMsgWindow, handle, nullptr, 1);
    // A protocol its window could not save as chosen is no success.
    const sitelib::Protocol* p = sitelib::find(handle);
    return p != nullptr && p->failed ? int16_t{-1} : rc;
}

int16_t PROT_ZU(const int16_t& mode, const int16_t& handle) {
    const int16_t rc = sitelib::send(sitelib::kMsgFlush, handle, nullptr, 0);
    if (mode == 1) sitelib::send(sitelib::kMsgWindow, handle, nullptr, 0);
    // The file is closed here, where its failure can still be answered.
    const bool closed = sitelib::close_protocol_file(handle);
    if (handle > 0 && sitelib::find(handle) != nullptr) POZ_LOE(handle);
    return closed ? rc : int16_t{-1};
}
