// The representation sources and the lookup tables of the plot
// representation. A plot representation file is a keyword file; the lines
// that give macro lines, hatches and point symbols for a range of codes
// are read into LINTAB.TAB (48-byte records) and PKTTAB.TAB (18-byte
// records), other keyword lines are passed over. Included files form a
// stack of at most 20 levels; a file already on the stack is not read again.
#include "sitelib/plotrep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "recedit/linestore.h"
#include "runtime/text.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/messages.h"
#include "sitelib/attributes.h"
#include "sitelib/present_services.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/symtab.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace sitelib::present {
namespace {

// One word holds the bits of both sources: the code source uses the low byte, the plot source the
// bits from 256 up. Element bits can stay set while their source is off, so switching a source
// back on finds the same choice.
constexpr int16_t kFlagCode = 1, kFlagCodeSymbols = 2, kFlagCodeMacro = 4, kFlagCodeHatch = 8, kFlagCodeColour = 16;
constexpr int16_t kFlagPlot = 256, kFlagPlotSymbols = 512, kFlagPlotMacro = 1024, kFlagPlotHatch = 2048;
constexpr char kLineFile[] = "LINTAB.TAB", kPointFile[] = "PKTTAB.TAB";
constexpr int16_t kLineRecord = 48, kPointRecord = 18;
constexpr int32_t kPlvNameLength = 24, kLineMax = 500, kWordLength = 20, kSymbolName = 8, kMacroName = 8;
constexpr int kMaxLevels = 20, kMaxReadErrors = 22;
constexpr int16_t kSymbols = 127;
constexpr int16_t kTxtPlvKeywords = 3506, kTxtAttributeKeywords = 2421, kTxtCannotOpen = 3516, kTxtReading = 3514;
constexpr int32_t kProgressWidth = 80;
constexpr int16_t kTxtMenu = 3501, kTxtPrompt = 3510;
constexpr int16_t kCodeChoose = 1, kCodeScale = 2, kCodeZoom = 10000, kCodeRedraw = 10001, kCodeBack = 9999;
constexpr int16_t kMaxKeywords = 64;
constexpr int16_t kIdMacro = 7, kIdPointSymbol = 21, kIdHatch = 25, kIdInclude = 42;
constexpr int16_t kErrMixed = 36;
constexpr float kDefaultScale = 1000.0f;

// A handle of 0 means that nothing is held. Under the plot source the handle is a lookup file
// opened here; under the code source it is borrowed from the active table and is forgotten, not
// closed.
struct Lookup {
    int16_t handle = 0;
    const char* file;
    int16_t record_length;
    int16_t data_type;  // of the code source's active table
};

// Shared by all the functions below. It is built at the first call of state(), so it does not
// depend on the order in which static objects are initialised.
struct State {
    int16_t flags = 0;
    Lookup line{0, kLineFile, kLineRecord, 1};
    Lookup point{0, kPointFile, kPointRecord, 0};
};
State& state() {
    static State s;
    return s;
}

// The plot bit is tested first and wins when both are set: flags 257 (256 + 1) give kSourcePlot.
int16_t source_of(int16_t flags) {
    if ((flags & kFlagPlot) != 0) return kSourcePlot;
    if ((flags & kFlagCode) != 0) return kSourceCode;
    return kSourceNone;
}

int16_t new_lookup(const Lookup& l) {
    return STB_NEU(int16_t{1}, l.file, static_cast<int32_t>(std::strlen(l.file)), l.record_length, int16_t{1},
                   int16_t{2}, int16_t{0}, int16_t{0});
}

// Opens the file only when no handle is held and the file exists. A failed open is stored as 0, so
// the next call tries again.
int16_t open_file(Lookup& l) {
    if (l.handle == 0 && file_exists(l.file)) {
        const int16_t h = STB_AUF(int16_t{0}, l.file, static_cast<int32_t>(std::strlen(l.file)));
        l.handle = h > 0 ? h : int16_t{0};
    }
    return l.handle;
}

// Fetches the handle once and keeps it until release_lookup or mode 4 sets it to 0. After a change
// of the active table the old handle must be dropped first, or it would go on being used.
int16_t take_active(Lookup& l) {
    if (l.handle == 0) {
        int16_t status = 0;
        l.handle = DST_STB(int16_t{0}, l.data_type, status);
    }
    return l.handle;
}

// When the close is refused the handle is kept, so the state still names the table that is open.
void close_file(Lookup& l) {
    if (l.handle > 0 && STB_ZU(int16_t{0}, l.handle) < 0) return;
    l.handle = 0;
}

// The lookup step of TDATEI and TDATPU.
int16_t lookup_step(Lookup& l, int16_t mode) {
    // The source is read at each call, so the flags must not be switched between opening a file
    // and closing it: with the code source active, modes 3 and 4 would not close the file.
    const bool code = active_source() == kSourceCode;
    switch (mode) {
        case 1:
            if (code) break;
            close_file(l);
            (void)delete_file(l.file);  // a lookup file made from the tables: made anew
            // If no table can be made, the handle stays 0 after the close above, and the table
            // writers then do nothing.
            if (const int16_t h = new_lookup(l); h > 0) l.handle = h;
            break;
        case 2:
            if (l.handle == 0) code ? take_active(l) : open_file(l);
            break;
        case 3:
            if (!code) close_file(l);
            break;
        case 4:
            if (!code) {
                close_file(l);
                (void)delete_file(l.file);  // a lookup file made from the tables: made anew
            }
            l.handle = 0;
            break;
        // Modes 5 and 6 pick the file or the active table whatever the source is; mode 2 lets the
        // source decide.
        case 5: open_file(l); break;
        case 6: take_active(l); break;
        default: break;
    }
    return l.handle;
}

// ---- records of the lookup tables ----

void new_line_record(int16_t code, std::vector<uint8_t>& r) {
    // The macro part lies at bytes 4 to 30 and the hatch part from 32 on; the flags word at 2
    // tells which part is filled. These defaults stand in the part that no keyword line has set.
    r.assign(kLineRecord, 0);
    velk::put_le16(r.data(), static_cast<uint16_t>(code));
    std::memset(r.data() + 4, ' ', kMacroName);
    velk::put_le16(r.data() + 12, 1);
    velk::put_f32(r.data() + 18, 1.0f);
    velk::put_f32(r.data() + 22, 1.0f);
    velk::put_le16(r.data() + 32, 1);
}

// Gon clockwise from north into radians counter-clockwise from the x axis.
float plot_angle(float gon) { return static_cast<float>((100.0 - gon) / (200.0 / std::numbers::pi)); }

// The existing record of the code, or a new one.
int16_t record_of(int16_t table, int16_t code, std::vector<uint8_t>& r, bool line) {
    // A row that is found but unreadable or too short is replaced by a fresh record, yet its
    // number is still returned so that the write goes to the same row. 0 means that the code has
    // no row.
    const int16_t n = find_code(table, code);
    if (n > 0 && read_record(table, n, r) == 0 && r.size() >= static_cast<size_t>(line ? kLineRecord : kPointRecord))
        return n;
    if (line) {
        new_line_record(code, r);
    } else {
        r.assign(kPointRecord, 0);
        velk::put_le16(r.data(), static_cast<uint16_t>(code));
    }
    return n > 0 ? n : int16_t{0};
}

// Mode 1 fills the macro part, any other mode the hatch part. The row is read, changed and written
// back, so a macro line and a hatch line for the same code end up in one record, and a later line
// of the same kind replaces the earlier one.
void line_table_write(int16_t mode, int16_t code, const RepresentationParameters& p) {
    const int16_t table = state().line.handle;
    if (table <= 0) return;
    std::vector<uint8_t> r;
    const int16_t n = record_of(table, code, r, true);
    uint8_t* e = r.data();
    // Starting from the stored flags keeps the other part valid: a row with flag 1 that gets a
    // hatch ends with 3.
    int16_t flags = velk::get_i16(e + 2);
    if (mode == 1) {
        flags |= 1;
        std::memcpy(e + 4, p.macro, kMacroName);
        velk::put_le16(e + 12, static_cast<uint16_t>(p.pen));
        velk::put_le16(e + 14, static_cast<uint16_t>(p.line_kind));
        velk::put_le16(e + 16, static_cast<uint16_t>(p.value_f));
        velk::put_f32(e + 18, p.height);
        velk::put_f32(e + 22, p.spacing);
        velk::put_f32(e + 26, p.width);
        e[30] = 0;
    } else {
        flags |= 2;
        velk::put_le16(e + 32, static_cast<uint16_t>(p.pen));
        velk::put_le16(e + 34, static_cast<uint16_t>(p.line_kind));
        velk::put_le16(e + 36, static_cast<uint16_t>(p.value_p));
        velk::put_le16(e + 38, static_cast<uint16_t>(p.value_f));
        velk::put_f32(e + 40, p.spacing);
        // The hatch angle is stored converted: 0 gon gives 1.5708, 100 gon gives 0 and 200 gon
        // gives -1.5708.
        velk::put_f32(e + 44, plot_angle(p.angle_gon));
    }
    velk::put_le16(e + 2, static_cast<uint16_t>(flags));
    // A row refused (short memory) leaves the representation as it was.
    (void)write_record(table, n, r);
}

void point_table_write(int16_t code, const RepresentationParameters& p) {
    const int16_t table = state().point.handle;
    if (table <= 0) return;
    std::vector<uint8_t> r;
    const int16_t n = record_of(table, code, r, false);
    uint8_t* e = r.data();
    velk::put_le16(e + 2, static_cast<uint16_t>(velk::get_i16(e + 2) | 1));
    velk::put_le16(e + 4, static_cast<uint16_t>(p.symbol));
    // A width of zero or less would make the symbol vanish or turn over, so it becomes 1.
    // PKT_DST_LES later scales this value to the drawing.
    velk::put_f32(e + 6, p.width > 0.0f ? p.width : 1.0f);
    velk::put_f32(e + 10, plot_angle(p.angle_gon));
    // A row refused (short memory) leaves the representation as it was.
    (void)write_record(table, n, r);
}

// ---- the reader ----

struct Level {
    std::string name;  // as named, upper-cased
    // The level holds an open dataset until it is popped in run or closed by the reader's
    // destructor.
    int16_t dataset = 0;
    // Lines count from 1 and line is the last one asked for, so a level is finished when line
    // reaches count.
    int32_t count = 0, line = 0;
};

std::string upper_trimmed(const char* text, int32_t length) { return velk::upper(field_text(text, length)); }

// Folds handle and error into one result: a positive handle, or a negative error whatever sign the
// status had, so 5 and -5 both give -5. Status 0 without a usable handle gives -1. Callers need
// only test for less than 0.
int16_t open_dataset(const std::string& name, int32_t& count) {
    std::string field = name;
    // The name is ended by a zero and then filled with blanks to at least 80 characters; a longer
    // name keeps its full length.
    field.push_back('\0');
    field.resize(std::max<size_t>(field.size(), 80), ' ');
    int16_t handle = 0, status = 0;
    const int16_t must_exist_shared = 1 | 2;
    CDDLES(must_exist_shared, handle, field.data(), static_cast<int32_t>(field.size()), count, status);
    if (status != 0) return status > 0 ? static_cast<int16_t>(-status) : status;
    return handle > 0 ? handle : int16_t{-1};
}

void close_dataset(int16_t handle) {
    int16_t status = 0;
    CDDZU(int16_t{0}, handle, status);
}

// An empty result means that no path was found; callers test for that instead of a status. The
// length is limited to the buffer before the string is built.
std::string resolve(const std::string& name) {
    std::string n = name;
    char path[260];
    const int16_t len = PROJPFAD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (len <= 0) return {};
    return std::string(path, static_cast<size_t>(std::min<int16_t>(len, sizeof path)));
}

// Each entry is a 16-bit id followed by the keyword text, kKeywordEntry bytes in all.
struct Keywords {
    uint8_t bytes[kMaxKeywords * kKeywordEntry] = {};
    int16_t count = 0;
    void load(int16_t text) {
        const int16_t offset = 0, size = sizeof bytes;
        const int16_t got = PTX_LESB(text, offset, bytes, size);
        // The result of PTX_LESB is taken as a byte count; the division drops an incomplete last
        // entry, and a failed read leaves an empty table in which no word is found.
        count = got > 0 ? static_cast<int16_t>(got / kKeywordEntry) : int16_t{0};
    }
    // Compares only as many characters as the word has, at most 15, so a shortened keyword matches
    // too. With several entries of the same beginning the first in the table wins, which makes
    // their order matter. 0 means no match.
    int16_t find(const std::string& word) const {
        const size_t n = std::min<size_t>(word.size(), 15);
        for (int16_t i = 0; i < count; ++i) {
            const uint8_t* e = bytes + static_cast<std::ptrdiff_t>(i) * kKeywordEntry;
            if (std::memcmp(e + 2, word.data(), n) == 0) return velk::get_i16(e);
        }
        return 0;
    }
};

// Reads depth first: an included file is pushed on top and read to its end before the including
// file goes on after its include line. The order matters, because later lines overwrite earlier
// entries for the same code.
class Reader {
  public:
    Reader() {
        plv_.load(kTxtPlvKeywords);
        attributes_.load(kTxtAttributeKeywords);
    }
    bool push(const std::string& name, const std::string& path, int16_t& status) {
        Level l;
        l.name = name;
        // For a moment status carries the handle; it is set to 0 only after the handle has moved
        // into the level. On failure it keeps the negative error for the caller and nothing is
        // pushed.
        status = open_dataset(path, l.count);
        if (status < 0) return false;
        l.dataset = status;
        status = 0;
        stack_.push_back(l);
        return true;
    }
    void run() {
        // Errors are counted over all files together, not per level: 21 unreadable lines are
        // skipped and the 22nd ends the reading.
        int errors = 0;
        while (!stack_.empty()) {
            // This reference holds only until line() is called. An include pushes onto stack_,
            // which may move the levels in memory, so l must not be used after that call.
            Level& l = stack_.back();
            if (l.line >= l.count) {
                close_dataset(l.dataset);
                stack_.pop_back();
                continue;
            }
            // Counted before the read, so that a line with an error is not tried again and a level
            // resumes after its include line.
            ++l.line;
            char text[kLineMax];
            int16_t length = 0, status = 0;
            CDELES(l.dataset, l.line, int16_t{1}, text, kLineMax, int16_t{kLineMax}, length, status);
            // Status 1 ends the reading of the whole stack, not just of this file; the levels
            // still open are closed by the destructor.
            if (status == 1) break;
            if (status != 0) {
                if (++errors >= kMaxReadErrors) break;
                continue;
            }
            line(text, std::clamp<int16_t>(length, 0, kLineMax));
        }
    }
    ~Reader() {
        // After a full run the stack is empty. Levels remain here when run stopped early or an
        // exception such as short memory passed through.
        for (const Level& l : stack_) close_dataset(l.dataset);
    }
    // Clears the progress line when one was shown.
    void end_progress() {
        if (progress_.empty()) return;
        CLRZEI(int16_t{0});
        progress_.clear();
    }

