// Connected-component labelling, label index, region seeker and rotation.
//
// Labelling
//   label_map life cycle, set_rectangle
//   label_cell_buffer, reset_label_map, lend_label_cells
//   label_components      scan, start components, classify, store
//   take_component        ordered fill to the rectangle's edges, then span
//                         fills from its frontier (note 7)
//   span_fill             seeds to runs of a row, runs found four cells a
//                         step where SSE2 is there
//   fill_from_frontier    span fills seeded by the ordered fill's frontier
//   column_starts, start_flags
//                         the cells that can start a component (note 6)
//   flood_fill_step       one expansion of the LIFO fill
//   build_label_index
//
// Seeking
//   region_seeker::attach, scan_line, get_runs, clear and the bitset helpers
//
// Rotation
//   rotate_region
//
// Notes
//   1. The fill visits cells in one fixed order (pop the last pushed cell;
//      neighbours row by row from the top, columns from the left; label on
//      push).  The tie-breaks of a region's extreme points depend on that
//      order, and localisation's line fits read those points, so a change
//      of order changes reads.
//   2. The labeller's stack holds 32-bit cell indexes in fixed blocks of the
//      flood_stack (lent by the owner or made by the call) and is reused
//      from one component to the next; a popped index is split into row
//      and column by one multiplication.  flood_fill_step keeps its packed
//      (row, column) pairs in the stack's items.
//   3. Region storage grows by block_size items and is tracked by
//      regions_capacity, so an owner that changes block_size cannot make the
//      labeller write past the array.
//   4. A scan that reports every hit walks each row by pointer and passes
//      over a cell equal to the one before it: that cell's region has
//      already been recorded for the row and marked seen (or was refused),
//      so the result is that of visiting it.
//   5. When every value is wanted, every cell ends with a label, so the
//      cells start as the codes INT32_MIN + value instead of 0: a neighbour
//      joins when its cell equals the code of the component's value, one
//      test of one array in place of a label and a pixel test.  Codes lie
//      below label_rejected_cell and never meet a label.  Other labellings
//      start from 0 as before; the outputs are the same either way.
//   6. The column scan starts a component at each cell still unlabelled
//      when the scan reaches it.  A cell with an equal pixel above it or in
//      the column to its left is never such a cell: that neighbour comes
//      first in column order, so its component, this cell's too, has been
//      filled completely by then.  The scan therefore visits only the other
//      cells, gathered a strip of columns at a time in row order, in column
//      order; walking whole columns of a large labels array missed the
//      cache at every cell.  Only a fill that ran out of memory breaks the
//      premise, and from there on the plain scan takes over.
//   7. In a coded labelling the ordered fill of note 1 stops as soon as
//      each extreme point lies on its edge of the rectangle: no pixel
//      reached later can move one, since a move needs a pixel beyond the
//      rectangle.  A component that reaches all four edges (the background
//      of a photo, most of its pixels) is then finished by span fills,
//      which take a run of a row at a time and add to the count (the order
//      does not matter for it; the box is the rectangle).  They start from
//      the fill's frontier, the pixels it labelled but did not expand: every
//      unlabelled cell of the component is joined to one of those through
//      unlabelled cells, so the span fills label the rest of the component
//      and nothing else, and never pass over a cell the ordered fill
//      labelled.  Other components are filled as before.  When memory fails
//      in any step, the labelling starts again with the plain fill, whose
//      outcome under a memory failure is as before.
#include "imgproc/labelling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "imgproc/imgproc_status.h"
#include "imgproc/numeric_helpers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace anpr {
namespace {

constexpr int64_t neighbour_count = 8;
// Entries in one block of the labeller's stack (256 KiB).
constexpr int64_t flood_block_entries = int64_t(1) << 16;
// Blocks a lent stack keeps from one labelling to the next (8 MiB).
constexpr size_t flood_kept_blocks = 32;

inline int64_t pack(int32_t y, int32_t x) {
    return (static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x);
}

inline void extend_item(region_item *item, int32_t y, int32_t x) {
    if (x < item->x0) item->x0 = x;
    if (x > item->x1) item->x1 = x;
    if (y < item->y0) item->y0 = y;
    if (y > item->y1) item->y1 = y;
    ++item->pixel_count;
    if (y < item->topmost.y) item->topmost = int_point{x, y};
    if (y > item->bottommost.y) item->bottommost = int_point{x, y};
    if (x < item->leftmost.x) item->leftmost = int_point{x, y};
    if (x > item->rightmost.x) item->rightmost = int_point{x, y};
}

// The quotient by a fixed divisor below 2^32 in one multiplication, exact
// for every 32-bit dividend: with c = ceil(2^64 / d), n / d = (c n) >> 64
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
// For d = 1 the constant does not fit, and the quotient is n itself.
class fast_divider {
public:
    explicit fast_divider(uint32_t d) : magic_(d > 1 ? UINT64_MAX / d + 1 : 0), one_(d <= 1) {}
    uint32_t quotient(uint32_t n) const {
        if (one_) return n;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(magic_) * n) >> 64);
    }

private:
    uint64_t magic_;
    bool one_;
};

// The labeller's stack of cell indexes ((row - y0) * cols + column - x0),
// kept in the blocks of a flood_stack: it grows a block at a time, so it
// never copies what it holds and never needs room for two copies.  The
// fill reads base, top and capacity (the current block) directly and calls
// next_block or previous_block at the block's ends.
struct fill_state {
    flood_stack *stack;
    uint32_t *base = nullptr;  // current block, null before the first push
    int64_t top = 0;           // entries held in the current block
    int64_t capacity = 0;      // entries the current block holds (0 before the first)
    size_t used = 0;           // blocks in use, the current one included

    explicit fill_state(flood_stack *s) : stack(s) {}

