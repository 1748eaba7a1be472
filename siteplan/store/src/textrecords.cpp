// Texts and the text parameter record in the text files of the site plan,
// the placing of a text's block by its alignment bits, and the dialog that
// asks for a layer's text scale.
//
// A stored character count outside 0..120, or one that runs past the bytes
// read, is refused (kDamagedRecord) before anything is unpacked. A new
// text is never written under a number above 32767: the record numbers of
// the site plan are 16-bit, so such a text could not be found again.
#include "sitelib/textrecords.h"

#include <algorithm>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "records_internal.h"
#include "sitelib/messages.h"
#include "sitelib/settings.h"
#include "store_internal.h"
#include "vecdraw/textmeasure.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/valueedit.h"

namespace {

using namespace sitelib::records;
using sitelib::kDamagedRecord;

constexpr int16_t kTexts = 13;
// The parameter record is kept in the text file itself, read and written under the fixed number
// -1, apart from the texts.
constexpr int32_t kParameterRecord = -1;
constexpr int16_t kBadArgument = -256;
constexpr int16_t kTxtScaleMask = 2020, kTxtScalePrompt = 2021, kTxtPlotScale = 2673;
constexpr int16_t kPlotScaleKind = 5, kPlotScaleHelp = 4000;
constexpr int16_t kScaleWidth = 10, kScaleDecimals = 2, kEditCancelled = 4;
// Both limits are floats and the dialog compares strictly. The lower one is the float just below
// 0.1, so 0.1 itself is accepted; the upper one is the float just below 1000000 and is itself
// refused.
constexpr float kLeastScale = 0.099999994f, kGreatestScale = 999999.94f;
constexpr int32_t kCurrentTextBytes = 14;

// A static inside a function, so the 14 bytes are zero before first use. T_ACT and
// reset_current_text share this one copy and treat it as plain bytes without a layout.
uint8_t* current_text() {
    static uint8_t value[kCurrentTextBytes] = {};
    return value;
}

}  // namespace

void sitelib::store::reset_current_text() { std::memset(current_text(), 0, kCurrentTextBytes); }

// The fields lie without padding, for example a double at 12 and a 32-bit word at 46, so each is
// fetched by its byte offset and not by copying a struct. The character count at 82 is left to the
// caller, who has to check it first. Offsets, font kind, handle and record are not in the head;
// TXT_DLES32 fills them in afterwards.
void sitelib::unpack_text_head(const uint8_t* d, TextRecord& t) {
    t.further1 = velk::get_i32(d);
    t.further2 = velk::get_i32(d + 4);
    t.reference = velk::get_i32(d + 8);
    t.reference_x = velk::get_f64(d + 12);
    t.reference_y = velk::get_f64(d + 20);
    t.x = velk::get_f64(d + 28);
    t.y = velk::get_f64(d + 36);
    t.style.code = velk::get_i16(d + 44);
    t.style.attributes = velk::get_i32(d + 46);
    t.style.font = velk::get_i16(d + 50);
    t.style.size = velk::get_f32(d + 52);
    t.style.second_size = velk::get_f32(d + 56);
    t.style.width = velk::get_f32(d + 60);
    t.style.cosine = velk::get_f32(d + 64);
    t.style.sine = velk::get_f32(d + 68);
    t.block_height = velk::get_f32(d + 72);
    t.block_length = velk::get_f32(d + 76);
    t.lines = velk::get_i16(d + 80);
}

// The exact mirror of unpack_text_head: an offset changed in one must change in the other, and
// texts already stored would then be misread. The last field ends at byte 82, where pack puts the
// character count.
void sitelib::pack_text_head(const TextRecord& t, uint8_t* d) {
    velk::put_le32(d, static_cast<uint32_t>(t.further1));
    velk::put_le32(d + 4, static_cast<uint32_t>(t.further2));
    velk::put_le32(d + 8, static_cast<uint32_t>(t.reference));
    velk::put_f64(d + 12, t.reference_x);
    velk::put_f64(d + 20, t.reference_y);
    velk::put_f64(d + 28, t.x);
    velk::put_f64(d + 36, t.y);
    velk::put_le16(d + 44, static_cast<uint16_t>(t.style.code));
    velk::put_le32(d + 46, static_cast<uint32_t>(t.style.attributes));
    velk::put_le16(d + 50, static_cast<uint16_t>(t.style.font));
    velk::put_f32(d + 52, t.style.size);
    velk::put_f32(d + 56, t.style.second_size);
    velk::put_f32(d + 60, t.style.width);
    velk::put_f32(d + 64, t.style.cosine);
    velk::put_f32(d + 68, t.style.sine);
    velk::put_f32(d + 72, t.block_height);
    velk::put_f32(d + 76, t.block_length);
    velk::put_le16(d + 80, static_cast<uint16_t>(t.lines));
}