  private:
    void line(const char* text, int16_t length) {
        // Puts the line into the shared parser state. KENNW and the parameter calls in include()
        // and codes() take no text and read on from there, so their order must follow the order of
        // the fields in the line.
        ZEILAD(text, length, length);
        char word[kWordLength];
        int16_t n = 0, delimiter = 0;
        KENNW(word, kWordLength, n, delimiter);
        if (delimiter == 9 || n <= 0 || delimiter == 2) return;
        const std::string w(word, static_cast<size_t>(std::min<int16_t>(n, kWordLength)));
        // With these delimiters the word is the name of a symbol being assigned, not a keyword. It
        // is cut to 8 characters, and the delimiter goes along to SYM_ZUW as the kind of
        // assignment.
        if (delimiter == 1 || delimiter == 3 || delimiter == 4) {
            int16_t status = 0;
            char name[kSymbolName];
            velk::set_field(name, kSymbolName, w.substr(0, kSymbolName));
            SYM_ZUW(name, kSymbolName, delimiter, status);
            return;
        }
        const int16_t id = plv_.find(w);
        if (id == kIdInclude)
            include();
        else if (id == kIdMacro || id == kIdHatch || id == kIdPointSymbol)
            codes(id);
    }
    void include() {
        // The first file counts as a level, so 19 nested includes fit below it; a deeper one is
        // passed over.
        if (stack_.size() >= static_cast<size_t>(kMaxLevels)) return;
        char name[kPlvNameLength];
        int16_t length = 0, status = 0;
        PAR_TEXT(int16_t{0}, name, kPlvNameLength, int16_t{kPlvNameLength}, length, status);
        if (status != 0) return;
        const std::string n = upper_trimmed(name, std::clamp<int16_t>(length, 0, kPlvNameLength));
        if (n.empty()) return;
        // Stops files that include each other in a circle. Only files still being read are
        // compared, so one that was finished and popped can be included again from another place.
        for (const Level& l : stack_)
            if (l.name == n) return;
        const std::string path = resolve(n);
        if (path.empty()) return;
        // An included file that cannot be opened is passed over; its status goes no further and
        // the including file is read on.
        push(n, path, status);
    }
    // Reads first code, last code, the symbol or macro, then the attributes. The table is written
    // only after all of these were read, so a line given up halfway changes no code of its range.
    void codes(int16_t id) {
        int16_t first = 0, last = 0, status = 0;
        IPAR(first, status);
        if (status != 0) return;
        IPAR(last, status);
        if (status != 0) return;
        RepresentationParameters p{};
        // Defaults for what the line does not give; they must be set before the attributes are
        // converted into p.
        p.width = p.height = 1.0f;
        p.width2 = 0.0f;
        p.spacing = 1.0f;
        std::memset(p.macro, ' ', kMacroName);
        if (id == kIdPointSymbol) {
            IPAR(p.symbol, status);
            if (status != 0) return;
        }
        if (id == kIdMacro) {
            char macro[kMacroName];
            int16_t length = 0;
            KPAR(macro, kMacroName, int16_t{kMacroName}, length, status);
            if (status != 0) return;
            velk::set_field(p.macro, kMacroName,
                            std::string(macro, static_cast<size_t>(std::clamp<int16_t>(length, 0, kMacroName))));
        }
        AttributeRecord r{};
        ATT_VORB(int16_t{0}, id, status, r);
        int16_t error = 0, form = 0;
        const int16_t no_objects = 1;
        ATTPAR32(no_objects, attributes_.count, attributes_.bytes, error, form, r);
        // Only this error drops the line. After any other the values read so far are still
        // converted and written.
        if (error == kErrMixed) return;
        // ATT_WANDL gets the whole of p to fill. Symbol and macro come from the line's own fields,
        // so they are kept aside and put back afterwards.
        const int16_t symbol = p.symbol;
        char macro[kMacroName];
        std::memcpy(macro, p.macro, kMacroName);
        ATT_WANDL(form, id, p, status, r);
        p.symbol = symbol;
        std::memcpy(p.macro, macro, kMacroName);
        show_progress();
        // The counter is wider than the codes: with last at 32767 a 16-bit counter could not pass
        // the end of the range. A range of 5 to 8 writes four records; one with first above last
        // writes none.
        for (int32_t code = first; code <= last; ++code) {
            turn();
            const auto c = static_cast<int16_t>(code);
            if (id == kIdMacro)
                line_table_write(1, c, p);
            else if (id == kIdHatch)
                line_table_write(2, c, p);
            else
                point_table_write(c, p);
        }
    }

