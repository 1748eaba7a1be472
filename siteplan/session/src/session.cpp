// The start and end of a site-plan session, the optional triangle module
// and the host hooks.
#include "sitelib/session.h"

#include <cstring>
#include <map>
#include <optional>

#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "drwdata/draw.h"
#include "filesys/dll.h"
#include "filesys/fileio.h"
#include "mesh/tables.h"
#include "ptbase/pdb.h"
#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "../../store/src/sheets_internal.h"
#include "sitelib/codetables.h"
#include "sitelib/representation.h"
#include "sitelib/sessionsettings.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/pointsearch.h"
#include "sitelib/settings.h"
#include "sitelib/sheets.h"
#include "../../store/src/store_internal.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/cnf.h"
#include "velk/msgbox.h"
#include "velk/progtab.h"

extern "C" void VERS_SITELIB(char* text, int32_t text_len, const int16_t& mode);

namespace sitelib::store {
namespace {

constexpr int16_t kTxtDate = 2000, kTxtTooOld = 2002, kTxtReadingPoints = 2070;
constexpr int16_t kViewSectionsItem = 10010, kSitePlanProgram = 103;

using DrhoRoutine = int16_t (*)(int16_t&, double&, double&, double&, int32_t&);
using MdreiRoutine = void (*)(int16_t&, int32_t&);
using ModeRoutine = int16_t (*)(int16_t&);
using NoArguments = void (*)();
using TwoArguments = void (*)(void*, void*);
using ThreeArguments = void (*)(void*, void*, void*);
using FourArguments = void (*)(void*, void*, void*, void*);

struct SessionState {
    int16_t running = 0;
    int16_t start_layer = 0, start_known = 0;
    uint32_t drho = 0, mdrei = 0, hl_ini = 0, hl_end = 0;
    uint32_t points = 0, construction = 0, symbol_lines = 0, text_plot = 0;
    uint32_t builtin_symbol_lines = 0, builtin_text_plot = 0;
    bool looked_symbol_lines = false, looked_text_plot = false;
    std::map<std::string, SessionService> services;
};
SessionState& st() {
    static SessionState s;
    return s;
}

using filesys::loaded_routine;

// Runs the routine a test set for `name` and gives its answer; empty when
// none is set (the caller then runs the real one).
std::optional<int16_t> test_service(const char* name, int16_t argument) {
    const SessionState& s = st();
    const auto it = s.services.find(name);
    if (it != s.services.end() && it->second != nullptr) return it->second(argument);
    return std::nullopt;
}

// The symbol-line definitions object of the session: a routine set for
// tests, else the presentation's own.
int16_t symbol_lines(const char* routine, int16_t argument) {
    if (const auto answer = test_service(routine, argument)) return *answer;
    if (std::string(routine) == "SYMLIN_NEU") return SYMLIN_NEU(argument);
    SYMLIN_LOE(argument);
    return 0;
}

template <typename T>
T routine(uint32_t address) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(address));
}

// The services of other libraries the session starts and ends: each runs
// only when its library is loaded.
void turnouts(const char* name) {
    if (test_service(name, 0)) return;
    if (const uint32_t address = loaded_routine("_WEICHE.DLL", name)) routine<NoArguments>(address)();
}

void raster_layer(const char* name) {
    if (test_service(name, 0)) return;
    const int16_t ignored = 0;
    if (const uint32_t address = loaded_routine("_IMGSITE.DLL", name))
        routine<int16_t (*)(const int16_t&)>(address)(ignored);
}

// The plot overlay: LPL_INI takes an (ignored) word, VECDRAW and LPL_END none.
void plot_overlay(const char* name) {
    if (test_service(name, 0)) return;
    const uint32_t address = loaded_routine("_VECDRAW.DLL", name);
    if (address == 0) return;
    if (std::strcmp(name, "LPL_INI") == 0) {
        const int16_t ignored = 0;
        routine<void (*)(const int16_t&)>(address)(ignored);
    } else {
        routine<NoArguments>(address)();
    }
}

