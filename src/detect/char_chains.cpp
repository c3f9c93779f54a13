// Character-region chains (HCSRs): rows of character-sized regions grown to
// the right from a seed, one region at a time.
//
// Operations
//   aggregate_hcsr             the chains of one pass, validated and typed
//   HCSR_aggregator            the state of one pass's chain building
//     next_seed, start_chain, scan_right, accept_test, add_region
//     pair_test, size_test, stop_test
//   binarisation hints         ink and background levels, level percent
//
// Notes
//   1. The seeker's `seen` bitset is the aggregator's "offered to this chain"
//      mark, its `visited` bitset the "used by a chain of this pass" mark.
//   2. A scan lists only regions not yet offered, so the growth of a chain
//      ends after at most as many steps as there are regions.
//   3. The hints' levels are -1 when no pixel fell on their side (a division
//      by an empty count otherwise).
//   4. The class counters count the codes 0..9 of the regions offered.
//   5. When the output set cannot grow (no memory) the chain is dropped and
//      the extractor's failed flag is set.
//   6. The scans walk every column of their rows (the seeker's all_hits):
//      the label store holds the light components too, and the first region
//      right of a character is the background around it, so a walk that
//      stopped at its first region would never reach the next character.
//   7. A seed that no region in its scan window could join (by the gate,
//      the pair test and the size test, which every joining region must
//      pass) is not scanned: the outcome is the same and large, tall or
//      slanting blobs would cost a scan of much of the image each; a
//      picture of upright stripes would cost about the region count times
//      the pixel count.
//   8. A region refused because an earlier chain took it leaves the refusal
//      code "ok": the code of the last size or pair test would belong to
//      another candidate, and a stale "misaligned" or "width" could end the
//      growth of this chain at a region it never judged.
//   9. A chain does not cross the border of a round frame: the ring or the
//      white face of a speed disc round its digits.  Without it a chain
//      seeded on a disc's digits runs past the ring into the characters of
//      a plate beside the disc (the growth does not stop at regions other
//      chains took, note 8) and takes them from the plate's own chain.  The
//      frames are those offered while the chain grows (a region is offered
//      once per chain, so one met beside an earlier member is remembered);
//      a plate's own background is long, not round, and holds all its
//      characters.
//  10. A chain starts with no region seen.  The marks it leaves are on its
//      seed and on the regions its scans found (scan_right marks only the
//      seed or a region it took from a scan), so those are all a new chain
//      clears: clearing the whole bitset for every seed made the chain
//      building grow with the square of the region count.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "detect/plate_extractor.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

constexpr float chain_search_factor = 3.0f;

enum accept_result { accept_reject = 0, accept_take = 1, accept_skip = 2, accept_stop = 3 };

// How a chain treats a candidate before any test: judges it, judges it as a
// large blob let through (marked class 8 when taken), or passes it over.
enum candidate_gate { gate_judge, gate_judge_large, gate_skip };

class HCSR_aggregator {
public:
    explicit HCSR_aggregator(plate_extractor_hcsr &ex, region_subset_set &out)
        : ex_(ex), regions_(ex.labels.regions), region_count_(ex.labels.region_count), output_(out) {}

    bool init() {
        if (seeker_.attach(&ex_.labels) != 0) return false;
        seeker_.all_hits = true;
        return true;
    }

    int32_t next_seed(int32_t from) {
        for (int32_t k = std::max(from, 0); k < region_count_; ++k) {
            region_item &it = regions_[k];
            const int32_t c = it.class_code;
            if (c != 0 && c != 2 && c != 3) continue;
            if (seeker_.is_visited(k)) continue;
            if (is_filled_square(it)) continue;
            return k;
        }
        return -1;
    }

    void start_chain(int32_t seed) {
        const region_item &it = regions_[seed];
        last_region_ = seed;
        width_sum_ = it.width();
        height_sum_ = it.height();
        chain_item_ = it;
        search_length_ = static_cast<int32_t>(std::max(it.width(), it.height()) * chain_search_factor + 1);
        chain_length_ = 1;
        forget_offered();
        seeker_.mark_visited(seed);
        set_seen(seed, true);
        offered_.push_back(seed);
        frames_.clear();
    }

    // Clears the seen marks of the chain before (note 10).
    void forget_offered() {
        for (int32_t r : offered_) set_seen(r, false);
        offered_.clear();
    }

