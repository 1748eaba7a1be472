// Start-up and end of a program run: the start block check, the steps that
// fill the run state (configuration, project file, texts, block system, CAD
// layer, file index), the start-up error window, the status line and the
// end of a run. Routines of libraries that may not be there (the line
// editors' settings, the CAD symbols and status line, the alignment
// database) are bound by name when they are called: a missing one is
// skipped, so a run never fails because a later part of the system is absent.
#include "velk/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "dindex/dindex.h"
#include "filesys/project.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/raster.h"
#include "platform/loader.h"
#include "platform/msgbox.h"
#include "runtime/text.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace velk::startup {
namespace {

using runinfo::coords;
using runinfo::program;
using runinfo::project;
using runinfo::user;

// Messages of the start-up (texts of _VELK).
constexpr int16_t kMsgCoordsMissing = 706;
constexpr int16_t kMsgCnfMissing = 707;
constexpr int16_t kMsgCnfRead = 708;
constexpr int16_t kMsgPrdMissing = 709;
constexpr int16_t kMsgPrdRead = 710;
constexpr int16_t kMsgNotFromExec = 712;
constexpr int16_t kMsgWrongVersion = 713;
constexpr int16_t kMsgIndexOpen = 714;
constexpr int16_t kMsgNoBlockMemory = 715;
constexpr int16_t kMsgIndexMissing = 716;
constexpr int16_t kMsgNotFromSystem = 718;
constexpr int16_t kMsgStartFailed = 719;
constexpr int16_t kMsgIndexBusy = 720;
constexpr int16_t kMsgTextsOld = 721;
constexpr int16_t kTxtHectoMarker = 730;
constexpr int16_t kTxtStatusTail = 731;
constexpr int16_t kTxtEditorLetters = 734;
constexpr int16_t kTxtVelkDate = 700;

// Texts no message number names.
constexpr int16_t kTxtVelkerr = 21850;
constexpr int16_t kTxtEndStart = 21851;
constexpr int16_t kTxtAfterCad = 21852;
constexpr int16_t kTxtResource = 21853;
constexpr int16_t kTxtBadVersion = 21854;
constexpr int16_t kTxtResourceMissing = 21855;
constexpr int16_t kTxtResourceDate = 21856;
constexpr int16_t kTxtTableOld = 21857;
constexpr int16_t kTxtIniCaption = 21858;
constexpr int16_t kTxtBadModus = 21859;
constexpr int16_t kTxtCheckCadall = 21860;
constexpr int16_t kTxtBadCadall = 21861;
constexpr int16_t kTxtBadIntvnr = 21862;
constexpr int16_t kTxtStkCaption = 21863;
constexpr int16_t kTxtStkKey1 = 21864;
constexpr int16_t kTxtStkKey2 = 21865;
constexpr int16_t kMsgCoordsNotStored = 21866;

// Configuration and project records.
constexpr int16_t kCnfGeneral = 1;
constexpr int16_t kCnfProject = 2;
constexpr int16_t kKeepOpen = 16;
constexpr int16_t kRecColours = 6000;
constexpr int16_t kRecUser = 1100;
constexpr int16_t kRecSystemFolder = 5000;
constexpr int16_t kRecProjectName = 21450;
constexpr int16_t kRecProjectFlags = 20050;
constexpr int16_t kRecCoords = 20020;
constexpr int16_t kRecTitle = 20010;
constexpr int16_t kCoordsSize = 34;

constexpr int kMaxLine = 78;

std::string text(int16_t n, int16_t size = 200) {
    std::string field(static_cast<size_t>(size), ' ');
    int16_t length = 0;
    PTZEIL(n, field.data(), size, size, length);
    field.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
    return velk::trimmed(field);
}

std::string number(int32_t value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*d", width, static_cast<int>(value));
    return buf;
}

// Text n in a field of its own, up to a zero byte and without the blanks
// at the end (as `text`, without heap memory).
std::string_view text_in(int16_t n, char* field, int16_t size) {
    std::memset(field, ' ', static_cast<size_t>(size));
    int16_t length = 0;
    PTZEIL(n, field, size, size, length);
    std::string_view t(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
    t = t.substr(0, std::min(t.find('\0'), t.size()));
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// A protocol line: text and the rest (a number) put together in place.
void protocol(int16_t text_number, std::string_view rest) {
    constexpr int16_t kSize = 200;
    char field[kSize], line[2 * kSize + 1];
    const std::string_view head = text_in(text_number, field, kSize);
    size_t n = head.copy(line, head.size());
    if (!rest.empty()) {
        line[n++] = ' ';
        n += rest.copy(line + n, std::min(rest.size(), sizeof line - n));
    }
    velk::texts::protocol_line(std::string_view(line, n));
}

// The program name of the start block: up to its first NUL, trailing blanks dropped.
std::string program_name(const Inidat& b) { return velk::trimmed(std::string(b.name, strnlen(b.name, sizeof b.name))); }

template <typename Fn>
Fn bound(const char* library, const char* name) {
    plat::LibHandle lib = plat::lib_find_loaded(library);
    return lib != nullptr ? reinterpret_cast<Fn>(plat::lib_routine(lib, name)) : nullptr;
}

// ---- routines of other parts of the system, bound by name ----

using I16 = const int16_t&;

void editor_mode(int16_t mode, int16_t value) {
    if (auto fn = bound<void (*)(I16, I16)>("_VELK.DLL", "EDMODE")) fn(mode, value);
}
void editor_settings(int16_t mode, int16_t first, int16_t second) {
    if (auto fn = bound<void (*)(I16, int16_t&, int16_t&)>("_VELK.DLL", "EDSET")) fn(mode, first, second);
}
void editor_remove_special_keys() {
    const velk::addr32_t none = 0;
    if (auto fn = bound<int16_t (*)(I16, const velk::addr32_t&)>("_VELK.DLL", "SET_ESF")) fn(int16_t{0}, none);
}
void close_symbols() {
    // Closing writes nothing: its only failure is a library not open.
    if (auto fn = bound<int16_t (*)(I16)>("_CAD.DLL", "GR_SYMINI")) (void)fn(int16_t{-1});
}
bool cad_status_line() {
    auto fn = bound<void (*)(I16)>("_CAD.DLL", "CSTATZ");
    if (fn == nullptr) return false;
    fn(int16_t{-1});
    return true;
}
// False when the alignment database is not there.
bool start_alignments() {
    auto fn = bound<int16_t (*)(I16)>("_ALNBASE.DLL", "AX_INI");
    if (fn == nullptr) return false;
    fn(int16_t{0});
    return true;
}

// ---- windows of the start-up ----

// The box of a bad start block. It is put together without heap memory;
// a box the platform cannot show (memory refused) is written to the error
// output instead, so the fault is still told and the check's answer stands.
void stop_box(int16_t first, bool with_cadall_line) noexcept {
    constexpr int16_t kSize = 200;
    char caption_field[kSize], first_field[kSize], cadall_field[kSize];
    char body[2 * kSize + 2];
    const std::string_view caption = text_in(kTxtIniCaption, caption_field, kSize);
    const std::string_view line = text_in(first, first_field, kSize);
    size_t n = line.copy(body, line.size());
    if (with_cadall_line) {
        body[n++] = '\n';
        body[n++] = '\n';
        const std::string_view cadall = text_in(kTxtCheckCadall, cadall_field, kSize);
        n += cadall.copy(body + n, cadall.size());
    }
    const std::string_view text_of_box(body, n);
    try {
        plat::message_box(caption, text_of_box, plat::Buttons::kOk, plat::Icon::kError);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text_of_box.size()), text_of_box.data());
    }
}

// The small window of a resource fault (row 10, column 15, 2 lines of 50).
// The continue prompt gets a line of its own below the two: on the second
// it would cover the name of the library whose texts are too old.
void resource_window(const std::string& first, const std::string& second, bool wait_prompt) {
    const int16_t reinit = 1;
    BILDIN(reinit);
    const int16_t lines = wait_prompt ? int16_t{3} : int16_t{2};
    // A window that did not open is not written into nor closed (RWIND
    // would close the caller's): the fault then goes to the protocol.
    if (SWIND(int16_t{10}, int16_t{15}, lines, int16_t{50}, int16_t{1}, screen::kOptFramed) < 0) {
        velk::texts::protocol_line(first);
        velk::texts::protocol_line(second);
        BEEP();
        return;
    }
    BTEXT(int16_t{0}, int16_t{0}, first.data(), static_cast<int32_t>(first.size()));
    BTEXT(int16_t{1}, int16_t{0}, second.data(), static_cast<int32_t>(second.size()));
    BEEP();
    if (wait_prompt) {
        int16_t key = 0;
        WEITER(int16_t{2}, int16_t{0}, key);
    } else {
        INKEY(int16_t{2});
    }
    RWIND();
}

void show(int16_t message) {
    int16_t key = 0;
    VELKERR(message, key);
}

// Fills the "#" runs of a line from left to right (values cut or blank-padded).
std::string fill_places(std::string line, std::initializer_list<std::string_view> values) {
    size_t at = 0;
    for (std::string_view v : values) {
        at = line.find('#', at);
        if (at == std::string::npos) break;
        size_t end = at;
        while (end < line.size() && line[end] == '#') ++end;
        std::string value(v.substr(0, end - at));
        value.resize(end - at, ' ');
        line.replace(at, end - at, value);
        at = end;
    }
    return line;
}

std::string field(const char* p, size_t n) { return velk::trimmed(std::string(p, n)); }

// False when the record is missing: the defaults are taken, to be written at the end.
bool read_coords() {
    uint8_t rec[kCoordsSize] = {};
    const int16_t n = CNFLES(kCnfProject, kRecCoords, rec, kCoordsSize);
    runinfo::ProjectCoords& c = coords();
    if (n < kCoordsSize) {
        c = {0.0, 0.0, 100.0, 100.0, 1};
        return false;
    }
    c.min_east = velk::get_f64(rec);
    c.min_north = velk::get_f64(rec + 8);
    c.max_east = velk::get_f64(rec + 16);
    c.max_north = velk::get_f64(rec + 24);
    c.write_back = velk::get_le16(rec + 32);
    return true;
}

// No system project folder configured: record 5000 missing, shorter than 2 or blank.
bool no_system_folder() {
    char rec[260];
    const int16_t n = CNFLES(kCnfGeneral, kRecSystemFolder, rec, int16_t{sizeof rec});
    if (n < 2) return true;
    return std::all_of(rec, rec + n, [](char ch) { return ch == ' ' || ch == '\0'; });
}

}  // namespace

