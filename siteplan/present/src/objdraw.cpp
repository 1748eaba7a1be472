// Texts, symbols, trees, embankment hatchings and groups of one layer. Each
// drawer makes the layer's record file available, reads the records in the
// view (groups: all), sets the colour only when the object's code (with
// representation colours) or flag word (without) changes, and in state 2
// draws the current object of its data type last, emphasised.
#include "sitelib/objdraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "present_internal.h"
#include "screen/window.h"
#include "sitelib/colours.h"
#include "sitelib/drawlayer.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "vecdraw/texts.h"
#include "velk/le.h"

namespace sitelib::present {
namespace {

// Hatchings use two numbers: 111 opens their record file in BOEALL, while 11 is the type handed to
// the colour routines. The other kinds use one number for both.
constexpr int16_t kTexts = 13, kSymbols = 6, kTrees = 4, kHatchings = 111, kEmbankments = 11, kGroups = 2;
// Both are negative answers with a meaning of their own, so they must be compared before a general
// test for errors.
constexpr int16_t kEndOfRedraw = -226, kEndOfRecords = -250;
// The loops set a mode once before the first read and hand the same variable to each later read.
// Reading one known record uses mode 0 with the record number instead.
constexpr int16_t kFirstInView = 1 | 32, kFirst = 1;
constexpr int16_t kEmphasised = 2;
constexpr int16_t kMarkReference = 5, kMarkSymbol = 2;
constexpr int16_t kMinimumPixels = 6;
constexpr int16_t kDrawFilled = 1;
// Bit 11 alone makes TXT_DIS32 mark the reference point. The point counts for the visibility test
// only when bit 8 or bit 12 is set as well.
constexpr int32_t kSecondPoint = 1 << 11, kSecondKinds = (1 << 8) | (1 << 12);

// The default values are the identity: origin 0/0, factor 1, cosine 1 and sine 0 leave a point
// where it is. objdraw_reset relies on this.
struct Transformation {
    double x0 = 0, y0 = 0;
    float f = 1, c = 1, s = 0;
};
// One instance serves the whole process: TIN_TRAZ32 sets it and the other transformation routines
// read it, so a caller's setting stays in force until the next one.
Transformation& transformation() {
    static Transformation t;
    return t;
}
TextDrawObserver g_text_observer = nullptr;

// The layer's record file of the type, with the view as the search window;
// 0 when there is none (the layer negated for -226).
int16_t open_layer(int16_t type, int16_t& layer, bool view) {
    // MDVERW gets a copy, so the caller's layer number changes only in the -226 branch below.
    int16_t l = layer;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{2}, type, l, any);
    if (file == kEndOfRedraw) {
        // The absolute value first makes this repeatable: 7 and -7 both become -7. The return
        // value is 0 as for a missing file, so only the sign tells a caller the difference.
        layer = static_cast<int16_t>(-std::abs(layer));
        return 0;
    }
    if (file <= 0) return 0;
    // Groups pass false here and read with kFirst; the other kinds need the window set before
    // their first read with kFirstInView.
    if (view) {
        double box[4];
        LGR_MIMA(box);
        MDB_MIMA(box[0], box[1], box[2], box[3]);
    }
    return file;
}

// A failed read gives 0, the same as an object without marks, so the object is still drawn.
int16_t flag_word(int16_t file, int16_t record) {
    int16_t flags = 0;
    if (MDMARK(int16_t{1}, file, record, flags) < 0) return 0;
    return flags;
}

// Sets the colour when the code (with representation colours) or the flag
// word (without) changed since the last object.
class ColourRun {
  public:
    // `code_too` matters only without representation colours: a new code then sets the colour even
    // if the flag word stayed the same. Trees ask for it.
    ColourRun(int16_t state, int16_t type, int16_t layer, bool code_too = false)
        : state_(state), type_(type), layer_(layer), code_too_(code_too) {
        // Asked once per run, so all objects of one pass are judged by the same rule.
        int16_t status = 0;
        table_ = LPFRB(int16_t{0}, status) != 0;
    }
    // Take codes 10, 20, 20 with flag words 0, 0, 4. With representation colours the colour is set
    // for objects one and two; without them for one and three; with `code_too` for all three.
    void object(int16_t code, int16_t flags) {
        const bool changed = first_ || (table_ ? code != code_ : (flags != flags_ || (code_too_ && code != code_)));
        first_ = false;
        code_ = code;
        flags_ = flags;
        if (!changed) return;
        // The comparison above uses the whole flag word, but only its low eight bits go to the
        // colour routine.
        const auto marks = static_cast<uint8_t>(flags & 0xFF);
        int16_t colour = 0;
        DSFARB(state_, type_, layer_, code, marks, colour);
    }

