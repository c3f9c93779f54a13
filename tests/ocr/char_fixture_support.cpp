// Character fixtures drawn from text pictures.
#include "char_fixture_support.h"

#include <floatfann.h>

#include <algorithm>
#include <cmath>

namespace anpr {
namespace test {

// The picture's width is its longest row, and shorter rows are padded with paper. Pixels are
// stored row by row with that width as the stride. For example, {"##", "#"} gives a 2 x 2
// candidate whose pixel (1,1) is 255.
void load_picture(char_candidate &c, const picture &p, int32_t index, int32_t x, int32_t y) {
    const int32_t h = static_cast<int32_t>(p.size());
    int32_t w = 0;
    for (const std::string &row : p) w = std::max(w, static_cast<int32_t>(row.size()));
    c.reset();
    c.index = index;
    c.kind = kind_single;
    c.ink = 0;
    c.region.value = 0;
    c.region.x0 = 0;
    c.region.y0 = 0;
    c.region.x1 = w - 1;
    c.region.y1 = h - 1;
    c.image_box[0] = x;
    c.image_box[1] = x + w - 1;
    c.image_box[2] = y;
    c.image_box[3] = y + h - 1;
    c.size_from_box();
    // Only '#' becomes ink (0). Any other character, and any column past a row's end, becomes
    // paper (255).
    for (int32_t r = 0; r < h; ++r)
        for (int32_t k = 0; k < w; ++k)
            c.pixels[static_cast<size_t>(r) * w + k] =
                k < static_cast<int32_t>(p[r].size()) && p[r][k] == '#' ? 0 : 255;
}

// Walks the region box inclusively and asks the candidate which pixels are ink, so the output
// follows region.x0..x1 and y0..y1 rather than the stored size.
picture box_picture(const char_candidate &c) {
    picture out;
    for (int32_t y = c.region.y0; y <= c.region.y1; ++y) {
        std::string row;
        for (int32_t x = c.region.x0; x <= c.region.x1; ++x) row += c.is_ink(x, y) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

picture bar(int32_t h, int32_t w) {
    return picture(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '#'));
}

picture leaning_bar(int32_t h, int32_t stroke, int32_t shift) {
    picture p;
    for (int32_t y = 0; y < h; ++y) {
        std::string row(static_cast<size_t>(stroke + shift), '.');
        // Integer division puts the ink at `shift` for the top row and at 0 for the bottom row.
        // For example, h = 3 and shift = 2 give columns 2, 1, 0. The division needs h >= 2.
        const int32_t x = shift * (h - 1 - y) / (h - 1);
        for (int32_t k = 0; k < stroke; ++k) row[x + k] = '#';
        p.push_back(row);
    }
    return p;
}

// Only '#' cells are written, and cells outside the crop are dropped, so several pictures can be
// overlaid on one crop.
void crop_image::draw(const picture &p, int32_t x, int32_t y) {
    for (int32_t r = 0; r < static_cast<int32_t>(p.size()); ++r)
        for (int32_t k = 0; k < static_cast<int32_t>(p[r].size()); ++k)
            if (p[r][k] == '#' && y + r >= 0 && y + r < rows && x + k >= 0 && x + k < cols)
                px[static_cast<size_t>(y + r) * cols + x + k] = 0;
}

// The rectangle is inclusive and is not clipped, so the caller must keep it inside the crop.
void crop_image::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) px[static_cast<size_t>(y) * cols + x] = 0;
}

region_item region_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index) {
    region_item r;
    r.x0 = x0;
    r.y0 = y0;
    r.x1 = x1;
    r.y1 = y1;
    r.index = index;
    r.class_code = 0;
    r.aspect_percent = 50;
    // The pixel count is the full box area. For example, 10..19 by 10..39 gives 300.
    r.pixel_count = (x1 - x0 + 1) * (y1 - y0 + 1);
    return r;
}

namespace {

class keep_ink : public region_class {
public:
    explicit keep_ink(int32_t min_pixels) : min_pixels_(min_pixels) {}
    int32_t class_count() const override { return 1; }
    // The single class 0 keeps a component; anything smaller than min_pixels is refused with -1.
    int32_t classify(region_item &item) override { return item.pixel_count >= min_pixels_ ? 0 : -1; }

private:
    int32_t min_pixels_;
};

}  // namespace

void label_crop(const crop_image &crop, label_map &map, int32_t min_pixels) {
    map.set_rectangle(0, 0, crop.cols - 1, crop.rows - 1);
    // Labels components whose pixel value is 0, which is the ink in these crops.
    map.wanted = 0;
    keep_ink classifier(min_pixels);
    label_components(crop.px.data(), crop.rows, crop.cols, &map, false, &classifier);
}

void char_regions(const label_map &map, region_subset &out) {
    out.reset();
    for (int32_t k = 0; k < map.region_count; ++k) {
        region_item item = map.regions[k];
        // The index records the region's position in the map before the left-to-right sort
        // reorders the subset.
        item.index = k;
        item.class_code = 0;
        item.aspect_percent = 50;
        out.append(item);
    }
    out.sort_by_left();
}

struct fann *network_with_outputs(const float *outputs) {
    // Every output neuron's bias connection is its 33rd. With every other weight 0, each output is
    // tanh(0.6 × bias), so the bias is atanh(out)/0.6. For example, 0.9 gives about 2.45. Each
    // output must lie strictly between -1 and 1.
    struct fann *ann = fann_create_standard(4, 242, 32, 32, 32);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID_SYMMETRIC);
    fann_set_activation_function_output(ann, FANN_SIGMOID_SYMMETRIC);
    fann_set_activation_steepness_hidden(ann, 0.6f);
    fann_set_activation_steepness_output(ann, 0.6f);
    std::fill(ann->weights, ann->weights + ann->total_connections, 0.0f);
    // Skips the 32 × 243 connections of the first hidden layer and the 32 × 33 of the second, 8832
    // in all.
    const unsigned first_output_connection = 32 * 243 + 32 * 33;
    for (int k = 0; k < 32; ++k)
        ann->weights[first_output_connection + k * 33 + 32] = std::atanh(outputs[k]) / 0.6f;
    return ann;
}

}  // namespace test
}  // namespace anpr
