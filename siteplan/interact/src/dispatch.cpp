// The dispatcher of the general site-plan functions and its guard object.
#include "sitelib/dispatch.h"

#include <cstring>
#include <new>

#include "cad/cad.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "sitelib/lmark.h"
#include "sitelib/pmark.h"
#include "sitelib/pointcode.h"
#include "sitelib/redraw.h"
#include "sitelib/session.h"
#include "sitelib/showmenu.h"
#include "sitelib/tablemenus.h"

namespace sitelib::interact {
namespace {

// Maps a menu code to a general function and runs it, for direct callers and for callers that send
// messages to a named object. ALLGPRO is the direct way in: it brackets the function with a start
// and an end message to the guard object, whose handler LP_IFEN_HAND counts nesting so that just
// the outermost run switches BFENVST. LP_ALLG is the message way in and uses the same table in
// run, but without the bracket and without the point codes. The guard is addressed by name, so
// LP_IFEN_NEU has to create it before the bracket can reach it.
constexpr char kGuardName[] = "LP_IFEN";
constexpr char kObjectName[] = "LP_ALLG";
constexpr int32_t kNameField = 10;
constexpr int16_t kMsgCode = 21, kMsgRunStart = 1010, kMsgRunEnd = 1011;
constexpr int16_t kAnswerAgain = 9;

#pragma pack(push, 2)
// The packing of 2 and the size asserts fix the layout: a 10-byte head, the name at byte 10 and
// the counter at byte 20, 22 bytes in all. The size handler reports this same figure.
struct Guard {
    screen::PozHeader head;
    char name[kNameField];
    int16_t nesting;
};
struct Handler {
    screen::PozHeader head;
    char name[kNameField];
};
#pragma pack(pop)
static_assert(sizeof(Guard) == 22, "guard record");
static_assert(sizeof(Handler) == 20, "handler record");

// The routine a code runs, noted for the tests.
void note(const char* name) { dispatched().push_back(name); }

// Runs the function of a code; false when the code is not in the table.
// `cell` is the menu-code cell the show menu receives.
bool run(uint16_t code, int16_t& cell, bool point_codes) {
    // The code arrives unsigned, so a negative cell such as -1 is looked up as 65535 and ends in
    // the default branch.
    switch (code) {
        case general::kView: CADAUS(); return true;
        case general::kRedraw: CAD_ALL(); return true;
        case general::kDrawingMenu: {
            int16_t mode = 0, result = 0;
            note("ZEI_MEN");
            ZEI_MEN(mode, result);
            return true;
        }
        case general::kTablesMenu: {
            int16_t mode = 0;
            note("LP_KTAB");
            LP_KTAB(mode);
            return true;
        }
        case general::kShowMenu: {
            int16_t mode = 0;
            note("ZEIGEN_MEN");
            ZEIGEN_MEN(mode, cell);
            return true;
        }
        case general::kPointRoutines: CALL_PUNKTE(); return true;
        case general::kMarkPoints:
            note("PMARK");
            PMARK();
            return true;
        case general::kPointCodes:
            // Refused before the note, so a caller without point codes gets the same false as for
            // an unknown code and no trace is left.
            if (!point_codes) return false;
            note("PKTART");
            PKTART();
            return true;
        case general::kConstruct: {
            int16_t mode = 2;
            int32_t second = 0;
            CALL_PKONST(&mode, &second);
            return true;
        }
        case general::kMarkLines:
            note("POLMRK");
            POLMRK();
            return true;
        default: return false;
    }
}

void tell_guard(int16_t message) {
    int16_t a = 0, b = 0;
    // The length counts the terminating zero, 8 for this name. The two cells are fillers, as the
    // handler ignores both arguments.
    POZ_NCALL(message, kGuardName, static_cast<int32_t>(sizeof kGuardName), &a, &b);
}

}  // namespace
}  // namespace sitelib::interact

// The list lives in a function-local static, built at the first call, and is returned by
// reference, so a caller can read it or empty it between runs.
std::vector<std::string>& sitelib::dispatched() {
    static std::vector<std::string> d;
    return d;
}

using namespace sitelib::interact;

// Memory refused while a function runs ends that function here: the guard
// object still hears the end of the run, and the answer 0 has the caller
// show its menu again rather than take a function cut short as done.
int32_t ALLGPRO(int16_t& code) {
    tell_guard(kMsgRunStart);
    bool known = false;
    try {
        // The code is passed twice: by value to choose the function, and by reference as the cell,
        // so the show menu can change the caller's own code.
        known = run(static_cast<uint16_t>(code), code, true);
    } catch (const std::bad_alloc&) {
        known = false;
    }
    tell_guard(kMsgRunEnd);
    return known ? 1 : 0;
}

int32_t ALLGPRO32(int16_t& code) { return ALLGPRO(code); }

// Answers the object's messages. Creation fills the zero-padded name, the size message gives the
// record length, and a code message runs the function.
int32_t LP_ALLG(const int16_t& message, void* record, void*, void* b) {
    switch (message) {
        case screen::kPozMsgCreated: {
            auto* r = static_cast<Handler*>(record);
            std::memset(r->name, 0, sizeof r->name);
            std::memcpy(r->name, kObjectName, sizeof kObjectName - 1);
            return 0;
        }
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(Handler));
        case kMsgCode: {
            if (b == nullptr) return 0;
            int16_t& code = *static_cast<int16_t*>(b);
            int16_t local = 0;
            // The show menu gets a local cell here, so its result is dropped. An unknown code
            // leaves the sender's cell untouched and answers 0; a known one clears the cell and
            // answers 9.
            if (!run(static_cast<uint16_t>(code), local, false)) return 0;
            code = 0;
            return kAnswerAgain;
        }
        default: return 0;
    }
}

int16_t LP_IFEN_NEU(const int16_t& a, const int16_t& window, const int16_t& b) {
    const PozHandler handler = LP_IFEN_HAND;
    const int16_t named_in_window = 3, from_handler = 0;
    const int16_t h = POZ_NEU(int16_t{0}, handler, named_in_window, window, from_handler);
    if (h > 0) {
        // The two values go out in reverse order, b first and then a. A handle of 0 or less skips
        // the call and is returned as it is.
        int16_t first = b, second = a;
        POZ_CALL(int16_t{1000}, h, &first, &second);
    }
    return h;
}

int32_t LP_IFEN_HAND(const int16_t& message, void* record, void*, void*) {
    auto* g = static_cast<Guard*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(g->name, 0, sizeof g->name);
            std::memcpy(g->name, kGuardName, sizeof kGuardName - 1);
            g->nesting = 0;
            return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(Guard));
        case kMsgRunStart:
            // With one run inside another the counter goes 1, 2, 1, 0: BFENVST(5) comes at the
            // first start and BFENVST(4) at the last end. An end without a start finds 0 and
            // changes nothing.
            if (++g->nesting == 1) BFENVST(int16_t{5});
            return 0;
        case kMsgRunEnd:
            if (g->nesting == 1) BFENVST(int16_t{4});
            if (g->nesting > 0) --g->nesting;
            return 0;
        default: return 0;
    }
}
