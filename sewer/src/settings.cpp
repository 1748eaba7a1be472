// The drawing settings record and its start and end.
#include "kanal/settings.h"

#include <cstring>
#include <vector>

#include "cad/cad.h"
#include "kanal/drawstate.h"
#include "kanal/frame.h"
#include "kanal/labels.h"
#include "kanal/netdraw.h"
#include "internal.h"
#include "velk/cnf.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace {

// Keeps the drawing settings in memory and moves them to and from one fixed-size project record.
// KZ_KOPIE packs the shared label settings, draw options and network list into a byte buffer, or
// unpacks them again. KZ_INI wraps that with the load and store of the record, and KSTATUS runs it
// at the start (mode 1) and the end (mode 2). The query functions answer from the same shared
// settings, while KNOINI reads the stored record directly.
constexpr int kSize = 4096;
constexpr int kMaxEntries = 999;
// Entry 1 lies at 30, just after the last fixed word at 28. Entry 999 ends the numbers at 2026 and
// the flags at 4026, so both tables fit in kSize.
constexpr int kNumbers = 28;  // + 2i, entry i from 1
constexpr int kFlags = 2028;  // + 2i
// Masks for byte 2 of the record. Together they cover 62, which leaves bits 1, 64 and 128 to
// other_switches.
constexpr uint8_t kDrawn = 2, kManholes = 4, kLabels = 8, kTextModes = 48;
constexpr uint8_t kSingle = 4;  // in the second switch byte
constexpr int16_t kProject = 2, kGeneral = 1;
constexpr int16_t kTemplates = 9506;  // label templates of store 1
constexpr int16_t kTxtClear = 9647;   // "Zeichnen-Satz # initialisieren?"
constexpr int16_t kNodeMark = 8;      // pixels
constexpr int16_t kNodeTextDefault = 12;

// Copying bytes avoids an unaligned or wrongly typed access into the buffer.
int16_t get16(const uint8_t* b, int at) {
    int16_t v = 0;
    std::memcpy(&v, b + at, 2);
    return v;
}
void put16(uint8_t* b, int at, int16_t v) { std::memcpy(b + at, &v, 2); }

// Only the entry count is checked. It bounds the unpacking loop, so a damaged count cannot lead
// past the tables.
bool valid(const uint8_t* b) {
    const int16_t n = get16(b, 0);
    return n >= 0 && n <= kMaxEntries;
}

}  // namespace

namespace kanal {
// One instance for the whole program, made on first use; callers change it through the reference.
LabelSettings& label_settings() {
    static LabelSettings s;
    return s;
}

void repair_settings() {
    LabelSettings& s = label_settings();
    // The negated test also catches NaN, which fails every comparison.
    if (!(s.scale >= 1.0f && s.scale <= 100000.0f)) s.scale = 500.0f;
    // With neither text mode bit set, the sizes are replaced along with the mode.
    if ((s.text_mode & kTextModes) == 0) {
        s.pixel_height = 10;
        s.pixel_width = 7;
        s.text_mode = 16;
    }
    DrawOptions& o = draw_options();
    o.storm = 70;
    o.foul = 48;
    o.combined = 68;
}
}  // namespace kanal

