// The colour dialog of GFXKIT_RGBCOL: red, green and blue typed freely
// (0 to 255), one of the basic colours (the sixteen of the character
// screen) or of the run's sixteen custom colours taken over, and the
// current colour added to the custom colours. A mask of the dialog toolkit
// with three buttons of its own, the toolkit's "OK" and "Abbruch", and a
// help button that shows the caller's help as F1 does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfxkit/raster.h"
#include "screen/charmenu.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "state.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/messages.h"

using namespace gfxkit::detail;

namespace {

constexpr int16_t kMaskColour = 22100;
constexpr int16_t kTxtBasicButton = 22101, kTxtCustomButton = 22102, kTxtAddButton = 22103;
constexpr int16_t kTxtBasicNames = 22104;  // the basic colours' names, then the lists' last item
constexpr int16_t kTxtHelpButton = 22105;  // key F1: the mask shows the current help context
constexpr int16_t kOkCancelRow = 770;      // the toolkit's "OK" and "Abbruch"
constexpr int16_t kFieldRed = 1, kFieldBasic = 4, kButtons = 3, kFieldOk = 7, kFieldHelp = 9;
constexpr int kBasic = 16;
constexpr int16_t kNameWidth = 14;

enum class Action : int16_t { kBasic, kCustom, kAdd };

// The dialog that is open (one at a time: it is modal).
struct Dialog {
    int16_t rgb[3] = {0, 0, 0};
    int16_t fields[3] = {0, 0, 0};  // handles of the red, green and blue fields
};
Dialog* g_open = nullptr;

#pragma pack(push, 2)
struct ButtonRecord {
    screen::PozHeader head;
    velk::buttons::ButtonState state;
    int16_t action;
};
#pragma pack(pop)
constexpr int16_t kButtonDefinition = sizeof(ButtonRecord) - sizeof(screen::PozHeader);

std::vector<std::string> lines(int number) {
    std::vector<std::string> out;
    const std::string t = text(number);
    size_t from = 0;
    while (from <= t.size()) {
        const size_t to = t.find('\n', from);
        out.push_back(t.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return out;
}

std::string rgb_text(int r, int g, int b) {
    char s[16];
    std::snprintf(s, sizeof s, "%3d %3d %3d", r & 0xFF, g & 0xFF, b & 0xFF);
    return s;
}

// A list of colours in a framed menu at the centre; the last item goes
// back. The chosen entry (0-based), or -1.
int pick(const std::vector<std::string>& items) {
    if (items.size() < 2) return -1;
    size_t width = 0;
    for (const std::string& i : items) width = std::max(width, i.size());
    std::string all;
    for (const std::string& i : items) all += i + std::string(width - i.size(), ' ');
    const int16_t centre = 1000, colour = 1, n = static_cast<int16_t>(items.size()),
                  length = static_cast<int16_t>(width);
    const int16_t windows = screen::window_count();
    BMENUW(centre, centre, colour, all.data(), static_cast<int32_t>(all.size()), n, length);
    if (screen::window_count() == windows) return -1;  // no room for the list
    int16_t choice = 1;
    BMENUK(choice);
    RWIND();
    return choice >= 1 && choice < n ? choice - 1 : -1;
}

void take(Dialog& d, const int16_t (&c)[3]) {
    std::copy(c, c + 3, d.rgb);
    for (int16_t i = 0; i < 3; ++i) {
        int16_t zero = 0, field = static_cast<int16_t>(kFieldRed + i);
        POZ_CALL(velk::msg::kFldReload, d.fields[i], &zero, &field);
    }
}

void basic_colour(Dialog& d) {
    const std::vector<std::string> names = lines(kTxtBasicNames);
    const plat::Palette& palette = system_palette();
    std::vector<std::string> items;
    for (int i = 0; i < kBasic; ++i) {
        std::string name = i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : std::string();
        name.resize(kNameWidth, ' ');
        const plat::Rgb c = palette[static_cast<size_t>(i)];
        items.push_back(" " + name + rgb_text(c.r, c.g, c.b) + " ");
    }
    items.push_back(" " + (names.size() > static_cast<size_t>(kBasic) ? names[kBasic] : std::string()));
    const int chosen = pick(items);
    if (chosen < 0) return;
    const plat::Rgb c = palette[static_cast<size_t>(chosen)];
    take(d, {c.r, c.g, c.b});
}

void custom_colour(Dialog& d) {
    const std::vector<std::string> names = lines(kTxtBasicNames);
    const State& s = state();
    std::vector<std::string> items;
    for (int i = 0; i < kCustomColours; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, " %2d  ", i + 1);
        const auto& c = s.custom[static_cast<size_t>(i)];
        items.push_back(number + rgb_text(c[0], c[1], c[2]) + " ");
    }
    items.push_back(" " + (names.size() > static_cast<size_t>(kBasic) ? names[kBasic] : std::string()));
    const int chosen = pick(items);
    if (chosen < 0) return;
    const auto& c = s.custom[static_cast<size_t>(chosen)];
    take(d, {c[0], c[1], c[2]});
}

// The current colour goes into the next custom colour, round the sixteen.
void add_colour(const Dialog& d) {
    State& s = state();
    auto& c = s.custom[static_cast<size_t>(s.next_custom)];
    for (int i = 0; i < 3; ++i) c[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp<int>(d.rgb[i], 0, 255));
    s.next_custom = (s.next_custom + 1) % kCustomColours;
}

int32_t button_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ButtonRecord*>(record);
    if (message == screen::kPozMsgSize) return sizeof(ButtonRecord);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    if (message == velk::msg::kFldDefine) {
        const velk::addr32_t from = a == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(a);
        if (from != 0) std::memcpy(&r->state, velk::from_addr<void>(from), kButtonDefinition);
        return 0;
    }
    if (message == velk::msg::kFldKey && b != nullptr && *static_cast<const int16_t*>(b) == r->state.key) {
        if (g_open != nullptr) {
            switch (static_cast<Action>(r->action)) {
                case Action::kBasic: basic_colour(*g_open); break;
                case Action::kCustom: custom_colour(*g_open); break;
                case Action::kAdd: add_colour(*g_open); break;
            }
        }
        return 1;
    }
    return MSK_BUTTON(message, r->state, a);
}

int16_t make_button(int16_t text_number, Action action, int16_t field) {
    const int16_t reserved = 0, flags = 2, window = 0, size = 0;
    const PozHandler h = button_handler;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle <= 0) return handle;
    struct {
        velk::buttons::ButtonState state;
        int16_t action;
    } __attribute__((packed))
    def{{static_cast<uint16_t>(text_number), static_cast<uint16_t>(9000 + field), static_cast<uint16_t>(field), 0, 0},
        static_cast<int16_t>(action)};
    static_assert(sizeof def == kButtonDefinition, "button definition");
    velk::addr32_t at = velk::to_addr(&def);
    int16_t length = kButtonDefinition;
    POZ_CALL(velk::msg::kFldDefine, handle, &at, &length);
    return handle;
}

}  // namespace

