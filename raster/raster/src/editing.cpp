// Temporary file names on a drive with room, block frames, the polygon fill
// of frame 0 and the point-in-polygon test.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "filesys/dirs.h"
#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/services.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace raster {
namespace {

// Null until set_free_space gives a query; free_kib then asks AVAILX instead.
FreeSpace g_free_space = nullptr;

// No folder is passed in: tmp_name changes the current folder first, so the order of the two calls
// decides which place is measured. tmp_name takes a negative result as no answer.
int32_t free_kib() {
    if (g_free_space != nullptr) return g_free_space();
    const int16_t current = 0;
    return AVAILX(current);
}

// The last byte of the buffer is never offered, so the text ends in a zero even at full length.
// Trailing blanks are cut; an empty result makes GetTmpName give up.
std::string current_path() {
    char buf[kRasterNameSize] = {};
    GETPATH(buf, kRasterNameSize - 1);
    std::string s(buf, strnlen(buf, kRasterNameSize - 1));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A path must leave room for its closing zero; an empty one is refused before SETPATH is reached.
bool set_path(const std::string& path) {
    char buf[kRasterNameSize] = {};
    if (path.empty() || path.size() >= kRasterNameSize) return false;
    std::memcpy(buf, path.data(), path.size());
    return SETPATH(buf, static_cast<int32_t>(path.size())) == 0;
}

// Whether a file can be made in place of `name`. Made new and exclusively:
// a file that is already there is neither truncated nor deleted.
bool probe(const std::string& name) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateNew;
    const int32_t h = plat::file_open(name, spec);
    if (h <= 0) return false;
    // closing a file opened for reading (or given up): nothing to lose.
    (void)plat::file_close(h);
    // best effort: removing a temporary or partial file of this call.
    (void)plat::file_delete(name);
    return true;
}

void show_message(int16_t text) {
    const int16_t kind = velk::msgbox::kKindError, position = velk::msgbox::kPosDefault, help = -1, object = 0,
                  length = 0;
    MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

}  // namespace

void set_free_space(FreeSpace query) { g_free_space = query; }

// Puts back the state that outlives a call: the space query and the sample generator.
void reset_services() {
    g_free_space = nullptr;
    reset_sample_generator();
}

}  // namespace raster

using namespace raster;

namespace {

// Tries the names TMPDNAM gives for modes 1 and 2, and takes the first whose folder can be
// entered, where a file can be made and where at least `need` is free. Failing both, it falls back
// to a plain name in `home`. Each way out passes through set_path(home), since the search moves
// the current folder. `name` must hold kRasterNameSize bytes.
int32_t tmp_name(const char* prefix, char* name, int32_t* need_free, const std::string& home) {
    const int32_t need = need_free != nullptr ? *need_free : 0;
    char kind[4] = {' ', ' ', ' ', '\0'};
    // At most three characters replace the blanks, and the fourth byte stays zero: "AB" becomes
    // "AB ", "ABCD" becomes "ABC".
    std::memcpy(kind, prefix, strnlen(prefix, 3));
    bool backslash = false;
    for (int16_t mode = 1; mode <= 2; ++mode) {
        char built[kRasterNameSize] = {};
        if (TMPDNAM(mode, kind, 3, built, kRasterNameSize - 1) < 0) continue;
        std::string file(built, strnlen(built, kRasterNameSize - 1));
        while (!file.empty() && file.back() == ' ') file.pop_back();
        const size_t cut = file.rfind('\\');
        if (cut == std::string::npos) continue;
        backslash = true;
        // The cut keeps the backslash, so "C:\A.TMP" gives "C:\" and not "C:". The folder must be
        // entered before free_kib below is asked.
        if (!set_path(file.substr(0, cut + 1)) || !probe(file)) continue;
        const int32_t space = free_kib();
        // Exactly enough is enough. The BMP import asks for its pixel bytes / 1024: 1000 x 1000 at
        // 24 bits needs 2929.
        if (space < 0 || space < need) continue;
        if (need_free != nullptr) *need_free = space;
        set_path(home);
        std::memset(name, 0, kRasterNameSize);
        std::memcpy(name, file.data(), std::min<size_t>(file.size(), kRasterNameSize - 1));
        return 1;
    }
    // Back home before the room is measured again, because the fallback name carries no folder and
    // belongs there.
    set_path(home);
    // Shown only if some candidate had a folder and was still turned down; names without a
    // backslash are passed over silently.
    if (backslash) show_message(kRasTxtBadTmpPath);
    const std::string fallback = std::string(prefix, strnlen(prefix, 3)) + ".tmp";
    std::memset(name, 0, kRasterNameSize);
    std::memcpy(name, fallback.data(), fallback.size());
    const int32_t space = free_kib();
    if (space >= 0 && space >= need) {
        if (need_free != nullptr) *need_free = space;
        return 1;
    }
    // The text and the folder name are handed over before the box that shows them is called.
    PTVEIN(kRasTxtNoRoom);
    PTVTXT(home.c_str(), static_cast<int32_t>(home.size()), static_cast<int16_t>(home.size()));
    const int16_t kind_error = velk::msgbox::kKindError, position = velk::msgbox::kPosDefault, buffer = -1, help = -1,
                  object = 0, length = 0;
    MLD_ALLG(kind_error, position, buffer, "", 0, length, help, object);
    return 0;
}

}  // namespace

