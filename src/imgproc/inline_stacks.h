// Inline-slot containers: small working collections that live inside their
// owner and move to the heap only when they outgrow their inline slots.
//
// Points
//   int_point           a grid point, (-1, -1) when unset
//
// Stacks (grow before every append; indexes never move)
//   int_stack           int32 values, 100 inline, push with an optional
//                       uniqueness test
//   float_stack         floats, 200 inline, exact find
//   int_pair_stack      two parallel int32 arrays, 100 inline pairs
//   point_stack         points with a tag and a flag each, 100 inline, find
//
// Other containers
//   t_interval_set      growable list of {first, last, region, reserved}
//   array_bool          flag array, 50 inline
//   AUTO_MATRIX         grey window copy, 10,000 pixels inline
//   t_MATRIX            grey scratch buffer, 2,000 pixels inline, heap block
//                       kept and reused while it is large enough
//
// Notes
//   1. Every container that points into its own inline slots has deep copy
//      and move operations: a copy owns its own slots or heap arrays and never
//      points into the object it was copied from, so it may outlive it.
//   2. Growth follows one rule for all stacks: nothing while count is below
//      the inline capacity N; at count N the elements move to heap arrays of
//      B * (count / B + 1) elements (B the block size), and later steps add
//      whole blocks.  A stack that left its inline slots stays on the heap.
//   3. Allocation failures are not silent: grow() and the append helpers
//      return false and leave the container as it was, so nothing is written
//      past the end of an array.
//   4. AUTO_MATRIX::fill fills window positions that fall outside the source
//      with the nearest source pixel (edge replication), so a window that
//      reaches past the image never carries stale or uninitialised values
//      into a filter; it also releases an earlier heap block itself.
//   5. The heap capacity is recorded apart from blocks x block_size, so an
//      owner that changes the block size of a stack already on the heap
//      cannot make it write past its arrays.
//   6. Counts, indexes and sizes are signed 32-bit as the engine uses them;
//      sizes are checked against overflow before any allocation.
#pragma once

#include <cstdint>

namespace anpr {

struct int_point {
    int32_t x = -1;
    int32_t y = -1;
};

inline bool operator==(const int_point &a, const int_point &b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const int_point &a, const int_point &b) {
    return !(a == b);
}

constexpr int32_t int_stack_inline = 100;
constexpr int32_t float_stack_inline = 200;
constexpr int32_t int_pair_stack_inline = 100;
constexpr int32_t point_stack_inline = 100;
constexpr int32_t stack_default_block = 50;  // the block size of a new stack
constexpr int32_t int_stack_block = 100;     // what the engine sets on int and pair stacks
constexpr int32_t float_stack_block = 200;   // what the engine sets on float stacks
constexpr int32_t interval_set_block = 50;
constexpr int32_t array_bool_inline = 50;
constexpr int32_t auto_matrix_inline = 10000;
constexpr int32_t t_matrix_inline = 2000;

// A stack of int32 values.
struct int_stack {
    int32_t *items;
    int32_t count = 0;
    int32_t block_size = stack_default_block;
    int32_t blocks = 0;
    int32_t inline_slots[int_stack_inline];
    int32_t heap_capacity = 0;  // elements in the heap arrays (0 while inline)

    int_stack();
    ~int_stack();
    int_stack(const int_stack &other);
    int_stack(int_stack &&other) noexcept;
    int_stack &operator=(const int_stack &other);
    int_stack &operator=(int_stack &&other) noexcept;

    // Makes room for element number count; false when no memory was available.
    bool grow();
    // Grows and stores value at index count; false when no room could be made.
    bool append(int32_t value);
    // With unique set and value already held: the index of its first copy.
    // Otherwise appends and returns the new index; -1 when no room.
    int32_t push(int32_t value, bool unique);
    int32_t capacity() const;
    void release();
};

// A stack of floats.
struct float_stack {
    float *items;
    int32_t count = 0;
    int32_t block_size = stack_default_block;
    int32_t blocks = 0;
    float inline_slots[float_stack_inline];
    int32_t heap_capacity = 0;

    float_stack();
    ~float_stack();
    float_stack(const float_stack &other);
    float_stack(float_stack &&other) noexcept;
    float_stack &operator=(const float_stack &other);
    float_stack &operator=(float_stack &&other) noexcept;

    bool grow();
    bool append(float value);
    // Index of the first element exactly equal to value; -1 when absent.
    int32_t find(float value) const;
    int32_t capacity() const;
    void release();
};

// Pairs of int32 values held in two parallel arrays.
struct int_pair_stack {
    int32_t *first;
    int32_t *second;
    int32_t inline_first[int_pair_stack_inline];
    int32_t inline_second[int_pair_stack_inline];
    int32_t count = 0;
    int32_t block_size = stack_default_block;
    int32_t blocks = 0;
    int32_t heap_capacity = 0;

