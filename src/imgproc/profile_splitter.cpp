// Profile splitter: see profile_splitter.h for the map and the notes.
#include "imgproc/profile_splitter.h"

#include <algorithm>
#include <cstdlib>

#include "imgproc/inline_stacks.h"
#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {

// The re-cut and the interval search leave a piece this narrow alone, and
// the width loops start here (nothing narrower can ever fit, note 5).
constexpr int32_t min_piece_slack = 2;

// Inclusive bounds of a width loop; when from exceeds to the loop runs no width, e.g. max_w 1
// gives {2, 1}.
struct width_loop {
    int32_t from, to;
};

// Widths past twice the profile length (plus slack) can never fit a piece.
width_loop width_range(int32_t min_w, int32_t max_w, int32_t n) {
    // Example: min_w 0, max_w 100 and n 20 give widths 2 to 48.
    return {std::max(min_w, min_piece_slack), std::min<int32_t>(max_w, 2 * n + 8)};
}

// Scales a score by how close length l is to width w, using the ratio smaller/larger (at most 1).
// Example: score 80, l 6, w 8 gives 80 * 6 / 8 = 60. A larger value of 0 or less gives 0, so
// nothing divides by zero.
int32_t scaled_score(int64_t score, int64_t l, int64_t w) {
    const int64_t hi = std::max(l, w), lo = std::min(l, w);
    if (hi <= 0) return 0;
    return round_half_up(double(score) * double(lo) / double(hi));
}

// Stable and descending, so pairs with equal scores keep the order pair_gaps made them in. The
// re-cut takes pairs in this order, so a tie goes to the earlier pair.
void sort_by_score(std::vector<hist_pair> &pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const hist_pair &a, const hist_pair &b) { return a.score > b.score; });
}

void sort_by_score(std::vector<hist_candidate> &candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const hist_candidate &a, const hist_candidate &b) { return a.score > b.score; });
}

}  // namespace

// Only the containers, their counts and length are reset; min and max values, value_range,
// capacity, the widths, method and post_pass keep their values.
void hist_splitter::release() {
    segmentations.clear();
    segmentation_count = 0;
    profile.clear();
    cumulative.clear();
    length = 0;
    hills.clear();
    hill_count = 0;
    gaps.clear();
    gap_count = 0;
    pairs.clear();
    pair_count = 0;
}

// The arguments are checked before release, so a rejected call leaves the loaded profile
// untouched.
int32_t hist_splitter::set_profile(const int32_t *values, int32_t n) {
    if (n < 0 || n > max_profile_length || (values == nullptr && n > 0)) return imgproc_bad_argument;
    release();
    // -1 means no non-negative value seen yet; an empty or all-negative profile keeps both at -1,
    // so value_range becomes 1.
    min_value = max_value = -1;
    profile.assign(size_t(n), 0);
    cumulative.assign(size_t(n), 0);
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = values[i];
        if (v >= 0) {
            profile[i] = v;
            if (min_value == -1) {
                min_value = max_value = v;
            } else {
                min_value = std::min(min_value, v);
                max_value = std::max(max_value, v);
            }
            sum += v;
        }
        // cumulative[i] is the sum of the kept values at positions 0..i, so the mass over (a, b]
        // is cumulative[b] - cumulative[a].
        cumulative[i] = sum;
    }
    length = n;
    // The product is taken in 64 bits and capped at INT32_MAX; split replaces it with 2 *
    // hill_count + 8.
    capacity = static_cast<int32_t>(std::min<int64_t>(int64_t(n) * (n - 1), INT32_MAX));
    value_range = max_value - min_value + 1;
    return n;
}

// In the record {k, s1, e1, ...}, segment j sits at 2j+1 and 2j+2; j = 0 reads r[1] and r[2].
std::pair<int32_t, int32_t> hist_splitter::segment(int32_t c, int32_t j) const {
    if (c < 0 || c >= segmentation_count || c >= int32_t(segmentations.size())) return {-1, -1};
    const std::vector<int32_t> &r = segmentations[c];
    if (r.empty() || j < 0 || j >= r[0]) return {-1, -1};
    return {r[2 * j + 1], r[2 * j + 2]};
}

