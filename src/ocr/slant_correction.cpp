// Stroke-angle agreement across a plate and the horizontal shear that
// stands each character upright.
//
// Agreement
//   char_processor::correct_slant        small characters: plate side angle;
//                                        larger ones: vote, else line fit
//   char_processor::plate_side_angle     from the plate's edge point stacks
//   char_processor::vote_stroke_angles   hypotheses seeded by every block
//   char_processor::fit_stroke_angles    angle against position, by RANSAC
//   angle_vote::add, summarise; fit_point_stack_line; pick_consistent_angle
//
// Shear
//   char_processor::shear_horizontally
//
// Notes
//   1. Blocks whose angle is not computed never seed, join or anchor a
//      vote, never become fit points and are never averaged.  When the plate
//      side angle is not computed, small characters have no angle to agree
//      on: their block-1 angles become not computed and none is sheared.
//   2. A hypothesis holds at most 12 votes (one per candidate); candidates
//      past the twelfth are never looked at.
//   3. The shear is left undone when it would push ink out of its work area
//      or widen the character by more than half its width.
#include <algorithm>
#include <cmath>
#include <utility>

#include "imgproc/numeric_helpers.h"
#include "imgproc/ransac.h"
#include "ocr/char_processor.h"

namespace anpr {

namespace {

constexpr double deg_per_rad = 180.0 / 3.14159265358979323846;
// A small character keeps its own block 1 or block 4 angle only when that angle lies strictly
// within this many degrees of the plate side angle, both taken in 0..180 form.
constexpr float side_choice_limit = 5.0f;
// A candidate joins a hypothesis with its block nearest the hypothesis reference, and only when
// that block lies within this many degrees of it.
constexpr float vote_join_limit = 10.0f;
// The best hypothesis is accepted only when its mean deviation divided by its vote count is at
// most this.
constexpr float vote_success_limit = 10.0f;
// Room for the fit points of fit_stroke_angles; push drops any point beyond it.
constexpr int32_t max_fit_points = 72;
// Slope and error that fit_point_stack_line reports when the stack is empty or no line is found;
// plate_side_angle reads this slope as no line.
constexpr float no_fit_slope = 100000.0f;

// Folds an angle into 0..180 so that, for example, -80 and 100 compare as the same direction.
float block_180(const stroke_angle_block &b) {
    return normalize_angle_180(b.angle);
}

// Index (0..2) of the computed block among 1..3 nearest to r in 0..180 form;
// -1 when none is computed.
int32_t nearest_block(const char_candidate &c, float r, float *distance) {
    // Only blocks 1..3 (indices 0..2) are looked at; block 4 never takes part.
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
        if (!c.blocks[k].computed()) continue;
        const float d = std::fabs(block_180(c.blocks[k]) - r);
        // The comparison is strict, so on equal distances the lower index wins.
        if (best < 0 || d < best_d) {
            best = k;
            best_d = d;
        }
    }
    if (distance != nullptr) *distance = best_d;
    return best;
}

// Clamps a candidate count to 0..max_loaded_candidates, so a negative count means no candidates at
// all.
int32_t bounded(int32_t n) {
    return std::max(0, std::min(n, max_loaded_candidates));
}

// Every character's block 1 becomes its block nearest the agreed angle when
// that lies within a tolerance growing with the character height, else the
// agreed angle itself.
void adopt_slant(char_candidate *candidates, int32_t n, float agreed, int32_t h) {
    // Tolerance in degrees: 2.5 below height 16, 7.5 above 40, linear between; height 28 gives 2.5
    // + 12 * 5 / 24 = 5.0.
    float t;
    if (h < 16)
        t = 2.5f;
    else if (h > 40)
        t = 7.5f;
    else
        t = 2.5f + (h - 16) * 5.0f / 24.0f;
    const float agreed_180 = normalize_angle_180(agreed);
    for (int32_t i = 0; i < bounded(n); ++i) {
        char_candidate &c = candidates[i];
        // A character without a block-1 angle simply takes the agreed angle, in the form the
        // caller passed it.
        if (!c.blocks[0].computed()) {
            c.blocks[0].angle = agreed;
            continue;
        }
        float d;
        const int32_t k = nearest_block(c, agreed_180, &d);
        // Swapping rather than overwriting keeps the former block 1 measurements in slot k.
        if (k >= 0 && d <= t) {
            if (k != 0) std::swap(c.blocks[0], c.blocks[k]);
        } else {
            c.blocks[0].angle = agreed;
        }
    }
}

}  // namespace