int16_t run_startup(const Inidat& block, const char* stamp, const char* ptx_date, const StartOptions& options,
                    StartResult& result) {
    result = StartResult{};
    if (CHK_INIDAT(block) != 0) return kStartBadBlock;

    int16_t start_param = 0;
    const int16_t start_code = EXECPI(start_param);
    int16_t running = 1;
    EXECBITS(int16_t{0}, int16_t{3}, velk::to_addr(&running), int16_t{2});
    // Hand-over data of the previous program: two words, a code, a flag word.
    uint8_t handover[32] = {};
    EXECDI(int16_t{5}, int16_t{16}, handover, int16_t{32});
    const int16_t word1 = velk::get_i16(handover), word2 = velk::get_i16(handover + 2);
    const int16_t handover_flags = velk::get_i16(handover + 10);
    const bool handed_project = (handover_flags & kHandoverProject) != 0;
    INI_COMM(stamp, 24, reinterpret_cast<const char*>(handover + 8), 2, word1, word2);

    int16_t packed = 0, day = 0, month = 0, year = 0;
    DATINT(int16_t{0}, packed, day, month, year);

    if (const int16_t rc = INI_PTB(block); rc < 0) return rc;
    // A failing configuration or project file is shown and decides the
    // result, but the later steps still run: the frame ends a run it
    // refuses in order.
    int16_t outcome = 0;
    const int16_t flags = static_cast<int16_t>(block.flags);
    if (const int16_t rc = LOADCNF(flags); rc != 0) {
        BILDIN(int16_t{1});
        show(rc);
        outcome = kStartNoConfig;
    }
    const int16_t option = static_cast<int16_t>(options.option);
    // Missing project coordinates are replaced by defaults: no failure.
    if (const int16_t rc = LOAD_PRD(flags, handover_flags, option);
        rc != 0 && rc != kMsgCoordsMissing && handed_project) {
        BILDIN(int16_t{1});
        show(rc);
        outcome = rc == kMsgPrdMissing ? kStartNoProjectFile : kStartProjectFile;
    }
    if (options.debug_protocol != nullptr) options.debug_protocol(block);
    if (CHK_VELKPTX(ptx_date, 8) < 0) return kStartTextsOld;
    if (const int16_t rc = INI_VELKSYS(block); rc < 0) return rc;
    if (const int16_t rc = CHK_KSTART(block, start_code, result.start_answer); rc < 0) outcome = rc;
    if (options.want_index || (handed_project && start_code >= 0)) {
        if (INI_INFODB(block) < 0)
            outcome = kStartNoIndex;
        else
            result.program_flags = static_cast<int16_t>(result.program_flags | kProgramOpenedIndex);
        if ((options.want_alignments || handed_project) && start_alignments())
            result.program_flags = static_cast<int16_t>(result.program_flags | kProgramOpenedAlignments);
    }
    INI_EDSET();
    return outcome;
}

}  // namespace velk::startup