// The caller must have checked that n lies in 0..kTextChars and that the buffer holds that many
// bytes after the head, since nothing is tested here. The unused rest of the text is blanked, so
// that no characters of an earlier text stay behind: with 5 of 120 characters the other 115 are
// cleared.
void sitelib::unpack_text(const uint8_t* d, int32_t n, TextRecord& t) {
    unpack_text_head(d, t);
    t.characters = static_cast<int16_t>(n);
    std::memcpy(t.text, d + sitelib::kTextHead, static_cast<size_t>(n));
    records::blank(t.text + n, sitelib::kTextChars - n);
}

namespace {

// Null until set_representation_flags_access supplies a function; plot_factor then sees flags of 0
// and the factor in the text file applies.
sitelib::RepresentationFlagsAccess g_representation_flags = nullptr;

// The factor when the plot representation's scale rules the texts.
bool plot_factor(float& factor) {
    // Both words start at 0, so without an accessor the function answers false and leaves the
    // caller's factor as it was.
    int16_t flags = 0, further = 0;
    if (g_representation_flags != nullptr) g_representation_flags(int16_t{0}, flags, further);
    if ((flags & sitelib::kPlotFlagTextScale) == 0) return false;
    float scale = 0;
    int16_t status = 0;
    TXT_MASSTAB(int16_t{1}, scale, status);
    // A factor is the scale divided by 100: scale 500 gives factor 5. TXT_FMSK uses the same
    // relation for the value it shows and takes back.
    factor = scale / 100.0f;
    return true;
}

// Returns the record length, which is the head plus the characters in use and not the full text
// field. The count must already be in range, because it sets how much is copied into the caller's
// buffer; TXT_DSHR32 checks it before calling.
int32_t pack(const sitelib::TextRecord& t, uint8_t* d) {
    sitelib::pack_text_head(t, d);
    velk::put_le16(d + 82, static_cast<uint16_t>(t.characters));
    std::memcpy(d + sitelib::kTextHead, t.text, static_cast<size_t>(t.characters));
    return sitelib::kTextHead + t.characters;
}

// The box of the text block at the text factor.
void block_box(const sitelib::TextRecord& t, float factor, double* box) {
    const double f = factor;
    const double h = f * t.block_height, l = f * t.block_length;
    const double dx = f * t.offset_x, dy = f * t.offset_y;
    const double c = t.style.cosine, s = t.style.sine;
    // The offsets are measured along and across the writing direction, so they are turned by
    // cosine and sine before being added to the text point. With point (100, 50), factor 10,
    // length 4, height 1, no offsets, cosine 0 and sine 1, the corners are (100, 50), (100, 90),
    // (90, 90) and (90, 50), and the box becomes 90, 50, 100, 90.
    const double x0 = t.x + c * dx - s * dy, y0 = t.y + s * dx + c * dy;
    const double x1 = x0 + c * l, y1 = y0 + s * l;
    const double xs[4] = {x0, x1, x1 - s * h, x0 - s * h};
    const double ys[4] = {y0, y1, y1 + c * h, y0 + c * h};
    // The order is least x, least y, greatest x, greatest y. The start values are replaced by the
    // first corner as long as coordinates stay within 1e10 in size.
    box[0] = box[1] = 1e10;
    box[2] = box[3] = -1e10;
    for (int i = 0; i < 4; ++i) {
        box[0] = std::min(box[0], xs[i]);
        box[1] = std::min(box[1], ys[i]);
        box[2] = std::max(box[2], xs[i]);
        box[3] = std::max(box[3], ys[i]);
    }
}

// A point between site-plan and graphic coordinates, through values: the
// text record's fields are packed.
void to_graphic(double x, double y, double& gx, double& gy) {
    // Graphic coordinates are single precision, so a point taken to graphic and back may differ
    // from the start in its last digits.
    float fx = 0, fy = 0;
    LGR_LAG_GRA(x, y, fx, fy);
    gx = fx;
    gy = fy;
}

void to_site_plan(double gx, double gy, double& x, double& y) {
    LGR_GRA_LAG(static_cast<float>(gx), static_cast<float>(gy), x, y);
}

// Version and factor take 2 + 4 bytes, so a record shorter than 6 is refused. A longer one that
// stops before the full size is accepted, and bytes the read leaves untouched are zero because the
// buffer starts cleared. On failure p keeps its contents.
int16_t read_parameters(int16_t handle, sitelib::TextParameters& p) {
    uint8_t d[sitelib::kTextParameterBytes] = {};
    int16_t mode = kReadGiven, record = kParameterRecord, length = 0, code = 0;
    const int16_t status = read(mode, handle, record, d, sitelib::kTextParameterBytes, length, code);
    if (status != 0) return status;
    if (length < 6) return kDamagedRecord;
    p.version = velk::get_i16(d);
    p.factor = velk::get_f32(d + 2);
    std::memcpy(p.further, d + 6, sitelib::kTextParameterFurther);
    return 0;
}

}  // namespace

