// The layout object: opening, phases, output start and end, preview and
// closing, the layout statements it executes for the interpreter and the
// layout functions. The print job is opened by the first printing
// statement after DLY_START; the preview file is created exclusively
// under a free "VORSnnnn.TMP" name in the current folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "druck/druck.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "layout/layout.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "symcalc/calc.h"
#include "symcalc/interp.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"
#include "vlklst/vlklst.h"

// Carries a print layout from its open to its close, between the calling program and the statement
// interpreter. A phase is a block run by the interpreter, which hands statement words to
// layout_handler; layout_statement turns a word into a code and statement executes it. Print text
// passes through one shared text buffer and goes from there to the print job, the preview file or
// both. The marks in LayoutRecord hold the state between calls: started, job open, preview open,
// stopped and faulty. Records are looked up again by handle after calls that can remove them.
VELK_EXPORT void VERS_LAYOUT(char* text, int32_t text_len, const int16_t& mode);
VELK_EXPORT void VERS_SYMCALC(char* text, int32_t text_len, const int16_t& mode);

namespace layout {
namespace {

constexpr int16_t kTextKeywords = 5210;
constexpr int16_t kTextPageRule = 5220;
constexpr int16_t kTextPause = 5230;
constexpr int16_t kTextFaulty = 5232;
constexpr int16_t kTextCannotOpen = 5234;
constexpr int16_t kTextWidth = 5240;
constexpr int16_t kTextFunctions = 5280;
// The text functions and the object function of text 5280.
constexpr int16_t kFnShift = 101, kFnPart = 102, kFnFileDescription = 104, kFnLinesLeft = 301;
constexpr int16_t kTextVersionLine = 20400;
constexpr int16_t kTextPtx = 20401;

// Answers to the interpreter: kStop ends the running block, kNotMine says that the word is no
// layout statement. Other non-zero answers of a statement are error numbers.
constexpr int16_t kStop = symcalc::kIfaceEndRun;
constexpr int16_t kNotMine = symcalc::kIfaceNotMine;
// Upper limit for a whole print block, with the NUL characters between its lines counted in; a
// single formatted value text is held to kFormatMax.
constexpr int kBlockMax = 2048;
constexpr int kFormatMax = 200;

// The numbers KENNW_NR gives for the words of the keyword table. kEnde is no statement of its own:
// read_block looks for it as the end of a print block, and statement answers kNotMine for it.
enum Code : int16_t {
    kMelde = 2,
    kFenster = 3,
    kPause = 4,
    kTextgen = 6,
    kDrText = 100,
    kDrTest = 101,
    kDrSeite = 102,
    kDrKopf = 103,
    kDrDkopf = 104,
    kDrLeer = 105,
    kDrZiel = 106,
    kDrBreite = 107,
    kDrLkopf = 108,
    kEnde = 999,
};

void show_with_msgbox(int16_t kind, int16_t n) {
    const int16_t position = 0, len = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, n, "", 0, len, help, object);
}
// Called through a pointer so that set_message_shower can put another function in its place;
// run_reset brings the message box back.
MessageShower g_message = show_with_msgbox;

void show_with_lister(const std::string& name) {
    int16_t row = 0, column = 0, height = 0, width = 0, result = 0;
    const int16_t mode = 0, help = 0;
    VELK_LIST(mode, row, column, height, width, name.c_str(), static_cast<int32_t>(name.size()), help, result);
}
PreviewShower g_preview = show_with_lister;

// Kept beside the record because close_preview needs the name to show and delete the file. An
// entry exists from DLY_VORSCHAU until close_preview takes it out.
std::map<int16_t, std::string> g_preview_names;  // by layout handle

// The blocks of the phases a layout ran, by the phase as given: phases run
// once per printed item, and a group's blocks stay as loaded while the
// layout lives.
struct PhaseBlock {
    std::string phase;
    int16_t block;
};
// The entry goes when layout_handler gets the deletion message, so a later layout under the same
// handle cannot find blocks of the old one.
std::map<int16_t, std::vector<PhaseBlock>> g_phase_blocks;  // by layout handle

int32_t layout_handler(const int16_t& message, void* record, void* a, void* b);

// Answers null for a handle that is not positive, is not known or belongs to another kind of
// object, which is told by comparing the handler address. Callers ask again after a call that can
// delete objects instead of keeping the pointer, and a null then means the layout is gone.
LayoutRecord* layout_of(int16_t handle) {
    velk::addr32_t a = 0;
    if (handle <= 0 || POZ_ZEIG(handle, a) < 0 || a == 0) return nullptr;
    auto* r = velk::from_addr<LayoutRecord>(a);
    const velk::addr32_t h = r->header.handler;
    return h == velk::to_addr(reinterpret_cast<const void*>(&layout_handler)) ? r : nullptr;
}

std::string text_line_of(int16_t n) {
    char buf[128];
    int16_t len = 0;
    PTZEIL(n, buf, sizeof buf, int16_t{128}, len);
    return std::string(buf, static_cast<size_t>(std::clamp<int>(len, 0, 128)));
}

// Makes the layout's own symbol table the current one. Entry points do this before they define
// symbols or run a block, as the caller can have made another table current in between.
void current_symbols(const LayoutRecord& r) {
    int16_t t = r.symbols;
    // the layout's own table, made at its open and held until its close
    (void)SYM75_INI(int16_t{1}, t, int16_t{0});
}

// ---- parameters ------------------------------------------------------------

int16_t text_param(std::string& out, int16_t mode = 0, int16_t max = kFormatMax) {
    char buf[kFormatMax];
    int16_t len = 0, st = 0;
    const int16_t m = std::min<int16_t>(max, kFormatMax);
    PAR75_TEXT(mode, buf, sizeof buf, m, len, st);
    out.assign(buf, static_cast<size_t>(std::clamp<int>(len, 0, kFormatMax)));
    return st;
}

// A format text and its values into the text-with-variables buffer: 0,
// or the status of the format text (1 to 9 missing, above 9 an error).
int16_t format() {
    char fmt[kFormatMax];
    int16_t got = 0, st = 0;
    PAR75_TEXT(int16_t{0}, fmt, sizeof fmt, int16_t{kFormatMax}, got, st);
    if (st != 0) return st;
    const auto len = static_cast<int16_t>(std::clamp<int>(got, 0, kFormatMax));
    // The format goes into the shared buffer first; the values read below are then added to that
    // text in the order they stand in the statement.
    PTVKOP(int16_t{0}, fmt, len, len);
    // The loop normally ends at the first status from 1 to 9, which means no further value. The
    // guard holds it to 100 values should the reader keep answering 0.
    for (int guard = 0; guard < 100; ++guard) {
        int16_t typ = 0;
        SYM75_TYP(typ);
        // Bit 0 of the type tells a text value from a number, so the parameter is read with the
        // matching reader.
        if ((typ & 1) != 0) {
            std::string t;
            const int16_t s = text_param(t);
            if (s > 9) return s;
            if (s != 0) break;
            // An empty text is passed as one blank, so the length handed over is at least 1 and
            // the value still takes its place among the others.
            PTVTXT(t.empty() ? " " : t.data(), static_cast<int32_t>(std::max<size_t>(t.size(), 1)),
                   static_cast<int16_t>(std::max<size_t>(t.size(), 1)));
        } else {
            double v = 0;
            int16_t s = 0;
            DPAR75(v, s);
            if (s > 9) return s;
            if (s != 0) break;
            PTVR8(v);
        }
    }
    return 0;
}

// ---- output --------------------------------------------------------------------

bool printing(const LayoutRecord& r) { return (r.output_marks & kOutStarted) && (r.output_marks & kOutJob); }
bool previewing(const LayoutRecord& r) { return (r.output_marks & kOutPreview) && r.preview > 0; }

// Opens the print job on the first printing statement: 0 go on, kStop to
// end the run quietly.
int16_t open_job(int16_t handle) {
    // Does nothing before DLY_START or once the job is open, so each printing statement can call
    // it without a check of its own.
    LayoutRecord* r = layout_of(handle);
    if (r == nullptr || !(r->output_marks & kOutStarted) || (r->output_marks & kOutJob)) return 0;
    DINI(int16_t{0});
    r = layout_of(handle);
    // The width reaches the printer only here, after DINI and before the target is chosen. A width
    // statement that comes after the job was opened no longer changes the job.
    if (r->width > 0) {
        const int16_t w = r->width;
        DR_MINSP(int16_t{0}, w);
    }
    int16_t res = 0;
    // Target kind 0 means that no target statement ran, and the target is then asked for through
    // DWOHIN. Otherwise the name and description stored by kDrZiel are used.
    if (r->target_kind == 0) {
        res = DWOHIN(int16_t{1000}, int16_t{1000});
    } else {
        const int16_t kind = r->target_kind == 4 ? 1 : 0;
        // Name and description are copied to local fields, so the call and the message after it do
        // not depend on the record's address.
        char name[14];
        std::memcpy(name, r->target_name, sizeof name);
        char desc[40];
        std::memcpy(desc, r->target_desc, sizeof desc);
        res = DRU_AUSGDDAT(kind, name, sizeof name, desc, sizeof desc, int16_t{1});
        if (res < 0) {
            PTV_EIN(kTextCannotOpen);
            PTVTXT(name, sizeof name, int16_t{14});
            show_message(0, -1);
            // The run stops here (the phase answers 1); the layout stays faulty.
            if ((r = layout_of(handle)) != nullptr) r->run_marks |= kRunFaulty | kRunStop;
            return kStop;
        }
    }
    r = layout_of(handle);
    if (r == nullptr) return kStop;
    if (res == 0) {
        r->output_marks |= kOutJob;
        return 0;
    }
    // A non-zero answer that is no failure stops the run without marking the layout faulty, so a
    // later DLY_START can try again.
    r->run_marks |= kRunStop;
    return kStop;
}

void note_width(LayoutRecord& r) {
    int16_t lines = 0, width = 0;
    PTV_BLOCK(lines, width);
    if (width > r.widest) r.widest = width;
}

// Writes the shared buffer to the preview and does nothing without one. As the width is noted
// after that check, the widest line is known only for runs with a preview.
void preview_buffer(int16_t handle) {
    LayoutRecord* r = layout_of(handle);
    if (r == nullptr || !previewing(*r)) return;
    // the preview file is shown and deleted: a line it lacks loses no data
    (void)PTV_WRITE(r->preview);
    note_width(*r);
}

// Reads a print block into `block` (lines joined by NUL): 0, 12 a wrong
// word (insert), -1 the end of the file, above 9 a parameter error.
int16_t read_block(LayoutRecord& r, std::string& block, bool checking) {
    block.clear();
    bool any = false;
    for (int guard = 0; guard < 100000; ++guard) {
        if (ZCH_LES(int16_t{1}) != 0) return -1;
        int16_t typ = 0;
        SYM75_TYP(typ);
        if ((typ & 1) != 0) {
            // While checking, text lines are passed over without evaluating their values, since
            // symbols need not have values yet.
            if (checking) continue;
            const int16_t st = format();
            if (st > 9) return st;
            char buf[kBlockMax];
            // Fetches the finished text with its values filled in. Lines are joined by NUL: "A"
            // and "BC" give the four characters A, NUL, B, C.
            const int16_t n = PTVKOP(int16_t{11}, buf, sizeof buf, int16_t{kBlockMax});
            if (any) block.push_back('\0');
            block.append(buf, static_cast<size_t>(std::clamp<int>(n, 0, kBlockMax)));
            // What goes beyond 2048 characters is cut off. Reading goes on to the end word all the
            // same, so the lines left are not taken for statements.
            if (block.size() > static_cast<size_t>(kBlockMax)) block.resize(kBlockMax);
            any = true;
            continue;
        }
        char w[20];
        int16_t len = 0, st = 0;
        KENNW75(w, sizeof w, len, st);
        // Lines starting with an asterisk and empty lines inside a block are skipped and print
        // nothing.
        if (len > 0 && w[0] == '*') continue;
        if (len == 0 && st == 9) continue;
        if (KENNW_NR(r.keywords, w, sizeof w, len) == kEnde) return 0;
        PRFTXT75(w, sizeof w, len);
        return 12;
    }
    return -1;
}

// Reads the whole block before it opens the job, so an error in a parameter opens no job and
// prints nothing. The text waits in a string of its own meanwhile and enters the shared buffer
// only after open_job, which can use that buffer for its message. A block cut short by the end of
// the source answers 9.
int16_t print_block(int16_t handle, bool head, int16_t mode, bool checking) {
    LayoutRecord* r = layout_of(handle);
    std::string block;
    const int16_t st = read_block(*r, block, checking);
    if (st != 0 || checking) return st < 0 ? int16_t{9} : st;
    if (const int16_t o = open_job(handle); o != 0) return o;
    r = layout_of(handle);
    const auto len = static_cast<int16_t>(block.size());
    PTVKOP(int16_t{0}, block.data(), static_cast<int32_t>(block.size()), len);
    if (printing(*r)) {
        if (head) {
            DTABEIN(int16_t{1}, int16_t{-1});
            // Mode 1 adds the same DTABK call that kDrDkopf makes.
            if (mode == 1) DTABK();
        } else {
            DR_BLCK(int16_t{-1});
        }
    }
    // The preview takes the same buffer as the print calls above, so nothing may refill it between
    // them.
    preview_buffer(handle);
    return 0;
}

// Reads an optional number: status 0 sets the value, any other status leaves the fallback. The
// status is returned as well because callers still have to stop on one above 9.
int16_t int_param(int16_t& v, int16_t fallback, int16_t& st) {
    v = fallback;
    int16_t x = 0;
    IPAR75(x, st);
    if (st == 0) v = x;
    return st;
}

// Closes the message window of "FENSTER": its own group, whatever window
// the caller has made active since, which is active again afterwards. Left
// active, it gives way to the window active before it (its parent).
void close_message_window(LayoutRecord& r) {
    const int16_t w = r.window;
    r.window = 0;
    const int16_t query = 0, none = 0, activate = 2;
    const int16_t caller = BFENAKT(query, none);
    if (BFENAKT(activate, w) != w) return;  // gone with its group already
    RWIND();
    // The high byte of a window number is its group. With w 0x0501 and caller 0x0502 both are in
    // group 5, which was just closed, so the caller's window is not activated; 0x0302 would be.
    if (caller > 0 && (caller >> 8) != (w >> 8)) BFENAKT(activate, caller);
}

// Executes one statement by its code and returns 0, kStop, kNotMine or an error number. The record
// pointer is fetched again after steps such as open_job, and statements that print go to the job
// and the preview independently of each other.
int16_t statement(int16_t handle, int16_t code, bool checking) {
    LayoutRecord* r = layout_of(handle);
    if (checking) {
        // Print blocks need work while checking because their text lines follow in the source and
        // must be consumed; otherwise the interpreter would read them as statements. The remaining
        // statements have nothing to skip.
        if (code == kDrText) return print_block(handle, false, 0, true);
        if (code == kDrKopf) {
            int16_t mode = 0, st = 0;
            int_param(mode, 0, st);
            return print_block(handle, true, mode, true);
        }
        return 0;
    }
    switch (code) {
        case kFenster:
            // A second window statement keeps the window already open. Message and pause
            // statements do nothing as long as there is none.
            if (r->window == 0) {
                const int16_t w =
                    SWIND(int16_t{1000}, int16_t{1000}, int16_t{30}, int16_t{60}, int16_t{17}, int16_t{1});
                if ((r = layout_of(handle)) != nullptr && w > 0) r->window = w;
            }
            return 0;
        case kMelde: {
            if (r->window == 0) return 0;
            const int16_t st = format();
            // The text is required here, so a missing one (1 to 9) becomes error 9, while kPause
            // falls back to a standard text.
            if (st != 0) return st > 9 ? st : int16_t{9};
            // Into the window "FENSTER" opened, whatever window the caller
            // has made active since; that one is active again afterwards.
            const int16_t query = 0, none = 0, activate = 2;
            const int16_t caller = BFENAKT(query, none);
            // When the window has gone with its group, the message is dropped and the run goes on.
            if (BFENAKT(activate, r->window) != r->window) return 0;
            PTEXTV(int16_t{99}, int16_t{0}, int16_t{-1});
            if (caller > 0 && caller != r->window) BFENAKT(activate, caller);
            return 0;
        }
        case kPause: {
            if (r->window == 0) return 0;
            const int16_t st = format();
            if (st > 9) return st;
            // Number -1 shows what format left in the shared buffer; without a text in the
            // statement, the standard pause text is shown instead.
            show_message(262, st == 0 ? int16_t{-1} : kTextPause);
            return 0;
        }
        case kTextgen: {
            // The word reader stops at 20 characters; a symbol name has 22,
            // so the name is taken as the unevaluated parameter text.
            char word[symcalc::kNameMax];
            int16_t wlen = 0, st = 0;
            const int16_t unevaluated = 0, max = symcalc::kNameMax;
            PAR75_AUSDR(unevaluated, word, sizeof word, max, wlen, st);
            if (st > 9) return st;
            if (wlen <= 0) return 9;
            GROSS(word, sizeof word, wlen);
            const std::string name(word, static_cast<size_t>(wlen));
            st = format();
            if (st > 9) return st;
            char buf[kFormatMax];
            // The finished text is fetched from the buffer, cut to 200 characters, and becomes the
            // value of the symbol named by the first parameter.
            const int16_t n = PTVKOP(int16_t{11}, buf, sizeof buf, int16_t{kFormatMax});
            const auto len = static_cast<int16_t>(std::clamp<int>(n, 0, kFormatMax));
            return SYM75_TXTEIN(name.data(), static_cast<int32_t>(name.size()), buf, sizeof buf, len);
        }
        case kDrText: return print_block(handle, false, 0, false);
        case kDrKopf: {
            int16_t mode = 0, st = 0;
            if (int_param(mode, 0, st) > 9) return st;
            return print_block(handle, true, mode, false);
        }
        case kDrTest: {
            // With neither output started, a job open nor a preview, the statement ends before its
            // values are evaluated.
            if (!(r->output_marks & (kOutStarted | kOutJob)) && !previewing(*r)) return 0;
            if (const int16_t o = open_job(handle); o != 0) return o;
            // Formatting follows open_job because both use the shared buffer; a text formatted
            // earlier could be overwritten.
            const int16_t st = format();
            if (st > 9) return st;
            r = layout_of(handle);
            if (printing(*r)) DZEILP();
            preview_buffer(handle);
            return 0;
        }
        case kDrSeite: {
            int16_t n = -1, st = 0;
            if (int_param(n, -1, st) > 9) return st;
            // Missing, zero and negative numbers all become -1, the plain page change. So 0 gives
            // DSWECHS(-1) and a rule in the preview, while 3 gives DSWECHS(3) and no rule.
            if (n < 1) n = -1;
            if (const int16_t o = open_job(handle); o != 0) return o;
            r = layout_of(handle);
            if (printing(*r)) DSWECHS(n);
            if (previewing(*r) && n == -1) {
                PTV_EIN(kTextPageRule);
                preview_buffer(handle);
            }
            return 0;
        }
        case kDrDkopf:
        case kDrLkopf:
        case kDrLeer: {
            int16_t n = 1, st = 0;
            if (code == kDrLeer && int_param(n, 1, st) > 9) return st;
            if (const int16_t o = open_job(handle); o != 0) return o;
            r = layout_of(handle);
            if (printing(*r)) {
                if (code == kDrDkopf) DTABK();
                if (code == kDrLkopf) DTABEIN(int16_t{0}, int16_t{0});
                // The count is held to 1000 lines, for the preview as well, so a wrong value
                // cannot fill the output. A count below 1 gives no line.
                for (int i = 0; code == kDrLeer && i < std::min<int>(n, 1000); ++i) {
                    int16_t s = 0;
                    DLEERZ(s);
                }
            }
            if (code == kDrLeer && previewing(*r))
                // the preview file is shown and deleted: a line it lacks loses no data
                for (int i = 0; i < std::min<int>(n, 1000); ++i) (void)C_LWRITE(r->preview, " ", int16_t{1});
            return 0;
        }
        case kDrZiel: {
            // Cleared first, so that a target without a description does not keep the one from an
            // earlier statement.
            std::memset(r->target_desc, ' ', sizeof r->target_desc);
            int16_t kind = 3, st = 0;
            IPAR75(kind, st);
            if (st == 1) kind = 3;
            if (st > 1) return st;
            r = layout_of(handle);
            // Kinds 1 and 2 take no name; kind 0 and kinds above 2 read a name of 14 and a
            // description of 40 characters, padded to the full field.
            if (kind == 0 || kind > 2) {
                std::string name, desc;
                const int16_t s1 = text_param(name, symcalc::kTextUpper, 14);
                if (s1 > 9) return s1;
                const int16_t s2 = text_param(desc, symcalc::kTextUpper, 40);
                if (s2 > 9) return s2;
                r = layout_of(handle);
                std::memcpy(r->target_name, field(name, 14).data(), 14);
                std::memcpy(r->target_desc, field(desc, 40).data(), 40);
            }
            // Stored one higher so that 0 can mean no target given. The default kind 3 is stored
            // as 4, which open_job passes on as file kind 1; kind 0 is stored as 1 and passed on
            // as 0.
            r->target_kind = static_cast<int16_t>(kind + 1);
            return 0;
        }
        case kDrBreite: {
            int16_t cols = 0, mode = 0, st = 0;
            IPAR75(cols, st);
            if (st > 9) return st;
            if (int_param(mode, 0, st) > 9) return st;
            r = layout_of(handle);
            // Setting a width also restarts the measuring of the widest line, which DLY_ENDE
            // compares with this width when the mode is 1.
            r->width = cols;
            r->width_mode = mode;
            r->widest = 0;
            return 0;
        }
        default: return kNotMine;
    }
}

// ---- layout functions ---------------------------------------------------------------

int16_t close_bracket() {
    int16_t st = 0;
    PAR75_KLAZU(st);
    return st;
}

// Reads n numbers and the closing bracket, leaving the reader behind the call. The statuses 1, 7
// and 9 for a value not found are all answered as 9; other errors pass unchanged.
int16_t value_args(double* v, int n) {
    for (int i = 0; i < n; ++i) {
        int16_t st = 0;
        DPAR75(v[i], st);
        if (st != 0) return st == 1 || st == 7 || st == 9 ? int16_t{9} : st;
    }
    return close_bracket();
}

// Statuses up to 9 count as success, so a missing text argument does not end the call with an
// error.
int16_t text_arg(std::string& t) {
    const int16_t st = text_param(t, symcalc::kTextInCall);
    return st > 9 ? st : int16_t{0};
}

// Computes the functions with a numeric result. The interpreter reaches it by address with the
// code from the function table; it must read its arguments up to the closing bracket and answer 0,
// or an error number with which the call fails. Unknown codes answer 18.
int16_t value_function(const int16_t& code, double& result) {
    double v[3] = {};
    std::string a, b;
    int16_t st = 0;
    switch (code) {
        case 1:
            if ((st = value_args(v, 2)) != 0) return st;
            // Rounds to v[1] decimal places, and negative places round before the point: 2.71828
            // with 2 gives 272 / 100 = 2.72, 1234.5 with -2 gives 12 / 0.01 = 1200. Places so
            // large that the power overflows give no finite result and answer 20.
            result = std::round(v[0] * std::pow(10.0, v[1])) / std::pow(10.0, v[1]);
            return std::isfinite(result) ? int16_t{0} : int16_t{20};
        case 3:
            if ((st = value_args(v, 3)) != 0) return st;
            // Equality within a tolerance, the limit included: 10.02 and 10.00 with 0.05 give 1.
            result = std::fabs(v[0] - v[1]) <= v[2] ? 1 : 0;
            return 0;
        case 4: {
            if ((st = value_args(v, 1)) != 0) return st;
            const float t = static_cast<float>(v[0]);
            result = SECNDS(t);
            return 0;
        }
        case 10:
            if ((st = text_arg(a)) != 0 || (st = text_arg(b)) != 0 || (st = close_bracket()) != 0) return st;
            // Both texts are padded with blanks to the longer length, so trailing blanks do not
            // count: "AB" equals "AB  ".
            a.resize(std::max(a.size(), b.size()), ' ');
            b.resize(a.size(), ' ');
            result = a == b ? 1 : 0;
            return 0;
        case 12:
            if ((st = text_arg(a)) != 0 || (st = close_bracket()) != 0) return st;
            while (!a.empty() && a.back() == ' ') a.pop_back();
            // The length without trailing blanks: "AB  " gives 2, a text of blanks gives 0.
            result = static_cast<double>(a.size());
            return 0;
        case 21:
        case 22:
        case 23:
        case 24:
            if ((st = value_args(v, 1)) != 0) return st;
            result = code == 21   ? WNK_AUSA(v[0])
                     : code == 22 ? WNK_AUSR(v[0])
                     : code == 23 ? WNK_EINA(v[0])
                                  : WNK_EINR(v[0]);
            return 0;
        case 30: {
            int16_t st2 = 0;
            DPAR75(v[0], st2);
            if (st2 != 0) return st2 > 9 ? st2 : int16_t{9};
            if ((st = text_arg(a)) != 0 || (st = close_bracket()) != 0) return st;
            std::string name = field(a, std::min<size_t>(a.size(), 200));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            // The mode is cut to a whole number and held between -1 and 3 before it is narrowed:
            // 2.9 becomes 2, 50 becomes 3.
            const auto mode = static_cast<int16_t>(std::clamp<double>(std::trunc(v[0]), -1, 3));
            result = DIS_DATEXI(mode, name.data(), static_cast<int32_t>(name.size()));
            return 0;
        }
        default: return 18;
    }
}

// Computes the functions with a text result. The first argument is read as text for all of them,
// before the code is looked at. The result is copied into the caller's field without padding, cut
// to out_len, and length tells how much of it is valid; after an error it stays 0.
int16_t text_function(const int16_t& code, char* out, const int16_t& out_len, int16_t& length) {
    length = 0;
    std::string t;
    double v[2] = {};
    int16_t st = 0;
    if ((st = text_arg(t)) != 0) return st;
    std::string result;
    switch (code) {
        case kFnShift: {
            int16_t s = 0;
            DPAR75(v[0], s);
            if (s != 0) return s > 9 ? s : int16_t{9};
            if ((st = close_bracket()) != 0) return st;
            // The text moves inside the whole result field, so a right shift
            // keeps its characters; the result keeps at least the text's own
            // length, so a left shift leaves blanks where it moved from.
            const auto n = static_cast<int16_t>(std::clamp<double>(v[0], -32767, 32767));
            const auto width = static_cast<int16_t>(std::clamp<int>(out_len, 0, kFormatMax));
            // Without room for a result or without a text there is nothing to move, and the answer
            // is an empty text.
            if (width == 0 || t.empty()) break;
            result = t;
            result.resize(static_cast<size_t>(width), ' ');
            const int16_t used = TXSHFT(result.data(), width, width, n);
            // With a field of 10 and a text of 4, a used length of 6 gives 6 characters and a used
            // length of 2 still gives 4.
            result.resize(
                std::min<size_t>(width, std::max<size_t>(t.size(), static_cast<size_t>(std::max<int16_t>(used, 0)))));
            break;
        }
        case kFnPart: {
            for (int i = 0; i < 2; ++i) {
                int16_t s = 0;
                DPAR75(v[i], s);
                if (s != 0) return s > 9 ? s : int16_t{9};
            }
            if ((st = close_bracket()) != 0) return st;
            const int len = static_cast<int>(t.size());
            // Positions count from 1 and are held inside the text, with the last not before the
            // first. "ABCDEF" with 2 and 4 gives "BCD"; with 9 and 12 both become 6 and give "F".
            // An empty text gives an empty result.
            int first = static_cast<int>(std::clamp<double>(std::trunc(v[0]), 1, std::max(len, 1)));
            int last = static_cast<int>(std::clamp<double>(std::trunc(v[1]), first, std::max(len, 1)));
            if (len > 0) result = t.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
            break;
        }
        case kFnFileDescription: {
            if ((st = close_bracket()) != 0) return st;
            // A field too short for the full 40 characters gets an empty text rather than a part
            // of the description.
            if (out_len < 40) return 0;
            char desc[40];
            std::memset(desc, ' ', sizeof desc);
            std::string name = t;
            const int16_t number = 0;
            // blank when it cannot be read
            (void)INFOTRD(number, name.data(), static_cast<int32_t>(name.size()), desc, sizeof desc);
            result = velk::trimmed(desc, sizeof desc);
            if (result.empty()) result = " ";
            break;
        }
        default: return 18;
    }
    const int n = std::min<int>(static_cast<int>(result.size()), std::max<int16_t>(out_len, 0));
    std::memcpy(out, result.data(), static_cast<size_t>(n));
    length = static_cast<int16_t>(n);
    return 0;
}

// Defines the layout functions as symbols in the current table. The names and codes come from a
// text resource of 12-byte entries: the code in two bytes, low byte first, and the name in eight
// bytes from offset 4. A new function needs an entry there and a case in the code that answers it.
void define_functions(int16_t handle) {
    uint8_t table[512];
    int16_t len = 0;
    PTLESB(kTextFunctions, table, len, int16_t{sizeof table});
    // An incomplete entry at the end is ignored: of 30 bytes, the entries at 0 and 12 are used.
    for (int at = 0; at + 12 <= len; at += 12) {
        const auto code = static_cast<int16_t>(table[at] | (table[at + 1] << 8));
        const std::string name = velk::trimmed(reinterpret_cast<const char*>(table + at + 4), 8);
        const auto n = static_cast<int32_t>(name.size());
        // The code decides who answers. Codes below 100 go to value_function and those below 300
        // to text_function by address; the rest carry the layout handle and arrive in
        // layout_handler as messages, as 301 does.
        if (code < 100) {
            const auto a = static_cast<int32_t>(velk::to_addr(reinterpret_cast<void*>(&value_function)));
            SYM75_DEF(name.data(), n, int16_t{102}, a, int32_t{code}, int32_t{0});
        } else if (code < 300) {
            const auto a = static_cast<int32_t>(velk::to_addr(reinterpret_cast<void*>(&text_function)));
            SYM75_DEF(name.data(), n, int16_t{108}, a, int32_t{code}, int32_t{0});
        } else {
            SYM75_DEF(name.data(), n, int16_t{110}, int32_t{0}, int32_t{code}, int32_t{handle});
        }
    }
}

// Defines a text symbol of fixed length. The value is padded or cut to size, and the type is built
// from the same number, 76 giving "C*76", so both agree.
void system_text(const char* name, const std::string& value, int size) {
    std::string v = value;
    v.resize(static_cast<size_t>(size), ' ');
    const std::string type = "C*" + std::to_string(size);
    SYM75_ADEF(int16_t{1}, name, static_cast<int32_t>(std::strlen(name)), type.c_str(),
               static_cast<int32_t>(type.size()), int16_t{0}, int16_t{0}, velk::to_addr(v.data()));
}

// Defines date, time, versions and program data for the layout's expressions. The values are those
// of the moment the layout is opened and are not renewed for a phase. The buffer is blanked before
// most calls, so that a shorter or failed answer leaves blanks and not the previous value.
void define_system_symbols() {
    char buf[80];
    DATUMI(buf, 8, int16_t{0});
    system_text("!_DATUM", std::string(buf, 8), 8);
    ZEITI(buf, 8, int16_t{-1});
    system_text("!_ZEIT", std::string(buf, 8), 8);
    std::memset(buf, ' ', sizeof buf);
    PRGVER(buf, 8, int16_t{1});
    system_text("!_VERSION", std::string(buf, 8), 8);
    VERS_LAYOUT(buf, 8, int16_t{0});
    system_text("!_VERS_LAYOUT", std::string(buf, 8), 8);
    VERS_SYMCALC(buf, 8, int16_t{0});
    system_text("!_VERS_SYMCALC", std::string(buf, 8), 8);
    std::memset(buf, ' ', sizeof buf);
    PRGVER(buf, 8, int16_t{2});
    system_text("!_PROGRAMM", std::string(buf, 8), 8);
    std::memset(buf, ' ', sizeof buf);
    PRGVER(buf, 2, int16_t{3});
    system_text("!_ANWENDER", std::string(buf, 2), 2);
    std::memset(buf, ' ', sizeof buf);
    PRGVER(buf, 8, int16_t{4});
    system_text("!_PROJEKT", std::string(buf, 8), 8);
    std::memset(buf, ' ', sizeof buf);
    // blank when it cannot be read
    (void)CNF_LES(int16_t{2}, int16_t{20010}, velk::to_addr(buf), int16_t{76});
    system_text("!_PROJEKT_TEXT", std::string(buf, 76), 76);
    uint8_t bahn = PRFLAG(int16_t{2}) != 0 ? 1 : 0;
    SYM75_ADEF(int16_t{1}, "_BAHN", 5, "L*1", 3, int16_t{0}, int16_t{0}, velk::to_addr(&bahn));
    std::memset(buf, ' ', sizeof buf);
    WNK_EINH(buf, 8);
    const std::string unit = velk::trimmed(buf, 8);
    // The symbol is as long as the unit's name when that has 1 to 7 characters. An empty name
    // gives seven blanks, and one of eight is cut to seven.
    const int size = unit.size() >= 1 && unit.size() <= 7 ? static_cast<int>(unit.size()) : 7;
    system_text("!_WINKEL", unit, size);
}

// Creates "VORSnnnn.TMP" exclusively: the next free number when taken.
int16_t create_preview(int16_t handle, std::string& name) {
    // Starts at the layout's handle, so layouts open together usually find a free name at once.
    // The 10000 steps with the remainder pass through each number once, going from 9999 on to
    // 0000.
    for (int n = handle; n < handle + 10000; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "VORS%04d.TMP", n % 10000);
        name = buf;
        const int16_t mode = 2, flags = 0, create_new = 0x10;
        const int16_t h = XOPEN(name.data(), static_cast<int32_t>(name.size()), mode, flags, create_new);
        if (h > 0) return h;
        // If the file does not exist although creating it failed, the name was not the trouble and
        // another number would not help.
        if (FILEXI(name.data(), static_cast<int32_t>(name.size())) == 0) return -1;
    }
    return -1;
}

