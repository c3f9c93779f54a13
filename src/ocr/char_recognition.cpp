// The character recognition driver and the split of merged characters.
//
// Driver
//   recognize_plate_chars      prepare the candidates, then read each one by kind
//   recognize_char_box         reset a record, set its box, classify
//
// Split
//   split_merged_chars         windows of one character width along a wide
//                              candidate, segments of its column profile,
//                              the best window per segment
//   choose_split_piece         the piece a split position stands for
//   crop_box_of_columns        a piece's window columns back in the crop
//   histo                      column profile with cumulative sums
//
// Notes
//   1. Renders go to a buffer of the ocr's own (or of the call), sized to the
//      box: the plate's binarised crop is only ever read.
//   2. Classification takes the candidate's own ink value, the value its
//      private image and the render hold (0 on the reading road).
//   3. The segments of the profile splitter are profile positions; they are
//      shifted by the candidate's left edge before windows are matched to
//      them, so both are columns of the private image.
//   4. The stroke angle a character is sheared by is its own when it lies
//      near the plate's agreed angle.  For letters whose strokes are not
//      upright (L's foot, the diagonals of A, V, K) that angle can lean the
//      wrong way, and the shear then spoils a character the plate's rotation
//      alone had left readable.  So a sheared character read weakly is read
//      again, loaded afresh into the twin slot past the twelve loaded
//      candidates and only turned with the plate, and the more confident of
//      the two readings is kept.  Characters deskewed vertically (small,
//      tilted plates) are not sheared horizontally and are not read again.
#include "ocr/char_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "config/settings.h"
#include "imgproc/numeric_helpers.h"
#include "imgproc/profile_splitter.h"
#include "ocr/fann_nnocr.h"

