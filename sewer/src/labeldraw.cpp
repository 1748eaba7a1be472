// Label blocks of the network drawing: item texts joined into one label
// line and drawn as a site-plan text at the manhole, the pipe or its ends.
#include "kanal/labeldraw.h"

#include <cstring>

#include "cad/cad.h"
#include "kanal/geometry.h"
#include "kanal/labels.h"
#include "kanal/netdraw.h"
#include "kanal/settings.h"
#include "sitelib/objdraw.h"
#include "sitelib/textrecords.h"

namespace {

constexpr int16_t kStore = 1;
constexpr int32_t kLine = 120, kItem = 40;
constexpr float kSmall = 0.7f;  // start and end values are smaller
constexpr double kDiagonal = 0.7071;

enum Word : int16_t { kManholeWord = 31, kPipeWord = 32, kNumberWord = 33, kStartWord = 34, kEndWord = 35 };

bool is_end(const IS& r) { return std::memcmp(r.EKNOT, "$$END", 5) == 0; }
bool point_missing(const VS& h, const IS& r) { return r.INP == 0 && (h.FLAG & kanal::kFromPoints) != 0; }
double outer_radius(const IS& r) { return (static_cast<double>(r.SLANG) + 2.0 * r.SWD) / 2000.0; }

struct Pipe {
    double r1, h1, r2, h2;
    double length = 0, sine = 0, cosine = 1;
    explicit Pipe(const IS& r) : r1(r.R1), h1(r.H1), r2(r.R2), h2(r.H2) {
        HALTLEN(r1, h1, r2, h2, length);
        double bearing = 0;
        DWINK(r1, h1, r2, h2, sine, cosine, bearing);
    }
};

// What one block shows and how.
struct Block {
    Word word;
    int16_t first, last;  // item codes
    const char* separator;
    // Builds item `code`; -1 skips it.
    int16_t (*item)(int16_t code, const VS& h, const IS& r, char* out);
    // Items per line for the code under the block's word.
    int16_t (*per_line)(int16_t code, int16_t word);
    bool small;
};

int16_t one_per_line(int16_t, int16_t) { return 1; }

// Blank line and item buffers, the items added while they fit.
int16_t assemble(const Block& b, const VS& h, const IS& r, char* line) {
    const int16_t word = KZ_INT(static_cast<int16_t>(b.word), int16_t{0});
    (void)KB_INI(int16_t{0}, line, kLine);  // blanks a line in memory: answers 0
    for (int32_t code = b.first; code <= b.last; ++code) {
        const int bit = code % 100;
        if (bit > 15 || (word & (1 << bit)) == 0) continue;
        char item[kItem];
        std::memset(item, ' ', kItem);
        if (b.item(code, h, r, item) == -1) continue;
        const int16_t per_line = b.per_line(code, word);
        if (KB_ADD(int16_t{0}, per_line, b.separator, 5, item, kItem, line, kLine) == -1) break;
    }
    int16_t length = 0;
    (void)KB_END(int16_t{0}, line, kLine, length);  // measures a line in memory: answers 0
    return length;
}

// The common frame: view test at the reference point, the line, the text.
// `anchor` may move the anchor; false ends the block.
template <typename Anchor>
void draw(const Block& b, const VS& h, const IS& r, double test_x, double test_y, bool needs_pipe, Anchor anchor,
          bool along, int32_t attributes, int32_t reversed_attributes) {
    if (LGR_KTEST(test_x, test_y) != 0) return;
    const Pipe p(r);
    if (needs_pipe && (is_end(r) || p.length == 0)) return;
    double x = test_x, y = test_y;
    if (!anchor(p, x, y)) return;
    alignas(8) sitelib::TextRecord t;
    TXT_DINI(t);
    char line[kLine];
    const int16_t length = assemble(b, h, r, line);
    if (length <= 0) return;
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    t.x = t.reference_x = x - rx;
    t.y = t.reference_y = y - ry;
    const float scale = b.small ? kSmall : 1.0f;
    t.style.size = KZ_REAL(int16_t{2}, int16_t{0}) * scale;
    t.style.width = KZ_REAL(int16_t{3}, int16_t{0}) * scale;
    if (along) {
        const bool back = p.cosine < 0;
        t.style.cosine = static_cast<float>(back ? -p.cosine : p.cosine);
        t.style.sine = static_cast<float>(back ? -p.sine : p.sine);
        t.style.attributes = back ? reversed_attributes : attributes;
    } else {
        t.style.cosine = 1.0f;
        t.style.sine = 0.0f;
        // Fixed pitch like the pipe labels: the width is a character width
        // that the factor scales, not a factor of the height.
        t.style.attributes &= ~sitelib::kTextProportional;
    }
    std::memcpy(t.text, line, kLine);
    t.characters = length;
    TXT_ABM(t);
    const float factor = KZ_REAL(int16_t{1}, int16_t{0});
    TXT_DIS(int16_t{-1}, t, factor);
}

bool keep_anchor(const Pipe&, double&, double&) { return true; }

int16_t manhole_item(int16_t code, const VS& h, const IS& r, char* out) {
    return KB_SCHA(int16_t{0}, kStore, static_cast<int16_t>(code % 100), h, r, out, kItem);
}
int16_t pipe_item(int16_t code, const VS& h, const IS& r, char* out) {
    int16_t c = static_cast<int16_t>(code % 100);
    if (c == 1 && r.PKZ >= 1) c = 10;
    return KB_HALT(int16_t{0}, kStore, c, int16_t{4}, h, r, out, kItem);
}
int16_t number_item(int16_t code, const VS& h, const IS& r, char* out) {
    return KB_NUMM(int16_t{0}, kStore, static_cast<int16_t>(code % 100), h, r, out, kItem);
}
int16_t start_item(int16_t code, const VS& h, const IS& r, char* out) {
    return KB_SANF(int16_t{0}, kStore, static_cast<int16_t>(code % 100), h, r, out, kItem);
}
int16_t end_item(int16_t code, const VS& h, const IS& r, char* out) {
    return KB_SEND(int16_t{0}, kStore, static_cast<int16_t>(code % 100), h, r, out, kItem);
}
// Channel and pipe number share a line when both are on.
int16_t numbers_per_line(int16_t code, int16_t word) {
    const int16_t both = (1 << 7) | (1 << 8);
    return code == 307 && (word & both) == both ? 2 : 1;
}

}  // namespace

