// Inline-slot containers: growth, copies and the small searches.
//
// Shared machinery
//   lane               one element array of a stack (inline slots or heap)
//   grow_lanes         the growth rule applied to every array of a stack
//   copy_lanes         deep copy of a stack's arrays
//
// Notes
//   1. A stack with several arrays (pairs, points with tags and flags) grows
//      all of them together: the new arrays are allocated first and the old
//      ones freed only when all succeeded, so a failure leaves it unchanged.
//   2. Element types are plain values, copied with memcpy.
//   3. Move constructors start from the empty state and move-assign, so a
//      type's move logic stands in one place (its move assignment).
#include "imgproc/inline_stacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace anpr {
namespace {

// Reaches one element array through a pointer to the owner's pointer field, so the helpers can
// repoint the owner's array in place.
struct lane {
    void **ptr;          // the owner's element pointer
    void *inline_slots;  // the owner's inline storage (null when none)
    size_t element_size;
};

// Only a pointer that is non-null and not the inline storage came from malloc and may be freed.
bool on_heap(const lane &l) {
    return *l.ptr != nullptr && *l.ptr != l.inline_slots;
}

// The growth rule; n_inline is the inline capacity.  False when memory failed.
bool grow_lanes(lane *lanes, int n_lanes, int32_t count, int32_t &block_size, int32_t &blocks,
                int32_t &heap_capacity, int32_t n_inline) {
    // Until the first heap growth, blocks is 0 and the inline slot count is the capacity. Growth
    // happens only when count has reached the capacity.
    const int64_t capacity = blocks > 0 ? heap_capacity : n_inline;
    if (count < capacity) return true;
    // A block size below 1 is raised to 1 and written back to the stack.
    if (block_size < 1) block_size = 1;
    // The block count is derived from count, not incremented: count 16 with block size 8 gives 3
    // blocks and 24 slots.
    const int64_t new_blocks = static_cast<int64_t>(count) / block_size + 1;
    const int64_t new_capacity = new_blocks * block_size;
    // A capacity that cannot be stored in the int32 fields is refused before any allocation.
    if (new_capacity > std::numeric_limits<int32_t>::max()) return false;
    // Holds up to four lanes; the stacks in this file use at most three.
    void *fresh[4] = {nullptr, nullptr, nullptr, nullptr};
    // Copies only elements that exist, never more than the old arrays hold.
    const int64_t keep = std::min<int64_t>(count, capacity);
    for (int i = 0; i < n_lanes; ++i) {
        const size_t bytes = static_cast<size_t>(new_capacity) * lanes[i].element_size;
        fresh[i] = std::malloc(bytes);
        // Only the fresh arrays are freed, and the stack's arrays are still the old ones.
        if (fresh[i] == nullptr) {
            for (int j = 0; j < i; ++j) std::free(fresh[j]);
            return false;
        }
        if (keep > 0) std::memcpy(fresh[i], *lanes[i].ptr, static_cast<size_t>(keep) * lanes[i].element_size);
    }
    // The old heap arrays are freed only after every lane has a new array; inline slots are only
    // repointed away from.
    for (int i = 0; i < n_lanes; ++i) {
        if (on_heap(lanes[i])) std::free(*lanes[i].ptr);
        *lanes[i].ptr = fresh[i];
    }
    blocks = static_cast<int32_t>(new_blocks);
    heap_capacity = static_cast<int32_t>(new_capacity);
    return true;
}

// Makes dst's arrays a deep copy of src's.  dst must hold no heap arrays.
// Throws std::bad_alloc when memory fails (a copy has no way to report it).
void copy_lanes(lane *dst, const lane *src, int n_lanes, int32_t count, int32_t src_blocks,
                int32_t src_capacity, int32_t n_inline) {
    // A heap source gives dst heap arrays of the same capacity; an inline source gives dst its own
    // inline slots.
    const int64_t capacity = src_blocks > 0 ? src_capacity : n_inline;
    const int64_t keep = std::max<int64_t>(0, std::min<int64_t>(count, capacity));
    for (int i = 0; i < n_lanes; ++i) {
        if (src_blocks > 0) {
            void *p = std::malloc(static_cast<size_t>(capacity) * src[i].element_size);
            // Earlier lanes are freed and pointed back at their inline slots before the throw, so
            // dst never points at freed memory.
            if (p == nullptr) {
                for (int j = 0; j < i; ++j) {
                    std::free(*dst[j].ptr);
                    *dst[j].ptr = dst[j].inline_slots;
                }
                throw std::bad_alloc();
            }
            *dst[i].ptr = p;
        } else {
            *dst[i].ptr = dst[i].inline_slots;
        }
        if (keep > 0) std::memcpy(*dst[i].ptr, *src[i].ptr, static_cast<size_t>(keep) * src[i].element_size);
    }
}

void free_lanes(lane *lanes, int n_lanes) {
    for (int i = 0; i < n_lanes; ++i) {
        if (on_heap(lanes[i])) std::free(*lanes[i].ptr);
        *lanes[i].ptr = lanes[i].inline_slots;
    }
}

// Moves src's heap arrays to dst (dst holds none), or copies the inline slots.
void move_lanes(lane *dst, lane *src, int n_lanes, int32_t count, int32_t n_inline) {
    // Heap arrays change owner, and the source falls back to its inline slots. Inline contents
    // live inside the source object, so they are copied, at most n_inline elements.
    for (int i = 0; i < n_lanes; ++i) {
        if (on_heap(src[i])) {
            *dst[i].ptr = *src[i].ptr;
            *src[i].ptr = src[i].inline_slots;
        } else {
            *dst[i].ptr = dst[i].inline_slots;
            const int32_t keep = std::max(0, std::min(count, n_inline));
            if (keep > 0) std::memcpy(dst[i].inline_slots, src[i].inline_slots, keep * src[i].element_size);
        }
    }
}

// The element arrays of each stack type.
int lanes_of(int_stack &s, lane *out) {
    // Each overload lists the arrays its stack grows together, with matching element sizes, for
    // the shared helpers.
    out[0] = {reinterpret_cast<void **>(&s.items), s.inline_slots, sizeof(int32_t)};
    return 1;
}
int lanes_of(float_stack &s, lane *out) {
    out[0] = {reinterpret_cast<void **>(&s.items), s.inline_slots, sizeof(float)};
    return 1;
}
int lanes_of(int_pair_stack &s, lane *out) {
    out[0] = {reinterpret_cast<void **>(&s.first), s.inline_first, sizeof(int32_t)};
    out[1] = {reinterpret_cast<void **>(&s.second), s.inline_second, sizeof(int32_t)};
    return 2;
}
int lanes_of(point_stack &s, lane *out) {
    out[0] = {reinterpret_cast<void **>(&s.points), s.inline_points, sizeof(int_point)};
    out[1] = {reinterpret_cast<void **>(&s.tags), s.inline_tags, sizeof(int32_t)};
    out[2] = {reinterpret_cast<void **>(&s.flags), s.inline_flags, sizeof(bool)};
    return 3;
}

template <class S>
void stack_copy(S &self, const S &other, int32_t n_inline) {
    lane d[4], s[4];
    const int n = lanes_of(self, d);
    // The const_cast only builds lane views: copy_lanes reads src and never writes it.
    lanes_of(const_cast<S &>(other), s);
    copy_lanes(d, s, n, other.count, other.blocks, other.heap_capacity, n_inline);
    self.count = other.count;
    self.block_size = other.block_size;
    self.blocks = other.blocks;
    // A source still on inline slots gives a copy with heap_capacity 0, matching its blocks of 0.
    self.heap_capacity = other.blocks > 0 ? other.heap_capacity : 0;
}

template <class S>
void stack_move(S &self, S &other, int32_t n_inline) {
    lane d[4], s[4];
    const int n = lanes_of(self, d);
    lanes_of(other, s);
    move_lanes(d, s, n, other.count, n_inline);
    self.count = other.count;
    self.block_size = other.block_size;
    self.blocks = other.blocks;
    self.heap_capacity = other.heap_capacity;
    // The source is left empty on its inline slots; its block_size is kept.
    other.count = 0;
    other.blocks = 0;
    other.heap_capacity = 0;
}

template <class S>
void stack_release(S &self) {
    lane d[4];
    const int n = lanes_of(self, d);
    free_lanes(d, n);
    self.count = 0;
    self.blocks = 0;
    self.heap_capacity = 0;
}

template <class S>
bool stack_grow(S &self, int32_t n_inline) {
    lane d[4];
    const int n = lanes_of(self, d);
    // A negative count is treated as 0 before the capacity test.
    if (self.count < 0) self.count = 0;
    return grow_lanes(d, n, self.count, self.block_size, self.blocks, self.heap_capacity, n_inline);
}

}  // namespace

