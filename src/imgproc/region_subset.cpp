// Region subsets and character locations (see region_subset.h for the map).
//
// Notes
//   1. The heap array is a plain new[] of region items; a failed allocation
//      leaves the subset as it was and the append reports false.
//   2. The tilt tolerance measures the tilt from the bottoms of the leftmost
//      and rightmost items; an empty subset or unset extremes give lo.
//   3. The zone score works in 64-bit sizes, so a huge box cannot overflow
//      its area, and guards its one division by nL + nR.
#include "imgproc/region_subset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "imgproc/numeric_helpers.h"

namespace anpr {

namespace {
constexpr float pi_f = 3.14159265358979323846f;

// Mean of size(item) over the subset's items (summed in 64 bits, truncated);
// 0 for an empty subset.
template <class Size>
int32_t mean_item_size(const region_subset &subset, Size size) {
    if (subset.count <= 0) return 0;
    int64_t sum = 0;
    for (int32_t k = 0; k < subset.count; ++k) sum += size(subset.items[k]);
    return static_cast<int32_t>(sum / subset.count);
}
}  // namespace

// Construction points items at the inline array before reset, so a new subset holds no heap
// storage and has count 0.
region_subset::region_subset() : items(inline_items) {
    reset();
}

region_subset::~region_subset() {
    // The heap array goes first, then the fields are returned to their unset values, so nothing
    // keeps a pointer into freed memory.
    free_heap();
    count = 0;
    reset();
}

void region_subset::free_heap() {
    // Only a heap array is deleted; while blocks is 0, items is the inline array and must not
    // reach delete[].
    if (blocks > 0 && items != inline_items) delete[] items;
    items = inline_items;
    blocks = 0;
}

// The copy starts from an empty inline subset and copy_to decides whether heap blocks are needed;
// a failed allocation leaves the copy reset and empty.
region_subset::region_subset(const region_subset &other) : items(inline_items) {
    reset();
    other.copy_to(*this);
}

region_subset::region_subset(region_subset &&other) noexcept : items(inline_items) {
    reset();
    *this = std::move(other);
}

region_subset &region_subset::operator=(const region_subset &other) {
    if (this != &other) other.copy_to(*this);
    return *this;
}

region_subset &region_subset::operator=(region_subset &&other) noexcept {
    // A subset moved into itself would free its own heap array, so that case returns at once.
    if (this == &other) return *this;
    free_heap();
    // A heap array is taken over by pointer and the source falls back to its inline array; inline
    // items cannot be shared, so only the first count of them are copied.
    if (other.blocks > 0) {
        items = other.items;
        blocks = other.blocks;
        other.items = other.inline_items;
        other.blocks = 0;
    } else {
        std::copy(other.inline_items, other.inline_items + other.count, inline_items);
    }
    block_size = other.block_size;
    count = other.count;
    mean_height = other.mean_height;
    mean_width = other.mean_width;
    leftmost = other.leftmost;
    rightmost = other.rightmost;
    topmost = other.topmost;
    bottommost = other.bottommost;
    x_min = other.x_min;
    x_max = other.x_max;
    y_min = other.y_min;
    y_max = other.y_max;
    regularity = other.regularity;
    type = other.type;
    candidate_index = other.candidate_index;
    schema_row = other.schema_row;
    ink_level = other.ink_level;
    background_level = other.background_level;
    hint_threshold = other.hint_threshold;
    hint_window = other.hint_window;
    level_percent = other.level_percent;
    // The source ends empty and unset but keeps its block_size.
    other.count = 0;
    other.reset();
    return *this;
}

void region_subset::reset() {
    count = 0;
    mean_height = 0;
    mean_width = 0;
    schema_row = -1;
    leftmost = rightmost = topmost = bottommost = -1;
    x_min = x_max = y_min = y_max = -1;
    regularity = 0;
    type = -1;
    candidate_index = -1;
    ink_level = background_level = hint_threshold = hint_window = level_percent = -1;
}

// Storage is enough while count is below the inline capacity, or below blocks * block_size on the
// heap. Otherwise exactly n / block_size + 1 blocks are allocated, so the slot at index n exists.
// The first move to the heap copies the inline items, and deletes nothing because blocks is still
// 0.
bool region_subset::reserve() {
    if (block_size <= 0) block_size = subset_block_items;
    const int32_t n = count;
    if (n < subset_inline_items) return true;
    if (blocks > 0 && n < blocks * block_size) return true;
    const int64_t new_blocks = static_cast<int64_t>(n) / block_size + 1;
    const int64_t new_cap = new_blocks * block_size;
    // Capacities above INT32_MAX / 2 are refused, so every size built from them fits in 32 bits.
    if (new_cap > INT32_MAX / 2) return false;
    region_item *fresh = new (std::nothrow) region_item[static_cast<size_t>(new_cap)];
    if (fresh == nullptr) return false;
    std::copy(items, items + n, fresh);
    if (blocks > 0) delete[] items;
    items = fresh;
    blocks = static_cast<int32_t>(new_blocks);
    return true;
}

// append_raw only stores the item; the extreme indices and the x/y bounds are not updated.
bool region_subset::append_raw(const region_item &item) {
    if (!reserve()) return false;
    items[count] = item;
    ++count;
    return true;
}

bool region_subset::append(const region_item &item) {
    if (!reserve()) return false;
    const int32_t i = count;
    items[i] = item;
    // The first item sets all four extreme indices to 0 and the bounds to its own box, with
    // min/max ordering the corners.
    if (i == 0) {
        leftmost = rightmost = topmost = bottommost = 0;
        y_min = std::min(item.y0, item.y1);
        y_max = std::max(item.y0, item.y1);
        x_min = std::min(item.x0, item.x1);
        x_max = std::max(item.x0, item.x1);
    } else {
        // Strict comparisons: an earlier item keeps a tie.
        if (leftmost < 0 || item.x0 < items[leftmost].x0) leftmost = i;
        if (rightmost < 0 || item.x1 > items[rightmost].x1) rightmost = i;
        if (topmost < 0 || item.y0 < items[topmost].y0) topmost = i;
        if (bottommost < 0 || item.y1 > items[bottommost].y1) bottommost = i;
        const int32_t xs[2] = {item.x0, item.x1};
        const int32_t ys[2] = {item.y0, item.y1};
        for (int c = 0; c < 2; ++c) {
            // A bound of -1 means unset here, so the first corner checked replaces it.
            if (x_min == -1 || xs[c] < x_min) x_min = xs[c];
            if (x_max == -1 || xs[c] > x_max) x_max = xs[c];
            if (y_min == -1 || ys[c] < y_min) y_min = ys[c];
            if (y_max == -1 || ys[c] > y_max) y_max = ys[c];
        }
    }
    count = i + 1;
    return true;
}

bool region_subset::copy_to(region_subset &dst) const {
    if (&dst == this) return true;
    // A block_size of 0 or less falls back to the default block, and dst takes that size.
    const int32_t bs = block_size > 0 ? block_size : subset_block_items;
    // Storage for count items: the inline array up to 100, else whole blocks.
    if (count <= subset_inline_items) {
        dst.free_heap();
    } else {
        const int64_t need_blocks = (static_cast<int64_t>(count) + bs - 1) / bs;
        // A new array is allocated when dst has none, uses a different block size, or holds too
        // few items. For example, with 250 items and a block of 100, need_blocks is (250 + 99) /
        // 100 = 3, so 300 items are allocated.
        if (dst.blocks == 0 || dst.block_size != bs ||
            static_cast<int64_t>(dst.blocks) * dst.block_size < count) {
            region_item *fresh = new (std::nothrow) region_item[static_cast<size_t>(need_blocks * bs)];
            // On allocation failure dst is emptied and reset, so it never keeps a partial copy.
            if (fresh == nullptr) {
                dst.free_heap();
                dst.reset();
                return false;
            }
            dst.free_heap();
            dst.items = fresh;
            dst.blocks = static_cast<int32_t>(need_blocks);
        }
        // Otherwise the heap array held is large enough and is reused.
    }
    dst.block_size = bs;
    std::copy(items, items + count, dst.items);
    dst.count = count;
    dst.mean_height = mean_height;
    dst.mean_width = mean_width;
    dst.leftmost = leftmost;
    dst.rightmost = rightmost;
    dst.topmost = topmost;
    dst.bottommost = bottommost;
    dst.regularity = regularity;
    dst.type = type;
    dst.candidate_index = candidate_index;
    dst.schema_row = schema_row;
    dst.ink_level = ink_level;
    dst.background_level = background_level;
    dst.hint_threshold = hint_threshold;
    dst.hint_window = hint_window;
    dst.level_percent = level_percent;
    dst.x_min = x_min;
    dst.x_max = x_max;
    dst.y_min = y_min;
    dst.y_max = y_max;
    return true;
}

// Bubble sort on x0. Swaps happen only on a strict less-than, so items with equal x0 keep their
// order. Each pass ends at the last swap, because everything past it is already in place. Only the
// items move; the extreme indices and bounds fields are left as they were.
void region_subset::sort_by_left() {
    int32_t bound = count - 1;
    while (bound > 0) {
        int32_t last_swap = 0;
        for (int32_t i = 0; i < bound; ++i) {
            if (items[i + 1].x0 < items[i].x0) {
                std::swap(items[i], items[i + 1]);
                last_swap = i;
            }
        }
        bound = last_swap;
    }
}

int32_t mean_height(region_subset &subset) {
    // The mean is stored on the subset and returned. An empty subset gives 0.
    subset.mean_height = mean_item_size(subset, [](const region_item &r) { return r.height(); });
    return subset.mean_height;
}

int32_t mean_width(region_subset &subset) {
    subset.mean_width = mean_item_size(subset, [](const region_item &r) { return r.width(); });
    return subset.mean_width;
}

void bounds(const region_subset &subset, int32_t box[4], int32_t mean_size[4]) {
    if (box == nullptr || mean_size == nullptr) return;
    // All eight outputs start at -1, and they stay -1 for an empty subset.
    for (int k = 0; k < 4; ++k) box[k] = mean_size[k] = -1;
    if (subset.count <= 0) return;
    int64_t w = 0, h = 0;
    for (int32_t k = 0; k < subset.count; ++k) {
        const region_item &it = subset.items[k];
        // The box is ordered x-min, x-max, y-min, y-max. The k == 0 test seeds it from the first
        // item, so the -1 start values never join a comparison.
        if (k == 0 || it.x0 < box[0]) box[0] = it.x0;
        if (k == 0 || it.x1 > box[1]) box[1] = it.x1;
        if (k == 0 || it.y0 < box[2]) box[2] = it.y0;
        if (k == 0 || it.y1 > box[3]) box[3] = it.y1;
        w += it.x1 - it.x0;
        h += it.y1 - it.y0;
    }
    // Only slots 1 and 3 carry data: the mean of x1 - x0 and of y1 - y0. Slots 0 and 2 are 0.
    mean_size[0] = 0;
    mean_size[1] = static_cast<int32_t>(w / subset.count);
    mean_size[2] = 0;
    mean_size[3] = static_cast<int32_t>(h / subset.count);
}

void bounds(const plate_reading &reading, int32_t box[4], int32_t mean_size[4]) {
    if (box == nullptr || mean_size == nullptr) return;
    for (int k = 0; k < 4; ++k) box[k] = mean_size[k] = -1;
    // The character count is clamped to max_plate_chars, so a larger char_count never reads past
    // the chars array.
    const int32_t n = std::min<int32_t>(reading.char_count, max_plate_chars);
    if (n <= 0) return;
    int64_t w = 0, h = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t *b = reading.chars[k].box2;  // x-min, x-max, y-min, y-max
        if (k == 0 || b[0] < box[0]) box[0] = b[0];
        if (k == 0 || b[1] > box[1]) box[1] = b[1];
        if (k == 0 || b[2] < box[2]) box[2] = b[2];
        if (k == 0 || b[3] > box[3]) box[3] = b[3];
        w += b[1] - b[0];
        h += b[3] - b[2];
    }
    mean_size[0] = 0;
    mean_size[1] = static_cast<int32_t>(w / n);
    mean_size[2] = 0;
    mean_size[3] = static_cast<int32_t>(h / n);
}

