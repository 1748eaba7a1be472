// The plot overlay of the site plan: drawing state, the overlay setting,
// the drawing of a plot file's site-plan layers and the plot directory.
#include "vecdraw/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/menus.h"
#include "cad/symbols.h"
#include "dindex/dindex.h"
#include "filesys/project.h"
#include "penfont/penfont.h"
#include "platform/files.h"
#include "plotfile/memarea.h"
#include "plotfile/pltfile.h"
#include "plotfile_internal.h"
#include "vecdraw/journal.h"
#include "velk/cnf.h"
#include "velk/stbedit.h"
#include "block/stb.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"

namespace {

constexpr int16_t kTxtNotStored = 24150;  // the overlay setting could not be stored

// Decides how finely draw_arc splits a curve and which stroke spacing TEXZEI hands to the fonts;
// with 4, parse also leaves inline symbols out. VECDRAW and draw_plot_file put it back to 1.
int16_t g_kind = 1;
// The current transform, set as a whole by KOTPAR and read by transform. It stays in force after a
// drawing ends, so code that needs another one has to set it first.
float g_x0 = 0, g_y0 = 0, g_scale = 1, g_cos = 1, g_sin = 0;
// Null stands for the default routine splot; line_output resolves this at each call.
PointOutput g_line = nullptr;
// Kept between sessions as the raw bytes of this struct, so its layout is the stored format. In
// flags, bit 1 means the overlay is on and bit 2 that the file in name could be drawn when it was
// chosen.
vecdraw::OverlaySetting g_setting{vecdraw::kOverlayCheck, 0, {}};

// The name must be a zero-terminated string and not null, because a std::string is built from it.
void show_box(int16_t number, const char* name) {
    const std::string n(name);
    FEHLER(number, n.data(), static_cast<int32_t>(n.size()), static_cast<int16_t>(n.size()));
}
vecdraw::MessageFn g_message = show_box;

// The name field must offer 14 bytes. The result starts at 1, which the callers take as no file
// chosen, so a choice counts only once DATUEB has set it to 0.
int16_t overview(int16_t flags, char* name) {
    int16_t result = 1;
    const char pattern[] = "*.PLT";
    DATUEB(flags, pattern, 5, name, 14, result);
    return result;
}
vecdraw::FileChooser g_chooser = overview;

void splot(const float& x, const float& y, const int16_t& pen) { SPLOT(x, y, pen); }

// Copied bytewise because record fields lie at odd offsets such as 3 and 7. A NaN or infinite
// value becomes 0, so it cannot spread through the transform into every point computed from it.
float rd_real(const uint8_t* p) {
    float v = 0;
    std::memcpy(&v, p, 4);
    return std::isfinite(v) ? v : 0.0f;
}
// Signed and in the byte order of the machine: the bytes FF FF give -1.
int16_t rd_word(const uint8_t* p) {
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// The field has no zero byte when the name fills it, so the length comes from the field size. The
// text ends at the first zero byte, if there is one, and then loses its trailing blanks; a blank
// field gives an empty string.
std::string setting_name() {
    std::string n(g_setting.name, sizeof g_setting.name);
    n.erase(std::find(n.begin(), n.end(), '\0'), n.end());
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

// Reads record bytes into the element drawing.
constexpr int kRecordBuffer = plotfile::kMaxRecord + 1;

// The symbol's own size and rotation are applied first; point_out then adds the current transform.
void draw_symbol(const uint8_t* r) {
    const vecdraw::SymbolElement e = vecdraw::symbol_element(r);
    vecdraw::draw_symbol_at(e.symbol, e.x, e.y, e.size, e.size2, e.cosine, e.sine, vecdraw::point_out);
}

}  // namespace

namespace vecdraw {

// Byte 0 holds the type, then come the symbol number at 3, the size at 5 and the position at 7 and
// 11. Types 0x51 and 0x52 add a direction at 15 and 17, and 0x52 a second size at 19, so the
// caller must supply 21 bytes for that type.
SymbolElement symbol_element(const uint8_t* r) {
    SymbolElement e;
    const uint8_t type = r[0];
    e.symbol = rd_word(r + 3);
    // Sizes are stored in hundredths: 250 gives 2.5.
    e.size = static_cast<float>(rd_word(r + 5)) / 100;
    if (e.size == 0) e.size = 1;
    // Only size keeps its sign here. A stored -250 gives size -2.5 and size2 2.5, which mirrors
    // the symbol along its x axis and leaves its height upright.
    e.size2 = std::fabs(e.size);
    if (type == 0x52) {
        // The second size keeps its sign too, so a negative one mirrors the symbol in y.
        e.size2 = static_cast<float>(rd_word(r + 19)) / 100;
        if (e.size2 == 0) e.size2 = 1;
    }
    if (type == 0x51 || type == 0x52) {
        // 16384 stands for 1, so 11585 gives about 0.7071. The rounding leaves the pair slightly
        // off unit length, hence the call of RICHT_NORM after both are read.
        e.cosine = static_cast<float>(rd_word(r + 15)) / 16384;
        e.sine = static_cast<float>(rd_word(r + 17)) / 16384;
        RICHT_NORM(e.cosine, e.sine);
    }
    e.x = rd_real(r + 7);
    e.y = rd_real(r + 11);
    return e;
}

// A reference to the live setting: a change made through it takes effect at once but is stored
// only when LPL_ZEICH next writes the record.
OverlaySetting& overlay() { return g_setting; }
int16_t& output_kind() { return g_kind; }
void set_line_output(PointOutput fn) { g_line = fn; }
// Does not return null, so callers can call the result directly.
PointOutput line_output() { return g_line != nullptr ? g_line : splot; }
// Null puts the built-in chooser back, so g_chooser can be called without a check; set_message
// keeps the same rule.
void set_file_chooser(FileChooser fn) { g_chooser = fn != nullptr ? fn : overview; }
void set_message(MessageFn fn) { g_message = fn != nullptr ? fn : show_box; }

// Scales, then rotates, then shifts. With scale 2, cosine 0, sine 1 and the origin at (10, 5), the
// point (3, 0) becomes (6, 0), then (0, 6) and ends at (10, 11).
void transform(float x, float y, float& tx, float& ty) {
    const float a = x * g_scale, b = y * g_scale;
    tx = a * g_cos - b * g_sin + g_x0;
    ty = a * g_sin + b * g_cos + g_y0;
}

// For points not yet transformed. Output that has been through transform already must go to
// line_output instead, or it would be moved twice.
void point_out(const float& x, const float& y, const int16_t& pen) {
    float tx = 0, ty = 0;
    transform(x, y, tx, ty);
    line_output()(tx, ty, pen);
}

namespace {
// On success points refers to the memory whose address CACHE_SYM reported, without a copy, so the
// caller uses it at once and does not free it. The count is in points of two floats each.
bool cached_strokes(int16_t symbol, const float*& points, int16_t& count) {
    velk::addr32_t address = 0;
    count = 0;
    // The existence test comes first, so an unknown symbol does not reach the cache. A definition
    // without points counts as missing.
    if (GR_SYMEXI(symbol) == 0 || CACHE_SYM(int16_t{2}, symbol, address, count) < 0 || address == 0 || count <= 0)
        return false;
    points = velk::from_addr<float>(address);
    return true;
}
SymbolStrokes g_strokes = cached_strokes;

// Each point of a symbol definition to `put` with its pen flag: a point
// with x above 10000 ends the stroke, so the next one is a move.
template <typename Put>
void walk_strokes(const float* p, int16_t n, Put put) {
    // The first point of a definition has no predecessor, so it must be a move.
    bool move = true;
    for (int16_t i = 0; i < n; ++i) {
        const float x = p[2 * i], y = p[2 * i + 1];
        // The end mark itself is not passed on. The points (0,0), (1,0), (20000,0), (1,1), (2,1)
        // give the pens 0, 1, none, 0, 1, that is two separate strokes; several marks in a row act
        // like one.
        if (x > 10000) {
            move = true;
            continue;
        }
        put(x, y, move ? int16_t{0} : int16_t{1});
        move = false;
    }
}
}  // namespace

// Null puts the symbol cache back as the source of the strokes.
void set_symbol_strokes(SymbolStrokes fn) { g_strokes = fn != nullptr ? fn : cached_strokes; }

// The origin of the definition lands on px, py, and c and s must already be of unit length. With
// sizes 2 and 3, c 0, s 1 and the position (10, 20), the point (1, 1) is scaled to (2, 3) and
// drawn at (7, 22).
void draw_symbol_at(int16_t symbol, float px, float py, float size, float size2, float c, float s, PointOutput out) {
    float box[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    symbol_box_of(symbol, box);
    // The symbol's own frame: its box corner at the position plus the
    // rotated offset, scaled by the two sizes.
    auto put = [&](float x, float y, int16_t pen) {
        const float a = x * size, b = y * size2;
        out(px + a * c - b * s, py + a * s + b * c, pen);
    };
    const float* p = nullptr;
    int16_t n = 0;
    // Without strokes nothing at all is sent to the output, not even a move.
    if (!g_strokes(symbol, p, n)) return;
    walk_strokes(p, n, put);
}

// Draws a symbol as one character of a text line and moves x, y on by its advance. In fixed pitch
// size is the pitch itself, otherwise it is a width factor on the height. An unknown symbol, or
// one without strokes, leaves x and y where they were.
void ZEICHEN_STRICHE(int16_t symbol, float& x, float& y, float size, float height, float c, float s, bool slanted,
                     float slant, bool fixed, int16_t script, int16_t decoration, PointOutput out) {
    const float* p = nullptr;
    int16_t n = 0;
    float box[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    if (symbol_box_of(symbol, box) == 0 || !g_strokes(symbol, p, n)) return;
    // The lower limit keeps a very narrow symbol, such as a single upright stroke, from making k
    // huge or dividing by zero.
    const float w = std::max(box[2] - box[0], 0.2f);
    float k = 0, advance = 0;
    if (fixed) {
        advance = size;
        // The symbol fills four fifths of the pitch: with size 10 and a box 2 wide, k is 4 and the
        // strokes are 8 wide, which leaves 2 as a gap.
        k = size / w * 0.8f;
    } else {
        k = height * size;
        // The same 1.2 as in SYMTXB, so that measured and drawn widths agree. A change to one
        // needs the other changed as well.
        advance = 1.2f * k * w;
        if (script != 0) advance *= 0.5f;
    }
    // Moves the left edge of the box onto x along the text direction. Nothing is moved across it,
    // so y 0 of the definition stays on the baseline.
    const float ox = x - k * box[0] * c, oy = y - k * box[0] * s;
    auto put = [&](float px, float py, int16_t pen) {
        float bx = k * px, by = height * py;
        // The slant is added before the reduction to half size, so a raised or lowered symbol
        // leans at the same angle as a full one.
        if (slanted) bx += by * slant;
        // Half size with the foot lifted by 0.6 of the height, or lowered by 0.3. At height 10 a
        // symbol from 0 to 10 lies between 6 and 11 when raised and between -3 and 2 when lowered.
        if (script > 0) {
            bx *= 0.5f;
            by = 0.6f * height + 0.5f * by;
        } else if (script < 0) {
            bx *= 0.5f;
            by = 0.5f * by - 0.3f * height;
        }
        out(ox + bx * c - by * s, oy + bx * s + by * c, pen);
    };
    walk_strokes(p, n, put);
    // Lines along the advance, below (underlined) or above (overlined) the baseline.
    auto rule = [&](float offset) {
        // The offset runs at right angles to the text direction, so the line stays parallel to
        // rotated text; a negative offset lies below the baseline.
        out(x - offset * s, y + offset * c, int16_t{0});
        out(x + advance * c - offset * s, y + advance * s + offset * c, int16_t{1});
    };
    if (decoration > 0) {
        // At height 10 the underline lies 1.2 below the baseline and the second one, for
        // decoration 2, at 3.2 below it.
        rule(-0.2f * 0.6f * height);
        if (decoration == 2) rule(-0.2f * 0.6f * height - 0.2f * height);
    } else if (decoration < 0) {
        rule(0.5f * height);
    }
    x += advance * c;
    y += advance * s;
}

// Draws a circle, arc or rotated ellipse as a chain of chords. A pen_mode of -1 asks for the fine
// division, -2 limits the coarser one to 50 chords, and 2 draws with pen 2 instead of 1.
void draw_arc(const Arc& e, int16_t pen_mode, PointOutput out) {
    const float r = std::max(std::fabs(e.r1), std::fabs(e.r2));
    // Written as a negation so that a NaN in r is turned away as well. A zero radius has to go
    // here because param divides by r2.
    if (!(r >= 0.0001f) || e.r1 == 0 || e.r2 == 0) return;
    auto param = [&](float a) {
        // Turns the angle seen from the centre into the parameter of the ellipse. With radii 2 and
        // 1, 45 degrees become about 63.4, where both coordinates are 0.894. Only the difference
        // is added to a, so whole turns in the angle survive, and for equal radii a stays
        // unchanged.
        return a + (std::atan2(e.r1 * std::sin(a) / e.r2, std::cos(a)) - std::atan2(std::sin(a), std::cos(a)));
    };
    const float t0 = param(e.start);
    float sweep = param(e.end) - t0;
    // Equal start and end angles mean a full turn, not an empty arc. Otherwise the sign of the
    // sweep is kept, and a negative one runs clockwise.
    if (std::fabs(sweep) < 0.0001f) sweep = 6.2831853f;
    int64_t n = 0;
    if (g_kind == 2 || g_kind == 4 || g_kind == 6 || pen_mode == -1) {
        const float s = 0.001f;
        if (r > 5 * s) {
            // The angle of a chord that leaves the curve by at most s. For radius 1 it is about
            // 0.0894, so a full circle takes 70 chords. The limit of a million keeps a huge radius
            // from running on.
            const float seg = 2 * std::atan(std::sqrt(r * r - (r - s) * (r - s)) / (r - s));
            n = std::llround(std::min(std::fabs(sweep) / seg, 1e6f));
        } else {
            // For a radius this close to s, or below it, r - s would be tiny, zero or negative, so
            // the formula above is left out.
            n = 3;
        }
    } else {
        const float pix = g_kind == 1 ? PIXFAK(int16_t{5}) : 0.0f;
        // Chords per unit of arc length: for kind 1 one for each length that PIXFAK reports, or
        // one per unit if it reports none, and ten for the kinds that remain. A full circle of
        // radius 2 with f 10 takes 126 chords.
        const float f = g_kind == 1 ? (pix > 0 ? 1 / pix : 1.0f) : 10.0f;
        n = std::llround(std::min(std::fabs(r * sweep) * f, 1e6f));
        if (pen_mode == -2) n = std::min<int64_t>(n, 50);
    }
    // Fewer than three chords would fold a full circle into a line.
    n = std::max<int64_t>(n, 3);
    const int16_t pen = pen_mode == 2 ? int16_t{2} : int16_t{1};
    auto put = [&](float t, int16_t flag) {
        const float u = e.r1 * std::cos(t), v = e.r2 * std::sin(t);
        out(e.cx + u * e.cosine - v * e.sine, e.cy + u * e.sine + v * e.cosine, flag);
    };
    put(t0, 0);
    // Each parameter is computed from t0 and not from the one before, so rounding does not add up
    // and a full circle closes.
    for (int64_t i = 1; i <= n; ++i) put(t0 + sweep * static_cast<float>(i) / static_cast<float>(n), pen);
}

// Fills a layout record from a text head; false for a bad record.
bool text_head(const uint8_t* r, TextLayout& t) {
    const uint8_t type = r[0];
    // The leader point, the text and its length stay zero unless they are set later, here or by
    // draw_records.
    std::memset(&t, 0, sizeof t);
    t.pen = r[1];
    t.font = r[2];
    t.flags = rd_word(r + 3);
    t.x = rd_real(r + 5);
    t.y = rd_real(r + 9);
    // Zero and negative heights are raised to a small positive one, because TEXZEI divides by the
    // height.
    t.height = std::max(static_cast<float>(rd_word(r + 13)) / 100, 0.001f);
    t.cosine = 1;
    float width = 0;
    // A 0x30 head ends after the height, so the fields from byte 15 on may be read only for the
    // later types. A 0x30 text is therefore horizontal and upright.
    if (type >= 0x31) {
        width = static_cast<float>(rd_word(r + 15)) / 100;
        t.slant = static_cast<float>(rd_word(r + 17)) / 16384;
        // The record is packed: normalise copies of its fields.
        float c = static_cast<float>(rd_word(r + 19)) / 16384;
        float n = static_cast<float>(rd_word(r + 21)) / 16384;
        RICHT_NORM(c, n);
        t.cosine = c;
        t.sine = n;
    }
    // Bit 0x800 says that a leader point is present. It is derived here alone: whatever the record
    // carries is cleared, and only an offset of type 0x32 or the point of type 0x33 sets it.
    t.flags = static_cast<int16_t>(t.flags & ~0x800);
    if (type == 0x32) {
        float along = static_cast<float>(rd_word(r + 23)) / 100;
        float across = static_cast<float>(rd_word(r + 25)) / 100;
        // With the top bit of the flags clear, an offset counts only in a direction that has no
        // alignment of its own. With it set both offsets are kept.
        if (t.flags >= 0) {
            if ((t.flags & 3) != 0) along = 0;
            if ((t.flags & 0xC) != 0) across = 0;
        }
        if (along != 0 || across != 0) {
            // The stored position becomes the leader point before the text moves away from it, so
            // this line must come first. From (100, 50) with along 3, across 4, cosine 0 and sine
            // 1 the text moves to (96, 53).
            t.leader_x = t.x, t.leader_y = t.y;
            t.x += along * t.cosine - across * t.sine;
            t.y += along * t.sine + across * t.cosine;
            t.flags = static_cast<int16_t>(t.flags | 0x800);
        }
    } else if (type == 0x33) {
        t.leader_x = rd_real(r + 23);
        t.leader_y = rd_real(r + 27);
        t.flags = static_cast<int16_t>(t.flags | 0x800);
    }
    if (width != 0) {
        // The sign of the width picks factor or total width, and a missing 0x2000 adds 10 for
        // fixed pitch. A stored -2500 without that bit gives mode 12 and the value 25.
        t.width_mode = static_cast<int16_t>((width > 0 ? 1 : 2) + ((t.flags & 0x2000) != 0 ? 0 : 10));
        t.width_value = std::fabs(width);
    } else {
        // A width of zero means natural width: factor 1 in proportional spacing.
        t.width_mode = 1;
        t.width_value = 1;
    }
    return true;
}

// Draws the records of the memory table selected by MEM_TAKT, from the first on, until a read
// returns no positive class. The result is 1 only when CAT_STOP ended the drawing; unknown records
// are skipped.
int16_t draw_records() {
    uint8_t rec[kRecordBuffer] = {};
    int32_t pos = 1;
    int16_t cls = MEM_SATZ_LES(int16_t{1}, pos, rec);
    for (int32_t count = 0; cls > 0; ++count) {
        // The stop is asked for at every fiftieth record, first when count is 49.
        if (count % 50 == 49 && CAT_STOP(int16_t{0}) != 0) return 1;
        GRFARB(int16_t{264});
        const uint8_t type = rec[0];
        // Turns false when a text head has read ahead and found something other than its text:
        // that record is in rec already and the next turn has to handle it.
        bool read_next = true;
        if (cls == 1 && (type == 0x10 || type == 0x11)) {
            point_out(rd_real(rec + 3), rd_real(rec + 7), type == 0x10 ? int16_t{0} : int16_t{1});
        } else if (cls == 2 && type >= 0x20 && type <= 0x22) {
            Arc a;
            a.cx = rd_real(rec + 3), a.cy = rd_real(rec + 7), a.r1 = a.r2 = rd_real(rec + 11);
            if (type == 0x21) a.start = rd_real(rec + 15), a.end = rd_real(rec + 19);
            if (type == 0x22) {
                a.start = rd_real(rec + 15), a.end = rd_real(rec + 19), a.r2 = rd_real(rec + 23);
                a.cosine = rd_real(rec + 27), a.sine = rd_real(rec + 31);
                RICHT_NORM(a.cosine, a.sine);
            }
            draw_arc(a, 1, point_out);
        } else if (cls == 3 && type == 0x3a) {
            // A 0x3a head is not drawn. Its 0x3e text record, if one follows, is swallowed with
            // it, or it would be taken for a record of its own.
            cls = MEM_SATZ_LES(int16_t{3}, pos, rec);
            if (cls > 0 && rec[0] != 0x3e) read_next = false;
        } else if (cls == 3 && type >= 0x30 && type <= 0x33) {
            TextLayout t;
            // The head must be evaluated before the next read, which overwrites rec.
            text_head(rec, t);
            cls = MEM_SATZ_LES(int16_t{3}, pos, rec);
            if (cls > 0 && rec[0] == 0x3e) {
                // The length byte can say up to 255, but the text field takes 120 and the record
                // buffer has its own limit.
                const int n = std::min<int>(rec[1], std::min(120, kRecordBuffer - 2));
                std::memcpy(t.text, rec + 2, static_cast<size_t>(n));
                t.text_length = static_cast<int16_t>(n);
            } else {
                read_next = false;
            }
            // TEXZEI transforms its points itself, so it gets the bare line routine; point_out
            // would apply the transform a second time.
            if (TEXABM(t) != 0) TEXZEI(int16_t{0}, t, line_output());
        } else if (cls == 5 && type >= 0x50 && type <= 0x52) {
            draw_symbol(rec);
        }
        if (read_next) cls = cls > 0 ? MEM_SATZ_LES(int16_t{3}, pos, rec) : cls;
    }
    return 0;
}

// Draws the objects with kind 0 and number 1 and returns 0 if at least one could be read. The
// result is -1 without a name or memory tables, -2 when no such object was readable, -3 when the
// header flags are not positive, and otherwise the code of PLT_LESAUF. Once the file is open, each
// way out closes it.
int16_t draw_plot_file(const char* name, int32_t name_len) {
    if (velk::field_length(name, name_len) == 0) return -1;
    // The objects are read into memory tables of the library's own copy of
    // the plot-file library: opened at the first drawing of a session.
    if (plotfile::status_table() <= 0 && PLT_VERW_AUFZU(int16_t{0}) != 0) return -1;
    if (const int16_t rc = PLT_LESAUF(name, name_len); rc != 0) return rc;
    const PltHeader h = plotfile::header();
    if (h.flags <= 0) {
        // a plot file read only: nothing to lose
        (void)PLT_DATEI_ZU();
        return -3;
    }
    // The content table brings the file's record-length table along: a
    // newer one knows record types this copy does not and is taken over.
    PLT_TAB(int16_t{-2});
    PLT_TAB(int16_t{0});
    double rx = 0, ry = 0;
    LGR_XYNULL(int16_t{1}, rx, ry);
    // The header gives the scale in percent: 50 becomes 0.5. A missing, negative or unreadable
    // scale counts as 1, since a factor of 0 would collapse the drawing into one point.
    float scale = std::isfinite(h.scale) ? h.scale / 100 : 0.0f;
    if (scale < 0.001f) scale = 1;
    const float rot = std::isfinite(h.rotation) ? h.rotation : 0.0f;
    // The origin is subtracted in double and only the small rest becomes a float. Near 4500000 a
    // float moves in steps of 0.5, so converting first would lose the decimals.
    KOTPAR(static_cast<float>(h.easting - rx), static_cast<float>(h.northing - ry), scale, std::cos(rot),
           std::sin(rot));
    g_kind = 1;
    const int16_t file = plotfile::open_file();
    const int64_t size = plat::file_size(file);
    int counted = 0;
    bool stopped = false;
    for (int32_t i = 1; i <= h.entries && !stopped; ++i) {
        PltContent e{};
        // The content table starts at byte 100 with 20 bytes per entry, so entry 3 lies at 140.
        // Computed in 64 bits because the entry count comes from the file.
        const int64_t at = 100 + static_cast<int64_t>(i - 1) * 20;
        // A count larger than the file ends the loop here; what was drawn before stays and still
        // counts. A negative size, from a failed query, ends it at the first entry.
        if (at + 20 > size || plat::file_read_at(file, at, &e, 20) != 20) break;
        if (e.kind != 0 || e.number != 1) continue;
        PltObject o{};
        const int32_t offset = e.offset, length = e.length;
        // An object that cannot be read is passed over, and the next entries are still tried.
        if (PLT_OBJ_LES(file, offset, length, o) != 0) continue;
        ++counted;
        // draw_records names no table of its own, so the object's table is selected first. It is
        // deselected again before MEM_TLOE gets it, also after a stop.
        MEM_TAKT(o.table);
        stopped = draw_records() != 0;
        MEM_TAKT(int16_t{0});
        MEM_TLOE(o.table);
    }
    PLT_TAB(int16_t{-1});
    // a plot file read only: nothing to lose
    (void)PLT_DATEI_ZU();
    // An object is counted before it is drawn, so a drawing stopped halfway still returns 0 and
    // the overlay stays on.
    return counted > 0 ? int16_t{0} : int16_t{-2};
}

}  // namespace vecdraw

using namespace vecdraw;

// Puts the drawing state back to its start: kind 1, the default line routine and a transform that
// changes nothing. The setting and the chooser, message and stroke hooks are left alone.
void VECDRAW() {
    g_kind = 1;
    g_line = nullptr;
    KOTPAR(0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    FNT_INI();
    // The last symbol box is remembered across calls and could belong to a symbol table no longer
    // in use.
    forget_symbol_box();
}

// The values are taken as given: cosine and sine are not normalised, so a pair off unit length
// also changes the size of the drawing.
void KOTPAR(const float& x0, const float& y0, const float& scale, const float& cosine, const float& sine) {
    g_x0 = x0, g_y0 = y0, g_scale = scale, g_cos = cosine, g_sin = sine;
}

// Reads into a local copy, so that a short or foreign record cannot leave g_setting half filled.
// Such a record is replaced by an overlay switched off with a blank name.
void LPL_INI(const int16_t&) {
    OverlaySetting s{};
    const int16_t n = CNF_LES(int16_t{2}, kOverlayRecord, velk::to_addr(&s), int16_t{sizeof s});
    if (n < static_cast<int16_t>(sizeof s) || s.check != kOverlayCheck) {
        s = OverlaySetting{};
        s.check = kOverlayCheck;
        std::memset(s.name, ' ', sizeof s.name);
    }
    g_setting = s;
}

// Only the setting in memory is switched off. The stored record stays, so the next LPL_INI brings
// the user's choice back.
void LPL_END() {
    g_setting.flags = 0;
    // The memory tables live in the session's block memory.
    // memory tables of the session: nothing of them is stored.
    if (plotfile::status_table() > 0) (void)PLT_VERW_AUFZU(int16_t{-1});
}

// Draws the chosen file again if the overlay is on. A failure switches it off in memory without a
// message, so a file that has gone missing is not tried at each later call.
void LPL_ALL(const int16_t&) {
    if ((g_setting.flags & 1) == 0) return;
    if (CAT_STOP(int16_t{0}) != 0) return;
    const std::string name = setting_name();
    if (draw_plot_file(name.data(), static_cast<int32_t>(name.size())) < 0)
        g_setting.flags = static_cast<int16_t>(g_setting.flags & ~1);
}

// Code 401 toggles the overlay and, when it goes on, asks for a file until one can be drawn or the
// user gives up. Any other code only refreshes the menu mark.
void LPL_ZEICH(const int16_t& code) {
    if (code == 401) {
        g_setting.flags = static_cast<int16_t>(g_setting.flags ^ 1);
        if ((g_setting.flags & 1) != 0) {
            for (;;) {
                char name[15];
                std::memset(name, ' ', sizeof name);
                // Giving up leaves bit 2 as it is. With an earlier file that could be drawn the
                // overlay comes on with that one; after a failed try, or without any file, it goes
                // off again below.
                if (g_chooser(int16_t{0}, name) != 0) break;
                CAT_INI(int16_t{0});
                const std::string chosen = velk::field_string(name, 14);
                const int16_t rc = draw_plot_file(chosen.data(), static_cast<int32_t>(chosen.size()));
                // The name is kept even when the drawing failed. Bit 2 and not the name tells
                // whether it can be used.
                std::memset(g_setting.name, ' ', sizeof g_setting.name);
                std::memcpy(g_setting.name, chosen.data(), std::min<size_t>(chosen.size(), sizeof g_setting.name));
                if (rc >= 0) {
                    g_setting.flags = static_cast<int16_t>(g_setting.flags | 2);
                    break;
                }
                // The two texts separate a file that was opened but had nothing to draw, -2 or -3,
                // from one that could not be read.
                g_message(rc == -2 || rc == -3 ? int16_t{1652} : int16_t{1653}, chosen.c_str());
                g_setting.flags = static_cast<int16_t>(g_setting.flags & ~2);
            }
            if ((g_setting.flags & 2) == 0) g_setting.flags = static_cast<int16_t>(g_setting.flags & ~1);
        }
        // The choice holds for this session; a setting not stored is told,
        // for the next session starts without it.
        if (CNF_SHR(int16_t{2}, kOverlayRecord, velk::to_addr(&g_setting), int16_t{sizeof g_setting}) < 0)
            g_message(kTxtNotStored, setting_name().c_str());
    }
    // Mode 1 sets the item's mark ("*"); the item itself stays selectable.
    CAM_MARK(int16_t{1}, int16_t{401}, static_cast<uint8_t>((g_setting.flags & 1) != 0 ? 1 : 0));
}

namespace {

std::string g_plot_dir;
// A flag of its own, because an empty directory is a valid answer and must not cause a new read
// each time.
bool g_plot_dir_read = false;

}  // namespace

namespace vecdraw {

// Reads the setting at the first call, or again when asked to, and otherwise returns the
// remembered text. The reference is to the shared string, so a later call with again set changes
// it under the caller.
const std::string& plot_directory(int16_t again) {
    if (g_plot_dir_read && again == 0) return g_plot_dir;
    g_plot_dir_read = true;
    g_plot_dir.clear();
    char dir[9];
    std::memset(dir, ' ', sizeof dir);
    const int16_t n = CNF_LES(int16_t{2}, kPlotDirRecord, velk::to_addr(dir), int16_t{8});
    if (n <= 0) return g_plot_dir;
    int16_t length = 0;
    NORMTX(dir, 8, int16_t{8}, length);
    // The length from NORMTX is held to the 8 bytes read. A normalised text of PLOTS becomes
    // <PLOTS>, while a blank field leaves the string empty.
    const std::string d = velk::field_string(dir, std::clamp<int32_t>(length, 0, 8));
    if (!d.empty()) g_plot_dir = "<" + d + ">";
    return g_plot_dir;
}

}  // namespace vecdraw

namespace vecdraw {

// Returns the length of the path, with 0 or less meaning none was found; this function adds no
// zero byte. Below mode 10 only PROJPFAD is asked. From 10 on CPROJEKT is the fallback, and
// PROJPFAD comes first only if bit 2 of mode - 10 is set: 12 tries both, 10 only CPROJEKT.
int16_t plot_path(int16_t mode, const char* name, int32_t name_len, char* path, int32_t path_len) {
    std::string n(name, static_cast<size_t>(std::max<int32_t>(name_len, 0)));
    n.erase(std::find(n.begin(), n.end(), '\0'), n.end());
    while (!n.empty() && n.back() == ' ') n.pop_back();
    // A colon or backslash marks a name that already is a path. It is copied as it stands, or
    // refused when the buffer is too short, so it is not cut.
    if (n.find_first_of(":\\") != std::string::npos) {
        if (static_cast<int64_t>(n.size()) > path_len) return -1;
        std::memcpy(path, n.data(), n.size());
        return static_cast<int16_t>(n.size());
    }
    const bool fallback = mode >= 10;
    const int16_t reduced = fallback ? static_cast<int16_t>(mode - 10) : mode;
    int16_t length = -1;
    if (!fallback || (reduced & 2) != 0) {
        std::string q = n;
        const std::string& dir = vecdraw::plot_directory(0);
        // A name that brings its own directory in angle brackets keeps it. With <PLOTS> set, A.PLT
        // becomes <PLOTS>A.PLT, but <OLD>A.PLT stays as it is.
        if (!dir.empty() && (q.empty() || q.front() != '<')) q = dir + q;
        length = PROJPFAD(int16_t{0}, q.data(), static_cast<int32_t>(q.size()), path, path_len);
    }
    // Starts from the plain name, without the plot directory put in front for PROJPFAD.
    if (fallback && length <= 0)
        length = CPROJEKT(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), path, path_len);
    return length;
}

}  // namespace vecdraw

namespace plotfile {

int16_t plt_pfad(int16_t mode, const char* name, int32_t name_len, char* path, int32_t path_len) {
    return vecdraw::plot_path(mode, name, name_len, path, path_len);
}

// The polyline of the scan-line engine goes through the current transform
// to the line routine; nothing is clipped here.
void hook_polyline_point(const float& x, const float& y, const int16_t& pen) { vecdraw::point_out(x, y, pen); }
int16_t hook_clip_code(float /*x*/, float /*y*/) { return 0; }

}  // namespace plotfile

namespace {

constexpr int16_t kObjectLayout = 1601;
// 8 bytes name, 1 byte type and 40 bytes text; the last byte stays zero. The row layout in
// table_picker depends on this order.
constexpr int16_t kRowBytes = 50;

// The object table in a table window; Return picks the row.
std::string table_picker(const std::vector<vecdraw::ObjectRow>& rows) {
    const char name[] = "PLT_OWHL";
    const int16_t h = STB_NEU(int16_t{0}, name, 8, kRowBytes, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
    if (h <= 0) return {};
    for (const auto& r : rows) {
        uint8_t rec[kRowBytes] = {};
        std::memcpy(rec, r.name, 8);
        rec[8] = static_cast<uint8_t>(r.type);
        std::memcpy(rec + 9, r.text, 40);
        // best effort: a row the pick list did not take is only not offered
        (void)STB_SHR(h, int16_t{0}, velk::to_addr(rec));
    }
    std::string picked;
    int16_t row = 1;
    if (STB_TED(int16_t{1}, h, kObjectLayout, row) == 13 && row > 0) {
        uint8_t rec[kRowBytes] = {};
        // Hands back all 8 bytes with their padding; PLT_OWHL trims them. With any other end of
        // the window picked stays empty.
        if (STB_LES(h, row, velk::to_addr(rec)) > 0) picked.assign(reinterpret_cast<const char*>(rec), 8);
    }
    (void)STB_ZU(int16_t{0}, h);  // ended, not only stored: nothing stays registered
    return picked;
}
vecdraw::ObjectPicker g_picker = table_picker;

// The plot objects of a plot file; false when it cannot be read.
bool object_rows(const std::string& file, std::vector<vecdraw::ObjectRow>& rows) {
    // Nothing is open on this way out, so nothing has to be closed.
    if (file.empty() || PLT_LESAUF(file.data(), static_cast<int32_t>(file.size())) != 0) return false;
    const PltHeader h = plotfile::header();
    const int16_t handle = plotfile::open_file();
    const int64_t size = plat::file_size(handle);
    // From here on failures only clear ok and leave the loop, so that the file is closed in one
    // place below.
    bool ok = size >= 0;
    for (int32_t i = 1; ok && i <= h.entries; ++i) {
        PltContent e{};
        const int64_t at = 100 + static_cast<int64_t>(i - 1) * 20;
        // Stricter than draw_plot_file: a cut-off content table makes the whole list invalid,
        // although rows may hold entries by then.
        if (at + 20 > size || plat::file_read_at(handle, at, &e, 20) != 20) {
            ok = false;
            break;
        }
        if (e.kind != 0) continue;
        PltObject o{};
        const int64_t offset = e.offset, length = e.length;
        // The sum is formed in 64 bits, where two large 32-bit values from the file cannot wrap
        // round and pass the size test. Each object needs its full head of 72 bytes.
        if (offset < 0 || length < 72 || offset + length > size || plat::file_read_at(handle, offset, &o, 72) != 72) {
            ok = false;
            break;
        }
        vecdraw::ObjectRow r{};
        std::memcpy(r.name, o.name, 8);
        char letter = ' ';
        const int16_t type = o.type;
        PLT_OBJ_TYPBUCH(&letter, 1, type);
        r.type = letter;
        std::memcpy(r.text, o.text, 40);
        rows.push_back(r);
    }
    // a plot file read only: nothing to lose
    (void)PLT_DATEI_ZU();
    return ok;
}

}  // namespace

// Null puts the table window back as the picker.
void vecdraw::set_object_picker(ObjectPicker fn) { g_picker = fn != nullptr ? fn : table_picker; }

// With flags of 0 or more the user chooses the file and result receives FILE>OBJECT. With negative
// flags result brings the file name in and receives the object name alone. Returns the length, or
// -1 with result left as it was.
int16_t PLT_OWHL(const int16_t& flags, char* result, int32_t result_len) {
    std::string file;
    if (flags >= 0) {
        char name[15];
        std::memset(name, ' ', sizeof name);
        // The caller's bit 1 is passed on, and bit 2 suppresses 0x200. Flags 0 give 0x1210, flags
        // 3 give 0x1011.
        const auto f =
            static_cast<int16_t>(((flags & 1) != 0 ? 1 : 0) | ((flags & 2) != 0 ? 0 : 0x200) | 0x10 | 0x1000);
        if (g_chooser(f, name) != 0) return -1;
        file = velk::field_string(name, 14);
    } else {
        std::string given(result, static_cast<size_t>(std::max<int32_t>(result_len, 0)));
        given.erase(std::find(given.begin(), given.end(), '\0'), given.end());
        file = velk::field_string(given.data(), static_cast<int32_t>(given.size()));
    }
    std::vector<ObjectRow> rows;
    if (!object_rows(file, rows) || rows.empty()) return -1;
    std::string name = g_picker(rows);
    // The picker can be replaced, so its answer is cut at a zero byte and limited to 8 characters
    // here, whatever it returned. An empty one means that nothing was picked.
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    int16_t length = 0;
    NORMTX(name.data(), static_cast<int32_t>(name.size()), static_cast<int16_t>(std::min<size_t>(name.size(), 8)),
           length);
    name.resize(static_cast<size_t>(std::clamp<int16_t>(length, 0, 8)));
    if (name.empty()) return -1;
    const std::string text = flags < 0 ? name : file + ">" + name;
    // The text and its zero byte must fit the caller's field.
    if (static_cast<int64_t>(text.size()) + 1 > result_len) return -1;
    std::memcpy(result, text.data(), text.size());
    result[text.size()] = '\0';
    return static_cast<int16_t>(text.size());
}