  private:
    int16_t state_, type_, layer_;
    bool code_too_;
    bool table_ = false, first_ = true;
    int16_t code_ = 0, flags_ = 0;
};

// Polls the stop key before the first object and then every n-th.
class StopPoll {
  public:
    explicit StopPoll(int every) : every_(every) {}
    // With `every` 51 the key is asked at calls 0, 51 and 102; the short circuit spares the other
    // calls. `every` must not be 0, as it is a divisor.
    bool stop() { return (count_++ % every_) == 0 && CAT_STOP(int16_t{0}) != 0; }

  private:
    int every_, count_ = 0;
};

// Loops over records while the reader gives them; read errors end the loop
// once there were more than the file has records.
template <typename Read, typename Draw>
void walk(int16_t file, int every, Read read, Draw draw) {
    // The record count bounds the retries: a file of 10 records ends the loop at the 11th failed
    // read. Without such a bound a reader that keeps failing would loop until the stop key.
    const int32_t count = MDB_INFO(int16_t{1}, file);
    int errors = 0;
    StopPoll poll(every);
    for (;;) {
        if (poll.stop()) return;
        int16_t record = 0;
        const int16_t status = read(record);
        // Must come before the error test: -250 is negative too and would be counted and retried
        // as a failed read.
        if (status == kEndOfRecords) return;
        if (status < 0) {
            if (++errors > count) return;
            continue;
        }
        draw(record);
    }
}

// The records of the layer's file in the view, each in its colour; then the
// record `current()` names (0 none) again, emphasised.
template <typename Record, typename Read, typename Draw, typename Current, typename Emphasise>
void draw_records(int16_t file, ColourRun& run, Read read, Draw draw, Current current, Emphasise emphasise) {
    // Lives outside the reader lambda, which captures it by reference, so the mode carries over
    // from one read to the next.
    int16_t mode = kFirstInView;
    walk(
        file, 51,
        [&](int16_t& record) {
            int16_t code = 0;
            Record r{};
            const int16_t st = read(mode, file, record, code, r);
            if (st == 0) {
                // The colour has to be set before the object is drawn. Drawing happens in the
                // reader because the record `r` exists only there, which is why the draw step
                // given to walk() is empty.
                run.object(r.code, flag_word(file, record));
                draw(r);
            }
            return st;
        },
        [](int16_t) {});
    // Asked after the loop, so the current object is still drawn emphasised when the stop key
    // ended the pass early.
    const int16_t emphasised = current();
    if (emphasised <= 0) return;
    // The reader gets a copy of the number, so `emphasise` receives the one current() named,
    // whatever the read leaves in the copy.
    int16_t m = 0, number = emphasised, code = 0;
    Record r{};
    if (read(m, file, number, code, r) == 0) emphasise(emphasised, r);
}

int16_t active_layer() {
    int16_t layer = 0;
    LAG_ISCHI(int16_t{1}, layer);
    return layer;
}

int16_t colour_in_force() { return GRATTS(int16_t{1}); }

// The observer is the tests': memory refused to it is no failure of the
// drawing and must not end the drawing routine.
void observed(char how, const sitelib::TextRecord& t) noexcept {
    // Only a failed allocation is swallowed. The function is noexcept, so any other exception from
    // an observer ends the program.
    if (g_text_observer == nullptr) return;
    try {
        g_text_observer(how, t, colour_in_force());
    } catch (const std::bad_alloc&) {}
}

// The four corners of a text's block at its position and direction.
void corners(const TextRecord& t, double* xs, double* ys) {
    // The corners run round the block, so joining them in order gives its outline. With position
    // 10/20, no offset, length 30 and height 5, cosine 1 gives 10/20, 40/20, 40/25, 10/25; sine 1
    // gives 10/20, 10/50, 5/50, 5/20.
    const double h = t.block_height, l = t.block_length;
    const double dx = t.offset_x, dy = t.offset_y;
    const double c = t.style.cosine, s = t.style.sine;
    const double x0 = t.x + c * dx - s * dy, y0 = t.y + s * dx + c * dy;
    const double x1 = x0 + c * l, y1 = y0 + s * l;
    xs[0] = x0, ys[0] = y0;
    xs[1] = x1, ys[1] = y1;
    xs[2] = x1 - s * h, ys[2] = y1 + c * h;
    xs[3] = x0 - s * h, ys[3] = y0 + c * h;
}

void group_marker(double x, double y) {
    // Dividing by the plot factor keeps the marker's size independent of the zoom. If GRATYP gives
    // 1200 and PLOFAK 4, then d is 8 / 4 = 2 and the diamond reaches 2 to each side and 4 up and
    // down.
    const double d = std::floor(static_cast<double>(GRATYP(int16_t{2})) / 150.0) / PLOFAK(1.0f);
    LGR_POLYA(x, y + 2 * d);
    LGR_POLYP(x + d, y);
    LGR_POLYP(x, y - 2 * d);
    LGR_POLYP(x - d, y);
    LGR_POLYP(x, y + 2 * d);
    LGR_POLYU();
}

}  // namespace
}  // namespace sitelib::present