// Mode 1 fills the buffer from memory and clears all kSize bytes first, so the caller must supply
// that many. Mode 2 does the reverse.
void KZ_KOPIE(const int16_t& mode, void* buffer) {
    auto* b = static_cast<uint8_t*>(buffer);
    kanal::LabelSettings& s = kanal::label_settings();
    kanal::DrawOptions& o = kanal::draw_options();
    if (mode == 1) {
        std::memset(b, 0, kSize);
        const std::vector<int16_t> nets = kanal::listed_networks();
        // Networks beyond the 999th are left out of the record.
        const int n = static_cast<int>(nets.size() < kMaxEntries ? nets.size() : kMaxEntries);
        put16(b, 0, static_cast<int16_t>(n));
        for (int i = 1; i <= n; ++i) {
            int16_t net = nets[static_cast<size_t>(i - 1)];
            put16(b, kNumbers + 2 * i, net);
            put16(b, kFlags + 2 * i, static_cast<int16_t>(KZ_VER(int16_t{10}, net, int16_t{0})));
        }
        // With drawing and labels on, manholes off and text mode 16, this gives 2 + 8 + 16 = 26,
        // plus any bits held in other_switches.
        b[2] = static_cast<uint8_t>((kanal::drawing_on() ? kDrawn : 0) | (o.manholes ? kManholes : 0) |
                                    (o.labels ? kLabels : 0) | (s.text_mode & kTextModes) | s.other_switches);
        b[3] = static_cast<uint8_t>((o.single_colour ? kSingle : 0) | s.other_switches2);
        const int16_t words[] = {s.pipe, s.pipe2, s.start, s.numbers, s.manhole, s.end};
        for (int i = 0; i < 6; ++i) put16(b, 4 + 2 * i, words[i]);
        std::memcpy(b + 16, &s.scale, 4);
        put16(b, 20, s.pixel_height);
        put16(b, 22, s.pixel_width);
        put16(b, 24, o.storm);
        put16(b, 26, o.foul);
        put16(b, 28, o.combined);
        return;
    }
    // Tested before anything is changed, so an invalid record leaves the current settings and list
    // as they were.
    if (mode != 2 || !valid(b)) return;
    int16_t none = 0;
    KZ_VER(int16_t{7}, none, int16_t{0});
    const int n = get16(b, 0);
    for (int i = 1; i <= n; ++i) kanal::append_listed(get16(b, kNumbers + 2 * i), get16(b, kFlags + 2 * i));
    kanal::set_drawing((b[2] & kDrawn) != 0);
    o.manholes = (b[2] & kManholes) != 0;
    o.labels = (b[2] & kLabels) != 0;
    o.single_colour = (b[3] & kSingle) != 0;
    s.text_mode = static_cast<uint8_t>(b[2] & kTextModes);
    // Bits with no meaning here are kept, so that the next store writes them back unchanged.
    s.other_switches = static_cast<uint8_t>(b[2] & ~(kDrawn | kManholes | kLabels | kTextModes));
    s.other_switches2 = static_cast<uint8_t>(b[3] & ~kSingle);
    s.pipe = get16(b, 4);
    s.pipe2 = get16(b, 6);
    s.start = get16(b, 8);
    s.numbers = get16(b, 10);
    s.manhole = get16(b, 12);
    s.end = get16(b, 14);
    std::memcpy(&s.scale, b + 16, 4);
    s.pixel_height = get16(b, 20);
    s.pixel_width = get16(b, 22);
    o.storm = get16(b, 24);
    o.foul = get16(b, 26);
    o.combined = get16(b, 28);
}

// Mode 1 loads and answers 0 even when the read fails; mode 3 stores and answers the negative
// status of a failed store.
int16_t KZ_INI(const int16_t& mode, const int16_t& record) {
    // One byte more than the record, so that a longer stored record shows.
    std::vector<uint8_t> b(kSize + 1, 0);
    if (mode == 1) {
        const int16_t got = CNFLES(kProject, record, b.data(), int16_t{kSize + 1});
        // A failed read returns before the record is overwritten or the settings in memory are
        // touched.
        if (got < 0) {
            DOS_ERROR("KZ_INI", 6, "CNFLES", 6, got);
            return 0;
        }
        if (got != kSize || !valid(b.data())) {
            std::fill(b.begin(), b.end(), uint8_t{0});
            // The stored record was no valid one: a store that fails leaves
            // it to be made again from the defaults at the next load.
            (void)CNFSHR(kProject, record, b.data(), int16_t{kSize});
        }
        // A zeroed record counts as valid with no entries, so unpacking it also sets the switches,
        // scale and sizes to zero.
        KZ_KOPIE(int16_t{2}, b.data());
    } else if (mode == 3) {
        KZ_KOPIE(int16_t{1}, b.data());
        // The menus answer with this: a record not stored is told, not kept quiet.
        const int16_t put = CNFSHR(kProject, record, b.data(), int16_t{kSize});
        if (put < 0) {
            DOS_ERROR("KZ_INI", 6, "CNFSHR", 6, put);
            return put;
        }
    }
    return 0;
}