float subset_tilt_tolerance(const region_subset &subset, float lo, float hi, float size_lo, float size_hi,
                            float size) {
    const region_item *left = subset.item(subset.leftmost);
    const region_item *right = subset.item(subset.rightmost);
    // When the leftmost or rightmost index does not give an item, the tolerance is lo.
    if (left == nullptr || right == nullptr) return lo;
    const float w = static_cast<float>(right->x1 - left->x0 + 1);
    const float h = static_cast<float>(right->y1 - left->y1 + 1);
    if (w == 0.0f) return lo;
    // The tilt, in degrees, is the angle of the rise h over the run w between the two bottoms.
    // fabs makes a downward slope count the same as an upward one.
    const float tilt = std::fabs(std::atan(h / w)) * 180.0f / pi_f;
    float t, u;
    // The base t moves linearly from lo to hi as size goes from size_lo to size_hi, and the step u
    // goes from 1 to 2 along with it. Equal size bounds take the midpoint with a step of 1.5. For
    // example, with bounds 2 to 8, sizes 30 to 100 and size 65: r = 0.5, t = 5, u = 1.5.
    if (size_lo == size_hi) {
        t = (lo + hi) / 2.0f;
        u = 1.5f;
    } else if (size < size_lo) {
        t = lo;
        u = 1.0f;
    } else if (size > size_hi) {
        t = hi;
        u = 2.0f;
    } else {
        const float r = (size - size_lo) / (size_hi - size_lo);
        t = lo + r * (hi - lo);
        u = 1.0f + r;
    }
    // Each tilt threshold passed (3, 20 and 30 degrees) adds one step. The result never exceeds
    // hi. In the example above, 25 degrees gives 5 + 1.5 + 1.5 = 8.
    if (tilt > 3.0f) t += u;
    if (tilt > 20.0f) t += u;
    if (tilt > 30.0f) t += u;
    return std::min(t, hi);
}