namespace sitelib {
void set_text_draw_observer(TextDrawObserver fn) { present::g_text_observer = fn; }
void objdraw_reset() { present::transformation() = present::Transformation{}; }
}  // namespace sitelib

using namespace sitelib::present;
using sitelib::Stroke;
using sitelib::TextRecord;

// ---- texts ----

void sitelib::text_at_factor(TextRecord& t, float factor) {
    // The four listed kinds skip TXT_SKAL; for the others it must run before the factor is
    // applied. The record is changed in place, so a second call would scale it twice.
    if (t.font_kind != 1 && t.font_kind != 2 && t.font_kind != 11 && t.font_kind != 12) TXT_SKAL(t);
    t.style.size *= factor;
    // Kind 1 keeps its width while its size grows: factor 2 turns size 2.5 into 5 and leaves the
    // width alone.
    if (t.font_kind != 1) t.style.width *= factor;
    t.block_height *= factor;
    t.block_length *= factor;
    // The offsets grow with the block so that it keeps its place relative to the text's position,
    // which is not scaled.
    t.offset_x *= factor;
    t.offset_y *= factor;
}

void TXT_DIS32(const int16_t& state, TextRecord& text, const float& factor) {
    // Scaling works on a copy, so the caller can draw the same record again with the same factor.
    alignas(8) TextRecord t = text;
    sitelib::text_at_factor(t, factor);
    double xs[4], ys[4];
    corners(t, xs, ys);
    // The codes are combined with AND, so a text is skipped only if all its points share an
    // outside bit. Codes 1, 1, 5, 5 leave 1 and skip it; codes 1, 1, 2, 2 leave 0 and draw it,
    // since the block may cross the view.
    int32_t outside = LGR_KTEST(xs[0], ys[0]);
    for (int i = 1; i < 4; ++i) outside &= LGR_KTEST(xs[i], ys[i]);
    const bool second = (t.style.attributes & kSecondPoint) != 0;
    if (second && (t.style.attributes & kSecondKinds) != 0) outside &= LGR_KTEST(t.reference_x, t.reference_y);
    if (outside != 0) return;
    // A negative state means that the caller has already set the colour; neither the colour nor
    // the marks below are touched then.
    if (state >= 0) {
        int16_t colour = 0;
        const int16_t active = active_layer();
        LPFARB(state, kTexts, active, static_cast<int32_t>(t.record), t.style.code, colour);
    }
    // Characters too small to read are replaced by the outline of their block. This branch returns
    // before the reference marks and before the polygon mode is switched.
    if (PIXFAY(kMinimumPixels) > t.style.size) {
        observed('B', t);
        LGR_POLYA(xs[0], ys[0]);
        for (int i = 1; i < 4; ++i) LGR_POLYP(xs[i], ys[i]);
        LGR_POLYP(xs[0], ys[0]);
        LGR_POLYU();
        return;
    }
    if (state >= 0) {
        // Saved before the change, because in state 1 the marks are drawn in colour 0 and the
        // characters after them need the former colour back.
        const int16_t keep = colour_in_force();
        if (state == 1) GRATTR(int16_t{-1}, int16_t{-1}, int16_t{0});
        LGR_PUNKT(t.x, t.y, kMarkReference);
        if (second) LGR_PUNKT(t.reference_x, t.reference_y, kMarkReference);
        if (state == 1) GRATTR(int16_t{-1}, int16_t{-1}, keep);
    }
    observed('T', t);
    // The characters with the plot text layout: the low attribute bits are
    // its alignment, frame and leader flags; filled font variants filled.
    const auto flags = static_cast<int16_t>(t.style.attributes & 0xFFFF);
    // The count comes from the record, so it is held to the size of the text buffer; a negative
    // count draws no characters.
    const auto characters = std::clamp<int16_t>(t.characters, 0, static_cast<int16_t>(sitelib::kTextChars));
    // Each 1 needs its -1 after the drawing. The early returns above lie before this switch, so
    // they leave the mode balanced.
    GR_POLMOD(int16_t{1});
    LGR_TEXZEI(kDrawFilled, t.text, sitelib::kTextChars, characters, t.x, t.y, t.reference_x, t.reference_y,
               t.style.cosine, t.style.sine, t.style.font, t.style.size, t.style.second_size, t.font_kind,
               t.style.width, flags);
    GR_POLMOD(int16_t{-1});
}