int32_t hist_splitter::split(int32_t min_w, int32_t max_w, int32_t expected_w) {
    segmentations.clear();
    segmentation_count = 0;
    min_width = min_w;
    max_width = max_w;
    expected_width = expected_w;
    const int32_t n = length;
    hills.assign(size_t(n), profile_hill{});
    // A negative result from the hill splitter counts as no hills.
    hill_count = n > 0 ? std::max(split_profile_into_hills(profile.data(), hills.data(), n, n), 0) : 0;
    hills.resize(size_t(hill_count));
    // Each record made later has capacity + 1 entries, room for capacity / 2 segments.
    capacity = 2 * hill_count + 8;
    // The gap finders walk the hills from left to right and read neighbours by index, so the hills
    // must be in position order.
    sort_hills_by_position(hills.data(), hill_count);

    gaps.clear();
    gap_count = 0;
    // Any other method value finds no gaps, so no pairs are made and split returns 0.
    if (method == splitter_valleys) {
        find_gaps_at_valleys();
    } else if (method == splitter_edges || method == splitter_edges_alt) {
        find_gaps_at_edges();
    } else if (method == splitter_interval) {
        return interval_search();
    }
    pair_gaps();
    if (post_pass == splitter_recut) {
        recut_by_width();
    } else if (post_pass == splitter_per_pair) {
        segmentation_per_pair();
    }
    return segmentation_count;
}

// Puts one gap between each two neighbouring hills and, optionally, one at each end.
void hist_splitter::find_gaps_at_valleys() {
    if (hill_count == 0) return;
    const int32_t n = length;
    const std::vector<int32_t> &p = profile;
    // Outside the profile counts as "not lower" (note 3).
    auto lower_right = [&](int32_t e) { return e + 1 < n && p[e] > p[e + 1]; };
    auto lower_left = [&](int32_t e) { return e - 1 >= 0 && p[e] > p[e - 1]; };
    const profile_hill &first = hills.front();
    // A leading gap is added only when the peak is not at 0 and the value at the hill's start is
    // not above its peak.
    if (first.position > 0 && p[first.start] <= p[first.position]) gaps.push_back({0, first.start});
    for (int32_t i = 0; i + 1 < hill_count; ++i) {
        const int32_t a = hills[i].end, b = hills[i + 1].start;
        int32_t s = a;
        // s ends at the last position of the falling run that still has a strictly lower right
        // neighbour. Example: values 9,6,4,4,8 at positions 3..7 give s = 4. The walk from b gives
        // t = 7, so the gap is {4, 7}.
        for (int32_t e = a; e <= b && lower_right(e); ++e) s = e;
        int32_t t = b;
        // When the right walk already reached b, the left walk is skipped and t stays b.
        if (s < b)
            for (int32_t e = b; e >= a && lower_left(e); --e) t = e;
        gaps.push_back({s, t});
    }
    const profile_hill &last = hills.back();
    if (last.position > 0 && p[last.end] <= p[last.position]) gaps.push_back({last.end, n - 1});
    gap_count = int32_t(gaps.size());
}

// Walks from foot b away from peak p in direction d, never past limit. step is one fifth of the
// foot-to-peak rise, truncated. The first walk crosses the flat part, with steps of at most step,
// and the second crosses the steep flank; the midpoint is returned. Example: v[b] 0, v[p] 50 gives
// step 10; e1 4 and e2 8 give 6.
int32_t hist_splitter::edge(int32_t b, int32_t p, int32_t limit, int32_t d) const {
    const std::vector<int32_t> &v = profile;
    if (v[b] == v[p]) return b;
    const int32_t step = (v[p] - v[b]) / 5;
    // A walk also stops at the profile's ends, whatever the limit says.
    auto can_move = [&](int32_t e) { return e != limit && e + d >= 0 && e + d < length; };
    int32_t e = b;
    while (can_move(e) && std::abs(v[e + d] - v[e]) <= step) e += d;
    const int32_t e1 = e;
    while (can_move(e) && std::abs(v[e + d] - v[e]) > step) e += d;
    const int32_t e2 = e;
    return (e1 + e2) / 2;
}

