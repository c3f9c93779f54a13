// Region subsets and character locations: the records that localisation,
// character analysis and reading share.
//
// Records
//   region_subset          an ordered group of region items with its box,
//                          extreme items and the measures localisation adds
//   region_subset_set      a growable array of subsets (8, then doubled)
//   char_loc               one character position of the plate being read
//
// Subset operations
//   region_subset::reset, reserve, append, copy_to, sort_by_left
//   mean_height, mean_width          cached mean item sizes
//   bounds                           union box and mean sizes (no + 1)
//   subset_tilt_tolerance            a tolerance raised with the row's tilt
//   char_line_tolerance              the same with 2..8 over sizes 30..100
//   copy_int5                        copy a five-int group of an item
//   region_zone_score                how evenly an item fills its box (0..20)
//
// Set operations
//   region_subset_set::grow, ensure_slot, append_copy, remove, release
//
// Notes
//   1. A subset holds 100 items inline and moves to a heap array of whole
//      100-item blocks when the 101st arrives.  `items` points at the inline
//      array exactly while `blocks` is 0; copies and moves re-point it, so a
//      subset stays valid when the set that holds it grows or shifts.
//   2. copy_to frees or reuses the destination's heap array, so copying over
//      a subset that already left its inline array leaks nothing.
//   3. Appends report failure (false) when no heap array could be had; the
//      subset then keeps its items as they were.
//   4. A set grows by doubling its blocks (one block of 8 first), moving every
//      subset it holds (the slot a caller is still filling included).  A
//      subset holds its 100 items inline (12 KB), so a small first block
//      keeps the usual few candidates of a recognition in ordinary heap memory
//      instead of fresh pages cleared and constructed for fifty.
//   5. The mean sizes of `bounds` are measured without the + 1 of the
//      inclusive box, unlike mean_height and mean_width: callers compare
//      them with their own thresholds.
#pragma once

#include <cstdint>
#include <vector>

#include "config/results.h"
#include "imgproc/region_item.h"

namespace anpr {

constexpr int32_t subset_inline_items = 100;  // items held without the heap
constexpr int32_t subset_block_items = 100;   // growth step of the heap array
constexpr int32_t subset_set_block = 8;       // first block of a subset set

// Candidate types set by localisation.
constexpr int32_t candidate_one_line = 0;
constexpr int32_t candidate_text_line = 1;  // a line while two-line schemas exist
constexpr int32_t candidate_two_line = 2;
constexpr int32_t candidate_digit_group = 4;

constexpr int32_t default_level_percent = 100;

class region_subset {
public:
    region_item *items;  // inline_items while blocks is 0, else the heap array
    region_item inline_items[subset_inline_items];
    int32_t block_size = subset_block_items;
    int32_t blocks = 0;
    int32_t count = 0;
    int32_t mean_height = 0;
    int32_t mean_width = 0;
    int32_t leftmost = -1;
    int32_t rightmost = -1;
    int32_t topmost = -1;
    int32_t bottommost = -1;
    int32_t x_min = -1;
    int32_t x_max = -1;
    int32_t y_min = -1;
    int32_t y_max = -1;
    int32_t regularity = 0;
    int32_t type = -1;
    int32_t candidate_index = -1;
    int32_t schema_row = -1;
    // Binarisation hints of localisation (-1 when unset).
    int32_t ink_level = -1;
    int32_t background_level = -1;
    int32_t hint_threshold = -1;
    int32_t hint_window = -1;
    int32_t level_percent = -1;

    region_subset();
    ~region_subset();
    region_subset(const region_subset &other);
    region_subset(region_subset &&other) noexcept;
    region_subset &operator=(const region_subset &other);
    region_subset &operator=(region_subset &&other) noexcept;

