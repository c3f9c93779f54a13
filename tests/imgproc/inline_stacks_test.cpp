// Inline-slot containers: growth points, index stability, copies that
// outlive their source, and the window copy at the image edge.
#include "imgproc/inline_stacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace anpr {
namespace {

// Appends n elements to a stack, checks that every index still holds its
// element, and returns the capacity reached.
template <class Stack, class Append, class Check>
int32_t fill_and_check(Stack &s, int n, Append append, Check check) {
    // Every append must report success before any index is checked, so a growth that loses or
    // moves elements is caught by the second loop.
    for (int i = 0; i < n; ++i) EXPECT_TRUE(append(s, i));
    for (int i = 0; i < n; ++i)
        if (!check(s, i)) {
            ADD_FAILURE() << "index " << i << " changed";
            break;
        }
    return s.capacity();
}

// Push without the unique flag returns the new element's index, so each push must give back i.
int32_t int_stack_capacity(int n) {
    int_stack s;
    s.block_size = int_stack_block;
    return fill_and_check(
        s, n, [](int_stack &st, int i) { return st.push(i * 3, false) == i; },
        [](int_stack &st, int i) { return st.items[i] == i * 3; });
}

int32_t float_stack_capacity(int n) {
    float_stack s;
    s.block_size = float_stack_block;
    return fill_and_check(
        s, n, [](float_stack &st, int i) { return st.append(i * 0.5f); },
        [](float_stack &st, int i) { return st.items[i] == i * 0.5f; });
}

int32_t point_stack_capacity(int n) {
    point_stack s;  // keeps the default block of 50
    return fill_and_check(
        s, n, [](point_stack &st, int i) { return st.append(i, -i, i * 2, i % 2 == 0); },
        [](point_stack &st, int i) {
            return st.points[i] == int_point{i, -i} && st.tags[i] == i * 2 && st.flags[i] == (i % 2 == 0);
        });
}

// In these cases the int stack holds 100 values inline and then adds 100 per block. The point
// stack holds 100 inline and adds its 50-point block. The float stack holds 200 inline and reaches
// 400 at the 201st value.
TEST(InlineStacks, GrowthPointsFollowTheBlockRule) {
    const struct {
        const char *what;
        int32_t (*stack_capacity)(int);
        int pushes, capacity_after;
    } cases[] = {
        {"int stack stays inline at 100", int_stack_capacity, 100, 100},
        {"int stack 101st value: 200", int_stack_capacity, 101, 200},
        {"int stack 201st value: 300", int_stack_capacity, 201, 300},
        {"point stack 101st point: 150", point_stack_capacity, 101, 150},
        {"point stack 151st point: 200", point_stack_capacity, 151, 200},
        {"float stack 200 inline", float_stack_capacity, 200, 200},
        {"float stack 201st value: 400", float_stack_capacity, 201, 400},
    };
    for (const auto &c : cases) EXPECT_EQ(c.stack_capacity(c.pushes), c.capacity_after) << c.what;
    int_stack s;
    for (int i = 0; i < 100; ++i) s.append(i);
    // A default int stack keeps 100 values in its inline slots; the 101st value moves items to the
    // heap.
    EXPECT_EQ(s.items, s.inline_slots);
    s.append(100);
    EXPECT_NE(s.items, s.inline_slots);
}

TEST(InlineStacks, PairStackMovesBothArraysTogether) {
    int_pair_stack s;
    s.block_size = int_stack_block;
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(s.append(i, 1000 + i));
    EXPECT_EQ(s.capacity(), 300);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(s.first[i], i);
        ASSERT_EQ(s.second[i], 1000 + i);
    }
    // Emptied by its owner, it stays on the heap.
    s.count = 0;
    ASSERT_TRUE(s.append(7, 8));
    EXPECT_NE(s.first, s.inline_first);
}