// The copy and move constructors delegate to the default constructor, so every pointer starts at
// its inline slots, which copy_lanes needs. A copy assignment that throws leaves the target
// released and empty, since count was zeroed first.
#define ANPR_STACK_LIFECYCLE(S, N)               \
    S::~S() {                                    \
        release();                               \
    }                                            \
    S::S(const S &other) : S() {                 \
        stack_copy(*this, other, N);             \
    }                                            \
    S::S(S &&other) noexcept : S() {             \
        stack_move(*this, other, N);             \
    }                                            \
    S &S::operator=(const S &other) {            \
        if (this != &other) {                    \
            release();                           \
            stack_copy(*this, other, N);         \
        }                                        \
        return *this;                            \
    }                                            \
    S &S::operator=(S &&other) noexcept {        \
        if (this != &other) {                    \
            release();                           \
            stack_move(*this, other, N);         \
        }                                        \
        return *this;                            \
    }                                            \
    void S::release() {                          \
        stack_release(*this);                    \
    }                                            \
    bool S::grow() {                             \
        return stack_grow(*this, N);             \
    }                                            \
    int32_t S::capacity() const {                \
        return blocks > 0 ? heap_capacity : (N); \
    }

// ---------------------------------------------------------------- int_stack

int_stack::int_stack() : items(inline_slots) {}
ANPR_STACK_LIFECYCLE(int_stack, int_stack_inline)

