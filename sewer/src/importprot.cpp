// The import protocol object: lines of the keyed protocol table written to
// an 80-column protocol file, findings counted, the outcome decided at the end.
#include "kanal/importprot.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "platform/files.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/reader.h"
#include "kanal/scinfo.h"
#include "kanal/textutil.h"
#include "kanal/writer.h"
#include "screen/registry.h"
#include "velk/dates.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace meld = kanal::meld;

namespace {

// Numbers in the text tables: the protocol's line texts, the description of the protocol file, the
// two box texts with their help pages, and the words for the file's origin.
constexpr int16_t kTxtLines = 9603, kTxtDescription = 9604, kTxtErrors = 9631, kTxtProblems = 9632;
constexpr int16_t kHelpErrors = 9634, kHelpProblems = 9633;
constexpr int16_t kTxtOrigins = 9840;
constexpr size_t kWidth = 80;
// The object's memory is the screen header followed directly by the protocol's own data; data()
// relies on this layout.
constexpr int32_t kRecordSize = sizeof(screen::PozHeader) + sizeof(SC_MELD_SATZ);

SC_MELD_SATZ& data(void* record) {
    return *reinterpret_cast<SC_MELD_SATZ*>(static_cast<char*>(record) + sizeof(screen::PozHeader));
}

// Reads at most size characters and stops at a zero byte, so a blank-padded field without a
// terminator may be passed.
std::string field(const char* text, size_t size) {
    return kanal::trimmed(text, static_cast<int32_t>(size), static_cast<int32_t>(size));
}

// The file name with its extension replaced (up to the first point).
std::string with_extension(const std::string& file, const char* extension) {
    // The cut is at the first point, not the last: "A.B.KAN" with "ERR" becomes "A.ERR", and a
    // name without a point just gets the extension added.
    const size_t dot = file.find('.');
    return (dot == std::string::npos ? file : file.substr(0, dot)) + "." + extension;
}

// Each run of "#" takes the next value; the line is cut or padded to 80.
std::string filled(std::string line, std::initializer_list<std::string> values) {
    // The search goes on behind each inserted value, so a "#" inside a file or manhole name is
    // never taken for the next place.
    size_t at = 0;
    for (const std::string& v : values) {
        const size_t start = line.find('#', at);
        if (start == std::string::npos) break;
        // A run that reaches the end of the line has no following character; the minimum turns
        // npos into the line's length.
        const size_t end = std::min(line.find_first_not_of('#', start), line.size());
        std::string value = v;
        // A short value keeps the width of its run, so the text behind it stays in its column: "7"
        // in "###" becomes "7" and two blanks. A longer value pushes the rest to the right.
        if (value.size() < end - start) value.resize(end - start, ' ');
        line.replace(start, end - start, value);
        at = start + value.size();
    }
    line.resize(kWidth, ' ');
    return line;
}

// An entry with another code than the key counts as not found. The empty text has no places to
// fill, so write_line then writes 80 blanks and the values are lost.
std::string entry_text(int16_t key) {
    KAN_MELDUNG m{};
    if (MLD_LES(int16_t{0}, kTxtLines, key, &m) <= 0 || m.code != key) return std::string();
    return std::string(m.text, sizeof m.text);
}

// One protocol line; false when it could not be written whole.
bool write_line(SC_MELD_SATZ& d, int16_t key, std::initializer_list<std::string> values) {
    const std::string line = key == 0 ? std::string(kWidth, ' ') : filled(entry_text(key), values);
    // Without an open protocol file the line is dropped, but the callers go on counting, so the
    // outcome does not depend on the file.
    if (d.handle <= 0) return false;
    const int16_t h = d.handle;
    return C_LWRITE(h, line.data(), static_cast<int16_t>(line.size())) >= 0;
}

void tagged(const std::string& name, const char* tag) {
    DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), tag, static_cast<int32_t>(std::strlen(tag)), int16_t{-1});
}

std::string number(int32_t n) { return std::to_string(n); }

std::string quoted(const char* name) { return "\"" + field(name, 18) + "\""; }

