// The line marking menu: marks and unmarks lines of the active layer
// through bit 0 of the record flag byte of both records of a line.
#include "sitelib/lmark.h"

#include <algorithm>
#include <cstring>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "sitelib/codeinput.h"
#include "sitelib/fktpol.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/messages.h"
#include "sitelib/objdraw.h"
#include "sitelib/points.h"
#include "sitelib/redraw.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/valueedit.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kMenu = 3902, kAskMarkAll = 3908, kAskUnmarkAll = 3909, kCodeMaskMark = 3910, kCodeMaskUnmark = 3912,
                  kCodePrompt = 3913, kPartialMark = 3914, kPartialUnmark = 3916, kPickPrompt = 3926, kNoLayer = 3933,
                  kReading = 3938;
constexpr int16_t kBack = 9999, kView = 10000, kRedraw = 10001, kDrawMenu = 10010;
constexpr int16_t kAll = 1, kSingle = 2, kCodeRange = 3, kInvertAll = 4, kPolygon = 5, kMark = 87, kUnmark = 88;
constexpr int16_t kDefinitions = 1, kPolygons = 101;
constexpr int16_t kXor = 0x0300, kAssign = 0x0100;
constexpr int16_t kNoRecord = -250;
constexpr int kFailedReads = 21, kPoints = 4093;
constexpr int16_t kGoOn = 1, kEsc = 4;
constexpr int16_t kTxtFileError = 2010;
constexpr int32_t kFileName = 14;