bool int_stack::append(int32_t value) {
    // When growth fails nothing is written and the stack is unchanged.
    if (!grow()) return false;
    items[count++] = value;
    return true;
}

// With unique set, an equal value already present returns its index and nothing is added.
// Otherwise the result is the new index, or -1 when memory failed.
int32_t int_stack::push(int32_t value, bool unique) {
    if (unique) {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] == value) return i;
    }
    if (!append(value)) return -1;
    return count - 1;
}

// -------------------------------------------------------------- float_stack

float_stack::float_stack() : items(inline_slots) {}
ANPR_STACK_LIFECYCLE(float_stack, float_stack_inline)

bool float_stack::append(float value) {
    if (!grow()) return false;
    items[count++] = value;
    return true;
}

// Uses exact float equality, so a NaN is never found.
int32_t float_stack::find(float value) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == value) return i;
    return -1;
}

// ----------------------------------------------------------- int_pair_stack

int_pair_stack::int_pair_stack() : first(inline_first), second(inline_second) {}
ANPR_STACK_LIFECYCLE(int_pair_stack, int_pair_stack_inline)

bool int_pair_stack::append(int32_t a, int32_t b) {
    if (!grow()) return false;
    // Both arrays are written at the same index before count rises once, which keeps the pairs
    // aligned.
    first[count] = a;
    second[count] = b;
    ++count;
    return true;
}

// -------------------------------------------------------------- point_stack

point_stack::point_stack() : points(inline_points), tags(inline_tags), flags(inline_flags) {}
ANPR_STACK_LIFECYCLE(point_stack, point_stack_inline)

