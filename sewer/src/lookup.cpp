// Manhole look-up by name and the open point database.
#include "kanal/lookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "internal.h"
#include "cad/cad.h"
#include "kanal/frame.h"
#include "kanal/settings.h"
#include "kanal/record.h"
#include "block/blockfile.h"
#include "ptbase/pdb.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace {

// Finds manholes by name in two separate sources. L_SCHA scans the records of an open network,
// while SCHACHT asks the point database for the position and draws the mark and name there, moving
// the view first if necessary. K_PKTAUF opens that database and remembers it; SCHACHT does not
// open it itself. The open state and the last marked point are kept between calls until
// lookup_reset forgets them.
constexpr int16_t kTxtNotFound = 9643, kTxtNoDatabase = 9648;
constexpr int32_t kRecordSize = 512;
constexpr int32_t kNameSize = 18;

// Once open, the point database stays open for the run.
int16_t g_database_open = 0;

// The last manhole marked, so that marking it again reads no point.
struct LastMark {
    std::string name;
    double x = 0, y = 0;
} g_last;
// The media colours of the general configuration; the seventh is the
// manhole colour. Kept when the record cannot be read.
int16_t g_colours[7] = {};

constexpr int16_t kCnfGeneral = 1, kCnfProject = 2, kMarkKind = 4;
constexpr int16_t kMenuBarMessage = 54, kFramedCad = 1280, kFramedMain = 1024;

}  // namespace

namespace kanal {
// The attributes and the remark are read only because PKTRDI wants room for them, and are then
// dropped. SCHACHT takes a status of 0 as found.
int16_t manhole_point(char* number, int32_t number_len, int32_t& index, double& x, double& y, double& z) {
    int16_t attributes[14] = {};
    char remark[12];
    int16_t status = 0;
    PKTRDI(int16_t{0}, index, number, number_len, x, y, z, attributes, remark, sizeof remark, status);
    return status;
}

// Only forgets the state: no database is closed here, and the colours held stay.
void lookup_reset() {
    g_database_open = 0;
    g_last = LastMark{};
}

}  // namespace kanal

// Gives 1 when found, otherwise 0. Both names are cut to 18 characters and put in upper case, so
// the match does not depend on case. Bit 1 of the mode turns the message on.
int32_t L_SCHA(const int16_t& mode, const VS& header, const char* name, int32_t name_len) {
    const std::string wanted = velk::upper_umlauts(kanal::trimmed(name, name_len, kNameSize));
    // Only the low 16 bits count, taken as unsigned, so a stored -25536 means 40000 records.
    const int32_t count = static_cast<uint16_t>(header.NSATZ & 0xFFFF);
    for (int32_t r = 1; r <= count && header.LUN > 0; ++r) {
        char start[kNameSize];
        // Records are numbered from 1 and are 512 bytes long, so record 3 starts at byte 1024. The
        // name comes first, and reading its 18 bytes is enough.
        int32_t position = (r - 1) * kRecordSize;
        // A short read ends the scan, and the name then counts as not found.
        if (BDLES(header.LUN, position, velk::to_addr(start), int16_t{kNameSize}) != kNameSize) break;
        if (velk::upper_umlauts(kanal::trimmed(start, kNameSize, kNameSize)) == wanted) return 1;
    }
    if ((mode & 1) != 0) {
        char kan[13];
        VLKNAM(int16_t{0}, "KAN", 3, header.NETZ, int16_t{0}, kan, sizeof kan);
        PTV_EIN(kTxtNotFound);
        PTVTXT(wanted.data(), static_cast<int32_t>(wanted.size()), static_cast<int16_t>(wanted.size()));
        const std::string file = kanal::trimmed(kan, sizeof kan, sizeof kan);
        PTVTXT(file.data(), static_cast<int32_t>(file.size()), static_cast<int16_t>(file.size()));
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
    }
    return 0;
}

int16_t K_PKTAUF(const int16_t& mode) {
    // Only a successful opening is remembered; after a failure the next call tries again.
    if (g_database_open == 1) return 0;
    int16_t status = 0;
    PKTAUF(int16_t{2}, status);
    if (status == 2) {
        g_database_open = 1;
        return 0;
    }
    g_database_open = 0;
    // Here bit 1 of the mode suppresses the message, the reverse of its meaning in L_SCHA.
    if ((mode & 1) == 0)
        kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, kTxtNoDatabase, int16_t{0}, int16_t{0});
    return 1;
}