bool angle_vote::add(int32_t candidate, float angle_0_180, int32_t block) {
    // A full hypothesis refuses the vote and reports false, so votes beyond capacity are never
    // counted.
    if (vote_count >= capacity) return false;
    bool known = false;
    // voter_count counts distinct candidates while vote_count counts votes, so a candidate voting
    // twice raises only vote_count.
    for (int32_t k = 0; k < vote_count; ++k)
        if (voter[k] == candidate) known = true;
    if (!known) ++voter_count;
    voter[vote_count] = candidate;
    vote_angle[vote_count] = angle_0_180;
    voter_block[vote_count] = block;
    // The sine and cosine sums let summarise take the mean direction with atan2 instead of a plain
    // average of the angles.
    const double r = angle_0_180 / deg_per_rad;
    sine_sum += std::sin(r);
    cosine_sum += std::cos(r);
    least = std::min(least, angle_0_180);
    greatest = std::max(greatest, angle_0_180);
    // deviation_sum accumulates each vote's distance from the hypothesis reference.
    deviation_sum += std::fabs(reference - angle_0_180);
    ++vote_count;
    return true;
}

void angle_vote::summarise() {
    if (vote_count <= 0) return;
    // The atan2 result lies in -180..180 and is folded to 0..180 so it compares with the stored
    // 0..180 vote angles; mean_angle moves to -90..90 only after mean_deviation has been computed
    // in that form.
    mean_angle = normalize_angle_180(static_cast<float>(std::atan2(sine_sum, cosine_sum) * deg_per_rad));
    double dev = 0.0;
    for (int32_t k = 0; k < vote_count; ++k)
        dev += std::fabs(mean_angle - normalize_angle_180(vote_angle[k]));
    mean_deviation = static_cast<float>(dev / vote_count);
    mean_angle = normalize_angle_90(mean_angle);
}

float fit_point_stack_line(const point_stack &points, float *slope, float *intercept, int32_t *inliers) {
    // Outputs start as no line: slope and error no_fit_slope, intercept and inliers 0, which is
    // what an empty stack reports.
    float s = no_fit_slope, b = 0.0f, error = no_fit_slope;
    int32_t in = 0;
    if (points.count > 0) {
        int32_t lo = points.points[0].y, hi = lo;
        for (int32_t k = 1; k < points.count; ++k) {
            lo = std::min(lo, points.points[k].y);
            hi = std::max(hi, points.points[k].y);
        }
        ransac_line job(points.count, points.points);
        job.candidates = 1;
        job.max_iterations = -1;
        job.min_gap = -1;
        job.inlier_distance = 1.1f;
        job.stop_ratio = 0.75f;
        // Stacks spanning fewer than 20 rows are fitted over all pairs, taller ones by random
        // sampling: rows 10..25 span 16 and are fitted exhaustively.
        job.mode = hi - lo + 1 < 20 ? ransac_mode_exhaustive : ransac_mode_random;
        ransac_fit_line(&job);
        // A negative vertical means no line was found; the job's error is still returned in that
        // case.
        if (job.vertical >= 0) {
            // A vertical fit reports vertical_line_slope, with its x as the intercept.
            s = job.vertical == 1 ? vertical_line_slope : job.slope;
            b = job.intercept;
            in = job.inliers;
        }
        error = job.error;
    }
    if (slope != nullptr) *slope = s;
    if (intercept != nullptr) *intercept = b;
    if (inliers != nullptr) *inliers = in;
    return error;
}

// a is a block angle, e the expected one. With flag set and a within 7.75 degrees of e, a stands:
// a=84, e=90 gives 84. Otherwise e is used when a is not computed or within 12.5 degrees (84
// without flag gives 90); a=70, e=90 gives not computed.
float pick_consistent_angle(float a, float e, bool flag) {
    const float d = std::fabs(normalize_angle_180(a) - normalize_angle_180(e));
    if (a != not_computed_angle && d <= 7.75f && flag) return a;
    if (e == not_computed_angle) return not_computed_angle;
    if (a == not_computed_angle || d <= 12.5f) return e;
    return not_computed_angle;
}