int16_t GFXKIT_RGBCOL(const int16_t&, int16_t& red, int16_t& green, int16_t& blue) {
    if (g_open != nullptr) return 0;  // one dialog at a time
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskColour, centre, centre, fifth);
    if (mask < 0) return mask;
    Dialog d;
    d.rgb[0] = static_cast<int16_t>(std::clamp<int>(red, 0, 255));
    d.rgb[1] = static_cast<int16_t>(std::clamp<int>(green, 0, 255));
    d.rgb[2] = static_cast<int16_t>(std::clamp<int>(blue, 0, 255));
    std::vector<int16_t> objects;
    const int16_t none = 0, display = 3, size = 2, options = velk::edit::kEnabled | 0x0004, one = 1;
    for (int16_t i = 0; i < 3; ++i) {
        const int16_t field = static_cast<int16_t>(kFieldRed + i);
        d.fields[i] = EDT_INT(none, display, options, velk::to_addr(&d.rgb[i]), size, field);
        if (d.fields[i] > 0) {
            MSK_FELD(one, d.fields[i], field, mask);
            objects.push_back(d.fields[i]);
        }
    }
    const int16_t texts[kButtons] = {kTxtBasicButton, kTxtCustomButton, kTxtAddButton};
    const Action actions[kButtons] = {Action::kBasic, Action::kCustom, Action::kAdd};
    for (int16_t i = 0; i < kButtons; ++i) {
        const int16_t field = static_cast<int16_t>(kFieldBasic + i);
        const int16_t b = make_button(texts[i], actions[i], field);
        if (b > 0) {
            MSK_FELD(one, b, field, mask);
            objects.push_back(b);
        }
    }
    // OK and cancel as the standard buttons would be, with help after them.
    MSK_TAST(none, kOkCancelRow, kFieldOk, mask);
    MSK_TAST(none, kTxtHelpButton, kFieldHelp, mask);
    g_open = &d;
    int16_t key = 0;
    const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
    g_open = nullptr;
    for (const int16_t o : objects) POZ_LOE(o);
    MSK_LOE(mask);
    if (result == kCancelled || result < 0) return 0;
    red = static_cast<int16_t>(std::clamp<int>(d.rgb[0], 0, 255));
    green = static_cast<int16_t>(std::clamp<int>(d.rgb[1], 0, 255));
    blue = static_cast<int16_t>(std::clamp<int>(d.rgb[2], 0, 255));
    return 1;
}