    // "# Daten werden gelesen" in message line 0, the "#" turning between
    // "\\" and "/" while the codes of a line are written.
    void show_progress() {
        // The text is fetched once per reader, later ranges only draw it again. The length is at
        // least 1, so progress_ is not empty and end_progress knows that a line was shown.
        if (progress_.empty()) {
            char text[kProgressWidth];
            int16_t length = 0;
            std::memset(text, ' ', sizeof text);
            PTZEIL(kTxtReading, text, kProgressWidth, int16_t{kProgressWidth}, length);
            progress_.assign(text, static_cast<size_t>(std::clamp<int16_t>(length, 1, kProgressWidth)));
            spin_at_ = progress_.find('#');
        }
        BTEXT(int16_t{0}, int16_t{0}, progress_.data(), static_cast<int32_t>(progress_.size()));
    }
    void turn() {
        // A message text without "#" has no place to turn, so nothing is drawn.
        if (spin_at_ == std::string::npos) return;
        backslash_ = !backslash_;
        const char c = backslash_ ? '\\' : '/';
        BTEXT(int16_t{0}, static_cast<int16_t>(spin_at_), &c, 1);
    }

    std::vector<Level> stack_;
    Keywords plv_, attributes_;
    std::string progress_;
    size_t spin_at_ = std::string::npos;
    bool backslash_ = false;
};

}  // namespace

