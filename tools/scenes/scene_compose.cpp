// Plate geometry and the pixel work of a scene (see scene_compose.h).
#include "scene_compose.h"

#include <algorithm>
#include <cmath>

namespace scenes {

namespace {

using anpr::eval::box;

// Builds a homography from its nine entries in row-major order, so make(1, 0, tx, 0, 1, ty, 0, 0,
// 1) is a shift by (tx, ty).
homography make(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    homography m;
    m.m = {a, b, c, d, e, f, g, h, i};
    return m;
}

// The part of `b` inside a w x h picture.
box clip(const box &b, int w, int h) {
    // Intersects `b` with [0, w) x [0, h); for b = {-2, 3, 10, 4} and w = 6 this gives x0 = 0 and
    // x1 = min(6, 8) = 6, so {0, 3, 6, 4}, and a box lying wholly outside yields box{}.
    const int x0 = std::max(0, b.x), y0 = std::max(0, b.y);
    const int x1 = std::min(w, b.x + b.w), y1 = std::min(h, b.y + b.h);
    return x1 > x0 && y1 > y0 ? box{x0, y0, x1 - x0, y1 - y0} : box{};
}

// Clamps t to 0..1 and returns 3t² − 2t³, which has zero slope at both ends, so ramps built from
// it have no visible kink; t = 0.5 gives 0.5 and t = 0.25 gives 0.15625.
double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Mean colour of a small window, clamped to the picture.
rgba window_mean(const rgba_image &img, int cx, int cy, int rx, int ry) {
    // Sums the colour over the (2rx+1) x (2ry+1) window, with the loop bounds cut to the picture;
    // if no pixel of the window is inside the picture, n stays 0 and the result is black. Alpha is
    // set to 1 whatever the source alpha is.
    rgba s;
    int n = 0;
    for (int y = std::max(0, cy - ry); y <= std::min(img.h - 1, cy + ry); ++y)
        for (int x = std::max(0, cx - rx); x <= std::min(img.w - 1, cx + rx); ++x) {
            const rgba &p = img.at(x, y);
            s.r += p.r, s.g += p.g, s.b += p.b;
            ++n;
        }
    if (n > 0) s.r /= n, s.g /= n, s.b /= n;
    s.a = 1.f;
    return s;
}

// Linear blend a + (b − a)·t per colour channel: t = 0 gives a, t = 1 gives b, and values outside
// 0..1 extrapolate. Alpha is always 1.
rgba mix(const rgba &a, const rgba &b, double t) {
    const float u = static_cast<float>(t);
    return rgba{a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, 1.f};
}

}  // namespace

// w is the projective denominator; when it is near zero the point goes to infinity, and x and y
// are left untouched.
bool homography::apply(double u, double v, double &x, double &y) const {
    const double w = m[6] * u + m[7] * v + m[8];
    if (std::fabs(w) < 1e-12) return false;
    x = (m[0] * u + m[1] * v + m[2]) / w;
    y = (m[3] * u + m[4] * v + m[5]) / w;
    return true;
}

// Inverse as adjugate over determinant: c00, c01 and c02 are the cofactors of the first row, used
// both for the determinant and as the first column of the result. A near-singular matrix gives k =
// 0 and so an all-zero matrix, whose apply always returns false because its w is 0.
homography homography::inverse() const {
    const auto &a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8],
                 c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    const double k = std::fabs(det) < 1e-300 ? 0.0 : 1.0 / det;
    return make(c00 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k,  //
                c01 * k, (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k,  //
                c02 * k, (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k);
}

// Plain 3 x 3 product; (A * B) applied to a point equals A applied to B's result, so in a chain
// the rightmost factor acts first.
homography homography::operator*(const homography &o) const {
    homography r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += m[i * 3 + k] * o.m[k * 3 + j];
            r.m[i * 3 + j] = s;
        }
    return r;
}

// The factors run right to left. `centre` moves the plate's middle to the origin, so the keystone
// row gives w = 1 + 2·kx·u/width + 2·ky·v/height with u in ±width/2. For kx = 0.2 the left edge
// has w = 0.8 and the right edge w = 1.2, which shrinks the right side. The middle itself keeps w
// = 1 and ends exactly at (cx, cy).
homography pose_map(const plate_pose &p, double width, double height) {
    const double c = std::cos(p.angle), s = std::sin(p.angle);
    const homography centre = make(1, 0, -width / 2, 0, 1, -height / 2, 0, 0, 1);
    const homography keystone =
        make(1, 0, 0, 0, 1, 0, 2 * p.keystone_x / width, 2 * p.keystone_y / height, 1);
    const homography shear = make(1, p.shear, 0, 0, 1, 0, 0, 0, 1);
    const homography scale = make(p.scale, 0, 0, 0, p.scale, 0, 0, 0, 1);
    const homography rotate = make(c, s, 0, -s, c, 0, 0, 0, 1);
    const homography place = make(1, 0, p.cx, 0, 1, p.cy, 0, 0, 1);
    return place * rotate * scale * shear * keystone * centre;
}

// Corner k takes the right edge when bit 0 is set and the bottom edge when bit 1 is set. A corner
// that maps to infinity makes the whole result empty. Mapped x spanning 10.3..50.7 gives x = 10
// and w = 51 − 10 = 41 before clipping.
box warped_box(const homography &h, double width, double height, int img_w, int img_h) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int k = 0; k < 4; ++k) {
        double x, y;
        if (!h.apply(k & 1 ? width : 0.0, k & 2 ? height : 0.0, x, y)) return box{};
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const box whole{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                    static_cast<int>(std::ceil(x1)) - static_cast<int>(std::floor(x0)),
                    static_cast<int>(std::ceil(y1)) - static_cast<int>(std::floor(y0))};
    return clip(whole, img_w, img_h);
}

