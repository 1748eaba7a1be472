// The sewer entries of the hosts' CAD menus and menu bar, the redraw and
// the settings menus (text size, colours).
#include "kanal/menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/kondis.h"
#include "cad/attributes.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "filesys/dll.h"
#include "internal.h"
#include "kanal/check.h"
#include "kanal/drawstate.h"
#include "kanal/editor.h"
#include "kanal/editor_window.h"
#include "kanal/frame.h"
#include "kanal/settings.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/pmark.h"
#include "sitelib/redraw.h"
#include "sitelib/showmenu.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/texts.h"

namespace ext = sitelib::menu_extension;

namespace {

// Runs the sewer entries of the CAD menus and the menu bar as loops that take codes until 9999
// ends them. MEN_ERW_FK passes the drawing menu's codes to KZEICH, and KANFKT passes most bar
// codes to CEZEICH. The drawing state is one 4096-byte record: Settings takes a copy, changes it
// and stores it back whole, and write_settings then puts the stored state into the configuration.
// Redrawing goes through CADALL, whose mode comes from a screen object of the same name if there
// is one.
constexpr int16_t kSettingsSize = 4096;
constexpr int kKflag = 2;
// Entry 1 has its number at byte 30 and its flags at 2030. The number of entry 999 ends at byte
// 2027, just before the flag words start, and its flags end at 4027, inside the record.
constexpr int kNumbers = 28, kFlags = 2028;  // + 2i, entry i from 1
// Bits of the byte at kKflag. KG_GRO sets one of the last two and clears the other, so the text
// size follows either the scale or the pixels.
constexpr uint8_t kNetworks = 2, kManholes = 4, kLabels = 8, kByScale = 16, kByPixels = 32;

// Menu texts, prompts and help pages.
constexpr int16_t kMenuInsert = 9501, kMenuLabels = 9502, kMenuList = 9503, kMaskTextSize = 9504;
constexpr int16_t kPromptFunction = 9505, kPromptMenu = 9510, kPromptColour = 9511, kHelpColours = 9512;
constexpr int16_t kMenuColours = 9517, kMenuSettings = 9518, kMenuInsert2 = 9519, kMenuNetworks = 9520;
constexpr int16_t kBarEntries = 9525, kHelpSettings = 9972;

// Menu codes.
constexpr int16_t kBack = 9999, kView = 10000, kRedraw = 10001, kPoint = 30000, kPageUp = 30260, kPageDown = 30261;
constexpr int16_t kAllToggle = 9900, kAllLabels = 603, kScale = 604, kPixels = 605;
// The drawing menu's own items.
constexpr int16_t kItemNetworks = 501, kItemManholes = 502, kItemLabels = 503;
// Menu-bar entries.
constexpr int16_t kBarHelp = 4000, kBarCheck = 4005, kBarView = 4007, kBarDraw = 4008, kBarShow = 4009,
                  kBarSheets = 4010, kBarRedraw = 4011;

// In the order of the record: three node colours, three media colours, then the manhole. Each is
// 256 plus the palette number, so 270 is palette colour 14.
constexpr int16_t kDefaultColours[7] = {270, 267, 257, 267, 369, 261, 274};

// ---- The drawing state as its stored record ----

struct Settings {
    std::vector<uint8_t> b = std::vector<uint8_t>(kSettingsSize, 0);
    // Takes the state as it is now. Helpers build a new object for each change instead of keeping
    // one.
    Settings() { KZ_KOPIE(int16_t{1}, b.data()); }
    // Writes back all 4096 bytes, so a change stored by other code since this copy was taken is
    // lost. Do not hold an object across a call that stores settings.
    void store() { KZ_KOPIE(int16_t{2}, b.data()); }
    int16_t word(int at) const {
        int16_t v = 0;
        std::memcpy(&v, &b[static_cast<size_t>(at)], 2);
        return v;
    }
    void set_word(int at, int16_t v) { std::memcpy(&b[static_cast<size_t>(at)], &v, 2); }
    uint8_t kflag() const { return b[kKflag]; }
    // The limit of 999 keeps each entry's number and flags inside the record even if the stored
    // count is damaged.
    int count() const { return std::clamp<int>(word(0), 0, 999); }
    int16_t network(int i) const { return word(kNumbers + 2 * i); }
    int16_t flags(int i) const { return word(kFlags + 2 * i); }
};

uint8_t kflag() { return Settings().kflag(); }

// Bits are cleared before others are set, so a bit named in both ends up set.
void change_kflag(uint8_t set, uint8_t clear) {
    Settings s;
    s.b[kKflag] = static_cast<uint8_t>((s.b[kKflag] & ~clear) | set);
    s.store();
}

// False when the record could not be written (KZ_INI has told the user).
bool write_settings(int16_t record) { return KZ_INI(int16_t{3}, record > 0 ? record : kanal::kSettingsRecord) == 0; }

void mark(int16_t code, bool on) {
    const uint8_t flag = on ? 1 : 0;
    CAM_MARK(int16_t{1}, code, flag);
}

int16_t input(int16_t prompt) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    // The prompt goes in after CAE_INIS has prepared the request.
    request[4] = prompt;
    return CAE_EING(int16_t{0}, request);
}