// Opens the protocol for one import and writes its heading. The file name is kept in the record
// because finish() derives the protocol's name from it again.
void start(SC_MELD_SATZ& d, const char* file, int16_t origin) {
    kanal::put_text(d.file, sizeof d.file, kanal::trimmed(file, 13, 13));
    char word[10];
    int16_t length = 0;
    std::memset(word, ' ', sizeof word);
    // The origin selects entry 111 to 114; a value outside 1 to 4 is drawn to the nearer end, so 0
    // reads 111 and 9 reads 114.
    SC_KONST(int16_t{0}, kTxtOrigins, static_cast<int16_t>(110 + std::clamp<int16_t>(origin, 1, 4)), int16_t{10}, word,
             sizeof word, length);
    std::string name(word, static_cast<size_t>(std::clamp<int16_t>(length, 0, 10)));
    if (name.rfind("ISYBAU", 0) == 0) name = "ISYBAU";
    kanal::put_text(d.origin, sizeof d.origin, name);
    std::string protocol = kanal::protocol_name(field(d.file, sizeof d.file));
    d.handle = C_CREAT(protocol.data(), static_cast<int32_t>(protocol.size()), int16_t{0});
    if (d.handle <= 0) {
        // Zero stands for "no file" in write_line, finish and the delete message, so an error
        // status must not stay in the handle.
        d.handle = 0;
        tagged("SC_MELD", "CREAT");
        return;
    }
    char date[8];
    DATUM(date, sizeof date);
    write_line(d, 1001, {name, field(d.file, sizeof d.file), std::string(date, sizeof date)});
    write_line(d, 0, {});
}

// The box of the run's end; the outcome it stands for.
int16_t finish(SC_MELD_SATZ& d, int16_t& outcome) {
    const std::string file = field(d.file, sizeof d.file);
    const std::string protocol = kanal::protocol_name(file);
    // The format flag counts by itself, because the messages that clear it raise neither counter.
    const bool finding = d.errors > 0 || d.warnings > 0 || d.format_ok == 0;
    if (finding) {
        write_line(d, 0, {});
        if (d.errors > 0) write_line(d, 1004, {number(d.errors)});
        if (d.warnings > 0) write_line(d, d.warnings == 1 ? int16_t{1005} : int16_t{1008}, {number(d.warnings)});
    }
    const int16_t h = d.handle;
    if (h > 0 && C_CLOSE(h) != 0) tagged("SC_MELD", "CLOSE");
    d.handle = 0;
    if (!finding) {
        std::string p = protocol;
        // A protocol without findings: one that stays holds nothing wrong.
        (void)C_UNLINK(p.data(), static_cast<int32_t>(p.size()));
        // The outcome is left untouched here, so SC_MELD does not write to the caller's variable
        // either; the caller has to preset it.
        return 0;
    }
    std::string description(40, ' ');
    int16_t length = 0;
    PTZEIL(kTxtDescription, description.data(), 40, int16_t{40}, length);
    description.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, 40)));
    // The description is a convenience of the index; the protocol is whole.
    (void)INFOTWR(int16_t{0}, protocol.data(), static_cast<int32_t>(protocol.size()), description.data(),
                  static_cast<int32_t>(description.size()));
    // A faulty run's KAN file is dropped by the writer, which wrote it under
    // a name of its own; the network's previous file stays.
    const bool problems = d.errors == 0 && d.warnings > 0;
    // The box's "Info F2" shows the protocol.
    const PozHandler viewer_handler = INFO_FLUT;
    int16_t viewer = POZ_NEU(int16_t{0}, viewer_handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (viewer <= 0) {
        tagged("SC_MELD", "POZ_NEU");
        // Without a viewer object the box is still shown, only with no protocol behind it.
        viewer = 0;
    } else {
        char name[14];
        kanal::put_text(name, sizeof name, protocol);
        int16_t mode = 1;
        POZ_CALL(int16_t{100}, viewer, name, &mode);
    }
    // Loads the text into the buffer and fills in the file name; both must come before show(),
    // whose text number -1 takes what the buffer holds.
    PTV_EIN(problems ? kTxtProblems : kTxtErrors);
    PTVTXT(file.data(), static_cast<int32_t>(file.size()), static_cast<int16_t>(file.size()));
    kanal::show(problems ? int16_t{1} : velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1},
                problems ? kHelpProblems : kHelpErrors, viewer);
    // The viewer belongs to the box, so it is deleted only after show() has returned.
    if (viewer > 0) POZ_LOE(viewer);
    outcome = problems ? int16_t{2} : int16_t{1};
    return outcome;
}

}  // namespace

