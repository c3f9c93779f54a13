// FreeType rendering of plate symbols.
#include "glyph_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace train {

namespace {
// The 32 plate symbols in alphabet order; load measures its width ratio over these, so a font's
// ratio reflects only plate characters.
constexpr const char *symbols = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";
}

// Holds the FreeType library and every opened face, each kept open until the destructor; render
// and coverage change the shared face's size and transform, which is why a font cannot be used
// from two threads at once.
struct glyph_renderer::impl {
    FT_Library lib = nullptr;
    struct font {
        std::string path;
        FT_Face face = nullptr;
        double cap_ratio = 0.7;    // cap height / em size
        double width_ratio = 0.5;  // mean glyph width / cap height
    };
    std::vector<font> fonts;
};

// When initialisation fails, lib stays null and load then refuses every font with -1.
glyph_renderer::glyph_renderer() : d_(new impl) {
    FT_Init_FreeType(&d_->lib);
}

glyph_renderer::~glyph_renderer() {
    for (auto &f : d_->fonts) FT_Done_Face(f.face);
    if (d_->lib) FT_Done_FreeType(d_->lib);
}

int glyph_renderer::font_count() const {
    return static_cast<int>(d_->fonts.size());
}
const std::string &glyph_renderer::font_path(int font) const {
    return d_->fonts.at(font).path;
}
double glyph_renderer::mean_width_ratio(int font) const {
    return d_->fonts.at(font).width_ratio;
}

// FT_Get_Char_Index gives 0 for a character the face has no glyph for.
bool glyph_renderer::has_symbol(int font, char symbol) const {
    return FT_Get_Char_Index(d_->fonts.at(font).face, static_cast<unsigned char>(symbol)) != 0;
}

