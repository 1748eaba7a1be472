// The manholes of an imported network as ASCII point and polyline files for
// the point database, and the diagnostic line file of the direction
// computations.
#include "kanal/koor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/record.h"
#include "kanal/scinfo.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "sitelib/codes.h"
#include "sitelib/pickers.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

// The host's texts of the export.
constexpr int16_t kTxtMessages = 15015, kEntryWritten = 1019;
constexpr int16_t kTxtDescription = 15026, kTxtMask = 15029, kHelpMask = 15113, kHelpWritten = 4000;
constexpr int16_t kKindWritten = 3;
// File name with its description, editable description; data code with
// its designation, codes outside the table accepted.
constexpr int16_t kFileField = 51, kCodeField = 3, kPointData = 0;
constexpr int32_t kName = 13, kDescription = 40;
constexpr int32_t kFirstUnit = 50, kLastUnit = 500, kPrtUnit = 98;

bool g_prt_open = false;

bool outlet(const IS& r) { return r.FLAG >= 1 && r.FLAG <= 99; }
bool is_end(const IS& r) { return std::memcmp(r.EKNOT, "$$END", 5) == 0; }

// The name up to its first "." followed by the extension.
std::string with_extension(const std::string& name, const char* extension) {
    return name.substr(0, name.find('.')) + "." + extension;
}

// The free record unit from `from` on, 0 when none is.
int32_t free_unit(int32_t from) {
    for (int32_t u = from; u <= kLastUnit; ++u)
        if (!rt::is_connected(u)) return u;
    return 0;
}

// A file written under a name of its own and put in place of the target
// only when it is whole, so that a failed run keeps the previous file.
class WorkFile {
  public:
    explicit WorkFile(std::string target) : target_(std::move(target)) {
        work_ = target_;
        work_.back() = work_.back() == '$' ? '#' : '$';
    }
    ~WorkFile() { discard(); }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    bool open(int32_t from) {
        unit_ = free_unit(from);
        if (unit_ == 0) return false;
        // A work file left by an earlier run goes first.
        (void)plat::file_delete(work_);  // a work file: a failure shows when it is opened anew
        if (rt::open(unit_, work_, "NEW") != rt::kOk) {
            unit_ = 0;
            return false;
        }
        return true;
    }
    int32_t unit() const { return unit_; }
    void failed() { ok_ = false; }
    bool ok() const { return ok_; }
    // Closes the work file: true when it is whole.
    bool close() {
        if (unit_ == 0) return false;
        const bool closed = rt::close(unit_) == rt::kOk;
        unit_ = 0;
        closed_ = closed && ok_;
        if (!closed_) (void)plat::file_delete(work_);  // best effort: a work file, never put in place
        return closed_;
    }
    // Puts the closed work file in place of the target.
    bool place() {
        if (plat::file_replace(work_, target_) == 0) {
            closed_ = false;
            return true;
        }
        drop();
        return false;
    }
    void drop() {
        closed_ = false;
        (void)plat::file_delete(work_);  // a work file: a failure shows when it is opened anew
    }
    const std::string& target() const { return target_; }
    // An open work file, or a closed one not put in place, goes.
    void discard() {
        if (unit_ != 0) rt::close(unit_, "DELETE");
        unit_ = 0;
        if (closed_) drop();
    }

  private:
    std::string target_, work_;
    int32_t unit_ = 0;
    bool ok_ = true;
    bool closed_ = false;  // closed whole, not yet in place
};

// Both whole work files in place, or neither: the previous polyline file
// is kept as a copy until the point file is in place too, and put back when
// it is not (a new polyline file beside the old points would not match).
bool place_both(WorkFile& lines, WorkFile& points) {
    const bool lines_whole = lines.close();
    if (!points.close() || !lines_whole) {
        lines.drop();
        points.drop();
        return false;
    }
    std::string kept = lines.target();
    kept.back() = '~';
    plat::FileInfo info;
    const bool had_lines = plat::file_info(lines.target(), info) == 0;
    if (had_lines && plat::file_copy(lines.target(), kept, true) != 0) {
        (void)plat::file_delete(kept);  // best effort: only the copy of the old file
        lines.drop();
        points.drop();
        return false;
    }
    if (!lines.place()) {
        points.drop();
        (void)plat::file_delete(kept);  // best effort: only the copy of the old file
        return false;
    }
    bool placed = false;
    try {
        placed = points.place();
    } catch (const std::bad_alloc&) {
        points.drop();
    }
    if (!placed) {
        if (had_lines)
            // A copy that cannot go back stays under its own name.
            (void)plat::file_replace(kept, lines.target());
        else
            (void)plat::file_delete(lines.target());  // best effort: the run is told as failed
        return false;
    }
    if (had_lines) (void)plat::file_delete(kept);  // best effort: only the copy of the old file
    return true;
}