void TXT_DIS(const int16_t& state, TextRecord& text, const float& factor) {
    alignas(8) TextRecord t = text;
    // The coordinates are copied out first because LGR_GRA_LAG writes its result into the same
    // fields of the record.
    const auto gx = static_cast<float>(t.x), gy = static_cast<float>(t.y);
    LGR_GRA_LAG(gx, gy, t.x, t.y);
    if ((t.style.attributes & kSecondPoint) != 0) {
        const auto rx = static_cast<float>(t.reference_x), ry = static_cast<float>(t.reference_y);
        LGR_GRA_LAG(rx, ry, t.reference_x, t.reference_y);
    }
    TXT_DIS32(state, t, factor);
}

void TXT_PDIS32(const double& x, const double& y, const double& x2, const double& y2, const int16_t& font,
                const float& width, const float& height, const float& slant, const int16_t& display,
                const float& cosine, const float& sine, const int32_t& attributes, const int16_t& colour,
                const char* text, int32_t text_capacity, const int16_t& length, const float& factor) {
    alignas(8) TextRecord t{};
    TXT_DINI(t);
    t.x = x;
    t.y = y;
    t.reference_x = x2;
    t.reference_y = y2;
    t.style.font = font;
    t.style.width = width;
    t.style.size = height;
    t.style.second_size = slant;
    t.style.cosine = cosine;
    t.style.sine = sine;
    t.style.attributes = attributes;
    int16_t kind = display;
    // With a slant the kind follows from two attribute bits: fixed length without proportional
    // gives 2 + 10 = 12, proportional alone gives 1. Without a slant it is kind 1 with second size
    // 1. All of these skip TXT_SKAL in text_at_factor.
    if (kind < 0) {
        if (slant == 0.0f) {
            kind = 1;
            t.style.second_size = 1.0f;
        } else {
            kind = static_cast<int16_t>(((attributes & sitelib::kTextFixedLength) != 0 ? 2 : 1) +
                                        ((attributes & sitelib::kTextProportional) == 0 ? 10 : 0));
        }
    }
    t.font_kind = kind;
    // The shorter of length and capacity counts, within the record's buffer: length 50 with
    // capacity 20 copies 20 characters, and a negative length copies none.
    const int32_t n = std::clamp<int32_t>(std::min<int32_t>(length, text_capacity), 0, sitelib::kTextChars);
    std::memset(t.text, ' ', sizeof t.text);
    if (n > 0 && text != nullptr) std::memcpy(t.text, text, static_cast<size_t>(n));
    t.characters = static_cast<int16_t>(n);
    TXT_ABM32(t);
    // Set again after TXT_ABM32 so that the kind chosen above is the one drawn.
    t.font_kind = kind;
    // A negative colour keeps the one in force. TXT_DIS32 is then called with state -1, so it does
    // not replace the colour set here.
    if (colour >= 0) GRATTR(int16_t{-1}, int16_t{-1}, colour);
    const int16_t none = -1;
    TXT_DIS32(none, t, factor);
}