// The left, middle and right stacks are fitted in that order; the left fit is the first choice,
// and each later fit replaces the current one only when its error is smaller and its slope differs
// by less than 10. The chosen slope becomes degrees through atan, so a vertical slope gives nearly
// 90.
float char_processor::plate_side_angle() {
    float sl, el, sm, em, sr, er;
    el = fit_point_stack_line(plate_left, &sl, nullptr, nullptr);
    em = fit_point_stack_line(plate_middle, &sm, nullptr, nullptr);
    er = fit_point_stack_line(plate_right, &sr, nullptr, nullptr);
    float slope = sl, error = el;
    if (error > em && sm != no_fit_slope && std::fabs(sm - slope) < 10.0f) {
        slope = sm;
        error = em;
    }
    // The right fit is compared with whatever the middle step left, its error included.
    if (error > er && sr != no_fit_slope && std::fabs(sr - slope) < 10.0f) slope = sr;
    if (slope == no_fit_slope) return not_computed_angle;
    return static_cast<float>(std::atan(slope) * deg_per_rad);
}

void char_processor::correct_slant(char_candidate *candidates, int32_t n) {
    // Cleared first, so every early return and the fit branch leave the slant unagreed.
    slant_agreed = false;
    if (candidates == nullptr || mean_char_height < 1) return;
    n = bounded(n);
    // A slant given from outside takes precedence over every measurement.
    if (given_slant != not_computed_angle) {
        adopt_slant(candidates, n, given_slant, mean_char_height);
    } else if (mean_char_height <= small_char_height) {
        // Small characters do not vote: their angles are matched against the plate side angle
        // instead.
        const float b = plate_side_angle();
        for (int32_t i = 0; i < n; ++i) {
            char_candidate &c = candidates[i];
            if (b == not_computed_angle) {
                c.blocks[0].angle = not_computed_angle;
                continue;
            }
            const float b180 = normalize_angle_180(b);
            // Block 1 (index 0) or block 4 (index 3), whichever lies closest within
            // side_choice_limit, supplies the angle; otherwise the plate side angle itself is
            // taken.
            float choice = b, best = 90.0f;
            for (int32_t k : {0, 3}) {
                if (!c.blocks[k].computed()) continue;
                const float d = std::fabs(block_180(c.blocks[k]) - b180);
                if (d < side_choice_limit && d < best) {
                    choice = c.blocks[k].angle;
                    best = d;
                }
            }
            c.blocks[0].angle = choice;
        }
        if (b != not_computed_angle) {
            consensus_angle = b;
            slant_agreed = true;
        }
    } else if (vote_stroke_angles(candidates, n)) {
        slant_agreed = true;
    } else {
        // Only a failed vote falls back on the line fit, and that branch leaves slant_agreed
        // false.
        fit_stroke_angles(candidates, n);
    }
    // Shearing runs after every branch, so each candidate is straightened by whatever block 1 that
    // branch left.
    for (int32_t i = 0; i < n; ++i)
        if (shear_applies(candidates[i])) shear_horizontally(candidates[i]);
}