using namespace velk::startup;
using velk::runinfo::coords;
using velk::runinfo::program;
using velk::runinfo::project;
using velk::runinfo::user;

int16_t CHK_INIDAT(const Inidat& block) {
    if (block.modus != 1 && block.modus != 4 && block.modus != 5) {
        stop_box(kTxtBadModus, true);
        return -1;
    }
    if (block.cadall == 0) {
        stop_box(kTxtBadCadall, false);
        return -2;
    }
    if (block.interface_version != kInterfaceVersion) {
        stop_box(kTxtBadIntvnr, true);
        return -3;
    }
    return 0;
}

void INI_COMM(const char* stamp, int32_t stamp_len, const char* code, int32_t code_len, const int16_t& word1,
              const int16_t& word2) {
    velk::runinfo::ProgramBlock& p = program();
    std::memset(p.version, ' ', sizeof p.version);
    std::memset(p.name, ' ', sizeof p.name);
    std::memset(p.handover, ' ', sizeof p.handover);
    if (stamp != nullptr && stamp_len > 8) std::memcpy(p.version, stamp + 8, std::min<size_t>(8, stamp_len - 8));
    if (stamp != nullptr && stamp_len > 16) std::memcpy(p.name, stamp + 16, std::min<size_t>(8, stamp_len - 16));
    if (code != nullptr && code_len > 0) std::memcpy(p.handover, code, std::min<int32_t>(2, code_len));
    user().frame[0] = word1;
    user().frame[1] = word2;
    int16_t zero = 0;
    // The registry's counters only feed the statistics at the run's end.
    (void)POZ_STAT_INI(zero);
}