// Ends the preview and deletes its file; show decides whether the user sees it first. The file is
// closed before it is shown and deleted as soon as the shower returns, so a shower must be
// finished with the file by then. Without an open preview nothing happens.
void close_preview(LayoutRecord& r, int16_t handle, bool show) {
    if (!(r.output_marks & kOutPreview)) return;
    // the preview is shown and deleted: nothing to lose
    if (r.preview > 0) (void)C_CLOSE(r.preview);
    r.preview = 0;
    r.output_marks &= static_cast<uint16_t>(~kOutPreview);
    std::string name = g_preview_names[handle];
    g_preview_names.erase(handle);
    if (name.empty()) return;
    if (show) g_preview(name);
    // best effort: a preview left behind holds no data
    (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
}

// Receives the messages for a layout object: its size and deletion, statements to check or run,
// and the object function. Its address also marks an object as a layout, see layout_of.
int32_t layout_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<LayoutRecord*>(record);
    const int16_t handle = r->header.handle;
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgSize: return sizeof(LayoutRecord);
        case screen::kPozMsgDeleted: g_phase_blocks.erase(handle); return 0;
        case symcalc::kMsgCheckStatement:
        case symcalc::kMsgRunStatement: {
            // For statements, a points to the characters of the word and b to their number; the
            // word is not ended by NUL.
            const std::string word(static_cast<const char*>(a), static_cast<size_t>(*static_cast<int16_t*>(b)));
            return layout_statement(*r, handle, word, message == symcalc::kMsgCheckStatement);
        }
        case kFnLinesLeft: {
            const int16_t mode = b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0};
            // This function has a numeric result only, so a call that wants a text is refused with
            // 19.
            if ((mode & symcalc::kProcTextResult) != 0) return 19;
            if ((mode & symcalc::kProcReadParams) != 0) {
                double dummy = 0;
                int16_t st = 0;
                DPAR75(dummy, st);
                if (st > 9) return st;
                if ((st = close_bracket()) != 0) return st;
            }
            r = layout_of(handle);
            // Without an open job there is no page to measure, and 100 is answered so that layouts
            // asking for free lines go on.
            int16_t lines = 100;
            if (r != nullptr && (r->output_marks & kOutJob)) DRESTZ(lines);
            *static_cast<double*>(a) = lines;
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

// Looks the word up and executes it. While checking it answers 0 whatever is found; in a run it
// answers kNotMine for unknown words, which leaves them to the interpreter.
int32_t layout_statement(LayoutRecord& r, int16_t handle, const std::string& word, bool checking) {
    // The keyword table is loaded at the first statement and stays with the layout until DLY_ZU.
    // The handle is looked up again after loading, before the number is stored.
    if (r.keywords <= 0) {
        int16_t t = 0;
        // a table not loaded leaves t 0: no keyword is then known
        (void)KENNW_LES(kTextKeywords, t);
        if (LayoutRecord* again = layout_of(handle)) again->keywords = t;
    }
    LayoutRecord* rec = layout_of(handle);
    if (rec == nullptr) return kNotMine;
    const auto len = static_cast<int16_t>(word.size());
    const int16_t code = KENNW_NR(rec->keywords, word.data(), static_cast<int32_t>(word.size()), len);
    if (code < 0) return checking ? 0 : kNotMine;
    // Once the run is stopped, further layout statements do nothing but answer kStop again.
    if (!checking && (rec->run_marks & kRunStop)) return kStop;
    const int16_t st = statement(handle, code, checking);
    if (checking) return 0;
    rec = layout_of(handle);
    // The stop mark takes precedence over the status of the statement, so a job that could not be
    // opened ends the run and is not reported as a statement error too.
    if (rec != nullptr && (rec->run_marks & kRunStop)) return kStop;
    return st;
}

void show_message(int16_t kind, int16_t n) { g_message(kind, n); }

std::string text_line(int16_t n) { return text_line_of(n); }

void protocol(const std::string& line) { rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)}); }