// The values are positional and depend on the order in which TextStyle declares its fields; a
// field inserted there shifts them.
void TXT_PINI(sitelib::TextStyle& style) {
    style = sitelib::TextStyle{0, sitelib::kTextProportional | 15, 1, 0.35f, 0.0f, 1.0f, 1.0f, 0.0f};
}

// The whole record is zeroed first, so the style, the line count and the blanks must be set after
// it.
void TXT_DINI(sitelib::TextRecord& text) {
    std::memset(&text, 0, sizeof text);
    TXT_PINI(text.style);
    text.lines = 1;
    blank(text.text, sitelib::kTextChars);
}

// With kLengthAndCode in mode the text is not unpacked and keeps its contents, apart from handle
// and record. Those two are set even when the read fails, so a caller must go by the status and
// not by them.
int16_t TXT_DLES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code, sitelib::TextRecord& text) {
    const bool unpack_it = (mode & kLengthAndCode) == 0;
    uint8_t d[sitelib::kTextBytes];
    int16_t length = 0;
    int16_t status = read(mode, handle, record, d, sitelib::kTextBytes, length, code);
    if (status == 0 && unpack_it) {
        // The count is looked at just when the whole head was read; a shorter record gets -1 and
        // falls into the refusal below. A count of 20 in a record with 19 bytes after the head is
        // refused as well, since the last character would come from bytes never read.
        const int64_t n = length >= sitelib::kTextHead ? velk::get_i16(d + 82) : -1;
        if (n < 0 || n > sitelib::kTextChars || sitelib::kTextHead + n > length) {
            status = kDamagedRecord;
        } else {
            sitelib::unpack_text(d, static_cast<int32_t>(n), text);
            TXT_SKAL(text);
            TXT_ABST(text);
        }
    }
    text.handle = handle;
    text.record = record;
    return status;
}

// The character count is checked before anything else because pack copies that many bytes into a
// buffer of fixed size. The number is checked before the write, so a refused text leaves the file
// alone.
int16_t TXT_DSHR32(const int16_t& mode, const int16_t& handle, int16_t& record, const int16_t& code,
                   sitelib::TextRecord& text, const float& factor) {
    if (text.characters < 0 || text.characters > sitelib::kTextChars) return kBadArgument;
    if (!room_for(handle, record)) return kFileFull;
    double box[4] = {0, 0, 0, 0};
    // With kNoBox the record is written with a box of zeros. Otherwise the box depends on factor
    // and on the offsets, so TXT_ABST must have run since the block or the alignment last changed.
    if ((mode & kNoBox) == 0) block_box(text, factor, box);
    uint8_t d[sitelib::kTextBytes];
    const int32_t length = pack(text, d);
    int16_t status = write(mode, handle, record, d, length, code, box);
    text.handle = handle;
    text.record = record;
    // kFileFull can thus also follow a write that succeeded, so it does not prove that the text
    // was left unwritten.
    if (status == 0 && record == kLastRecord) status = kFileFull;
    return status;
}