float char_line_tolerance(const region_subset &subset, float size) {
    return subset_tilt_tolerance(subset, 2.0f, 8.0f, 30.0f, 100.0f, size);
}

void copy_int5(int32_t dst[region_reserved_size], const int32_t src[region_reserved_size]) {
    if (dst == nullptr || src == nullptr) return;
    for (int32_t k = 0; k < region_reserved_size; ++k) dst[k] = src[k];
}

// The score looks at pixels equal to the item's value inside its box, clipped to the image. It
// returns 0 when the clipped box is empty or wider than tall. Otherwise it is 0 or a score from 1
// to 20.
int32_t region_zone_score(const uint16_t *grey, int32_t rows, int32_t cols, const region_item &item) {
    if (grey == nullptr || rows <= 0 || cols <= 0) return 0;
    const uint16_t v = item.value;
    const int32_t left = std::max(item.x0, 0);
    const int32_t top = std::max(item.y0, 0);
    const int32_t right = std::min(item.x1, cols - 1);
    const int32_t bottom = std::min(item.y1, rows - 1);
    if (right < left || bottom < top) return 0;
    const int64_t W = right - left + 1;
    const int64_t H = bottom - top + 1;
    const int64_t A = W * H;
    // s, one twenty-fifth of the area, is the pixel count that marks a zone as occupied.
    const int64_t s = A / 25;
    if (A == 0 || right - left > bottom - top) return 0;

    // The outer thirds split the columns into left, middle and right, and the rows into upper,
    // middle and lower. eU and eD count the rows without any value pixels in the upper and lower
    // bands.
    const int64_t left_end = left + W / 3;       // columns below are "left"
    const int64_t right_start = right - W / 3;   // columns above are "right"
    const int64_t upper_end = top + H / 3;       // rows below are "upper"
    const int64_t lower_start = bottom - H / 3;  // rows above are "lower"
    int64_t nL = 0, nM = 0, nR = 0, nU = 0, nD = 0, eU = 0, eD = 0;
    for (int32_t y = top; y <= bottom; ++y) {
        const uint16_t *row = grey + static_cast<int64_t>(y) * cols;
        int64_t in_row = 0;
        for (int32_t x = left; x <= right; ++x) {
            if (row[x] != v) continue;
            ++in_row;
            if (x < left_end)
                ++nL;
            else if (x > right_start)
                ++nR;
            else
                ++nM;
        }
        if (y < upper_end) {
            nU += in_row;
            if (in_row == 0) ++eU;
        } else if (y > lower_start) {
            nD += in_row;
            if (in_row == 0) ++eD;
        }
    }
    // Three tests must pass: at most one empty row across both outer bands, a fill of less than
    // about 80% of the box, and a middle band holding more than s pixels. For example, A = 100 and
    // 50 pixels gives 100 - 50 = 50, which passes.
    bool ok = (eU + eD <= 1);
    ok = ok && (100 - std::llabs((nL + nM + nR - A) * 100 / A)) < 80;
    ok = ok && nM > s;
    int64_t g = 0;
    if (ok) {
        // The three conditions exclude one another, so g is 0 or 1. It is 1 when both sides are
        // sparse, both are occupied, or the left is dense while the right is sparse. g then also
        // needs both the upper and the lower band to hold at least s pixels.
        g = static_cast<int64_t>(nL <= s && nR <= s) + static_cast<int64_t>(nL > s && nR > s) +
            static_cast<int64_t>(2 * s < nL && nR <= s);
        if (g > 0) g = (nU >= s && nD >= s) ? 1 : 0;
    }
    int64_t o = 1;
    if (g == 1) {
        // When the middle outweighs the sides by more than 3:2, the score falls as the pixels
        // outside the middle grow. Otherwise it falls with the imbalance between left and right.
        // For example, A = 100, nM = 50 and nL = nR = 10 gives 30 < 50, so o = 20 - 50 * 20 / 100
        // = 10.
        if (3 * (nL + nR) / 2 < nM) {
            o = 20 - (A - nM) * 20 / A;
        } else if (nL + nR > 0) {
            o = 20 - std::llabs(nL - nR) * 20 / (nL + nR);
        }
        // A passing item never scores 0, so 0 always means a failed test.
        if (o == 0) o = 1;
    }
    return static_cast<int32_t>(g * o);
}

