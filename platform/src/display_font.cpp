// Fonts through FreeType with the DejaVu faces.
//
// Glyphs are rendered one bit deep (the back buffer holds palette indices,
// so there is nothing to blend with). The cell font of the character screen
// (face "VELKOEM", and any fixed-pitch or OEM font) is DejaVu Sans Mono,
// whose repertoire covers code page 850 with its box-drawing characters;
// every character sits in its own cell of the average width.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "platform/cp850.h"
#include "platform/display.h"

namespace plat {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One loaded face with its metrics and drawing transform. The destructor closes the face, so it
// has to run while the FreeType library that opened it is still alive.
struct FontObj {
    FT_Face face = nullptr;
    FontSpec spec;
    FontMetrics metrics;
    std::string face_name;
    bool fixed = false;
    double angle = 0;  // radians, counter-clockwise
    double x_scale = 1.0;
    ~FontObj() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

// Handles count up from 1 and are not used again after font_delete, so a stale handle finds
// nothing instead of another font.
struct FontState {
    FT_Library lib = nullptr;
    std::map<int32_t, std::unique_ptr<FontObj>> fonts;
    int32_t next = 1;
    ~FontState() {
        // The faces must go before the library. Members are destroyed only after this body, so
        // without the clear each FontObj would close its face after FT_Done_FreeType had already
        // released it.
        fonts.clear();
        if (lib != nullptr) FT_Done_FreeType(lib);
    }
};

FontState& state() {
    static FontState s;
    return s;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The DejaVu file for a logical font.
std::string file_for(const FontSpec& spec, bool& fixed) {
    const std::string face = cp850_upper_text(spec.face);
    // Decided from the request, not from the file. It also selects the layout: text_width and
    // text_draw place fixed fonts in equal cells and other fonts by glyph advances.
    fixed = face == "VELKOEM" || (spec.pitch_family & 3) == 1 || spec.charset == 255 ||
            face.find("MONO") != std::string::npos || face.find("COURIER") != std::string::npos ||
            face.find("FIXED") != std::string::npos || face.find("TERMINAL") != std::string::npos;
    const bool bold = spec.weight >= 600;
    const bool italic = spec.italic;
    std::string base;
    // The order matters: a fixed request wins over any serif name, and "SANS SERIF" must fail the
    // serif test because it contains SANS.
    if (fixed)
        base = "DejaVuSansMono";
    else if (face.find("SERIF") != std::string::npos && face.find("SANS") == std::string::npos)
        base = "DejaVuSerif";
    else if (face.find("TIMES") != std::string::npos || face.find("ROMAN") != std::string::npos)
        base = "DejaVuSerif";
    else
        base = "DejaVuSans";
    const bool serif = base == "DejaVuSerif";
    // The serif faces name their slanted style Italic, the others Oblique: weight 700 with italic
    // gives DejaVuSerif-BoldItalic.ttf but DejaVuSans-BoldOblique.ttf.
    const char* style = "";
    if (bold && italic)
        style = serif ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
        style = "-Bold";
    else if (italic)
        style = serif ? "-Italic" : "-Oblique";
    return base + style + ".ttf";
}

// Rounds 64ths of a pixel to whole pixels: 100 (1.56 pixels) becomes 132 >> 6 = 2.
int32_t round_26_6(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

FontObj* find(int32_t font) {
    auto it = state().fonts.find(font);
    return it == state().fonts.end() ? nullptr : it->second.get();
}

}  // namespace

std::string font_folder() {
    std::string env;
    // A non-empty variable overrides the list below entirely: if the mono face is not in that
    // folder the result is empty, with no fallback to the system folders.
    if (const char* e = std::getenv("VELK_FONTDIR"); e != nullptr && *e != '\0') {
        env = e;
        if (file_exists(env + "/DejaVuSansMono.ttf")) return env;
        return {};
    }
    static const char* const kFolders[] = {
        "/usr/share/fonts/truetype/dejavu",     "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
        "/usr/share/fonts/truetype/ttf-dejavu", "/usr/local/share/fonts",  "/usr/share/fonts/dejavu-sans-mono-fonts",
    };
    for (const char* f : kFolders)
        if (file_exists(std::string(f) + "/DejaVuSansMono.ttf")) return f;
    return {};
}

int32_t font_create(const FontSpec& spec) {
    FontState& st = state();
    const std::string folder = font_folder();
    if (folder.empty()) return kFontNoFile;
    auto obj = std::make_unique<FontObj>();
    obj->spec = spec;
    std::string file = folder + "/" + file_for(spec, obj->fixed);
    if (!file_exists(file)) {
        // A missing bold or slanted file falls back to the regular one of the same family. Weight
        // and slant play no part in the fixed test, so obj->fixed stays as it was set.
        bool fixed_unused = false;
        FontSpec plain = spec;
        plain.weight = 400;
        plain.italic = false;
        file = folder + "/" + file_for(plain, fixed_unused);
        if (!file_exists(file)) return kFontNoFile;
    }
    // The library starts with the first font. The pointer is put back to null on failure, so a
    // later call tries again.
    if (st.lib == nullptr && FT_Init_FreeType(&st.lib) != 0) {
        st.lib = nullptr;
        return kFontNoFace;
    }
    if (FT_New_Face(st.lib, file.c_str(), 0, &obj->face) != 0) {
        obj->face = nullptr;
        return kFontNoFace;
    }
    FT_Face f = obj->face;
    const double units = f->units_per_EM;
    // FreeType gives the descender as negative below the baseline; desc_u is its positive depth.
    const double asc_u = f->ascender, desc_u = -f->descender;
    double em;
    int32_t cell_height;
    // A positive height is the whole cell, a negative one the em size, and zero means an em of 12.
    // With 2000 units per em, ascender 1800 and depth 600, height 24 gives em 20, and height -20
    // gives a cell of 24.
    if (spec.height > 0) {
        cell_height = spec.height;
        em = spec.height * units / (asc_u + desc_u);
    } else if (spec.height < 0) {
        em = -static_cast<double>(spec.height);  // -INT32_MIN has no int
        cell_height = static_cast<int32_t>(std::lround(em * (asc_u + desc_u) / units));
    } else {
        em = 12;
        cell_height = static_cast<int32_t>(std::lround(em * (asc_u + desc_u) / units));
    }
    em = std::max(em, 1.0);
    // The size is in 64ths of a point, and at 72 dpi a point is a pixel: em 20 is passed as 1280.
    if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) return kFontNoFace;

    // The average width: that of 'x' in fixed pitch, else of the alphabet's mean.
    const FT_UInt gx = FT_Get_Char_Index(f, 'x');
    // Used when the face has no 'x' or it fails to load. The measurement has to come before
    // FT_Set_Transform below, which would alter the advance.
    double advance = em * 0.6;
    if (gx != 0 && FT_Load_Glyph(f, gx, FT_LOAD_DEFAULT) == 0) advance = f->glyph->advance.x / 64.0;
    // A requested width stretches the glyphs horizontally: width 12 over a natural advance of 10
    // gives a scale of 1.2.
    if (spec.width > 0 && advance > 0) {
        obj->x_scale = spec.width / advance;
        advance = spec.width;
    }
    FontMetrics& m = obj->metrics;
    m.height = cell_height;
    m.ascent = static_cast<int32_t>(std::lround(cell_height * asc_u / (asc_u + desc_u)));
    // Taken as the remainder, not rounded separately, so that ascent and descent always add up to
    // the cell height.
    m.descent = cell_height - m.ascent;
    m.ave_char_width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(advance)));
    m.max_char_width = std::max<int32_t>(
        m.ave_char_width, round_26_6(static_cast<FT_Pos>(f->max_advance_width * em / units * 64 * obj->x_scale)));
    m.overhang = 0;
    // Escapement is in tenths of a degree: 900 is a quarter turn.
    obj->angle = spec.escapement / 10.0 * kPi / 180.0;
    obj->face_name =
        std::string(f->family_name != nullptr ? f->family_name : "DejaVu") +
        (f->style_name != nullptr && std::string(f->style_name) != "Book" ? std::string(" ") + f->style_name : "");
    // Stretch along the baseline first, then rotation, in 16.16 fixed point. The transform stays
    // on the face and also applies to the advances that text_width reads.
    if (obj->x_scale != 1.0 || obj->angle != 0) {
        const double c = std::cos(obj->angle), s = std::sin(obj->angle);
        FT_Matrix mat;
        mat.xx = static_cast<FT_Fixed>(std::lround(c * obj->x_scale * 65536));
        mat.xy = static_cast<FT_Fixed>(std::lround(-s * 65536));
        mat.yx = static_cast<FT_Fixed>(std::lround(s * obj->x_scale * 65536));
        mat.yy = static_cast<FT_Fixed>(std::lround(c * 65536));
        FT_Set_Transform(f, &mat, nullptr);
    }
    // Registered only once everything has succeeded; on the earlier returns the unique_ptr closes
    // whatever face was opened.
    const int32_t handle = st.next++;
    st.fonts[handle] = std::move(obj);
    return handle;
}

