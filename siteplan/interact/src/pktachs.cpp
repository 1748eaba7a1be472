// Station and offset of points on an alignment, points shown by number, and
// the check of the current object at the end of the show menu.
#include "sitelib/pktachs.h"

#include <cstring>

#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alndraw/alndraw.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/pnfield.h"
#include "screen/window.h"
#include "show_internal.h"
#include "screen/registry.h"
#include "sitelib/dispatch.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/messages.h"
#include "sitelib/objrecords.h"
#include "sitelib/pointinfo.h"
#include "sitelib/pointsearch.h"
#include "sitelib/settings.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace sitelib::interact {
namespace {

// kLine4 and kLine3 are two forms of one station line: show_station chooses between them by
// PRFLAG(2) and fills either with the same values in the same order, so both texts must take the
// same fields.
constexpr int16_t kNoAlignment = 2770, kOutside = 2771, kLine4 = 2772, kLine3 = 2773, kPickPoint = 2757;
constexpr int16_t kNumberMask = 2796, kNumberPrompt = 2798;
constexpr int16_t kNoAlignmentStatus = 99;
constexpr int16_t kKeyEnter = 10;
constexpr int16_t kMarkerSymbol = 3;
constexpr int8_t kMarkerSize = 20;

// Where the number mask opens. The defaults hold for the first mask; PKT_NRANZ then replaces them
// with the place of the mask it closes.
struct Place {
    int16_t row = 5000, column = 1000;
};
// Outlives the command, so a mask reopens where the last one stood until pktachs_reset puts the
// defaults back.
Place g_number_mask;

// Point numbers are 16 characters padded with blanks and carry no terminator, so the whole width
// is compared and string functions must not be used on them.
bool blank(const char* number) {
    for (int i = 0; i < 16; ++i)
        if (number[i] != ' ') return false;
    return true;
}

// A menu code after a pick: true when the dialog picks again.
bool picks_again(int16_t& code) {
    // -1 picks again without further processing.
    if (code == -1) return true;
    // Both bounds are included. Code 10299 goes to ALLGPRO32 and picks again only on the answer 1;
    // code 10300 skips it and becomes the menu code the caller returns with.
    if (code >= 10000 && code <= 10299) return ALLGPRO32(code) == 1;
    return false;
}

// Number, height and code of a picked point; a position keeps a blank
// number, height 0 and code 0.
void read_point(int32_t index, char* number, double& x, double& y, double& z, int16_t& code) {
    std::memset(number, ' ', 16);
    z = 0;
    code = 0;
    // A free position leaves here with x and y untouched, so the station is computed for the
    // picked place itself.
    if (index <= 0) return;
    int16_t words[14] = {}, status = 0;
    char remark[12];
    double px = 0, py = 0, pz = 0;
    PKTRDI(int16_t{4}, index, number, 16, px, py, pz, words, remark, 12, status);
    // A failed read may have left something in the number, so it is blanked again. The pick is
    // then treated like a free position, with the coordinates the caller passed in.
    if (status != 0) {
        std::memset(number, ' ', 16);
        return;
    }
    // The stored coordinates replace the picked ones only after a good read, so the station
    // belongs to the point and not to the spot beside it that was hit.
    x = px, y = py, z = pz;
    code = words[4];
}

// The station line of a point as a message box over the CAD window.
void show_station(const char* number, double x, double y, double z, int16_t code, int16_t alignment, double station,
                  double offset) {
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    // Without an opened text there is nothing to fill, so no value may be passed and no message is
    // shown.
    if (PTV_EIN(PRFLAG(int16_t{2}) != 0 ? kLine4 : kLine3) < 0) return;
    // The values go in one after the other without names: number, x, y, z, code, alignment,
    // station, offset. Changing this order puts values into the wrong fields of the text.
    PTVTXT(number, 16, int16_t{16});
    PTVR8(x);
    PTVR8(y);
    PTVR8(z);
    PTVI2(code);
    PTVI2(alignment);
    PTVR8(station);
    PTVR8(offset);
    // The CAD window is activated for the message only. BFENAKT's answer is kept and handed back
    // afterwards, and only when there was a window to activate and the answer is above 0.
    const int16_t graphics = static_cast<int16_t>(CADINFO(int16_t{1}));
    const int16_t before = graphics > 0 ? BFENAKT(int16_t{0x102}, graphics) : int16_t{0};
    MLD_ALLG(int16_t{5}, int16_t{0}, int16_t{0}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    if (graphics > 0 && before > 0) BFENAKT(int16_t{2}, before);
}

// The current object's file of the active layer; one the table knows but
// holds closed is opened.
int16_t open_file(int16_t type, int16_t layer) {
    int16_t l = layer;
    const int16_t h = MDVERW(int16_t{2}, type, l, uint8_t{0});
    // Negative answers become 0, so callers need a single test for having no file.
    return h > 0 ? h : int16_t{0};
}

// What every check shares: its data type active on a layer above 0, and a
// current record above 0.
bool current(int16_t type, int16_t record, const int16_t& mode, int32_t& out_record, int16_t& out_layer,
             int16_t& status, int16_t& layer) {
    // Status 1 means that nothing suitable is current, -1 that something is current but could not
    // be read, 0 that it was read. The outputs are cleared first, so a failing check leaves record
    // and layer at 0.
    status = 1;
    out_record = 0;
    out_layer = 0;
    int16_t active_type = 0;
    layer = 0;
    LAG_IDART(int16_t{1}, active_type);
    LAG_ISCHI(int16_t{1}, layer);
    // A mode other than 0 fails here, before any file is opened: mode 1 gives status 1 and record
    // 0 even with a valid current object.
    return mode == 0 && active_type == type && layer > 0 && record > 0;
}

// Must be the last step of a check, after every read has succeeded, because it is what turns the
// status to 0 and fills the outputs.
void found(int16_t record, int16_t layer, int32_t& out_record, int16_t& out_layer, int16_t& status) {
    out_record = record;
    out_layer = layer;
    status = 0;
}

// The check of a data type kept in one record file with its own open
// handle: the current record must read from the active layer's file.
template <typename Record, typename Read>
void check_record(int16_t type, int16_t id, const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status,
                  void (*handle)(const int16_t&, int16_t&), Read read) {
    int16_t active = 0;
    if (!current(type, id, mode, record, layer, status, active)) return;
    // From here on an object is current, so each early return reports -1 instead of the 1 set by
    // current().
    status = -1;
    int16_t file = open_file(type, active);
    // The handle function is called before the file is tested, so it is told of a 0 as well.
    // Moving the test up would leave that call out when the file cannot be opened.
    handle(int16_t{2}, file);
    if (file <= 0) return;
    int16_t m = 0, r = id, code = 0;
    Record value{};
    // Only the answer counts; the record itself is dropped. Positive answers pass, negative ones
    // fail.
    if (read(m, file, r, code, value) < 0) return;
    found(id, active, record, layer, status);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

namespace sitelib {
void pktachs_reset() { g_number_mask = Place{}; }
}  // namespace sitelib

void PKT_ACHS(const int16_t&, int16_t& menu, int16_t& status) {
    const Frame frame;
    // PKTSUXY leaves this code unchanged when a point or position was picked. Any other value
    // coming back is a menu choice, so the entry code is kept for the comparison.
    const int16_t entry = menu;
    int16_t alignment = 0, chosen = 0;
    float parallel = 0;
    AWAHL(int16_t{10111}, int16_t{0}, alignment, parallel, chosen);
    // Both cases end with status 99, but the message appears only when chosen is 0, that is, when
    // the selection was not left by another choice.
    if (chosen != 0 || alignment <= 0) {
        status = kNoAlignmentStatus;
        if (chosen == 0) FEHLANZ(int16_t{0}, kNoAlignment, int16_t{1});
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
        return;
    }
    for (int guard = 0; guard < 1000000; ++guard) {
        // Set anew in each round, because a code left over from the last round would be taken for
        // a menu choice.
        int16_t code = entry;
        int32_t index = 0;
        double x = 0, y = 0;
        PKTSUXY(int16_t{9}, kPickPoint, index, code, x, y);
        if (code != entry) {
            if (picks_again(code)) continue;
            menu = code;
            break;
        }
        char number[16];
        double z = 0;
        int16_t point_code = 0;
        read_point(index, number, x, y, z, point_code);
        double station = 0, foot_x = x, foot_y = y, radius = 0, parameter = 0, direction = 0, offset = 0;
        int16_t outside = 0;
        ANRECH(int16_t{0}, int16_t{50}, 1.0e30, x, y, alignment, 0.0, station, foot_x, foot_y, radius, parameter,
               direction, offset, outside);
        // The message comes up only for a point outside the alignment. Its answer 1 returns to
        // picking; any other answer still shows the station line.
        if (outside != 0 && FEHLANZ(int16_t{0}, kOutside, int16_t{1}) == 1) continue;
        // The line from the point to its foot on the alignment stays visible while the message is
        // open and is deleted after it, if it could be drawn at all.
        const int16_t perpendicular = KON_LINIE(int16_t{0}, x, y, foot_x, foot_y);
        show_station(number, x, y, z, point_code, alignment, station, offset);
        if (perpendicular > 0) KON_LOSCH(int16_t{1}, perpendicular);
    }
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
}

void PKT_NRANZ(const int16_t&, int16_t& menu, int16_t& status) {
    // The state is remembered so that the menu is brought back at the end only if this function
    // hid it.
    const bool hidden = CADINFO(int16_t{201}) == 1;
    if (hidden) CAM_ANZEIG(int16_t{10});
    {
        // This block ends the Frame before the CAD menu is shown again.
        const Frame frame;
        menu = 0;
        // The field works on the addresses of number and exists, so both must live until the mask
        // is deleted at the end of this block.
        char number[16];
        std::memset(number, ' ', sizeof number);
        uint8_t exists = 0;
        const int16_t mask = MSK_NEU(uint16_t{0x17}, kNumberMask, g_number_mask.row, g_number_mask.column, int32_t{0});
        const int16_t field =
            mask > 0 ? MAF_PNALT(int16_t{0}, int16_t{7}, velk::to_addr(number), velk::to_addr(&exists), int16_t{1})
                     : int16_t{0};
        if (field > 0 && MSK_FELD(int16_t{1}, field, int16_t{1}, mask) >= 0) {
            // Each KON_PUNKT answer is passed into the next call, starting with 0, so the function
            // knows the marker of the previous point.
            int16_t marker = 0;
            for (int guard = 0; guard < 1000000; ++guard) {
                if (!blank(number)) {
                    // Propose the next existing number.
                    char next[16];
                    // The search works on a copy. If any step of it fails, number still holds the
                    // last input and the field shows that again.
                    std::memcpy(next, number, sizeof next);
                    if (NRADD(next, 16) == 0) {
                        const int32_t position = PDB_PRAG(int16_t{3}, next, 16);
                        const int32_t at = position > 0 ? PDB_PIDX(int16_t{3}, position, next, 16) : int32_t{0};
                        ptbase::PKT_SATZ p{};
                        if (at > 0 && PDB_PLES(int16_t{0}, at, p) == 0) std::memcpy(number, p.number, sizeof number);
                    }
                }
                CATEXT(kNumberPrompt, int16_t{0});
                int16_t key = 0;
                status = MSK_BEARB(int16_t{0}, mask, key);
                CATEXR();
                // Only an accepted mask closed with Enter shows a point; every other ending leaves
                // the loop.
                if (!velk::mask::accepted(status) || key != kKeyEnter) break;
                int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, number, 16);
                ptbase::PKT_SATZ p{};
                // A number that is not found, or a record that cannot be read, ends the loop too.
                if (index <= 0 || PDB_PLES(int16_t{0}, index, p) != 0) break;
                // BFENVST(5) and BFENVST(4) bracket the marker and the point information. There
                // must be no exit between them, or the second call is missed.
                BFENVST(int16_t{5});
                marker = KON_PUNKT(marker, kMarkerSymbol, kMarkerSize, uint8_t{0}, p.easting, p.northing);
                LP_PKTINF32(int16_t{0x71}, int32_t{0}, index, number, 16);
                BFENVST(int16_t{4});
            }
        } else if (field > 0) {
            // A field the mask did not take is deleted on its own here; one it took is left to
            // MSK_LOE.
            POZ_LOE(field);
        }
        if (mask > 0) {
            // Must be asked while the mask still exists. The stored values are one higher than
            // those reported: 9 is kept as row 10.
            g_number_mask.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
            g_number_mask.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
            MSK_LOE(mask);
        }
    }
    if (hidden) CAM_ANZEIG(int16_t{0});
}

// A line counts as readable only when its definition and its polygon can both be read, from two
// files of the active layer under the same record number.
void AKT_PRF_LIN(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status) {
    int16_t line = 0, active = 0;
    P_ACT(int16_t{0}, line);
    if (!current(1, line, mode, record, layer, status, active)) return;
    status = -1;
    // The polygon and the definition from the private heap; when it refuses
    // the line counts as unread.
    const block::HeapBlock polygon(int64_t{2} * sitelib::kPolygonBufferPoints * static_cast<int64_t>(sizeof(double)));
    const block::HeapBlock definition(sizeof(sitelib::LineWork));
    if (!polygon || !definition) return;
    auto* const work = definition.get<sitelib::LineWork>();
    // The heap block is cleared so that the reader starts from a defined record.
    std::memset(work, 0, sizeof *work);
    // The polygon file has the type number of the definitions plus 100: 1 and 101 here, 11 and 111
    // for the hatchings.
    const int16_t definitions = open_file(1, active), polygons = open_file(101, active);
    if (definitions <= 0 || polygons <= 0) return;
    int16_t m = 0, r = line, code = 0;
    // Any answer but 0 fails here, positive ones included, unlike in check_record.
    if (PDEF_LES32(m, definitions, r, *work, code) != 0) return;
    sitelib::PolygonHeader header{};
    // The readers get m and r as variables they may change, so both are set again before the
    // second read.
    m = 0, r = line;
    if (PPOL_LES_WC(m, polygons, r, header, polygon.get<double>(), code) != 0) return;
    found(line, active, record, layer, status);
}

void AKT_PRF_OBJ(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status) {
    int16_t group = 0;
    OBJ_IAKT(int16_t{1}, group);
    // Type number, record type, handle function and reader must belong together; the read fills a
    // GroupRecord.
    check_record<sitelib::GroupRecord>(2, group, mode, record, layer, status, OBJ_IHD, OBJ_LES32);
}

void AKT_PRF_BAM(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status) {
    int16_t tree = 0;
    BAUM_IAKT(int16_t{1}, tree);
    check_record<sitelib::TreeRecord>(4, tree, mode, record, layer, status, BAUM_IHD, BAUM_LES32);
}

void AKT_PRF_SYM(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status) {
    int16_t symbol = 0;
    SYMB_IAKT(int16_t{1}, symbol);
    check_record<sitelib::SymbolRecord>(6, symbol, mode, record, layer, status, SYMB_IHD, SYMB_LES32);
}

// Works from the hatching to its definition: the hatching's header names the definition record,
// and both must be readable.
void AKT_PRF_BOE(const int16_t& mode, int32_t& record, int16_t& layer, int16_t& status) {
    int16_t first = 0, second = 0, hatching = 0, active = 0;
    BOE_ACT(int16_t{0}, first, second, hatching);
    if (!current(11, hatching, mode, record, layer, status, active)) return;
    status = -1;
    const int16_t hatchings = open_file(111, active);
    if (hatchings <= 0) return;
    const block::HeapBlock strokes(sitelib::kHatchingStrokes * static_cast<int64_t>(sizeof(sitelib::Stroke)));
    // Lack of memory has a status of its own here, so it can be told from a hatching that cannot
    // be read.
    if (!strokes) {
        status = -2;
        return;
    }
    sitelib::HatchingHeader header{};
    int16_t m = 0, r = hatching, code = 0;
    if (BPOL_LES_WC(m, hatchings, r, header, strokes.get<sitelib::Stroke>(), code) < 0) return;
    const int16_t definitions = open_file(11, active);
    if (definitions <= 0 || header.definition <= 0) return;
    uint8_t list[sitelib::kEmbankmentBytes] = {};
    // The descriptor holds only the address of list, so list must stay alive until BDEF_LES has
    // returned.
    sitelib::BufferDescriptor buffer{velk::to_addr(list), static_cast<int16_t>(sizeof list), 0};
    // The definition has its own record number. If hatching 7 names definition 3, record 7 is read
    // from file type 111 and record 3 from type 11, and 7 is reported.
    m = 0, r = header.definition;
    if (BDEF_LES(m, definitions, r, buffer, code) < 0) return;
    found(hatching, active, record, layer, status);
}

void AKT_PRF(const int16_t& mode, int16_t& status) {
    int16_t type = 0;
    LAG_IDART(int16_t{1}, type);
    int32_t record = 0;
    int16_t layer = 0;
    // Types without a check keep this 0, so type 3, for example, passes. The record and layer
    // found by the checks are not handed on.
    status = 0;
    switch (type) {
        case 1: AKT_PRF_LIN(mode, record, layer, status); break;
        case 2: AKT_PRF_OBJ(mode, record, layer, status); break;
        case 4: AKT_PRF_BAM(mode, record, layer, status); break;
        case 6: AKT_PRF_SYM(mode, record, layer, status); break;
        case 11: AKT_PRF_BOE(mode, record, layer, status); break;
        default: break;
    }
}
