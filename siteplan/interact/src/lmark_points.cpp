// The points of lines in the point marking: the points that the elements
// of picked, marked or drawn lines refer to.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "screen/textout.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/lmark.h"
#include "sitelib/marks.h"
#include "sitelib/messages.h"
#include "sitelib/plotrep.h"
#include "sitelib/pointdraw.h"
#include "sitelib/redraw.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kPickPrompt = 3726, kReading = 3730, kNoLines = 3732, kNoActiveLayer = 3733, kNoLinesInLayer = 3734,
                  kNoMarkedLines = 3735, kAskMark = 3736, kAskUnmark = 3738;
constexpr int16_t kView = 10000, kRedraw = 10001, kDrawMenu = 10010;
constexpr int16_t kDefinitions = 1, kPolygons = 101;
constexpr int16_t kNoRecord = -250;
// A coordinate buffer holds kPoints pairs of doubles, so 2 * 4093 = 8186 values or 65488 bytes;
// this is why it comes from the heap and not from the stack.
constexpr int kFailedReads = 21, kPoints = 4093, kLastLayer = 99;
constexpr int16_t kOthersDrawn = 16, kLinesShown = 2;
// Allowed difference per axis, tested separately for x and y and not as a distance. With an
// element at 100.000, a point at 100.0004 still counts as standing there and one at 100.002 does
// not.
constexpr double kSamePlace = 0.001;

int16_t active_layer() {
    int16_t layer = 0;
    LAG_ISCHI(int16_t{1}, layer);
    return layer;
}

int16_t drawing_flags() {
    int16_t flags = 0;
    LAG_GFLAG(int16_t{1}, flags);
    return flags;
}

bool lines_shown() {
    int16_t mask = 0;
    LAG_DFLAG(int16_t{1}, mask);
    return (mask & kLinesShown) != 0;
}