// The edges are sampled two pixels outside the box on each side. Each sample is a mean over ±ex
// pixels along the edge and ±1 across it; for b.w = 200, ex = 5, so the window is 11 x 3.
void cover_box(rgba_image &scene, const box &b0, double noise, train::sample_rng &rng) {
    const box b = clip(b0, scene.w, scene.h);
    if (b.w <= 0 || b.h <= 0) return;
    // Border colours just outside the box, each a mean along the edge so a
    // single bright pixel does not streak across the patch.
    const int ex = std::max(2, b.w / 40), ey = std::max(2, b.h / 20);
    std::vector<rgba> top(static_cast<size_t>(b.w)), bottom(top.size()), left(static_cast<size_t>(b.h)),
        right(left.size());
    for (int i = 0; i < b.w; ++i) {
        top[static_cast<size_t>(i)] = window_mean(scene, b.x + i, b.y - 2, ex, 1);
        bottom[static_cast<size_t>(i)] = window_mean(scene, b.x + i, b.y + b.h + 1, ex, 1);
    }
    for (int j = 0; j < b.h; ++j) {
        left[static_cast<size_t>(j)] = window_mean(scene, b.x - 2, b.y + j, 1, ey);
        right[static_cast<size_t>(j)] = window_mean(scene, b.x + b.w + 1, b.y + j, 1, ey);
    }
    // Each corner colour is the average of the two edge samples that meet there, so the bilinear
    // term of the Coons patch matches both edges at that corner.
    const rgba tl = mix(top.front(), left.front(), 0.5), tr = mix(top.back(), right.front(), 0.5);
    const rgba bl = mix(bottom.front(), left.back(), 0.5), br = mix(bottom.back(), right.back(), 0.5);
    for (int j = 0; j < b.h; ++j) {
        const double r = (j + 0.5) / b.h;
        for (int i = 0; i < b.w; ++i) {
            const double t = (i + 0.5) / b.w;
            // Coons patch: the two ruled surfaces minus the bilinear corners.
            const rgba ruled_v = mix(top[static_cast<size_t>(i)], bottom[static_cast<size_t>(i)], r);
            const rgba ruled_h = mix(left[static_cast<size_t>(j)], right[static_cast<size_t>(j)], t);
            const rgba corners = mix(mix(tl, tr, t), mix(bl, br, t), r);
            // A single noise value is added to all three channels, so the grain is grey. One
            // normal draw is taken per pixel, in row order.
            const float n = static_cast<float>(noise * rng.normal());
            rgba &d = scene.at(b.x + i, b.y + j);
            d.r = ruled_v.r + ruled_h.r - corners.r + n;
            d.g = ruled_v.g + ruled_h.g - corners.g + n;
            d.b = ruled_v.b + ruled_h.b - corners.b + n;
        }
    }
}