namespace anpr {

namespace {

constexpr int32_t split_alternatives = 4;
constexpr float split_score_cap = 85.0f;
constexpr float split_score_capped = 90.0f;
constexpr int32_t min_split_window = 10;      // narrower windows keep their rendered edges
constexpr int32_t min_split_window_rows = 8;  // lower renders keep their edges too
// A character sheared upright by its stroke angle and read with a first
// confidence below this is read once more without the shear (note 4).
constexpr float upright_retry_below = 90.0f;
static_assert(char_candidate_slots >= 2 * max_loaded_candidates,
              "every loaded candidate needs a twin slot for its upright re-read");

bool normal_kind(int32_t kind) {
    return kind == kind_single || kind == kind_outreaching || kind == kind_assembled ||
           kind == kind_no_region;
}

// Makes the render buffer hold rows x cols pixels; null when it cannot.
uint16_t *render_target(grey16_buffer &buffer, int32_t rows, int32_t cols) {
    rows = std::max(1, std::min(rows, render_side));
    cols = std::max(1, std::min(cols, render_side));
    if (buffer.capacity() < static_cast<int64_t>(rows) * cols) {
        if (buffer.reserve(rows, cols) != 0) return nullptr;
    }
    return buffer.pixels;
}

// Render size for a candidate's box: the box, bounded by render_side.
void render_size(const char_candidate &c, int32_t *rows, int32_t *cols) {
    *rows = std::max(1, std::min(c.region.y1 - c.region.y0 + 1, render_side));
    *cols = std::max(1, std::min(c.region.x1 - c.region.x0 + 1, render_side));
}

bool box_readable(const char_candidate &c) {
    const region_item &r = c.region;
    return c.loaded && c.pixels != nullptr && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= c.cols - 1 &&
           r.y1 <= c.rows - 1 && r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0;
}

// Reads candidate i as one box into r; true when a reading was made.
bool read_as_box(ocr &o, grey16_buffer &buffer, char_candidate &c, int32_t i, char_result &r) {
    if (!box_readable(c)) return false;
    int32_t rows, cols;
    render_size(c, &rows, &cols);
    uint16_t *target = render_target(buffer, rows, cols);
    if (target == nullptr) return false;
    region_item out;
    c.render_at_origin(target, rows, cols, out);
    recognize_char_box(r, target, rows, cols, out.y0, out.y1, out.x0, out.x1, c.ink);
    std::copy(c.image_box, c.image_box + 4, r.box2);
    r.value1 = c.kind;
    r.value2 = c.blocks[0].outcome;
    r.value3 = i;
    ++o.read_count;
    return true;
}

// Loads a merged blob again from the binarised crop between the plate's
// lines, within the plate's window; false when its box is empty once
// clipped to the crop.
bool reload_blob(const plate_image &plate, char_candidate &c) {
    if (plate.pixels == nullptr || plate.rows <= 0 || plate.cols <= 0) return false;
    // Rows come from the lines: an unfitted or vertical line gives none.
    if (!plate.top_line.fitted || !plate.bottom_line.fitted) return false;
    if (plate.top_line.slope == vertical_line_slope || plate.bottom_line.slope == vertical_line_slope)
        return false;
    region_item box = c.region;
    if (box.y0 == -1) box.y0 = line_y_at(plate.top_line, box.x0);
    if (box.y1 == -1) box.y1 = line_y_at(plate.bottom_line, box.x1);
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, plate.cols - 1);
    box.y1 = std::min(box.y1, plate.rows - 1);
    if (box.x1 < box.x0 || box.y1 < box.y0) return false;
    c.image_box[0] = box.x0;
    c.image_box[1] = box.x1;
    c.image_box[2] = box.y0;
    c.image_box[3] = box.y1;
    c.ink = 0;
    return c.load_from_grey(plate.pixels, plate.rows, plate.cols, box, &plate.top_line, &plate.bottom_line,
                            plate.window) != nullptr;
}

struct split_window {
    int32_t left = 0;
    int32_t right = 0;
    int32_t segment = -1;
    float position_score = 0.0f;
    float combined = 0.0f;
    float conf[split_alternatives] = {};
    char chars[split_alternatives] = {};
};

// Crop box (x-min, x-max, y-min, y-max) of the private-image columns
// first..last of a candidate whose box in its private image spans columns
// left..right.  The private image is the candidate's crop box, at most
// rotated or sheared about its centre, so a column keeps its offset from the
// box centre; the columns are clipped to the crop box, whose rows they take.
// All -1 when the candidate has no crop box.
void crop_box_of_columns(const char_candidate &c, int32_t left, int32_t right, int32_t first, int32_t last,
                         int32_t out[4]) {
    const int32_t *b = c.image_box;
    std::fill(out, out + 4, -1);
    if (b[0] < 0 || b[1] < b[0] || b[2] < 0 || b[3] < b[2]) return;
    // Twice the distance between the two centres, halved rounding down.
    const int64_t twice = static_cast<int64_t>(b[0]) + b[1] - left - right;
    const int64_t shift = twice >= 0 ? twice / 2 : -((1 - twice) / 2);
    out[0] = static_cast<int32_t>(std::clamp<int64_t>(first + shift, b[0], b[1]));
    out[1] = static_cast<int32_t>(std::clamp<int64_t>(last + shift, b[0], b[1]));
    out[2] = b[2];
    out[3] = b[3];
}

float first_confidence(const char_result &r) {
    return r.alt_count > 0 ? r.alt_conf[0] : -1.0f;
}

// Reads character i again from its region, turned with the plate but not
// sheared by the stroke angle, in the twin slot past the loaded candidates
// (note 4); the reading replaces `r` when its first alternative is more
// confident.  The twin reading does not count as another character read.
void reread_upright(ocr &o, grey16_buffer &buffer, const region_subset &regions, int32_t i, char_result &r) {
    char_processor &p = *o.processor;
    char_candidate &twin = o.candidates[max_loaded_candidates + i];
    p.load_candidate(regions, i, twin);
    if (!normal_kind(twin.kind)) return;
    p.rotate_candidate(twin);
    p.trim_edge_noise(twin);
    p.trim_columns(twin);
    char_result upright;
    const int32_t reads = o.read_count;
    const bool read = read_as_box(o, buffer, twin, i, upright);
    o.read_count = reads;  // still one reading of character i
    if (!read) return;
    if (first_confidence(upright) > first_confidence(r)) r = upright;
}

}  // namespace

// ---------------------------------------------------------------- histo