// Null brings the standard function back; set_message_shower does the same.
void set_preview_shower(PreviewShower fn) { g_preview = fn != nullptr ? fn : show_with_lister; }
void set_message_shower(MessageShower fn) { g_message = fn != nullptr ? fn : show_with_msgbox; }

// Forgets names and blocks without closing layouts or deleting preview files, so it is meant for a
// state in which no layout is open.
void run_reset() {
    g_preview_names.clear();
    g_phase_blocks.clear();
    g_preview = show_with_lister;
    g_message = show_with_msgbox;
}

void reset() {
    loader_reset();
    run_reset();
    editing_reset();
    editobj_reset();
}

}  // namespace layout

using namespace layout;

namespace {

// Opens the group, checks that it holds the layout, creates the object and its symbol table and
// then defines blocks, system symbols and functions. The handles gh and h are set as soon as they
// exist, so that DLY_AUF can undo a half-made open when memory runs out. Answers the handle, 0
// when the group lacks the layout, or a failure.
int16_t open_layout(const char* group, int32_t group_len, const char* name, int32_t name_len, int16_t& gh, int16_t& h) {
    char version[8], date[8];
    VERS_LAYOUT(version, 8, int16_t{0});
    VERS_LAYOUT(date, 8, int16_t{1});
    protocol(text_line_of(kTextVersionLine) + std::string(version, 8) + text_line_of(kTextPtx) + std::string(date, 8));
    const std::string g = velk::trimmed(group != nullptr ? group : "", static_cast<size_t>(std::max(group_len, 0)));
    const std::string n =
        field(name != nullptr ? std::string_view(name, static_cast<size_t>(std::max(name_len, 0))) : std::string_view(),
              kGroupLen);
    gh = group_open(g);
    if (gh <= 0) {
        const int16_t failed = gh;
        gh = 0;
        return failed;
    }
    // A layout the group's files do not hold could run no phase: answer no
    // handle, so the caller reports it instead of printing nothing.
    const std::string section = field(velk::trimmed(n.data(), n.size()), kNameLen);
    if (!group_holds_layout(gh, section)) {
        group_release(gh);
        gh = 0;
        return 0;
    }
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(LayoutRecord);
    const PozHandler handler = layout_handler;
    h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) {
        h = 0;
        group_release(gh);
        gh = 0;
        return -1;
    }
    LayoutRecord* r = layout_of(h);
    // Clears only what follows the header, which POZ_NEU has filled in and layout_of depends on.
    // Zero then means no window, no preview, no keyword table and no target chosen.
    std::memset(reinterpret_cast<char*>(r) + sizeof(screen::PozHeader), 0,
                sizeof(LayoutRecord) - sizeof(screen::PozHeader));
    std::memcpy(r->name, ("DLY-" + n).data(), 20);
    std::memset(r->target_name, ' ', sizeof r->target_name);
    std::memset(r->target_desc, ' ', sizeof r->target_desc);
    // From here on the group belongs to the record, and DLY_ZU releases it.
    r->group = gh;
    int16_t t = 0;
    if (SYM75_INI(int16_t{0}, t, int16_t{100}) <= 0) {
        // Without a table of its own the layout would define its symbols
        // into the table current before it.
        (void)DLY_ZU(h);  // closing what this open made: nothing written
        return -1;
    }
    r = layout_of(h);
    r->symbols = t;
    group_define_blocks(gh, section);
    if (GroupRecord* gr = group_record(gh)) {
        int16_t self = h;
        POZ_CALL(int16_t{10000}, gr->interp, &self, nullptr);
    }
    // Both calls define into the current symbol table, so they must come after SYM75_INI has made
    // the layout's own.
    define_system_symbols();
    define_functions(h);
    return h;
}

}  // namespace