int16_t INI_PTB(const Inidat& block) {
    const std::string name = program_name(block);
    const int16_t rc = PTAUF2(int16_t{0}, name.data(), static_cast<int32_t>(name.size()));
    if (rc != 0) {
        const bool version = rc == velk::texts::kBadInterface;
        std::string second = name + text(version ? kTxtBadVersion : kTxtResourceMissing);
        if (!version) second += number(rc, 6);
        resource_window(text(kTxtResource), second, false);
        return -1;
    }
    if (PTBVER(int16_t{1}, block.date, sizeof block.date) == 0) {
        resource_window(text(kTxtResourceDate), name + text(kTxtTableOld), true);
        return -2;
    }
    return 0;
}

int16_t LOADCNF(const int16_t& flags) {
    int16_t rc = 0;
    const int16_t open_kind = kCnfGeneral + kKeepOpen;
    if (CNFAUF(open_kind) < 0) {
        if ((flags & kFlagTolerant) == 0) rc = kMsgCnfMissing;
    } else {
        uint8_t colours[64];
        const int16_t n = CNFLES(kCnfGeneral, kRecColours, colours, int16_t{sizeof colours});
        if (n > 0)
            BFLADE(colours, n);
        else
            rc = kMsgCnfRead;
        uint8_t rec[16] = {};
        if (CNFLES(kCnfGeneral, kRecUser, rec, int16_t{sizeof rec}) > 0) {
            auto value = [&](int i) { return static_cast<int16_t>(static_cast<int8_t>(rec[i])); };
            velk::runinfo::UserBlock& u = user();
            u.user16 = value(0);
            u.user15_low = value(4);
            u.user15_high = value(6);
            u.user18 = value(8);
            u.user_fifth = value(10);
        } else {
            rc = kMsgCnfRead;
        }
        (void)CNFZU(kCnfGeneral);  // read only here: nothing to lose
    }
    editor_mode(2, 1);
    uint8_t t[4] = {};
    int16_t length = 0;
    PTLESB(kTxtEditorLetters, t, length, int16_t{4});
    if (length != 4) t[0] = 0, t[1] = 0, t[2] = 'J', t[3] = 'N';
    const int16_t order = velk::get_i16(t);
    DAT_SETORDER(order);
    editor_mode(3, static_cast<int16_t>(velk::get_le16(t + 2)));
    velk::msgbox::set_answer_letters(static_cast<char>(t[2]), static_cast<char>(t[3]));
    editor_remove_special_keys();
    return rc;
}