    // False when no region inside the seed's first scan window (its rows,
    // search_length columns to its right) could pass the gate, the pair test
    // and the size test against it.  Such a chain cannot grow: the scans
    // stay on that window while nothing is added, and every region they
    // would offer is passed over or fails a test that a joining region must
    // pass (the pair test against the seed, the last region while nothing
    // is added).  Asked only for seeds whose scan would read more cells than
    // there are regions; for a large, tall or slanting blob the scan covers
    // a good part of the image.
    bool may_grow(int32_t seed) const {
        const region_item &s = regions_[seed];
        const int64_t scan_cells = static_cast<int64_t>(std::max(s.height() - 1, 0)) * search_length_;
        if (scan_cells <= region_count_) return true;
        const int64_t wx0 = static_cast<int64_t>(s.x1) + 1;
        const int64_t wx1 = static_cast<int64_t>(s.x1) + search_length_;
        const int32_t wy0 = s.y0;
        const int32_t wy1 = s.y1 - 1;
        for (int32_t k = 0; k < region_count_; ++k) {
            const region_item &r = regions_[k];
            if (k == seed || r.x1 < wx0 || r.x0 > wx1 || r.y1 < wy0 || r.y0 > wy1) continue;
            if (seeker_.is_visited(k) || gate(r) == gate_skip) continue;
            if (chain_pair_code(s, r, 2 * search_length_) == chain_ok &&
                chain_size_code(chain_item_, r, chain_size_tolerance, chain_height_tolerance) == chain_ok)
                return true;
        }
        return false;
    }

    // The regions right of region f, ordered by the column where they were met.
    void scan_right(int32_t f) {
        set_seen(f, true);
        const region_item &r = regions_[f];
        candidates_.clear();
        if (seeker_.scan_line(r.y0, r.y1, r.x1, 1, search_length_) <= 0) return;
        const int_pair_stack &found = seeker_.found;
        std::vector<std::pair<int32_t, int32_t>> &list = scratch_;
        list.clear();
        for (int32_t k = 0; k < found.count; ++k) {
            list.emplace_back(found.first[k], found.second[k]);
            offered_.push_back(found.first[k]);
        }
        // By column; regions met at the same column keep the order the scan
        // met them in (row by row).  A library sort rather than an exchange
        // sort, which costs the square of the count for a tall scan over
        // many small regions.
        std::stable_sort(list.begin(), list.end(),
                         [](const std::pair<int32_t, int32_t> &a, const std::pair<int32_t, int32_t> &b) {
                             return a.second < b.second;
                         });
        for (const auto &p : list) candidates_.push_back(p.first);
    }

    // A region other than a character, more than half the chain's height,
    // is passed over, unless it is a large blob about the chain's size.
    candidate_gate gate(const region_item &cand) const {
        const int32_t H = chain_item_.height();
        const int32_t W = chain_item_.width();
        const int32_t hc = cand.height();
        const int32_t wc = cand.width();
        if (cand.class_code == class_char_like || 2 * hc <= H) return gate_judge;
        if (cand.class_code == class_large && hc <= H * 12 / 10 && wc <= W * 24 / 10) return gate_judge_large;
        return gate_skip;
    }

    int32_t accept_test(int32_t c) {
        region_item &cand = regions_[c];
        if (is_round_frame(cand, chain_item_.height())) frames_.push_back(c);
        const candidate_gate g = gate(cand);
        if (g == gate_skip) return accept_skip;
        if (seeker_.is_visited(c)) {
            // Taken by an earlier chain: refused, but that says nothing about
            // this chain's run of characters, so growth goes on (note 8).
            last_code_ = chain_ok;
            return accept_reject;
        }
        if (!pair_test(regions_[last_region_], cand, 2 * search_length_)) return accept_reject;
        if (!size_test(chain_item_, cand, chain_size_tolerance, chain_height_tolerance)) return accept_reject;
        if (g == gate_judge_large) cand.class_code = class_chained_large;
        if (is_filled_square(cand)) {
            last_code_ = chain_filled_square;
            return accept_reject;
        }
        if (crosses_a_frame(regions_[last_region_], cand)) {
            last_code_ = chain_crosses_frame;
            return accept_stop;
        }
        return accept_take;
    }

    // Whether a step from L to C crosses a frame offered to this chain (note 9).
    bool crosses_a_frame(const region_item &L, const region_item &C) const {
        for (int32_t f : frames_)
            if (crosses_frame(regions_[f], L, C)) return true;
        return false;
    }

    bool pair_test(const region_item &L, const region_item &C, int32_t G) {
        last_code_ = chain_pair_code(L, C, G);
        return last_code_ == chain_ok;
    }

    bool size_test(const region_item &R, const region_item &C, float a, float b) {
        last_code_ = chain_size_code(R, C, a, b);
        return last_code_ == chain_ok;
    }