// ---- Label items ----

// The label word of a hundred and the bits its menu offers.
struct LabelRange {
    int hundred;
    int offset;  // in the settings record
    int first, last;
};
// Bit k of a range's word belongs to menu code hundred * 100 + k. Code 307 is bit 7 of the word at
// byte 10.
constexpr LabelRange kLabelRanges[] = {
    {1, 4, 0, 15},   // pipe items 100-115
    {2, 8, 1, 3},    // start values 201-203
    {7, 14, 1, 3},   // end values 701-703
    {3, 10, 7, 14},  // numbers and hydraulics 307-314
    {4, 12, 0, 9},   // manhole items 400-409
};

// Null for a code outside the ranges. The menu loops rely on this to tell label items from
// commands such as 603 to 605, whose hundred is not in the table.
const LabelRange* label_range(int16_t code) {
    for (const LabelRange& r : kLabelRanges)
        if (code / 100 == r.hundred && code % 100 >= r.first && code % 100 <= r.last) return &r;
    return nullptr;
}

void mark_labels() {
    const Settings s;
    for (const LabelRange& r : kLabelRanges) {
        const int16_t word = s.word(r.offset);
        for (int k = r.first; k <= r.last; ++k) {
            // An item that the menu does not hold gives no slot and is passed over.
            const int16_t slot = KENNSU(static_cast<int16_t>(r.hundred * 100 + k));
            if (slot > 0) MENMRK(slot, uint8_t{((word >> k) & 1) != 0 ? uint8_t{1} : uint8_t{0}});
        }
    }
}

void toggle_label(int16_t code) {
    const LabelRange* r = label_range(code);
    if (r == nullptr) return;
    Settings s;
    // Flips only the item's own bit: for code 307 the word is changed by 1 << 7 = 128.
    s.set_word(r->offset, static_cast<int16_t>(s.word(r->offset) ^ (1 << (code % 100))));
    s.store();
}

// Inverts each item separately, so a mixed selection becomes its opposite and not all on or all
// off. Bits outside a range stay; for codes 201 to 203 the mask is 2 + 4 + 8 = 14.
void toggle_all_labels() {
    Settings s;
    for (const LabelRange& r : kLabelRanges) {
        int mask = 0;
        for (int k = r.first; k <= r.last; ++k) mask |= 1 << k;
        s.set_word(r.offset, static_cast<int16_t>(s.word(r.offset) ^ mask));
    }
    s.store();
}

// False when the menu level could not be made (short memory): the host's
// menu then stays as it was, and the labels stay switched on.
bool label_menu() {
    if (CMENU(kMenuLabels, int16_t{0}, int16_t{0}) <= 0) return false;
    mark_labels();
    // Mode 0 opens no dialog and only marks which of the two text size modes is active, besides
    // writing the settings.
    KG_GRO(int16_t{0}, int16_t{0}, kanal::kSettingsRecord);
    CMENUF();
    for (;;) {
        const int16_t code = input(kPromptFunction);
        if (code == kBack) break;
        // A single label item changes its mark and the stored word but does not redraw. Only the
        // switch for all labels calls CADALL at once.
        if (label_range(code) != nullptr) {
            toggle_label(code);
            mark_labels();
            CMENUF();
        } else if (code == kAllLabels) {
            toggle_all_labels();
            mark_labels();
            CMENUF();
            CADALL();
        } else if (code == kScale || code == kPixels) {
            // KG_GRO redraws by itself when the size really changed, so nothing more is needed
            // here.
            KG_GRO(int16_t{1}, code, kanal::kSettingsRecord);
        } else if (code == kView) {
            CADAUS();
        } else if (code == kRedraw) {
            CADALL();
        }
    }
    // Undoes the level made by CMENU, and is therefore reached only when that call succeeded.
    CMENUR();
    return true;
}

