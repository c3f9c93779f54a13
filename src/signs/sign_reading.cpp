// Round-sign reading (see sign_reading.h for the map and notes).
#include "signs/sign_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "detect/digit_group.h"
#include "detect/region_class_anpr.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"
#include "ocr/char_recognition.h"
#include "ocr/plate_image.h"
#include "signs/hough_circle.h"

namespace anpr {

namespace {

constexpr double circle_two_pi = 6.283185307179586;

int32_t clamp_percent(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(100, v)));
}

bool area_inside_image(const sign_recognizer &ctx) {
    const int32_t *a = ctx.area;
    return a[0] >= 0 && a[2] >= 0 && a[0] <= a[1] && a[2] <= a[3] && a[1] < ctx.width && a[3] < ctx.height;
}

}  // namespace

sign_recognizer::~sign_recognizer() {
    labels.release();
}

int32_t label_sign_area(sign_recognizer &ctx, int32_t mean_height) {
    label_map &lm = ctx.labels;
    reset_label_map(lm);  // a refused area leaves no regions of the last sign
    if (ctx.pixels == nullptr || ctx.label_holder == nullptr || ctx.height <= 0 || ctx.width <= 0)
        return imgproc_bad_argument;
    if (!area_inside_image(ctx)) return imgproc_bad_argument;
    const int64_t need =
        static_cast<int64_t>(ctx.area[3] - ctx.area[2] + 1) * (ctx.area[1] - ctx.area[0] + 1);

    // The buffer grows only: one holder serves every sign of a recognition.
    if (!lend_label_cells(lm, ctx.label_holder->buffer, need)) return imgproc_no_memory;
    const int32_t status = lm.set_rectangle(ctx.area[0], ctx.area[2], ctx.area[1], ctx.area[3]);
    if (status != imgproc_ok) return status;
    lm.wanted = 0;

    region_class_anpr classifier;
    classifier.setup(ctx.width, ctx.height);
    if (static_cast<uint32_t>(mean_height) < static_cast<uint32_t>(classifier.min_char_area))
        classifier.min_char_area = mean_height;
    return label_components(ctx.pixels, ctx.height, ctx.width, &lm, false, &classifier);
}

int32_t collect_sign_regions(sign_recognizer &ctx, const int32_t box[4]) {
    ctx.regions.reset();
    if (box == nullptr || box[0] > box[1] || box[2] > box[3]) return 0;
    const int64_t side = std::min<int64_t>(static_cast<int64_t>(box[3]) - box[2] + 1,
                                           static_cast<int64_t>(box[1]) - box[0] + 1);
    const int64_t e = std::max<int64_t>(1, (sign_box_margin_num * side) / sign_box_margin_den);
    const int64_t gx0 = box[0] - e, gx1 = box[1] + e, gy0 = box[2] - e, gy1 = box[3] + e;

    const label_map &lm = ctx.labels;
    if (lm.regions == nullptr) return 0;
    for (int32_t k = 0; k < lm.region_count; ++k) {
        const region_item &it = lm.regions[k];
        if (it.class_code != class_char_like) continue;
        const int32_t xmin = std::min(it.x0, it.x1), xmax = std::max(it.x0, it.x1);
        const int32_t ymin = std::min(it.y0, it.y1), ymax = std::max(it.y0, it.y1);
        const bool overlaps = xmin <= box[1] && xmax >= box[0] && ymin <= box[3] && ymax >= box[2];
        const bool inside = xmin >= gx0 && xmax <= gx1 && ymin >= gy0 && ymax <= gy1;
        if (overlaps && inside && !ctx.regions.append(it)) break;
    }
    return ctx.regions.count;
}

bool add_leading_one(sign_recognizer &ctx) {
    if (ctx.regions.count != 2 || ctx.labels.regions == nullptr) return false;
    const region_item first = ctx.regions.items[0];
    const region_item second = ctx.regions.items[1];
    const int32_t reach = first.height() / 4;
    const label_map &lm = ctx.labels;
    for (int32_t k = 0; k < lm.region_count; ++k) {
        const region_item &it = lm.regions[k];
        if (it.class_code != class_char_like || it.x1 >= first.x0) continue;
        if (first.x0 - it.x1 - 1 > reach || it.width() > first.width()) continue;
        region_subset three;
        if (!three.append(it) || !three.append(first) || !three.append(second)) return false;
        if (!check_digit_group(three, nullptr, nullptr)) continue;
        ctx.regions.reset();
        return ctx.regions.append(it) && ctx.regions.append(first) && ctx.regions.append(second);
    }
    return false;
}