histo::histo(int32_t n) {
    if (n < 0) n = 0;
    if (n < histo_inline_bins) {
        bins = inline_bins_;
        cumulative = inline_cumulative_;
        count = n;
        return;
    }
    bins = new (std::nothrow) int32_t[n]();
    cumulative = new (std::nothrow) int32_t[n]();
    if (bins == nullptr || cumulative == nullptr) {
        delete[] bins;
        delete[] cumulative;
        bins = inline_bins_;
        cumulative = inline_cumulative_;
        n = 0;
    }
    count = n;
}

histo::~histo() {
    if (bins != inline_bins_) delete[] bins;
    if (cumulative != inline_cumulative_) delete[] cumulative;
}

void histo::clear() {
    std::fill(bins, bins + count, 0);
    std::fill(cumulative, cumulative + count, 0);
}

bool histo::cumulate() {
    if (cumulative == nullptr || count <= 0) return false;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += bins[i];
        cumulative[i] = static_cast<int32_t>(sum);
    }
    return true;
}

// ---------------------------------------------------------------- reading

void recognize_char_box(char_result &record, const uint16_t *pixels, int32_t height, int32_t width,
                        int32_t y1, int32_t y2, int32_t x1, int32_t x2, int32_t ink) {
    record.reset();
    record.box[0] = std::min(x1, x2);
    record.box[1] = std::max(x1, x2);
    record.box[2] = std::min(y1, y2);
    record.box[3] = std::max(y1, y2);
    if (pixels == nullptr || height <= 0 || width <= 0) return;
    if (config_ocr_is_backpropagation()) classify_char(record, pixels, height, width, ink);
}

int32_t choose_split_piece(const char_result *pieces, int32_t e, int32_t i, int32_t n, int32_t left_kind,
                           int32_t right_kind) {
    if (pieces == nullptr || e <= 0) return -1;
    if (i == 0) return e - 1;
    if (i == n - 1) return 0;
    const bool left_single = left_kind == kind_single, right_single = right_kind == kind_single;
    if (left_single && !right_single) return 0;
    if (!left_single && right_single) return e - 1;
    int32_t best = 0;
    for (int32_t k = 1; k < e; ++k)
        if (first_confidence(pieces[k]) > first_confidence(pieces[best])) best = k;
    return best;
}

