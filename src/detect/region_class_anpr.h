// The blob classifier of localisation, plate reading and sign reading.
//
// Classifier
//   region_class_anpr            ten class codes from pixel count and box size
//   region_class_anpr::setup     limits from the labelled area and the settings
//   region_class_anpr::classify  the first rule that holds gives the class
//
// Settings
//   region_area_settings         Regions/MinCharArea, MaxCharArea,
//                                MinPlateArea, MaxPlateArea (-1 = unset)
//
// Notes
//   1. The area of setup is formed in 64 bits and clamped to the int32 range:
//      a 48,000 x 48,000 image would overflow a 32-bit product and turn the
//      default limits negative.
//   2. classify compares as unsigned numbers, as the rules were tuned on:
//      "h - min_char_area <= 8" then holds only for h in [min, min + 8].
//   3. Class 8 is never given here; the chain builder writes it into a large
//      region it takes into a chain, so that region is never a seed.
#pragma once

#include <cstdint>

#include "imgproc/labelling.h"

namespace anpr {

constexpr int32_t region_class_count = 10;
constexpr int32_t class_char_like = 0;
constexpr int32_t class_large = 1;
constexpr int32_t class_other = 3;
constexpr int32_t class_line = 5;
constexpr int32_t class_tiny = 6;
constexpr int32_t class_chained_large = 8;

constexpr int32_t default_min_char_area = 50;
constexpr int32_t default_max_char_area = 1500;
constexpr int32_t default_min_plate_area = 500;
constexpr int32_t default_max_plate_area = 15000;
constexpr int32_t small_image_min_char_area = 12;  // images of at most 1,000,000 px
constexpr int32_t large_image_min_char_area = 50;
constexpr int64_t large_image_area = 1000000;
constexpr int32_t default_plate_area_floor = 500;  // min_plate_area when unset

struct region_area_settings {
    int32_t min_char_area = -1;
    int32_t max_char_area = -1;
    int32_t min_plate_area = -1;
    int32_t max_plate_area = -1;
};

class region_class_anpr : public region_class {
public:
    int32_t min_char_area = default_min_char_area;
    int32_t max_char_area = default_max_char_area;
    int32_t min_plate_area = default_min_plate_area;
    int32_t max_plate_area = default_max_plate_area;
    int32_t expected_char_height = 0;
    bool enabled[region_class_count] = {};
    region_area_settings settings;

    explicit region_class_anpr(int32_t expected_height = 0, const region_area_settings &area = {})
        : expected_char_height(expected_height), settings(area) {}

    int32_t class_count() const override { return region_class_count; }
    void setup(int32_t width, int32_t height) override;
    int32_t classify(region_item &item) override;
    // The rules alone, without the enable flags.
    int32_t rule_class(const region_item &item) const;
};

}  // namespace anpr