void font_delete(int32_t font) { state().fonts.erase(font); }

bool font_exists(int32_t font) { return find(font) != nullptr; }

FontMetrics font_metrics(int32_t font) {
    const FontObj* f = find(font);
    return f != nullptr ? f->metrics : FontMetrics{};
}

std::string font_face_name(int32_t font) {
    const FontObj* f = find(font);
    return f != nullptr ? f->face_name : std::string();
}

int32_t text_width(int32_t font, std::string_view text) {
    FontObj* f = find(font);
    if (f == nullptr) return 0;
    // No glyph is loaded here; the result matches the cells text_draw steps through.
    if (f->fixed) return static_cast<int32_t>(text.size()) * f->metrics.ave_char_width;
    double w = 0;
    for (unsigned char c : text) {
        const FT_UInt g = FT_Get_Char_Index(f->face, cp850_to_unicode(c));
        // The length of the advance vector is taken because a rotated font has a y part as well.
        // Fractions are summed and rounded once at the end; a glyph that fails to load adds
        // nothing.
        if (FT_Load_Glyph(f->face, g, FT_LOAD_DEFAULT) == 0)
            w += std::hypot(f->face->glyph->advance.x, f->face->glyph->advance.y) / 64.0;
    }
    return static_cast<int32_t>(std::lround(w));
}

