// The input routines of the site-plan construction functions: one cycle of
// prompt, options menu, CAD input and general functions serves all four.
#include "sitelib/getinput.h"

#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "ptbase/coordindex.h"
#include "ptmgr/pointtable.h"
#include "screen/textout.h"
#include "sitelib/dispatch.h"
#include "sitelib/pointdraw.h"
#include "sitelib/points.h"
#include "sitelib/search.h"
#include "sitelib/session.h"
#include "velk/angles.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// Numbers of the message texts that show_line and KAS_ZIEH32 load with PTVEIN for the live
// display.
constexpr int16_t kTxtPosition = 2600, kTxtDistance = 2601, kTxtSize = 2604, kTxtAngle = 2605;
// The kinds of input that Cycle::wait returns. The routines pass a kind they do not handle back to
// their caller as the status.
constexpr int16_t kPoint = 0, kMenu = 1, kOption = 2, kTyped = 3;
// Options 10 to 21 take their direction from a line or text found at the pick. 100 and 110 take a
// point of the point database, by a pick or from the list.
constexpr int16_t kCrosshair = 1, kHorizontal = 2, kVertical = 3, kOpposite = 4, kParallelLine = 10, kNormalLine = 11,
                  kParallelText = 20, kNormalText = 21, kExisting = 100, kList = 110;
constexpr int32_t kRepeat = 1000;  // not a status: the cycle runs again
constexpr double kPi = 3.14159265358979323846;

// The line that cursor positions are projected onto while flag is not 0. t keeps the result of the
// last ZWL_PROJ, so that ZWL_ABST can report it without projecting again.
struct Constraint {
    int16_t flag = 0;
    double x0 = 0, y0 = 0, dx = 0, dy = 0, t = 0;
} g_line;

#pragma pack(push, 2)
// Packed to 2 bytes because RW_PKTKO32 copies it as one raw block: 4 + 2 + 11 * 8 + 24 = 118
// bytes. With natural alignment the doubles would start at offset 8 instead of 6 and the size
// would be 120.
struct Feedback {
    int32_t line_flag;
    int16_t kind;
    double fx, fy, bx, by, ou, ov, c, s, inverse_scale, length, width;
    uint8_t reserved[24];
};
#pragma pack(pop)
static_assert(sizeof(Feedback) == 118, "feedback block layout");
// The one feedback state, shared by the cursor line and the box. KAS_ZIEH32 changes it as the
// cursor moves, so after the input it holds the last position, direction and size.
Feedback g_box{};

// The prompts of one routine: option 1, then options 10, 11, 20, 21, 100.
struct Prompts {
    // A 0 marks an option without its own prompt; Cycle::choose then falls back to start.
    int16_t start, parallel_line, normal_line, parallel_text, normal_text, existing;
    int16_t of(int16_t option) const {
        switch (option) {
            case kParallelLine: return parallel_line;
            case kNormalLine: return normal_line;
            case kParallelText: return parallel_text;
            case kNormalText: return normal_text;
            case kExisting: return existing;
            default: return start;
        }
    }
};