// Reads through TXT_DLES32 and then turns the points into graphic coordinates. Block size and
// offsets are not converted. After an error or a read of length and code alone it returns early,
// because there is no freshly read point to convert.
int16_t TXT_DLES(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code, sitelib::TextRecord& text) {
    const int16_t status = TXT_DLES32(mode, handle, record, code, text);
    if (status != 0 || (mode & kLengthAndCode) != 0) return status;
    double x = 0, y = 0;
    to_graphic(text.x, text.y, x, y);
    text.x = x;
    text.y = y;
    // Without this attribute the reference point is left as stored, in site-plan values.
    if ((text.style.attributes & sitelib::kTextWithReference) != 0) {
        to_graphic(text.reference_x, text.reference_y, x, y);
        text.reference_x = x;
        text.reference_y = y;
    }
    return 0;
}

// The points are converted in the caller's record, written, and then put back whatever the status,
// so the caller keeps its graphic coordinates exactly and not values converted twice. Handle and
// record number set by TXT_DSHR32 remain.
int16_t TXT_DSHR(const int16_t& mode, const int16_t& handle, int16_t& record, const int16_t& code,
                 sitelib::TextRecord& text, const float& factor) {
    if (!room_for(handle, record)) return kFileFull;
    const double x = text.x, y = text.y, rx = text.reference_x, ry = text.reference_y;
    double px = 0, py = 0;
    to_site_plan(x, y, px, py);
    text.x = px;
    text.y = py;
    if ((text.style.attributes & sitelib::kTextWithReference) != 0) {
        to_site_plan(rx, ry, px, py);
        text.reference_x = px;
        text.reference_y = py;
    }
    const int16_t status = TXT_DSHR32(mode, handle, record, code, text, factor);
    text.x = x;
    text.y = y;
    text.reference_x = rx;
    text.reference_y = ry;
    return status;
}

int16_t TXT_DLOE(const int16_t& mode, const int16_t& handle, const int16_t& record) {
    const int32_t number = record;
    return MDB_LOE(mode, handle, number);
}

// The first argument is not used. A layer without a file handle, a failed read and a damaged
// record all give -1.
int16_t TXT_KODE(const int16_t&, const int16_t& layer, const int16_t& record) {
    const int16_t handle = file_of(kOpenKnown, kTexts, layer);
    if (handle <= 0) return -1;
    // The code field of the record; the record table's word is the flags.
    alignas(8) sitelib::TextRecord text{};
    int16_t mode = kReadGiven, number = record, flags = 0;
    if (TXT_DLES32(mode, handle, number, flags, text) != 0) return -1;
    return text.style.code;
}

// When the plot representation rules, its factor replaces the stored one and the status becomes 0
// even if the record could not be read. Version and the further bytes are then whatever the caller
// had put there, so they should be initialised before the call.
int16_t TXT_PLES(const int16_t& handle, sitelib::TextParameters& parameters) {
    int16_t status = read_parameters(handle, parameters);
    float factor = 0;
    if (plot_factor(factor)) {
        parameters.factor = factor;
        status = 0;
    }
    return status;
}

// The version is also changed in the caller's parameters, so they agree with the file afterwards.
// The factor is stored as given, including one that TXT_PLES took from the plot scale.
int16_t TXT_PSHR(const int16_t& handle, sitelib::TextParameters& parameters) {
    parameters.version = sitelib::kTextVersionWritten;
    uint8_t d[sitelib::kTextParameterBytes];
    velk::put_le16(d, static_cast<uint16_t>(parameters.version));
    velk::put_f32(d + 2, parameters.factor);
    std::memcpy(d + 6, parameters.further, sitelib::kTextParameterFurther);
    int32_t number = kParameterRecord;
    return MDB_SHR(int16_t{0}, handle, number, velk::to_addr(d), int16_t{sitelib::kTextParameterBytes}, int16_t{0});
}

// The handle is tested first, so a layer without one gives -1 even when the plot scale would rule.
// The factor is changed only on status 0.
int16_t TXT_FAKT(const int16_t& layer, float& factor) {
    const int16_t handle = file_of(kOpenKnown, kTexts, layer);
    if (handle <= 0) return -1;
    alignas(8) sitelib::TextParameters p{};
    const int16_t status = TXT_PLES(handle, p);
    if (status == 0) factor = p.factor;
    return status;
}