bool char_processor::vote_stroke_angles(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return false;
    n = bounded(n);
    float_stack tried;
    angle_vote best;
    bool have_best = false;
    // Each computed block 1..3 of each candidate seeds its own hypothesis, unless the same angle
    // already seeded one for any earlier candidate.
    for (int32_t seed = 0; seed < n; ++seed) {
        angle_vote open[3];
        int32_t opened = 0;
        for (int32_t k = 0; k < 3; ++k) {
            const stroke_angle_block &b = candidates[seed].blocks[k];
            if (!b.computed() || tried.find(b.angle) >= 0) continue;
            angle_vote &v = open[opened++];
            const float r = normalize_angle_180(b.angle);
            // The seed's vote is written directly rather than through add, so deviation_sum gets
            // no term for it.
            v.reference = v.least = v.greatest = r;
            v.voter[0] = seed;
            v.vote_angle[0] = r;
            v.voter_block[0] = k + 1;
            v.sine_sum = std::sin(r / deg_per_rad);
            v.cosine_sum = std::cos(r / deg_per_rad);
            v.vote_count = 1;
            v.voter_count = 1;
            tried.append(b.angle);
        }
        for (int32_t j = 0; j < n; ++j) {
            if (j == seed) continue;
            for (int32_t h = 0; h < opened; ++h) {
                // Brings the reference into the same 0..180 form that block_180 gives the joining
                // blocks.
                const float r = normalize_angle_180(normalize_angle_90(open[h].reference));
                float d;
                const int32_t k = nearest_block(candidates[j], r, &d);
                if (k >= 0 && d <= vote_join_limit) open[h].add(j, block_180(candidates[j].blocks[k]), k + 1);
            }
        }
        for (int32_t h = 0; h < opened; ++h) {
            open[h].summarise();
            // The best hypothesis has the most voters; on equal counts the smaller mean deviation
            // wins, and on full equality the first one met stays.
            if (!have_best || open[h].voter_count > best.voter_count ||
                (open[h].voter_count == best.voter_count && open[h].mean_deviation < best.mean_deviation)) {
                best = open[h];
                have_best = true;
            }
        }
    }
    // Written as a negated <= so that a NaN ratio also fails. Example: mean deviation 6 over 3
    // votes gives 2, which passes.
    if (!have_best || best.vote_count <= 0 || !(best.mean_deviation / best.vote_count <= vote_success_limit))
        return false;
    float angles[angle_vote::capacity];
    for (int32_t v = 0; v < best.vote_count; ++v) {
        char_candidate &c = candidates[best.voter[v]];
        const int32_t k = best.voter_block[v] - 1;
        // Each voter's voting block moves into slot 0; a block 1 vote needs no move.
        if (k == 1 || k == 2) std::swap(c.blocks[0], c.blocks[k]);
        angles[v] = block_180(c.blocks[0]);
    }
    float mean, sd;
    // The consensus is the plain mean of the voters' 0..180 angles, turned into -90..90 form and
    // then adopted by every candidate, voters or not.
    mean_and_stddev(angles, best.vote_count, &mean, &sd);
    consensus_angle = normalize_angle_90(mean);
    adopt_slant(candidates, n, consensus_angle, mean_char_height);
    return true;
}

void char_processor::fit_stroke_angles(char_candidate *candidates, int32_t n) {
    if (candidates == nullptr) return;
    n = bounded(n);
    int_point points[max_fit_points];
    int32_t owner[max_fit_points], block[max_fit_points];
    int32_t count = 0;
    // Each point is (centre column, angle in tenths of a degree), negative angles first moved into
    // 0..180, so the line models how the stroke angle changes across the plate.
    auto push = [&](int32_t i, int32_t k, int32_t x) {
        if (count >= max_fit_points) return;
        float a = candidates[i].blocks[k].angle;
        if (a < 0.0f) a += 180.0f;
        points[count] = int_point{x, round_half_up(10.0 * a)};
        owner[count] = i;
        block[count] = k;
        ++count;
    };
    for (int32_t i = 0; i < n; ++i) {
        const char_candidate &c = candidates[i];
        const int32_t x = (c.image_box[0] + c.image_box[1]) / 2;
        const stroke_angle_block *b = c.blocks;
        if (b[0].computed()) push(i, 0, x);
        // A block repeating the angle of the block before it is not pushed again; block 3 is
        // compared with block 2, not with block 1.
        if (b[1].computed() && b[1].angle != b[0].angle) push(i, 1, x);
        if (b[2].computed() && b[2].angle != b[1].angle) push(i, 2, x);
    }
    // Fewer than two points give no line, and the candidates stay as measured.
    if (count < 2) return;
    bool flags[max_fit_points] = {};
    ransac_line job(count, points, flags);
    job.candidates = 1;
    job.mode = ransac_mode_exhaustive;
    // 50 tenths: a point within 5 degrees of the line counts as an inlier.
    job.inlier_distance = 50.0f;
    job.stop_ratio = 0.9f;
    job.max_iterations = -1;
    job.min_gap = -1;
    ransac_fit_line(&job);
    if (job.vertical < 0) return;
    // The chosen line's inliers, flagged afresh (the job's flags may hold the
    // last line it tried).
    mark_inliers(job.slope, job.intercept, job.vertical, flags, points, count, job.inlier_distance);
    for (int32_t i = 0; i < n; ++i) {
        char_candidate &c = candidates[i];
        const int32_t x = (c.image_box[0] + c.image_box[1]) / 2;
        // The line's value at this centre, in tenths; a vertical line means 900, that is 90
        // degrees. Example: intercept 880, slope 0.5 and centre 20 give 890, 89 degrees.
        const double e = job.vertical == 1 ? 900.0 : job.intercept + static_cast<double>(job.slope) * x;
        int32_t pick = -1;
        double pick_d = 0.0;
        for (int32_t p = 0; p < count; ++p) {
            // Only this candidate's own inlier points compete; the one nearest the truncated line
            // value moves into slot 0.
            if (owner[p] != i || !flags[p]) continue;
            const double d = std::fabs(std::trunc(e) - points[p].y);
            if (pick < 0 || d < pick_d) {
                pick = p;
                pick_d = d;
            }
        }
        if (pick >= 0) {
            if (block[pick] != 0) std::swap(c.blocks[0], c.blocks[block[pick]]);
            continue;
        }
        const float e_deg = job.vertical == 1 ? 90.0f : static_cast<float>(e / 10.0);
        // With both side lines fitted, a block may keep its own angle within 7.75 degrees of the
        // expectation.
        const bool flag = c.lines[side_left].fitted && c.lines[side_right].fitted;
        // The first block that pick_consistent_angle accepts is overwritten in place and is not
        // moved into slot 0.
        for (int32_t k = 0; k < 3; ++k) {
            if (!c.blocks[k].computed()) continue;
            const float a = pick_consistent_angle(c.blocks[k].angle, e_deg, flag);
            if (a != not_computed_angle) {
                c.blocks[k].angle = a;
                break;
            }
        }
    }
    // Taken from the fitted line's slope through atan, in degrees; a vertical line gives 90.
    consensus_angle = job.vertical == 1 ? 90.0f : static_cast<float>(std::atan(job.slope) * deg_per_rad);
}