// Holds what has to survive from one round to the next: the option in force, its prompt and the
// menu value at entry. An input routine calls wait in a loop, sends menu codes to menu_code and
// options to choose, and leaves the loop once it has a result or a status for its caller.
class Cycle {
  public:
    // The menu variable is held by reference and must outlive the cycle. Its value at construction
    // is kept in entry_ and put back before each wait. The letters are held by pointer only; the
    // routines pass string literals.
    Cycle(int16_t mode, int16_t prompt, const RubberRoutine& feedback, int16_t& menu, const char* letters,
          int16_t options, Prompts prompts)
        : mode_(mode),
          caller_prompt_(prompt),
          feedback_(feedback),
          menu_(menu),
          entry_(menu),
          letters_(letters),
          options_(options),
          prompts_(prompts) {
        restart();
    }
    // Back to the crosshair option, used after a list without a choice. A caller prompt of 0
    // selects the routine's own start prompt.
    void restart() {
        option = kCrosshair;
        prompt_ = caller_prompt_ == 0 ? prompts_.start : caller_prompt_;
    }
    // Puts a chosen option in force with its prompt.
    void choose(int16_t chosen) {
        option = chosen;
        // The caller's prompt stands only for the crosshair; another option shows its own text, so
        // the user sees what is now expected.
        prompt_ = chosen == kCrosshair && caller_prompt_ != 0 ? caller_prompt_ : prompts_.of(chosen);
        // GET_KOOR32, for example, has 0 for option 10, so its start prompt 2621 is shown.
        if (prompt_ == 0) prompt_ = prompts_.start;
    }
    int16_t wait(double& x, double& y) {
        // A menu code left from the previous round must not be taken for a new one.
        menu_ = entry_;
        // A negative caller prompt suppresses the prompt for the whole cycle, whatever option is
        // in force; the CATEXR below follows the same test.
        if (caller_prompt_ >= 0) CATEXT(prompt_, int16_t{0});
        // Bit 2 of the mode asks for rubber feedback, and a null routine switches it off as well.
        if ((mode_ & 2) != 0 && feedback_ != nullptr) CRZIEH(int16_t{4}, feedback_);
        // Bit 1 of the mode admits typed input; the same bit turns the cursor function from 12
        // into 13 below.
        if ((mode_ & 1) != 0) CEINPR(letters_, static_cast<int32_t>(std::strlen(letters_)));
        float gx = 0, gy = 0;
        int16_t kind = 0, value = option;
        CADCUR_OM(static_cast<int16_t>(12 + (mode_ & 1)), options_, gx, gy, menu_, value, kind);
        // The position handed on is read here in double precision; the float pair gx, gy from the
        // cursor call is not used.
        LGR_MZKOOR(x, y);
        if (caller_prompt_ >= 0) CATEXR();
        chosen_ = value;
        return kind;
    }
    int16_t chosen() const { return chosen_; }
    // A menu code: kRepeat when the general functions took it, else 1.
    int32_t menu_code() {
        // The general functions get a copy, so menu_ still holds the code if they do not take it
        // and the caller receives status 1. Codes from 10300 to 20000 go straight to the caller,
        // also with status 1.
        if (menu_ >= 10000 && menu_ <= 10299) {
            int16_t c = menu_;
            return ALLGPRO(c) == 1 ? kRepeat : 1;
        }
        if (menu_ > 20000) {
            CALL_PUNKTE();
            return kRepeat;
        }
        return 1;
    }
    // The menu value on entry, which GET_POS32 compares with the status of its nested distance
    // input.
    int16_t entry() const { return entry_; }

    int16_t option = kCrosshair;

  private:
    int16_t mode_, caller_prompt_;
    RubberRoutine feedback_;
    int16_t& menu_;
    int16_t entry_;
    const char* letters_;
    int16_t options_;
    Prompts prompts_;
    int16_t prompt_ = 0, chosen_ = 0;
};

// The value that a point of the point database gives.
int32_t read_point(int32_t reference, int32_t& point, double& px, double& py) {
    // point is set only on success. px and py go directly to HPKT32, so a caller should not rely
    // on them after -1.
    PKTDIS(reference, int16_t{1});
    int16_t code = 0, status = 0;
    int32_t r = reference;
    HPKT32(int16_t{0}, r, px, py, code, status);
    if (status != 0) return -1;
    point = reference;
    return 0;
}

// Formats one or two values into message text number text and shows it only if PTVKOP produced
// characters. With two false, b is ignored.
void show_line(int16_t text, double a, double b, bool two) {
    PTVEIN(text);
    PTVR8(a);
    if (two) PTVR8(b);
    char line[30];
    const int16_t n = PTVKOP(int16_t{11}, line, 30, int16_t{30});
    if (n > 0) CZEIGT(line, 30, n);
}

}  // namespace
}  // namespace sitelib::interact

namespace sitelib {
// The lengths come as KAS_ZPAR32 and KAS_ZIEH32 keep them, that is already multiplied by the
// scale.
void feedback_box(double& length, double& width) {
    length = interact::g_box.length;
    width = interact::g_box.width;
}
}  // namespace sitelib

