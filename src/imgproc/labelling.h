// Connected-component labelling, the label-to-region index, the region
// seeker and region rotation.
//
// Classifier interface
//   region_class                  decides which finished components stay
//
// Labelling
//   label_map                     one labelling job and its result
//   label_map::set_rectangle      set the rectangle and make room for its cells
//   label_cell_buffer             grow-only label cells an owner lends (note 6)
//   reset_label_map               a fresh job: no regions, index or cells
//   lend_label_cells              reset a map and lend it cells and a stack
//   label_components              label the rectangle, keep classified regions
//   flood_fill_step               expand one pixel of a component
//   build_label_index             (re)build label -> region index
//
// Seeking
//   region_seeker                 regions met by horizontal scans to the side
//   region_seeker::attach, scan_line, get_runs, clear
//
// Rotation
//   rotate_region                 rotate one region's pixels into a window
//
// Notes
//   1. The flood fill is 8-connected and last in, first out: a popped pixel
//      visits its neighbours row by row from the top, columns from the left,
//      and every pixel is labelled when it is pushed.  The order decides which
//      pixel wins a tie for an extreme point, so it is kept exactly.
//   2. The fill's stack belongs to the call and grows as needed: a uniform
//      12-megapixel image is one component of exactly its size, and two
//      labellings may run at once.  Only a failed allocation ends a component
//      early (its unexpanded pixels start further components later).
//   3. A label-to-region index present when labelling starts is reset and
//      grown with the labels, so the store results (index, -2 full, -3 no
//      memory) are written inside it.
//   4. The seeker ignores cells whose region index is not a stored region
//      (labels of rejected or unstored components), so its bitsets are never
//      indexed past their end; scans outside the map are refused.
//   5. rotate_region clips its writes to the destination image.
//   6. An owner that brings its own labels array (a buffer reused across
//      recognitions) lends it with lend_label_cells, which sets labels,
//      labels_capacity and labels_borrowed; one that lets the map allocate
//      calls set_rectangle.  labels_capacity is what the labeller checks
//      before it writes a cell.  The lent cells are left uninitialised: the
//      labeller writes every cell of its rectangle before it reads one.
//   7. Rectangles are validated against the image and the labels array
//      before any cell is touched; bad input returns imgproc_bad_argument,
//      and so does a rectangle of more than 2^32 - 1 cells (the stack
//      holds 32-bit cell indexes; the labels of such a rectangle alone would
//      take 16 GiB).
//   8. The fill's stack grows to a good part of the largest component (the
//      background of a photo: up to half its pixels).  It holds 4 bytes a
//      pixel in blocks of 64 Ki entries, so growing never copies it nor
//      needs room for two copies.  An owner that labels often lends one
//      through label_map::stack; its first 32 blocks (8 MiB) outlive each
//      call, the rest is freed at the end of it.  Without one the call
//      makes its own.  A lent stack serves one labelling at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imgproc/inline_stacks.h"
#include "imgproc/region_item.h"

namespace anpr {

constexpr int32_t label_wanted_any = -1;
constexpr int32_t label_wanted_ink_or_paper = -2;  // only 0 or 255 start a component
constexpr int32_t label_region_block = 1000;
constexpr int32_t label_rejected_cell = -1;
constexpr int32_t region_store_full = -2;
constexpr int32_t region_store_no_memory = -3;
constexpr int32_t seeker_bits_per_word = 32;

// The blob classifier that labelling consults for every finished component.
class region_class {
public:
    virtual ~region_class() = default;
    virtual int32_t class_count() const = 0;
    virtual void setup(int32_t width, int32_t height) { (void)width, (void)height; }
    // >= 0: keep the region with that class code; < 0: reject it.  The
    // classifier may fill fields of the item; the stored copy keeps them.
    virtual int32_t classify(region_item &item) = 0;
};

// The LIFO stack of a labelling.  label_components keeps 32-bit cell
// indexes in fixed blocks (note 8); flood_fill_step pushes packed (row,
// column) pairs onto items.
struct flood_stack {
    std::vector<int64_t> items;
    std::vector<std::unique_ptr<uint32_t[]>> blocks;
    bool failed = false;  // an allocation failed; the component ends early
};

struct label_map {
    int32_t *labels = nullptr;           // rows x cols cells
    int32_t *label_to_region = nullptr;  // label -> region index, or null
    int32_t label_count = 0;             // one more than the highest label given
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t wanted = label_wanted_any;
    region_item *regions = nullptr;
    int32_t region_count = 0;
    int32_t max_regions = -1;  // -1 unlimited
    int32_t x0 = -1;
    int32_t y0 = -1;
    int32_t x1 = -1;
    int32_t y1 = -1;
    int32_t blocks = 0;
    int32_t block_size = label_region_block;
    bool reset_rejected = true;
    bool column_order = true;
    int64_t labels_capacity = 0;   // cells available in labels
    bool labels_borrowed = false;  // labels belong to the caller: release leaves them
    int32_t label_index_size = 0;  // entries allocated in label_to_region
    int32_t regions_capacity = 0;  // items allocated in regions
    flood_stack *stack = nullptr;  // lent by the owner and kept between labellings, or null (note 8)