TEST(InlineStacks, UniquePushAndExactFinds) {
    int_stack s;
    for (int i = 0; i < 10; ++i) s.push(i + 100, false);
    // With the unique flag, an existing value returns its index, 7, and adds nothing; without the
    // flag, the duplicate is appended at index 10.
    EXPECT_EQ(s.push(107, true), 7);
    EXPECT_EQ(s.count, 10);
    EXPECT_EQ(s.push(107, false), 10);
    EXPECT_EQ(s.count, 11);

    float_stack f;
    point_stack p;
    EXPECT_EQ(f.find(0.5f), -1);
    EXPECT_EQ(p.find(0, 0), -1);
    f.append(0.50001f);
    f.append(0.5f);
    // Float finds are exact: 0.50001 does not match 0.5, so index 1 is returned. A point find
    // compares only x and y and returns the first match, index 1, although index 2 holds the same
    // point.
    EXPECT_EQ(f.find(0.5f), 1);
    p.append(3, 4, 0, false);
    p.append(4, 3, 0, false);
    p.append(4, 3, 1, true);
    EXPECT_EQ(p.find(4, 3), 1);
    EXPECT_EQ(p.find(3, 3), -1);
}

TEST(InlineStacks, BlockSizeChangedOnTheHeapDoesNotOverrun) {
    int_stack s;
    s.block_size = 100;
    for (int i = 0; i < 150; ++i) s.append(i);  // heap of 200
    s.block_size = 1000;                        // would claim 2,000 slots
    for (int i = 150; i < 450; ++i) ASSERT_TRUE(s.append(i));
    for (int i = 0; i < 450; ++i) ASSERT_EQ(s.items[i], i);
}

// Copies and moves must not point into the object they came from: ASan
// reports a use after scope if they do.
TEST(InlineStacks, CopiesAndMovesOutliveTheirSource) {
    // With 5 elements the stacks stay in their inline slots, and with 120 the point and int stacks
    // are on the heap, so both kinds of storage are copied and moved.
    for (int n : {5, 120}) {
        std::unique_ptr<point_stack> copy, moved;
        std::unique_ptr<int_stack> icopy;
        std::unique_ptr<int_pair_stack> pcopy;
        std::unique_ptr<float_stack> fmoved;
        {
            point_stack p;
            int_stack is;
            int_pair_stack ps;
            float_stack fs;
            for (int i = 0; i < n; ++i) {
                p.append(i, i + 1, i + 2, true);
                is.append(i);
                ps.append(i, -i);
                fs.append(i * 0.5f);
            }
            copy = std::make_unique<point_stack>(p);
            icopy = std::make_unique<int_stack>();
            *icopy = is;
            pcopy = std::make_unique<int_pair_stack>(ps);
            fmoved = std::make_unique<float_stack>(std::move(fs));
            moved = std::make_unique<point_stack>();
            *moved = std::move(p);
            EXPECT_EQ(p.count, 0);
        }
        ASSERT_EQ(copy->count, n);
        ASSERT_EQ(moved->count, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(copy->points[i], (int_point{i, i + 1}));
            EXPECT_EQ(copy->tags[i], i + 2);
            EXPECT_EQ(moved->points[i], (int_point{i, i + 1}));
            EXPECT_EQ(icopy->items[i], i);
            EXPECT_EQ(pcopy->second[i], -i);
            EXPECT_EQ(fmoved->items[i], i * 0.5f);
        }
        // A copy of 5 points uses its own inline slots, and a copy of 120 uses its own heap block.
        EXPECT_EQ(copy->points == copy->inline_points, n <= 100);
        copy->append(1, 1, 1, false);  // the copy still grows on its own
        EXPECT_EQ(copy->count, n + 1);
    }
}

TEST(InlineStacks, IntervalSetGrowsByBlocksAndCopiesDeeply) {
    t_interval_set s;
    EXPECT_EQ(s.items, nullptr);
    ASSERT_TRUE(s.append(1, 2, 3));
    // The set starts without storage: the first append allocates a 50-item block, and the 51st
    // item adds a second block, for 100 in all.
    EXPECT_EQ(s.heap_capacity, 50);
    for (int i = 1; i < 51; ++i) ASSERT_TRUE(s.append(i, i + 1, i + 2));
    EXPECT_EQ(s.heap_capacity, 100);
    EXPECT_EQ(s.blocks, 2);
    EXPECT_EQ(s.items[50].first, 50);
    EXPECT_EQ(s.items[50].reserved, 0);
    t_interval_set copy(s);
    s.release();
    EXPECT_EQ(copy.count, 51);
    EXPECT_EQ(copy.items[0].region, 3);
}