int16_t representation_flags() { return state().flags; }
void set_representation_flags(int16_t flags) { state().flags = flags; }
int16_t active_source() { return source_of(state().flags); }

// Drops the borrowed handle when the active table changes; the next take fetches a new one. Under
// the plot source the handle is an open file and is left alone. Type 1 is the line table, type 0
// the point table.
void release_lookup(int16_t data_type) {
    if (active_source() != kSourceCode) return;
    if (data_type == 1) state().line.handle = 0;
    if (data_type == 0) state().point.handle = 0;
}

void take_lookup(int16_t data_type) {
    if (active_source() != kSourceCode) return;
    if (data_type == 1) take_active(state().line);
    if (data_type == 0) take_active(state().point);
}

}  // namespace sitelib::present

namespace sitelib {
void set_plot_representation_flags(int16_t flags, int16_t) { present::state().flags = flags; }
// Sets flags and handles to their starting values; it neither closes nor deletes a lookup file.
void plotrep_reset() { present::state() = present::State{}; }
}  // namespace sitelib

using namespace sitelib::present;

// Mode 1 stores the flags, mode 0 gives them, any other mode only reports the source.
int16_t TDATFLG(const int16_t& mode, int16_t& flags, int16_t& source) {
    State& s = state();
    if (mode == 1)
        s.flags = flags;
    else if (mode == 0)
        flags = s.flags;
    int16_t active = source_of(s.flags);
    // With both sources set the plot source is reported for this call and both bits are then
    // cleared. A stored 257 gives flags 257 and kSourcePlot in mode 0, while the next call finds 0
    // and kSourceNone.
    if ((s.flags & kFlagCode) != 0 && (s.flags & kFlagPlot) != 0) {
        active = kSourcePlot;
        s.flags = static_cast<int16_t>(s.flags & ~(kFlagCode | kFlagPlot));
    }
    source = active;
    return active;
}