void TXT_ZEI_SCH(const int16_t& state, int16_t& layer) {
    sitelib::note_drawn("TXTALL", state, layer);
    GR_POLMOD(int16_t{1});
    const int16_t file = open_layer(kTexts, layer, true);
    alignas(8) sitelib::TextParameters p{};
    // The factor in the parameters scales every text of the layer, so without them nothing is
    // drawn. There is no early return, because the polygon mode must be switched back at the end.
    if (file > 0 && TXT_PLES(file, p) == 0) {
        // State 12 becomes 2 and then 1: the pass itself uses the normal colours, and emphasis
        // belongs to the extra drawing at the end, which only state 2 itself reaches.
        int16_t colours = static_cast<int16_t>(state > 10 ? state - 10 : state);
        if (colours == kEmphasised) colours = 1;
        ColourRun run(colours, kTexts, layer);
        int16_t mode = kFirstInView;
        walk(
            file, 51,
            [&](int16_t& record) {
                int16_t code = 0;
                alignas(8) TextRecord t{};
                const int16_t st = TXT_DLES32(mode, file, record, code, t);
                if (st == 0) {
                    // From state 10 on the pass also writes to the record file. The adjustment has
                    // to come before TXT_DIS32, which decides visibility from the block's size.
                    if (state >= 10) {
                        TXT_ABM32(t);
                        // The record keeps its former values; the drawing goes on from the adjusted copy.
                        (void)TXT_DSHR32(int16_t{0}, file, record, code, t, p.factor);
                    }
                    run.object(t.style.code, flag_word(file, record));
                    const int16_t none = -1;
                    TXT_DIS32(none, t, p.factor);
                }
                return st;
            },
            [](int16_t) {});
        if (state == kEmphasised) {
            // The current text: the handle of its file, then its record.
            uint8_t current[14] = {};
            T_ACT(int16_t{0}, current);
            const int32_t handle = velk::get_i32(current), number = velk::get_i32(current + 4);
            // The current text may belong to another file, so the handle is compared first. The
            // upper limit protects the narrowing to 16 bits: 40000 would turn into -25536.
            if (handle == file && number > 0 && number <= INT16_MAX) {
                int16_t m = 0, r = static_cast<int16_t>(number), code = 0;
                alignas(8) TextRecord t{};
                if (TXT_DLES32(m, file, r, code, t) == 0) TXT_DIS32(kEmphasised, t, p.factor);
            }
        }
    }
    GR_POLMOD(int16_t{-1});
}

// ---- symbols ----

void SYMZEI32(const sitelib::SymbolRecord& s) { LGR_SYMBOL(s.number, s.x, s.y, s.width, s.height, s.cosine, s.sine); }

void SYMALL(const int16_t& state, int16_t& layer) {
    sitelib::note_drawn("SYMALL", state, layer);
    const int16_t file = open_layer(kSymbols, layer, true);
    if (file <= 0) return;
    // The pass over all symbols uses state 1, so that only the current one, drawn again
    // afterwards, stands out.
    const int16_t colours = state == kEmphasised ? int16_t{1} : state;
    ColourRun run(colours, kSymbols, layer);
    draw_records<sitelib::SymbolRecord>(
        file, run, SYMB_LES32, SYMZEI32,
        [&] {
            int16_t current = 0;
            SYMB_IAKT(int16_t{1}, current);
            // Record numbers count within one layer's file, so the current number is used only
            // when this is the active layer.
            return state == kEmphasised && current > 0 && layer == active_layer() ? current : int16_t{0};
        },
        [&](int16_t current, const sitelib::SymbolRecord& s) {
            int16_t colour = 0;
            LPFARB(kEmphasised, kSymbols, layer, int32_t{current}, s.code, colour);
            LGR_PUNKT(s.x, s.y, kMarkSymbol);
            SYMZEI32(s);
        });
}