    // Empty again, at the start of the first block.
    void rewind() {
        used = 0;
        base = nullptr;
        top = capacity = 0;
    }
    // Moves on to the next block, making it when needed; false (and the
    // stack marked failed) when there is no memory for it.
    bool next_block() {
        if (used == stack->blocks.size()) {
            uint32_t *block = new (std::nothrow) uint32_t[flood_block_entries];
            if (block == nullptr) {
                stack->failed = true;
                return false;
            }
            try {
                stack->blocks.emplace_back(block);
            } catch (const std::bad_alloc &) {
                delete[] block;
                stack->failed = true;
                return false;
            }
        }
        base = stack->blocks[used++].get();
        top = 0;
        capacity = flood_block_entries;
        return true;
    }
    // Back to the previous block, which is full; false in the first one.
    bool previous_block() {
        if (used <= 1) return false;
        --used;
        base = stack->blocks[used - 1].get();
        top = capacity;
        return true;
    }
    bool push(uint32_t cell) {
        if (__builtin_expect(top == capacity, 0) && !next_block()) return false;
        base[top++] = cell;
        return true;
    }
    // Entries held in all blocks.
    int64_t size() const {
        return used == 0 ? 0 : static_cast<int64_t>(used - 1) * flood_block_entries + top;
    }
    // The last pushed cell; false when the stack is empty.
    bool pop(uint32_t &cell) {
        if (top == 0 && !previous_block()) return false;
        cell = base[--top];
        return true;
    }
};

// Cells not yet labelled hold 0, or, in a coded labelling (note 5), the code
// of their pixel value.
constexpr int32_t unlabelled_code_base = std::numeric_limits<int32_t>::min();
inline int32_t unlabelled_code(uint16_t v) {
    return unlabelled_code_base + static_cast<int32_t>(v);
}

// What a fill looks for and what it writes: in a coded labelling a cell
// joins when it holds `want`, otherwise when it holds 0 and its pixel is
// `value`; a joining cell is set to `mark`.
struct fill_target {
    uint16_t value;
    int32_t want;
    int32_t mark;
};

// Whether cell `c` with pixel `pixel` joins the component of `t`.
template <bool Coded>
inline bool joins(int32_t c, const uint16_t *pixel, const fill_target &t) {
    if constexpr (Coded)
        return c == t.want;
    else
        return c == 0 && *pixel == t.value;
}

// The expansion of one pixel; push(row, column) stores a pixel to expand
// later and returns false when the stack could not grow, which ends the
// expansion with true.
template <bool Coded, typename Push>
inline bool expand(const label_map &map, Push &&push, const uint16_t *pixels, int32_t image_cols, int32_t y,
                   int32_t x, const fill_target &t, region_item *item) {
    const int32_t ya = std::max(y - 1, map.y0), yb = std::min(y + 1, map.y1);
    const int32_t xa = std::max(x - 1, map.x0), xb = std::min(x + 1, map.x1);
    for (int32_t ny = ya; ny <= yb; ++ny) {
        const uint16_t *prow = pixels + static_cast<int64_t>(ny) * image_cols;
        int32_t *lrow = map.labels + static_cast<int64_t>(ny - map.y0) * map.cols;
        for (int32_t nx = xa; nx <= xb; ++nx) {
            if (!joins<Coded>(lrow[nx - map.x0], prow + nx, t)) continue;
            lrow[nx - map.x0] = t.mark;
            if (!push(ny, nx)) return true;
            extend_item(item, ny, nx);
        }
    }
    return false;
}

// The push of expand() onto the labeller's stack.
struct cell_pusher {
    fill_state &fill;
    const label_map &map;
    bool operator()(int32_t y, int32_t x) const {
        return fill.push(static_cast<uint32_t>(y - map.y0) * static_cast<uint32_t>(map.cols) +
                         static_cast<uint32_t>(x - map.x0));
    }
};

// Whether each extreme point of item lies on its edge of box (x0, x1, y0,
// y1): then no pixel of the component reached later can move one (note 7).
inline bool extremes_on_edges(const region_item &item, const int32_t box[4]) {
    return item.leftmost.x == box[0] && item.rightmost.x == box[1] && item.topmost.y == box[2] &&
           item.bottommost.y == box[3];
}