namespace {
// The settings record keeps the flags word as it stands: unlike TDATFLG,
// taking or giving it leaves both sources as they are.
void flags_word(const int16_t& mode, int16_t& word) {
    // The modes run the other way from TDATFLG: here 1 gives the word and 2 stores it.
    if (mode == 1)
        word = state().flags;
    else if (mode == 2)
        state().flags = word;
}
// The store's text records and settings read the flags word; the store lies
// below.
[[gnu::constructor]] void offer_flags() {
    sitelib::set_representation_flags_access(TDATFLG);
    sitelib::set_representation_word_access(flags_word);
}
}  // namespace

// Reports the elements of the active source and then does the lookup step. Mode 0 returns the
// handle held without opening anything. Flags 3328 (256 + 1024 + 2048) give elements 3; the value
// 4 occurs with the code source only.
int16_t TDATEI(const int16_t& mode, int16_t& elements) {
    const int16_t f = state().flags;
    const int16_t source = active_source();
    elements = 0;
    if (source == kSourcePlot) {
        if ((f & kFlagPlotMacro) != 0) elements |= 1;
        if ((f & kFlagPlotHatch) != 0) elements |= 2;
    } else if (source == kSourceCode) {
        if ((f & kFlagCodeMacro) != 0) elements |= 1;
        if ((f & kFlagCodeHatch) != 0) elements |= 2;
        if ((f & kFlagCodeColour) != 0) elements |= 4;
    }
    return mode == 0 ? state().line.handle : lookup_step(state().line, mode);
}