bool point_line(int32_t unit, const KOOR_PKT& p) {
    // The record is packed: its values are copied out before they are referred to.
    const double east = p.east, north = p.north;
    const float height = p.height;
    int16_t codes[6];
    std::memcpy(codes, p.codes, sizeof codes);
    return rt::write(unit, "(A12,3F12.4,I5,I2,I4,I2,2I3,A12)",
                     {rt::arg(p.number, 12), rt::arg(east), rt::arg(north), rt::arg(height), rt::arg(codes[0]),
                      rt::arg(codes[1]), rt::arg(codes[2]), rt::arg(codes[3]), rt::arg(codes[4]), rt::arg(codes[5]),
                      rt::arg(p.text, 12)}) == rt::kOk;
}

bool vertex_line(int32_t unit, const char* number, int16_t code) {
    const int16_t one = 1, zero = 0;
    return rt::write(unit, "(A12,3I4)", {rt::arg(number, 12), rt::arg(code), rt::arg(one), rt::arg(zero)}) == rt::kOk;
}

bool empty_line(int32_t unit) { return rt::write(unit, "(A)", {rt::arg("")}) == rt::kOk; }

}  // namespace

namespace kanal {
void koor_reset() {
    if (g_prt_open) rt::close(kPrtUnit);
    g_prt_open = false;
}
}  // namespace kanal

void KOOR_INI(const int16_t& /*mode*/, KOOR_PKT& p) {
    std::memset(&p, 0, sizeof p);
    std::memset(p.number, ' ', sizeof p.number);
    std::memset(p.text, ' ', sizeof p.text);
}

namespace {

int16_t write_export(const VS& h, const char* name_description, int32_t name_description_len, const int16_t& code);

}  // namespace

// Work memory that cannot be had is a failed run: the work files go with
// their objects, the previous files stay.
int16_t KOOR_SHR(const int16_t& /*mode*/, const VS& h, const char* name_description, int32_t name_description_len,
                 const int16_t& code) {
    try {
        return write_export(h, name_description, name_description_len, code);
    } catch (const std::bad_alloc&) {
        DOS_ERROR("KOOR_SHR", 8, "MEMORY", 6, int16_t{-1});
        return 1;
    }
}

namespace {

int16_t write_export(const VS& h, const char* name_description, int32_t name_description_len, const int16_t& code) {
    const int32_t given = std::max<int32_t>(name_description_len, 0);
    const std::string name = kanal::trimmed(name_description, std::min(given, kName), kName);
    std::string description;
    if (given > kName)
        description = kanal::trimmed(name_description + kName, std::min(given - kName, kDescription), kDescription);
    KOOR_PKT p;
    KOOR_INI(0, p);
    if (name.empty()) {
        DOS_ERROR("KOOR_SHR", 8, "OPEN", 4, int16_t{-1});
        return 1;
    }
    WorkFile points(name), lines(with_extension(name, "POL"));
    if (!points.open(kFirstUnit) || !lines.open(points.unit() + 1)) {
        DOS_ERROR("KOOR_SHR", 8, "OPEN", 4, int16_t{-1});
        return 1;
    }
    bool ok = true;
    bool started = false;
    char previous_end[18];
    std::memset(previous_end, ' ', sizeof previous_end);
    for (int32_t i = 1; i <= h.NSATZ && ok; ++i) {
        IS r;
        if (!kanal::read_record(h.LUN, i, r)) {
            DOS_ERROR("KOOR_SHR", 8, "BDLES", 5, int16_t{-1});
            ok = false;
            break;
        }
        if (outlet(r)) continue;
        KOOR_INI(0, p);
        std::memcpy(p.number, r.AKNOT, sizeof p.number);
        p.east = r.R1;
        p.north = r.H1;
        p.height = r.OKD;
        p.codes[2] = code;
        ok = point_line(points.unit(), p);
        if (std::memcmp(r.AKNOT, previous_end, sizeof previous_end) != 0) {
            if (started) ok = ok && empty_line(lines.unit());
            ok = ok && vertex_line(lines.unit(), r.AKNOT, code);
            started = true;
        }
        if (!is_end(r)) ok = ok && vertex_line(lines.unit(), r.EKNOT, code);
        std::memcpy(previous_end, r.EKNOT, sizeof previous_end);
    }
    // The last polyline ends like every other.
    if (started) ok = ok && empty_line(lines.unit());
    if (!ok) {
        points.failed();
        lines.failed();
        DOS_ERROR("KOOR_SHR", 8, "WRITE", 5, int16_t{-1});
        return 1;
    }
    if (!place_both(lines, points)) {
        DOS_ERROR("KOOR_SHR", 8, "CLOSE", 5, int16_t{-1});
        return 1;
    }
    if (INFOTWR(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description.data(),
                static_cast<int32_t>(description.size())) != 0)
        DOS_ERROR("KOOR_SHR", 8, "INFOTWR", 7, int16_t{-1});
    return 0;
}

}  // namespace