// ---- Network list ----

// The number right-aligned in places 3 to 5, blanks before it.
std::string list_label(int16_t network) {
    // The clamp leaves at most three digits, so the count of blanks below cannot go negative.
    // Network 12 becomes three blanks and "12", then blanks up to 14 characters.
    std::string l = std::to_string(std::clamp<int>(network, 0, 999));
    l.insert(0, 5 - l.size(), ' ');
    l.resize(14, ' ');
    return l;
}

// Shows the page that the key leads to. CADTA2 sets the first and last entry and the slot of the
// first line, and the caller keeps first and last for the next key.
void write_list_page(int16_t key, int16_t& first, int16_t& last) {
    const Settings s;
    const auto count = static_cast<int16_t>(s.count());
    int16_t slot = 0;
    CADTA2(key, first, last, slot);
    for (int32_t e = first; e <= last && e <= count; ++e) {
        std::string l = list_label(s.network(e));
        // The line's code is the entry number itself, so a picked line comes back as an index into
        // the settings.
        int16_t code = e;
        // Entry e takes the slot e - first lines below the first: with first 11 and slot 1, entry
        // 13 is on slot 3.
        CAM_ZEILE(int16_t{0}, static_cast<int16_t>(slot + e - first), code, l.data(), 14);
    }
    CADTA3(static_cast<int16_t>(slot + std::max<int16_t>(0, static_cast<int16_t>(last - first + 1))), last);
    // The marks follow once all lines are in place, as KZ_MARK addresses a line by its code.
    for (int32_t e = first; e <= last && e <= count; ++e) KZ_MARK(int16_t{0}, e);
}

// Bit 1 of an entry's flags says whether the network is drawn.
void toggle_drawn(Settings& s, int i) { s.set_word(kFlags + 2 * i, static_cast<int16_t>(s.flags(i) ^ 1)); }

// False when the list's menu level could not be made (short memory): the
// host's menu then stays as it was, and the networks stay switched on.
bool network_list() {
    const auto count = static_cast<int16_t>(Settings().count());
    if (CADTA1(int16_t{256}, kMenuList, kPromptFunction, count) <= 0) return false;
    int16_t first = 1, last = 0;
    write_list_page(int16_t{0}, first, last);
    for (;;) {
        const int16_t code = input(int16_t{0});
        if (code == kBack) break;
        // Entry codes end at 999 at the latest, so they cannot clash with the commands, which
        // start at 9900.
        if (code >= 1 && code <= count) {
            Settings s;
            // Faulty networks are not drawn.
            if ((s.flags(code) & 4) == 0) toggle_drawn(s, code);
            s.store();
            KZ_MARK(int16_t{0}, code);
        } else if (code == kAllToggle) {
            Settings s;
            // Works on the page shown, not on the whole list, and again leaves out entries with
            // flag 4.
            for (int e = first; e <= last && e <= count; ++e)
                if ((s.flags(e) & 4) == 0) toggle_drawn(s, e);
            s.store();
            for (int32_t e = first; e <= last && e <= count; ++e) KZ_MARK(int16_t{0}, e);
        } else if (code == kView) {
            CADAUS();
        } else if (code == kRedraw) {
            CADALL();
        } else if (code == kPageUp || code == kPageDown) {
            write_list_page(code, first, last);
        }
    }
    CMENUR();
    return true;
}

// ---- Colours ----

void read_colours(int16_t c[7]) {
    // Seven words make the 14 bytes. If the read brings nothing, the defaults replace the whole
    // set, so the caller has all seven in any case.
    if (CNFLES(int16_t{1}, kanal::kColoursRecord, c, int16_t{14}) <= 0)
        std::copy(kDefaultColours, kDefaultColours + 7, c);
}

// Both records; false (the user told) when either could not be written.
bool write_colours(const int16_t c[7]) {
    // A failure is reported but does not stop the settings part; it only shows in the result.
    const int16_t put = CNFSHR(int16_t{1}, kanal::kColoursRecord, c, int16_t{14});
    if (put < 0) DOS_ERROR("NETZFARB", 8, "CNFSHR", 6, put);
    Settings s;
    // The settings keep a second copy of the media colours, words 3 to 5, at bytes 24, 26 and 28.
    // Byte 28 is free for this because the network numbers start with entry 1 at byte 30.
    for (int i = 0; i < 3; ++i) s.set_word(24 + 2 * i, c[3 + i]);
    s.store();
    // The settings are written first in this expression, so a failed colour record does not keep
    // them from being written.
    return write_settings(kanal::kSettingsRecord) && put >= 0;
}