bool point_stack::append(int32_t x, int32_t y, int32_t tag, bool flag) {
    if (!grow()) return false;
    points[count] = int_point{x, y};
    tags[count] = tag;
    flags[count] = flag;
    ++count;
    return true;
}

// Returns the first point equal in both x and y, or -1.
int32_t point_stack::find(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < count; ++i)
        if (points[i].x == x && points[i].y == y) return i;
    return -1;
}

#undef ANPR_STACK_LIFECYCLE

// ----------------------------------------------------------- t_interval_set

t_interval_set::~t_interval_set() {
    release();
}

// Allocates exactly the source's heap capacity. A source without items gives an empty copy that
// keeps only its block_size.
t_interval_set::t_interval_set(const t_interval_set &other) : block_size(other.block_size) {
    if (other.items != nullptr && other.heap_capacity > 0) {
        const size_t cap = static_cast<size_t>(other.heap_capacity);
        items = static_cast<interval *>(std::malloc(cap * sizeof(interval)));
        if (items == nullptr) throw std::bad_alloc();
        if (other.count > 0)
            std::memcpy(items, other.items, static_cast<size_t>(other.count) * sizeof(interval));
        blocks = other.blocks;
        heap_capacity = other.heap_capacity;
        count = other.count;
    }
}

t_interval_set::t_interval_set(t_interval_set &&other) noexcept {
    *this = std::move(other);
}

// The copy is built before *this is touched, so a bad_alloc leaves *this unchanged.
t_interval_set &t_interval_set::operator=(const t_interval_set &other) {
    if (this != &other) {
        t_interval_set copy(other);
        *this = std::move(copy);
    }
    return *this;
}

t_interval_set &t_interval_set::operator=(t_interval_set &&other) noexcept {
    if (this != &other) {
        release();
        items = other.items;
        count = other.count;
        block_size = other.block_size;
        blocks = other.blocks;
        heap_capacity = other.heap_capacity;
        other.items = nullptr;
        other.count = 0;
        other.blocks = 0;
        other.heap_capacity = 0;
    }
    return *this;
}

// Grows one block at a time: block size 64 with 2 blocks grows to 192 entries.
bool t_interval_set::append(int32_t first, int32_t last, int32_t region) {
    if (block_size < 1) block_size = interval_set_block;
    if (count < 0) count = 0;
    if (items == nullptr || count >= heap_capacity) {
        const int64_t new_cap = (static_cast<int64_t>(blocks) + 1) * block_size;
        // Refuses a capacity too large for int32, or one that would not make room for the next
        // entry.
        if (new_cap > std::numeric_limits<int32_t>::max() || new_cap <= count) return false;
        // If realloc fails it keeps the old block, so items and count stay valid.
        void *p = std::realloc(items, static_cast<size_t>(new_cap) * sizeof(interval));
        if (p == nullptr) return false;
        items = static_cast<interval *>(p);
        ++blocks;
        heap_capacity = static_cast<int32_t>(new_cap);
    }
    // The fourth field of each new interval starts at 0.
    items[count++] = interval{first, last, region, 0};
    return true;
}

void t_interval_set::release() {
    std::free(items);
    items = nullptr;
    count = 0;
    blocks = 0;
    heap_capacity = 0;
}

// --------------------------------------------------------------- array_bool

array_bool::array_bool(int32_t n) : items(inline_slots) {
    // A size of zero or below gives an empty array on the inline slots.
    if (n <= 0) return;
    if (n > array_bool_inline) {
        items = static_cast<bool *>(std::malloc(static_cast<size_t>(n)));
        // A failed allocation falls back to the inline slots with count 0; count is how callers
        // tell success from failure.
        if (items == nullptr) {
            items = inline_slots;
            return;
        }
    }
    count = n;
}

array_bool::~array_bool() {
    if (items != inline_slots) std::free(items);
}