int glyph_renderer::load(const std::string &path) {
    if (d_->lib == nullptr) return -1;
    impl::font f;
    f.path = path;
    if (FT_New_Face(d_->lib, path.c_str(), 0, &f.face) != 0) return -1;
    // Measure the cap height and the widths at a large size, untransformed.
    FT_Set_Char_Size(f.face, 0, 200 * 64, 72, 72);
    FT_Set_Transform(f.face, nullptr, nullptr);
    // Loads the unhinted outline and takes its control box; false when the load fails or the box
    // has no height.
    auto cbox = [&](char c, FT_BBox &bb) {
        if (FT_Load_Char(f.face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            return false;
        FT_Outline_Get_CBox(&f.face->glyph->outline, &bb);
        return bb.yMax > bb.yMin;
    };
    FT_BBox bb;
    // The H fixes the cap height; a font without one is closed here because it is never stored.
    if (!cbox('H', bb)) {
        FT_Done_Face(f.face);
        return -1;
    }
    // Example: an H 140 pixels tall at this size gives cap_ratio 0.7, and a later render with
    // cap_height 40 asks for an em of 40 / 0.7, about 57.1 pixels.
    const double cap = (bb.yMax - bb.yMin) / 64.0;
    f.cap_ratio = cap / 200.0;
    std::vector<double> widths;
    // The narrow '1' is left out, and each width is divided by the cap height; the default 0.5 is
    // passed as the second argument of middle_half_mean.
    for (const char *s = symbols; *s; ++s)
        if (*s != '1' && cbox(*s, bb)) widths.push_back((bb.xMax - bb.xMin) / 64.0 / cap);
    // The majority width cluster of the font.
    f.width_ratio = middle_half_mean(widths, f.width_ratio);
    // The returned index is the font's position in the vector; every accessor reaches it through
    // at(), which throws for an index out of range.
    d_->fonts.push_back(f);
    return static_cast<int>(d_->fonts.size()) - 1;
}

bitmap glyph_renderer::render(int font, char symbol, const render_params &p, sample_rng &rng) const {
    const impl::font &f = d_->fonts.at(font);
    const double em = p.cap_height / f.cap_ratio;
    if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72)) return bitmap();
    // m = rotation x shear x width scale, in 16.16.
    const double c = std::cos(p.rotation), s = std::sin(p.rotation);
    // Width scale and shear [a b; 0 1] are applied first, then rotation [c -s; s c]; the four
    // entries are that product, scaled to 16.16 fixed point where 1.0 is 65536, and the offset is
    // given in 26.6.
    const double a = p.width_scale, b = p.shear;  // [a b; 0 1]
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround((c * a) * 65536.0));
    m.xy = static_cast<FT_Fixed>(std::lround((c * b - s) * 65536.0));
    m.yx = static_cast<FT_Fixed>(std::lround((s * a) * 65536.0));
    m.yy = static_cast<FT_Fixed>(std::lround((s * b + c) * 65536.0));
    FT_Vector delta{static_cast<FT_Pos>(std::lround(p.offset_x * 64.0)),
                    static_cast<FT_Pos>(std::lround(p.offset_y * 64.0))};
    FT_Set_Transform(f.face, &m, &delta);
    const FT_Error err =
        FT_Load_Char(f.face, static_cast<unsigned char>(symbol), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    // The transform is removed straight after loading so later loads on this face, in load or
    // coverage, stay upright.
    FT_Set_Transform(f.face, nullptr, nullptr);
    if (err || f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return bitmap();
    // Emboldening is a fraction of the cap height here: 0.05 at a cap height of 40 is 2 pixels, or
    // 128 in 26.6 units; negative values thin.
    if (p.embolden != 0.0)
        FT_Outline_Embolden(&f.face->glyph->outline,
                            static_cast<FT_Pos>(std::lround(p.embolden * p.cap_height * 64.0)));
    if (FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL)) return bitmap();
    const FT_Bitmap &bm = f.face->glyph->bitmap;
    const int margin = 2;
    bitmap out(static_cast<int>(bm.width) + 2 * margin, static_cast<int>(bm.rows) + 2 * margin);
    // A threshold of 0.5 gives a level of 127.5; noise touches only partly covered pixels, so only
    // edges can flip and solid ink or paper never does.
    const double level = p.threshold * 255.0;
    for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
        const unsigned char *row = bm.buffer + static_cast<long>(y) * bm.pitch;
        for (int x = 0; x < static_cast<int>(bm.width); ++x) {
            double v = row[x];
            if (p.noise > 0.0 && v > 0.0 && v < 255.0) v += rng.normal() * p.noise * 255.0;
            out.set(x + margin, y + margin, v > level);
        }
    }
    // Cropping to the ink drops the margin again.
    return crop(out, ink_bounds(out));
}

glyph_coverage glyph_renderer::coverage(int font, char symbol, double cap_height, double embolden) const {
    glyph_coverage out;
    const impl::font &f = d_->fonts.at(font);
    const double em = cap_height / f.cap_ratio;
    // The transform is reset before sizing so the outline is upright whatever a previous call
    // left.
    FT_Set_Transform(f.face, nullptr, nullptr);
    if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72) ||
        FT_Load_Char(f.face, static_cast<unsigned char>(symbol), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return out;
    // Unlike render, embolden here is in pixels, and it also widens the pen advance.
    FT_Outline_Embolden(&f.face->glyph->outline, static_cast<FT_Pos>(std::lround(embolden * 64.0)));
    out.advance = f.face->glyph->advance.x / 64.0 + embolden;
    if (FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL)) return out;
    const FT_Bitmap &bm = f.face->glyph->bitmap;
    out.w = static_cast<int>(bm.width);
    out.h = static_cast<int>(bm.rows);
    out.left = f.face->glyph->bitmap_left;
    out.top = f.face->glyph->bitmap_top;
    // Coverage is copied row by row over the pitch, giving a packed w by h array scaled to 0..1.
    out.a.resize(static_cast<size_t>(out.w) * out.h);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.a[static_cast<size_t>(y) * out.w + x] =
                bm.buffer[static_cast<long>(y) * bm.pitch + x] / 255.0f;
    return out;
}

}  // namespace train