int32_t split_merged_chars(ocr &o, char_candidate &c, int32_t position, int32_t count,
                           char_result readings[max_split_readings]) {
    const int32_t w = o.mean_char_width;
    if (readings == nullptr || w <= 0 || !c.loaded || c.pixels == nullptr) return 0;
    const int32_t left = std::max(c.region.x0, 0), right = std::min(c.region.x1, c.cols - 1);
    const int32_t top = std::max(c.region.y0, 0), bottom = std::min(c.region.y1, c.rows - 1);
    if (right < left || bottom < top) return 0;
    const int32_t ws = w / 5 + w;
    const int32_t bw = right - left + 1;
    if (bw < ws || round_half_up(ws * 3.5) < bw) return 0;
    if (3 * ws < bw && position != 0 && position != count - 1) return 0;

    const int32_t e = std::max(0, std::min(c.expected_count, max_split_readings));
    for (int32_t j = 0; j < e; ++j) readings[j].reset();

    // Column profile of the box.
    histo profile(bw);
    if (profile.count != bw) return 0;
    profile.clear();
    const uint16_t bg = c.background();
    for (int32_t d = 0; d < bw; ++d) {
        int32_t n = 0;
        for (int32_t y = top; y <= bottom; ++y)
            if (c.at(left + d, y) != bg) ++n;
        profile.bins[d] = n;
    }
    profile.cumulate();

    // One reading per window position.
    grey16_buffer own;
    grey16_buffer &buffer = o.render != nullptr ? *o.render : own;
    std::vector<split_window> windows;
    const int32_t window_positions = bw - w + 1;
    windows.reserve(static_cast<size_t>(window_positions));
    const int32_t h = bottom - top + 1;
    char_candidate piece;
    for (int32_t x = left; x + w - 1 <= right; ++x) {
        piece.reset();
        piece.ink = c.ink;
        region_item record;
        record.value = c.ink;
        record.x0 = x;
        record.x1 = x + w - 1;
        record.y0 = top;
        record.y1 = bottom;
        char_result reading;
        reading.reset();
        if (piece.load_from_grey(c.pixels, c.rows, c.cols, record, nullptr, nullptr) != nullptr) {
            const int32_t rows = std::min(h, render_side), cols = std::min(w, render_side);
            uint16_t *target = render_target(buffer, rows, cols);
            if (target != nullptr) {
                region_item out;
                piece.render_at_origin(target, rows, cols, out);
                if (w >= min_split_window && out.y1 - out.y0 + 1 >= min_split_window_rows) {
                    const int32_t first = profile.bins[x - left], last = profile.bins[x - left + w - 1];
                    if (first < 1 && last >= 1) ++out.x0;
                    if (first >= 1 && last < 1) --out.x1;
                }
                recognize_char_box(reading, target, rows, cols, out.y0, out.y1, out.x0, out.x1, c.ink);
            }
        }
        split_window win;
        win.left = x;
        win.right = x + w - 1;
        for (int32_t j = 0; j < split_alternatives; ++j) {
            win.conf[j] = j < reading.alt_count ? reading.alt_conf[j] : -1.0f;
            win.chars[j] =
                reading.not_recognised ? '*' : (j < reading.alt_count ? reading.alt_chars[j] : ' ');
        }
        windows.push_back(win);
    }
    if (windows.empty()) return 0;

    // Segments of the profile, in private-image columns.
    std::vector<std::pair<int32_t, int32_t>> segments;
    hist_splitter splitter;
    if (splitter.set_profile(profile.bins, bw) == bw) {
        const int32_t s1 = round_half_up(w * 0.2);
        int32_t s2 = w + w / 3;
        if (c.expected_count == 1 && bw - s2 < s1) s2 = bw + 1;
        splitter.method = splitter_interval;
        splitter.post_pass = splitter_recut;
        if (splitter.split(s1, s2, w) > 0) {
            for (int32_t j = 0;; ++j) {
                const std::pair<int32_t, int32_t> s = splitter.segment(0, j);
                if (s.first < 0) break;
                segments.emplace_back(s.first + left, s.second + left);
            }
        }
    }
    splitter.release();
    if (segments.empty()) {
        int32_t best_start = -1, best_ink = -1;
        for (int32_t s = 0; s < bw - w - 1; ++s) {
            const int32_t ink = profile.cumulative[s + w] - profile.cumulative[s];
            if (ink > best_ink) {
                best_ink = ink;
                best_start = s;
            }
        }
        if (best_start < 0 || !(75LL * profile.cumulative[bw - 1] < 100LL * best_ink)) return 0;
        segments.emplace_back(best_start + left, best_start + w + left);
    }

    // Each window joins the segment it overlaps best.
    for (split_window &win : windows) {
        int32_t best = bw;
        for (size_t s = 0; s < segments.size(); ++s) {
            const int32_t start = segments[s].first, end = segments[s].second;
            const bool overlaps =
                (win.left >= start && win.left <= end) || (win.right >= start && win.right <= end);
            if (!overlaps) continue;
            const int32_t d = std::abs(win.left - start) + std::abs(win.right - end);
            if (d > best) continue;
            best = d;
            win.segment = static_cast<int32_t>(s);
            const float centre = std::fabs((win.left + win.right) / 2.0f - (start + end) / 2.0f);
            if (centre > static_cast<float>(w)) {
                win.position_score = 0.0f;
            } else {
                const float q = 100.0f - 100.0f * centre / static_cast<float>(w);
                win.position_score = q > split_score_cap ? split_score_capped : q;
            }
        }
    }
    int32_t best_window = 0;
    for (size_t k = 0; k < windows.size(); ++k) {
        windows[k].combined = (windows[k].position_score + windows[k].conf[0]) / 2.0f;
        if (windows[k].combined > windows[best_window].combined) best_window = static_cast<int32_t>(k);
    }

    std::vector<int32_t> chosen;
    if (c.expected_count <= 1) {
        chosen.push_back(best_window);
    } else {
        c.expected_count = static_cast<int32_t>(segments.size());
        for (size_t s = 0; s < segments.size(); ++s) {
            int32_t pick = -1;
            for (size_t k = 0; k < windows.size(); ++k) {
                if (windows[k].segment != static_cast<int32_t>(s)) continue;
                if (pick < 0 || windows[k].conf[0] > windows[pick].conf[0]) pick = static_cast<int32_t>(k);
            }
            if (pick >= 0) chosen.push_back(pick);
        }
    }

    int32_t stored = 0;
    const int32_t limit =
        std::min({c.expected_count, static_cast<int32_t>(chosen.size()), max_split_readings});
    for (int32_t j = 0; j < limit; ++j) {
        const split_window &win = windows[chosen[j]];
        char_result &r = readings[j];
        r.reset();
        for (int32_t a = 0; a < split_alternatives; ++a) {
            char_result_set_alt(r, a, win.chars[a]);
            if (a < r.alt_count) r.alt_conf[a] = win.conf[a];
        }
        crop_box_of_columns(c, left, right, std::min(win.left, win.right), std::max(win.left, win.right),
                            r.box2);
        r.value1 = kind_merged;
        r.value2 = c.blocks[0].outcome;
        ++stored;
    }
    return stored;
}