// The delegated constructor reports a failed allocation only through count, so a mismatch here
// becomes bad_alloc.
array_bool::array_bool(const array_bool &other) : array_bool(other.count) {
    if (count != other.count) throw std::bad_alloc();
    if (count > 0) std::memcpy(items, other.items, static_cast<size_t>(count));
}

array_bool::array_bool(array_bool &&other) noexcept : array_bool() {
    *this = std::move(other);
}

array_bool &array_bool::operator=(const array_bool &other) {
    if (this != &other) {
        array_bool copy(other);
        *this = std::move(copy);
    }
    return *this;
}

array_bool &array_bool::operator=(array_bool &&other) noexcept {
    if (this != &other) {
        if (items != inline_slots) std::free(items);
        items = inline_slots;
        count = other.count;
        // A heap array changes owner; inline bytes are copied because they live inside other.
        if (other.items != other.inline_slots) {
            items = other.items;
        } else if (count > 0) {
            std::memcpy(inline_slots, other.inline_slots, static_cast<size_t>(count));
        }
        other.items = other.inline_slots;
        other.count = 0;
    }
    return *this;
}

// -------------------------------------------------------------- AUTO_MATRIX

AUTO_MATRIX::~AUTO_MATRIX() {
    release();
}

AUTO_MATRIX::AUTO_MATRIX(const AUTO_MATRIX &other) {
    *this = other;
}

AUTO_MATRIX::AUTO_MATRIX(AUTO_MATRIX &&other) noexcept {
    *this = std::move(other);
}

AUTO_MATRIX &AUTO_MATRIX::operator=(const AUTO_MATRIX &other) {
    if (this != &other) {
        release();
        // Once released, a source without data leaves this matrix empty.
        if (other.data == nullptr) return *this;
        const size_t n = static_cast<size_t>(other.rows) * static_cast<size_t>(other.cols);
        // The storage kind follows the source, so inline contents are copied into this object's
        // own slots.
        if (other.is_inline()) {
            data = inline_slots;
        } else {
            data = static_cast<uint16_t *>(std::malloc(n * sizeof(uint16_t)));
            // Memory is released before the allocation, so a throw here leaves the matrix empty.
            if (data == nullptr) throw std::bad_alloc();
        }
        rows = other.rows;
        cols = other.cols;
        std::memcpy(data, other.data, n * sizeof(uint16_t));
    }
    return *this;
}

AUTO_MATRIX &AUTO_MATRIX::operator=(AUTO_MATRIX &&other) noexcept {
    if (this != &other) {
        release();
        rows = other.rows;
        cols = other.cols;
        if (other.data == nullptr) {
            rows = cols = 0;
        } else if (other.is_inline()) {
            data = inline_slots;
            std::memcpy(data, other.data, static_cast<size_t>(rows) * cols * sizeof(uint16_t));
        } else {
            data = other.data;
        }
        other.data = nullptr;
        other.rows = other.cols = 0;
    }
    return *this;
}

// window holds x0, x1, y0, y1, all inclusive. Returns data, or null with the matrix left empty.
uint16_t *AUTO_MATRIX::fill(const uint16_t *source, int32_t source_rows, int32_t source_cols,
                            const int32_t window[4]) {
    release();
    if (source == nullptr || window == nullptr || source_rows <= 0 || source_cols <= 0) return nullptr;
    const int32_t wx0 = window[0], wx1 = window[1], wy0 = window[2], wy1 = window[3];
    // The sizes are formed in 64 bits, so extreme windows cannot overflow before the range checks.
    const int64_t new_cols = static_cast<int64_t>(wx1) - wx0 + 1;
    const int64_t new_rows = static_cast<int64_t>(wy1) - wy0 + 1;
    if (new_cols <= 0 || new_rows <= 0 || new_cols > std::numeric_limits<int32_t>::max() ||
        new_rows > std::numeric_limits<int32_t>::max())
        return nullptr;
    const int64_t n = new_cols * new_rows;
    if (n > std::numeric_limits<int32_t>::max()) return nullptr;
    // Windows of up to auto_matrix_inline pixels use the inline slots and need no allocation.
    if (n <= auto_matrix_inline) {
        data = inline_slots;
    } else {
        data = static_cast<uint16_t *>(std::malloc(static_cast<size_t>(n) * sizeof(uint16_t)));
        if (data == nullptr) return nullptr;
    }
    rows = static_cast<int32_t>(new_rows);
    cols = static_cast<int32_t>(new_cols);
    for (int32_t r = 0; r < rows; ++r) {
        // The window may extend past the image: coordinates are clamped to the border. A window
        // starting at x = -2 reads column 0 for its first three columns.
        const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>(wy0) + r, 0, source_rows - 1);
        const uint16_t *src_row = source + sy * source_cols;
        uint16_t *out = data + static_cast<int64_t>(r) * cols;
        for (int32_t c = 0; c < cols; ++c) {
            const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>(wx0) + c, 0, source_cols - 1);
            out[c] = src_row[sx];
        }
    }
    return data;
}

