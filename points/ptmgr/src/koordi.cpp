// The input of one position in the CAD graphics: every way the alignment
// construction's point input knows, plus the point database's own (the
// nearest stored point, the point table and a typed point number). A caller
// object may set the menu and texts and accept, correct or refuse each
// position.
#include <algorithm>
#include <cstring>
#include <string>

#include "alnbase/kondis.h"
#include "alndraw/alndraw.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/graphpick.h"
#include "ptmgr/pointtable.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

constexpr int16_t kMenu = 7237, kInitialCode = 10, kPrompt = 7239, kNotFound = 7240, kNumberNotFound = 7241,
                  kBadLetter = 7242, kLetters = 7243;
constexpr int16_t kCodeExisting = 30, kCodeList = 80, kCodeMark = 120, kCodeDraw = 10010, kCodeRedraw = 10001,
                  kCodeSection = 10000, kCodeOk = 9000, kCodeCancel = 9999;
constexpr int16_t kAsk = 110, kAnswer = 120;
// The construction input's option "alle Punkte", handed back as its last code.
constexpr int16_t kAllPoints = 1001;

int16_t g_group = 0;

#pragma pack(push, 2)
struct Answer {
    double easting, northing;
    int32_t index;
    int16_t code;
    int16_t kind;
};
#pragma pack(pop)

using NoArguments = void (*)();
using DrawMenu = void (*)(const int16_t& unused, int16_t& status);

void run_site(const char* name) {
    const uint32_t at = site_routine(name);
    if (at != 0) reinterpret_cast<NoArguments>(static_cast<uintptr_t>(at))();
}

// Reads the point of a record index (mode 4) or number (mode 0) into the
// outputs: true when it exists.
bool read_point(int16_t mode, int32_t& index, char* number, double& e, double& n, double& h) {
    int16_t attributes[14] = {};
    char remark[12];
    int16_t status = 0;
    double pe = 0, pn = 0, ph = 0;
    PKTRDI(mode, index, number, 16, pe, pn, ph, attributes, remark, 12, status);
    if (status != 0 || index <= 0) return false;
    e = pe;
    n = pn;
    h = ph;
    return true;
}

void tell(int16_t text, const char* number = nullptr) {
    message(0, text, number != nullptr ? trimmed(number, 16) : std::string());
}

// The dialogue's outputs, as the caller passed them.
struct Outputs {
    double& easting;
    double& northing;
    double& height;
    int32_t& index;
};

// A position with the code of a stored point: the point near the crosshair,
// the marked ones first unless all points were asked for. True when the
// dialogue ends with it.
bool take_near_point(Outputs& o, bool all_points) {
    const int16_t zero = 0;
    float r = PIXFAK(int16_t{20});
    PKFMSK(int16_t{1}, int16_t{1});
    const double x = o.easting, y = o.northing;
    int32_t found = all_points ? 0 : PKFKSU(x, y, r, int16_t{8});
    if (found <= 0) {
        r = PIXFAK(int16_t{20});
        found = PKFKSU(x, y, r, zero);
    }
    if (found <= 0) {
        tell(kNotFound);
        return false;
    }
    char number[16];
    std::memset(number, ' ', sizeof number);
    int32_t i = found;
    if (!read_point(int16_t{4}, i, number, o.easting, o.northing, o.height)) {
        PDB_PNR(int16_t{1}, found, number, 16);
        tell(kNotFound, number);
        return false;
    }
    o.index = i;
    return true;
}

// A menu code: the list, the marking and drawing menus and the views run
// and the dialogue goes on; true when it ends with the code.
bool menu_code(int16_t code, Outputs& o) {
    const int16_t zero = 0;
    switch (code) {
        case kCodeList: {
            const int32_t chosen = PKT_LIST(zero, int32_t{0});
            if (chosen <= 0) return false;
            char number[16];
            std::memset(number, ' ', sizeof number);
            int32_t i = chosen;
            if (!read_point(int16_t{4}, i, number, o.easting, o.northing, o.height)) {
                PDB_PNR(int16_t{1}, chosen, number, 16);
                tell(kNumberNotFound, number);
                return false;
            }
            o.index = i;
            return true;
        }
        case kCodeMark:
            CEZIEH();
            run_site("PMARK");
            return false;
        case kCodeDraw: {
            const uint32_t at = site_routine("ZEI_MEN");
            int16_t drawn = 0;
            if (at != 0) reinterpret_cast<DrawMenu>(static_cast<uintptr_t>(at))(zero, drawn);
            return false;
        }
        case kCodeRedraw: CAD_ALL(); return false;
        case kCodeSection:
            CEZIEH();
            CADAUS();
            return false;
        default: return true;
    }
}