// Fills the component started at (y, x), which is already labelled and
// described in item.  Interior pixels take an unrolled path that visits the
// same neighbours in the same order as expand(); it only tests the extreme
// points that a neighbour in that direction can move, and derives the box
// from the extreme points at the end.  Returns true when the stack failed.
//
// The interior path works on three row pointers of the labels and three of
// the pixels (fixed displacements instead of per-neighbour offsets) and keeps
// the stack's top and base in locals; fill.top is written back before any
// call that changes blocks or takes the edge path.  A popped cell index is
// split into row and column by a multiplication (fast_divider).
//
// With `box` (x0, x1, y0, y1 that no pixel of the component lies beyond)
// the walk stops as soon as each extreme point lies on its edge of the box:
// no later pixel can move one then (note 7).  The pixels labelled but not
// yet expanded are then left on the stack: they are the walk's frontier.
// The test is made only after an extreme point has moved, the only time
// its answer can change.
template <bool Coded>
bool fill_component(const label_map &map, fill_state &fill, const fast_divider &by_cols,
                    const uint16_t *pixels, int32_t image_cols, int32_t y, int32_t x, const fill_target &t,
                    region_item *item, const int32_t *box = nullptr) {
    fill.rewind();
    if (expand<Coded>(map, cell_pusher{fill, map}, pixels, image_cols, y, x, t, item)) return true;
    const fill_target target = t;
    auto on_edges = [item, box] { return box != nullptr && extremes_on_edges(*item, box); };
    // The extreme points stay in item: they change rarely, and keeping them
    // out of registers leaves those to the pointers of the unrolled path.
    int64_t count = item->pixel_count;
    // Locals, not map fields: label stores are int32 and could alias them.
    const uint32_t lstride = static_cast<uint32_t>(map.cols);
    const int64_t pstride = image_cols;
    const int32_t rx0 = map.x0, ry0 = map.y0, rx1 = map.x1, ry1 = map.y1;
    int32_t *const cells = map.labels;
    const uint32_t inner_rows = ry1 - ry0 > 1 ? static_cast<uint32_t>(ry1 - ry0 - 1) : 0;
    const uint32_t inner_cols = rx1 - rx0 > 1 ? static_cast<uint32_t>(rx1 - rx0 - 1) : 0;
    uint32_t *base = fill.base;
    int64_t sp = fill.top;
    int64_t capacity = fill.capacity;
    bool failed = false;
    bool stopped = false;
    bool moved = true;  // an extreme point moved since on_edges was last asked
    while (!failed) {
        if (moved) {
            moved = false;
            if (on_edges()) {
                stopped = true;
                break;
            }
        }
        if (sp == 0) {
            fill.top = 0;
            if (!fill.previous_block()) break;
            base = fill.base, sp = fill.top, capacity = fill.capacity;
        }
        const uint32_t at = base[--sp];
        const uint32_t row = by_cols.quotient(at), column = at - row * lstride;
        const int32_t py = static_cast<int32_t>(row) + ry0, px = static_cast<int32_t>(column) + rx0;
        // Interior when 0 < row < rows - 1 and likewise for the column (one
        // unsigned test per axis).  The unrolled path also needs room for all
        // eight pushes, so that it never calls out (a call would force its
        // pointers out of registers); otherwise expand() pushes one by one.
        if (row - 1 >= inner_rows || column - 1 >= inner_cols || capacity - sp < neighbour_count) {
            item->pixel_count = static_cast<int32_t>(count);
            fill.top = sp;
            failed = expand<Coded>(map, cell_pusher{fill, map}, pixels, image_cols, py, px, target, item);
            base = fill.base, sp = fill.top, capacity = fill.capacity;
            count = item->pixel_count;
            moved = true;
            continue;
        }
        int32_t *const lc = cells + at;
        int32_t *const lu = lc - lstride;
        int32_t *const ld = lc + lstride;
        const uint16_t *const pc = pixels + static_cast<int64_t>(py) * pstride + px;
        const uint16_t *const pu = pc - pstride;
        const uint16_t *const pd = pc + pstride;
        // One neighbour at (py + DY, px + DX) in label row L and pixel row P;
        // the extreme tests are resolved at compile time from the direction.
#define ANPR_NEIGHBOUR(L, P, DY, DX)                                                          \
    if (joins<Coded>((L)[DX], (P) + (DX), target)) {                                          \
        (L)[DX] = target.mark;                                                                \
        base[sp++] = static_cast<uint32_t>(at + (DY) * static_cast<int64_t>(lstride) + (DX)); \
        ++count;                                                                              \
        const int_point q{px + (DX), py + (DY)};                                              \
        if ((DY) < 0 && q.y < item->topmost.y) item->topmost = q, moved = true;               \
        if ((DY) > 0 && q.y > item->bottommost.y) item->bottommost = q, moved = true;         \
        if ((DX) < 0 && q.x < item->leftmost.x) item->leftmost = q, moved = true;             \
        if ((DX) > 0 && q.x > item->rightmost.x) item->rightmost = q, moved = true;           \
    }
        ANPR_NEIGHBOUR(lu, pu, -1, -1)
        ANPR_NEIGHBOUR(lu, pu, -1, 0)
        ANPR_NEIGHBOUR(lu, pu, -1, 1)
        ANPR_NEIGHBOUR(lc, pc, 0, -1)
        ANPR_NEIGHBOUR(lc, pc, 0, 1)
        ANPR_NEIGHBOUR(ld, pd, 1, -1)
        ANPR_NEIGHBOUR(ld, pd, 1, 0)
        ANPR_NEIGHBOUR(ld, pd, 1, 1)
#undef ANPR_NEIGHBOUR
    }
    item->pixel_count = static_cast<int32_t>(count);
    item->x0 = item->leftmost.x, item->x1 = item->rightmost.x;
    item->y0 = item->topmost.y, item->y1 = item->bottommost.y;
    if (stopped)
        fill.top = sp;
    else
        fill.rewind();
    return failed;
}

// Marks a span fill's seed whose pushing run lies below it.  Column numbers
// stay below 2^31: a rectangle of two rows or more has fewer than 2^31
// columns, and one of a single row pushes no seeds.
constexpr uint32_t from_below_bit = uint32_t(1) << 31;

#if defined(__SSE2__)
// One bit per cell of the four at `at` that holds `want` (broadcast).
inline uint32_t match_bits(const int32_t *at, __m128i want) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, want))));
}
#endif

// The first column of from .. last whose cell holds `want` (Wanted) or does
// not (!Wanted), or last + 1 when there is none; four cells a step where it
// can.
template <bool Wanted>
inline uint32_t find_cell(const int32_t *line, uint32_t from, uint32_t last, int32_t want) {
    uint32_t k = from;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(want);
    for (; k + 3 <= last; k += 4) {
        const uint32_t bits = match_bits(line + k, w);
        const uint32_t found = Wanted ? bits : ~bits & 15u;
        if (found != 0) return k + static_cast<uint32_t>(__builtin_ctz(found));
    }
#endif
    for (; k <= last; ++k)
        if ((line[k] == want) == Wanted) return k;
    return k;
}

// The first column of the run of cells holding `want` that ends at `column`.
inline uint32_t run_start(const int32_t *line, uint32_t column, int32_t want) {
    uint32_t k = column;  // line[k] holds want; does line[k - 1] too?
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(want);
    for (; k >= 4; k -= 4) {
        const uint32_t missed = ~match_bits(line + k - 4, w) & 15u;
        if (missed != 0) return k - 4 + static_cast<uint32_t>(31 - __builtin_clz(missed)) + 1;
    }
#endif
    while (k > 0 && line[k - 1] == want) --k;
    return k;
}