int16_t KZ_INT(const int16_t& code, const int16_t& /*record*/) {
    const kanal::LabelSettings& s = kanal::label_settings();
    switch (code) {
        case 31: return s.manhole;
        case 32: return s.pipe;
        case 33: return s.numbers;
        case 34: return s.start;
        case 35: return s.end;
        // Packs the whole record just to return both switch bytes as one word.
        case 40: {
            uint8_t b[kSize];
            KZ_KOPIE(int16_t{1}, b);
            return get16(b, 2);
        }
        default: return 0;
    }
}

// Mode 1 gives a factor, modes 2 and 3 the text height and width. At scale 500 the factor is 5; in
// pixel mode its 0.01 cancels the 100 in the sizes.
float KZ_REAL(const int16_t& mode, const int16_t& /*record*/) {
    const kanal::LabelSettings& s = kanal::label_settings();
    const bool pixels = (s.text_mode & 32) != 0;
    switch (mode) {
        case 1: return pixels ? 0.01f : s.scale / 100.0f;
        case 2: return pixels ? PIXFAK(s.pixel_height) * 100.0f : 0.3f;
        case 3: return pixels ? PIXFAK(s.pixel_width) * 100.0f : 0.21f;
        default: return 0.0f;
    }
}

int16_t KG_FALES(const int16_t& /*mode*/) {
    int16_t c[7] = {};
    const int16_t got = CNFLES(kGeneral, kanal::kColoursRecord, c, int16_t{sizeof c});
    kanal::DrawOptions& o = kanal::draw_options();
    // An empty record is treated like a failed read; the caller still gets the status.
    if (got <= 0) {
        o.storm = 267;
        o.foul = 369;
        o.combined = 261;
    } else {
        o.storm = c[3];
        o.foul = c[4];
        o.combined = c[5];
    }
    return got;
}

int16_t KSTATUS(const int16_t& mode) {
    // KZ_INI must come before KG_FALES, whose colours replace those unpacked from the project
    // record.
    if (mode == 1) {
        (void)KZ_INI(int16_t{1}, kanal::kSettingsRecord);  // reports a failed read itself
        int16_t none = 0;
        for (int16_t m : {int16_t{21}, int16_t{22}, int16_t{20}, int16_t{24}}) KZ_VER(m, none, kanal::kSettingsRecord);
        (void)KG_FALES(int16_t{0});  // an unreadable record gives the default colours
        KB_PTB(int16_t{0}, int16_t{1}, kTemplates);
    } else if (mode == 2) {
        (void)KZ_INI(int16_t{3}, kanal::kSettingsRecord);  // reports a failed store itself
        KB_PTB(int16_t{1}, int16_t{1}, kTemplates);
    }
    return 0;
}

int16_t KZ_STAT(const int16_t& /*mode*/, const int16_t& network) {
    PTV_EIN(kTxtClear);
    PTVI2(network);
    const int16_t answer =
        kanal::show(velk::msgbox::kKindQuestion, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
    // Answers 1 when the user declines, with nothing changed.
    if (!velk::msgbox::said_yes(answer)) return 1;
    int16_t none = 0;
    for (int16_t m : {int16_t{7}, int16_t{22}, int16_t{20}, int16_t{24}}) KZ_VER(m, none, kanal::kSettingsRecord);
    return 0;
}

int16_t KNOINI(const int16_t& /*mode*/) {
    std::vector<uint8_t> b(kSize, 0);
    const int16_t got = CNFLES(kProject, kanal::kSettingsRecord, b.data(), int16_t{kSize});
    // The pixel height lies at offset 20; a shorter record has none.
    const int16_t h = got >= 22 ? get16(b.data(), 20) : kNodeTextDefault;
    kanal::NodeSizes& n = kanal::node_sizes();
    n.mark = PIXFAK(kNodeMark);
    // The width is cut to whole pixels: a height of 12 gives 8.4, so 8.
    n.text_width = PIXFAK(static_cast<int16_t>(0.7 * h));
    n.text_height = PIXFAK(h);
    return 0;
}

namespace kanal {
NodeSizes& node_sizes() {
    static NodeSizes n;
    return n;
}
}  // namespace kanal