int16_t TXT_FMSK(float& factor) {
    float plot = 0;
    if (plot_factor(plot)) {
        // plot_factor hands back the factor alone, so the scale is fetched again for the message.
        // The user is told this scale and no value is asked for.
        float scale = 0;
        int16_t status = 0;
        TXT_MASSTAB(int16_t{1}, scale, status);
        PTV_EIN(kTxtPlotScale);
        PTVR4(scale);
        const int16_t position = 0, buffer = -1, length = 0, object = 0;
        MLD_ALLG(kPlotScaleKind, position, buffer, "", 0, length, kPlotScaleHelp, object);
        factor = plot;
        return 0;
    }
    // In the caller's window (its input window on the CAD screen), not a box of its own.
    const uint16_t in_current_window = 0;
    const int16_t zero = 0;
    const int32_t fifth = 0;
    // Nothing else has been set up at this point, so a mask that cannot be shown needs no clearing
    // up.
    if (MASKEL(in_current_window, kTxtScaleMask, zero, zero, fifth) != 0) return -1;
    const bool cad_screen = CADINFO(int16_t{201}) > 0;
    if (cad_screen) CAM_ANZEIG(int16_t{10});
    CATEXT(kTxtScalePrompt, int16_t{0});
    // The user edits the scale and not the factor: factor 10 is shown as 1000, and the division at
    // the end reverses it.
    float value = factor * 100.0f;
    int16_t field = 1, exit_code = 0;
    const int16_t by_field = -1, plain = 0, first = 1, last = 1;
    const uint8_t edmask_flags = 0;
    for (;;) {
        REDIT(field, by_field, plain, value, kScaleWidth, kScaleDecimals, exit_code);
        // Tested before the range, so that the user can leave the dialog while an unacceptable
        // value stands in the field.
        if (exit_code == kEditCancelled) break;
        // Edited again until the scale lies strictly inside its range.
        if (!(value > kLeastScale && value < kGreatestScale)) continue;
        if (EDMASK(edmask_flags, first, last, field, exit_code) != 1) break;
    }
    // Reached after both acceptance and cancelling, and must stay ahead of the return below. The
    // steps undo the set-up in reverse order, with the remembered cad_screen deciding both display
    // calls alike.
    CATEXR();
    if (cad_screen) CAM_ANZEIG(int16_t{0});
    MASKER();
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    // On cancelling the caller's factor stays unchanged.
    if (exit_code == kEditCancelled) return -1;
    factor = value / 100.0f;
    return 0;
}

// Derives font_kind from width and attributes. A width of 0 is replaced by 1 with proportional
// scaling and kind 1. Otherwise the kind is 2 for fixed length, else 1, plus 10 when not
// proportional: a fixed length without the proportional bit gives 12.
void TXT_SKAL(sitelib::TextRecord& text) {
    const int32_t a = text.style.attributes;
    if (text.style.width == 0.0f) {
        text.style.width = 1.0f;
        text.style.attributes = (a | sitelib::kTextProportional) & ~sitelib::kTextFixedLength;
        text.font_kind = 1;
        return;
    }
    text.font_kind = (a & sitelib::kTextFixedLength) != 0 ? 2 : 1;
    if ((a & sitelib::kTextProportional) == 0) text.font_kind = static_cast<int16_t>(text.font_kind + 10);
}

// Turns the alignment bits into offsets from the text point to the block corner, still without the
// text factor, which block_box applies. With size 0.5, the distance bit, length 4 and left alone,
// d is 0.25 and offset_x is -4.25; with left and right together the block is centred at -2 and the
// distance is ignored. The block length and height must be current when this runs.
void TXT_ABST(sitelib::TextRecord& text) {
    int32_t a = text.style.attributes;
    const float d = (a & sitelib::kTextDistance) != 0 ? text.style.size * 0.5f : 0.0f;
    const bool right = (a & sitelib::kTextRight) != 0, left = (a & sitelib::kTextLeft) != 0;
    if (right && left)
        text.offset_x = -(text.block_length * 0.5f);
    else if (left)
        text.offset_x = -text.block_length - d;
    else
        text.offset_x = d;
    // Neither bit counts as right, and the bit is stored so that the record states the alignment
    // used. Calling again gives the same offsets.
    if (!right && !left) a |= sitelib::kTextRight;
    const bool above = (a & sitelib::kTextAbove) != 0, below = (a & sitelib::kTextBelow) != 0;
    if (above && below)
        text.offset_y = -(text.block_height * 0.5f);
    else if (below)
        text.offset_y = -text.block_height - d;
    else
        text.offset_y = d;
    if (!above && !below) a |= sitelib::kTextAbove;
    if ((a & sitelib::kTextFlagWithReference) != 0) a &= ~sitelib::kTextUnderline;
    text.style.attributes = a;
}