void alignment_status(int16_t mode) {
    if (test_service("ASTATUS", mode)) return;
    if (const uint32_t address = loaded_routine("_ALNDRAW.DLL", "ASTATUS"))
        routine<void (*)(const int16_t&)>(address)(mode);
}

}  // namespace

// The session flag, the start layer, the triangle module and the hooks.
void reset_session() { st() = SessionState{}; }

}  // namespace sitelib::store

// The whole library as at load, for tests: the store, then the session above
// it and the code tables of the presentation.
namespace sitelib {
void store_reset() {
    store::store_reset();
    store::reset_session();
    codetables_reset();
}
}  // namespace sitelib

void sitelib::set_session_service(const std::string& routine, SessionService service) {
    if (service == nullptr)
        store::st().services.erase(routine);
    else
        store::st().services[routine] = service;
}
int16_t sitelib::start_layer() { return store::st().start_layer; }
void sitelib::note_start_layer(int16_t layer) {
    if (store::st().start_known != 0) return;
    store::st().start_layer = layer;
    store::st().start_known = 1;
}

using namespace sitelib::store;

int16_t LAGINI(const int16_t& flags, const int16_t&) {
    SessionState& s = st();
    char version[8];
    VERS_SITELIB(version, 8, int16_t{0});
    rt::write(rt::kProtocolUnit, "*", {rt::arg("SITELIB7.LIB Version:"), rt::arg(version, 8)});
    LGR_INI(int16_t{0});
    int16_t status = 0;
    LP_INI_PUFFER(int16_t{0}, status);
    settings().symbol_lines = symbol_lines("SYMLIN_NEU", 0);
    DRE_DLL_BIND(int16_t{0});
    raster_layer("RASTINI");
    // The background manager tells the user of a list it cannot read or a
    // file it cannot open, and keeps their names for the session's end.
    (void)GRF_LINI(int16_t{0});
    LAG_STANDARD();
    plot_overlay("LPL_INI");
    plot_overlay("VECDRAW");
    int16_t zero = 0;
    const int16_t refused = DRE_HLINI_CALL(zero);
    if (refused != 0) return refused;
    LVERWI();
    CATEXT(kTxtReadingPoints, int16_t{0});
    PKTINI(int16_t{0}, status);
    if (status == -1) return -1;
    CATEXR();
    const bool loaded = LAG_EINST(int16_t{1}) > 0;
    // The start step above ran before the settings named the active tables:
    // open them now, and make the stored group active again.
    uint8_t group[sitelib::kGroupRecordSize];
    sitelib::active_group_record(group);
    DST_AKT_LADEN(int16_t{0});
    // A group object that cannot open its table finds no group, as without one.
    (void)DGR_OBJ_AUF(int16_t{1}, group);
    int16_t source = 0;
    if (!test_service("DST_QUELLE", 1)) DST_QUELLE(int16_t{1}, source);
    alignment_status(loaded ? 1 : 0);
    turnouts("WEI_INIT");
    int16_t result = 0;
    char date[8];
    VERS_SITELIB(date, 8, int16_t{1});
    if (PTBVER(kTxtDate, date, 8) == 0) {
        const int16_t kind = velk::msgbox::kKindError, position = 0, length = 0, help = 0, object = 0;
        MLD_ALLG(kind, position, kTxtTooOld, "", 0, length, help, object);
    }
    SCH_KLS();
    SCH_TAB_AUF(int16_t{0}, status);
    clear_current_sheet();
    BLAT_STB_NEU();
    if ((flags & 1) == 0) {
        if (s.start_known == 0) {
            s.start_layer = settings().active_layer;
            s.start_known = 1;
        }
        SICASH(int16_t{0}, status);
    }
    const bool returned = EXEC_PRF(int16_t{0}) != 0 || EXEC_PRF(int16_t{1}) != 0;
    const bool redraw = EXEC_PRF(int16_t{5}) != 0 || !(returned && EXEC_PRF(int16_t{4}) != 0);
    if (redraw) {
        result = 0;
        if ((flags & 2) == 0) CAD_ALL();
    } else {
        if ((flags & 1) != 0 && (flags & 2) == 0) {
            CAT_INI(int16_t{0});
            AKTSHI(int16_t{1}, status);
        }
        result = 1;
    }
    s.running = 1;
    return result;
}

