// Plot texts: the anchor offset, the measured box used for clipping and
// the extent, and the head and character records.
#include "plot/texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "filesys/project.h"
#include "platform/files.h"
#include "plot/plot.h"
#include "plot_state.h"
#include "vecdraw/texts.h"

using namespace plot;

namespace {

// The characters field of a text record holds 120 characters.
constexpr int32_t kMaxText = 120;

// A positive length is capped by the buffer, otherwise the field's own length counts. The clamp
// turns a negative length into an empty text and cuts long ones: length 200 in a 150 character
// buffer gives 150, then 120.
std::string text_of(const char* text, int32_t text_len, int16_t length) {
    const int32_t n = length > 0 ? std::min<int32_t>(length, text_len) : velk::field_length(text, text_len);
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(n, 0, kMaxText)));
}

}  // namespace

// With an offset, the text point is the anchor moved by the offset in the text's direction, the
// second point is the anchor itself, and 0x800 is set. For the anchor (10,10), offset (2,1) and
// direction (0,1) the text point is (9,12).
void PTXT_POS(const float& x, const float& y, const float& dx_in, const float& dy_in, const float& cosine,
              const float& sine, int16_t& flags, float& x_out, float& y_out, float& second_x, float& second_y) {
    float dx = 0, dy = 0;
    // With 0x800 already set the shift has been made, so dx_in and dy_in pass through below as the
    // second point.
    if ((flags & 0x800) == 0) {
        dx = dx_in;
        dy = dy_in;
        // Unless 0x80 is set, either of the two low bits cancels the offset along the text and
        // bits 4 or 8 the one across it.
        if ((flags & 0x80) == 0) {
            if ((flags & 3) != 0) dx = 0;
            if ((flags & 0xc) != 0) dy = 0;
        }
    }
    if (dx != 0 || dy != 0) {
        x_out = x + dx * cosine - dy * sine;
        y_out = y + dx * sine + dy * cosine;
        second_x = x;
        second_y = y;
        flags = static_cast<int16_t>(flags | 0x800);
        return;
    }
    x_out = x;
    y_out = y;
    second_x = dx_in;
    second_y = dy_in;
}

void PTXT_SIZ(const char* text, int32_t text_len, const int16_t& length, const int16_t& font, const int16_t& flags,
              const float& x, const float& y, const float& width_factor, const float& height, const float& cosine,
              const float& sine, const float& slant, float& start_x, float& start_y, float* corner_x, float* corner_y,
              float& width, float& box_height, int16_t& lines, int16_t& characters) {
    std::string t = text_of(text, text_len, length);
    if (t.empty()) t = " ";
    TextLayout r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.text, t.data(), t.size());
    r.text_length = static_cast<int16_t>(t.size());
    r.font = font;
    r.flags = flags;
    r.x = x, r.y = y;
    r.cosine = cosine, r.sine = sine;
    r.height = height;
    r.slant = slant;
    // The sign of the factor picks the mode and its size the value: -0.8 without 0x2000 gives mode
    // 12 and 0.8, and 0.8 with it gives mode 1.
    if (width_factor == 0) {
        r.width_mode = 1;
        r.width_value = 1;
    } else {
        r.width_mode = static_cast<int16_t>((width_factor > 0 ? 1 : 2) + ((flags & 0x2000) == 0 ? 10 : 0));
        r.width_value = std::fabs(width_factor);
    }
    if (TEXABM(r) == 0) {
        // No font to measure with: an empty block at the anchor.
        r.start_x = x, r.start_y = y;
        r.width = 0;
        r.block_height = height;
        r.lines = 1;
        r.characters = 0;
    }
    start_x = r.start_x;
    start_y = r.start_y;
    lines = r.lines;
    characters = r.characters;
    const double h = height;
    const double sx = r.start_x, sy = r.start_y;
    const double u = 0.5 * std::fabs(h * slant);
    double v = 0.5 * h;
    const double wn = 0.5 * h;
    // A negative slant leans out on the left, so its share must be in v before the corner is
    // computed. For height 10 and slant -0.2 the left margin is 5 + 1 = 6.
    if (slant < 0) v += u;
    const double lx = sx - v * cosine + wn * sine, ly = sy - v * sine - wn * cosine;
    // A positive slant leans out on the right, so it is added after the corner is fixed and only
    // makes the box wider. Either sign gives the same width, text width + 11 in that example.
    if (slant > 0) v += u;
    const double bw = static_cast<double>(r.width) + v + 0.5 * h, bh = static_cast<double>(r.block_height) + 2 * wn;
    width = static_cast<float>(bw);
    box_height = static_cast<float>(bh);
    // The corners run from the lower left along the baseline and back over the top, turned into
    // the text's direction. Both corner arrays must hold four values.
    const double ax[4] = {0, bw, bw, 0}, ay[4] = {0, 0, bh, bh};
    for (int i = 0; i < 4; ++i) {
        corner_x[i] = static_cast<float>(lx + ax[i] * cosine - ay[i] * sine);
        corner_y[i] = static_cast<float>(ly + ax[i] * sine + ay[i] * cosine);
    }
}

