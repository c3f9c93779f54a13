// Test helpers for RGB buffers: a buffer with guard bytes on both sides, so
// that a write outside it shows in any build, and readable pixel sets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace anpr_test {

constexpr uint8_t guard_byte = 0xA5;
constexpr size_t guard_bytes = 256;

class rgb_buffer {
public:
    rgb_buffer(int rows, int columns, int fill = 0)
        : rows_(rows), columns_(columns), bytes_(guard_bytes * 2 + size_t(rows) * columns * 3, guard_byte) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) set(x, y, fill);
    }
    uint8_t *data() { return bytes_.data() + guard_bytes; }
    const uint8_t *data() const { return bytes_.data() + guard_bytes; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    int at(int x, int y) const {
        const uint8_t *p = data() + (size_t(y) * columns_ + x) * 3;
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    void set(int x, int y, int colour) {
        uint8_t *p = data() + (size_t(y) * columns_ + x) * 3;
        p[0] = colour & 0xFF;
        p[1] = (colour >> 8) & 0xFF;
        p[2] = (colour >> 16) & 0xFF;
    }
    bool guards_intact() const {
        for (size_t i = 0; i < guard_bytes; ++i)
            if (bytes_[i] != guard_byte || bytes_[bytes_.size() - 1 - i] != guard_byte) return false;
        return true;
    }
    // Pixels holding the colour, as (x, y).
    std::set<std::pair<int, int>> pixels_of(int colour) const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < columns_; ++x)
                if (at(x, y) == colour) s.insert({x, y});
        return s;
    }
    size_t count_of(int colour) const {
        size_t n = 0;
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < columns_; ++x) n += at(x, y) == colour;
        return n;
    }
    // Bounding box (x0, x1, y0, y1) of the pixels not equal to `background`;
    // -1s when there are none.
    std::vector<int> ink_box(int background) const {
        std::vector<int> b = {-1, -1, -1, -1};
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < columns_; ++x) {
                if (at(x, y) == background) continue;
                if (b[0] < 0 || x < b[0]) b[0] = x;
                if (x > b[1]) b[1] = x;
                if (b[2] < 0) b[2] = y;
                b[3] = y;
            }
        return b;
    }
    bool same_pixels(const rgb_buffer &o) const {
        return rows_ == o.rows_ && columns_ == o.columns_ &&
               std::equal(data(), data() + size_t(rows_) * columns_ * 3, o.data());
    }

private:
    int rows_, columns_;
    std::vector<uint8_t> bytes_;
};

// The pixels of the union of inclusive rectangles (x0, x1, y0, y1).
inline std::set<std::pair<int, int>> rect_pixels(const std::vector<std::vector<int>> &rects) {
    std::set<std::pair<int, int>> s;
    for (const auto &r : rects)
        for (int y = r[2]; y <= r[3]; ++y)
            for (int x = r[0]; x <= r[1]; ++x) s.insert({x, y});
    return s;
}

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
inline uint32_t le16(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// A fresh scratch directory under the system's temporary folder.
std::string scratch_dir();

}  // namespace anpr_test