// ---- trees ----

void BAMDIS32(const int16_t& state, const sitelib::TreeRecord& tree) {
    if (state >= 0) {
        int16_t current = 0, colour = 0;
        BAUM_IAKT(int16_t{1}, current);
        LPFARB(state, kTrees, active_layer(), int32_t{current}, tree.code, colour);
    }
    // The crown is a diameter, so 6 gives radius 3. The circle runs from 0 to 400, a full turn in
    // gon.
    const float radius = tree.crown * 0.5f, zero = 0.0f, full = 400.0f;
    LGR_KREIS(tree.x, tree.y, radius, zero, full);
}

void BAMALL(const int16_t& state, int16_t& layer) {
    sitelib::note_drawn("BAMALL", state, layer);
    const int16_t file = open_layer(kTrees, layer, true);
    if (file <= 0) return;
    const int16_t colours = state == kEmphasised ? int16_t{1} : state;
    ColourRun run(colours, kTrees, layer, true);
    draw_records<sitelib::TreeRecord>(
        file, run, BAUM_LES32,
        [](const sitelib::TreeRecord& t) {
            const int16_t none = -1;
            BAMDIS32(none, t);
        },
        [&] {
            int16_t current = 0;
            BAUM_IAKT(int16_t{1}, current);
            return state == kEmphasised && current > 0 ? current : int16_t{0};
        },
        [](int16_t, const sitelib::TreeRecord& t) { BAMDIS32(kEmphasised, t); });
}

// ---- embankment hatchings ----

void BOESZEI_WC(const int16_t& state, const int16_t& layer, const int16_t& record, const int16_t& code, const int16_t&,
                const Stroke* strokes, const int16_t& count) {
    // The caller must hold `count` to the length of `strokes`; a count of 0 or less sets the
    // colour and draws nothing.
    int16_t colour = 0;
    LPFARB(state, kEmbankments, layer, int32_t{record}, code, colour);
    for (int16_t i = 0; i < count; ++i) LGR_LINIE(strokes[i].x1, strokes[i].y1, strokes[i].x2, strokes[i].y2);
}

void BOEALL(const int16_t& state, int16_t& layer) {
    sitelib::note_drawn("BOEALL", state, layer);
    const int16_t file = open_layer(kHatchings, layer, true);
    if (file <= 0) return;
    // One buffer serves every hatching of the pass and the emphasised one after it; each read
    // overwrites the strokes of the one before.
    std::vector<Stroke> strokes;
    try {
        strokes.resize(sitelib::kHatchingStrokes);
    } catch (const std::bad_alloc&) {
        return;
    }
    int16_t current = 0, first = 0, third = 0;
    BOE_ACT(int16_t{0}, current, first, third);
    const bool emphasise = state == kEmphasised && current > 0 && layer == active_layer();
    const int16_t colours = state == kEmphasised ? int16_t{1} : state;
    ColourRun run(colours, kEmbankments, layer);
    int16_t mode = kFirstInView;
    walk(
        file, 21,
        [&](int16_t& record) {
            int16_t code = 0;
            sitelib::HatchingHeader h{};
            const int16_t st = BPOL_LES_WC(mode, file, record, h, strokes.data(), code);
            // The current hatching is left out here and drawn once at the end, unlike symbols and
            // trees, which are drawn normally first and then again.
            if (st == 0 && !(emphasise && record == current)) {
                run.object(code, flag_word(file, record));
                // The stroke count from the header is held to the buffer's length before it is
                // used as a loop limit.
                const int16_t n = std::clamp<int16_t>(h.strokes, 0, sitelib::kHatchingStrokes);
                for (int16_t i = 0; i < n; ++i) LGR_LINIE(strokes[i].x1, strokes[i].y1, strokes[i].x2, strokes[i].y2);
            }
            return st;
        },
        [](int16_t) {});
    if (emphasise) {
        int16_t m = 0, r = current, code = 0;
        sitelib::HatchingHeader h{};
        if (BPOL_LES_WC(m, file, r, h, strokes.data(), code) == 0) {
            const int16_t n = std::clamp<int16_t>(h.strokes, 0, sitelib::kHatchingStrokes), work = 0;
            BOESZEI_WC(kEmphasised, layer, r, code, work, strokes.data(), n);
        }
    }
}