// `need_free` carries the room wanted in and, on success only, the room found out. Null asks for
// none, yet a negative answer from free_kib still refuses.
int32_t GetTmpName(const char* prefix, char* name, int32_t* need_free) {
    if (prefix == nullptr || name == nullptr) return 0;
    std::string home;
    try {
        home = current_path();
        // Without the current folder the search could not come back to it.
        if (home.empty()) return fail(kRasErrNoTmpSpace);
        return tmp_name(prefix, name, need_free, home);
    } catch (const std::bad_alloc&) {
        // The search may have left the current folder on a candidate.
        if (!home.empty()) set_path(home);
        return fail(kRasErrNoMemory);
    }
}

// Note the order of the arguments, y before x. The outline is drawn closed from (x1, y1), with a
// mark in its middle.
void DrawFrame(float y1, float x1, float y2, float x2, int32_t colour) {
    GRFARB(static_cast<int16_t>(colour));
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    GRMIMA(xmin, ymin, xmax, ymax);
    int16_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    PLOTRA(xmin, ymin, px1, py1);
    PLOTRA(xmax, ymax, px2, py2);
    // The plot limits divided by their size in pixels give one pixel in plot units: 1000 units
    // over 500 pixels make 2, so a side at 100 is drawn at 98. A size of zero would divide by
    // zero, hence the return below.
    const int32_t wide = std::abs(px2 - px1), high = std::abs(py2 - py1);
    if (wide < 1 || high < 1) return;
    // One pixel off the upper sides: neighbouring frames do not overlap.
    x2 -= (xmax - xmin) / static_cast<float>(wide);
    y2 -= (ymax - ymin) / static_cast<float>(high);
    const int16_t move = 0, draw = 1, mark = 2;
    SPLOT(x1, y1, move);
    SPLOT(x2, y1, draw);
    SPLOT(x2, y2, draw);
    SPLOT(x1, y2, draw);
    SPLOT(x1, y1, draw);
    SPUNKT((x1 + x2) / 2, (y1 + y2) / 2, mark);
}

namespace {

// Scan-line fill by the even-odd rule: each row's centre line is cut with all edges, the cuts are
// sorted, and the columns between each pair are set. Corners are in the raster's geometry, where y
// falls as rows grow. Pixels set before a stop or a failure are not taken back.
int32_t fill_polygon(int32_t handle, const double* x, const double* y, int32_t count, uint32_t colour) {
    uint8_t header[kRasterHeaderSize] = {};
    uint8_t entry[kFrameEntrySize] = {};
    if (!R_GetFileHeader(handle, header)) return 0;
    if (!R_GetFrameHeader(handle, 0, entry)) return fail(kRasErrNoFrame);
    if (count < 3 || x == nullptr || y == nullptr) return fail(kRasErrOutside);
    const int64_t width = velk::get_le32(entry + 8), height = velk::get_le32(entry + 12);
    double ox = 0, oy = 0, wx = 0, wy = 0;
    std::memcpy(&ox, header + kHdrOriginX, 8);
    std::memcpy(&oy, header + kHdrOriginY, 8);
    std::memcpy(&wx, header + kHdrExtentX, 8);
    std::memcpy(&wy, header + kHdrExtentY, 8);
    // A frame of zero width or height gives infinity or NaN here, which the test below refuses.
    const double ex = wx / static_cast<double>(width), ey = wy / static_cast<double>(height);
    // Without a size per pixel every row would be infinitely far.
    if (!(ex > 0 && ey > 0 && std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ox) && std::isfinite(oy)))
        return fail(kRasErrNoGeometry);