// Colour item (1..7) to the record's word: the media (words 3-5) first in
// the menu, then the nodes (words 0-2) and the manhole (word 6).
int word_of(int item) { return item <= 3 ? item + 2 : item <= 6 ? item - 4 : 6; }

// Paints into the menu window and then makes the window active that was active before. If the menu
// window cannot be activated, nothing is painted.
void colour_blocks(const int16_t c[7], bool all) {
    const int16_t menu = cad::layout().menu;
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    if (BFENAKT(int16_t{2}, menu) < 0) return;
    for (int16_t item = 1; item <= (all ? 7 : 3); ++item) {
        // The menu shows slot k on its row k; the block fills the blank
        // line under the item (window rows count from 0).
        const int16_t row = KENNSU(item);
        if (row <= 0) continue;
        // Stored as 256 + palette number: the block shows that palette colour.
        const int16_t colour = c[word_of(item)];
        BFBLOCK(row, int16_t{0}, int16_t{1}, int16_t{14}, colour, " ", 1);
    }
    if (before > 0) BFENAKT(int16_t{2}, before);
}

}  // namespace

namespace kanal {
namespace {
// The mode used when no CADALL object exists. It is a static inside a function, so it is set up on
// first use.
int16_t& fallback_mode() {
    static int16_t m = kRedrawAll;
    return m;
}
}  // namespace
void menus_reset() { fallback_mode() = kRedrawAll; }
}  // namespace kanal

// ---- Redraw ----

void CADALL() {
    int16_t& mode = kanal::fallback_mode();
    const bool object = POZ_HAND(int16_t{0}, "CADALL", 6, int16_t{0}) > 0;
    // Overwrites the fallback with the object's mode, so the object decides whenever it exists.
    if (object) POZ_NCALL(kanal::cadall::kGetMode, "CADALL", 6, &mode, nullptr);
    // The full redraw clears first and then draws in layers: the general drawing, the networks,
    // then KON_ALL. What comes later lies on top.
    if (mode == kanal::kRedrawAll) {
        CADCLR(int16_t{0});
        CAT_INI(int16_t{0});
        ZEI_ALL(int16_t{0});
        CAT_INI(int16_t{1});
        KANALL();
        CAT_INI(int16_t{1});
        KON_ALL();
    } else if (mode == kanal::kRedrawClear) {
        CADCLR(int16_t{0});
    } else if (mode == kanal::kRedrawNetworks) {
        // Nothing is cleared in this mode: the networks are drawn over the picture that is there.
        CAT_INI(int16_t{1});
        KANALL();
    }
    if (object) {
        // A special mode holds for one redraw only. The object is set back to the full mode, so
        // whoever wants another must set it before each call.
        mode = kanal::kRedrawAll;
        POZ_NCALL(kanal::cadall::kSetMode, "CADALL", 6, &mode, nullptr);
    }
}

// Message routine of the object that carries the redraw mode. Its record holds the header, eight
// bytes of name and the mode word, and the size it reports must cover all three.
int32_t CADALL_F(const int16_t& message, void* record, void* argument, void* /*result*/) {
    constexpr int kName = sizeof(screen::PozHeader), kMode = kName + 8;
    auto* r = static_cast<uint8_t*>(record);
    switch (message) {
        case screen::kPozMsgSize: return 20;
        case screen::kPozMsgCreated: {
            if (r == nullptr) return 0;
            // Named objects are found by their zero-ended name.
            std::memcpy(r + kName, "CADALL\0\0", 8);
            const int16_t one = kanal::kRedrawAll;
            std::memcpy(r + kMode, &one, 2);
            return 0;
        }
        // Set copies from the argument into the record and get copies the other way. With a null
        // pointer on either side both do nothing and still give 0.
        case kanal::cadall::kSetMode:
            if (r != nullptr && argument != nullptr) std::memcpy(r + kMode, argument, 2);
            return 0;
        case kanal::cadall::kGetMode:
            if (r != nullptr && argument != nullptr) std::memcpy(argument, r + kMode, 2);
            return 0;
        default: return 0;
    }
}

// ---- Host menu extension ----