int16_t LOAD_PRD(const int16_t& flags, const int16_t& handover, const int16_t& option) {
    velk::runinfo::ProjectBlock& p = project();
    std::memset(p.title, ' ', sizeof p.title);
    p.flags = 0;
    p.option1 = 1;
    p.option2 = 1;
    const int16_t open_kind = kCnfProject + kKeepOpen;
    if (CNFAUF(open_kind) < 0) return (flags & kFlagTolerant) != 0 ? int16_t{0} : kMsgPrdMissing;

    int16_t rc = 0;
    uint8_t rec[6] = {};
    uint16_t f = 0;
    if (CNFLES(kCnfProject, kRecProjectFlags, rec, int16_t{6}) > 0) {
        if (rec[0] != 0) f |= 1u << 1;
        if (rec[1] != 0) f |= 1u << 3;
        p.option2 = rec[2] != 0 ? uint16_t{0xFFFF} : uint16_t{1};
        const int16_t unit = static_cast<int16_t>(velk::get_le16(rec + 4));
        WNK_SETEINH(unit);
    } else {
        rc = kMsgPrdRead;
    }
    if (!read_coords()) rc = kMsgCoordsMissing;
    // A record shorter than the title fills its front; the rest stays blank.
    char title[sizeof p.title];
    if (const int16_t n = CNFLES(kCnfProject, kRecTitle, title, int16_t{sizeof title}); n > 0)
        std::memcpy(p.title, title, static_cast<size_t>(std::min<int16_t>(n, int16_t{sizeof title})));
    else
        rc = kMsgPrdRead;

    if ((option & 0x100) != 0 && (f & (1u << 1)) != 0) f |= 1u << 2;
    if ((option & 0x200) != 0) f |= 1u << 4;
    const bool system_project = TESTVELK() != 0;
    if (system_project) f |= 1u << 5;
    if (system_project || ((handover & 1) == 0 && no_system_folder())) f |= 1u << 6;
    if ((option & 0x40) != 0) f |= 1u << 7;
    if ((option & 0x400) != 0) f |= 1u << 8;
    if ((handover & 0x400) != 0) f |= 1u << 10;
    p.flags = f;
    (void)CNFZU(kCnfProject);  // read only here: nothing to lose
    return rc;
}

int16_t CHK_VELKPTX(const char* date, int32_t date_len) {
    if (PTBVER(kTxtVelkDate, date, date_len) != 0) return 0;
    BILDIN(int16_t{1});
    show(kMsgTextsOld);
    return -1;
}

int16_t INI_VELKSYS(const Inidat& block) {
    INP_OBJ(int16_t{0}, int16_t{0});
    if (_BLKINI(int16_t{3}) != 0) {
        BILDIN(int16_t{1});
        show(kMsgNoBlockMemory);
        return -7;
    }
    const int16_t modus = static_cast<int16_t>(block.modus);
    const velk::addr32_t routine = block.cadall;
    CADIN75(modus, int16_t{0}, routine);
    protocol(kTxtAfterCad, {});
    AKTPROJ();
    const int16_t title = static_cast<int16_t>(block.title);
    STATUSK(title);
    // Without the capture object Alt+F10 does nothing; the start goes on.
    (void)BMP_NEU(int16_t{0});
    HLF_INI();
    return 0;
}

int16_t CHK_KSTART(const Inidat& block, const int16_t& start_code, int16_t& answer) {
    answer = (block.flags & kFlagNoStartAnswer) != 0 ? int16_t{0} : int16_t{1};
    if ((block.flags & kFlagNoLauncherCheck) != 0 || start_code == 0) return 0;
    int16_t message = 0;
    switch (start_code) {
        case -1: message = kMsgNotFromExec; break;
        case -2: message = kMsgWrongVersion; break;
        case 9: message = kMsgNotFromSystem; break;
        default:
            if (start_code >= 50) show(kMsgStartFailed);
            return 0;
    }
    show(message);
    answer = 0;
    return 0;
}