int16_t TDATPU(const int16_t& mode, int16_t& elements) {
    const int16_t f = state().flags;
    const int16_t source = active_source();
    elements = 0;
    if (source == kSourcePlot && (f & kFlagPlotSymbols) != 0) elements = 1;
    if (source == kSourceCode && (f & kFlagCodeSymbols) != 0) elements = 1;
    return mode == 0 ? state().point.handle : lookup_step(state().point, mode);
}

int16_t LIN_DST_LES(const int16_t&, const int16_t& handle, const int16_t& code, uint8_t* record) {
    const int16_t source = active_source();
    if (source == kSourcePlot) {
        // The flags are cleared first, so a caller that looks only at the record also sees that
        // nothing was found. The other bytes are left as they were.
        std::memset(record + 2, 0, 2);
        const int16_t n = handle > 0 ? find_code(handle, code) : int16_t{0};
        if (n <= 0) return 0;
        std::vector<uint8_t> r;
        if (read_record(handle, n, r) != 0 || r.size() < static_cast<size_t>(kLineRecord)) return 0;
        std::memcpy(record, r.data(), kLineRecord);
        return velk::get_i16(record + 2);
    }
    if (source != kSourceCode) return 0;
    velk::put_le16(record + 2, 0);
    uint8_t entry[sitelib::kEntrySize];
    if (DST_SUCH(int16_t{1}, code, entry) <= 0) return 0;
    const std::string style(reinterpret_cast<const char*>(entry + 6), 8);
    // A blank style name means that the code has no line style; the flags are already 0 then.
    if (style.find_first_not_of(' ') == std::string::npos || style[0] == '\0') return 0;
    int16_t status = 0;
    LIS_DST_LES(int16_t{0}, style.data(), 8, record, status);
    if (status != 0) velk::put_le16(record + 2, 0);
    // The record was read by style name, so the code asked for is put in afterwards.
    velk::put_le16(record, static_cast<uint16_t>(code));
    return velk::get_i16(record + 2);
}