    // Working on copies leaves the caller's arrays alone and lets the first corner be repeated, so
    // every edge is simply i to i + 1.
    std::vector<double> px(x, x + count), py(y, y + count);
    if (px.front() != px.back() || py.front() != py.back()) {
        px.push_back(px.front());
        py.push_back(py.front());
    }
    // With oy = 100 and ey = 2, y = 97 lies in row floor(1.5) = 1. Results stay double, since a
    // far corner may not fit an integer; they are cast only once clamped to the frame.
    const auto row_of = [&](double v) { return std::floor((oy - v) / ey); };
    const auto column_of = [&](double v) { return std::floor((v - ox) / ex); };
    double r0 = row_of(py[0]), r1 = r0, c0 = column_of(px[0]), c1 = c0;
    for (size_t i = 1; i < px.size(); ++i) {
        r0 = std::min(r0, row_of(py[i]));
        r1 = std::max(r1, row_of(py[i]));
        c0 = std::min(c0, column_of(px[i]));
        c1 = std::max(c1, column_of(px[i]));
    }
    // Written as a negation so that a NaN first corner, which std::min and std::max would carry
    // along, is refused too.
    if (!(r1 >= 0 && r0 < static_cast<double>(height) && c1 >= 0 && c0 < static_cast<double>(width))) return 0;
    // Rows outside the frame fill nothing: the scan keeps to the frame.
    const int64_t first = static_cast<int64_t>(std::max(r0, 0.0));
    const int64_t last = static_cast<int64_t>(std::min(r1, static_cast<double>(height - 1)));

    // The edge loop stops at this count, so the one reserve serves every row.
    constexpr size_t kMaxCrossings = 55;
    std::vector<double> cross;
    cross.reserve(kMaxCrossings);
    for (int64_t r = first; r <= last; ++r) {
        const double yc = oy - (static_cast<double>(r) + 0.5) * ey;
        // A polygon within one row is done at once.
        const double percent =
            last > first ? static_cast<double>(r - first) / static_cast<double>(last - first) * 100.0 : 100.0;
        if (R_DonePercents(1, percent) != 0) return fail(kRasErrStopped);
        cross.clear();
        for (size_t i = 0; i + 1 < px.size() && cross.size() < kMaxCrossings; ++i) {
            double ya = py[i], yb = py[i + 1];
            // A corner exactly on the centre line counts as above it for both its edges: a line
            // passing through is cut once, a peak twice or not at all. A level edge on the line
            // falls out below, and the division never meets equal heights.
            if (ya == yc) ya += 1e-6;
            if (yb == yc) yb += 1e-6;
            if ((ya < yc) == (yb < yc)) continue;
            // An edge from (0, 96) to (8, 100) meets yc = 97 at 0 + 1 * 8 / 4 = 2.
            cross.push_back(px[i] + (yc - ya) * (px[i + 1] - px[i]) / (yb - ya));
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2) {
            // Both end columns are filled, even if only partly covered: with ox = 0 and ex = 2,
            // cuts at 3 and 7 fill columns 1 to 3.
            const double left = column_of(cross[k]), right = column_of(cross[k + 1]);
            if (std::isnan(left) || std::isnan(right) || right < 0) continue;
            // The cuts are sorted, so later pairs lie further right still.
            if (left >= static_cast<double>(width)) break;
            const auto a = static_cast<int32_t>(std::max(left, 0.0));
            const auto b =
                static_cast<int32_t>(std::max(std::min(right, static_cast<double>(width - 1)), static_cast<double>(a)));
            for (int32_t c = a; c <= b; ++c)
                if (!R_SetPixel(handle, static_cast<int32_t>(r), c, colour)) return 0;
        }
    }
    return 1;
}

}  // namespace

int32_t FillPolygon(int32_t handle, const double* x, const double* y, int32_t count, uint32_t colour) {
    try {
        return fill_polygon(handle, x, y, count, colour);
    } catch (const std::bad_alloc&) {
        return fail(kRasErrNoMemory);
    }
}

// Counts the edges that pass left of the point at its height; an odd count means inside. In a
// square from 0 to 4, the point (2, 2) has one such edge and gives 1, (5, 2) has two and gives 0.
// A point exactly on a cut does not count that edge.
int32_t isInside(float x, float y, const float* xs, const float* ys, int16_t count) {
    if (count < 3 || xs == nullptr || ys == nullptr) return 0;
    int hits = 0;
    for (int i = 0; i < count; ++i) {
        // The last corner joins the first, so the caller need not repeat it.
        const int j = i + 1 < count ? i + 1 : 0;
        double ya = ys[i], yb = ys[j];
        // Done in double because the step would vanish in float: near 1000, neighbouring floats
        // are about 6e-5 apart.
        if (ya == static_cast<double>(y)) ya += 1e-5;
        if (yb == static_cast<double>(y)) yb += 1e-5;
        if ((ya > y && yb > y) || (ya < y && yb < y)) continue;
        const double cx = xs[i] + (y - ya) * (static_cast<double>(xs[j]) - xs[i]) / (yb - ya);
        if (x > cx) ++hits;
    }
    return hits % 2;
}