// Only pixels inside the mapped outline's box are visited. Each pixel is traced back into template
// units through the inverse, and kx and ky turn those units into pixels of plate.img.
void paste_plate(rgba_image &scene, const flat_plate &plate, const homography &h, int subsamples) {
    const box b = warped_box(h, plate.width, plate.height, scene.w, scene.h);
    if (b.w <= 0 || b.h <= 0 || plate.img.empty()) return;
    const homography back = h.inverse();
    const double kx = plate.img.w / plate.width, ky = plate.img.h / plate.height;
    // With subsamples = 3 there are 9 samples at offsets 1/6, 1/2 and 5/6 of the pixel, and each
    // sample carries a share of 1/9.
    const int n = std::max(1, subsamples);
    const float share = 1.f / static_cast<float>(n * n);
    for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) {
            rgba sum;  // premultiplied
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    double u, v;
                    if (!back.apply(x + (i + 0.5) / n, y + (j + 0.5) / n, u, v)) continue;
                    const rgba p = plate.img.bilinear(u * kx, v * ky);
                    // bilinear returns colour that is not premultiplied, so it is multiplied by
                    // alpha again here. A sample whose point maps to infinity adds nothing, which
                    // is the same as alpha 0.
                    sum.r += p.r * p.a, sum.g += p.g * p.a, sum.b += p.b * p.a, sum.a += p.a;
                }
            if (sum.a <= 0.f) continue;
            rgba &d = scene.at(x, y);
            const float a = sum.a * share;
            // Premultiplied "over": the photo keeps 1 − a of its colour and the plate adds its
            // mean premultiplied colour. Pixels with no coverage were skipped above, and the
            // scene's alpha is never changed.
            d.r = d.r * (1 - a) + sum.r * share;
            d.g = d.g * (1 - a) + sum.g * share;
            d.b = d.b * (1 - a) + sum.b * share;
        }
}

void cast_shadow(rgba_image &scene, const box &region0, double px, double py, double angle, double darkness,
                 double soft) {
    const box r = clip(region0, scene.w, scene.h);
    // (nx, ny) is the line's normal, and d below is the signed distance of a pixel centre from the
    // line. ramp is at least 1 so that d / ramp never divides by zero.
    const double nx = -std::sin(angle), ny = std::cos(angle);
    const double ramp = std::max(1.0, soft);
    // The shadow fades out near the region's sides so it has no hard box edge.
    const double fade_x = std::max(1.0, 0.15 * r.w), fade_y = std::max(1.0, 0.15 * r.h);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const double d = (x + 0.5 - px) * nx + (y + 0.5 - py) * ny;
            // d = 0 gives lit = 0.5. d ≥ ramp/2 is fully lit, and d ≤ −ramp/2 is in full shadow.
            const double lit = smoothstep(d / ramp + 0.5);
            const double edge =
                std::min({smoothstep((x - r.x + 0.5) / fade_x), smoothstep((r.x + r.w - x - 0.5) / fade_x),
                          smoothstep((y - r.y + 0.5) / fade_y), smoothstep((r.y + r.h - y - 0.5) / fade_y)});
            const double depth = (1.0 - lit) * edge;
            // k runs from 1 (depth 0, untouched) down to `darkness` (depth 1); for darkness 0.4
            // and depth 0.5, k = 0.7. Only the colour is scaled, never alpha.
            const float k = static_cast<float>(1.0 - (1.0 - darkness) * depth);
            rgba &p = scene.at(x, y);
            p.r *= k, p.g *= k, p.b *= k;
        }
}

void adjust_tone(rgba_image &img, double gain, double gamma, double contrast, const box &region) {
    // An empty region means the whole picture; any other region is clipped to the picture first.
    const box r = region.w > 0 && region.h > 0 ? clip(region, img.w, img.h) : box{0, 0, img.w, img.h};
    auto tone = [&](float v) {
        // Gain and gamma work on v/255 clamped to 0..1, but the contrast step is not clamped
        // afterwards. For v = 255, gain 1, gamma 1 and contrast 1.2 the result is 128 + 127·1.2 =
        // 280.4.
        const double t = std::pow(std::clamp(gain * v / 255.0, 0.0, 1.0), gamma) * 255.0;
        return static_cast<float>(128.0 + (t - 128.0) * contrast);
    };
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            rgba &p = img.at(x, y);
            p.r = tone(p.r), p.g = tone(p.g), p.b = tone(p.b);
        }
}

void add_noise(rgba_image &img, double sigma, train::sample_rng &rng) {
    if (sigma <= 0.0) return;
    for (rgba &p : img.px) {
        // Mostly luminance noise, with a little per channel, as sensors give.
        const double l = rng.normal() * sigma;
        p.r += static_cast<float>(l + 0.3 * sigma * rng.normal());
        p.g += static_cast<float>(l + 0.3 * sigma * rng.normal());
        p.b += static_cast<float>(l + 0.3 * sigma * rng.normal());
    }
}

}  // namespace scenes