// The span fill of note 7: sets to `to` the 8-connected cells holding
// `want` that are reached from the seeds on the stack, a run of a row at a
// time.  A seed is three entries: its cell, then the first and last column
// of the run that pushed it, the last with from_below set when that run
// lies below the seed (an empty run, first > last, for a seed of no run).
// Each run is found whole, set, and the rows above and below it, one
// column wider on each side, give one seed per run of matching cells; the
// columns of the run that pushed the seed are passed over, being set
// already.  Seeds are taken until the stack holds `floor` entries.  Adds
// the cells set to `count`; false (the stack marked failed) when the stack
// could not grow.
bool span_fill(const label_map &map, fill_state &fill, const fast_divider &by_cols, int32_t want, int32_t to,
               int64_t floor, int64_t &count) {
    const uint32_t cols = static_cast<uint32_t>(map.cols), rows = static_cast<uint32_t>(map.rows);
    int32_t *const cells = map.labels;
    auto push_seed = [&fill](uint32_t cell, uint32_t first, uint32_t last) {
        return fill.push(cell) && fill.push(first) && fill.push(last);
    };
    uint32_t at = 0, parent_first = 0, parent_last = 0;
    while (fill.size() > floor && fill.pop(parent_last) && fill.pop(parent_first) && fill.pop(at)) {
        const bool from_below = (parent_last & from_below_bit) != 0;
        parent_last &= ~from_below_bit;
        const uint32_t row = by_cols.quotient(at), column = at - row * cols;
        int32_t *const line = cells + static_cast<int64_t>(row) * cols;
        if (line[column] != want) continue;  // a seed of a run already set
        const uint32_t left = run_start(line, column, want);
        const uint32_t right = find_cell<false>(line, column, cols - 1, want) - 1;
        std::fill(line + left, line + right + 1, to);
        count += right - left + 1;
        const uint32_t first = left > 0 ? left - 1 : 0, last = right + 1 < cols ? right + 1 : right;
        for (const bool below : {false, true}) {
            const uint32_t next_row = below ? row + 1 : row - 1;
            if (next_row >= rows) continue;  // above the first row wraps past the last
            const int32_t *const next = cells + static_cast<int64_t>(next_row) * cols;
            // One seed per run of matching cells in columns a .. b.
            auto seed_runs = [&](uint32_t a, uint32_t b) {
                for (uint32_t k = find_cell<true>(next, a, b, want); k <= b;
                     k = find_cell<true>(next, k, b, want)) {
                    if (!push_seed(next_row * cols + k, left, right | (below ? 0u : from_below_bit)))
                        return false;
                    k = find_cell<false>(next, k, b, want);
                }
                return true;
            };
            if (below == from_below && parent_first <= parent_last) {
                if (parent_first > first && !seed_runs(first, std::min(last, parent_first - 1))) return false;
                if (parent_last < last && !seed_runs(std::max(first, parent_last + 1), last)) return false;
            } else if (!seed_runs(first, last)) {
                return false;
            }
        }
    }
    return !fill.stack->failed;
}

// Finishes a component whose ordered fill stopped with its frontier on the
// stack (note 7): every cell of the component not yet labelled is joined to
// a labelled one through cells not yet labelled, and a labelled cell with
// an unlabelled neighbour is one the fill has not expanded, so span fills
// seeded by the frontier's unlabelled neighbours reach exactly the rest of
// the component.  Each frontier cell is taken off the stack and its seeds
// are filled before the next one.  Adds the cells set to `count`; false
// when memory failed.
bool fill_from_frontier(const label_map &map, fill_state &fill, const fast_divider &by_cols, int32_t want,
                        int32_t to, int64_t &count) {
    const uint32_t cols = static_cast<uint32_t>(map.cols), rows = static_cast<uint32_t>(map.rows);
    const int32_t *const cells = map.labels;
    uint32_t at = 0;
    while (fill.pop(at)) {
        const int64_t floor = fill.size();
        const uint32_t row = by_cols.quotient(at), column = at - row * cols;
        const uint32_t ya = row > 0 ? row - 1 : 0, yb = row + 1 < rows ? row + 1 : row;
        const uint32_t xa = column > 0 ? column - 1 : 0, xb = column + 1 < cols ? column + 1 : column;
        for (uint32_t ny = ya; ny <= yb; ++ny)
            for (uint32_t nx = xa; nx <= xb; ++nx) {
                const uint32_t cell = ny * cols + nx;
                if (cells[cell] != want) continue;
                if (!fill.push(cell) || !fill.push(1) || !fill.push(0)) return false;
            }
        if (fill.size() > floor && !span_fill(map, fill, by_cols, want, to, floor, count)) return false;
    }
    return true;
}

// The component started at (y, x), whose start cell holds item.label, taken
// as note 7 tells: the ordered fill until its extreme points lie on the
// rectangle's edges, then, when they do, span fills from its frontier for
// the rest of the cells and the count.  False when memory failed.
bool take_component(const label_map &map, fill_state &fill, const fast_divider &by_cols,
                    const uint16_t *pixels, int32_t image_cols, int32_t y, int32_t x, region_item &item) {
    const int32_t label = item.label, code = unlabelled_code(item.value);
    const int32_t edges[4] = {map.x0, map.x1, map.y0, map.y1};
    if (fill_component<true>(map, fill, by_cols, pixels, image_cols, y, x,
                             fill_target{item.value, code, label}, &item, edges))
        return false;
    if (!extremes_on_edges(item, edges)) return true;  // the ordered fill took it all
    int64_t count = item.pixel_count;
    if (!fill_from_frontier(map, fill, by_cols, code, label, count)) return false;
    item.pixel_count = static_cast<int32_t>(count);
    return true;
}

// A lent stack keeps a few blocks for the next labelling and frees the rest.
void release_spare_blocks(flood_stack &stack) {
    if (stack.blocks.size() > flood_kept_blocks) stack.blocks.resize(flood_kept_blocks);
}

bool wanted_value(int32_t wanted, uint16_t v) {
    if (wanted == label_wanted_any) return true;
    if (wanted == label_wanted_ink_or_paper) return v == 0 || v == 255;
    return v == wanted;
}

