// The sign recognizer (see sign_recognizer.h for the map and notes).
#include "signs/sign_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "detect/digit_group.h"
#include "imgproc/binarizer.h"
#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"
#include "reading/plate_reader.h"
#include "signs/sign_reading.h"

namespace anpr {

// Takes the first kept plate that fits the group. The plate count is clamped to
// 0..max_kept_plates, so a negative or oversized count never indexes past the plates array.
int32_t match_sign_plate(const anpr_session &session, const int32_t group_box[4], int32_t mean_height) {
    if (group_box == nullptr || group_box[0] < 0) return -1;
    const int32_t kept = std::max(0, std::min(session.plate_count, static_cast<int32_t>(max_kept_plates)));
    for (int32_t p = 0; p < kept; ++p) {
        int32_t box[4], mean[4];
        bounds(session.plates[p].reading, box, mean);
        if (box[0] < 0 || mean[3] < 0) continue;  // a reading without characters
        // Both measures leave out the + 1 of a height (note 7).
        const float r = static_cast<float>(mean_height + 1) / static_cast<float>(mean[3] + 1);
        if (!(r >= sign_plate_ratio_low && r <= sign_plate_ratio_high)) continue;
        // The reach is four times the plate's width, with the + 1 included: 4 * (x-max - x-min) +
        // 4. For a plate spanning x 100..199 the reach is 400, so a group starting at x 500 passes
        // and one at 501 does not. Only the two x-mins are compared.
        const int64_t reach = static_cast<int64_t>(sign_plate_reach) * (box[1] - box[0]) + sign_plate_reach;
        if (std::llabs(static_cast<int64_t>(group_box[0]) - box[0]) > reach) continue;
        return p;
    }
    return -1;
}

bool sign_area(const int32_t group_box[4], int32_t mean_height, int32_t height, int32_t width,
               int32_t area[4]) {
    if (group_box == nullptr || area == nullptr || height <= 0 || width <= 0) return false;
    // The margin is rounded half up. S = 20 gives 16, S = 15 gives 12 and S = 13 gives 10.4,
    // rounded to 10. Each side is then clipped to the image on its own.
    const int64_t e = round_half_up(static_cast<double>(mean_height) * sign_area_margin_percent * 0.01);
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(group_box[0]) - e);
    const int64_t x1 = std::min<int64_t>(width - 1, static_cast<int64_t>(group_box[1]) + e);
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(group_box[2]) - e);
    const int64_t y1 = std::min<int64_t>(height - 1, static_cast<int64_t>(group_box[3]) + e);
    // This happens only when the grown box lies wholly outside the image.
    if (x0 > x1 || y0 > y1) return false;
    area[0] = static_cast<int32_t>(x0);
    area[1] = static_cast<int32_t>(x1);
    area[2] = static_cast<int32_t>(y0);
    area[3] = static_cast<int32_t>(y1);
    return true;
}

bool is_sign_candidate(const region_subset &candidate) {
    if (candidate.type == candidate_digit_group) return true;
    // Note 6: a plate row that shadows the sign row.
    return candidate.type == candidate_one_line && candidate.count >= sign_row_min_chars &&
           candidate.count <= sign_row_max_chars && check_digit_group(candidate, nullptr, nullptr);
}

bool store_sign(anpr_session &session, const sign_result &sign) {
    // A sign whose circle check failed keeps confidence 0 from reset_sign, so it is dropped here.
    if (sign.confidence < sign_keep_confidence) return false;
    if (session.sign_count < 0 || session.sign_count >= max_signs) return false;
    session.signs[session.sign_count++] = sign;
    return true;
}

namespace {

// The one sign_result is reused for every candidate, so each field is cleared before the candidate
// is read. The circle box starts as the whole sign area.
void reset_sign(sign_result &sign, int32_t candidate_index, const int32_t area[4]) {
    sign = sign_result();
    sign.candidate_index = candidate_index;
    sign.plate_index = -1;
    sign.shape = 0;
    sign.confidence = 0;
    for (int k = 0; k < 4; ++k) sign.circle_box[k] = area[k];
}

}  // namespace

void recognize_signs(anpr_session &session, int32_t attempt_limit) {
    (void)attempt_limit;
    // The count is cleared before every early return, so each way out leaves no stored signs.
    session.sign_count = 0;
    const int32_t H = session.height, W = session.width;
    if (H <= 0 || W <= 0) return;
    // The 64-bit product keeps a large H * W from overflowing before it is compared with the pixel
    // buffer.
    if (static_cast<int64_t>(H) * W > static_cast<int64_t>(session.pixels.size())) return;

    bool any = false;
    // This pre-scan means the binarised buffer is reserved and the context allocated only when
    // some candidate can become a sign.
    for (int32_t i = 0; i < session.candidates.count; ++i)
        if (is_sign_candidate(session.candidates.subsets[i])) any = true;
    if (!any) return;
    if (session.binarised.reserve(H, W) != imgproc_ok) return;

    reusable_REG_LABLES holder;
    // One context serves every candidate, so its character analysis, made on the first reading, is
    // kept for later ones. If allocation fails, recognition ends with no signs.
    std::unique_ptr<sign_recognizer> ctx(new (std::nothrow) sign_recognizer());
    if (!ctx) return;
    sign_result sign;

    for (int32_t i = 0; i < session.candidates.count && session.sign_count < max_signs; ++i) {
        const region_subset &cand = session.candidates.subsets[i];
        if (!is_sign_candidate(cand)) continue;
        int32_t G[4], mean[4];
        bounds(cand, G, mean);
        if (G[0] < 0) continue;
        const int32_t S = mean[3];
        if (match_sign_plate(session, G, S) < 0) continue;
        int32_t A[4];
        if (!sign_area(G, S, H, W, A)) continue;

        Binarizer binarizer;
        binarizer.mean_char_height = S;
        binarizer.set_threshold_level(level_percent_global);
        binarizer.method = binarize_background_method;
        binarizer.src = session.pixels.data();
        binarizer.dst = session.binarised.pixels;
        binarizer.height = H;
        binarizer.width = W;
        // The window holds the binarisation to the sign area.
        for (int k = 0; k < 4; ++k) binarizer.window[k] = A[k];
        if (binarizer.binarize() != imgproc_ok) continue;

        reset_sign(sign, cand.candidate_index, A);
        ctx->pixels = session.binarised.pixels;
        ctx->height = H;
        ctx->width = W;
        for (int k = 0; k < 4; ++k) ctx->area[k] = A[k];
        ctx->session = &session;
        ctx->label_holder = &holder;
        // Regions and lines are cleared here so that those of the previous candidate never reach
        // the digit test or the reading.
        ctx->regions.reset();
        ctx->top_line = plate_line();
        ctx->bottom_line = plate_line();

        if (label_sign_area(*ctx, S) < 0) continue;
        collect_sign_regions(*ctx, G);
        // The leading "1" goes in before the union box is taken, so the circle is searched round
        // all three digits.
        add_leading_one(*ctx);
        int32_t region_mean[4];
        bounds(ctx->regions, sign.area_box, region_mean);
        // The text is read only once a circle is confirmed. The confidence left for store_sign is
        // then either the circle's alone or the one read_sign_text leaves.
        if (check_sign_circle(*ctx, sign)) read_sign_text(*ctx, sign);
        store_sign(session, sign);
    }
}

}  // namespace anpr