    int_pair_stack();
    ~int_pair_stack();
    int_pair_stack(const int_pair_stack &other);
    int_pair_stack(int_pair_stack &&other) noexcept;
    int_pair_stack &operator=(const int_pair_stack &other);
    int_pair_stack &operator=(int_pair_stack &&other) noexcept;

    bool grow();
    bool append(int32_t a, int32_t b);
    int32_t capacity() const;
    void release();
};

// Points with a tag and a flag per point; the owner decides what they mean.
struct point_stack {
    int_point *points;
    int32_t inline_tags[point_stack_inline];
    bool inline_flags[point_stack_inline];
    int_point inline_points[point_stack_inline];
    int32_t *tags;
    bool *flags;
    int32_t count = 0;
    int32_t block_size = stack_default_block;
    int32_t blocks = 0;
    int32_t heap_capacity = 0;

    point_stack();
    ~point_stack();
    point_stack(const point_stack &other);
    point_stack(point_stack &&other) noexcept;
    point_stack &operator=(const point_stack &other);
    point_stack &operator=(point_stack &&other) noexcept;

    bool grow();
    bool append(int32_t x, int32_t y, int32_t tag, bool flag);
    // Index of the first point equal to (x, y); -1 when absent.
    int32_t find(int32_t x, int32_t y) const;
    int32_t capacity() const;
    void release();
};

struct interval {
    int32_t first;
    int32_t last;
    int32_t region;
    int32_t reserved;  // always 0
};

// A growable list of intervals along a scan line; no inline slots.
struct t_interval_set {
    interval *items = nullptr;
    int32_t count = 0;
    int32_t block_size = interval_set_block;
    int32_t blocks = 0;
    int32_t heap_capacity = 0;

    t_interval_set() = default;
    ~t_interval_set();
    t_interval_set(const t_interval_set &other);
    t_interval_set(t_interval_set &&other) noexcept;
    t_interval_set &operator=(const t_interval_set &other);
    t_interval_set &operator=(t_interval_set &&other) noexcept;

    // Stores {first, last, region, 0} at index count; false when no memory.
    bool append(int32_t first, int32_t last, int32_t region);
    void release();
};

// A flag array; contents are not cleared by construction.
struct array_bool {
    int32_t count = 0;
    bool *items;
    bool inline_slots[array_bool_inline];

    // n flags; a negative n or a failed allocation gives count 0.
    explicit array_bool(int32_t n = 0);
    ~array_bool();
    array_bool(const array_bool &other);
    array_bool(array_bool &&other) noexcept;
    array_bool &operator=(const array_bool &other);
    array_bool &operator=(array_bool &&other) noexcept;

    bool is_inline() const { return items == inline_slots; }
};

// A grey window copy: data is the inline store exactly when rows * cols <= 10,000.
struct AUTO_MATRIX {
    uint16_t *data = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;
    uint16_t inline_slots[auto_matrix_inline];

    AUTO_MATRIX() = default;
    ~AUTO_MATRIX();
    AUTO_MATRIX(const AUTO_MATRIX &other);
    AUTO_MATRIX(AUTO_MATRIX &&other) noexcept;
    AUTO_MATRIX &operator=(const AUTO_MATRIX &other);
    AUTO_MATRIX &operator=(AUTO_MATRIX &&other) noexcept;

    // window: x0, x1, y0, y1, inclusive; it may reach outside the source
    // (those positions take the nearest source pixel).  Returns data, or
    // null (rows = cols = 0) for a null or empty source, an inverted window
    // or a size that cannot be allocated.
    uint16_t *fill(const uint16_t *source, int32_t source_rows, int32_t source_cols, const int32_t window[4]);
    void release();
    bool is_inline() const { return data == inline_slots; }
};

// A scratch buffer for a character image; the caller keeps the dimensions
// of an inline request.
struct t_MATRIX {
    uint16_t inline_slots[t_matrix_inline];
    uint16_t *heap = nullptr;
    int32_t heap_rows = 0;
    int32_t heap_cols = 0;

    t_MATRIX() = default;
    ~t_MATRIX();
    t_MATRIX(const t_MATRIX &other);
    t_MATRIX(t_MATRIX &&other) noexcept;
    t_MATRIX &operator=(const t_MATRIX &other);
    t_MATRIX &operator=(t_MATRIX &&other) noexcept;

    // Room for rows * cols pixels (contents not kept); null for negative
    // sizes or a failed allocation.
    uint16_t *acquire(int32_t rows, int32_t cols);
    void release();
};

}  // namespace anpr