    // True when growth goes on after a rejection of candidate c.
    bool goes_on_after_reject(int32_t c) const {
        if (last_code_ != chain_misaligned && last_code_ != chain_width && last_code_ != chain_height)
            return true;
        const region_item &cand = regions_[c];
        const int32_t H = chain_item_.height();
        const int32_t hc = cand.height();
        double g;
        if (H < 15)
            g = 0.8;
        else if (H > 60)
            g = 0.6;
        else
            g = 0.8 - 0.2 * (H - 15) / 45.0;
        if (hc > round_half_up(H * g)) return false;
        if (chain_item_.pixel_count > 0 && cand.pixel_count > 0 &&
            percent_difference_f(static_cast<float>(hc), static_cast<float>(H)) < 50.0f &&
            percent_difference_f(static_cast<float>(cand.pixel_count),
                                 static_cast<float>(chain_item_.pixel_count)) < 50.0f)
            return false;
        return true;
    }

    bool add_region(int32_t c) {
        if (chain_length_ == 1) {
            if (!output_.ensure_slot(output_slot_)) return false;
            region_subset &slot = output_.subsets[output_slot_];
            slot.reset();
            if (!slot.append(regions_[chain_seed()])) return false;
            seeker_.mark_visited(chain_seed());
        }
        ++chain_length_;
        const region_item &p = regions_[last_region_];
        width_sum_ += p.width();
        height_sum_ += p.height();
        chain_item_.x1 = chain_item_.x0 + width_sum_ / chain_length_;
        chain_item_.y1 = chain_item_.y0 + height_sum_ / chain_length_;
        search_length_ = ((chain_length_ - 1) * search_length_ + 2 * p.width()) / chain_length_;
        if (!output_.subsets[output_slot_].append(regions_[c])) return false;
        last_region_ = c;
        seeker_.mark_visited(c);
        return true;
    }

    void set_seen(int32_t r, bool on) {
        if (r < 0 || r / 32 >= seeker_.words) return;
        const uint32_t bit = 1u << (r % 32);
        if (on)
            seeker_.seen[r / 32] |= bit;
        else
            seeker_.seen[r / 32] &= ~bit;
    }

    void hints(region_subset &s) const;

    plate_extractor_hcsr &ex_;
    region_item *regions_;
    int32_t region_count_;
    region_subset_set &output_;
    region_seeker seeker_;
    std::vector<int32_t> candidates_;
    std::vector<std::pair<int32_t, int32_t>> scratch_;
    std::vector<int32_t> frames_;   // round frames offered to this chain (note 9)
    std::vector<int32_t> offered_;  // regions this chain may have marked seen (note 10)
    region_item chain_item_;
    int32_t last_region_ = -1;
    int32_t seed_ = -1;
    int32_t width_sum_ = 0;
    int32_t height_sum_ = 0;
    int32_t search_length_ = 0;
    int32_t chain_length_ = 0;
    int32_t output_slot_ = 0;
    int32_t last_code_ = 0;

    int32_t chain_seed() const { return seed_; }
};

void HCSR_aggregator::hints(region_subset &s) const {
    int64_t ink_sum = 0, ink_n = 0, bg_sum = 0, bg_n = 0;
    for (int32_t k = 0; k < s.count; ++k) {
        const region_item &it = s.items[k];
        const int32_t x0 = std::max(it.x0 - 1, 0);
        const int32_t x1 = std::min(it.x1 + 1, ex_.width - 1);
        const int32_t y0 = std::max(it.y0 - 1, 0);
        const int32_t y1 = std::min(it.y1 + 1, ex_.height - 1);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                const uint16_t g = ex_.grey[static_cast<int64_t>(y) * ex_.width + x];
                if (ex_.labels.cell(x, y) == it.label) {
                    ink_sum += g;
                    ++ink_n;
                } else {
                    bg_sum += g;
                    ++bg_n;
                }
            }
        }
    }
    s.ink_level = ink_n > 0 ? static_cast<int32_t>(ink_sum / ink_n) : -1;
    s.background_level = bg_n > 0 ? static_cast<int32_t>(bg_sum / bg_n) : -1;
    s.hint_threshold = ex_.threshold;
    s.hint_window = ex_.window;
    s.level_percent = chain_level_percent(s.count, ex_.class_counts, ex_.schema_set.min_chars_1);
}

}  // namespace

int32_t chain_level_percent(int32_t count, const int32_t class_counts[region_class_count],
                            int32_t min_chars_1) {
    // Many character-like regions around a short chain among noise: the
    // binarisation should cut deeper (50); a chain short of the smallest
    // plate: shallower (150).
    if (count < class_counts[0] && (class_counts[3] > 2 || class_counts[6] > 2) &&
        class_counts[0] > 2 * count)
        return 50;
    if (count < min_chars_1) return 150;
    return default_level_percent;
}