void char_processor::shear_horizontally(char_candidate &c) {
    if (!c.box_inside_image()) return;
    const float a = c.blocks[0].angle;
    // Rejects non-finite, far out-of-range and horizontal angles, where the tangent below would be
    // unbounded.
    if (!std::isfinite(a) || std::fabs(a) > 360.0f || std::fabs(a) == 90.0f) return;
    const float corr = 90.0f - a;
    // Within half a degree of upright nothing is sheared.
    if (std::fabs(corr) <= 0.5f) return;
    const int32_t left = c.region.x0, right = c.region.x1, top = c.region.y0, bottom = c.region.y1;
    if (top == bottom) return;
    const int32_t h = bottom - top + 1, w = right - left + 1;
    // g is the shift of the top row and falls linearly to about 0 at the bottom row: h=40, a=84
    // give corr 6 and g = 40 * tan 6 ≈ 4.2, so row 0 moves 4, row 20 moves 2 and row 39 moves 0. A
    // negative angle shifts the other way.
    const double g = h * std::fabs(std::tan(corr / deg_per_rad));
    if (g == 0.0 || !std::isfinite(g)) return;
    const double o = g / h;
    // v columns of margin on each side leave room for the shift; ink that would still land outside
    // the scratch aborts the shear.
    const int32_t v = w + w / 2;
    const int64_t scols64 = 2LL * v + c.cols;
    // Checked in 64 bits before the scratch is taken, so its area stays within
    // max_candidate_pixels.
    if (scols64 * h > max_candidate_pixels) return;
    const int32_t scols = static_cast<int32_t>(scols64);
    uint16_t *s = blank_scratch(h, scols, c.background());
    if (s == nullptr) return;
    int32_t first = -1, last = -1;
    for (int32_t r = 0; r < h; ++r) {
        int32_t shift = round_half_up(g - r * o);
        if (a < 0.0f) shift = -shift;
        for (int32_t x = left; x <= right; ++x) {
            // Only ink inside the region's rows and columns is carried over; everything else
            // becomes background.
            if (!c.is_ink(x, top + r)) continue;
            const int64_t col = static_cast<int64_t>(x) + shift + v;
            if (col < 0 || col >= scols) return;
            s[static_cast<int64_t>(r) * scols + col] = c.ink;
            if (first < 0 || col < first) first = static_cast<int32_t>(col);
            if (col > last) last = static_cast<int32_t>(col);
        }
    }
    // A region without ink keeps its image unchanged.
    if (first < 0) return;
    const int32_t nw = last - first + 1;
    // The sheared ink may span at most v = w + w/2 columns.
    if (nw > v) return;
    uint16_t *p = c.store.acquire(h, nw);
    if (p == nullptr) return;
    for (int32_t r = 0; r < h; ++r)
        std::copy(s + static_cast<int64_t>(r) * scols + first, s + static_cast<int64_t>(r) * scols + last + 1,
                  p + static_cast<int64_t>(r) * nw);
    // The candidate's image becomes just the sheared region, h rows by nw columns.
    c.adopt_whole_image(p, h, nw);
}

}  // namespace anpr