int32_t MEN_ERW_FK(const int16_t& message, void* record, void* /*unused*/, void* argument) {
    auto* code = static_cast<int16_t*>(argument);
    switch (message) {
        case screen::kPozMsgCreated:
            if (record != nullptr)
                std::memcpy(static_cast<uint8_t*>(record) + sizeof(screen::PozHeader), "MEN_ERW\0\0\0\0\0", 12);
            return 0;
        case screen::kPozMsgSize: return 22;
        case ext::kShowFill:
            CAM_BLOCK(int16_t{1}, int16_t{5}, kMenuInsert);
            CAM_BLOCK(int16_t{1}, int16_t{12}, kMenuInsert2);
            return 0;
        case ext::kShowCode:
            if (code == nullptr) return 0;
            if (*code == 5) {
                PMARK();
            } else if (*code == 120) {
                // The pipe-invert table may not be part of this build.
                using Table = int16_t (*)(const int16_t&, int16_t&, const int16_t&);
                // Looked up on each call, as the library may be loaded or not. Without the routine
                // nothing runs, but the code still counts as dealt with.
                const uint32_t address = filesys::loaded_routine("_KANAL.DLL", "SOLTAB");
                if (address != 0) {
                    int16_t result = 0;
                    reinterpret_cast<Table>(velk::from_addr<void>(address))(int16_t{0}, result, int16_t{0});
                }
            } else {
                // A foreign code is left unchanged, while codes 5 and 120 are set to 0 once they
                // are done.
                return 0;
            }
            *code = 0;
            return 9;
        case ext::kDrawFill: KZEICH(int16_t{0}); return 0;
        case ext::kDrawCode:
            if (code == nullptr || *code < kItemNetworks || *code > kItemLabels) return 0;
            KZEICH(*code);
            // Only the networks item redraws straight away; switching manholes or labels shows
            // with the next redraw.
            if (*code == kItemNetworks) CADALL();
            return 9;
        case ext::kShowEnd:
        case ext::kDrawEnd: return 0;
        default: return -1;
    }
}

// ---- Drawing menu ----

int16_t KZ_MARK(const int16_t& /*mode*/, const int16_t& index) {
    const Settings s;
    // Entries run from 1 to the count; any other index leaves the menu alone and gives 0.
    if (index < 1 || index > s.count()) return 0;
    const int16_t f = s.flags(index);
    char name[8];
    PRGVER(name, sizeof name, int16_t{2});
    // The name is compared with all eight bytes, so the trailing blank in the literal is needed.
    const bool editor = std::string(name, sizeof name) == "SEWEDIT ";
    int16_t result = 0;
    // Clear both mark places first: a former current mark must go.
    CAM_MARK(int16_t{2}, index, uint8_t{0});
    // Inside the editor an entry with flag 2 is marked in the second place and gives the result 1.
    // All others use the first place, and in both the mark is on when the network is drawn.
    if (editor && (f & 2) != 0) {
        CAM_MARK(int16_t{2}, index, uint8_t{(f & 1) != 0 ? uint8_t{1} : uint8_t{0}});
        result = 1;
    } else {
        CAM_MARK(int16_t{1}, index, uint8_t{(f & 1) != 0 ? uint8_t{1} : uint8_t{0}});
    }
    // Comes last, so a faulty network loses its marks whichever place was used above.
    if ((f & 4) != 0) CAM_MARK(int16_t{0}, index, uint8_t{0});
    return result;
}

// Code 0 fills in the menu's marks, and 501 to 503 flip one switch each. Each path ends by writing
// the settings, and -1 means that a menu could not be shown or the write failed.
int16_t KZEICH(const int16_t& code) {
    int16_t none = 0;
    KZ_VER(int16_t{21}, none, kanal::kSettingsRecord);
    KZ_VER(int16_t{22}, none, kanal::kSettingsRecord);
    switch (code) {
        case 0: {
            const int16_t at = KENNSU(int16_t{601});
            if (at > 0) CAM_BLOCK(int16_t{1}, static_cast<int16_t>(at + 1), kMenuNetworks);
            const uint8_t f = kflag();
            mark(kItemNetworks, (f & kNetworks) != 0);
            mark(kItemManholes, (f & kManholes) != 0);
            mark(kItemLabels, (f & kLabels) != 0);
            break;
        }
        case kItemNetworks: {
            const bool on = (kflag() & kNetworks) == 0;
            change_kflag(on ? kNetworks : 0, on ? 0 : kNetworks);
            // The list opens only when the networks are switched on; switching them off counts as
            // shown without it.
            const bool shown = !on || network_list();
            mark(kItemNetworks, (kflag() & kNetworks) != 0);
            if (!shown) {
                // The switch is stored; the list that was not shown is a
                // failure (a store that fails is shown by its own box).
                (void)write_settings(kanal::kSettingsRecord);
                return -1;
            }
            break;
        }
        case kItemManholes: {
            const bool on = (kflag() & kManholes) == 0;
            // Manholes need the networks, so switching them on sets both bits: a state of 0
            // becomes 2 + 4 = 6. Switching them off clears only their own bit, and the networks
            // stay on.
            change_kflag(on ? static_cast<uint8_t>(kManholes | kNetworks) : 0, on ? 0 : kManholes);
            if (on) mark(kItemNetworks, true);
            mark(kItemManholes, on);
            break;
        }
        case kItemLabels: {
            const bool on = (kflag() & kLabels) == 0;
            // As with the manholes, labels bring the networks with them when switched on but leave
            // them on when switched off.
            change_kflag(on ? static_cast<uint8_t>(kLabels | kNetworks) : 0, on ? 0 : kLabels);
            bool shown = true;
            if (on) {
                mark(kItemNetworks, true);
                shown = label_menu();
            }
            mark(kItemLabels, (kflag() & kLabels) != 0);
            if (!shown) {
                // The switches are stored; the menu that was not shown is a
                // failure (a store that fails is shown by its own box).
                (void)write_settings(kanal::kSettingsRecord);
                return -1;
            }
            break;
        }
        default: break;
    }
    return write_settings(kanal::kSettingsRecord) ? 0 : -1;
}