// ---- groups ----

void OBJZEI32_R8(const int16_t&, const int16_t& state, const double& x, const double& y, const int16_t& code) {
    int16_t current = 0, colour = 0;
    OBJ_IAKT(int16_t{1}, current);
    LPFARB(state, kGroups, active_layer(), int32_t{current}, code, colour);
    group_marker(x, y);
}

void OBJ_ZEI_SCH(const int16_t& state, int16_t& layer) {
    sitelib::note_drawn("OBJALL", state, layer);
    const int16_t file = open_layer(kGroups, layer, false);
    if (file <= 0) return;
    const int16_t colours = state == kEmphasised ? int16_t{1} : state;
    ColourRun run(colours, kGroups, layer);
    int16_t mode = kFirst;
    // This loop bounds failed reads as walk() does, but does not poll the stop key.
    const int32_t count = MDB_INFO(int16_t{1}, file);
    int errors = 0;
    for (;;) {
        int16_t record = 0, code = 0;
        sitelib::GroupRecord g{};
        const int16_t st = OBJ_LES32(mode, file, record, code, g);
        if (st == kEndOfRecords) break;
        if (st < 0) {
            if (++errors > count) break;
            continue;
        }
        run.object(g.code, flag_word(file, record));
        group_marker(g.x, g.y);
    }
    int16_t current = 0;
    OBJ_IAKT(int16_t{1}, current);
    if (state == kEmphasised && current > 0) {
        int16_t m = 0, r = current, code = 0;
        sitelib::GroupRecord g{};
        if (OBJ_LES32(m, file, r, code, g) == 0) {
            const int16_t work = 0;
            OBJZEI32_R8(work, kEmphasised, g.x, g.y, g.code);
        }
    }
}

// ---- the text plot transformation ----

void TIN_TRAZ32(const int16_t& mode, double& x0, double& y0, float& f, float& c, float& s) {
    // Mode 3 copies the stored values out through the references; any other mode stores the
    // caller's values.
    Transformation& t = transformation();
    if (mode == 3) {
        x0 = t.x0, y0 = t.y0, f = t.f, c = t.c, s = t.s;
        return;
    }
    t = Transformation{x0, y0, f, c, s};
}

void TKO_TRAZ32(const double& x, const double& y, float& u, float& v) {
    const Transformation& t = transformation();
    // The origin is subtracted in double before narrowing: 4500000.25 less 4500000 gives 0.25,
    // while a float of that size moves in steps of 0.5. With origin 100/50, factor 2 and sine 1,
    // the point 103/50 gives du 6 and the result 0/6.
    const auto du = static_cast<float>((x - t.x0) * t.f), dv = static_cast<float>((y - t.y0) * t.f);
    u = t.c * du - t.s * dv;
    v = t.c * dv + t.s * du;
}

// Only the rotation is applied, without origin or factor, so this suits directions and lengths
// that are already scaled.
void TWI_TRAZ(const float& u, const float& v, float& ru, float& rv) {
    const Transformation& t = transformation();
    ru = t.c * u - t.s * v;
    rv = t.c * v + t.s * u;
}

float TRA_SKAL(const float& value) { return value * transformation().f; }

void TPLOTZ_STD(const double& x, const double& y, const int16_t& pen) {
    float u = 0, v = 0;
    TKO_TRAZ32(x, y, u, v);
    SPLOT(u, v, pen);
}