int16_t INI_INFODB(const Inidat& block) {
    const int16_t rc = INFOAUF(int16_t{1});
    if ((block.flags & kFlagTolerant) != 0) return 0;
    switch (rc) {
        case -1: show(kMsgIndexOpen); break;
        case -3: show(kMsgIndexMissing); break;
        case -4: show(kMsgIndexBusy); break;
        default: break;
    }
    return rc;
}

void INI_EDSET() { editor_settings(1, 515, 516); }

void VELKERR(const int16_t& n, int16_t& key) {
    protocol(kTxtVelkerr, number(n, 6));
    std::string line;
    if (n > 0) {
        line = text(n, kMaxLine);
    } else {
        std::string first(kMaxLine, ' ');
        const int16_t size = kMaxLine, first_line = 11;
        PTVKOP(first_line, first.data(), kMaxLine, size);
        line = velk::trimmed(first);
    }
    if (line.empty()) line = number(n, 6);
    const int width = std::clamp(static_cast<int>(line.size()) + 4, 40, kMaxLine);
    const int16_t left = static_cast<int16_t>((kMaxLine - width) / 2 + 1);
    // A window that did not open is not closed: the line still reaches the protocol.
    const bool shown =
        SWIND(int16_t{22}, left, int16_t{2}, static_cast<int16_t>(width), int16_t{1}, screen::kOptFramed) >= 0;
    if (shown) BTEXT(int16_t{0}, int16_t{1}, line.data(), static_cast<int32_t>(line.size()));
    velk::texts::protocol_line(line);
    BEEP();
    if (!shown) return;
    WEITER(int16_t{1}, int16_t{1}, key);
    RWIND();
}

// Only the program's own frame ends a run here. A run the user ends from
// inside the message loop (Ctrl+F12) jumps out without it: the unwinding
// passes through the dialogs that were open, whose destructors still use
// the objects, windows and blocks this would free.
void VELK_END(const int16_t& return_code, const int16_t& state, const int16_t& program_flags) {
    editor_remove_special_keys();
    protocol(kTxtEndStart, number(return_code, 6));
    if (state == -1 || state == -2) {
        RWIND();
        return;
    }
    close_symbols();
    const velk::runinfo::ProjectCoords& c = coords();
    if ((c.write_back & 1) != 0) {
        uint8_t rec[kCoordsSize];
        velk::put_f64(rec, c.min_east);
        velk::put_f64(rec + 8, c.min_north);
        velk::put_f64(rec + 16, c.max_east);
        velk::put_f64(rec + 24, c.max_north);
        velk::put_le16(rec + 32, c.write_back);
        // The last chance to store them: the user is told when it fails.
        if (CNFSHR(kCnfProject, kRecCoords, rec, kCoordsSize) < 0) {
            int16_t key = 0;
            VELKERR(kMsgCoordsNotStored, key);
        }
    }
    int16_t mouse[2] = {0, 0};
    MZPOS(int16_t{4}, mouse[0], mouse[1]);
    EXECDI(int16_t{4}, int16_t{34}, mouse, int16_t{4});
    CAD_END(int16_t{0});
    // Records reach the file as CNFSHR stores them (it answers for itself);
    // the run ends either way.
    (void)CNFZU(int16_t{kCnfGeneral + kKeepOpen});
    (void)CNFZU(int16_t{kCnfProject + kKeepOpen});
    // The run ends either way: nothing more can be done for the index here.
    if ((program_flags & kProgramOpenedIndex) != 0) (void)INFOZU(int16_t{1});
    POZ_END(int16_t{0});
    VMB_END(int16_t{0});
    HEAP_DUMP(int32_t{0});
    _BLKEND(int16_t{3});
    PTAUF2(int16_t{2}, " ", 1);
    int16_t ended = 0;
    EXECBITS(int16_t{0}, int16_t{3}, velk::to_addr(&ended), int16_t{2});
}

int16_t AKTPROJ() {
    char name[8];
    std::memset(name, ' ', sizeof name);
    const int16_t n = CNFLES(kCnfGeneral, kRecProjectName, name, int16_t{sizeof name});
    velk::runinfo::ProgramBlock& p = program();
    std::memset(p.project, ' ', sizeof p.project);
    if (n > 0) std::memcpy(p.project, name, static_cast<size_t>(std::min<int16_t>(n, 8)));
    return n;
}