// Memory refused while a layout is opened answers -1 with nothing of it
// left: the layout object is closed as DLY_ZU closes it, or the group let go.
VELK_EXPORT int16_t DLY_AUF(const int16_t& mode, const char* group, int32_t group_len, const char* name,
                            int32_t name_len) {
    if (mode != 0) return -1;
    int16_t gh = 0, h = 0;
    try {
        return open_layout(group, group_len, name, name_len, gh, h);
    } catch (const std::bad_alloc&) {
        if (h > 0) {
            // closing what the refused open made: nothing written
            (void)DLY_ZU(h);
        } else if (gh > 0) {
            group_release(gh);
        }
        return -1;
    }
}

// Takes down what the layout holds, testing each part first, so it also serves a layout whose open
// failed halfway. An unfinished preview is deleted without being shown, and an open print job is
// ended here. A handle that is no layout answers 0.
VELK_EXPORT int16_t DLY_ZU(const int16_t& layout) {
    LayoutRecord* r = layout_of(layout);
    if (r == nullptr) return 0;
    close_preview(*r, layout, false);
    if (r->output_marks & kOutJob) {
        DENDE();
        if ((r = layout_of(layout)) == nullptr) return 0;
        r->output_marks &= static_cast<uint16_t>(~kOutJob);
    }
    if (r->window > 0) close_message_window(*r);
    // Read now because the record is gone after POZ_LOE; the group is released last, once the
    // object using it no longer exists.
    const int16_t gh = r->group;
    if (GroupRecord* g = group_record(gh)) {
        // Handing over 0 takes this layout's handle out of the interpreter, which would otherwise
        // keep the handle of a deleted object.
        int16_t none = 0;
        POZ_CALL(int16_t{10000}, g->interp, &none, nullptr);
    }
    if (r->symbols > 0) {
        int16_t t = r->symbols;
        // closing the layout's table
        (void)SYM75_INI(int16_t{1}, t, int16_t{0});
        // closing the layout's table: nothing stored
        (void)SYM75_END(int16_t{0});
    }
    if (r->keywords > 0) {
        int16_t t = r->keywords;
        // the keyword table in memory: nothing stored
        (void)STB_ZU(int16_t{0}, t);
    }
    POZ_LOE(layout);
    group_release(gh);
    return 0;
}

