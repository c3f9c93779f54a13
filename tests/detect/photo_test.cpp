// Localisation on a few real photos of the shared data folder: the labelled
// plate must be covered by a candidate (intersection over union >= 0.5).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anpr_dib.h"
#include "detect/plate_extractor.h"

namespace {

// A labelled plate box: x and y are its top-left pixel and w and h its size, so its last column is
// x + w - 1 and its last row y + h - 1.
struct labelled_photo {
    std::string file;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// ANPR_SHARED_DATA is a macro holding the data root; every photo and the label file are read from
// its photos/eu subfolder.
std::string photo_dir() {
    return std::string(ANPR_SHARED_DATA) + "/photos/eu";
}

// Scans labels.csv line by line and takes the first row whose first field equals file; fields 2 to
// 5 become x, y, w and h. A missing file or no matching row returns false and leaves out
// untouched. A short row leaves its trailing fields empty, which atoi turns into 0.
bool find_label(const std::string &file, labelled_photo &out) {
    std::ifstream in(photo_dir() + "/labels.csv");
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string f[6];
        for (auto &s : f) std::getline(ss, s, ',');
        if (f[0] != file) continue;
        out = {f[0], std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str()),
               std::atoi(f[5].c_str())};
        return true;
    }
    return false;
}

// The engine's grey image: 0.2989 R + 0.587 G + 0.114 B, truncated.
bool load_grey(const std::string &path, std::vector<uint16_t> &grey, int32_t &width, int32_t &height) {
    TDIB dib;
    // Any exception from loading is reported as an unreadable photo.
    try {
        dib.LoadFromFile(path);
    } catch (...) {
        return false;
    }
    width = static_cast<int32_t>(dib.GetWidth());
    height = static_cast<int32_t>(dib.GetHeight());
    // Row-major, one value per pixel, at index y * width + x.
    grey.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint16_t g;
            // Only 8-bit and 24-bit images are handled; any other depth returns false at the first
            // pixel, leaving grey all zeros.
            if (dib.GetBitCount() == 8) {
                g = static_cast<uint16_t>(dib.GetPixelValue8Bit(x, y));
            } else if (dib.GetBitCount() == 24) {
                const uint32_t v = dib.GetPixelValue24Bit(x, y);  // R | G << 8 | B << 16
                // The cast truncates: a white pixel gives 0.2989 * 255 + 0.587 * 255 + 0.114 * 255
                // = 254.97, stored as 254.
                g = static_cast<uint16_t>(0.2989 * (v & 0xFF) + 0.587 * ((v >> 8) & 0xFF) +
                                          0.114 * (v >> 16));
            } else {
                return false;
            }
            grey[static_cast<size_t>(y) * width + x] = g;
        }
    }
    return true;
}

// Both boxes are inclusive: the candidate spans x_min..x_max, the label x..x + w - 1. For a
// candidate over columns 10..19 and a label at x 15 with w 10, the overlap width is min(19, 24) -
// max(10, 15) + 1 = 5.
double iou(const anpr::region_subset &s, const labelled_photo &p) {
    const int32_t ix = std::min(s.x_max, p.x + p.w - 1) - std::max(s.x_min, p.x) + 1;
    const int32_t iy = std::min(s.y_max, p.y + p.h - 1) - std::max(s.y_min, p.y) + 1;
    // Disjoint or merely touching boxes give a width or height of 0 or less, so no overlap.
    if (ix <= 0 || iy <= 0) return 0.0;
    const double inter = double(ix) * iy;
    const double a = double(s.x_max - s.x_min + 1) * (s.y_max - s.y_min + 1);
    // The union is both areas minus the shared part, so the result lies between 0 and 1.
    return inter / (a + double(p.w) * p.h - inter);
}

TEST(Photos, LabelledPlateIsACandidate) {
    // Without the shared data the test is skipped rather than failed.
    if (access((photo_dir() + "/labels.csv").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared data folder";
    for (const char *file : {"test_002.jpg", "test_004.jpg", "test_005.jpg", "eu5.jpg"}) {
        labelled_photo label;
        // A missing label or an unreadable photo stops the whole test, not just this photo.
        ASSERT_TRUE(find_label(file, label)) << file;
        std::vector<uint16_t> grey;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(load_grey(photo_dir() + "/" + file, grey, width, height)) << file;
        std::vector<uint16_t> work(grey.size());
        anpr::region_subset_set out;
        ASSERT_EQ(anpr::extract_plates_hcsr(out, work.data(), grey.data(), height, width, width, height,
                                            anpr::builtin_char_count_table(), anpr::localisation_settings{}),
                  anpr::localisation_ok);
        double best = 0.0;
        // The best overlap over all candidates; with no candidates it stays 0 and the next check
        // fails.
        for (int32_t k = 0; k < out.count; ++k) best = std::max(best, iou(out.subsets[k], label));
        EXPECT_GE(best, 0.5) << file << ": " << out.count << " candidates";
        // Caps the candidate list as well, so covering the plate with many boxes is not enough to
        // pass.
        EXPECT_LE(out.count, 8) << file;
    }
}

}  // namespace