void LAGEND(const int16_t& mode) {
    SessionState& s = st();
    // A list or a file not written is told by the manager by its name.
    (void)GRF_LINI(int16_t{1});
    plot_overlay("LPL_END");
    int16_t status = 0;
    if (mode == 0) {
        SICASH(int16_t{1}, status);
        // A table not written is told; the layer table is stored again below.
        if (settings().active_layer == 0 && s.start_known != 0 && s.start_layer > 0) (void)SETASH(s.start_layer);
    }
    const bool keep = EXEC_PRF(int16_t{4}) != 0;
    if (mode == 1) {
        CAT_INI(int16_t{0});
        AKTSHI(int16_t{2}, status);
    }
    symbol_lines("SYMLIN_LOE", settings().symbol_lines);
    settings().symbol_lines = 0;
    // A layer table that cannot be stored is told; the end goes on.
    (void)sitelib::store_layer_table(int16_t{2});
    SCH_TAB_AUF(int16_t{-1}, status);
    // The turnout switches and the alignment drawing state have records of
    // their own, and the turnout files must be closed: they end with every
    // session that loaded the settings, also when the save kept a record its
    // load could not read or could not write one (the settings' own failure).
    const int16_t saved = LAG_EINST(int16_t{2});
    if (saved == 0 || settings().loaded) {
        turnouts("WEI_ENDE");
        alignment_status(2);
    }
    PKTEND(int16_t{0});
    int16_t zero = 0;
    DRE_HLEND_CALL(zero);
    close_at_session_end(keep);
    raster_layer("RASTEND");
    s.running = 0;
    LGR_END(int16_t{0});
}

void LAGISTA(const int16_t&, int16_t& flag) { flag = st().running; }
void LAG_STATUS(const int16_t&, const int16_t& value) { st().running = value; }

void PKTINI(const int16_t&, int16_t& status) {
    PKTAUF(int16_t{2}, status);
    if (status == 12) PKTAUF(int16_t{0}, status);
    if (status < 0 || status == 9) {
        status = -1;
        return;
    }
    LP_NOP1(int16_t{0});
    LP_NOP2(int16_t{0});
}

void PKTEND(const int16_t& mode) {
    if (mode == 0) PKTZU();
}

void LP_INI_PUFFER(const int16_t&, int16_t& status) {
    reset_records();
    settings().code_setting = 10;
    uint8_t block[290] = {};
    KTB_LADEN(int16_t{0}, block);
    status = 0;
}

void DRE_DLL_BIND(const int16_t&) {
    SessionState& s = st();
    s.drho = s.mdrei = s.hl_ini = s.hl_end = 0;
    char module[] = "_TRIMESH.DLL";
    const uint32_t library = DLL_NAME(int16_t{0}, module, static_cast<int32_t>(sizeof module - 1));
    if (library == 0) return;
    const auto bind = [library](const char* name) {
        std::string n(name);
        return DLL_ROUTINE(int16_t{0}, library, n.data(), static_cast<int32_t>(n.size()));
    };
    s.drho = bind("LDR_DRHO");
    s.mdrei = bind("LDR_MDREI");
    s.hl_ini = bind("HL_INI");
    s.hl_end = bind("HL_END");
}