// Permits printing but opens no job yet. A faulty layout gets a message and is not marked as
// started; the answer is 0 all the same, so the caller learns of it from DLY_PHASE.
VELK_EXPORT int16_t DLY_START(const int16_t& mode, const int16_t& layout) {
    if (mode != 0) return -1;
    LayoutRecord* r = layout_of(layout);
    if (r == nullptr) return 0;
    current_symbols(*r);
    if (r->run_marks & kRunFaulty) {
        show_message(0, kTextFaulty);
        return 0;
    }
    // A stop lasts for one run and is lifted here, while the faulty mark is not cleared by a new
    // start.
    r->run_marks &= static_cast<uint16_t>(~kRunStop);
    r->output_marks |= kOutStarted;
    return 0;
}

// Opens a preview, which works with or without DLY_START; statements write to it in addition to
// the print job. A second call while one is open answers 0 and keeps the file.
VELK_EXPORT int16_t DLY_VORSCHAU(const int16_t& mode, const int16_t& layout) {
    LayoutRecord* r = layout_of(layout);
    if (mode != 0 || r == nullptr) return -1;
    if (r->run_marks & kRunFaulty) {
        show_message(0, kTextFaulty);
        return -1;
    }
    if (r->output_marks & kOutPreview) return 0;
    std::string name;
    const int16_t f = create_preview(layout, name);
    if (f <= 0) return -1;
    r = layout_of(layout);
    r->preview = f;
    r->output_marks |= kOutPreview;
    g_preview_names[layout] = name;
    return 0;
}

