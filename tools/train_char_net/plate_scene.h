// Synthetic street scenes with one plate, for harvesting through the
// reading road.
//
// Scene
//   plate_scene_maker         FreeType faces kept open for a run
//   plate_scene_maker::make   one scene: grey pixels, the text, the plate box
//   write_grey_jpeg           the scene as a JPEG file (what the road loads)
//
// Notes
//   1. The plate is drawn flat (plate_photo.h: light paper, dark frame, text
//      in one face, spaced into groups as plates space them), then mapped
//      into a cluttered scene with a random scale, rotation, shear and a
//      mild perspective, blurred, given sensor noise, and saved as a JPEG of
//      random quality: the degradations of a photograph, not of a binarised
//      glyph.
//   2. Everything is drawn from the scene's own generator, so a scene index
//      always gives the same picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sample_rng.h"

namespace train {

struct plate_scene {
    int w = 0, h = 0;
    std::vector<float> px;                 // grey 0..255, rows top first
    std::string text;                      // without spaces
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the plate's box in the scene
    std::string font;
};

class plate_scene_maker {
public:
    // Opens the given font files (missing ones are skipped).
    explicit plate_scene_maker(const std::vector<std::string> &font_paths);
    ~plate_scene_maker();
    plate_scene_maker(const plate_scene_maker &) = delete;
    plate_scene_maker &operator=(const plate_scene_maker &) = delete;
    int font_count() const;
    // False when no font is open or the text cannot be drawn.
    bool make(sample_rng &rng, plate_scene &out) const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

bool write_grey_jpeg(const plate_scene &s, const std::string &path, int quality);

}  // namespace train