void hist_splitter::find_gaps_at_edges() {
    if (hill_count == 0) return;
    const int32_t n = length, k = hill_count - 1;
    std::vector<int32_t> rising(static_cast<size_t>(hill_count)), falling(static_cast<size_t>(hill_count));
    for (int32_t i = 0; i <= k; ++i) {
        const profile_hill &h = hills[i];
        // The rising edge walks right from the hill's start, limited by the next peak; the falling
        // edge walks left from its end, limited by the previous peak.
        rising[i] = edge(h.start, h.position, i < k ? hills[i + 1].position : n - 1, +1);
        falling[i] = edge(h.end, h.position, i > 0 ? hills[i - 1].position : 0, -1);
    }
    const profile_hill &first = hills.front();
    // Leading gap: from 0 when the hill starts after 0; a single position at the rising edge when
    // it starts at 0; the peak itself when the peak is at 0. With at least one hill, hill_count +
    // 1 gaps are made.
    if (first.position > 0 && first.start > 0) {
        gaps.push_back({0, rising[0]});
    } else if (first.position > 0) {
        gaps.push_back({rising[0], rising[0]});
    } else {
        gaps.push_back({first.position, first.position});
    }
    for (int32_t i = 0; i < k; ++i) gaps.push_back({falling[i], rising[i + 1]});
    if (hills[k].position < n - 1) {
        gaps.push_back({falling[k], n - 1});
    } else {
        gaps.push_back({n - 1, n - 1});
    }
    gap_count = int32_t(gaps.size());
}

// Each ordered pair of gaps whose possible widths meet [min_width, max_width] becomes a piece from
// the left gap's end to the right gap's start.
void hist_splitter::pair_gaps() {
    pairs.clear();
    pair_count = 0;
    const int32_t n = length;
    const std::vector<int32_t> &p = profile;
    for (int32_t i = 0; i < gap_count; ++i) {
        const hist_gap &gi = gaps[i];
        int32_t j = i + 1;
        while (j < gap_count && gaps[j].end < gi.start) ++j;
        for (; j < gap_count; ++j) {
            const hist_gap &gj = gaps[j];
            // Overlapping gaps make no piece.
            if (gi.end > gj.start) continue;
            // Widths l - k + 1 for k in gi and l in gj cover one integer range.
            const int64_t narrowest = int64_t(gj.start) - gi.end + 1;
            const int64_t widest = int64_t(gj.end) - gi.start + 1;
            // Example: gi {3,5} and gj {12,14} give widths 8 to 12; the pair is kept when
            // min_width is at most 12 and max_width is at least 8.
            if (widest < min_width || narrowest > max_width) continue;
            const int32_t e = gi.end, s = gj.start;
            // Each border steps one position outward when the value there is lower, so the
            // baseline m is taken at the lower value.
            const int32_t s2 = (s < n - 1 && p[s + 1] < p[s]) ? s + 1 : s;
            const int32_t e2 = (e > 0 && p[e - 1] < p[e]) ? e - 1 : e;
            const int64_t m = std::min(p[e2], p[s2]);
            const int64_t l = int64_t(s) - e + 1;
            // f is the mass over (e2, s2] above baseline m, as a percent of an l by value_range
            // box. Example: mass 300, l 10, m 5, value_range 50 gives (300 - 50) * 100 / 500 = 50.
            const int64_t f = (cumulative[s2] - cumulative[e2] - l * m) * 100 / (l * value_range);
            const float x = expected_width == 0
                                ? 1.0f
                                : static_cast<float>(std::min<int64_t>(l, expected_width)) /
                                      static_cast<float>(std::max<int64_t>(l, expected_width));
            // Example: l 10 and expected 16 give x = 0.625, and f 50 gives 31. The floor of 1
            // keeps every pair's score positive; an expected width of 0 leaves f unscaled.
            const int32_t score = std::max(round_half_up(double(f) * x), 1);
            pairs.push_back({i, j, score, -1});
        }
    }
    pair_count = int32_t(pairs.size());
}