void text_draw(Canvas& canvas, int32_t font, int32_t x, int32_t y, std::string_view text, uint8_t fg, uint8_t bg,
               bool opaque) {
    FontObj* f = find(font);
    if (f == nullptr || text.empty()) return;
    const FontMetrics& m = f->metrics;
    const double c = std::cos(f->angle), s = std::sin(f->angle);
    if (opaque) {
        const int32_t w = text_width(font, text);
        if (f->angle == 0) {
            canvas.fill_rect({x, y, x + w, y + m.height}, bg);
        } else {
            // The rotated cell box as a polygon about (x, y).
            auto at = [&](double u, double v) {
                // u runs along the baseline and v down the cell. At a quarter turn (c = 0, s = 1)
                // u moves up the screen and v to the right.
                return Point{static_cast<int32_t>(std::lround(x + u * c + v * s)),
                             static_cast<int32_t>(std::lround(y - u * s + v * c))};
            };
            canvas.polygon({at(0, 0), at(w, 0), at(w, m.height), at(0, m.height)}, FillRule::kAlternate, true, bg,
                           nullptr);
        }
    }
    // Pen position on the baseline, in pixels (y down).
    double px = x + m.ascent * s, py = y + m.ascent * c;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<uint8_t>(text[i]);
        // Fixed cells are computed afresh from the index, so rounding does not build up and a
        // skipped glyph still leaves its cell empty.
        if (f->fixed) {
            const double u = static_cast<double>(i) * m.ave_char_width;
            px = x + u * c + m.ascent * s;
            py = y - u * s + m.ascent * c;
        }
        const FT_UInt g = FT_Get_Char_Index(f->face, cp850_to_unicode(ch));
        if (f->angle != 0 || f->x_scale != 1.0) {
            // The fraction of the pen position goes into the glyph's outline, and the whole part
            // is added when the bitmap is placed. FreeType's y points up, hence the sign: px 10.25
            // gives 16, py 20.75 gives -48.
            FT_Vector delta{static_cast<FT_Pos>(std::lround((px - std::floor(px)) * 64)),
                            static_cast<FT_Pos>(std::lround(-(py - std::floor(py)) * 64))};
            FT_Set_Transform(f->face, nullptr, nullptr);
            FT_Matrix mat;
            mat.xx = static_cast<FT_Fixed>(std::lround(c * f->x_scale * 65536));
            mat.xy = static_cast<FT_Fixed>(std::lround(-s * 65536));
            mat.yx = static_cast<FT_Fixed>(std::lround(s * f->x_scale * 65536));
            mat.yy = static_cast<FT_Fixed>(std::lround(c * 65536));
            FT_Set_Transform(f->face, &mat, &delta);
        }
        // A glyph that fails is skipped before the pen moves, which agrees with text_width for
        // proportional fonts.
        if (FT_Load_Glyph(f->face, g, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        const FT_GlyphSlot slot = f->face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const auto ox = static_cast<int32_t>(std::floor(px)) + slot->bitmap_left;
        // bitmap_top is the height of the top row above the baseline, so it is subtracted in a
        // y-down bitmap.
        const auto oy = static_cast<int32_t>(std::floor(py)) - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const unsigned char* line = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                // One-bit rows hold eight pixels a byte, leftmost in the high bit: column 10 is
                // byte 1, mask 0x20. Other formats are read as a byte per pixel and cut at half
                // intensity.
                const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col >> 3] & (0x80 >> (col & 7))) != 0
                                                                    : line[col] >= 128;
                if (on) canvas.set_pixel(ox + static_cast<int32_t>(col), oy + static_cast<int32_t>(row), fg);
            }
        }
        if (!f->fixed) {
            // The advance is already stretched and rotated by the face's transform, so it is added
            // as it is, with y flipped.
            px += slot->advance.x / 64.0;
            py -= slot->advance.y / 64.0;
        }
    }
}

}  // namespace plat