namespace {

// The lines of a title text: its sub-strings between zero bytes, trailing
// blanks cut, each at most one screen line.
std::vector<std::string> title_lines(int16_t n) {
    constexpr int16_t kMaxTitle = 400;
    std::string raw(kMaxTitle, ' ');
    int16_t length = 0;
    PTZEIL(n, raw.data(), kMaxTitle, kMaxTitle, length);
    raw.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, kMaxTitle)));
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t zero = raw.find('\0', from);
        std::string line = velk::trimmed(raw.substr(from, zero == std::string::npos ? std::string::npos : zero - from));
        if (line.size() > static_cast<size_t>(kMaxLine)) line.resize(kMaxLine);
        lines.push_back(line);
        if (zero == std::string::npos) break;
        from = zero + 1;
    }
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// Title lines one per row of the active window as far as it has rows, the
// project line behind the first of them.
void write_title(const std::vector<std::string>& lines, const std::string& tail, int16_t rows) {
    for (size_t i = 0; i < lines.size() && static_cast<int16_t>(i) < rows; ++i)
        if (!lines[i].empty())
            BTEXT(static_cast<int16_t>(i), int16_t{0}, lines[i].data(), static_cast<int32_t>(lines[i].size()));
    const int16_t column = static_cast<int16_t>(std::min<size_t>(lines.front().size() + 2, kMaxLine + 1));
    BTEXT(int16_t{0}, column, tail.data(), static_cast<int32_t>(tail.size()));
}

}  // namespace

void STATUSK(const int16_t& n) {
    if (n <= 0) return;
    std::string marker = PRFLAG(int16_t{2}) != 0 ? text(kTxtHectoMarker) : std::string();
    marker.resize(4, ' ');
    const velk::runinfo::ProgramBlock& p = program();
    const std::string project_name = field(p.project, sizeof p.project);
    const std::string version = field(p.version, sizeof p.version);
    const std::vector<std::string> lines = title_lines(n);
    const std::string tail = fill_places(text(kTxtStatusTail), {project_name, marker, version});

    if (CADINFO(int16_t{0}) != 0) {
        const int16_t status_window = static_cast<int16_t>(CADINFO(int16_t{3}));
        if (CADINFO(int16_t{4}) != 0) {
            std::string line = lines.front() + "  " + project_name + " " + marker;
            line.resize(std::min<size_t>(line.size(), kMaxLine));
            PTVKOP(int16_t{0}, line.data(), static_cast<int32_t>(line.size()), static_cast<int16_t>(line.size()));
            if (cad_status_line()) return;
        }
        if (status_window <= 0) return;
        const int16_t previous = NWIND(int16_t{-1});
        BFENAKT(int16_t{2}, status_window);
        int16_t top = 0, left = 0, rows = 1, columns = 0;
        BFGROS(int16_t{-1}, status_window, top, left, rows, columns);
        write_title(lines, tail, std::max<int16_t>(rows, 1));
        NWIND(previous);
        return;
    }
    const int16_t previous = NWIND(int16_t{-1});
    // It joins the active window's group; on an empty screen it stands alone.
    const int16_t top = 0, left = 0, columns = 80, colour = 1, options = screen::kOptNoSave;
    const auto rows = static_cast<int16_t>(std::min<size_t>(lines.size(), 3));
    if (DWIND(top, left, rows, columns, colour, options) < 0 && SWIND(top, left, rows, columns, colour, options) < 0)
        return;
    write_title(lines, tail, rows);
    NWIND(previous);
}

int16_t MCB_DUMP() { return 0; }
int16_t WAECHTER() { return 0; }
int16_t ZG_SEG() { return 0; }
int16_t ZG_ADD() { return 0; }
int16_t ZG_PRF() { return 0; }
void WACH_MCB() {}
void WACH_CONST() {}
void WACH_PRF() {}
void WACH_REORG() {}
void CALL_WACH() {}
void ZG_INI() {}
void NODEBUG() {}
void ONDEBUG() {}
void VECTEST() {}

int16_t CHECKS(const int16_t& key) {
    if (key == 0) return 1000;
    return key == 1 || key == 2 ? int16_t{500} : int16_t{0};
}

int16_t MAX_STK(const int16_t& key) {
    if (key == 1 || key == 2) {
        plat::message_box(text(kTxtStkCaption), text(key == 1 ? kTxtStkKey1 : kTxtStkKey2), plat::Buttons::kOk,
                          plat::Icon::kInformation);
        return 500;
    }
    return key == 3 ? int16_t{1000} : int16_t{0};
}
