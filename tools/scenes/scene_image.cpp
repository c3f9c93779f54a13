// Float colour pictures and their files (see scene_image.h).
#include "scene_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "anpr_dib.h"

namespace scenes {

namespace {

// Clamps to 0..255, then rounds to nearest: 254.6 becomes 255 and −3 becomes 0.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 255.f)));
}

// One axis of an area-mean shrink or a bilinear stretch: for each output
// index, the input indices and weights that make it.
struct tap {
    // Index of the first input pixel; weights[k] applies to input first + k, so the taps are
    // always consecutive.
    int first = 0;
    std::vector<float> weights;
};

// The weights of each output index sum to 1. Same size or growing (scale ≤ 1) takes the bilinear
// branch, so same size gives weights {1, 0} or {1}.
std::vector<tap> axis_taps(int from, int to) {
    std::vector<tap> taps(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        tap &t = taps[static_cast<size_t>(i)];
        if (scale > 1.0) {
            // Output pixel i covers [i*scale, (i+1)*scale) of the input.
            const double lo = i * scale, hi = (i + 1) * scale;
            t.first = static_cast<int>(std::floor(lo));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1);
            for (int k = t.first; k <= last; ++k) {
                const double cover = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
                t.weights.push_back(static_cast<float>(cover / scale));
            }
        } else {
            // Maps the output pixel's centre into input coordinates. For from = 2 and to = 4: i =
            // 1 gives c = 0.25, so weights {0.75, 0.25}; i = 0 gives c = −0.25, and since both
            // neighbours clamp to pixel 0 the weights are {1}.
            const double c = (i + 0.5) * scale - 0.5;
            const int k = static_cast<int>(std::floor(c));
            const float f = static_cast<float>(c - k);
            t.first = std::clamp(k, 0, from - 1);
            const int next = std::clamp(k + 1, 0, from - 1);
            if (next == t.first) {
                t.weights = {1.f};
            } else {
                t.weights = {1.f - f, f};
            }
        }
    }
    return taps;
}

}  // namespace

rgba rgba_image::bilinear(double x, double y) const {
    // Shifting by 0.5 puts pixel centres on whole numbers, so x = 1.0 lands halfway between the
    // centres of pixels 0 and 1 and takes 0.5 of each.
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
    rgba sum;
    const float wts[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    for (int k = 0; k < 4; ++k) {
        const int px_ = x0 + (k & 1), py_ = y0 + (k >> 1);
        // Neighbours outside the picture are skipped, so they count as alpha 0 and fade the sample
        // towards the edge.
        if (px_ < 0 || py_ < 0 || px_ >= w || py_ >= h || wts[k] == 0.f) continue;
        const rgba &p = at(px_, py_);
        const float wa = wts[k] * p.a;
        sum.r += p.r * wa;
        sum.g += p.g * wa;
        sum.b += p.b * wa;
        sum.a += wa;
    }
    // Dividing by the weighted alpha undoes the premultiplication. When almost no alpha was
    // gathered, the tiny premultiplied sums are returned unchanged.
    if (sum.a > 1e-6f) {
        sum.r /= sum.a;
        sum.g /= sum.a;
        sum.b /= sum.a;
    }
    return sum;
}

bool load_photo(const std::string &path, rgba_image &out, std::string &error) {
    // Any exception from TDIB becomes false with the path in `error`. `out` is assigned only at
    // the end, so it is left unchanged on failure.
    try {
        TDIB dib;
        dib.LoadFromFile(path);
        const int w = static_cast<int>(dib.GetWidth()), h = static_cast<int>(dib.GetHeight());
        rgba_image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = dib.GetPixelRGB(x, y);  // blue + green x 256 + red x 65536
                img.at(x, y) = rgba{static_cast<float>(c >> 16 & 0xFFu), static_cast<float>(c >> 8 & 0xFFu),
                                    static_cast<float>(c & 0xFFu), 1.f};
            }
        out = std::move(img);
        return true;
    } catch (const std::exception &e) {
        error = path + ": " + e.what();
        return false;
    }
}