// Columns whose possible component starts are gathered at a time: their
// pixels are read row by row, so the gathering walks memory in order, in
// runs long enough (2 KiB of pixels) for the prefetcher to follow.
constexpr int32_t column_strip = 1024;
// Eight flag bytes read as one word hold the first in the low byte.
constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Flags the cells of a row of n pixels that can start a component (note
// 6): no equal pixel left of them, above them (Above), above left of them
// (Above) or below left of them (Below).  With k0 = 1 the first pixel has no
// column left of it in the rectangle, and only the pixel above counts.  One
// loop of all the comparisons, which the compiler vectorises.
template <bool Above, bool Below>
void start_flags(const uint16_t *row, const uint16_t *above, const uint16_t *below, int32_t k0, int32_t n,
                 uint8_t *start) {
    if (k0 == 1) start[0] = Above ? row[0] != above[0] : 1;
    for (int32_t k = k0; k < n; ++k) {
        bool s = row[k] != row[k - 1];
        if (Above) s = s & (row[k] != above[k]) & (row[k] != above[k - 1]);
        if (Below) s = s & (row[k] != below[k - 1]);
        start[k] = s;
    }
}

// The cells of a strip of columns that can start a component (note 6),
// row numbers per column, top first.
struct column_starts {
    std::vector<std::vector<int32_t>> rows;

    explicit column_starts(int32_t cols) : rows(static_cast<size_t>(std::min(cols, column_strip))) {}

    void collect(const uint16_t *pixels, int32_t image_cols, const label_map &map, int32_t first,
                 int32_t last) {
        for (auto &r : rows) r.clear();
        const int32_t n = last - first + 1;
        // The column left of the rectangle does not count: from the strip's
        // first column inside the rectangle on, cells are tested against it.
        const int32_t k0 = first > map.x0 ? 0 : 1;
        uint8_t start[column_strip];
        for (int32_t y = map.y0; y <= map.y1; ++y) {
            const uint16_t *row = pixels + static_cast<int64_t>(y) * image_cols + first;
            const uint16_t *const above = y > map.y0 ? row - image_cols : nullptr;
            const uint16_t *const below = y < map.y1 ? row + image_cols : nullptr;
            if (y > map.y0 && y < map.y1)
                start_flags<true, true>(row, above, below, k0, n, start);
            else if (y > map.y0)
                start_flags<true, false>(row, above, below, k0, n, start);
            else if (y < map.y1)
                start_flags<false, true>(row, above, below, k0, n, start);
            else
                start_flags<false, false>(row, above, below, k0, n, start);
            // Starts are few: eight flags are passed over at a time, and
            // only the set ones are visited, lowest column first.
            int32_t k = 0;
            for (; little_endian && k + 8 <= n; k += 8) {
                uint64_t flags;
                std::memcpy(&flags, start + k, sizeof flags);
                for (; flags != 0; flags &= flags - 1) rows[k + __builtin_ctzll(flags) / 8].push_back(y);
            }
            for (; k < n; ++k)
                if (start[k]) rows[k].push_back(y);
        }
    }
};

// Makes label_to_region hold an entry for label; false when memory failed
// (the index is then dropped).
bool index_room(label_map *map, int32_t label) {
    if (map->label_to_region == nullptr) return false;
    if (label < map->label_index_size) return true;
    int64_t size = std::max<int64_t>(static_cast<int64_t>(map->label_index_size) * 2, label + 1);
    size = std::max<int64_t>(size, 64);
    if (size > std::numeric_limits<int32_t>::max()) size = std::numeric_limits<int32_t>::max();
    if (label >= size) return false;
    void *p = std::realloc(map->label_to_region, static_cast<size_t>(size) * sizeof(int32_t));
    if (p == nullptr) {
        std::free(map->label_to_region);
        map->label_to_region = nullptr;
        map->label_index_size = 0;
        return false;
    }
    map->label_to_region = static_cast<int32_t *>(p);
    for (int64_t i = map->label_index_size; i < size; ++i) map->label_to_region[i] = -1;
    map->label_index_size = static_cast<int32_t>(size);
    return true;
}

// Stores a kept candidate; returns its index, region_store_full or
// region_store_no_memory.
int32_t store_region(label_map *map, const region_item &item) {
    if (map->max_regions > 0 && map->region_count >= map->max_regions) return region_store_full;
    if (map->region_count >= map->regions_capacity) {
        if (map->block_size < 1) map->block_size = label_region_block;
        int64_t size = static_cast<int64_t>(map->regions_capacity) + map->block_size;
        if (map->max_regions > 0) size = std::min<int64_t>(size, map->max_regions);
        if (size > std::numeric_limits<int32_t>::max() ||
            static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / sizeof(region_item))
            return region_store_no_memory;
        void *p =
            std::realloc(static_cast<void *>(map->regions), static_cast<size_t>(size) * sizeof(region_item));
        if (p == nullptr) return region_store_no_memory;
        map->regions = static_cast<region_item *>(p);
        map->regions_capacity = static_cast<int32_t>(size);
        ++map->blocks;
    }
    const int32_t index = map->region_count;
    map->regions[index] = item;
    ++map->region_count;
    return index;
}

}  // namespace

// ---------------------------------------------------------------- label_map

label_map::~label_map() {
    release();
}

label_map::label_map(label_map &&other) noexcept {
    *this = std::move(other);
}

label_map &label_map::operator=(label_map &&other) noexcept {
    if (this != &other) {
        release();
        labels = std::exchange(other.labels, nullptr);
        label_to_region = std::exchange(other.label_to_region, nullptr);
        label_count = other.label_count;
        rows = other.rows;
        cols = other.cols;
        wanted = other.wanted;
        regions = std::exchange(other.regions, nullptr);
        region_count = std::exchange(other.region_count, 0);
        max_regions = other.max_regions;
        x0 = other.x0, y0 = other.y0, x1 = other.x1, y1 = other.y1;
        blocks = std::exchange(other.blocks, 0);
        block_size = other.block_size;
        reset_rejected = other.reset_rejected;
        column_order = other.column_order;
        labels_capacity = std::exchange(other.labels_capacity, 0);
        stack = std::exchange(other.stack, nullptr);
        labels_borrowed = std::exchange(other.labels_borrowed, false);
        label_index_size = std::exchange(other.label_index_size, 0);
        regions_capacity = std::exchange(other.regions_capacity, 0);
    }
    return *this;
}

int32_t label_map::set_rectangle(int32_t rx0, int32_t ry0, int32_t rx1, int32_t ry1) {
    if (rx0 < 0 || ry0 < 0 || rx1 < rx0 || ry1 < ry0) return imgproc_bad_argument;
    const int64_t c = static_cast<int64_t>(rx1) - rx0 + 1;
    const int64_t r = static_cast<int64_t>(ry1) - ry0 + 1;
    const int64_t cells = c * r;
    if (static_cast<uint64_t>(cells) > std::numeric_limits<size_t>::max() / sizeof(int32_t))
        return imgproc_no_memory;
    if (labels == nullptr || labels_capacity < cells) {
        if (!labels_borrowed) std::free(labels);
        labels = static_cast<int32_t *>(std::malloc(static_cast<size_t>(cells) * sizeof(int32_t)));
        labels_borrowed = false;
        labels_capacity = labels == nullptr ? 0 : cells;
        if (labels == nullptr) return imgproc_no_memory;
    }
    x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
    cols = static_cast<int32_t>(c);
    rows = static_cast<int32_t>(r);
    return imgproc_ok;
}