// ---- Text size ----

namespace {

// The scale mask: scale (kept) and the character size (shown only).
int16_t scale_mask(float& scale) {
    using namespace velk::mask;
    // The dialog edits a local copy, so the caller's scale changes only on kChanged with a valid
    // value. In all other cases it stays as it was.
    const uint16_t flags = kOwnWindow | kFramed;
    const int16_t centre = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskTextSize, centre, centre, fifth);
    if (mask < 0) return kCancelled;
    float shown[2] = {0.3f, 0.21f};
    float value = scale;
    const int16_t fields[3] = {
        EDT_REAL(int16_t{0}, int16_t{10}, int16_t{1}, int16_t{0}, velk::to_addr(&value), int16_t{4}, int16_t{1}),
        EDT_REAL(int16_t{0}, int16_t{6}, int16_t{2}, int16_t{0}, velk::to_addr(&shown[0]), int16_t{4}, int16_t{2}),
        EDT_REAL(int16_t{0}, int16_t{6}, int16_t{2}, int16_t{0}, velk::to_addr(&shown[1]), int16_t{4}, int16_t{3})};
    int16_t result = kCancelled;
    // If a single field could not be made, the dialog is not run and the result stays kCancelled.
    // The fields that were made are still deleted below, before the mask.
    if (fields[0] > 0 && fields[1] > 0 && fields[2] > 0) {
        float minimum = 1.0f;
        EDT_MIMA(int16_t{1}, velk::to_addr(&minimum), int16_t{0}, fields[0]);
        for (int16_t i = 0; i < 3; ++i) MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 1), mask);
        int16_t key = 0;
        result = MSK_BEARB(int16_t{0}, mask, key);
    }
    for (int16_t f : fields)
        if (f > 0) POZ_LOE(f);
    MSK_LOE(mask);
    if (result == kChanged) {
        // Written as a negated range so that a value that is not a number is refused as well,
        // since each comparison with it is false.
        if (!(value >= 1.0f && value <= 100000.0f)) return kCancelled;
        scale = value;
    }
    return result;
}

}  // namespace

