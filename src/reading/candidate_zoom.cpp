// Reading small plates enlarged (see candidate_zoom.h for the rules and why).
//
// Operations
//   zoom_wanted, zoom_candidate, unzoom_plate
// Steps
//   neighbourhood        the candidate's box with its margin, clipped
//   cubic_weights, taps_at   where a copy pixel samples the photo
//   enlarge_across       the neighbourhood's rows enlarged across
//   enlarge_grey         the copy of the neighbourhood
//   enlarge_item         an item's box, pixel count and extreme points
//   enlarge_candidate    the candidate's box, means and items
//   photo_x, photo_y     a copy position back in the photo
//   unzoom_line          a fitted line back in the photo
#include "reading/candidate_zoom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace anpr {

namespace {

// The candidate's neighbourhood [x0..x1] x [y0..y1]; false when the box is
// not inside the image at all.
bool neighbourhood(const anpr_session &s, const region_subset &c, int32_t margin, int32_t box[4]) {
    if (c.x_min > c.x_max || c.y_min > c.y_max || c.x_max < 0 || c.y_max < 0 || c.x_min >= s.width ||
        c.y_min >= s.height)
        return false;
    box[0] = std::max(c.x_min - margin, 0);
    box[1] = std::min(c.x_max + margin, s.width - 1);
    box[2] = std::max(c.y_min - margin, 0);
    box[3] = std::min(c.y_max + margin, s.height - 1);
    return true;
}

// Catmull-Rom weights of the four samples around a position t (0 <= t < 1)
// past the second: they sum to one, and the curve passes through the
// samples, so a flat area stays flat and an edge keeps its slope.
void cubic_weights(float t, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// The sample taps of one copy position along an axis: the first of the four
// photo positions (relative to the neighbourhood) and their weights.
struct cubic_taps {
    int32_t first = 0;
    float w[4] = {};
};

cubic_taps taps_at(int32_t copy_pos, int32_t factor) {
    cubic_taps t;
    const float source = (static_cast<float>(copy_pos) + 0.5f) / static_cast<float>(factor) - 0.5f;
    const float below = std::floor(source);
    t.first = static_cast<int32_t>(below) - 1;
    cubic_weights(source - below, t.w);
    return t;
}

// The neighbourhood's rows enlarged across: `wide` holds one row of copy
// width per photo row of the neighbourhood; positions outside the
// neighbourhood take its nearest border pixel.
void enlarge_across(const anpr_session &s, const int32_t box[4], int32_t factor, std::vector<float> &wide) {
    const int32_t src_cols = box[1] - box[0] + 1, src_rows = box[3] - box[2] + 1, cols = src_cols * factor;
    std::vector<cubic_taps> taps(static_cast<size_t>(cols));
    for (int32_t x = 0; x < cols; ++x) taps[static_cast<size_t>(x)] = taps_at(x, factor);
    wide.resize(static_cast<size_t>(src_rows) * cols);
    for (int32_t y = 0; y < src_rows; ++y) {
        const uint16_t *row = s.pixels.data() + static_cast<size_t>(y + box[2]) * s.width + box[0];
        float *out = wide.data() + static_cast<size_t>(y) * cols;
        for (int32_t x = 0; x < cols; ++x) {
            const cubic_taps &t = taps[static_cast<size_t>(x)];
            float v = 0.0f;
            for (int32_t i = 0; i < 4; ++i)
                v += t.w[i] * static_cast<float>(row[std::clamp(t.first + i, 0, src_cols - 1)]);
            out[x] = v;
        }
    }
}

// The copy: the rows enlarged across, enlarged down, rounded and clipped to
// grey levels (the cubic overshoots beside an edge).
void enlarge_grey(const anpr_session &s, const int32_t box[4], int32_t factor, anpr_session &z) {
    const int32_t src_rows = box[3] - box[2] + 1;
    const int32_t rows = src_rows * factor, cols = (box[1] - box[0] + 1) * factor;
    std::vector<float> wide;
    enlarge_across(s, box, factor, wide);
    z.pixels.resize(static_cast<size_t>(rows) * cols);
    for (int32_t y = 0; y < rows; ++y) {
        const cubic_taps t = taps_at(y, factor);
        const float *from[4];
        for (int32_t j = 0; j < 4; ++j)
            from[j] = wide.data() + static_cast<size_t>(std::clamp(t.first + j, 0, src_rows - 1)) * cols;
        uint16_t *out = z.pixels.data() + static_cast<size_t>(y) * cols;
        for (int32_t x = 0; x < cols; ++x) {
            const float v =
                t.w[0] * from[0][x] + t.w[1] * from[1][x] + t.w[2] * from[2][x] + t.w[3] * from[3][x];
            out[x] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    z.height = rows;
    z.width = cols;
}

int32_t enlarge_low(int32_t v, int32_t origin, int32_t factor) {
    return v < 0 ? v : (v - origin) * factor;
}

int32_t enlarge_high(int32_t v, int32_t origin, int32_t factor) {
    return v < 0 ? v : (v - origin) * factor + factor - 1;
}

void enlarge_point(int_point &p, const zoom_frame &f) {
    if (p.x < 0 || p.y < 0) return;
    p.x = (p.x - f.x0) * f.factor + f.factor / 2;
    p.y = (p.y - f.y0) * f.factor + f.factor / 2;
}

void enlarge_item(region_item &it, const zoom_frame &f) {
    it.x0 = enlarge_low(it.x0, f.x0, f.factor);
    it.x1 = enlarge_high(it.x1, f.x0, f.factor);
    it.y0 = enlarge_low(it.y0, f.y0, f.factor);
    it.y1 = enlarge_high(it.y1, f.y0, f.factor);
    it.pixel_count *= f.factor * f.factor;
    enlarge_point(it.topmost, f);
    enlarge_point(it.bottommost, f);
    enlarge_point(it.rightmost, f);
    enlarge_point(it.leftmost, f);
}

void enlarge_candidate(region_subset &c, const zoom_frame &f) {
    c.x_min = enlarge_low(c.x_min, f.x0, f.factor);
    c.x_max = enlarge_high(c.x_max, f.x0, f.factor);
    c.y_min = enlarge_low(c.y_min, f.y0, f.factor);
    c.y_max = enlarge_high(c.y_max, f.y0, f.factor);
    c.mean_height *= f.factor;
    c.mean_width *= f.factor;
    for (int32_t k = 0; k < c.count; ++k) enlarge_item(c.items[k], f);
}

int32_t photo_x(int32_t x, const zoom_frame &f) {
    return x < 0 ? x : f.x0 + x / f.factor;
}

int32_t photo_y(int32_t y, const zoom_frame &f) {
    return y < 0 ? y : f.y0 + y / f.factor;
}

// Copy line y = s x + b, with x = factor (X - x0) and y = factor (Y - y0),
// is Y = s X + (y0 - s x0 + b / factor); a vertical line's intercept is its x.
void unzoom_line(plate_line &l, const zoom_frame &f) {
    if (!l.fitted) return;
    const double k = static_cast<double>(f.factor);
    if (l.slope == vertical_line_slope) {
        l.intercept = static_cast<float>(f.x0 + l.intercept / k);
        return;
    }
    l.intercept = static_cast<float>(f.y0 - static_cast<double>(l.slope) * f.x0 + l.intercept / k);
}

void unzoom_box(int32_t box[4], const zoom_frame &f) {
    box[0] = photo_x(box[0], f);
    box[1] = photo_x(box[1], f);
    box[2] = photo_y(box[2], f);
    box[3] = photo_y(box[3], f);
}

}  // namespace

bool zoom_wanted(int32_t mean_char_height) {
    return mean_char_height > 0 && mean_char_height < zoom_below_height;
}

bool zoom_candidate(const anpr_session &session, const region_subset &candidate, anpr_session &zoomed,
                    region_subset &enlarged, zoom_frame &frame) {
    if (session.height <= 0 || session.width <= 0 ||
        static_cast<int64_t>(session.height) * session.width > static_cast<int64_t>(session.pixels.size()))
        return false;
    int32_t box[4];
    const int32_t margin = std::max(candidate.mean_height, 1);
    if (!neighbourhood(session, candidate, margin, box)) return false;
    frame.x0 = box[0];
    frame.y0 = box[2];
    frame.factor = zoom_factor;
    enlarge_grey(session, box, frame.factor, zoomed);
    if (!candidate.copy_to(enlarged)) return false;
    enlarge_candidate(enlarged, frame);
    zoomed.candidates.count = 0;
    zoomed.plate_count = 0;
    return true;
}

void unzoom_plate(const plate_result &zoomed, const zoom_frame &frame, plate_result &photo) {
    zoomed.copy_to(photo);
    photo.x_min = photo_x(photo.x_min, frame);
    photo.x_max = photo_x(photo.x_max, frame);
    photo.y_min = photo_y(photo.y_min, frame);
    photo.y_max = photo_y(photo.y_max, frame);
    plate_reading &r = photo.reading;
    for (int32_t k = 0; k < std::min(std::max(r.char_count, 0), max_plate_chars); ++k) {
        unzoom_box(r.chars[k].box, frame);
        unzoom_box(r.chars[k].box2, frame);
    }
    for (plate_line &l : photo.top_lines) unzoom_line(l, frame);
    for (plate_line &l : photo.bottom_lines) unzoom_line(l, frame);
    for (point_i32 &p : photo.corners) {
        p.x = photo_x(p.x, frame);
        p.y = photo_y(p.y, frame);
    }
}

}  // namespace anpr