// ---- region_subset_set ----

region_subset_set::~region_subset_set() {
    release();
}

region_subset_set::region_subset_set(region_subset_set &&other) noexcept
    : count(other.count), block_size(other.block_size), blocks(other.blocks), subsets(other.subsets) {
    other.count = 0;
    other.blocks = 0;
    other.subsets = nullptr;
}

region_subset_set &region_subset_set::operator=(region_subset_set &&other) noexcept {
    if (this != &other) {
        release();
        count = other.count;
        block_size = other.block_size;
        blocks = other.blocks;
        subsets = other.subsets;
        other.count = 0;
        other.blocks = 0;
        other.subsets = nullptr;
    }
    return *this;
}

bool region_subset_set::grow() {
    if (block_size <= 0) block_size = subset_set_block;
    // Each growth doubles the number of blocks, with one block at the start. Old subsets are
    // moved, so their heap item arrays move across without a copy.
    const int64_t new_blocks = blocks == 0 ? 1 : 2 * static_cast<int64_t>(blocks);
    const int64_t new_cap = new_blocks * block_size;
    if (new_cap > INT32_MAX / 2) return false;
    region_subset *fresh = new (std::nothrow) region_subset[static_cast<size_t>(new_cap)];
    if (fresh == nullptr) return false;
    const int32_t old_cap = capacity();
    for (int32_t k = 0; k < old_cap; ++k) fresh[k] = std::move(subsets[k]);
    delete[] subsets;
    subsets = fresh;
    blocks = static_cast<int32_t>(new_blocks);
    return true;
}