int16_t PTEXT(const char* text, int32_t text_len, const int16_t& length, const int16_t& font, const int16_t& flags_in,
              const float& x, const float& y, const float& dx, const float& dy, const float& width_factor,
              const float& height, const float& cosine, const float& sine, const float& slant) {
    const std::string t = text_of(text, text_len, length);
    if (t.empty()) return 0;
    int16_t flags = flags_in;
    float ax = 0, ay = 0, second_x = 0, second_y = 0;
    PTXT_POS(x, y, dx, dy, cosine, sine, flags, ax, ay, second_x, second_y);
    float start_x, start_y, cx[4], cy[4], w, h;
    int16_t lines, characters;
    const int16_t n = static_cast<int16_t>(t.size());
    PTXT_SIZ(t.data(), n, n, font, flags, ax, ay, width_factor, height, cosine, sine, slant, start_x, start_y, cx, cy,
             w, h, lines, characters);
    int16_t common = 0xf;
    // The text is dropped only when all four corners lie beyond the same window edge; otherwise it
    // is written whole.
    for (int i = 0; i < 4; ++i) common &= clip_code(cx[i], cy[i]);
    if (common != 0) return 0;
    for (int i = 0; i < 4; ++i) widen(cx[i], cy[i]);
    const State& s = state();
    const int16_t width_word = size_word(width_factor);
    const int16_t slant_word = direction_word(slant);
    // The type decides which fields follow: 0x30 has no width, slant or direction, 0x31 has them,
    // and 0x33 adds the second point. The rounded words are compared, so a width factor of 0.004
    // counts as 0 and still allows 0x30.
    uint8_t type = 0x31;
    if ((flags & 0x800) != 0)
        type = 0x33;
    else if (width_word == 0 && slant_word == 0 && cosine == 1.0f && sine == 0.0f)
        type = 0x30;
    Record head(type);
    head.byte(s.pen).byte(font).word(flags).real(ax).real(ay).word(size_word(height));
    if (type != 0x30) head.word(width_word).word(slant_word).word(direction_word(cosine)).word(direction_word(sine));
    if (type == 0x33) head.real(second_x).real(second_y);
    if (int16_t rc = append(head); rc != 0) return rc;
    Record chars(0x3e);
    // A length byte precedes the characters. At most 120 of them make 122 bytes, which fits the
    // record.
    chars.byte(n).text(t, t.size());
    return append(chars);
}

// Draws a text file line by line, starting at x, y. A path that cannot be resolved or a file that
// cannot be opened ends the call without a trace in the plot, as the group is opened only after
// reading.
void PTEXTD(const char* file, int32_t file_len, const int16_t& length, const float& x, const float& y,
            const float& cosine, const float& sine, const int16_t& font, const float& spacing,
            const float& width_factor, const float& height, const float& slant) {
    const int32_t n = length > 0 ? std::min<int32_t>(length, file_len) : velk::field_length(file, file_len);
    std::string name(file, static_cast<size_t>(std::clamp<int32_t>(n, 0, 260)));
    char path[260];
    std::memset(path, ' ', sizeof path);
    const int16_t plen = PROJPFAD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), path, sizeof path);
    if (plen <= 0) return;
    plat::OpenSpec spec;
    const int32_t h = plat::file_open(velk::field_string(path, std::min<int32_t>(plen, sizeof path)), spec);
    if (h <= 0) return;
    std::string content;
    char buf[4096];
    for (int64_t got; (got = plat::file_read(h, buf, sizeof buf)) > 0;) content.append(buf, static_cast<size_t>(got));
    // opened for reading: nothing to lose
    (void)plat::file_close(h);
    PGRUPP(int16_t{0});
    float px = x, py = y;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.resize(std::min<size_t>(line.size(), kMaxText));
        // A line of blanks is written as a single blank, while an empty one writes nothing. Both
        // still take up a line's spacing.
        const bool blank = !line.empty() && line.find_first_not_of(' ') == std::string::npos;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (blank) line = " ";
        if (!line.empty()) {
            const int16_t len = static_cast<int16_t>(line.size());
            const float zero = 0;
            PTEXT(line.data(), len, len, font, int16_t{9}, px, py, zero, zero, width_factor, height, cosine, sine,
                  slant);
        }
        // Steps at right angles to the text, downwards for horizontal text: direction (1,0) and
        // spacing 5 lower y by 5.
        px += spacing * sine;
        py -= spacing * cosine;
    }
    PGRUPP(int16_t{9});
}

int16_t PTXVAR(const char* name, int32_t name_len, const int16_t& name_length, const char* value, int32_t value_len,
               const int16_t& value_length) {
    const int32_t nl = name_length == 0 ? velk::field_length(name, name_len) : std::min<int32_t>(name_length, name_len);
    int32_t vl = value_length == 0 ? velk::field_length(value, value_len) : std::min<int32_t>(value_length, value_len);
    if (vl < 0) vl = 0;
    // The limits add up to 19 + 1 + 100 = 120 characters, the most a character record takes. The
    // test comes before the first append, so a refused pair writes nothing.
    if (nl < 1 || nl > 19 || vl > 100) return -1;
    const std::string text =
        std::string(name, static_cast<size_t>(nl)) + ' ' + std::string(value, static_cast<size_t>(vl));
    if (int16_t rc = append(Record(0x3a)); rc != 0) return rc;
    Record chars(0x3e);
    chars.byte(static_cast<int>(text.size())).text(text, text.size());
    return append(chars);
}