// Lines can be worked on when they are drawn, or when the active layer's
// line polygon file holds one; `unopened` lets a file not open pass.
bool lines_available(bool unopened, int16_t& code) {
    // Drawn lines are enough on their own: the file is not looked at then, so a true answer does
    // not promise that the active layer has a polygon file. Callers still have to open and check
    // theirs.
    bool ok = lines_shown();
    if (!ok) {
        int16_t type = 0;
        LAG_IDART(int16_t{1}, type);
        int16_t layer = active_layer();
        // With another data type active, or without an active layer, the answer stays false even
        // when unopened is set.
        if (type == kDefinitions && layer > 0) {
            const int16_t h = MDVERW(int16_t{2}, kPolygons, layer, uint8_t{0});
            ok = h > 0 ? MDB_INFO(int16_t{1}, h) >= 1 : unopened;
        }
    }
    if (!ok) {
        MLD_ALLG(int16_t{0}, int16_t{0}, kNoLines, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
        // The code word changes only on refusal, after the user has been told; on success the
        // caller's value is left as it was.
        code = -1;
    }
    return ok;
}

// The buffers, the point representation and the spinner of one function.
class PointRun {
  public:
    // The coordinate buffer comes from the private heap: when it refuses,
    // the function ends without marking.
    PointRun() : xy_(int64_t{2} * kPoints * static_cast<int64_t>(sizeof(double))), work_(sizeof(sitelib::LineWork)) {
        // After a refusal ready_ stays false and the buffers may be missing, so callers must ask
        // ready() before they use xy(), work() or walk().
        if (!xy_ || !work_) return;
        std::fill_n(xy_.get<double>(), 2 * kPoints, 0.0);
        std::memset(work_.get<sitelib::LineWork>(), 0, sizeof(sitelib::LineWork));
        ready_ = true;
    }
    ~PointRun() {
        // This body runs before the members are destroyed, so the spinner ends and both text lines
        // are cleared on every way out, early returns included.
        stop_spinner();
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    PointRun(const PointRun&) = delete;
    PointRun& operator=(const PointRun&) = delete;

    bool ready() const { return ready_; }
    double* xy() { return xy_.get<double>(); }
    sitelib::LineWork& work() { return *work_.get<sitelib::LineWork>(); }
    void start_spinner() {
        // A second start while a spinner runs does nothing, so its handle cannot be overwritten
        // and lost.
        if (spinner_ <= 0) spinner_ = KRSL_START(kReading, int16_t{1});
    }
    void stop_spinner() {
        if (spinner_ > 0) KRSL_ENDE(spinner_);
        // The zero makes a repeated stop harmless: PMRK_LMARK stops the spinner itself before its
        // messages, and the destructor then finds nothing left to end.
        spinner_ = 0;
    }
    void representation() {
        // Has to run before walk(): with settings_ still 0, walk() would skip the lookup of the
        // point's code and hand empty settings to the drawing call.
        TDATPU(int16_t{2}, elements_);
        int16_t source = 0;
        TDATFLG(int16_t{0}, settings_, source);
        if ((elements_ & 1) != 0) settings_ = static_cast<int16_t>(settings_ | 2);  // the drawer's symbol bit
    }

    // Marks or unmarks the points the elements of the line refer to, where
    // the point still stands at the element's position.
    void walk(bool mark) {
        const sitelib::LineWork& w = work();
        // The count comes from the record, so it is held between 0 and the size of the element
        // tables before it is used as a loop bound.
        const int count = std::clamp<int>(w.element_count, 0, sitelib::kLineElements);
        for (int i = 0; i < count; ++i) {
            const int16_t start = w.element_start[i];
            // Starts count from 1, so start 1 is words[0]. One outside the word table ends the
            // walk of this line, and the elements after it are not tried; an element of size 0
            // below does the same.
            if (start < 1 || start > sitelib::kLineWords) break;
            int16_t type = 0, kind = 0, own = 0, extra = 0, attribute = 0;
            const int32_t size = KPOLYA(w.words[start - 1], type, kind, own, extra, attribute);
            KRSL();
            if (size == 0) break;
            // Only elements of kind 1 carry a point reference; the others are passed over without
            // ending the walk.
            if (kind != 1) continue;
            const int16_t at = w.element_end[i];
            // element_end is the 1-based number of the polygon point where the element ends.
            // points_ must belong to the same line, set by read() or set_points(); while it is 0
            // each element is skipped here and nothing gets marked.
            if (at < 1 || at > points_) continue;
            const double* xy = xy_.get<double>();
            // The buffer holds x and y in turn: for at = 3 the pair is xy[4] and xy[5].
            const double px = xy[2 * (at - 1)], py = xy[2 * (at - 1) + 1];
            double x = px, y = py;
            const int32_t record = POLPKT32(start, w);
            const int16_t found = PKFISU(x, y, record);
            if (found < 0 || found == 9) continue;
            // The lookup may hand back the point wherever it now stands; a
            // point moved away from the line is not the line's point.
            if (std::fabs(x - px) >= kSamePlace || std::fabs(y - py) >= kSamePlace) continue;
            // Only bit 0 is meant: marking passes 1, unmarking passes 32766, which is 0x7FFE, the
            // bits of a positive word without bit 0. The answer goes on to the drawing call below,
            // where a negative one is replaced by 0.
            const int16_t flags =
                mark ? PKFLG(int16_t{12}, record, int16_t{1}) : PKFLG(int16_t{11}, record, int16_t{32766});
            int16_t code = 0;
            if ((settings_ & (2 | 16)) != 0) {
                double hx = 0, hy = 0;
                int16_t hflags = 0;
                int32_t hrecord = 0;
                PKFSUK(hx, hy, code, hflags, hrecord);
            }
            int16_t status = 0;
            // The symbol of the point's own code.
            PKTEINZ(int16_t{1}, code, settings_, x, y, code, flags < 0 ? int16_t{0} : flags, status);
        }
    }
    // Reads the line's polygon and definition from the two files.
    bool read(int16_t polygons, int16_t definitions, int16_t record) {
        // The polygon is read first because it supplies points_, which walk() needs as its limit.
        // When either read fails the answer is false and the caller must not walk, since buffer
        // and definition may then belong to different lines.
        sitelib::PolygonHeader h{};
        int16_t mode = 0, r = record, code = 0;
        if (PPOL_LES_WC(mode, polygons, r, h, xy(), code) != 0) return false;
        points_ = h.point_count;
        mode = 0;
        r = record;
        return PDEF_LES32(mode, definitions, r, work(), code) == 0;
    }
    void set_points(int16_t n) { points_ = n; }

  private:
    bool ready_ = false;
    int16_t spinner_ = 0, elements_ = 0, settings_ = 0, points_ = 0;
    block::HeapBlock xy_, work_;
};

// Draws a line of a layer in a drawing state.
void draw_line(int16_t state, int16_t layer, int16_t record, double* xy) {
    // The caller lends the buffer, which must hold kPoints pairs and is overwritten by the read. A
    // file that does not open or a polygon that cannot be read leaves the line undrawn without a
    // message.
    int16_t l = layer;
    const int16_t polygons = MDVERW(int16_t{2}, kPolygons, l, uint8_t{0});
    if (polygons <= 0) return;
    sitelib::PolygonHeader h{};
    int16_t mode = 0, r = record, code = 0;
    if (PPOL_LES_WC(mode, polygons, r, h, xy, code) != 0) return;
    sitelib::LineWork work{};
    const int16_t line_code = POL_KOD32(int16_t{0}, layer, record, work);
    int16_t colour = 0;
    LPFARB(state, kDefinitions, layer, int32_t{record}, line_code, colour);
    POLZEI32(xy, h.point_count, colour);
}

}  // namespace

void PMRK_LINIE(bool mark, int16_t& code) {
    // The refusal has already put -1 into the code word, so the menu does not call this function
    // again.
    if (!lines_available(false, code)) return;
    PointRun run;
    // The pick's buffers as well before anything is shown or changed.
    const block::HeapBlock pick(int64_t{2} * kPoints * static_cast<int64_t>(sizeof(double)));
    const block::HeapBlock search(sizeof(sitelib::LineSearchWork));
    // Without its buffers or its file the function cannot run: -1 hands
    // the menu its default function, where the code word kept would only
    // call it again.
    if (!run.ready() || !pick || !search) {
        code = -1;
        return;
    }
    auto* const definition = search.get<sitelib::LineSearchWork>();
    std::memset(definition, 0, sizeof *definition);
    std::fill_n(pick.get<double>(), 2 * kPoints, 0.0);
    int16_t current = 0;
    P_ACT(int16_t{0}, current);
    if (current < 1) {
        int16_t layer = active_layer();
        if (MDVERW(int16_t{3}, kPolygons, layer, uint8_t{0}) <= 0) {
            code = -1;
            return;
        }
    }
    int16_t status = 0;
    // From here on each way out has to pass the closing call with 1 at the end of the function;
    // that is why the checks that can return stand before it.
    POL_ZEI_NR(int16_t{0}, status);
    run.start_spinner();
    const int16_t entry = code;
    int16_t lit_layer = 0, lit_record = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
        // The pick overwrites the code word, so it is set back to the entry value each time round.
        // Coming back unchanged means that a line was picked; other values are commands handled
        // here or a reason to leave.
        code = entry;
        int16_t header[5] = {};
        sitelib::ObjectRef found{};
        POLSUX_WC(int16_t{100}, kPickPrompt, found, *definition, header, pick.get<double>(), code);
        if (code == kView) {
            CADAUS();
            continue;
        }
        if (code == kRedraw) {
            CAD_ALL();
            continue;
        }
        if (code == kDrawMenu) {
            ZEI_MEN(int16_t{0}, status);
            continue;
        }
        if (code == -1) continue;
        const bool picked = code == entry;
        int16_t layer = 0;
        int32_t record = 0;
        if (picked) {
            int16_t type = 0;
            LP_STZG(int16_t{1}, found, type, layer, record);
            // A line of another layer counts only while other layers are drawn. The skip comes
            // before the highlighted line is reset, so that line stays lit.
            if (layer != active_layer() && (drawing_flags() & kOthersDrawn) == 0) continue;
            run.representation();
        }
        // The line lit by the previous pick is drawn normally again before the loop can be left,
        // so no highlight remains on the screen. This overwrites run.xy(), which does no harm
        // because read() fills it anew before walk().
        if (lit_record > 0) draw_line(int16_t{1}, lit_layer, lit_record, run.xy());
        lit_record = 0;
        PTEXTV(int16_t{1}, int16_t{0}, kReading);
        KRSL();
        // The code word keeps what the pick returned, and the menu goes on with it.
        if (!picked) break;
        // The reads take a 16-bit record number, so anything outside 1 to 32767 is refused before
        // the casts below.
        if (record < 1 || record > 32767) continue;
        int16_t l = layer;
        const int16_t polygons = MDVERW(int16_t{2}, kPolygons, l, uint8_t{0});
        // Each open gets a fresh copy of the layer number, so nothing the call may write into it
        // reaches the next one.
        l = layer;
        const int16_t definitions = MDVERW(int16_t{2}, kDefinitions, l, uint8_t{0});
        if (polygons <= 0 || definitions <= 0) continue;
        if (!run.read(polygons, definitions, static_cast<int16_t>(record))) continue;
        // Drawn through the pick buffer on purpose: run.xy() must keep the coordinates just read,
        // because walk() compares the points with them.
        draw_line(int16_t{10}, layer, static_cast<int16_t>(record), pick.get<double>());
        lit_layer = layer;
        lit_record = static_cast<int16_t>(record);
        run.walk(mark);
    }
    POL_ZEI_NR(int16_t{1}, status);
}