bool region_subset_set::ensure_slot(int32_t index) {
    if (index < 0) return false;
    // Growth repeats until index is inside the capacity. A negative index or a failed growth
    // returns false.
    while (index >= capacity()) {
        if (!grow()) return false;
    }
    return true;
}

bool region_subset_set::append_copy(const region_subset &subset) {
    // Growth happens once count + 1 reaches the capacity, so one allocated slot past the new count
    // always remains.
    if (count + 1 >= capacity()) {
        if (!grow()) return false;
    }
    // If the copy fails, count does not change and the slot stays reset and empty.
    if (!subset.copy_to(subsets[count])) return false;
    ++count;
    return true;
}

void region_subset_set::remove(int32_t index) {
    if (index < 0 || index >= count) return;
    // Later subsets shift down one place by move, which keeps their order. The vacated last slot
    // is reset before count drops.
    for (int32_t k = index; k + 1 < count; ++k) subsets[k] = std::move(subsets[k + 1]);
    subsets[count - 1].reset();
    --count;
}

void region_subset_set::release() {
    // Deleting the array runs each subset's destructor, which frees its heap items. block_size is
    // kept for the next growth.
    delete[] subsets;
    subsets = nullptr;
    count = 0;
    blocks = 0;
}

}  // namespace anpr