void label_map::release() {
    if (!labels_borrowed) std::free(labels);
    labels = nullptr;
    labels_capacity = 0;
    labels_borrowed = false;
    std::free(label_to_region);
    label_to_region = nullptr;
    label_index_size = 0;
    std::free(static_cast<void *>(regions));
    regions = nullptr;
    region_count = 0;
    regions_capacity = 0;
    blocks = 0;
}

// ------------------------------------------------------------- lent cells

bool label_cell_buffer::reserve(int64_t needed) {
    if (count_ >= needed) return true;
    clear();  // before the new cells: never two arrays at once
    if (static_cast<uint64_t>(needed) > std::numeric_limits<size_t>::max() / sizeof(int32_t)) return false;
    cells_.reset(new (std::nothrow) int32_t[static_cast<size_t>(needed)]);
    if (!cells_) return false;
    count_ = needed;
    return true;
}

void label_cell_buffer::clear() {
    cells_.reset();
    count_ = 0;
}

void reset_label_map(label_map &map) {
    map = label_map{};  // the move releases what the map owns; lent cells stay their owner's
}

bool lend_label_cells(label_map &map, label_cell_buffer &cells, int64_t needed, flood_stack *stack) {
    reset_label_map(map);
    if (!cells.reserve(needed)) return false;
    map.labels = cells.data();
    map.labels_capacity = cells.size();
    map.labels_borrowed = true;
    map.stack = stack;
    return true;
}

// ---------------------------------------------------------------- labelling

bool flood_fill_step(label_map *map, flood_stack *stack, const uint16_t *pixels, int32_t image_cols,
                     int32_t y, int32_t x, uint16_t value, int32_t label, region_item *item) {
    if (map == nullptr || stack == nullptr || pixels == nullptr || item == nullptr ||
        map->labels == nullptr || y < map->y0 || y > map->y1 || x < map->x0 || x > map->x1)
        return true;
    // The public form pushes packed (row, column) pairs onto items.
    auto push_pair = [stack](int32_t ny, int32_t nx) {
        try {
            stack->items.push_back(pack(ny, nx));
            return true;
        } catch (const std::bad_alloc &) {
            stack->failed = true;
            return false;
        } catch (const std::length_error &) {
            stack->failed = true;
            return false;
        }
    };
    return expand<false>(*map, push_pair, pixels, image_cols, y, x, fill_target{value, 0, label}, item);
}

int32_t label_components(const uint16_t *pixels, int32_t image_rows, int32_t image_cols, label_map *map,
                         bool erase_rejected, region_class *classifier) {
    (void)erase_rejected;  // accepted for callers; the engine never erases
    if (pixels == nullptr || map == nullptr || map->labels == nullptr || image_rows <= 0 || image_cols <= 0)
        return imgproc_bad_argument;
    if (map->x0 < 0 || map->y0 < 0 || map->x1 < map->x0 || map->y1 < map->y0 || map->x1 >= image_cols ||
        map->y1 >= image_rows)
        return imgproc_bad_argument;
    if (map->cols != map->x1 - map->x0 + 1 || map->rows != map->y1 - map->y0 + 1) return imgproc_bad_argument;
    const int64_t cells = static_cast<int64_t>(map->rows) * map->cols;
    if (map->labels_capacity < cells) return imgproc_bad_argument;
    if (cells > static_cast<int64_t>(UINT32_MAX)) return imgproc_bad_argument;  // the stack's cell indexes

    flood_stack own_stack;
    flood_stack *stack = map->stack != nullptr ? map->stack : &own_stack;
    fill_state fill{stack};
    const fast_divider by_cols(static_cast<uint32_t>(map->cols));
    int32_t next_label = 1;
    region_item item;
    // Every cell gets a label when any value is wanted, so the cells can
    // start as the codes of their values (note 5); otherwise they start at 0.
    const bool coded = map->wanted == label_wanted_any;
    // Components are taken in steps (note 7) in a coded labelling, unless
    // one such labelling ran out of memory.
    bool stepped = coded;
    auto prepare = [&] {
        map->region_count = 0;
        next_label = 1;
        stack->failed = false;
        if (coded) {
            // Locals: the cell stores could alias the map's fields and keep
            // the loop from vectorising.
            const int32_t cols = map->cols, top = map->y0, bottom = map->y1, left = map->x0;
            int32_t *const cells_base = map->labels;
            for (int32_t y = top; y <= bottom; ++y) {
                const uint16_t *prow = pixels + static_cast<int64_t>(y) * image_cols + left;
                int32_t *lrow = cells_base + static_cast<int64_t>(y - top) * cols;
                for (int32_t k = 0; k < cols; ++k) lrow[k] = unlabelled_code(prow[k]);
            }
        } else {
            std::memset(map->labels, 0, static_cast<size_t>(cells) * sizeof(int32_t));
        }
        if (map->label_to_region != nullptr)
            for (int32_t i = 0; i < map->label_index_size; ++i) map->label_to_region[i] = -1;
    };

    auto start_component = [&](int32_t y, int32_t x) {
        const uint16_t v = pixels[static_cast<int64_t>(y) * image_cols + x];
        if (!wanted_value(map->wanted, v)) return;
        const int32_t label = next_label;
        map->labels[static_cast<int64_t>(y - map->y0) * map->cols + (x - map->x0)] = label;
        item.reset();
        item.value = v;
        item.label = label;
        item.x0 = item.x1 = x;
        item.y0 = item.y1 = y;
        item.topmost = item.bottommost = item.rightmost = item.leftmost = int_point{x, y};
        item.pixel_count = 1;
        if (stepped) {
            if (!take_component(*map, fill, by_cols, pixels, image_cols, y, x, item)) return;
        } else if (coded) {
            fill_component<true>(*map, fill, by_cols, pixels, image_cols, y, x,
                                 fill_target{v, unlabelled_code(v), label}, &item);
        } else {
            fill_component<false>(*map, fill, by_cols, pixels, image_cols, y, x, fill_target{v, 0, label},
                                  &item);
        }

        const int32_t e = classifier != nullptr ? classifier->classify(item) : 0;
        if (e >= 0) {
            item.class_code = e;
            item.index = map->region_count;
            const int32_t stored = store_region(map, item);
            if (map->label_to_region != nullptr && index_room(map, label))
                map->label_to_region[label] = stored;
            next_label = label + 1;
        } else if (map->reset_rejected) {
            for (int32_t ry = item.y0; ry <= item.y1; ++ry) {
                int32_t *lrow =
                    map->labels + static_cast<int64_t>(ry - map->y0) * map->cols - map->x0 + item.x0;
                for (int32_t k = 0; k <= item.x1 - item.x0; ++k)
                    if (lrow[k] == label) lrow[k] = label_rejected_cell;
            }
        } else {
            next_label = label + 1;
        }
        if (next_label > map->label_count) map->label_count = next_label;
    };

    auto scan = [&] {
        if (map->column_order) {
            // Every cell from (x, y) on in column order, as the plain scan does.
            auto scan_columns_from = [&](int32_t from_x, int32_t from_y) {
                const int64_t stride = map->cols;
                for (int32_t x = from_x; x <= map->x1; ++x) {
                    int32_t y = x == from_x ? from_y : map->y0;
                    const int32_t *cell =
                        map->labels + static_cast<int64_t>(y - map->y0) * stride + (x - map->x0);
                    for (; y <= map->y1; ++y, cell += stride)
                        if (coded ? *cell < label_rejected_cell : *cell == 0) start_component(y, x);
                }
            };
            // Only cells that can start a component are looked at (note 6); a
            // fill cut short by memory leaves cells that the plain scan must find.
            column_starts starts(map->cols);
            for (int32_t strip = map->x0; strip <= map->x1; strip += column_strip) {
                const int32_t strip_end =
                    std::min<int64_t>(static_cast<int64_t>(strip) + column_strip - 1, map->x1);
                starts.collect(pixels, image_cols, *map, strip, strip_end);
                for (int32_t x = strip; x <= strip_end; ++x)
                    for (const int32_t y : starts.rows[x - strip]) {
                        const int32_t c =
                            map->labels[static_cast<int64_t>(y - map->y0) * map->cols + (x - map->x0)];
                        if (coded ? c >= label_rejected_cell : c != 0) continue;
                        start_component(y, x);
                        if (stack->failed) {
                            if (stepped) return;  // labelled again without steps
                            if (y < map->y1)
                                scan_columns_from(x, y + 1);
                            else if (x < map->x1)
                                scan_columns_from(x + 1, map->y0);
                            return;
                        }
                    }
            }
        } else {
            for (int32_t y = map->y0; y <= map->y1; ++y) {
                const int32_t *lrow = map->labels + static_cast<int64_t>(y - map->y0) * map->cols;
                for (int32_t x = map->x0; x <= map->x1; ++x) {
                    const int32_t c = lrow[x - map->x0];
                    if (coded ? c < label_rejected_cell : c == 0) start_component(y, x);
                    if (stepped && stack->failed) return;
                }
            }
        }
    };
    prepare();
    scan();
    if (stepped && stack->failed) {
        stepped = false;
        prepare();
        scan();
    }
    release_spare_blocks(*stack);
    return map->region_count;
}