int16_t PKT_DST_LES(const int16_t&, const int16_t& handle, const int16_t& code, uint8_t* record) {
    if (handle <= 0) return 0;
    const int16_t source = active_source();
    if (source == kSourcePlot) {
        const int16_t n = find_code(handle, code);
        if (n <= 0) return 0;
        std::vector<uint8_t> r;
        if (read_record(handle, n, r) != 0 || r.size() < static_cast<size_t>(kPointRecord)) return 0;
        std::memcpy(record, r.data(), kPointRecord);
        float scale = 0;
        int16_t status = 0;
        TXT_MASSTAB(int16_t{1}, scale, status);
        // The stored size is multiplied by scale / 100: size 2 at 1:500 becomes 10. Without a
        // usable scale 1:1000 is taken, a factor of 10.
        if (status != 0 || !(scale > 0.0f)) scale = kDefaultScale;
        velk::put_f32(record + 6, velk::get_f32(record + 6) * (scale / 100.0f));
        return velk::get_i16(record + 2);
    }
    if (source != kSourceCode) return 0;
    velk::put_le16(record + 2, 0);
    velk::put_le16(record + 4, 0);
    uint8_t entry[sitelib::kEntrySize];
    // A symbol number of 0 or less counts as no symbol, and the flags stay 0. Unlike the plot
    // source, the size is handed on unscaled and the angle is 0.
    if (DST_SUCH(int16_t{0}, code, entry) > 0 && velk::get_i16(entry + 6) > 0) {
        velk::put_le16(record, static_cast<uint16_t>(code));
        velk::put_le16(record + 2, 1);
        velk::put_le16(record + 4, static_cast<uint16_t>(velk::get_i16(entry + 6)));
        velk::put_f32(record + 6, velk::get_f32(entry + 8));
        velk::put_f32(record + 10, 0.0f);
    }
    return velk::get_i16(record + 2);
}

namespace {

std::string stored_plv_name() {
    char stored[kPlvNameLength];
    std::memset(stored, ' ', sizeof stored);
    LAG_PLVDAT(int16_t{1}, stored, kPlvNameLength);
    return std::string(stored, kPlvNameLength);
}

// Message lines 0 and 1: the plot representation file as stored (blank
// when it cannot be found) and the drawing scale.
void plot_status_lines() {
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    std::string name = stored_plv_name();
    const std::string trimmed = upper_trimmed(name.data(), kPlvNameLength);
    if (trimmed.empty() || resolve(trimmed).empty() || !file_exists(resolve(trimmed))) name.assign(kPlvNameLength, ' ');
    BTEXT(int16_t{0}, int16_t{0}, name.data(), kPlvNameLength);
    float scale = 0;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{1}, scale, status);
    char line[40];
    const int n = std::snprintf(line, sizeof line, "1:%.0f", static_cast<double>(scale));
    // snprintf returns the length the text would need, which can exceed the buffer; the limit
    // keeps BTEXT within what was written.
    BTEXT(int16_t{1}, int16_t{0}, line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
}

// The bit numbers are also the menu codes: 9 is 512 (symbols), 10 is 1024 (macro lines), 11 is
// 2048 (hatches). Changing a flag's value therefore changes the menu entry it belongs to.
void mark_elements() {
    const int16_t f = state().flags;
    for (const int16_t bit : {int16_t{9}, int16_t{10}, int16_t{11}}) {
        const uint8_t on = (f & (1 << bit)) != 0 ? 1 : 0;
        CAM_MARK(int16_t{1}, bit, on);
    }
}

// Another *.PLV file of the project, read when its name differs.
void choose_plv() {
    char name[kFileNameLength];
    std::memset(name, ' ', sizeof name);
    int16_t result = 0;
    const char pattern[] = "*.PLV";
    const int16_t overview = 16;
    DATUEB(overview, pattern, static_cast<int32_t>(sizeof pattern - 1), name, kFileNameLength, result);
    if (result != 0) return;
    const std::string chosen = upper_trimmed(name, kFileNameLength);
    if (chosen.empty() || chosen == upper_trimmed(stored_plv_name().data(), kPlvNameLength)) return;
    char field[kPlvNameLength];
    velk::set_field(field, kPlvNameLength, chosen);
    // The name must be stored before PLV_LES runs, because that function takes it from there and
    // not from an argument.
    LAG_PLVDAT(int16_t{2}, field, kPlvNameLength);
    int16_t status = 0;
    PLV_LES(int16_t{0}, status);
}

}  // namespace