// A typed key letter among all but the last (":") letter; "#" reads a point
// number. True when the dialogue ends with it.
bool typed_letter(char* w, int16_t letters_length, Outputs& o) {
    const auto count = static_cast<int16_t>(std::max<int16_t>(letters_length - 1, 0));
    int16_t at = CEINF(w, count);
    char letter = at >= 1 && at <= count ? w[at - 1] : w[6];
    if (at == 0 && letter == ' ') {
        tell(kBadLetter);
        return false;
    }
    if (at < 0 || at > letters_length) {
        tell(kBadLetter);
        return false;
    }
    if (letter != '#') return true;
    char number[16];
    std::memset(number, ' ', sizeof number);
    CEINC(number, 16, int16_t{16});
    // Syntax and existence, each refusal named by the check itself.
    if (PNR_CHECK(int16_t{258}, number, 16) != 0) return false;
    int32_t i = 0;
    if (!read_point(int16_t{0}, i, number, o.easting, o.northing, o.height)) {
        tell(kNumberNotFound, number);
        return false;
    }
    o.index = i;
    w[9] = '#';
    return true;
}

}  // namespace

void reset_position_state() { g_group = 0; }

}  // namespace ptmgr

using namespace ptmgr;

int16_t KOORDI(const int16_t& mode, char* work, int32_t work_len, double& easting, double& northing, double& height,
               int32_t& index, const int16_t& object, int16_t& code) {
    height = 0;
    index = 0;
    char own_work[10];
    char* w = work != nullptr && work_len >= 10 ? work : own_work;
    std::memset(w, ' ', 6);
    w[9] = ' ';
    if (mode != 0) return 0;
    const double given_northing = northing;
    if (g_group == 0) g_group = KON_FRGRNR();
    const int16_t previous_group = KON_GRUPP(g_group);
    int16_t dialogue[6] = {kMenu, kInitialCode, kPrompt, kLetters, 0, 0};
    const int16_t zero = 0;
    if (object > 0)
        POZ_CALL(kAsk, object, dialogue, nullptr);
    else
        dialogue[4] = coordinate_display();
    // Without a level of its own nothing is asked: the caller's menu keeps
    // its items, and the dialogue ends as cancelled.
    if (CAM_EBENE() <= 0) {
        KON_GRUPP(previous_group);
        if (object <= 0 && dialogue[4] > 0) POZ_LOE(dialogue[4]);
        code = kCodeCancel;
        return kCodeCancel;
    }
    // A level without its items still takes a position and Esc: nothing is lost.
    (void)CAM_EINLES(dialogue[0]);
    CAM_MARK(zero, kCodeOk, uint8_t{0});
    CMENUF();
    if (dialogue[2] > 0) CATEXT(dialogue[2], zero);
    int16_t letters_length = 0;
    if (dialogue[3] > 0) PTZEIL(dialogue[3], w, 6, int16_t{6}, letters_length);
    w[6] = w[0];
    velk::put_le16(reinterpret_cast<uint8_t*>(w + 7), static_cast<uint16_t>(letters_length));
    code = dialogue[1];
    int16_t before = code;
    int16_t result = kCodeCancel;
    bool done = false;
    // The stored point was confirmed among all points ("alle Punkte"): a
    // marked one nearby is not taken instead.
    bool all_points = false;
    for (int round = 0; !done && round < 100000; ++round) {
        // Arm: the pointer object follows the input; the code as before the
        // last question.
        if (dialogue[4] > 0) CAZ_NOBJ(int16_t{10000}, dialogue[4]);
        code = before;
        int16_t status = 2;
        while (status == 2) {
            before = code;
            int16_t remembered = code;
            const int16_t get_mode = 10;
            GET_KOR(get_mode, w, zero, easting, northing, code, remembered, status);
            all_points = remembered == kAllPoints;
        }
        // A cancel ends the dialogue before a caller object is asked, so an
        // object that refuses every position cannot hold the user in it.
        if (status == -99 || (status == 1 && code == kCodeCancel)) {
            result = code;
            break;
        }
        if (object > 0) {
            Answer a{easting, northing, 0, code,
                     static_cast<int16_t>(status == 0   ? 30000
                                          : status == 3 ? 30003
                                                        : code)};
            const auto answer = static_cast<int16_t>(POZ_CALL(kAnswer, object, &a, nullptr));
            if (answer == 1) {
                easting = a.easting;
                northing = a.northing;
                index = a.index;
                result = 0;
                break;
            }
            if (answer == 2) continue;
            if (answer == 3) {
                easting = a.easting;
                northing = given_northing;
                index = 0;
                result = 3;
                break;
            }
        }
        Outputs out{easting, northing, height, index};
        switch (status) {
            case 0: done = code != kCodeExisting || take_near_point(out, all_points); break;
            case 1: done = menu_code(code, out); break;
            case 3: done = typed_letter(w, letters_length, out); break;
            default: done = true; break;
        }
        if (done) result = code;
    }
    KON_GRUPP(previous_group);
    CEZIEH();
    if (dialogue[2] > 0) CATEXR();
    CMENUR();
    if (object <= 0 && dialogue[4] > 0) POZ_LOE(dialogue[4]);
    return result;
}
