// Messages, the abort test and the spinner. At most one spinner exists: an
// object "KREISEL" of the registry that writes its next character at its
// line and column while its window is the active one. A second start leaves
// the first spinner alone, so only the caller that started it ends it.
#include "sitelib/messages.h"

#include <cstring>

#include "cad/menus.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "store_internal.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace sitelib::store {
namespace {

constexpr int16_t kTxtStopQuestion = 2007;
constexpr int32_t kLineWidth = 80;
constexpr int16_t kMsgDefinition = 200;
constexpr int16_t kMsgTurn = 1000;
constexpr int16_t kSpinnerColour = 1;
constexpr int16_t kPhases = 4;

#pragma pack(push, 2)
// What message 200 carries, and what the record keeps after the header.
struct SpinnerDefinition {
    char name[10];  // "KREISEL", a NUL, blanks
    int16_t window;
    int16_t line;
    int16_t column;
    int16_t phase;  // 1 to 4
    char characters[kPhases];
};
struct SpinnerRecord {
    screen::PozHeader head;
    SpinnerDefinition definition;
};
#pragma pack(pop)
static_assert(sizeof(SpinnerDefinition) == 22, "spinner definition layout");
static_assert(sizeof(SpinnerRecord) == 32, "spinner record layout");

int16_t g_spinner = 0;

int32_t spinner_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<SpinnerRecord*>(record);
    switch (message) {
        case screen::kPozMsgSize: return sizeof(SpinnerRecord);
        case screen::kPozMsgDeleted:
            if (r != nullptr && r->head.handle == g_spinner) g_spinner = 0;
            return 0;
        case kMsgDefinition: {
            if (r == nullptr || a == nullptr) return 0;
            int32_t length = sizeof(SpinnerDefinition);
            if (b != nullptr) length = *static_cast<const int16_t*>(b);
            if (length < 0) length = 0;
            if (length > static_cast<int32_t>(sizeof(SpinnerDefinition))) length = sizeof(SpinnerDefinition);
            std::memcpy(&r->definition, a, static_cast<size_t>(length));
            return 0;
        }
        case kMsgTurn: {
            if (r == nullptr) return 0;
            SpinnerDefinition& d = r->definition;
            if (BFENAKT(int16_t{0}, int16_t{0}) != d.window) return 0;
            d.phase = d.phase < 1 || d.phase > kPhases - 1 ? int16_t{1} : static_cast<int16_t>(d.phase + 1);
            BTEXTF(d.line, d.column, kSpinnerColour, &d.characters[d.phase - 1], 1);
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

void reset_spinner() { g_spinner = 0; }

}  // namespace sitelib::store

using namespace sitelib::store;

int16_t FEHLANZ(const int16_t&, const int16_t& text, const int16_t& kind) {
    const int16_t message = 0, position = 0, help = 0, object = 0, length = 0;
    if (kind == 1) {
        MLD_ALLG(message, position, text, "", 0, length, help, object);
    } else if (kind == 2) {
        if (text > 0) PTV_EIN(text);
        const int16_t buffer = -1;
        MLD_ALLG(message, position, buffer, "", 0, length, help, object);
    }
    return 1;
}

int16_t ISTOP(const int16_t&) {
    if (IFKEY() == 0) return 0;
    FLUSH();
    const int16_t position = 0;
    const uint8_t default_yes = 1;
    return FRAGE_WC(position, kTxtStopQuestion, default_yes);
}

void CLRZEI(const int16_t& line) {
    char blanks[kLineWidth];
    std::memset(blanks, ' ', sizeof blanks);
    const int16_t column = 0;
    BTEXT(line, column, blanks, kLineWidth);
}

int16_t KRSL_START(const int16_t& text, const int16_t& line) {
    if (g_spinner != 0) return 0;
    const PozHandler handler = spinner_handler;
    const int16_t reserved = 0, named = screen::kPozNamed, window = 0, ask_size = 0;
    const int16_t handle = POZ_NEU(reserved, handler, named, window, ask_size);
    if (handle <= 0) return -1;
    int16_t column = 0;
    // -1 names the text the caller loaded already: the spinner stands after
    // it too, not over its first character.
    if (text > 0) PTVEIN(text);
    if (text > 0 || text == -1) column = PTV_LENG(int16_t{0});
    SpinnerDefinition d{};
    std::memset(d.name, ' ', sizeof d.name);
    std::memcpy(d.name, "KREISEL", 8);  // with its NUL
    d.window = BFENAKT(int16_t{0}, int16_t{0});
    d.line = line;
    d.column = column;
    d.phase = 1;
    std::memcpy(d.characters, "\\|/-", kPhases);
    int16_t length = sizeof d;
    POZ_CALL(kMsgDefinition, handle, &d, &length);
    g_spinner = handle;
    return handle;
}

void KRSL() {
    if (g_spinner == 0) return;
    const int16_t handle = g_spinner;
    POZ_CALL(kMsgTurn, handle, nullptr, nullptr);
}

void KRSL_ENDE(const int16_t& handle) {
    if (handle == 0 || handle != g_spinner) return;
    const int16_t h = handle;
    g_spinner = 0;
    POZ_LOE(h);
}