    // Clears count, means, extremes, box, scores and hints; keeps storage.
    void reset();
    // Makes room for item number `count`; false when no memory.
    bool reserve();
    // Copies the item to the end and updates extremes and box.
    bool append(const region_item &item);
    // Appends without touching extremes or box (for merges).
    bool append_raw(const region_item &item);
    // Makes `dst` an exact copy; false when its storage could not be made
    // (dst is then left empty).
    bool copy_to(region_subset &dst) const;
    // Stable bubble sort by left edge; extremes and box are not recomputed.
    void sort_by_left();
    // Item k, or null outside 0..count-1.
    const region_item *item(int32_t k) const { return (k >= 0 && k < count) ? &items[k] : nullptr; }
    region_item *item(int32_t k) { return (k >= 0 && k < count) ? &items[k] : nullptr; }
    int32_t capacity() const { return blocks == 0 ? subset_inline_items : blocks * block_size; }

private:
    void free_heap();
};

// Mean of (bottom - top + 1) over the items, stored in the subset; 0 when empty.
int32_t mean_height(region_subset &subset);
// Mean of (right - left + 1) over the items, stored in the subset; 0 when empty.
int32_t mean_width(region_subset &subset);

// Union box (x-min, x-max, y-min, y-max) and mean size (0, mean width, 0,
// mean height) measured without + 1; all -1 for an empty subset.
void bounds(const region_subset &subset, int32_t box[4], int32_t mean_size[4]);
// The same over the second rectangles of a reading's characters.
void bounds(const plate_reading &reading, int32_t box[4], int32_t mean_size[4]);

// A tolerance from lo (small sizes) to hi (large sizes), raised one step for
// each of the row tilts above 3, 20 and 30 degrees, at most hi.
float subset_tilt_tolerance(const region_subset &subset, float lo, float hi, float size_lo, float size_hi,
                            float size);
float char_line_tolerance(const region_subset &subset, float size);

void copy_int5(int32_t dst[region_reserved_size], const int32_t src[region_reserved_size]);

// 0..20: how evenly the item's pixels (its value) fill its box, for bar-like
// characters; 0 for wide, filled or empty boxes.
int32_t region_zone_score(const uint16_t *grey, int32_t rows, int32_t cols, const region_item &item);

class region_subset_set {
public:
    int32_t count = 0;
    int32_t block_size = subset_set_block;
    int32_t blocks = 0;
    region_subset *subsets = nullptr;

    region_subset_set() = default;
    ~region_subset_set();
    region_subset_set(const region_subset_set &) = delete;
    region_subset_set &operator=(const region_subset_set &) = delete;
    region_subset_set(region_subset_set &&other) noexcept;
    region_subset_set &operator=(region_subset_set &&other) noexcept;

    int32_t capacity() const { return blocks * block_size; }
    // Doubles the blocks (one block when empty), keeping every subset held;
    // false when no memory.
    bool grow();
    // Grows until index is a valid slot; false when no memory or index < 0.
    bool ensure_slot(int32_t index);
    // Copies the subset into slot `count` and counts it; the set grows before
    // a store that would fill its last slot.  False when no memory.
    bool append_copy(const region_subset &subset);
    // Removes one subset, moving the later ones down; outside indices do nothing.
    void remove(int32_t index);
    // Destroys every subset and frees the array.
    void release();
};

// A side record of a character position: {pixels scanned, foreign ink
// pixels, depth, clean depth, deepest step, foreign ink box x-min, x-max,
// y-min, y-max}.
struct char_loc_side {
    int32_t scanned = -1;
    int32_t foreign_ink = -1;
    int32_t depth = 0;
    int32_t clean_depth = 0;
    int32_t deepest_step = 0;
    int32_t x_min = -1;
    int32_t x_max = -1;
    int32_t y_min = -1;
    int32_t y_max = -1;
};

// Character position kinds.
constexpr int32_t char_loc_single = 1;
constexpr int32_t char_loc_outreaching = 2;
constexpr int32_t char_loc_assembled = 3;
constexpr int32_t char_loc_merged = 4;
constexpr int32_t char_loc_no_region = 5;

struct char_loc {
    int32_t x_min = -1;
    int32_t x_max = -1;
    int32_t y_min = -1;
    int32_t y_max = -1;
    int_point corners[4];  // leftmost first, rightmost last
    int32_t region_index = -1;
    int32_t kind = 0;
    int32_t region_value = 0;
    int32_t confidence = 0;
    int32_t line_index = -1;
    int32_t accepted_pixels = 0;
    int32_t own_index = -1;
    std::vector<int32_t> attached;  // region positions attached to this one
    std::vector<int32_t> inside;    // regions inside the position
    std::vector<int32_t> touching;  // regions touching it
    // Run measurements of the reading stages (0 unset).
    float long_run_mean = 0.0f;
    int32_t long_run_min = 0;
    int32_t long_run_max = 0;
    int32_t long_run_count = 0;
    float short_run_mean = 0.0f;
    int32_t short_run_min = 0;
    int32_t short_run_max = 0;
    int32_t short_run_count = 0;
    int32_t widest_row = 0;
    int32_t largest_gap = 0;
    int32_t gap_count = 0;
    int32_t gap_total = 0;
    int32_t accepted_ink = 0;
    char_loc_side sides[4];  // above, below, left, right

    // Back to the constructed state; the lists are emptied.
    void reset() { *this = char_loc(); }
};

}  // namespace anpr