int32_t build_label_index(label_map *map) {
    if (map == nullptr) return imgproc_bad_argument;
    std::free(map->label_to_region);
    map->label_to_region = nullptr;
    map->label_index_size = 0;
    const int32_t size = std::max(map->label_count, 1);
    map->label_to_region = static_cast<int32_t *>(std::malloc(static_cast<size_t>(size) * sizeof(int32_t)));
    if (map->label_to_region == nullptr) return imgproc_no_memory;
    map->label_index_size = size;
    for (int32_t i = 0; i < size; ++i) map->label_to_region[i] = -1;
    for (int32_t j = 0; j < map->region_count; ++j) {
        const int32_t label = map->regions[j].label;
        if (label >= 0 && label < size) map->label_to_region[label] = j;
    }
    return map->region_count;
}

// ------------------------------------------------------------ region_seeker

region_seeker::region_seeker() {
    found.block_size = int_stack_block;
}

region_seeker::~region_seeker() {
    clear();
}

int32_t region_seeker::attach(label_map *target) {
    clear();
    if (target == nullptr || target->labels == nullptr || target->rows <= 0 || target->cols <= 0)
        return imgproc_bad_argument;
    map = target;
    words = std::max(target->region_count, 0) / bits_per_word + 1;
    visited = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(words), sizeof(uint32_t)));
    seen = static_cast<uint32_t *>(std::calloc(static_cast<size_t>(words), sizeof(uint32_t)));
    hits_size = std::max(target->cols, target->rows);
    hits = static_cast<int32_t *>(std::malloc(static_cast<size_t>(hits_size) * sizeof(int32_t)));
    first = last = -1;
    if (visited == nullptr || seen == nullptr || hits == nullptr) {
        clear();
        map = nullptr;
        return imgproc_no_memory;
    }
    return imgproc_ok;
}

bool region_seeker::is_visited(int32_t region) const {
    if (visited == nullptr || region < 0 || region / bits_per_word >= words) return false;
    return (visited[region / bits_per_word] >> (region % bits_per_word)) & 1u;
}

void region_seeker::mark_visited(int32_t region) {
    if (visited == nullptr || region < 0 || region / bits_per_word >= words) return;
    visited[region / bits_per_word] |= 1u << (region % bits_per_word);
}

bool region_seeker::is_seen(int32_t region) const {
    if (seen == nullptr || region < 0 || region / bits_per_word >= words) return false;
    return (seen[region / bits_per_word] >> (region % bits_per_word)) & 1u;
}