    label_map() = default;
    ~label_map();
    label_map(const label_map &) = delete;
    label_map &operator=(const label_map &) = delete;
    label_map(label_map &&other) noexcept;
    label_map &operator=(label_map &&other) noexcept;

    // Sets the inclusive rectangle (image coordinates), rows and cols, and
    // makes the labels array hold at least rows x cols cells (a larger one is
    // kept).  imgproc_ok, imgproc_bad_argument or imgproc_no_memory.
    int32_t set_rectangle(int32_t rx0, int32_t ry0, int32_t rx1, int32_t ry1);
    // Cell of image pixel (x, y); the caller checks it lies in the rectangle.
    int32_t cell(int32_t x, int32_t y) const { return labels[(y - y0) * cols + (x - x0)]; }
    // Frees regions, the index and the labels.
    void release();
};

// Label cells an owner keeps and lends to one labelling after another
// (note 6).  It grows only; growing frees the old cells before it allocates,
// so two arrays are never held at once.
class label_cell_buffer {
public:
    // Cells held; 0 when empty.
    int64_t size() const { return count_; }
    // The cells, or null when empty.
    int32_t *data() { return cells_.get(); }
    // Makes the buffer hold at least `needed` cells, keeping a larger one.
    // False, with the buffer empty, when they cannot be had.
    bool reserve(int64_t needed);
    // Frees the cells.
    void clear();

private:
    std::unique_ptr<int32_t[]> cells_;
    int64_t count_ = 0;
};

// Makes map a fresh labelling job: frees its regions and label index (never
// lent cells) and puts every job field back to its default: no cells, no
// rectangle (-1 corners, 0 x 0), any value wanted, no region limit, default
// block size, rejected cells reset, column order, no lent stack.
void reset_label_map(label_map &map);

// Resets map (reset_label_map) and lends it at least `needed` cells of
// `cells` (grown when smaller) and `stack` (null: every labelling makes its
// own).  Both stay the owner's and must outlive the map's use of them; the
// map's release leaves them.  The caller then sets the rectangle and
// whatever it wants otherwise.  False when the cells cannot be had: the map
// is reset, holds neither cells nor stack, and set_rectangle would
// allocate its own.
bool lend_label_cells(label_map &map, label_cell_buffer &cells, int64_t needed, flood_stack *stack = nullptr);

// Labels the map's rectangle of the image; returns region_count, or a
// negative code for bad arguments.  erase_rejected is accepted and ignored.
// A null classifier keeps every component with class 0.
int32_t label_components(const uint16_t *pixels, int32_t image_rows, int32_t image_cols, label_map *map,
                         bool erase_rejected, region_class *classifier);

// Expands pixel (y, x) of a component with the given label and value: labels
// and pushes its matching unlabelled 8-neighbours and updates the item.
// Returns true when the stack could not grow.
bool flood_fill_step(label_map *map, flood_stack *stack, const uint16_t *pixels, int32_t image_cols,
                     int32_t y, int32_t x, uint16_t value, int32_t label, region_item *item);

// Rebuilds label_to_region (label_count entries); returns region_count or a
// negative code.
int32_t build_label_index(label_map *map);

class region_seeker {
public:
    uint32_t *visited = nullptr;  // regions the owner has used
    uint32_t *seen = nullptr;     // regions this seeker has reported
    int32_t *hits = nullptr;      // first region per scanned row, -1 for none
    int32_t first = -1;
    int32_t last = -1;
    label_map *map = nullptr;
    int_pair_stack found;  // (region index, column) of newly seen regions
    int32_t box_x0 = -1;
    int32_t box_x1 = -1;
    int32_t box_y0 = -1;
    int32_t box_y1 = -1;
    bool all_hits = false;
    bool exclude_visited = false;
    int32_t words = 0;
    int32_t bits_per_word = seeker_bits_per_word;
    int32_t hits_size = 0;

    region_seeker();
    ~region_seeker();
    region_seeker(const region_seeker &) = delete;
    region_seeker &operator=(const region_seeker &) = delete;

    // Binds to a labelled map (frees earlier buffers); imgproc_ok or an error.
    int32_t attach(label_map *target);
    // Scans rows a .. b-1 from column start by step for count columns;
    // returns the number of newly found regions, or a negative code.
    int32_t scan_line(int32_t a, int32_t b, int32_t start, int32_t step, int32_t count);
    // Runs of equal first hits of the last scan; returns last (-1 before any scan).
    int32_t get_runs(t_interval_set *out) const;
    void clear();

    bool is_visited(int32_t region) const;
    void mark_visited(int32_t region);
    bool is_seen(int32_t region) const;
};

// Rotates the pixels of source's box by angle (radians, inverse mapping,
// nearest pixel) into target's box of dst, and describes the pixels equal to
// source.value in target.  imgproc_ok or imgproc_bad_argument.
int32_t rotate_region(uint16_t *dst, int32_t dst_rows, int32_t dst_cols, const uint16_t *src,
                      int32_t src_rows, int32_t src_cols, const region_item *source, region_item *target,
                      float angle);

}  // namespace anpr