using namespace sitelib::interact;

// The direction should have unit length, since ZWL_PROJ does not normalise it. t keeps its old
// value until the next projection, so ZWL_ABST is meaningful only after ZWL_PROJ. A flag of 0
// takes the line out of force.
void ZWL_SETZ(const int16_t& flag, const double& x0, const double& y0, const double& dx, const double& dy) {
    g_line.flag = flag;
    g_line.x0 = x0, g_line.y0 = y0, g_line.dx = dx, g_line.dy = dy;
}

void ZWL_PROJ(const double& x, const double& y, double& px, double& py) {
    if (g_line.flag == 0) {
        px = x, py = y;
        return;
    }
    // The scalar product gives the signed distance along the line. With origin (10, 20), direction
    // (0, 1) and point (13, 25), t is 5 and the foot point is (10, 25).
    const double t = (x - g_line.x0) * g_line.dx + (y - g_line.y0) * g_line.dy;
    g_line.t = t;
    px = g_line.x0 + t * g_line.dx;
    py = g_line.y0 + t * g_line.dy;
}

// Returns -1 and leaves t alone when no line is in force; KAS_ZIEH32 uses this to choose between
// showing a distance and a position.
int32_t ZWL_ABST(double& t) {
    if (g_line.flag == 0) return -1;
    t = g_line.t;
    return 0;
}