int16_t KG_SCHA(const int16_t& /*mode*/, const VS& header, const IS& record) {
    // Further outlets of a manhole (marked 1 to 99) carry no manhole label.
    if (record.FLAG >= 1 && record.FLAG <= 99) return 0;
    const Pipe p(record);
    if (p.length == 0 && !is_end(record)) return 0;
    static const Block b{kManholeWord, 400, 410, ",    ", manhole_item, one_per_line, false};
    const double radius = outer_radius(record);
    draw(
        b, header, record, p.r1, p.h1, false,
        [radius](const Pipe&, double& x, double& y) {
            if (kanal::draw_options().manholes) {
                x -= kDiagonal * radius;
                y += kDiagonal * radius;
            }
            return true;
        },
        false, 0, 0);
    return 0;
}

int16_t KG_HALT(const int16_t& /*mode*/, const VS& header, const IS& record) {
    static const Block b{kPipeWord, 100, 115, ",    ", pipe_item, one_per_line, false};
    const Pipe p(record);
    draw(b, header, record, (p.r1 + p.r2) * 0.5, (p.h1 + p.h2) * 0.5, true, keep_anchor, true, 51 + 4, 51 + 8);
    return 0;
}

int16_t KG_NUMM(const int16_t& /*mode*/, const VS& header, const IS& record) {
    static const Block b{kNumberWord, 307, 314, "/    ", number_item, numbers_per_line, false};
    const Pipe p(record);
    draw(b, header, record, (p.r1 + p.r2) * 0.5, (p.h1 + p.h2) * 0.5, true, keep_anchor, true, 51 + 8, 51 + 4);
    return 0;
}

int16_t KG_SANF(const int16_t& /*mode*/, const VS& header, const IS& record) {
    static const Block b{kStartWord, 201, 203, ",    ", start_item, one_per_line, true};
    const float radius = static_cast<float>(outer_radius(record));
    const double r1 = record.R1, h1 = record.H1;
    draw(
        b, header, record, r1, h1, true,
        [radius](const Pipe& p, double& x, double& y) {
            if (kanal::draw_options().manholes) LIN_TEI8(int16_t{0}, radius, p.r1, p.h1, p.r2, p.h2, x, y);
            return true;
        },
        true, 48 + 1 + 4, 48 + 2 + 8);
    return 0;
}

int16_t KG_SEND(const int16_t& /*mode*/, const VS& header, const IS& record) {
    static const Block b{kEndWord, 701, 703, ",    ", end_item, one_per_line, true};
    const double r2 = record.R2, h2 = record.H2;
    const int32_t next = record.NF[0];
    draw(
        b, header, record, r2, h2, true,
        [&header, next](const Pipe& p, double& x, double& y) {
            if (!kanal::draw_options().manholes) return true;
            // The end manhole's size; a number outside the network is a read error.
            IS e;
            if (next < 1 || next > header.NSATZ || !kanal::read_record(header.LUN, next, e)) return false;
            const float radius = static_cast<float>(outer_radius(e));
            LIN_TEI8(int16_t{1}, radius, p.r1, p.h1, p.r2, p.h2, x, y);
            return true;
        },
        true, 48 + 2 + 4, 48 + 1 + 8);
    return 0;
}

int16_t KG_TEXT(const int16_t& /*mode*/, const VS& header, const IS& record) {
    if (point_missing(header, record)) return 0;
    const int16_t zero = 0;
    KG_SCHA(zero, header, record);
    KG_HALT(zero, header, record);
    KG_NUMM(zero, header, record);
    KG_SANF(zero, header, record);
    KG_SEND(zero, header, record);
    return 0;
}