int16_t message(int16_t text) {
    return MLD_ALLG(int16_t{0}, int16_t{0}, text, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

// Message 2010 with the name of the layer's file of the data type.
void tell_file_error(int16_t type, int16_t layer) {
    char name[kFileName];
    MDNAME(type, layer, name, kFileName);
    PTV_EIN(kTxtFileError);
    PTVTXT(name, kFileName, int16_t{0});
    (void)MLD_ALLG(int16_t{1}, int16_t{0}, int16_t{-1}, "", 0, int16_t{0}, int16_t{0}, int16_t{0});  // told only
}

void show_mode(bool mark) {
    CAM_MARK(int16_t{1}, kMark, static_cast<uint8_t>(mark ? 1 : 0));
    CAM_MARK(int16_t{1}, kUnmark, static_cast<uint8_t>(mark ? 0 : 1));
}

// The files of the active layer, the buffer and the spinner of one
// function; every way out releases them.
class LineRun {
  public:
    LineRun(bool spinner, int limit)
        : limit_(limit),
          xy_(int64_t{2} * kPoints * static_cast<int64_t>(sizeof(double))),
          work_(sizeof(sitelib::LineWork)) {
        LAG_ISCHI(int16_t{1}, layer_);
        if (layer_ < 1) {
            message(kNoLayer);
            return;
        }
        int16_t l = layer_;
        polygons_ = MDVERW(int16_t{3}, kPolygons, l, uint8_t{0});
        l = layer_;
        definitions_ = MDVERW(int16_t{3}, kDefinitions, l, uint8_t{0});
        if (polygons_ <= 0 || definitions_ <= 0) return;
        // The coordinates and the line definition from the private heap:
        // when it refuses, the function ends without change.
        if (!xy_ || !work_) return;
        std::fill_n(xy_.get<double>(), 2 * kPoints, 0.0);
        std::memset(work_.get<sitelib::LineWork>(), 0, sizeof(sitelib::LineWork));
        if (spinner) {
            spinner_ = KRSL_START(kReading, int16_t{1});
            CPTEXT(int16_t{1}, int16_t{0}, int16_t{0}, kReading);  // the spinner stands after it
        }
        ready_ = true;
    }
    ~LineRun() {
        // The marks of this run are written back; a file that cannot be
        // stays open with them, and the user is told when the run changed
        // any (else it holds nothing of this run, and the session's end
        // writes it again).
        if (polygons_ > 0 && MDVZU(int16_t{2}, polygons_) < 0 && changed_) tell_file_error(kPolygons, layer_);
        if (definitions_ > 0 && MDVZU(int16_t{2}, definitions_) < 0 && changed_) tell_file_error(kDefinitions, layer_);
        if (spinner_ > 0) KRSL_ENDE(spinner_);
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
    }
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;

    bool ready() const { return ready_; }
    int16_t polygons() const { return polygons_; }
    int16_t definitions() const { return definitions_; }
    sitelib::LineWork& work() { return *work_.get<sitelib::LineWork>(); }

    // Reads the next polygon of a walk (mode 1 or 17 at the start): 1 read,
    // 0 the walk ends; damaged or unreadable records are passed over, and
    // the walk's 21st failing read ends it.
    int next_polygon(int16_t& mode, int16_t& record, sitelib::PolygonHeader& header) {
        if ((mode & 15) == 1) failed_ = 0;
        while (failed_ < kFailedReads) {
            int16_t code = 0;
            const int16_t r = PPOL_LES_WC(mode, polygons_, record, header, xy_.get<double>(), code);
            if (r == 0) {
                header.file = polygons_;
                header.record = record;
                return 1;
            }
            if (r == kNoRecord) return 0;
            ++failed_;
            if ((mode & 15) == 1) mode = static_cast<int16_t>(mode + 1);
        }
        return 0;
    }
    // Turns the spinner; true when the user stops the function.
    bool stopped() {
        if (spinner_ > 0) KRSL();
        if (++count_ < limit_) return false;
        count_ = 0;
        return ISTOP(int16_t{0}) != 0;
    }
    // Changes the flag byte of both records of the line, then draws it.
    // The mark is kept in both: a write refused on the definition is taken
    // back on the polygon, the user is told and the answer is false.
    bool change(int16_t record, int16_t operation, int16_t value, const sitelib::PolygonHeader* read = nullptr) {
        int16_t before = 0;
        if (MDMARK(int16_t{1}, polygons_, int32_t{record}, before) < 0 || !flag(polygons_, record, operation, value)) {
            tell_file_error(kPolygons, layer_);
            return false;
        }
        if (!flag(definitions_, record, operation, value)) {
            // When this write is refused too, nothing more can be done
            // than what the message says.
            (void)flag(polygons_, record, kAssign, before);
            tell_file_error(kDefinitions, layer_);
            return false;
        }
        changed_ = true;
        draw(record, read);
        return true;
    }
    void draw(int16_t record, const sitelib::PolygonHeader* read) {
        sitelib::PolygonHeader h{};
        if (read != nullptr) {
            h = *read;
        } else {
            int16_t mode = 0, r = record, code = 0;
            if (PPOL_LES_WC(mode, polygons_, r, h, xy_.get<double>(), code) != 0) return;
        }
        h.file = polygons_;
        h.record = record;
        const int16_t code = POL_KOD32(int16_t{0}, layer_, record, work());
        POLLI_WC(int16_t{1}, layer_, record, work(), h, xy_.get<double>(), code);
    }

  private:
    // One flag operation on a record; false when it was not done (the
    // answer is the new flag word, which the word read before tells).
    static bool flag(int16_t file, int16_t record, int16_t operation, int16_t value) {
        int16_t before = 0;
        if (MDMARK(int16_t{1}, file, int32_t{record}, before) < 0) return false;
        const auto expected = static_cast<int16_t>(operation == kXor ? before ^ value : value);
        int32_t r = record;
        int16_t mode = operation;
        return MDB_FLAG(mode, file, r, value) == expected;
    }

    int limit_, count_ = 0, failed_ = 0;
    int16_t layer_ = 0, polygons_ = 0, definitions_ = 0, spinner_ = 0;
    bool ready_ = false, changed_ = false;
    block::HeapBlock xy_, work_;
};

void all(bool mark) {
    LineRun run(true, 50);
    if (!run.ready()) return;
    MDB_MASK(int16_t{1}, static_cast<int16_t>(mark ? 0 : 1));
    int16_t mode = 17, record = 0;
    for (sitelib::PolygonHeader h{}; run.next_polygon(mode, record, h) == 1;) {
        if (!run.change(record, kXor, int16_t{1}, &h) || run.stopped()) break;
    }
}

void invert_all() {
    LineRun run(true, 50);
    if (!run.ready()) return;
    int16_t mode = 1, record = 0;
    for (sitelib::PolygonHeader h{}; run.next_polygon(mode, record, h) == 1;) {
        if (!run.change(record, kXor, int16_t{1}, &h) || run.stopped()) break;
    }
}

int16_t single(int16_t entry) {
    LineRun run(false, 1);
    if (!run.ready()) return kBack;  // without the files the menu cannot go on
    const block::HeapBlock xy(int64_t{2} * kPoints * static_cast<int64_t>(sizeof(double)));
    const block::HeapBlock work(sizeof(sitelib::LineSearchWork));
    if (!xy || !work) return kBack;
    auto* const definition = work.get<sitelib::LineSearchWork>();
    std::memset(definition, 0, sizeof *definition);
    for (;;) {
        int16_t code = entry, header[5] = {};
        sitelib::ObjectRef found{};
        POLSUX_WC(int16_t{0}, kPickPrompt, found, *definition, header, xy.get<double>(), code);
        if (code == -1) continue;
        if (code != entry) return code;
        int16_t type = 0, layer = 0;
        int32_t record = 0;
        LP_STZG(int16_t{1}, found, type, layer, record);
        // A refused change is told; the user may pick again.
        if (record > 0 && record <= 32767) (void)run.change(static_cast<int16_t>(record), kXor, int16_t{1});
    }
}

void code_range(bool mark) {
    int16_t from = 0, to = 0, exit_key = 0;
    {
        // The mask stands in an input window of its own; without one there
        // is no mask, and without the mask the window goes again.
        if (CEDFEN(int16_t{0}) <= 0) return;
        if (MASKEL(uint16_t{0}, mark ? kCodeMaskMark : kCodeMaskUnmark, int16_t{0}, int16_t{0}, int32_t{0}) != 0) {
            RWIND();
            return;
        }
        const bool hidden = CADINFO(int16_t{201}) == 1;
        if (hidden) CAM_ANZEIG(int16_t{10});
        CATEXT(kCodePrompt, int16_t{0});
        int16_t m = 0, a = 0, b = 0;
        EDSET(m, a, b);
        int16_t current = 1, movement = kGoOn;
        while (movement == kGoOn) {
            SET_ESFLP(int16_t{0}, int16_t{1});
            IEDIT(current, int16_t{-1}, int16_t{0}, current == 1 ? from : to, int16_t{4}, exit_key);
            SET_ESFLP(int16_t{1}, int16_t{0});
            if (current == 1) to = from;
            movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{2}, current, exit_key);
        }
        CATEXR();
        if (hidden) CAM_ANZEIG(int16_t{0});
        MASKER();
        RWIND();
    }
    if (exit_key == kEsc) return;
    if (to < from) to = from;  // a falling range is the single code
    LineRun run(true, 20);
    if (!run.ready()) return;
    MDB_MASK(int16_t{1}, static_cast<int16_t>(mark ? 0 : 1));
    int16_t mode = 17, record = 0;
    for (int failed = 0; failed < kFailedReads;) {
        int16_t code = 0;
        const int16_t r = PDEF_LES32(mode, run.definitions(), record, run.work(), code);
        if (r == kNoRecord) break;
        if (r != 0) {
            ++failed;
            if (mode == 17) mode = 18;
            continue;
        }
        const int16_t line_code = sitelib::line_code(run.work());
        if (line_code >= from && line_code <= to && !run.change(record, kAssign, static_cast<int16_t>(mark ? 1 : 0)))
            break;
        if (run.stopped()) break;
    }
    CEDCLR();
}

// The stored points of the line's point references: how many, how many
// inside the polygon.
void count_inside(const sitelib::LineWork& work, const uint8_t* polygon, int& n, int& inside) {
    n = inside = 0;
    const int count = std::min<int>(work.element_count, sitelib::kLineElements);
    for (int i = 0; i < count; ++i) {
        const int16_t start = work.element_start[i];
        if (start < 1 || start > sitelib::kLineWords) break;
        int16_t type = 0, kind = 0, own = 0, extra = 0, attribute = 0;
        if (KPOLYA(work.words[start - 1], type, kind, own, extra, attribute) == 0) break;
        if (kind != 1) continue;
        ++n;
        int32_t reference = POLPKT32(start, work);
        double e = 0, no = 0;
        int16_t code = 0, status = -1;
        HPKT32(int16_t{0}, reference, e, no, code, status);
        if (status == 0 && XYFIND32_R8(e, no, polygon) == 1) ++inside;
    }
}

int16_t polygon(bool mark, bool partial, int16_t entry) {
    uint8_t p[sitelib::kFunctionPolygonSize] = {};
    int16_t menu = entry;
    FKTPOL32(int16_t{2}, p, menu, int16_t{10000}, int16_t{0});
    if (menu != 999) {
        CEDCLR();
        return menu;
    }
    {
        LineRun run(true, 20);
        if (!run.ready()) return entry;
        MDB_MASK(int16_t{1}, static_cast<int16_t>(mark ? 0 : 1));
        int16_t mode = 17, record = 0;
        for (sitelib::PolygonHeader h{}; run.next_polygon(mode, record, h) == 1;) {
            int16_t given = 0, r = record, code = 0;
            if (PDEF_LES32(given, run.definitions(), r, run.work(), code) == 0) {
                int n = 0, inside = 0;
                count_inside(run.work(), p, n, inside);
                if (inside > 0 && (partial || inside == n) && !run.change(record, kXor, int16_t{1}, &h)) break;
            }
            if (run.stopped()) break;
        }
    }
    CEDCLR();
    return entry;
}

// Whether lines partly inside count: yes to the question.
bool ask_partial(bool mark) {
    const int16_t text = mark ? kPartialMark : kPartialUnmark;
    PTV_EIN(text);
    return velk::msgbox::said_yes(
        MLD_ALLG(int16_t{2}, int16_t{4000}, text, "", 0, int16_t{0}, int16_t{-1}, int16_t{0}));
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

void POLMRK() {
    if (CADINFO(int16_t{0}) == 0) return;  // no CAD screen to choose on
    int16_t status = 0;
    POL_ZEI_NR(int16_t{0}, status);
    if (CMENU(kMenu, int16_t{0}, int16_t{0}) <= 0) {
        POL_ZEI_NR(int16_t{1}, status);
        return;
    }
    bool mark = true;
    show_mode(mark);
    int16_t code = kSingle, last = kSingle;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (code == 0) code = last;
        switch (code) {
            case kBack:
                CMENUR();
                POL_ZEI_NR(int16_t{1}, status);
                return;
            case kView:
                CADAUS();
                code = kSingle;
                continue;
            case kRedraw:
                CAD_ALL();
                code = kSingle;
                continue;
            case kDrawMenu:
                ZEI_MEN(int16_t{0}, status);
                code = kSingle;
                continue;
            case kMark:
            case kUnmark:
                mark = code == kMark;
                show_mode(mark);
                code = kSingle;
                continue;
            case kAll:
                if (velk::msgbox::said_yes(MLD_ALLG(int16_t{2}, int16_t{8000}, mark ? kAskMarkAll : kAskUnmarkAll, "",
                                                    0, int16_t{0}, int16_t{-1}, int16_t{0})))
                    all(mark);
                last = code;
                code = kSingle;
                continue;
            case kSingle: code = single(code); continue;
            case kCodeRange:
                code_range(mark);
                last = code;
                code = kSingle;
                continue;
            case kInvertAll:
                invert_all();
                last = code;
                code = kSingle;
                continue;
            case kPolygon: {
                const bool partial = ask_partial(mark);
                while (code == kPolygon) code = polygon(mark, partial, code);
                last = kPolygon;
                continue;
            }
            default: {
                int16_t kind = -1;
                for (int wait = 0; wait < 1000000 && kind != 1; ++wait) kind = KCADCU(int16_t{0}, code);
                if (kind != 1) code = kBack;
                continue;
            }
        }
    }
    CMENUR();
    POL_ZEI_NR(int16_t{1}, status);
}