// Mode 0 only marks the active size mode, and mode 1 runs the dialog for the code. The settings
// are written to the given record in either case, even after a cancel.
int16_t KG_GRO(const int16_t& mode, const int16_t& code, const int16_t& record) {
    if (mode == 0) {
        const uint8_t f = kflag();
        mark(kScale, (f & kByScale) != 0);
        mark(kPixels, (f & kByPixels) != 0);
    } else if (mode == 1 && (code == kScale || code == kPixels)) {
        Settings s;
        bool redraw = false;
        if (code == kScale) {
            float scale = 0;
            std::memcpy(&scale, &s.b[16], 4);
            const int16_t r = scale_mask(scale);
            // Leaves before store, so a cancelled dialog changes neither the scale nor the active
            // mode.
            if (!velk::mask::accepted(r)) return write_settings(record) ? 0 : -1;
            // A redraw is due when the value changed or when the pixel mode was active until now.
            // Confirming the same scale in scale mode redraws nothing.
            redraw = r == velk::mask::kChanged || (s.kflag() & kByPixels) != 0;
            std::memcpy(&s.b[16], &scale, 4);
        } else {
            int16_t height = s.word(20);
            const int16_t r = PIX_TEXT(int16_t{0}, velk::to_addr(&height));
            // Any failure of the dialog, not only -1, leaves the mode as it was.
            if (!velk::mask::accepted(r) || height <= 0) return write_settings(record) ? 0 : -1;
            redraw = height != s.word(20) || (s.kflag() & kByScale) != 0;
            s.set_word(20, height);
            // The width is 0.7 of the height with the fraction cut off: a height of 15 gives 10.5
            // and so 10.
            s.set_word(22, static_cast<int16_t>(std::trunc(height * 0.7)));
        }
        const uint8_t bit = code == kScale ? kByScale : kByPixels;
        // Both mode bits are cleared before one is set, so they are never on together.
        s.b[kKflag] = static_cast<uint8_t>((s.b[kKflag] & ~(kByScale | kByPixels)) | bit);
        // The new size is stored before CADALL, so that the redraw can find it in the drawing
        // state.
        s.store();
        mark(kScale, code == kScale);
        mark(kPixels, code == kPixels);
        if (redraw) {
            CADALL();
            CMENUF();
        }
    }
    return write_settings(record) ? 0 : -1;
}

// ---- Settings and colours ----

int16_t NETZFARB(const int16_t& mode) {
    int16_t c[7];
    read_colours(c);
    const bool all = mode == 1;
    const int16_t help = IHILFE(kHelpColours);
    // Without its level (short memory) the caller's menu stays as it was.
    if (CMENU(kMenuColours, int16_t{0}, int16_t{0}) <= 0) {
        IHILFE(help);
        return -1;
    }
    if (!all) {
        // The node and manhole colours go with the block row under each.
        for (int16_t item = 4; item <= 7; ++item) {
            // The slot is looked up anew for each item, because removing lines moves those below.
            const int16_t at = KENNSU(item);
            if (at <= 0) continue;
            int16_t next = 0;
            char label[14];
            CAM_ZEILE(int16_t{-1}, static_cast<int16_t>(at + 1), next, label, sizeof label);
            // A following line with code 0 is the blank row for the item's colour block and goes
            // with the item. If the next line has a code of its own, only one line is removed.
            CAM_LOEZ(at, static_cast<int16_t>(next == 0 ? 2 : 1));
        }
    }
    CMENUF();
    colour_blocks(c, all);
    // Turns false with the first failed write and stays so, even if a later one succeeds.
    bool stored = true;
    for (;;) {
        const int16_t code = input(kPromptMenu);
        if (code == kBack) break;
        if (code >= 1 && code <= 7 && (all || code <= 3)) {
            int16_t& colour = c[word_of(code)];
            // The colour dialog works with the bare palette number: a stored 270 goes in as 14 and
            // is put back below as 14 + 256.
            int16_t chosen = static_cast<int16_t>(colour & ~256);
            const int16_t prompt = IHILFE(kHelpColours);
            CATEXT(kPromptColour, int16_t{0});
            CAM_ANZEIG(int16_t{10});
            const int16_t centre = 1000;
            const int16_t r = FARBWAHL(int16_t{0}, centre, centre, chosen);
            CAM_ANZEIG(int16_t{0});
            CATEXR();
            IHILFE(prompt);
            if (r == 0) {
                colour = static_cast<int16_t>((chosen & ~256) + 256);
                // The call stands before the && so that the colours are written even after an
                // earlier failure.
                stored = write_colours(c) && stored;
            }
        } else if (code == 10) {
            std::copy(kDefaultColours, kDefaultColours + 7, c);
            stored = write_colours(c) && stored;
        } else if (code == kRedraw) {
            // Sets the mode for the next redraw only; CADALL returns the object to the full mode
            // afterwards.
            int16_t networks = kanal::kRedrawNetworks;
            POZ_NCALL(kanal::cadall::kSetMode, "CADALL", 6, &networks, nullptr);
            CADALL();
        } else if (code == kView) {
            const int16_t saved = IHILFE(int16_t{0});
            CADAUS();
            IHILFE(saved);
        }
        // Painted again after each code, as the choice may have changed a colour.
        colour_blocks(c, all);
    }
    CMENUR();
    IHILFE(help);
    return stored ? 0 : -1;
}