void AUTO_MATRIX::release() {
    if (data != nullptr && data != inline_slots) std::free(data);
    data = nullptr;
    rows = cols = 0;
}

// ----------------------------------------------------------------- t_MATRIX

t_MATRIX::~t_MATRIX() {
    release();
}

// The whole inline block is copied, and the heap is copied only when present, with at least one
// element allocated.
t_MATRIX::t_MATRIX(const t_MATRIX &other) {
    std::memcpy(inline_slots, other.inline_slots, sizeof(inline_slots));
    if (other.heap != nullptr) {
        const size_t n = static_cast<size_t>(other.heap_rows) * static_cast<size_t>(other.heap_cols);
        heap = static_cast<uint16_t *>(std::malloc(std::max<size_t>(n, 1) * sizeof(uint16_t)));
        if (heap == nullptr) throw std::bad_alloc();
        std::memcpy(heap, other.heap, n * sizeof(uint16_t));
        heap_rows = other.heap_rows;
        heap_cols = other.heap_cols;
    }
}

t_MATRIX::t_MATRIX(t_MATRIX &&other) noexcept {
    *this = std::move(other);
}

t_MATRIX &t_MATRIX::operator=(const t_MATRIX &other) {
    if (this != &other) {
        t_MATRIX copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The inline slots are copied, as they cannot change owner; the heap pointer is taken and other is
// left without one.
t_MATRIX &t_MATRIX::operator=(t_MATRIX &&other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(inline_slots, other.inline_slots, sizeof(inline_slots));
        heap = other.heap;
        heap_rows = other.heap_rows;
        heap_cols = other.heap_cols;
        other.heap = nullptr;
        other.heap_rows = other.heap_cols = 0;
    }
    return *this;
}

// Returns storage for rows x cols values with no contents kept, or null for a negative size or
// failed memory.
uint16_t *t_MATRIX::acquire(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0) return nullptr;
    const int64_t n = static_cast<int64_t>(rows) * cols;
    // Small requests get the inline slots, and the heap and its recorded size are left untouched.
    if (n <= t_matrix_inline) return inline_slots;
    if (n > std::numeric_limits<int32_t>::max()) return nullptr;
    // The heap is reused when its recorded rows x cols covers the request; otherwise it is freed
    // and replaced without copying.
    if (heap == nullptr || static_cast<int64_t>(heap_rows) * heap_cols < n) {
        std::free(heap);
        heap = static_cast<uint16_t *>(std::malloc(static_cast<size_t>(n) * sizeof(uint16_t)));
        if (heap == nullptr) {
            heap_rows = heap_cols = 0;
            return nullptr;
        }
    }
    // The recorded size becomes the request, not the allocation. After 100 x 100 then 50 x 100, a
    // later 100 x 100 request allocates again.
    heap_rows = rows;
    heap_cols = cols;
    return heap;
}

void t_MATRIX::release() {
    std::free(heap);
    heap = nullptr;
    heap_rows = heap_cols = 0;
}

}  // namespace anpr
