// Object colours: from the drawing state, the representation entry of the
// object's code when colours come from the table, else from the layer, the
// data type and the object's mark.
#include "sitelib/colours.h"

#include <array>

#include "block/mdb.h"
#include "cad/cad.h"
#include "present_internal.h"
#include "sitelib/files.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"
#include "velk/le.h"

namespace sitelib::present {
namespace {

// Bits of the representation flags; representation_colours needs both, so 17 turns table colours
// on while 1 or 16 alone does not.
constexpr int16_t kFlagCode = 1, kFlagColours = 16;
constexpr int16_t kLineType = 1, kLinePolygonType = 101;
// Byte offsets of the two 16-bit colours in a representation entry: one for objects off the active
// layer, one for objects on it.
constexpr int32_t kAtPassive = 2, kAtActive = 4;
// The site-plan colour settings as the data store sets them at the start.

int16_t active_layer() {
    int16_t layer = 0;
    LAG_ISCHI(int16_t{1}, layer);
    return layer;
}

// An active layer of 0 or less means that none is active, so even an object with layer 0 does not
// match then.
bool on_active_layer(int16_t layer) {
    const int16_t active = active_layer();
    return active > 0 && layer == active;
}

bool active_type(int16_t data_type) {
    int16_t type = 0;
    LAG_IDART(int16_t{1}, type);
    return type == data_type;
}

void apply(int16_t colour) {
    const int16_t keep = -1;
    GRATTR(keep, keep, colour);
}

// The object colour: 4, 2 on the active layer, 3 when marked there too.
int16_t object_colour(int16_t data_type, int16_t layer, bool marked) {
    if (!on_active_layer(layer)) return kColourNormal;
    return active_type(data_type) && marked ? kColourMarked : kColourActive;
}

// Steps shared by LPFARB and DSFARB; the mark is asked only when needed.
template <typename Mark>
int16_t colour_of(int16_t state, int16_t data_type, int16_t layer, int16_t code, Mark marked) {
    // States 0, 1, 2 and 10 set the colour they return as the drawing colour. State -1 and unknown
    // states set nothing; an unknown state returns what GRATTS gives.
    switch (state) {
        case -1: return kColourNone;
        case 0: apply(kColourErase); return kColourErase;
        case 1: {
            // The table colour comes first. A negative code skips the table, and a negative answer
            // from DST_FARBE falls through to the layer colour below.
            if (code >= 0 && representation_colours()) {
                uint8_t found = 0;
                const int16_t c = DST_FARBE(data_type, layer, code, found);
                if (c >= 0) {
                    apply(c);
                    return c;
                }
            }
            // The && keeps marked() from running for objects off the active layer, which for
            // LPFARB saves a file lookup.
            const int16_t c = object_colour(data_type, layer, on_active_layer(layer) && marked());
            apply(c);
            return c;
        }
        case 2: apply(kColourEmphasis); return kColourEmphasis;
        case 10: apply(kColourSecond); return kColourSecond;
        default: return GRATTS(int16_t{1});
    }
}

}  // namespace

bool representation_colours() {
    const int16_t f = representation_flags();
    return (f & kFlagCode) != 0 && (f & kFlagColours) != 0;
}

}  // namespace sitelib::present

using namespace sitelib::present;

int16_t OBJ_ZEIMOD(const int16_t& data_type, const int16_t& layer, const int32_t& record) {
    if (!on_active_layer(layer)) return sitelib::kColourNormal;
    if (!active_type(data_type)) return sitelib::kColourActive;
    // The marks of lines are looked up in the file of type 101, while the test for the active type
    // above uses the type as given.
    const int16_t type = data_type == kLineType ? kLinePolygonType : data_type;
    int16_t l = layer;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{2}, type, l, any);
    int16_t marks = 0;
    // Without an open file or a readable mark the object counts as unmarked; no error is reported.
    if (file <= 0 || MDMARK(int16_t{1}, file, record, marks) < 0) return sitelib::kColourActive;
    return (marks & 1) != 0 ? sitelib::kColourMarked : sitelib::kColourActive;
}

// The lambda defers OBJ_ZEIMOD, and with it the reading of the record's mark, until colour_of asks
// for it in state 1.
int16_t LPFARB(const int16_t& state, const int16_t& data_type, const int16_t& layer, const int32_t& record,
               const int16_t& code, int16_t& colour) {
    colour = colour_of(state, data_type, layer, code,
                       [&] { return OBJ_ZEIMOD(data_type, layer, record) == sitelib::kColourMarked; });
    return colour;
}

int16_t DSFARB(const int16_t& state, const int16_t& data_type, const int16_t& layer, const int16_t& code,
               const uint8_t& marks, int16_t& colour) {
    colour = colour_of(state, data_type, layer, code, [&] { return (marks & 1) != 0; });
    return colour;
}

int16_t LPFRB(const int16_t&, int16_t& status) {
    status = 0;
    return representation_colours() ? int16_t{1} : int16_t{0};
}

// Returns -1 when table colours are off and -2 when the code has no entry. With found set to 1 the
// colour can still be negative, if the entry holds a negative one. Data type 0 takes the passive
// colour whatever the layer.
int16_t DST_FARBE(const int16_t& data_type, const int16_t& layer, const int16_t& code, uint8_t& found) {
    found = 0;
    if (!representation_colours()) return -1;
    uint8_t entry[sitelib::kEntrySize];
    if (DST_SUCH(data_type, code, entry) <= 0) return -2;
    found = 1;
    const bool active = data_type != 0 && on_active_layer(layer);
    const int16_t c = velk::get_i16(entry + (active ? kAtActive : kAtPassive));
    // The palette bit goes only onto a real colour, so a negative value stays negative and
    // colour_of can still fall back.
    return c >= 0 ? static_cast<int16_t>(c | sitelib::kPaletteBit) : c;
}

// The starting -1 stands for "no colour": if LAG_FARBS leaves it, the drawing colour is not
// touched.
void FARBS(const int16_t& index) {
    int16_t colour = -1;
    LAG_FARBS(int16_t{1}, index, colour);
    if (colour >= 0) apply(colour);
}