// Once the menu could be made the result is 0, and results of the dialogs inside are not passed
// on. The help page in force before is put back on both ways out.
int16_t MENEINS(const int16_t& /*mode*/, const int16_t& record) {
    const int16_t help = IHILFE(kHelpSettings);
    if (CMENU(kMenuSettings, int16_t{0}, int16_t{0}) <= 0) {
        IHILFE(help);
        return -1;
    }
    KG_GRO(int16_t{0}, int16_t{0}, kanal::kSettingsRecord);
    for (;;) {
        const int16_t code = input(kPromptFunction);
        if (code == kBack) break;
        if (code == kScale || code == kPixels) {
            KG_GRO(int16_t{1}, code, kanal::kSettingsRecord);
        } else if (code == 6) {
            // Any mode but 1 limits the menu to the media colours. The redraw follows once the
            // whole colour menu is closed, not after each choice.
            NETZFARB(int16_t{6});
            CADALL();
        } else if (code == 101) {
            FENGRO(record);
        } else if (code == kRedraw) {
            CADAUS();
        }
    }
    CMENUR();
    IHILFE(help);
    return 0;
}

// ---- Menu bar ----

int16_t KANMEN(const int16_t& flags, const int16_t& menu_bar) {
    uint8_t entries[128] = {};
    // Two entries of 64 bytes are expected. If the text gives fewer bytes in all, the menu bar is
    // left unchanged.
    if (PTX_LESB(kBarEntries, int16_t{0}, entries, int16_t{sizeof entries}) < static_cast<int16_t>(sizeof entries))
        return 0;
    int16_t rows = 0;
    int16_t position = 510;
    if (FEN_GEDI(int16_t{0}, rows) > 0) {
        PME_INS(int16_t{0}, menu_bar, position, velk::to_addr(entries));
        (void)PME_DEL(int16_t{0}, menu_bar, kBarSheets);  // an entry not there: nothing to remove
        int16_t sub = 0;
        std::memcpy(&sub, entries + 62, 2);
        // The last word of the first entry tells where the second belongs, so that it lands under
        // the entry just inserted. Without the first entry the position stays 510.
        position = sub;
    }
    // Bit 1 of the flags leaves this second entry out.
    if ((flags & 1) == 0) PME_INS(int16_t{0}, menu_bar, position, velk::to_addr(entries + 64));
    return 0;
}

// Opens a text window near the bottom and an input window for the command and closes both
// afterwards, whichever code came in.
int16_t CEZEICH(const int16_t& /*mode*/, const int16_t& code) {
    const int16_t rows = GRATYP(int16_t{4}), columns = GRATYP(int16_t{3});
    // The start column is held at 1 or more, since a screen of 15 columns or fewer would otherwise
    // give 0 or a negative one.
    const int16_t window = SWIND(static_cast<int16_t>(rows - 3), int16_t{0}, int16_t{2},
                                 static_cast<int16_t>(std::max(columns - 15, 1)), int16_t{0}, int16_t{0});
    const int16_t input_window = CEDFEN(int16_t{0});
    int16_t status = 0;
    switch (code) {
        case kBarView: CADAUS(); break;
        case kBarDraw: ZEI_MEN(int16_t{0}, status); break;
        case kBarShow: ZEIGEN_MEN(int16_t{0}, status); break;
        case kBarRedraw: CADALL(); break;
        default: break;
    }
    // RWIND closes the active window: each of ours is made active first.
    for (const int16_t w : {input_window, window})
        if (w > 0 && BFENAKT(int16_t{2}, w) == w) RWIND();
    return 0;
}

int16_t KANFKT(const int16_t& /*mode*/, const int16_t& code, const char* name, int32_t name_len) {
    switch (code) {
        case kBarHelp: PARAHILF(); break;
        case kBarCheck: {
            // The number is taken from characters 3 to 5, so a name shorter than six characters is
            // passed over.
            if (name == nullptr || name_len < 6) break;
            int network = 0, digits = 0;
            bool number = true;
            for (int i = 3; i < 6; ++i) {
                const char ch = name[i];
                if (ch >= '0' && ch <= '9') {
                    network = network * 10 + (ch - '0');
                    ++digits;
                } else if (!(ch == ' ' && digits == 0)) {
                    // Blanks may only stand before the first digit: "KAN 12" gives network 12,
                    // while "KAN1 2" is no number.
                    number = false;
                }
            }
            // Three blanks leave the flag true, so at least one digit is asked for as well.
            if (number && digits > 0) KAN_PRF(int16_t{0}, static_cast<int16_t>(network));
            break;
        }
        case kBarView:
        case kBarDraw:
        case kBarShow:
        case kBarRedraw: CEZEICH(int16_t{0}, code); break;
        default: break;
    }
    return 0;
}