int16_t KOOR_MSK(const int16_t& /*mode*/, VS& h, const char* file, int32_t file_len) {
    kanal::protocol("...Anfang KOOR_MSK---");
    // The mask edits the name (12 and a closing zero) and the description
    // that follows it, as KOOR_SHR takes them.
    char field[kName + kDescription];
    std::memset(field, ' ', sizeof field);
    field[kName - 1] = '\0';
    const std::string proposed = with_extension(kanal::trimmed(file, std::max<int32_t>(file_len, 0), kName), "ASC");
    std::memcpy(field, proposed.data(), std::min<size_t>(proposed.size(), kName - 1));
    char* description = field + kName;
    int16_t length = 0;
    PTZEIL(kTxtDescription, description, kDescription, int16_t{kDescription}, length);
    int16_t code = 0;
    char designation[kDescription];
    std::memset(designation, ' ', sizeof designation);

    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    int16_t result = kCancelled;
    const int16_t mask = MSK_NEU(flags, kTxtMask, centred, centred, fifth);
    if (mask < 0) {
        // A host without the export's mask offers no export.
        kanal::protocol("...KOOR_MSK: MSK_NEU " + std::to_string(mask));
    } else {
        int16_t choice = 0;
        std::vector<int16_t> objects;
        const auto bind = [&](int16_t object, int16_t count, int16_t first) {
            if (object > 0) {
                objects.push_back(object);
                MSK_FELD(count, object, first, mask);
            }
            return object > 0;
        };
        bool bound = bind(DIS_DATNAM(kFileField, velk::to_addr(field), velk::to_addr(description),
                                     velk::to_addr(&choice), int16_t{1}),
                          2, 1);
        int16_t local = 0;
        if (KOD_STB(int16_t{0}, kPointData, local) >= 0) {
            bound = bind(MAF_DKOD(kCodeField, kPointData, velk::to_addr(&code), velk::to_addr(designation), int16_t{3}),
                         2, 3) &&
                    bound;
        } else {
            // Without a code table the code is typed as a number.
            static const int16_t lowest = 0, highest = 9999;
            const int16_t number =
                EDT_INT(int16_t{0}, int16_t{4}, int16_t{7}, velk::to_addr(&code), int16_t{2}, int16_t{3});
            if (number > 0) {
                EDT_MIMA(int16_t{1}, velk::to_addr(&lowest), int16_t{0}, number);
                EDT_MIMA(int16_t{2}, velk::to_addr(&highest), int16_t{0}, number);
            }
            bound = bind(number, 1, 3) &&
                    bind(EDT_TEXT(int16_t{0}, int16_t{kDescription}, int16_t{0}, int16_t{0}, velk::to_addr(designation),
                                  int16_t{kDescription}, int16_t{4}),
                         1, 4) &&
                    bound;
        }
        if (bound) {
            const int16_t help_before = IHILFE(kHelpMask);
            int16_t key = 0;
            result = MSK_BEARB(int16_t{0}, mask, key);
            IHILFE(help_before);
            if (result < 0) DOS_ERROR("KOOR_MSK", 8, "MSK_BEARB", 9, result);
        } else {
            DOS_ERROR("KOOR_MSK", 8, "MSK_FELD", 8, int16_t{-1});
        }
        for (const int16_t object : objects) POZ_LOE(object);
    }
    int16_t outcome = 1;
    // Only OK exports: a mask that could not run was never confirmed.
    if (accepted(result)) {
        const std::string name = kanal::trimmed(field, kName - 1, kName - 1);
        if (KOOR_SHR(0, h, field, sizeof field, code) == 0) {
            outcome = 0;
            // The box's extra button shows the point file.
            const PozHandler handler = INFO_FLUT;
            int16_t viewer = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
            if (viewer <= 0) {
                DOS_ERROR("KOOR_MSK", 8, "POZ_NEU", 7, viewer);
                viewer = 0;
            } else {
                char shown[14];
                kanal::put_text(shown, sizeof shown, name);
                int16_t list_mode = 1;
                POZ_CALL(int16_t{100}, viewer, shown, &list_mode);
            }
            KAN_MELDUNG m{};
            if (MLD_LES(int16_t{1}, kTxtMessages, kEntryWritten, &m) > 0 && m.code == kEntryWritten) {
                kanal::fill(name);
                kanal::show(kKindWritten, velk::msgbox::kPosDefault, int16_t{-1}, kHelpWritten, viewer);
            }
            if (viewer > 0) POZ_LOE(viewer);
        }
    }
    if (mask >= 0) MSK_LOE(mask);
    kanal::protocol("...Ende KOOR_MSK---");
    return outcome;
}

void KOORDPRT(const double& r1, const double& h1, const double& r2, const double& h2, const double& wi, const float& si,
              const float& co) {
    if (!g_prt_open) {
        // Opening a connected unit would close another writer's file.
        if (rt::is_connected(kPrtUnit)) return;
        std::string name = "KANAL.PRT";
        // The unit cuts a file that stays at its first write.
        (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
        if (rt::open(kPrtUnit, name, "UNKNOWN") != rt::kOk) return;
        g_prt_open = true;
        // A line of the trace the unit could not write is left out: the
        // trace is for reading, nothing reads it back.
        (void)rt::write(
            kPrtUnit, "(A)",
            {rt::arg("R1               H1               R2               H2               WI         SI         CO")});
    }
    (void)rt::write(kPrtUnit, "(4X,4F17.8,3X,3F11.8)",
                    {rt::arg(r1), rt::arg(h1), rt::arg(r2), rt::arg(h2), rt::arg(wi), rt::arg(si), rt::arg(co)});
}