namespace {

// Where a circle search runs: the whole binarised image with a window, or
// (reduction f > 1) a copy of that window reduced f times, whose pixel (x, y)
// stands for the block at (x0 + f x, y0 + f y).
struct circle_search {
    int32_t f = 1;
    int32_t x0 = 0;
    int32_t y0 = 0;
    std::vector<uint16_t> reduced;

    int32_t image_x(int32_t x) const { return x0 + x * f + (f - 1) / 2; }
    int32_t image_y(int32_t y) const { return y0 + y * f + (f - 1) / 2; }
};

// Sets the detector's job for reduction f over window w (x0, x1, y0, y1) of
// the context's image: centre, radii, window and readable rectangle in the
// searched pixels.  At full size only the sign area is readable when the
// context has one (note 4); a reduced copy holds the window alone.
void set_circle_job(hough_circle &d, const sign_recognizer &ctx, const int32_t w[4], point_i32 centre,
                    int32_t rmin, int32_t rmax, int32_t f) {
    d.read_x0 = d.read_x1 = d.read_y0 = d.read_y1 = -1;
    if (f == 1) {
        if (area_inside_image(ctx)) {
            d.read_x0 = ctx.area[0];
            d.read_x1 = ctx.area[1];
            d.read_y0 = ctx.area[2];
            d.read_y1 = ctx.area[3];
        }
        d.height = ctx.height;
        d.width = ctx.width;
        d.centre_x = centre.x;
        d.centre_y = centre.y;
        d.min_radius = rmin;
        d.max_radius = rmax;
        d.window_x0 = w[0];
        d.window_x1 = w[1];
        d.window_y0 = w[2];
        d.window_y1 = w[3];
        return;
    }
    d.width = (w[1] - w[0]) / f + 1;
    d.height = (w[3] - w[2]) / f + 1;
    d.centre_x = (centre.x - w[0]) / f;
    d.centre_y = (centre.y - w[2]) / f;
    d.min_radius = std::max(1, round_half_up(static_cast<double>(rmin) / f));
    d.max_radius = std::max(d.min_radius, round_half_up(static_cast<double>(rmax) / f));
    d.window_x0 = 0;
    d.window_x1 = d.width - 1;
    d.window_y0 = 0;
    d.window_y1 = d.height - 1;
}

// The window reduced f times into search.reduced: a reduced pixel takes the
// darkest value of its f x f block, so ink (0) wins and thin ring strokes
// survive.  False when memory is short.
bool reduce_window(const sign_recognizer &ctx, const int32_t w[4], int32_t rows, int32_t cols,
                   circle_search &search) {
    try {
        search.reduced.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), sign_edge_band_high);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int32_t y = w[2]; y <= w[3]; ++y) {
        const uint16_t *row = ctx.pixels + static_cast<size_t>(y) * ctx.width;
        uint16_t *out = search.reduced.data() + static_cast<size_t>((y - w[2]) / search.f) * cols;
        for (int32_t x = w[0]; x <= w[1]; ++x) {
            uint16_t &cell = out[(x - w[0]) / search.f];
            cell = std::min(cell, row[x]);
        }
    }
    search.x0 = w[0];
    search.y0 = w[2];
    return true;
}

}  // namespace