double ABST2P32(const double& x1, const double& y1, const double& x2, const double& y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Mode 0 copies the feedback state out, any other mode overwrites it. The block must have room for
// all 118 bytes; a null block is ignored.
void RW_PKTKO32(const int16_t& mode, void* block) {
    if (block == nullptr) return;
    if (mode == 0)
        std::memcpy(block, &g_box, sizeof g_box);
    else
        std::memcpy(&g_box, block, sizeof g_box);
}

// Sets the fixed end of the rubber line for CUR_ZIEH32. KAS_ZIEH32 draws its line from the same
// fields, so KAS_ZPAR32 overwrites them.
void CUR_ZPAR32(const double& x, const double& y) {
    g_box.fx = x;
    g_box.fy = y;
}

void KAS_ZPAR32(const int16_t& mode, const double& fx, const double& fy, const double& bx, const double& by,
                const double& ou, const double& ov, const double& c, const double& s, const double& length,
                const double& width, const double& scale) {
    // The units digit is the kind, and ten or more adds the line to the cursor: 14 gives kind 4
    // with a line. The remainder keeps its sign, so -3 stays kind -3, without a line.
    g_box.kind = static_cast<int16_t>(mode % 10);
    g_box.line_flag = mode >= 10 ? 1 : 0;
    g_box.fx = fx, g_box.fy = fy, g_box.bx = bx, g_box.by = by;
    // Offset and size are stored scaled; the inverse scale brings them back for display. A length
    // of 5 at scale 2 is kept as 10 and shown as 10 * 0.5 = 5. A scale of 0 gives the inverse 0
    // instead of a division by zero.
    g_box.ou = ou * scale, g_box.ov = ov * scale;
    g_box.c = c, g_box.s = s;
    g_box.length = length * scale, g_box.width = width * scale;
    g_box.inverse_scale = scale != 0.0 ? 1.0 / scale : 0.0;
}

// Feedback routine for a plain line. The float arguments are ignored in favour of the double
// position, and no projection is applied, even if a line is in force.
void CUR_ZIEH32(float&, float&) {
    double x = 0, y = 0;
    LGR_MZKOOR(x, y);
    show_line(kTxtPosition, x, y, true);
    LGR_LINIE(g_box.fx, g_box.fy, x, y);
}

// Feedback routine for the box: the projected cursor position first changes one property of g_box,
// chosen by the kind, and the box is then drawn from the changed state. Kind 1 moves the base
// point, 2, 3, -2 and -3 turn the box, the others size it.
void KAS_ZIEH32(float&, float&) {
    double x = 0, y = 0, px = 0, py = 0;
    LGR_MZKOOR(x, y);
    ZWL_PROJ(x, y, px, py);
    Feedback& b = g_box;
    // Taken from the base point before kind 1 moves it; the turning and sizing kinds measure from
    // here.
    const double ux = px - b.bx, uy = py - b.by;
    switch (b.kind) {
        case 1: {
            b.bx = px, b.by = py;
            double t = 0;
            if (ZWL_ABST(t) == 0)
                show_line(kTxtDistance, t, 0, false);
            else
                show_line(kTxtPosition, px, py, true);
            break;
        }
        case 2:
        case 3:
        case -2:
        case -3: {
            const double q = ux * ux + uy * uy;
            // q is a squared distance, so the limit lies at about 0.032 units. Closer to the base
            // point the direction is not usable and the division below could be by zero; nothing
            // is drawn for this position.
            if (q < 0.001) return;
            const double d = std::sqrt(q);
            b.c = ux / d, b.s = uy / d;
            const double a = std::atan2(uy, ux);
            // The sign of the kind selects only how the angle is converted for display; the
            // direction in c and s is the same.
            const double shown = b.kind < 0 ? WNK_AUSA(a) : WNK_AUSR(a);
            char unit[8];
            WNK_EINH(unit, 8);
            PTVEIN(kTxtAngle);
            PTVR8(shown);
            PTVTXT(unit, 8, int16_t{8});
            char line[30];
            const int16_t n = PTVKOP(int16_t{11}, line, 30, int16_t{30});
            if (n > 0) CZEIGT(line, 30, n);
            break;
        }
        default: {
            // Turns the offset into the box's own axes. With c = 0, s = 1 and the cursor 3 right
            // and 4 up of the base point, u is 4 and v is -3, so lengths and widths can become
            // negative.
            const double u = ux * b.c + uy * b.s, v = uy * b.c - ux * b.s;
            if (b.kind == 4) {
                b.length = u, b.width = v;
            } else if (b.kind == 5) {
                b.length = u;
            } else if (b.kind == 6) {
                b.width = v;
            } else if (b.length != 0.0 && b.width != 0.0) {
                // Keeps the proportions; a box without extent has none to keep.
                if (v / b.width >= u / b.length) {
                    // The side that grows by the larger factor decides. For a box of 10 by 5 with
                    // u = 8 and v = 6, the factors are 0.8 and 1.2, so it becomes 12 by 6. The
                    // other side must be computed first, while the old value is still there.
                    b.length = v * b.length / b.width;
                    b.width = v;
                } else {
                    b.width = u * b.width / b.length;
                    b.length = u;
                }
            }
            show_line(kTxtSize, b.length * b.inverse_scale, b.width * b.inverse_scale, true);
            break;
        }
    }
    // The offset ou, ov lies in the box's axes and is turned along with it: with c = 0 and s = 1,
    // an offset of (2, 0) moves the corner 2 up.
    LGR_KAST(b.bx + b.ou * b.c - b.ov * b.s, b.by + b.ov * b.c + b.ou * b.s, static_cast<float>(b.c),
             static_cast<float>(b.s), static_cast<float>(b.length), static_cast<float>(b.width));
    if (b.line_flag != 0) LGR_LINIE(b.fx, b.fy, px, py);
}

// Finds a database point near the position. On failure it beeps and returns -1, and the input
// routines then ask again with the same option.
int32_t GET_PKTK32(const double& x, const double& y, int32_t& point, double& px, double& py) {
    PKFMSK(int16_t{1}, int16_t{1});
    float radius = PIXFAK(int16_t{20});
    // GET_ABST32 passes the same variables for input and result; the search works on these copies,
    // before read_point writes px and py.
    const double cx = x, cy = y;
    const int32_t found = PKFKSU(cx, cy, radius, int16_t{16});
    if (found < 1 || read_point(found, point, px, py) != 0) {
        BEEP();
        return -1;
    }
    return 0;
}

int32_t GET_PLST32(int32_t& point, double& px, double& py) {
    CAM_ANZEIG(int16_t{10});
    const int32_t chosen = PKT_LIST(int16_t{0}, int32_t{0});
    // Reset before the choice is tested, so that leaving the list without a point also undoes the
    // call above.
    CAM_ANZEIG(int16_t{0});
    if (chosen <= 0) return -1;
    return read_point(chosen, point, px, py);
}

// Direction for an option: fixed for horizontal and vertical, otherwise from the line or text
// found at x, y. dx and dy stay untouched on -1. A failed search beeps, an option that is not
// listed does not.
int32_t GET_RICH32(const int16_t& option, const double& x, const double& y, double& dx, double& dy) {
    switch (option) {
        case kHorizontal: dx = 1, dy = 0; return 0;
        case kVertical: dx = 0, dy = 1; return 0;
        case kParallelLine:
        case kNormalLine:
        case kParallelText:
        case kNormalText: break;
        default: return -1;
    }
    double ux = 0, uy = 0;
    const bool line = option == kParallelLine || option == kNormalLine;
    const int16_t found = line ? LIN_SUW32(int16_t{100}, x, y, ux, uy) : TXT_SUW32(int16_t{100}, x, y, ux, uy);
    if (found != 0) {
        BEEP();
        return -1;
    }
    if (option == kNormalLine || option == kNormalText) {
        // A quarter turn to the left: (1, 0) becomes (0, 1).
        dx = -uy, dy = ux;
    } else {
        dx = ux, dy = uy;
    }
    return 0;
}

// Returns 0 with a coordinate, 1 with a menu code left in menu for the caller, -1 if typed values
// cannot be read, and any other input kind as it came. point is 0 unless the coordinate belongs to
// a database point.
int32_t GET_KOOR32(const int16_t& mode, const int16_t& prompt, double& x, double& y, int32_t& point,
                   const RubberRoutine& feedback, int16_t& menu) {
    Cycle cycle(mode, prompt, feedback, menu, "K:", int16_t{2620}, Prompts{2621, 0, 0, 0, 0, 2622});
    // A line left in force would make the box feedback project this free position onto it.
    ZWL_SETZ(int16_t{0}, 0.0, 0.0, 0.0, 0.0);
    for (;;) {
        double cx = 0, cy = 0;
        const int16_t kind = cycle.wait(cx, cy);
        if (kind == kMenu) {
            const int32_t r = cycle.menu_code();
            if (r == kRepeat) continue;
            return r;
        }
        if (kind == kOption) cycle.choose(cycle.chosen());
        // The list needs no pick and opens as soon as it is chosen; the other options only change
        // the prompt and wait for the next input.
        if ((kind == kOption || kind == kPoint) && cycle.option == kList) {
            if (GET_PLST32(point, x, y) == 0) return 0;
            cycle.restart();
            continue;
        }
        if (kind == kOption) continue;
        if (kind == kTyped) {
            double a = 0, b = 0;
            // Both values must be read before x and y are set, so a failure leaves the caller's
            // coordinate as it was.
            if (CEINR8(a) != 0 || CEINR8(b) != 0) return -1;
            x = a, y = b, point = 0;
            return 0;
        }
        if (kind != kPoint) return kind;
        if (cycle.option == kExisting) {
            if (GET_PKTK32(cx, cy, point, x, y) != 0) continue;
            return 0;
        }
        x = cx, y = cy, point = 0;
        return 0;
    }
}

// Measures along the direction dx, dy from x0, y0; the result is a length only if that direction
// is a unit vector. The return values follow GET_KOOR32.
int32_t GET_ABST32(const int16_t& mode, const int16_t& prompt, const double& x0, const double& y0, const double& dx,
                   const double& dy, double& distance, const RubberRoutine& feedback, int16_t& menu) {
    Cycle cycle(mode, prompt, feedback, menu, "A", int16_t{2670}, Prompts{2671, 0, 0, 0, 0, 2672});
    // Takes the line out of force on every way out, including the early returns, so that later
    // inputs are not projected.
    struct Clear {
        ~Clear() { ZWL_SETZ(int16_t{0}, 0.0, 0.0, 0.0, 0.0); }
    } clear;
    ZWL_SETZ(int16_t{1}, x0, y0, dx, dy);
    for (;;) {
        double cx = 0, cy = 0;
        const int16_t kind = cycle.wait(cx, cy);
        if (kind == kMenu) {
            const int32_t r = cycle.menu_code();
            if (r == kRepeat) continue;
            return r;
        }
        if (kind == kOption) cycle.choose(cycle.chosen());
        int32_t point = 0;
        if ((kind == kOption || kind == kPoint) && cycle.option == kList) {
            // A chosen list point lands in cx, cy and then runs through the same projection as a
            // picked position.
            if (GET_PLST32(point, cx, cy) != 0) {
                cycle.restart();
                ZWL_SETZ(int16_t{1}, x0, y0, dx, dy);
                continue;
            }
        } else if (kind == kOption) {
            continue;
        } else if (kind == kTyped) {
            double d = 0;
            if (CEINR8(d) != 0) return -1;
            // A typed distance is taken as it is, sign included, and needs no projection.
            distance = d;
            return 0;
        } else if (kind != kPoint) {
            return kind;
        } else if (cycle.option == kExisting && GET_PKTK32(cx, cy, point, cx, cy) != 0) {
            continue;
        }
        double px = 0, py = 0;
        ZWL_PROJ(cx, cy, px, py);
        // The distance is signed: from (10, 20) along (1, 0), a pick at (4, 33) projects to (4,
        // 20) and gives -6.
        distance = (px - x0) * dx + (py - y0) * dy;
        return 0;
    }
}

// On entry x and y are the base point, on success the new position. Directional options run in two
// stages: first the direction is settled, then GET_ABST32 asks for the distance along it.
int32_t GET_POS32(const int16_t& mode, const int16_t& prompt, double& x, double& y, int32_t& point,
                  const RubberRoutine& feedback, int16_t& menu) {
    Cycle cycle(mode, prompt, feedback, menu, "K", int16_t{2660}, Prompts{2661, 2663, 2664, 2665, 2666, 2662});
    ZWL_SETZ(int16_t{0}, 0.0, 0.0, 0.0, 0.0);
    // The base point is kept apart from x and y, which receive results, so each further round
    // still measures from the original position.
    const double bx = x, by = y;
    for (;;) {
        double cx = 0, cy = 0;
        const int16_t kind = cycle.wait(cx, cy);
        int32_t status = kind;
        double dx = 0, dy = 0;
        bool along = false;
        if (kind == kOption) {
            cycle.choose(cycle.chosen());
            if (cycle.option == kList) {
                if (GET_PLST32(point, x, y) == 0) return 0;
                cycle.restart();
                continue;
            }
            // Horizontal and vertical know their direction at once and go on to the distance; the
            // options for lines and texts first need a pick.
            if (cycle.option != kHorizontal && cycle.option != kVertical) continue;
            GET_RICH32(cycle.option, cx, cy, dx, dy);
            along = true;
        } else if (kind == kTyped) {
            double a = 0, b = 0;
            if (CEINR8(a) != 0 || CEINR8(b) != 0) return -1;
            x = a, y = b, point = 0;
            return 0;
        } else if (kind == kPoint) {
            if (cycle.option == kExisting) {
                if (GET_PKTK32(cx, cy, point, x, y) != 0) continue;
                return 0;
            }
            if (cycle.option == kList) {
                if (GET_PLST32(point, x, y) == 0) return 0;
                cycle.restart();
                continue;
            }
            if (cycle.option == kCrosshair) {
                x = cx, y = cy, point = 0;
                return 0;
            }
            if (GET_RICH32(cycle.option, cx, cy, dx, dy) != 0) continue;
            along = true;
        }
        if (along) {
            double distance = 0;
            // The nested input runs its own cycle with the same mode, prompt, feedback and menu
            // variable, and has the line in force only while it runs.
            status = GET_ABST32(mode, prompt, bx, by, dx, dy, distance, feedback, menu);
            if (status == 0) {
                // From base (10, 20) in direction (0, 1), a distance of 5 gives (10, 25). The
                // result is a computed position, hence point 0.
                x = bx + dx * distance, y = by + dy * distance, point = 0;
                return 0;
            }
            if (status < 0) {
                cycle.restart();
                continue;
            }
            if (status == cycle.entry()) continue;
        }
        if (status == kMenu) {
            const int32_t r = cycle.menu_code();
            if (r == kRepeat) continue;
            return r;
        }
        return status;
    }
}

// On entry dx and dy are the given direction, on success the new unit vector, measured from x0, y0
// if a point is picked.
int32_t GET_WINK32(const int16_t& mode, const int16_t& prompt, const double& x0, const double& y0, double& dx,
                   double& dy, const RubberRoutine& feedback, int16_t& menu) {
    Cycle cycle(mode, prompt, feedback, menu, "W", int16_t{2650}, Prompts{2651, 2653, 2654, 2655, 2656, 2652});
    ZWL_SETZ(int16_t{0}, 0.0, 0.0, 0.0, 0.0);
    // The given direction as an angle, kept before dx and dy change; picked lines are aligned to
    // it.
    const double a0 = std::atan2(dy, dx);
    for (;;) {
        double cx = 0, cy = 0;
        const int16_t kind = cycle.wait(cx, cy);
        if (kind == kMenu) {
            const int32_t r = cycle.menu_code();
            if (r == kRepeat) continue;
            return r;
        }
        double tx = cx, ty = cy;
        if (kind == kOption) {
            cycle.choose(cycle.chosen());
            switch (cycle.option) {
                // These three options finish without a pick; the opposite one turns the direction
                // passed in by half a turn.
                case kHorizontal: dx = 1, dy = 0; return 0;
                case kVertical: dx = 0, dy = 1; return 0;
                case kOpposite: dx = -dx, dy = -dy; return 0;
                case kList: break;
                default: continue;
            }
        } else if (kind == kTyped) {
            double v = 0;
            if (CEINR8(v) != 0) return -1;
            // Bit 4 of the mode selects which conversion turns the typed value into the angle used
            // by cos and sin.
            const double a = (mode & 4) != 0 ? WNK_EINR(v) : WNK_EINA(v);
            dx = std::cos(a), dy = std::sin(a);
            return 0;
        } else if (kind != kPoint) {
            return kind;
        }
        const int16_t o = cycle.option;
        if (o >= 10 && o <= 99) {
            double ux = 0, uy = 0;
            if ((o != kParallelLine && o != kNormalLine && o != kParallelText && o != kNormalText) ||
                GET_RICH32(o, cx, cy, ux, uy) != 0) {
                // GET_RICH32 already beeps when its search fails, so only an option number it was
                // never asked about beeps here.
                if (o != kParallelLine && o != kNormalLine && o != kParallelText && o != kNormalText) BEEP();
                continue;
            }
            double a = std::atan2(uy, ux);
            // Only lines are turned by half turns, a text's direction is taken as found. With a
            // given direction of 0 degrees, a line read at 170 degrees becomes -10.
            if (o == kParallelLine || o == kNormalLine) {
                // Near the given direction: never more than a quarter turn off.
                while (std::fabs(a - a0) > kPi / 2) a += a > a0 ? -kPi : kPi;
            }
            dx = std::cos(a), dy = std::sin(a);
            return 0;
        }
        int32_t point = 0;
        if (o == kList) {
            if (GET_PLST32(point, tx, ty) != 0) {
                cycle.restart();
                continue;
            }
        } else if (o == kExisting && GET_PKTK32(cx, cy, point, tx, ty) != 0) {
            continue;
        }
        const double vx = tx - x0, vy = ty - y0, q = vx * vx + vy * vy;
        // Too close to the base point for a direction (under about 0.032 units): ask again rather
        // than divide by a length near zero.
        if (q < 0.001) continue;
        const double d = std::sqrt(q);
        dx = vx / d, dy = vy / d;
        return 0;
    }
}
