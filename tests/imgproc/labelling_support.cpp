// The plain labelling the fast labeller is compared with.
#include "imgproc/labelling_support.h"

#include <algorithm>
#include <utility>

namespace anpr {
namespace {

// A region may start only at a value this admits: label_wanted_any admits every value,
// label_wanted_ink_or_paper admits only 0 and 255, and any other w admits exactly that value, so w
// = 0 admits only ink.
bool wanted(int32_t w, uint16_t v) {
    if (w == label_wanted_any) return true;
    if (w == label_wanted_ink_or_paper) return v == 0 || v == 255;
    return v == w;
}

}  // namespace

reference_labelling reference_label(const std::vector<uint16_t> &pixels, int image_cols, const int rect[4],
                                    int32_t wanted_values, bool column_order, bool reset_rejected,
                                    region_class &cls) {
    const int x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const int cols = x1 - x0 + 1;
    reference_labelling r;
    r.cells.assign(static_cast<size_t>(cols) * (y1 - y0 + 1), 0);
    auto cell = [&](int y, int x) -> int32_t & {
        return r.cells[static_cast<size_t>(y - y0) * cols + (x - x0)];
    };
    auto value = [&](int y, int x) { return pixels[static_cast<size_t>(y) * image_cols + x]; };
    int32_t next = 1;
    auto start = [&](int y, int x) {
        const uint16_t v = value(y, x);
        // Nonzero cells were already filled, including cells reset to label_rejected_cell, so each
        // cell starts at most one region.
        if (cell(y, x) != 0 || !wanted(wanted_values, v)) return;
        region_item it;
        it.value = v;
        it.label = next;
        it.x0 = it.x1 = x, it.y0 = it.y1 = y;
        it.topmost = it.bottommost = it.leftmost = it.rightmost = int_point{x, y};
        it.pixel_count = 1;
        // Cells are labelled when pushed, not when popped, so no cell enters the stack twice and
        // the extreme points follow push order.
        cell(y, x) = next;
        std::vector<std::pair<int, int>> stack = {{y, x}};
        while (!stack.empty()) {
            const auto [py, px] = stack.back();
            stack.pop_back();
            for (int ny = std::max(py - 1, y0); ny <= std::min(py + 1, y1); ++ny)
                for (int nx = std::max(px - 1, x0); nx <= std::min(px + 1, x1); ++nx) {
                    // Joining needs the exact start value; the wanted rule only decides where a
                    // region may start.
                    if (value(ny, nx) != v || cell(ny, nx) != 0) continue;
                    cell(ny, nx) = next;
                    stack.push_back({ny, nx});
                    it.x0 = std::min(it.x0, nx), it.x1 = std::max(it.x1, nx);
                    it.y0 = std::min(it.y0, ny), it.y1 = std::max(it.y1, ny);
                    ++it.pixel_count;
                    // Strict comparisons keep the first cell pushed at each extreme, so ties are
                    // settled by the visiting order that the fast labeller must match.
                    if (ny < it.topmost.y) it.topmost = {nx, ny};
                    if (ny > it.bottommost.y) it.bottommost = {nx, ny};
                    if (nx < it.leftmost.x) it.leftmost = {nx, ny};
                    if (nx > it.rightmost.x) it.rightmost = {nx, ny};
                }
        }
        const int32_t code = cls.classify(it);
        if (code >= 0) {
            it.class_code = code;
            it.index = static_cast<int32_t>(r.regions.size());
            r.regions.push_back(it);
            ++next;
        } else if (reset_rejected) {
            for (auto &c : r.cells)
                if (c == next) c = label_rejected_cell;
        } else {
            ++next;
        }
    };
    if (column_order) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) start(y, x);
    } else {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) start(y, x);
    }
    return r;
}

}  // namespace anpr