// Sum of the profile at positions that no piece covers; the width searches subtract it as a
// penalty.
int64_t hist_splitter::unlabelled_mass(const std::vector<int32_t> &labels) const {
    int64_t mass = 0;
    for (int32_t i = 0; i < length; ++i)
        if (labels[i] == -1) mass += profile[i];
    return mass;
}

// Each maximal run of one label becomes a segment, up to capacity / 2 of them. Example: labels
// -1,0,0,1,1,-1 give {1,2}, then skip position 3, then give {4,4}.
void hist_splitter::add_segmentation_from_labels(const std::vector<int32_t> &labels) {
    std::vector<int32_t> record(size_t(capacity) + 1, 0);
    const int32_t room = capacity / 2;
    int32_t k = 0;
    for (int32_t j = 0; j < length;) {
        if (labels[j] == -1) {
            ++j;
            continue;
        }
        int32_t last = j;
        while (last + 1 < length && labels[last + 1] == labels[j]) ++last;
        if (k < room) {
            ++k;
            record[2 * k - 1] = j;
            record[2 * k] = last;
        }
        j = last + 2;  // note 1
    }
    record[0] = k;
    // A record is stored only when it holds a segment, and the count is then 1.
    if (k > 0) {
        segmentations.push_back(std::move(record));
        segmentation_count = 1;
    }
}

// For each width w, pairs are laid out best first, trimmed toward w and scored; the width with the
// highest total wins.
void hist_splitter::recut_by_width() {
    const int64_t total = length > 0 ? cumulative[length - 1] : 0;
    if (total == 0 || pair_count == 0) return;  // note 2
    sort_by_score(pairs);
    const std::vector<int32_t> &p = profile;
    std::vector<int32_t> labels(static_cast<size_t>(length)), best_labels;
    int64_t best = 0;
    const width_loop range = width_range(min_width, max_width, length);
    for (int32_t w = range.from; w <= range.to; ++w) {
        std::fill(labels.begin(), labels.end(), -1);
        // m3 is a third of w, at least 2. A pair fits when w lies in its width range widened by
        // m3. Example: w 12 gives m3 4; gi {3,5} and gj {14,16} span 5 to 17, so the pair fits.
        const int32_t m3 = std::max(w / 3, 2);
        int64_t s = 0;
        for (int32_t q = 0; q < pair_count; ++q) {
            const hist_gap &gi = gaps[pairs[q].left];
            const hist_gap &gj = gaps[pairs[q].right];
            if (std::max(gj.start - gi.end - m3, 2) > w || w > gj.end - gi.start + m3) continue;
            bool open = true;
            // The core gi.end..gj.start must be wholly free, so a pair overlapping a higher-scored
            // piece is dropped.
            for (int32_t i = gi.end; i <= gj.start && open; ++i) open = labels[i] == -1;
            if (!open) continue;
            int32_t a = gi.start, b = gj.end;
            // Each side moves inward only when the next value is not higher and is free. When
            // neither side can move the loop stops, so a piece may stay wider than w.
            while (b - a + 1 > w) {
                bool moved = false;
                if (a < b && p[a + 1] <= p[a] && labels[a + 1] == -1) {
                    ++a;
                    moved = true;
                }
                if (a < b && p[b - 1] <= p[b] && labels[b - 1] == -1) {
                    --b;
                    moved = true;
                }
                if (!moved) break;
            }
            // A zero at either edge next to ink is trimmed off.
            if (a < b && p[a] == 0 && p[a + 1] > 0) ++a;
            if (a < b && p[b] == 0 && p[b - 1] > 0) --b;
            for (int32_t i = a; i <= b; ++i) labels[i] = q;
            s += scaled_score(pairs[q].score, b - a + 1, w);
        }
        // Uncovered mass is charged as a percent of the profile's total.
        s -= unlabelled_mass(labels) * 100 / total;
        // The comparison is strict, so a tie keeps the smaller width, and only a positive total is
        // kept.
        if (s > best) {
            best = s;
            best_labels = labels;
        }
    }
    if (best > 0) add_segmentation_from_labels(best_labels);
}