namespace kanal {
std::string protocol_name(const std::string& file) { return with_extension(file, "ERR"); }
}  // namespace kanal

// Entry point for the object's messages. The meaning of a and b depends on the message: mostly
// line numbers are 32-bit, counts and packed columns 16-bit, names fixed-length text.
int32_t SC_MELD(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is looked at, since the size is needed to make one.
    if (message == screen::kPozMsgSize) return kRecordSize;
    if (record == nullptr) return 0;
    SC_MELD_SATZ& d = data(record);
    const auto i16 = [](void* p) { return p == nullptr ? int16_t{0} : *static_cast<int16_t*>(p); };
    const auto i32 = [](void* p) { return p == nullptr ? int32_t{0} : *static_cast<int32_t*>(p); };
    const auto text = [](void* p, size_t n) {
        return p == nullptr
                   ? std::string()
                   : kanal::trimmed(static_cast<const char*>(p), static_cast<int32_t>(n), static_cast<int32_t>(n));
    };
    const std::string file = field(d.file, sizeof d.file);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(&d, 0, sizeof d);
            kanal::put_text(d.name, sizeof d.name, "SC_MELD");
            d.name[7] = '\0';
            std::memset(d.file, ' ', sizeof d.file);
            std::memset(d.eyfile, ' ', sizeof d.eyfile);
            std::memset(d.pipe, ' ', sizeof d.pipe);
            std::memset(d.first, ' ', sizeof d.first);
            std::memset(d.second, ' ', sizeof d.second);
            std::memset(d.origin, ' ', sizeof d.origin);
            // Must start as 1: after the zero fill, a run without findings would otherwise end as
            // one with a bad format.
            d.format_ok = 1;
            return 0;
        case meld::kStart:
            if (a != nullptr) start(d, static_cast<const char*>(a), i16(b));
            return 0;
        case meld::kNetwork: d.network = i16(a); return 0;
        // Writes nothing yet; the name is kept for the line of a following renaming message.
        case meld::kFirstManhole: kanal::put_text(d.first, sizeof d.first, text(a, 18)); return 0;
        case meld::kRenamedManhole:
            kanal::put_text(d.second, sizeof d.second, text(a, 18));
            // The old-style import sends the name before and after PKTSYNTA packs it, so "a 12" is
            // listed together with "A12".
            write_line(d, 1007, {quoted(d.first), quoted(d.second)});
            ++d.warnings;
            return 0;
        case meld::kLineError:
            d.line = i32(a);
            write_line(d, 1009, {number(d.line), file});
            ++d.errors;
            return 0;
        case meld::kMissingManhole: {
            char name[18];
            // quoted() reads up to 18 characters, so the name is first brought to a full
            // blank-padded field.
            kanal::put_text(name, sizeof name, text(a, 18));
            write_line(d, 1006, {quoted(name)});
            ++d.warnings;
            return 0;
        }
        case meld::kBadRecordNumber:
            d.line = i32(a);
            write_line(d, 1010, {number(i16(b)), number(d.line)});
            ++d.errors;
            return 0;
        case meld::kBadFormatMark:
            d.line = i32(a);
            write_line(d, 1012, {number(d.line)});
            ++d.errors;
            return 0;
        case meld::kBadFormat:
            write_line(d, 1013, {});
            d.format_ok = 0;
            return 0;
        case meld::kFieldError:
        case meld::kFieldWarning: {
            d.line = i32(a);
            // The low 9 bits hold the first column, the 7 above them the distance to the last.
            // Columns 25 to 34 come as 9 * 512 + 25 = 4633, which gives 25 and 25 + 9 = 34. The
            // unsigned type keeps a distance of 64 or more from turning negative in the shift.
            const uint16_t packed = static_cast<uint16_t>(i16(b));
            const int first = packed & 511, last = first + (packed >> 9);
            const bool ok = write_line(d, message == meld::kFieldError ? int16_t{1002} : int16_t{1003},
                                       {file, number(d.line), number(first), number(last)});
            if (message == meld::kFieldError) {
                // A lost line is reported, yet the error below is still counted, so the run cannot
                // end as one without findings.
                if (!ok) tagged("SC_MELD", "1010");
                ++d.errors;
            } else {
                ++d.warnings;
            }
            return 0;
        }
        case meld::kIsybauNew:
            // No counter is raised; the cleared flag alone makes finish() keep the protocol and
            // show the box.
            d.format_ok = 0;
            if (!write_line(d, 1014, {file})) tagged("SC_MELD", "1016_1");
            if (!write_line(d, 1015, {with_extension(file, "EY")})) tagged("SC_MELD", "1016_2");
            return 0;
        case meld::kNoEyFile:
            if (!write_line(d, 1016, {with_extension(file, "EY")})) tagged("SC_MELD", "1017_1");
            ++d.warnings;
            return 0;
        case meld::kNotIsybauK:
            d.format_ok = 0;
            write_line(d, 1017, {file});
            return 0;
        case meld::kNotIsybauEy:
            write_line(d, 1018, {with_extension(file, "EY")});
            write_line(d, 1019, {});
            ++d.warnings;
            return 0;
        case meld::kEnd: {
            int16_t outcome = 0;
            if (finish(d, outcome) != 0 && a != nullptr) *static_cast<int16_t*>(a) = outcome;
            return 0;
        }
        case meld::kNoHydraulics:
            kanal::put_text(d.pipe, sizeof d.pipe, text(a, 10));
            // The EY file's name comes from an earlier kEyFile message; until then it is blank.
            write_line(d, 1020, {field(d.eyfile, sizeof d.eyfile), field(d.pipe, sizeof d.pipe)});
            ++d.warnings;
            return 0;
        case meld::kEyFile: kanal::put_text(d.eyfile, sizeof d.eyfile, text(a, 13)); return 0;
        case screen::kPozMsgDeleted:
            // Deleted before the run's end (a run ended by refused memory):
            // the protocol file is closed as it stands.
            if (const int16_t h = d.handle; h > 0) (void)C_CLOSE(h);  // its lines are written; a close adds none
            // Cleared so that the handle is not closed a second time; after finish() it is already
            // 0.
            d.handle = 0;
            return 0;
        default: return 0;
    }
}