bool check_sign_circle(sign_recognizer &ctx, sign_result &sign) {
    const int32_t *box = sign.area_box;  // x-min, x-max, y-min, y-max
    if (box[2] < 0 || box[0] < 0 || box[1] < box[0] || box[3] < box[2]) return false;
    if (ctx.pixels == nullptr || ctx.height <= 0 || ctx.width <= 0) return false;
    point_i32 centre = sign.centre;
    if (centre.y < 0 || centre.x < 0) {
        centre.x = (box[0] + box[1]) / 2;
        centre.y = (box[2] + box[3]) / 2;
    }
    const int32_t h = box[3] - box[2] + 1;
    const int32_t rmin = round_half_up(h * sign_min_radius_percent * 0.01);
    const int32_t rmax = round_half_up(h * sign_max_radius_percent * 0.01);

    // The square of the largest circle around the centre, inside the image
    // and, when the context has one, inside the sign area: only the area
    // holds this sign's binarisation; the rest of the work image is left
    // from other candidates and photos (or never written) and must neither
    // vote nor be read as a neighbour (note 4; set_circle_job).
    const bool in_area = area_inside_image(ctx);
    const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(centre.x) - rmax, in_area ? ctx.area[0] : 0);
    const int64_t x1 =
        std::min<int64_t>(static_cast<int64_t>(centre.x) + rmax, in_area ? ctx.area[1] : ctx.width - 1);
    const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(centre.y) - rmax, in_area ? ctx.area[2] : 0);
    const int64_t y1 =
        std::min<int64_t>(static_cast<int64_t>(centre.y) + rmax, in_area ? ctx.area[3] : ctx.height - 1);
    if (x0 > x1 || y0 > y1) return false;
    const int32_t window[4] = {static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                               static_cast<int32_t>(y1)};

    hough_circle detector;
    detector.band_low = sign_edge_band_low;
    detector.band_high = sign_edge_band_high;
    detector.edge_only = true;
    // Large digits: the counters grow with the cube of their height, so the
    // search runs on the window reduced by the smallest factor whose job
    // stays within the work of one search (note 9).
    circle_search search;
    for (search.f = 1; search.f <= sign_circle_max_reduction; ++search.f) {
        set_circle_job(detector, ctx, window, centre, rmin, rmax, search.f);
        if (detector.fits() && detector.job_cells() <= sign_circle_work_cells) break;
    }
    if (search.f > sign_circle_max_reduction) return false;
    detector.pixels = ctx.pixels;
    if (search.f > 1) {
        if (!reduce_window(ctx, window, detector.height, detector.width, search)) return false;
        detector.pixels = search.reduced.data();
    }
    const int32_t found = detector.detect(sign_circle_maxima, sign_circle_min_percent);
    if (found <= 0 || detector.best < 0) return false;

    const circle_maximum &m = detector.maxima[static_cast<size_t>(detector.best)];
    const int32_t cx = search.image_x(m.x), cy = search.image_y(m.y), r = m.radius * search.f;
    sign.shape = 1;
    sign.centre.x = cx;
    sign.centre.y = cy;
    sign.circle_box[0] = cx - r;
    sign.circle_box[1] = cx + r;
    sign.circle_box[2] = cy - r;
    sign.circle_box[3] = cy + r;
    sign.angle = 0.0f;
    // Votes against the circumference in the pixels that voted.
    const double share = static_cast<double>(m.votes) * 100.0 / (m.radius * circle_two_pi);
    const int32_t c = clamp_percent(static_cast<int64_t>(std::min(share, 1000.0)));
    sign.confidence = combine_sign_confidence(sign.confidence, c);
    return true;
}

int32_t combine_sign_confidence(int32_t old, int32_t c) {
    c = clamp_percent(c);
    if (old == 0) return c;
    const float product = static_cast<float>(clamp_percent(old)) * static_cast<float>(c);
    return clamp_percent(static_cast<int64_t>(std::sqrt(product)));
}

bool check_sign_digit_group(sign_recognizer &ctx) {
    return check_digit_group(ctx.regions, &ctx.top_line, &ctx.bottom_line);
}