bool save_jpeg(const rgba_image &img, const std::string &path, int quality, std::string &error) {
    try {
        TDIB dib;
        // A 24-bit picture with no alpha plane, so alpha is simply not written.
        dib.New(img.w, img.h, pf24bit, 72, 72);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                const rgba &p = img.at(x, y);
                dib.SetPixelRGB(x, y,
                                uint32_t(to_byte(p.r)) << 16 | uint32_t(to_byte(p.g)) << 8 | to_byte(p.b));
            }
        dib.SaveJPEGToFile(path, false, static_cast<uint8_t>(std::clamp(quality, 1, 100)));
        return true;
    } catch (const std::exception &e) {
        error = path + ": " + e.what();
        return false;
    }
}

bool load_png_rgba(const std::string &path, rgba_image &out, std::string &error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Reads only the header first. Setting the format afterwards makes libpng convert whatever the
    // file holds into 8-bit RGBA in finish_read.
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks libpng for tightly packed rows, which matches the 4·i indexing below.
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    rgba_image img(static_cast<int>(png.width), static_cast<int>(png.height));
    // Colour stays on the 0..255 scale, while alpha is brought to 0..1.
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = rgba{float(bytes[4 * i]), float(bytes[4 * i + 1]), float(bytes[4 * i + 2]),
                         bytes[4 * i + 3] / 255.f};
    out = std::move(img);
    return true;
}

rgba_image resample(const rgba_image &img, int nw, int nh) {
    // The image is resampled separably, rows first and then columns. Alpha is weighted like colour
    // and is not premultiplied.
    const std::vector<tap> tx = axis_taps(img.w, nw), ty = axis_taps(img.h, nh);
    // Rows first into an nw x img.h picture, then columns.
    rgba_image mid(nw, img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < nw; ++x) {
            const tap &t = tx[static_cast<size_t>(x)];
            rgba s;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const rgba &p = img.at(t.first + static_cast<int>(k), y);
                const float wt = t.weights[k];
                s.r += p.r * wt, s.g += p.g * wt, s.b += p.b * wt, s.a += p.a * wt;
            }
            mid.at(x, y) = s;
        }
    rgba_image out(nw, nh);
    for (int y = 0; y < nh; ++y) {
        const tap &t = ty[static_cast<size_t>(y)];
        for (int x = 0; x < nw; ++x) {
            rgba s;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const rgba &p = mid.at(x, t.first + static_cast<int>(k));
                const float wt = t.weights[k];
                s.r += p.r * wt, s.g += p.g * wt, s.b += p.b * wt, s.a += p.a * wt;
            }
            out.at(x, y) = s;
        }
    }
    return out;
}

void gaussian_blur(rgba_image &img, double sigma) {
    if (sigma < 0.1 || img.empty()) return;
    // The radius covers 3σ and is at least 1; σ = 0.5 gives radius 2 and 5 taps, normalised below
    // to sum to 1.
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    float total = 0.f;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[static_cast<size_t>(k + radius)] =
            static_cast<float>(std::exp(-0.5 * k * k / (sigma * sigma)));
    for (float &k : kernel) k /= total;
    // One pass along x (dx = 1) or y, clamping at the edges.
    auto pass = [&](bool along_x) {
        // Each pass reads from a copy, because writing into `img` in place would feed blurred
        // values into later sums. Out-of-range indices are clamped, which repeats the edge pixel.
        const rgba_image src = img;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                rgba s;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = along_x ? std::clamp(x + k, 0, img.w - 1) : x;
                    const int sy = along_x ? y : std::clamp(y + k, 0, img.h - 1);
                    const rgba &p = src.at(sx, sy);
                    const float wt = kernel[static_cast<size_t>(k + radius)];
                    s.r += p.r * wt, s.g += p.g * wt, s.b += p.b * wt;
                }
                // Alpha is copied from the unblurred pixel, so only colour spreads.
                s.a = src.at(x, y).a;
                img.at(x, y) = s;
            }
    };
    pass(true);
    pass(false);
}

}  // namespace scenes
