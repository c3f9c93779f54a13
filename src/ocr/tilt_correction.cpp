// Plate tilt correction: shear or rotate every character by the plate's tilt.
//
// Operations
//   char_processor::estimate_slant       shear (true) or rotate (false)
//   char_processor::deskew_candidates, shear_vertically
//   char_processor::rotate_candidates, rotation_matters, rotate_candidate
//
// Notes
//   1. The vertical shear builds its result in the processor's scratch image
//      with margins of at least the whole shift above and below, so a steep
//      tilt of a wide blob cannot move a column out of the scratch.
//   2. A shear or rotation that would leave no ink leaves the candidate as
//      it was.
//   3. Only the box of the private image is sheared or rotated; the result is
//      cut to its inked rows (shear) or its inked box (rotation) and the box
//      becomes relative to it again.
#include <algorithm>
#include <cmath>

#include "imgproc/labelling.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/threshold_global.h"
#include "ocr/char_processor.h"

namespace anpr {

namespace {

// estimate_slant only looks at plates whose mean character height is below this, or at most
// slant_height_tilted when the plate angle is at least level_tilt.
constexpr int32_t slant_height_small = 22;
constexpr int32_t slant_height_tilted = 30;
// Mean tilt magnitude the counted candidates must exceed before shearing is chosen.
constexpr float slant_tilt_min = 0.1f;

}  // namespace

// Fits side lines to each single, outreaching or no-region candidate and keeps those whose first
// stroke block is computed with outcome 1, 2 or 4. It returns true only when their mean block
// angle lies within 1 of 90 and their mean tilt exceeds slant_tilt_min. For example, a mean height
// of 25 qualifies only when |angle| is at least level_tilt, and a mean height of 31 never
// qualifies.
bool char_processor::estimate_slant(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return false;
    // Clamps n to 0..max_loaded_candidates so a negative or oversized count cannot walk past the
    // array.
    n = std::max(0, std::min(n, max_loaded_candidates));
    const bool small = mean_char_height < slant_height_small;
    const bool tilted_small = mean_char_height <= slant_height_tilted && std::fabs(angle) >= level_tilt;
    if (!small && !tilted_small) return false;
    // Plate points are cleared before and after the loop, so the fits neither start from nor leave
    // behind earlier points.
    clear_plate_points();
    double tilt_sum = 0.0, angle_sum = 0.0;
    int32_t counted = 0;
    for (int32_t i = 0; i < n; ++i) {
        char_candidate &c = candidates[i];
        if (c.kind != kind_single && c.kind != kind_outreaching && c.kind != kind_no_region) continue;
        fit_side_lines(c);
        angle_from_side_lines(c);
        const stroke_angle_block &b = c.blocks[0];
        if (!b.computed() || !(b.outcome == 1 || b.outcome == 2 || b.outcome == 4)) continue;
        tilt_sum += c.tilt;
        angle_sum += b.angle;
        ++counted;
    }
    clear_plate_points();
    if (counted == 0) return false;
    // Example: block angles 89.5 and 90.1 average 89.8, which is within 1 of 90, and tilts 0.15
    // and 0.25 average 0.2 > 0.1, so shear is chosen.
    return std::fabs(angle_sum / counted - 90.0) < 1.0 && std::fabs(tilt_sum / counted) > slant_tilt_min;
}

void char_processor::deskew_candidates(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return;
    n = std::max(0, std::min(n, max_loaded_candidates));
    // Candidates for which shear_applies is false keep their image untouched.
    for (int32_t i = 0; i < n; ++i)
        if (shear_applies(candidates[i])) shear_vertically(candidates[i]);
}

void char_processor::shear_vertically(char_candidate &c) {
    if (!c.box_inside_image()) return;
    const double t = std::tan(static_cast<double>(angle));
    const int32_t left = c.region.x0, right = c.region.x1, top = c.region.y0, bottom = c.region.y1;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    const double step = std::fabs(t);
    // A total shift under one pixel cannot move anything, e.g. a step of 0.02 on a 40-wide box
    // gives 0.8, so the candidate stays as it is.
    if (step * w < 1.0) return;
    const double total = step * w;
    const int32_t shift_max = round_half_up(total);
    // Example: h = 20 with shift_max 3 gives max(15, 4) = 15 rows of margin each side, so the
    // scratch has 50 rows.
    const int32_t margin = std::max((h + h / 2) / 2, shift_max + 1);
    const int64_t srows64 = static_cast<int64_t>(h) + 2LL * margin;
    // Refuses boxes whose scratch would exceed max_candidate_pixels; the 64-bit product cannot
    // overflow first.
    if (srows64 * w > max_candidate_pixels) return;
    const int32_t srows = static_cast<int32_t>(srows64);
    uint16_t *s = blank_scratch(srows, w, c.background());
    if (s == nullptr) return;
    int32_t first = -1, last = -1;
    for (int32_t col = 0; col < w; ++col) {
        int32_t shift = round_half_up(total - col * step);
        if (angle < 0.0f) shift = -shift;
        for (int32_t y = top; y <= bottom; ++y) {
            if (!c.is_ink(left + col, y)) continue;
            const int32_t row = y - top + shift + margin;
            if (row < 0 || row >= srows) continue;
            s[static_cast<int64_t>(row) * w + col] = c.ink;
            if (first < 0 || row < first) first = row;
            if (row > last) last = row;
        }
    }
    if (first < 0) return;
    // Only rows between the first and last inked row are kept; the width stays w.
    const int32_t nh = last - first + 1;
    uint16_t *p = c.store.acquire(nh, w);
    if (p == nullptr) return;
    std::copy(s + static_cast<int64_t>(first) * w, s + static_cast<int64_t>(last + 1) * w, p);
    c.adopt_whole_image(p, nh, w);
}

void char_processor::rotate_candidates(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return;
    n = std::max(0, std::min(n, max_loaded_candidates));
    for (int32_t i = 0; i < n; ++i) {
        // Merged candidates are skipped only while the plate angle is under level_tilt; all others
        // go to rotate_candidate.
        if (candidates[i].kind == kind_merged && std::fabs(angle) < level_tilt) continue;
        rotate_candidate(candidates[i]);
    }
}

// Rotation counts only when sin(angle)·h reaches 5% of the height, clamped to 1..5 pixels. For
// example, h = 40 gives d = 2, so |sin(angle)| must be at least 0.05.
bool char_processor::rotation_matters(const char_candidate &c) const {
    if (c.kind == kind_merged && std::fabs(c.tilt) < level_tilt) return false;
    const int32_t h = c.region.y1 - c.region.y0 + 1;
    const float d = std::min(5.0f, std::max(1.0f, 0.05f * h));
    return std::fabs(std::sin(angle) * h) >= d;
}

void char_processor::rotate_candidate(char_candidate &c) {
    if (!c.box_inside_image() || !rotation_matters(c)) return;
    const int32_t left = c.region.x0, right = c.region.x1, top = c.region.y0, bottom = c.region.y1;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    // The diagonal plus 2 bounds the box at any angle, so a d×d scratch holds it. For example,
    // 30×40 gives 50 + 2 = 52.
    const int32_t d =
        static_cast<int32_t>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h)) + 2;
    if (static_cast<int64_t>(d) * d > max_candidate_pixels) return;
    const int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float co = std::cos(angle), si = std::sin(angle);
    const int32_t xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    int32_t minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t rx = rotate_point_x(xs[k], ys[k], co, si, cx, cy);
        const int32_t ry = rotate_point_y(xs[k], ys[k], co, si, cx, cy);
        if (k == 0 || rx < minx) minx = rx;
        if (k == 0 || rx > maxx) maxx = rx;
        if (k == 0 || ry < miny) miny = ry;
        if (k == 0 || ry > maxy) maxy = ry;
    }
    const int32_t rw = std::min(maxx - minx + 1, d), rh = std::min(maxy - miny + 1, d);
    const uint16_t bg = c.background();
    uint16_t *s = blank_scratch(d, d, bg);
    if (s == nullptr) return;
    region_item source = c.region;
    source.value = c.ink;
    region_item target = c.region;
    // Centres the target box within the square scratch.
    target.x0 = (d - rw) / 2;
    target.x1 = (d + rw) / 2;
    target.y0 = (d - rh) / 2;
    target.y1 = (d + rh) / 2;
    // A non-zero result or a target left edge below zero leaves the candidate unchanged.
    if (rotate_region(s, d, d, c.pixels, c.rows, c.cols, &source, &target, angle) != 0 || target.x0 < 0)
        return;
    // rotate_region marks positions outside the source 255; paint them as background.
    const int32_t nw = target.x1 - target.x0 + 1, nh = target.y1 - target.y0 + 1;
    uint16_t *p = c.store.acquire(nh, nw);
    if (p == nullptr) return;
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            const uint16_t v = s[static_cast<int64_t>(y + target.y0) * d + x + target.x0];
            // Any value other than the exact ink becomes background, so the new image holds only
            // two values.
            p[static_cast<int64_t>(y) * nw + x] = v == c.ink ? c.ink : bg;
        }
    // The target box replaces the region, so index, label and class_code are saved first and
    // restored afterwards, and value is set back to ink.
    const int32_t index = c.region.index, label = c.region.label, cls = c.region.class_code;
    c.region = target;
    c.region.index = index;
    c.region.label = label;
    c.region.class_code = cls;
    c.region.value = c.ink;
    c.adopt_whole_image(p, nh, nw);
}

}  // namespace anpr