int32_t region_seeker::scan_line(int32_t a, int32_t b, int32_t start, int32_t step, int32_t count) {
    found.count = 0;
    if (map == nullptr || hits == nullptr || map->labels == nullptr || step == 0) return imgproc_bad_argument;
    first = std::min(a, b);
    last = std::max(a, b);
    const int64_t span = static_cast<int64_t>(last) - first;
    if (first < 0 || last > map->rows || span > hits_size) {
        first = last = -1;
        return imgproc_bad_argument;
    }
    for (int64_t i = 0; i < span; ++i) hits[i] = -1;
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(start) + static_cast<int64_t>(step) * count,
                                            0, map->cols - 1);
    const int32_t limit = std::min(map->region_count, words * bits_per_word);
    // The region of one cell; true when the walk along its row stops there.
    auto visit = [&](int32_t y, int64_t x, int32_t cell) {
        int32_t r;
        if (map->label_to_region != nullptr)
            r = cell < map->label_index_size ? map->label_to_region[cell] : -1;
        else
            r = cell - 1;
        if (r < 0 || r >= limit) return false;
        if (hits[y - first] == -1) hits[y - first] = r;
        const bool fresh = !is_seen(r) && !(exclude_visited && is_visited(r));
        if (fresh) {
            seen[r / bits_per_word] |= 1u << (r % bits_per_word);
            found.append(r, static_cast<int32_t>(x));
            const region_item &reg = map->regions[r];
            if (box_x0 == -1) {
                box_x0 = reg.x0, box_x1 = reg.x1, box_y0 = reg.y0, box_y1 = reg.y1;
            } else {
                box_x0 = std::min(box_x0, reg.x0);
                box_x1 = std::max(box_x1, reg.x1);
                box_y0 = std::min(box_y0, reg.y0);
                box_y1 = std::max(box_y1, reg.y1);
            }
        }
        return !all_hits;
    };
    if (all_hits && (step == 1 || step == -1)) {
        // Every cell from start + step to end (note 4).  A cell equal to the
        // one before it in the walk changes nothing: its region has been
        // recorded for this row and is already seen, or was refused.
        const int64_t from = step > 0 ? std::max<int64_t>(static_cast<int64_t>(start) + 1, 0)
                                      : std::min<int64_t>(static_cast<int64_t>(start) - 1, map->cols - 1);
        const int64_t cells = step > 0 ? end - from + 1 : from - end + 1;
        for (int32_t y = a; y < b && cells > 0; ++y) {
            const int32_t *cell = map->labels + static_cast<int64_t>(y) * map->cols + from;
            int32_t previous = 0;  // cells <= 0 are skipped anyway
            for (int64_t i = 0; i < cells; ++i, cell += step) {
                const int32_t c = *cell;
                if (c == previous) continue;
                previous = c;
                if (c > 0) visit(y, from + i * step, c);
            }
        }
        return found.count;
    }
    for (int32_t y = a; y < b; ++y) {
        const int32_t *row = map->labels + static_cast<int64_t>(y) * map->cols;
        int64_t x = start;
        while (step > 0 ? x < end : x > end) {
            x += step;
            if (step > 0 ? x > end : x < end) x = end;
            if (x < 0 || x >= map->cols) continue;
            const int32_t cell = row[x];
            if (cell <= 0) continue;
            if (visit(y, x, cell)) break;
        }
    }
    return found.count;
}

int32_t region_seeker::get_runs(t_interval_set *out) const {
    if (out == nullptr) return last;
    out->count = 0;
    if (hits == nullptr || first < 0 || last <= first) return last;
    int32_t run_start = first;
    int32_t run_region = hits[0];
    for (int32_t i = first + 1; i <= last; ++i) {
        if (i == last) {
            out->append(run_start, last - 1, run_region);
        } else if (hits[i - first] != hits[i - 1 - first]) {
            out->append(run_start, i - 1, run_region);
            run_start = i;
            run_region = hits[i - first];
        }
    }
    return last;
}

void region_seeker::clear() {
    std::free(visited);
    std::free(seen);
    std::free(hits);
    visited = seen = nullptr;
    hits = nullptr;
    words = 0;
    hits_size = 0;
}

// ----------------------------------------------------------------- rotation

int32_t rotate_region(uint16_t *dst, int32_t dst_rows, int32_t dst_cols, const uint16_t *src,
                      int32_t src_rows, int32_t src_cols, const region_item *source, region_item *target,
                      float angle) {
    if (dst == nullptr || src == nullptr || source == nullptr || target == nullptr || dst_rows <= 0 ||
        dst_cols <= 0 || src_rows <= 0 || src_cols <= 0 || !std::isfinite(angle))
        return imgproc_bad_argument;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const int32_t lx = std::min(target->x0, target->x1), hx = std::max(target->x0, target->x1);
    const int32_t ly = std::min(target->y0, target->y1), hy = std::max(target->y0, target->y1);
    const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(source->x0) + source->x1) / 2);
    const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(source->y0) + source->y1) / 2);
    const int32_t wx = static_cast<int32_t>((static_cast<int64_t>(target->x0) + target->x1) / 2);
    const int32_t wy = static_cast<int32_t>((static_cast<int64_t>(target->y0) + target->y1) / 2);
    const uint16_t wanted = source->value;
    target->x0 = -1;
    target->pixel_count = 0;
    bool any = false;
    // Only window positions inside dst are visited: writes are clipped.
    const int32_t ya = std::max(ly, 0), yb = std::min(hy, dst_rows - 1);
    const int32_t xa = std::max(lx, 0), xb = std::min(hx, dst_cols - 1);
    for (int32_t y = ya; y <= yb; ++y) {
        for (int32_t x = xa; x <= xb; ++x) {
            const float ox = static_cast<float>(static_cast<int64_t>(x) - wx);
            const float oy = static_cast<float>(static_cast<int64_t>(y) - wy);
            const int32_t sx = round_half_up(ox * c - oy * s + static_cast<float>(cx));
            const int32_t sy = round_half_up(oy * c + ox * s + static_cast<float>(cy));
            uint16_t &out = dst[static_cast<int64_t>(y) * dst_cols + x];
            if (sx < 0 || sy < 0 || sx >= src_cols || sy >= src_rows) {
                out = 255;
                continue;
            }
            const uint16_t v = src[static_cast<int64_t>(sy) * src_cols + sx];
            out = v;
            if (v != wanted) continue;
            if (!any) {
                any = true;
                target->reset();
                target->value = v;
                target->label = v;
                target->x0 = target->x1 = x;
                target->y0 = target->y1 = y;
                target->topmost = target->bottommost = target->rightmost = target->leftmost = int_point{x, y};
                target->pixel_count = 1;
            } else {
                extend_item(target, y, x);
            }
        }
    }
    return imgproc_ok;
}

}  // namespace anpr