bool sign_digit_text(const char_result *readings, int32_t n, char *text, size_t text_size,
                     int32_t *confidence) {
    if (readings == nullptr || text == nullptr || text_size == 0 || n <= 0) return false;
    n = std::min(n, max_sign_digits);
    char digits[max_sign_digits + 1] = {};
    float sum = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
        const char_result &r = readings[j];
        digits[j] = unread_digit;
        if (r.not_recognised) continue;
        const int32_t alternatives = std::max(0, std::min(r.alt_count, max_char_alternatives));
        for (int32_t k = 0; k < alternatives; ++k) {
            const char ch = r.alt_chars[k];
            if (ch >= '0' && ch <= '9') {
                digits[j] = ch;
                sum += r.alt_conf[k];
                break;
            }
        }
    }
    std::snprintf(text, text_size, "%s%s", sign_text_prefix, digits);
    if (confidence != nullptr) {
        const float mean = sum / static_cast<float>(n);
        *confidence = clamp_percent(std::isfinite(mean) ? static_cast<int64_t>(mean) : 0);
    }
    return true;
}

namespace {

// Note 10: a digit the character driver took for merged characters (wider
// than the group's usual width) and read as one piece of a split is read
// again on its own, where it sets the width.
void reread_split_digits(ocr &o, plate_image &plate, const region_subset &digits, int32_t n) {
    const region_subset *group = plate.regions;
    for (int32_t j = 0; j < n; ++j) {
        if (o.results[j].value1 != kind_merged) continue;
        region_subset alone;
        if (!alone.append(digits.items[j])) continue;
        std::unique_ptr<ocr> single(new (std::nothrow) ocr());
        if (!single) continue;
        single->candidates = o.candidates;
        single->processor = o.processor;
        single->render = o.render;
        single->plate = &plate;
        plate.regions = &alone;
        if (recognize_plate_chars(*single) > 0) o.results[j] = single->results[0];
        plate.regions = group;
    }
}

}  // namespace

bool read_sign_digits(sign_recognizer &ctx, sign_result &sign) {
    if (ctx.regions.count != 2 && ctx.regions.count != 3) return false;
    if (ctx.pixels == nullptr || ctx.height <= 0 || ctx.width <= 0) return false;
    if (!ctx.candidates) {
        ctx.candidates.reset(new (std::nothrow) char_candidate[char_candidate_slots]);
        if (!ctx.candidates) return false;
    }

    region_subset digits;
    if (!ctx.regions.copy_to(digits)) return false;
    for (int32_t k = 0; k < digits.count; ++k)
        digits.items[k].aspect_percent =
            static_cast<int16_t>(region_aspect_percent(&digits.items[k], sign_region_aspect));

    plate_image plate;
    plate.pixels = ctx.pixels;
    plate.rows = ctx.height;
    plate.cols = ctx.width;
    plate.angle = static_cast<float>(std::atan((ctx.top_line.slope + ctx.bottom_line.slope) * 0.5));
    plate.labels = &ctx.labels;
    plate.top_line = ctx.top_line;
    plate.bottom_line = ctx.bottom_line;
    plate.top_line.fitted = true;
    plate.bottom_line.fitted = true;
    plate.char_loc_count = 0;
    plate.char_locs = nullptr;
    plate.regions = &digits;

    std::unique_ptr<ocr> o(new (std::nothrow) ocr());
    if (!o) return false;
    o->candidates = ctx.candidates.get();
    o->processor = &ctx.processor;
    o->render = &ctx.render;
    o->plate = &plate;
    if (recognize_plate_chars(*o) <= 0) return false;

    // One reading per region, in region order (a region that could not be
    // read keeps an empty record and reads as "*").
    const int32_t n = std::min(digits.count, max_loaded_candidates);
    reread_split_digits(*o, plate, digits, n);
    int32_t c = 0;
    if (!sign_digit_text(o->results, n, sign.text, sizeof sign.text, &c)) return false;
    sign.confidence = combine_sign_confidence(sign.confidence, c);
    return true;
}

bool read_digit_group(sign_recognizer &ctx, sign_result &sign) {
    // A "1" beside two touching digits is read as three (digit_group.h, note 4).
    if (!check_sign_digit_group(ctx)) {
        if (!split_touching_digits(ctx.regions) || !check_sign_digit_group(ctx)) return false;
    }
    return read_sign_digits(ctx, sign);
}

bool read_sign_text(sign_recognizer &ctx, sign_result &sign) {
    if (sign.shape != 1) return false;
    return read_digit_group(ctx, sign);
}

}  // namespace anpr