int32_t recognize_plate_chars(ocr &o) {
    if (o.candidates == nullptr || o.processor == nullptr || o.plate == nullptr ||
        o.plate->regions == nullptr)
        return -1;
    const plate_image &plate = *o.plate;
    const region_subset &regions = *plate.regions;
    if (regions.count <= 0) return o.read_count;
    const int32_t n = std::min(regions.count, max_loaded_candidates);
    char_processor &p = *o.processor;
    char_candidate *cands = o.candidates;

    p.clear_plate_points();
    p.plate = &plate;
    p.set_angle(plate.angle);
    p.measure_regions();
    o.mean_char_height = p.mean_char_height;
    const int32_t h_prime = (2 * o.mean_char_height) / 3;
    const int32_t m = p.load_candidates(regions, cands, char_candidate_slots);
    const bool deskewed = p.estimate_slant(cands, m);
    if (deskewed) {
        p.deskew_candidates(cands, m);
    } else {
        p.rotate_candidates(cands, m);
        p.measure_stroke_angles(cands, m);
        p.correct_slant(cands, m);
        p.measure_regions();
    }
    p.group_widths(cands, n);
    o.mean_char_height = p.mean_char_height;
    o.mean_char_width = p.mean_char_width;
    p.mean_aspect(cands, n);

    grey16_buffer own;
    grey16_buffer &buffer = o.render != nullptr ? *o.render : own;
    for (int32_t i = 0; i < n; ++i) {
        char_candidate &c = cands[i];
        char_result &r = o.results[i];
        r.reset();
        r.value1 = c.kind;
        r.value2 = c.blocks[0].outcome;
        if (normal_kind(c.kind)) {
            p.line_reading = 1;
            p.trim_edge_noise(c);
            p.trim_columns(c);
            read_as_box(o, buffer, c, i, r);
            if (!deskewed && first_confidence(r) < upright_retry_below)
                reread_upright(o, buffer, regions, i, r);
        } else if (c.kind == kind_merged && c.loaded) {
            char_result pieces[max_split_readings];
            const int32_t e = split_merged_chars(o, c, i, n, pieces);
            if (e == 0) {
                read_as_box(o, buffer, c, i, r);
                continue;
            }
            const int32_t left_kind = i > 0 ? cands[i - 1].kind : kind_none;
            const int32_t right_kind = i + 1 < n ? cands[i + 1].kind : kind_none;
            const int32_t f = choose_split_piece(pieces, e, i, n, left_kind, right_kind);
            r = pieces[f];
            r.value3 = i;
            ++o.read_count;
        } else if (c.kind == kind_merged) {
            r.value1 = kind_merged;
            if (h_prime - c.margin / 2 > c.region.x1 - c.region.x0) continue;
            r.reset();
            if (reload_blob(plate, c)) read_as_box(o, buffer, c, i, r);
        } else {
            read_as_box(o, buffer, c, i, r);
        }
    }
    return o.read_count;
}

}  // namespace anpr