namespace {
bool g_protok_started = false;
}  // namespace

namespace kanal {
// The next K_PROTOK call then deletes the old file and begins a new one.
void protok_reset() { g_protok_started = false; }
}  // namespace kanal

// Opens and closes the file for each line, so no handle stays open between calls.
void K_PROTOK(const int16_t& number, const char* text, int32_t text_len) {
    char name[] = "KANAL.PRT";
    const int32_t name_len = sizeof name - 1;
    if (!g_protok_started) {
        // Set before the deletion, so a failing one is not tried again and later lines are not
        // removed.
        g_protok_started = true;
        // A diagnostic protocol that stays is appended to.
        (void)C_UNLINK(name, name_len);
    }
    std::string line;
    // The line is built before the file is opened, so refused memory leaves no handle behind.
    try {
        line =
            "K_PROTOK: " + kanal::integer(number, 4) + kanal::trimmed(text, std::clamp<int32_t>(text_len, 0, 100), 100);
    } catch (const std::bad_alloc&) {
        return;  // a diagnostic line without memory for it is left out whole
    }
    int16_t h =
        FILEXI(name, name_len) != 0 ? C_OPEN(name, name_len, int16_t{0x41}) : C_CREAT(name, name_len, int16_t{0});
    if (h <= 0) return;
    // A line the disk took only in part is cut off again: the file holds
    // whole lines, and the next line does not run on from a piece.
    const int32_t end = C_LSEEK(h, int32_t{0}, int16_t{2});
    // The file is cut only if the seek really returned to the old end; at another position the cut
    // could remove whole lines. With no known end nothing is written at all.
    if (end >= 0 && C_LWRITE(h, line.data(), static_cast<int16_t>(line.size())) != 0 &&
        plat::file_seek(h, end, 0) == end)
        (void)plat::file_truncate(h);
    (void)C_CLOSE(h);  // a diagnostic line; no data of the user's depends on it
}