TEST(InlineStacks, ArrayBoolInlineUpToFifty) {
    array_bool a(50), b(51), bad(-4);
    EXPECT_TRUE(a.is_inline());
    EXPECT_FALSE(b.is_inline());
    // Up to 50 flags are inline, 51 go to the heap, and a negative count gives an empty array;
    // copy and move then keep all 51 flags.
    EXPECT_EQ(bad.count, 0);
    for (int i = 0; i < 51; ++i) b.items[i] = i % 3 == 0;
    array_bool c(b);
    array_bool d(std::move(c));
    EXPECT_EQ(d.count, 51);
    for (int i = 0; i < 51; ++i) ASSERT_EQ(d.items[i], i % 3 == 0);
}

TEST(InlineStacks, AutoMatrixStoreAndEdgeReplication) {
    std::vector<uint16_t> src(200 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) src[y * 200 + x] = static_cast<uint16_t>((x + 3 * y) % 256);
    auto m = std::make_unique<AUTO_MATRIX>();
    // Windows are x0, x1, y0, y1, all inclusive: 100 by 100 cells fit inline, but 101 rows do not.
    const int32_t w100[4] = {0, 99, 0, 99};
    ASSERT_NE(m->fill(src.data(), 200, 200, w100), nullptr);
    EXPECT_TRUE(m->is_inline());
    const int32_t w101[4] = {0, 99, 0, 100};
    ASSERT_NE(m->fill(src.data(), 200, 200, w101), nullptr);
    EXPECT_FALSE(m->is_inline());

    // A window reaching past the left and bottom edges takes the nearest pixel.
    const int32_t edge[4] = {-3, 2, 197, 201};
    ASSERT_NE(m->fill(src.data(), 200, 200, edge), nullptr);
    ASSERT_EQ(m->rows, 5);
    ASSERT_EQ(m->cols, 6);
    // The window covers x -3..2 and y 197..201, which is 6 columns by 5 rows. Cells 0 to 3 of the
    // first row all take column 0 and cell 5 takes column 2. The last row, y 201, takes row 199.
    EXPECT_EQ(m->data[0], src[197 * 200 + 0]);
    EXPECT_EQ(m->data[3], src[197 * 200 + 0]);
    EXPECT_EQ(m->data[5], src[197 * 200 + 2]);
    EXPECT_EQ(m->data[4 * 6 + 5], src[199 * 200 + 2]);

    AUTO_MATRIX copy(*m);
    m.reset();
    EXPECT_EQ(copy.data[5], src[197 * 200 + 2]);
    // The copy is made after the 30-cell edge fill, so it is inline and keeps its data after the
    // source is destroyed.
    EXPECT_TRUE(copy.is_inline());

    const int32_t inverted[4] = {5, 4, 0, 0};
    EXPECT_EQ(copy.fill(src.data(), 200, 200, inverted), nullptr);
    EXPECT_EQ(copy.rows, 0);
    EXPECT_EQ(copy.fill(nullptr, 200, 200, w100), nullptr);
}

TEST(InlineStacks, TMatrixReusesItsHeapBlock) {
    t_MATRIX m;
    // 40 by 50 = 2000 cells fit inline and leave the heap unset, while 41 by 50 = 2050 needs a
    // heap block whose last cell is 2049.
    EXPECT_EQ(m.acquire(40, 50), m.inline_slots);
    EXPECT_EQ(m.heap, nullptr);
    uint16_t *block = m.acquire(41, 50);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, m.inline_slots);
    block[2049] = 7;
    // 50 by 41 is the same 2050 cells, so the block is reused and its row and column fields take
    // the new shape.
    EXPECT_EQ(m.acquire(50, 41), block);
    EXPECT_EQ(m.heap_rows, 50);
    EXPECT_EQ(m.heap_cols, 41);
    EXPECT_EQ(m.acquire(40, 50), m.inline_slots);
    EXPECT_EQ(m.heap_rows, 50);  // an inline request leaves the heap fields
    // 60 by 40 = 2400 cells outgrow the block, so a larger one is taken; the copy later gets its
    // own block holding the same cells.
    uint16_t *bigger = m.acquire(60, 40);
    ASSERT_NE(bigger, nullptr);
    bigger[2399] = 1;
    EXPECT_EQ(m.acquire(-1, 5), nullptr);
    t_MATRIX copy(m);
    EXPECT_NE(copy.heap, m.heap);
    EXPECT_EQ(copy.heap[2399], 1);
}

}  // namespace
}  // namespace anpr