namespace {
int16_t run_phase(int16_t layout, const char* phase, int32_t phase_len);
}

// Memory refused in the phase's own work answers -1 as a phase that could
// not run; the interpreter answers a refusal inside the block itself.
VELK_EXPORT int16_t DLY_PHASE(const int16_t& mode, const int16_t& layout, const char* phase, int32_t phase_len) {
    if (mode != 0) return -1;
    try {
        return run_phase(layout, phase, phase_len);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {
int16_t run_phase(int16_t layout, const char* phase, int32_t phase_len) {
    LayoutRecord* r = layout_of(layout);
    if (r == nullptr) return 0;
    current_symbols(*r);
    // The stop is tested before the fault: when the target could not be opened both marks are set,
    // and the phases left in that run answer 1 quietly instead of -1.
    if (r->run_marks & kRunStop) return 1;
    if (r->run_marks & kRunFaulty) return -1;
    const std::string_view given =
        phase != nullptr ? std::string_view(phase, strnlen(phase, static_cast<size_t>(std::max(phase_len, 0))))
                         : std::string_view();
    std::vector<PhaseBlock>& known = g_phase_blocks[layout];
    int16_t block = 0;
    // Names are compared as given, so "KOPF" and "KOPF " get an entry each, though both lead to
    // the same block after padding.
    for (const PhaseBlock& p : known)
        if (p.phase == given) block = p.block;
    if (block <= 0) {
        // The key is the layout name without the leading "DLY-", followed by the phase name, both
        // padded to the fixed length.
        const std::string key = field(velk::trimmed(r->name + 4, 16), kNameLen) + field(given, kNameLen);
        block = group_find_block(r->group, key.data());
        // A phase the layout does not have answers -1 but leaves it usable; the faulty mark is set
        // only when a block fails while running.
        if (block <= 0) return -1;
        known.push_back(PhaseBlock{std::string(given), block});
    }
    if (GroupRecord* g = group_record(r->group)) {
        // The handle is given to the interpreter before each run and not just at the open, since
        // closing a layout sets it to 0.
        int16_t self = layout;
        POZ_CALL(int16_t{10000}, g->interp, &self, nullptr);
    }
    const int16_t res = AWB_HRUN(int16_t{-1}, block);
    if ((r = layout_of(layout)) == nullptr) return -1;
    if (res < 0) {
        r->run_marks |= kRunFaulty;
        return -1;
    }
    if (res == 1 && (r->run_marks & kRunStop)) return 1;
    // An end of the block by 1 without the stop mark is a normal end for the caller, so it becomes
    // 0.
    return res == 1 ? int16_t{0} : res;
}
}  // namespace

// Defines a symbol of the caller's in the layout's table, so it must come after DLY_AUF and before
// the phase that uses it. An unknown layout answers 0.
VELK_EXPORT int16_t DLY_SYMBOL(const int16_t& mode, const int16_t& layout, const char* name, int32_t name_len,
                               const char* type, int32_t type_len, const int16_t& count, const int16_t& writable,
                               const velk::addr32_t& address) {
    LayoutRecord* r = layout_of(layout);
    if (r == nullptr) return 0;
    current_symbols(*r);
    return SYM75_ADEF(mode, name, name_len, type, type_len, count, writable, address);
}

// Ends a run: closes the window, shows and deletes the preview and warns about lines that are too
// wide. The print job stays open until DLY_ZU, so a new DLY_START goes on in the same job without
// asking for the target again.
VELK_EXPORT int16_t DLY_ENDE(const int16_t& mode, const int16_t& layout) {
    if (mode != 0) return -1;
    LayoutRecord* r = layout_of(layout);
    if (r == nullptr) return 0;
    if (r->window > 0) close_message_window(*r);
    close_preview(*r, layout, true);
    if ((r = layout_of(layout)) == nullptr) return 0;
    // With mode 1, a width of 80 and a widest line of 92, the message names both numbers; a line
    // of exactly 80 gives none.
    if (r->width_mode == 1 && r->widest > r->width) {
        const int16_t width = r->width, widest = r->widest;
        PTV_EIN(kTextWidth);
        PTVI2(width);
        PTVI2(widest);
        show_message(0, -1);
    }
    if ((r = layout_of(layout)) == nullptr) return 0;
    r->output_marks &= static_cast<uint16_t>(~(kOutStarted | kOutPreview));
    r->run_marks &= static_cast<uint16_t>(~kRunStop);
    return 0;
}