// Works as a switch: with the plot source on it is turned off and no menu appears, otherwise it is
// turned on, the file is read and the menu runs until it is left.
void PLOMEN(const int16_t&, int16_t& status) {
    status = 0;
    int16_t elements = 0;
    // Mode 4 must come before the flags change, since its effect depends on the source still
    // active: plot lookup files are closed and deleted, handles of the code source only forgotten.
    TDATEI(int16_t{4}, elements);
    TDATPU(int16_t{4}, elements);
    State& s = state();
    if ((s.flags & kFlagPlot) != 0) {
        s.flags = static_cast<int16_t>(s.flags & ~kFlagPlot);
        return;
    }
    // Turning the code source off in the same step keeps the two from being active together. It
    // must precede PLV_LES, because lookup files are not made while the code source is active.
    s.flags = static_cast<int16_t>((s.flags | kFlagPlot) & ~kFlagCode);
    // A failure here stays in status for the caller, but the menu still opens and another file can
    // be chosen in it.
    PLV_LES(int16_t{0}, status);
    int16_t request[12];
    CAE_INIS(int16_t{0}, request);
    const int16_t window = CEDFEN(int16_t{0});
    // Without its menu level (short memory) the plot representation stays
    // switched on; only its menu is not shown.
    if (CMENU(kTxtMenu, int16_t{0}, int16_t{0}) <= 0) {
        if (window > 0) RWIND();
        status = -1;
        return;
    }
    CATEXT(kTxtPrompt, int16_t{0});
    bool whole = true;
    try {
        mark_elements();
        plot_status_lines();
        int16_t code = 0;
        for (;;) {
            request[3] = code;
            code = CAE_EING(int16_t{0}, request);
            if (code == kCodeBack) break;
            switch (code) {
                case kCodeChoose: choose_plv(); break;
                case kCodeScale: {
                    float scale = 0;
                    int16_t asked = 0;
                    TXT_MASSTAB(int16_t{0}, scale, asked);
                    break;
                }
                case 9:
                case 10:
                case 11:
                    // The menu code is the bit number, so code 10 flips 1024. The lookup files
                    // hold all kinds of elements whatever these bits say, so nothing has to be
                    // read again.
                    s.flags = static_cast<int16_t>(s.flags ^ (1 << code));
                    mark_elements();
                    break;
                case kCodeZoom: CADAUS(); break;
                case kCodeRedraw: CAD_ALL(); break;
                default: break;
            }
            plot_status_lines();
            code = 0;
        }
    } catch (const std::bad_alloc&) {
        // Short memory ends the menu as "zurück" would.
        whole = false;
    }
    // Prompt, menu level and window are taken down in the reverse order of their setting up, on
    // the normal way out as well as after short memory.
    CATEXR();
    CMENUR();
    // The input window is the menu's own: left open, the next window to
    // close would be the caller's, and every switch would fill the stack.
    if (window > 0) RWIND();
    if (!whole) status = -1;
}

void PLV_LES(const int16_t&, int16_t& status) {
    char stored[kPlvNameLength];
    std::memset(stored, ' ', sizeof stored);
    LAG_PLVDAT(int16_t{1}, stored, kPlvNameLength);
    const std::string name = upper_trimmed(stored, kPlvNameLength);
    const std::string path = name.empty() ? std::string() : resolve(name);
    // Without a stored name or a path for it the function ends with -2 before the lookup files are
    // touched, so existing ones remain.
    if (path.empty()) {
        status = -2;
        return;
    }
    Reader reader;
    // The file is opened before the old lookup files are deleted, so a file that cannot be opened
    // costs no existing tables.
    if (!reader.push(name, path, status)) {
        const int16_t zero = 0, none = 0;
        MLD_ALLG(zero, zero, kTxtCannotOpen, "", 0, zero, none, none);
        return;
    }
    // The symbol cache: a symbol it cannot give is drawn as the unit square.
    (void)SYM_INI(kSymbols);
    int16_t elements = 0;
    // Mode 1 has to come before run, because the writers skip each record while no table is open.
    TDATEI(int16_t{1}, elements);
    TDATPU(int16_t{1}, elements);
    reader.run();
    reader.end_progress();
    // Closes the finished files; mode 2 opens them again when they are needed.
    TDATEI(int16_t{3}, elements);
    TDATPU(int16_t{3}, elements);
    // The symbol cache was only read.
    (void)SYM_END(int16_t{1});
    status = 0;
}