void TXT_ABM(sitelib::TextRecord& text) {
    // Must precede the layout, which is given the width and font kind set here; TXT_ABST comes
    // last because it needs the new block size.
    TXT_SKAL(text);
    const auto attributes = static_cast<int16_t>(text.style.attributes & 0xFFFF);
    const auto x = static_cast<float>(text.x), y = static_cast<float>(text.y);
    int16_t longest = 0, status = 0;
    // The record's fields are packed: the results come through locals.
    float length = text.block_length, height = text.block_height;
    int16_t lines = text.lines;
    const sitelib::TextStyle st = text.style;
    const float cosine = st.cosine, sine = st.sine, size = st.size, second = st.second_size, width = st.width;
    const int16_t characters = text.characters, font = st.font, kind = text.font_kind;
    TEXPABM(text.text, sitelib::kTextChars, characters, x, y, cosine, sine, font, size, second, kind, width, attributes,
            length, height, lines, longest, status);
    text.block_length = length;
    text.block_height = height;
    text.lines = lines;
    TXT_ABST(text);
}

namespace {

// The block of a text at site-plan coordinates; the characters of its
// longest line go to longest.
void measure32(sitelib::TextRecord& text, int16_t& longest) {
    // Works like TXT_ABM but keeps the coordinates in double precision. The offsets are not
    // renewed here, so a caller that needs them must run TXT_ABST afterwards, as TXT_ABM32 does.
    TXT_SKAL(text);
    int16_t status = 0;
    float length = text.block_length, height = text.block_height;
    int16_t lines = text.lines;
    // Every field through a value: a record may lie on any even address.
    const sitelib::TextStyle st = text.style;
    const double x = text.x, y = text.y;
    const float cosine = st.cosine, sine = st.sine, size = st.size, second = st.second_size, width = st.width;
    // The layout takes the low 16 attribute bits as its flags.
    const auto flags = static_cast<int16_t>(st.attributes & 0xFFFF);
    const int16_t characters = text.characters, font = st.font, kind = text.font_kind;
    LGR_TEXABM(text.text, sitelib::kTextChars, characters, x, y, cosine, sine, font, size, second, kind, width, flags,
               length, height, lines, longest, status);
    text.block_length = length;
    text.block_height = height;
    text.lines = lines;
}

}  // namespace

// Updates the block of the text and gives the character count of its longest line, but leaves the
// offsets as they were.
void TXT_LLBR32(sitelib::TextRecord& text, int16_t& count, float& width) {
    measure32(text, count);
    // The width in sizes at width factor 1, whatever the scaling: what a
    // proportional factor keeping the length is derived from.
    float unit_height = 0;
    int16_t lines = 0, characters = 0, status = 0;
    width = 0;
    const auto flags = static_cast<int16_t>(text.style.attributes & 0xFFFF);
    // Second layout with size 1, kind 1 and width 1. Its results go to width and to locals, so the
    // block measured above is not overwritten.
    LGR_TEXABM(text.text, sitelib::kTextChars, text.characters, text.x, text.y, text.style.cosine, text.style.sine,
               text.style.font, 1.0f, text.style.second_size, int16_t{1}, 1.0f, flags, width, unit_height, lines,
               characters, status);
}

void TXT_ABM32(sitelib::TextRecord& text) {
    int16_t longest = 0;
    measure32(text, longest);
    TXT_ABST(text);
}

// Mode 0 copies the current text out, any other mode copies it in. The caller's buffer must hold
// 14 bytes in both directions.
void T_ACT(const int16_t& mode, uint8_t* value) {
    if (mode == 0)
        std::memcpy(value, current_text(), kCurrentTextBytes);
    else
        std::memcpy(current_text(), value, kCurrentTextBytes);
}

void sitelib::text_box(const TextRecord& text, float factor, double* box) { block_box(text, factor, box); }

// Passing null takes the function away again, and the factors stored in the text files then apply.
void sitelib::set_representation_flags_access(RepresentationFlagsAccess access) { g_representation_flags = access; }