int32_t chain_pair_code(const region_item &L, const region_item &C, int32_t G) {
    const int32_t dx = C.x0 - L.x0;
    float ts = 0.0f, bs = 0.0f;
    if (dx != 0) {
        ts = static_cast<float>(C.y0 - L.y0) / dx;
        bs = static_cast<float>(C.y1 - L.y1) / dx;
    }
    if (std::abs(C.x0 - L.x1) > G) return chain_too_far;
    if (L.x1 - C.x0 > std::max(L.width(), C.width()) / 2) return chain_overlap;
    if (std::abs(C.y0 - L.y0) > 0.5f * L.height() || std::fabs(ts - bs) > 1.1f) return chain_misaligned;
    if (C.y1 < L.y0 || L.y1 < C.y0) return chain_no_vertical_overlap;
    return chain_ok;
}

int32_t chain_size_code(const region_item &R, const region_item &C, float a, float b) {
    const float rw = static_cast<float>(R.width());
    const float rh = static_cast<float>(R.height());
    const float cw = static_cast<float>(C.width());
    const float ch = static_cast<float>(C.height());
    const float q = rh > 0 ? rw / rh : 0.0f;
    float t;
    if (q < 0.5f)
        t = a;
    else if (q > 1.0f)
        t = 1.2f * a;
    else
        t = a * (0.8f + 0.4f * q);
    const float wmin = std::min(rw, cw);
    const float hmax = std::max(rh, ch);
    if (wmin <= 0.0f || std::fabs(rw - cw) * 100.0f / wmin >= t) return chain_width;
    if (hmax <= 0.0f || std::fabs(rh - ch) * 100.0f / hmax >= b) return chain_height;
    if (R.value != C.value) return chain_polarity;
    return chain_ok;
}

bool is_round_frame(const region_item &F, int32_t H) {
    const int32_t h = F.height(), w = F.width();
    if (H <= 0 || w <= 0 || h < frame_min_height_ratio * H) return false;
    const float aspect = static_cast<float>(h) / static_cast<float>(w);
    return aspect >= frame_min_aspect && aspect <= frame_max_aspect;
}

bool crosses_frame(const region_item &F, const region_item &L, const region_item &C) {
    auto holds = [&F](const region_item &r) {
        return r.x0 >= F.x0 && r.x1 <= F.x1 && r.y0 >= F.y0 && r.y1 <= F.y1;
    };
    return holds(L) != holds(C);
}

int32_t aggregate_hcsr(plate_extractor_hcsr &ex) {
    region_subset_set &out = ex.pass == 0 ? ex.result_set : ex.pass_set;
    ex.current_set = &out;
    if (ex.labels.region_count <= 0 || ex.labels.regions == nullptr) return out.count;
    HCSR_aggregator agg(ex, out);
    if (!agg.init()) {
        ex.failed = true;
        return out.count;
    }
    agg.output_slot_ = out.count;

    const bool multi_line = multi_line_table(ex.schema_set);

    int32_t i = 0;
    while (i < agg.region_count_) {
        i = agg.next_seed(i);
        if (i < 0) break;
        agg.seed_ = i;
        agg.start_chain(i);
        std::fill(std::begin(ex.class_counts), std::end(ex.class_counts), 0);
        bool go_on = agg.may_grow(i);
        bool broken = false;
        while (go_on && !broken) {
            agg.scan_right(agg.last_region_);
            for (int32_t c : agg.candidates_) agg.set_seen(c, false);
            go_on = !agg.candidates_.empty();
            bool added = false;
            for (size_t k = 0; k < agg.candidates_.size() && !added && go_on; ++k) {
                const int32_t c = agg.candidates_[k];
                if (!agg.seeker_.is_seen(c)) {
                    const int32_t cls = agg.regions_[c].class_code;
                    if (cls >= 0 && cls < region_class_count) ++ex.class_counts[cls];
                }
                agg.set_seen(c, true);
                const int32_t r = agg.accept_test(c);
                if (r == accept_take) {
                    if (!agg.add_region(c)) {
                        ex.failed = true;
                        broken = true;
                        break;
                    }
                    added = true;
                } else if (r == accept_reject) {
                    go_on = agg.goes_on_after_reject(c);
                } else if (r == accept_stop) {
                    go_on = false;
                }
            }
            if (added) ++i;
        }
        if (agg.chain_length_ >= 2 && !broken) {
            region_subset &s = out.subsets[agg.output_slot_];
            const int32_t row = validate_hcsr(ex, s);
            if (row >= 0) {
                const char_count_row &cr = ex.schema_set.rows[row];
                if (multi_line)
                    s.type = candidate_text_line;
                else
                    s.type = cr.kind == char_count_row_plate ? candidate_one_line : candidate_digit_group;
                s.regularity = score_subset_regularity(s, ex.schema_set);
                s.schema_row = row;
                agg.hints(s);
                s.candidate_index = out.count;
                ++out.count;
                ++agg.output_slot_;
            }
        }
    }
    if (multi_line) merge_collinear_subsets(ex, out);
    return out.count;
}

}  // namespace anpr