// One single-segment record per pair, in pair order, from the left gap's end to the right gap's
// start; it stops at capacity records.
void hist_splitter::segmentation_per_pair() {
    for (int32_t q = 0; q < pair_count && segmentation_count < capacity; ++q) {
        std::vector<int32_t> record(size_t(capacity) + 1, 0);
        record[0] = 1;
        record[1] = gaps[pairs[q].left].end;
        record[2] = gaps[pairs[q].right].start;
        segmentations.push_back(std::move(record));
        ++segmentation_count;
    }
}

int32_t hist_splitter::interval_search() {
    const int32_t n = length;
    if (n == 0 || hill_count == 0) return 0;
    const std::vector<int32_t> &p = profile;
    const int32_t expected = expected_width;

    // 1. Feet of the hills that carry more than half the value range.
    int_pair_stack lefts, rights;
    lefts.block_size = rights.block_size = int_stack_block;
    // Only hills whose area exceeds half the value range give feet.
    const int64_t half = value_range / 2;
    for (const profile_hill &h : hills) {
        if (h.area <= half) continue;
        int32_t a = h.start;
        // A foot moves one position outward when that neighbour is lower; at the profile's ends
        // its value counts as min_value.
        if (a > 0 && p[a - 1] < p[a]) --a;
        int32_t b = h.end;
        if (b < n - 1 && p[b + 1] < p[b]) ++b;
        // A failed append gives no segmentation.
        if (!lefts.append(a, a == 0 ? min_value : p[a]) || !rights.append(b, b == n - 1 ? min_value : p[b]))
            return 0;
    }

    // 2. Normal candidates between a left foot and a right foot.
    std::vector<hist_candidate> candidates;
    std::vector<int32_t> labels(size_t(n), -1);
    int32_t first_right = 0;
    for (int32_t i = 0; i < lefts.count; ++i) {
        const int32_t a = lefts.first[i], av = lefts.second[i];
        while (first_right < rights.count && rights.first[first_right] < a) ++first_right;
        for (int32_t j = first_right; j < rights.count; ++j) {
            const int32_t b = rights.first[j], bv = rights.second[j];
            const int64_t width = int64_t(b) - a + 1;
            if (width > max_width) break;
            if (width <= min_width || width >= max_width) continue;
            // Mass between the feet above the higher foot value.
            const int64_t mass = cumulative[b] - cumulative[a] - width * std::max(av, bv);
            const bool wide = width >= expected;
            // The score falls as the width moves away from expected. Example: expected 10 and mass
            // 400 give 200 for width 20, and 200 for width 5.
            const int64_t score = wide ? int64_t(expected) * mass / width : width * mass / expected;
            // Later candidates overwrite earlier labels; here the labels only mark covered
            // positions for step 3.
            for (int32_t x = a; x <= b; ++x) labels[x] = int32_t(candidates.size());
            candidates.push_back({a, b, static_cast<int32_t>(score), 0});
            // A wide candidate whose right foot sits at the minimum value ends the search for this
            // left foot.
            if (wide && bv == min_value) break;
        }
    }

    // 3. Narrow pieces inside long unlabelled runs.
    for (int32_t s = 0; s < n;) {
        if (labels[s] != -1) {
            ++s;
            continue;
        }
        int32_t e = s;
        while (e + 1 < n && labels[e + 1] == -1) ++e;
        // Only uncovered runs that do not reach the profile's end and are at least max_width long
        // are searched; they pair the first left foot with the last right foot inside them.
        if (e + 1 < n && e - s + 1 >= max_width) {
            int32_t f = -1, g = -1;
            for (int32_t i = 0; i < lefts.count; ++i)
                if (lefts.first[i] > s && lefts.first[i] < e) {
                    f = lefts.first[i];
                    break;
                }
            for (int32_t i = 0; i < rights.count; ++i)
                if (rights.first[i] > s && rights.first[i] < e) g = rights.first[i];
            if (f >= 0 && g >= f && g - f < min_width) {
                int64_t mass = cumulative[g] - cumulative[f];
                int32_t d = p[f], h = p[g];
                // Each baseline drops to its outer neighbour's value when that value is lower.
                if (p[f] > min_value && f > 0 && p[f - 1] < p[f]) d = p[f - 1];
                if (p[g] > min_value && g < n - 1 && p[g + 1] < p[g]) h = p[g + 1];
                const int64_t l = int64_t(g) - f + 1;
                mass -= l * std::max(d, h);
                const int64_t score = l >= expected ? int64_t(expected) * mass / l : mass * l / expected;
                for (int32_t x = f; x <= g; ++x) labels[x] = int32_t(candidates.size());
                candidates.push_back({f, g, static_cast<int32_t>(score), 1});
            }
        }
        s = e + 1;
    }

    // 4. Best first.
    sort_by_score(candidates);

    // 5. One segmentation per candidate.
    if (post_pass == splitter_per_pair) {
        // Each record is {1, start, end}, which is capacity + 1 = 3 entries.
        capacity = 2;
        for (const hist_candidate &c : candidates) segmentations.push_back({1, c.start, c.end});
        segmentation_count = int32_t(candidates.size());
        return segmentation_count;
    }

    // 6. The best combination over all widths.
    std::vector<int32_t> best_labels;
    std::vector<char> is_start(static_cast<size_t>(n)), is_end(static_cast<size_t>(n));
    int64_t best = 0;
    const width_loop range = width_range(min_width, max_width, n);
    for (int32_t w = range.from; w <= range.to; ++w) {
        std::fill(labels.begin(), labels.end(), -1);
        std::fill(is_start.begin(), is_start.end(), 0);
        std::fill(is_end.begin(), is_end.end(), 0);
        const int32_t m3 = std::max(w / 3, 2);
        int64_t s = 0;
        for (int32_t q = 0; q < int32_t(candidates.size()); ++q) {
            const hist_candidate &c = candidates[q];
            // The first pass places normal candidates only; narrow ones fill the gaps afterwards.
            if (c.kind != 0) continue;
            const int32_t l0 = c.end - c.start;
            if (std::max(l0 - m3, 2) > w || w > l0 + m3) continue;
            bool open = true;
            for (int32_t x = c.start; x <= c.end && open; ++x) {
                // Neighbours may share one position: the start on another's
                // end, or the end on another's start.
                open = labels[x] == -1 || (x == c.start && is_end[x]) || (x == c.end && is_start[x]);
            }
            if (!open) continue;
            for (int32_t x = c.start; x <= c.end; ++x) labels[x] = q;
            is_start[c.start] = 1;
            is_end[c.end] = 1;
            s += scaled_score(c.score, c.end - c.start + 1, w);
        }
        for (int32_t a = 0; a < n;) {
            if (labels[a] != -1) {
                ++a;
                continue;
            }
            int32_t b = a;
            while (b + 1 < n && labels[b + 1] == -1) ++b;
            // Narrow candidates fill only uncovered runs wider than w that stop before the
            // profile's end; each one that lies inside the run and is no wider than w is placed
            // and scored.
            if (b + 1 < n && b - a + 1 > w) {
                for (int32_t q = 0; q < int32_t(candidates.size()); ++q) {
                    const hist_candidate &c = candidates[q];
                    if (c.kind != 1 || c.start < a || c.end > b || c.end - c.start + 1 > w) continue;
                    for (int32_t x = c.start; x <= c.end; ++x) labels[x] = q;
                    s += scaled_score(c.score, c.end - c.start + 1, w);
                }
            }
            a = b + 1;
        }
        // Unlike the re-cut, the uncovered mass is subtracted unscaled.
        s -= unlabelled_mass(labels);
        if (s > best) {
            best = s;
            best_labels = labels;
        }
    }
    if (best > 0) add_segmentation_from_labels(best_labels);
    return segmentation_count;
}

}  // namespace anpr