void PMRK_LMARK(bool mark, int16_t& code) {
    // Starts from 0, so the menu receives 0 unless lines_available() refuses and puts -1 there.
    code = 0;
    if (!lines_available(true, code)) return;
    const int16_t active = active_layer();
    int16_t status = 0;
    if (LMARKL(int16_t{1}, active, status) == 0) return;
    POL_ZEI_NR(int16_t{0}, status);
    PointRun run;
    run.representation();
    int16_t l = active;
    const int16_t definitions = MDVERW(int16_t{3}, kDefinitions, l, uint8_t{0});
    if (definitions <= 0 || MDB_INFO(int16_t{1}, definitions) < 1) {
        MLD_ALLG(int16_t{0}, int16_t{0}, active == 0 ? kNoActiveLayer : kNoLinesInLayer, "", 0, int16_t{0}, int16_t{-1},
                 int16_t{0});
        POL_ZEI_NR(int16_t{1}, status);
        return;
    }
    l = active;
    const int16_t polygons = MDVERW(int16_t{3}, kPolygons, l, uint8_t{0});
    int counted = 0;
    if (polygons > 0 && run.ready()) {
        run.start_spinner();
        // Mask 1 limits the walk in mode 17 to records with bit 0 set, which are the marked lines.
        // It has to be set before the first read.
        MDB_MASK(int16_t{1}, int16_t{1});
        int16_t mode = 17, record = 0;
        for (int failed = 0; failed < kFailedReads;) {
            sitelib::PolygonHeader h{};
            int16_t c = 0;
            const int16_t r = PPOL_LES_WC(mode, polygons, record, h, run.xy(), c);
            KRSL();
            if (ISTOP(int16_t{1}) != 0) break;
            if (r == kNoRecord) break;
            // Mode 17 starts the walk and 18 continues it. The switch is made after a failed first
            // read as well, or the next pass would start from the beginning again.
            if (mode == 17) mode = 18;
            if (r != 0) {
                // Damaged polygons are passed over, but the 21st failure ends the walk, so a
                // broken file cannot hold the loop. Unreadable definitions do not add to this
                // count.
                ++failed;
                continue;
            }
            run.set_points(h.point_count);
            // Mode 0 reads one given record. It works on copies, so the mode and record of the
            // polygon walk keep their place.
            int16_t given = 0, same = record;
            if (PDEF_LES32(given, definitions, same, run.work(), c) != 0) continue;
            // Counts lines read in full, not points marked: a marked line without usable points
            // still prevents the message that there are none.
            ++counted;
            run.walk(mark);
        }
        run.stop_spinner();
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    // Without its buffer the function marked nothing and has nothing to say.
    if (counted == 0 && run.ready())
        MLD_ALLG(int16_t{0}, int16_t{0}, kNoMarkedLines, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    POL_ZEI_NR(int16_t{1}, status);
}

void PMRK_LSICHT(bool mark, int16_t& code) {
    code = 0;
    if (!lines_available(false, code)) return;
    int16_t status = 0;
    POL_ZEI_NR(int16_t{0}, status);
    const int16_t answer =
        MLD_ALLG(int16_t{4}, int16_t{0}, mark ? kAskMark : kAskUnmark, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    if (velk::msgbox::said_yes(answer)) {
        PointRun run;
        if (run.ready()) {
            run.start_spinner();
            run.representation();
            const int16_t active = active_layer();
            // Other layers take part only when lines are drawn at all and the drawing of other
            // layers is switched on; each of them must also have bit 0 in its own state. The
            // active layer is exempt from these conditions.
            const bool others = lines_shown() && (drawing_flags() & kOthersDrawn) != 0;
            bool aborted = false, failed = false;
            for (int16_t layer = 1; layer <= kLastLayer && !aborted && !failed; ++layer) {
                int16_t state = 0;
                LAG_KLS(int16_t{1}, layer, state);
                if (layer != active && !(others && (state & 1) != 0)) continue;
                int16_t l = layer;
                // This first open only asks whether the layer has lines, and a refusal skips the
                // layer. Once it has succeeded, a refusal of the opens below counts as a failure
                // and ends the whole run.
                if (MDVERW(int16_t{2}, kDefinitions, l, uint8_t{0}) <= 0) continue;  // no lines there
                l = layer;
                const int16_t definitions = MDVERW(int16_t{3}, kDefinitions, l, uint8_t{0});
                l = layer;
                const int16_t polygons = MDVERW(int16_t{3}, kPolygons, l, uint8_t{0});
                if (definitions <= 0 || polygons <= 0) {
                    failed = true;
                    break;
                }
                int16_t mode = 1, record = 0;
                for (;;) {
                    sitelib::PolygonHeader h{};
                    int16_t c = 0;
                    // There is no count of failures here: the first nonzero answer, whether end of
                    // file or unreadable record, ends this layer and the loop goes on with the
                    // next one.
                    if (PPOL_LES_WC(mode, polygons, record, h, run.xy(), c) != 0) break;
                    run.set_points(h.point_count);
                    int16_t given = 0, same = record;
                    if (PDEF_LES32(given, definitions, same, run.work(), c) != 0) break;
                    KRSL();
                    if (ISTOP(int16_t{1}) != 0) {
                        // Leaves the inner loop only; the flag then ends the loop over the layers.
                        // Points marked so far stay marked.
                        aborted = true;
                        break;
                    }
                    run.walk(mark);
                }
            }
            // The active layer's lines are drawn again after a stop by the user too, since only a
            // failed open sets this flag.
            if (!failed) {
                int16_t l = active;
                if (active > 0 && MDVERW(int16_t{10}, kPolygons, l, uint8_t{0}) > 0) {
                    CAT_INI(int16_t{0});
                    int16_t a = active;
                    POLALL(int16_t{2}, int16_t{1}, a);
                }
            }
        }
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    POL_ZEI_NR(int16_t{1}, status);
}

}  // namespace sitelib::interact