int16_t DRE_DRHO_CALL(int16_t& mode, double& x, double& y, double& height, int32_t& triangle) {
    const SessionState& s = st();
    if (s.drho == 0) {
        BEEP();
        return -1;
    }
    return routine<DrhoRoutine>(s.drho)(mode, x, y, height, triangle);
}

void DRE_MDREI_CALL(int16_t& mode, int32_t& triangle) {
    const SessionState& s = st();
    if (s.mdrei == 0) {
        BEEP();
        return;
    }
    routine<MdreiRoutine>(s.mdrei)(mode, triangle);
}

int16_t DRE_HLINI_CALL(int16_t& mode) {
    return st().hl_ini == 0 ? int16_t{0} : routine<ModeRoutine>(st().hl_ini)(mode);
}

int16_t DRE_HLEND_CALL(int16_t& mode) {
    return st().hl_end == 0 ? int16_t{0} : routine<ModeRoutine>(st().hl_end)(mode);
}

int16_t SETADA(const int16_t& type) {
    int16_t value = type;
    LAG_IDART(int16_t{2}, value);
    return type;
}

void SET_PUNKTE(const uint32_t& address) { st().points = address; }
void SET_PKONST(const uint32_t& address) { st().construction = address; }
void SET_LIN_SYMZ(const uint32_t& address) { st().symbol_lines = address; }
void SET_TPLOTZ32(const uint32_t& address) { st().text_plot = address; }

void CALL_PUNKTE() {
    if (st().points != 0) routine<NoArguments>(st().points)();
}
void CALL_PKONST(void* a, void* b) {
    if (st().construction != 0) routine<TwoArguments>(st().construction)(a, b);
}

void LP_NOP0() {}

namespace {
// The built-in drawing routines, looked up once: the drawing of symbol
// lines calls them for every point.
uint32_t builtin(uint32_t& slot, bool& looked, const char* name) {
    if (!looked) {
        slot = loaded_routine("_SITELIB.DLL", name);
        looked = true;
    }
    return slot;
}
}  // namespace

void CALL_LIN_SYMZ(void* x, void* y, void* ux, void* uy) {
    SessionState& s = st();
    uint32_t address = s.symbol_lines;
    if (address == 0) address = builtin(s.builtin_symbol_lines, s.looked_symbol_lines, "SYM_LINZ_STD");
    if (address != 0) routine<FourArguments>(address)(x, y, ux, uy);
}

void CALL_TPLOTZ(void* x, void* y, void* pen) {
    SessionState& s = st();
    uint32_t address = s.text_plot;
    if (address == 0) address = builtin(s.builtin_text_plot, s.looked_text_plot, "TPLOTZ_STD");
    if (address != 0) routine<ThreeArguments>(address)(x, y, pen);
}

void LAGAUSS(const int16_t&, int16_t& status) {
    const bool was_open = CNFAUF(int16_t{6}) > 0;
    const bool available = was_open || CNFAUF(int16_t{2}) > 0;
    const int16_t read = CADSTI(available ? int16_t{1} : int16_t{0}, kViewSectionsItem);
    if (available && !was_open) (void)CNFZU(int16_t{2});  // opened for reading: nothing to lose
    status = read > 0 ? int16_t{0} : read == 0 ? int16_t{-1} : read;
}

int16_t LDATEN(const int16_t&, int16_t& status) {
    status = 0;
    char program[8];
    PRGVER(program, 8, int16_t{2});
    std::string name(program, 8);
    name.resize(name.find_last_not_of(' ') == std::string::npos ? 0 : name.find_last_not_of(' ') + 1);
    name += ".DLL";
    char file[260] = {};
    std::memcpy(file, name.data(), std::min(name.size(), sizeof file - 1));
    int16_t found = 0, flags = 0;
    if (EXEC_TAB(int16_t{1}, int16_t{0}, found, flags, file, static_cast<int32_t>(sizeof file)) != 0) return 0;
    return found == kSitePlanProgram ? int16_t{1} : int16_t{0};
}