// Changes its arguments: the name is normalised in the caller's buffer and padded with blanks, and
// a colour of -1 comes back as 0.
void SCHACHT(char* name, int32_t name_len, int16_t& colour) {
    // Colours only for the display, never written back: a failed read keeps
    // the colours held.
    (void)CNFLES(kCnfGeneral, kanal::kColoursRecord, g_colours, int16_t{sizeof g_colours});
    KNOINI(int16_t{0});
    const kanal::NodeSizes& sizes = kanal::node_sizes();
    const float mark = sizes.mark, text_w = sizes.text_width, text_h = sizes.text_height;
    // Colour 0 means the manhole colour held in word 6. For -1 that word is cleared first, so the
    // mark is drawn with attribute 0.
    if (colour == -1) {
        g_colours[6] = 0;
        colour = 0;
    }
    const int32_t size = std::min<int32_t>(name_len, 16);
    if (size <= 0) return;
    int16_t length = 0;
    NORMTX(name, size, static_cast<int16_t>(size), length);
    // The length is used as an offset into the caller's buffer, so it is first held within 0 to
    // size.
    length = static_cast<int16_t>(std::clamp<int32_t>(length, 0, size));
    std::memset(name + length, ' ', static_cast<size_t>(size - length));
    const std::string wanted(name, static_cast<size_t>(length));
    if (wanted != g_last.name) {
        char number[16];
        std::memset(number, ' ', sizeof number);
        std::memcpy(number, name, static_cast<size_t>(size));
        int32_t index = 0;
        double x = 0, y = 0, z = 0;
        // Leaving here keeps the last mark whole: neither its name nor its point has been touched
        // yet.
        if (kanal::manhole_point(number, sizeof number, index, x, y, z) != 0) return;
        g_last.x = x;
        g_last.y = y;
    }
    g_last.name = wanted;
    const double x = g_last.x, y = g_last.y;

    double distance = 0;
    if (LGR_KATEST(x, y, distance) != 0) {
        // With colour 0 the view is never moved; the mark is drawn where it is.
        if (colour == 0) return;
        double box[4] = {};
        LGR_MIMA(box);
        // Distance of the point from the middle of the view. For a box from 100 to 300 and x = 350
        // it is 250 - 100 = 150. The subtraction is done in double before the cast, since a float
        // would lose places on large coordinates.
        const float dx = static_cast<float>((x - box[0]) - 0.5 * (box[2] - box[0]));
        const float dy = static_cast<float>((y - box[1]) - 0.5 * (box[3] - box[1]));
        kanal::protocol(" UP SCHACHT " + std::to_string(dx) + " " + std::to_string(dy) + " " +
                        std::to_string(distance));
        const int16_t bar = POZ_HANDI("PMEHOBJ", 8, int16_t{0});
        int16_t zero = 0, on = 1, off = -1;
        if (bar > 0) POZ_CALL(kMenuBarMessage, bar, &zero, &on);
        kanal::protocol(" UP SCHACHT, Programmhandle von PMEHOBJ " + std::to_string(bar));
        bool put_back = false;
        if (BFENAKT(int16_t{0}, int16_t{0}) == kFramedCad) {
            int16_t t1 = 0, l1 = 0, h1 = 0, w1 = 0, t2 = 0, l2 = 0, h2 = 0, w2 = 0;
            BFGROS(int16_t{-1}, kFramedCad, t1, l1, h1, w1);
            BFGROS(int16_t{-1}, kFramedMain, t2, l2, h2, w2);
            put_back = t1 < t2;
        }
        // This call and its counterpart with 4 enclose the move and must stay paired, like the two
        // menu bar messages with 1 and -1.
        if (put_back) BFENVST(int16_t{3});
        CADADEF(int16_t{4}, -dx, -dy, dx, dy);
        if (put_back) BFENVST(int16_t{4});
        if (bar > 0) POZ_CALL(kMenuBarMessage, bar, &zero, &off);
    }
    const int16_t keep = -1;
    GRATTR(keep, keep, colour != 0 ? colour : g_colours[6]);
    LGR_PUNKT(x, y, kMarkKind);
    // The name stands one mark size along x from the point and two sizes lower in y, so that it
    // does not cover the mark.
    const float none = 0.0f, factor = 1.0f;
    LGR_TEXT(x + mark, y - 2.0 * mark, none, name, size, length, text_w, text_h, factor, none);
}
