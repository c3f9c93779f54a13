// The reader the tool uses: the library's public C interface.
//
// Operations
//   api_reader            opens one library handle for the whole run
//   api_reader::read      ANPR_LoadImage, ANPR_Recognize, the plate getters,
//                         ANPR_FreeImage, timed
//   api_reader::draw_overlay   one recognition with the settings' drawing on
//   api_reader::add_schema     ANPR_SetParameter with the layout's JSON text
//   api_reader::last_signs     the round signs of the last read
//
// Notes
//   1. One handle serves every photo, as a client that reads a stream of
//      pictures would use it; the handle is released by the destructor.
//   2. Load time covers ANPR_LoadImage; recognition time covers
//      ANPR_Recognize and reading its plates back, which is what a client
//      waits for once the picture is in memory.
//   3. The localisation's candidate boxes are not part of the C interface;
//      the reader asks the statically linked engine for them after each
//      recognition (api/inspect.h).  They are read outside the timed span:
//      a client never pays for them.
//   4. The library writes its overlay as <DrawPath>/dalvesta.bmp on every
//      recognition while DrawPath is set.  draw_overlay points DrawPath at a
//      private temporary folder for one recognition, restores the three
//      drawing settings, and moves the file to where the caller wants it.
//   5. No export returns the round signs: after each recognition the reader
//      copies them from the handle's session (the engine is linked in), as
//      it does the candidates, outside the timed span.
#pragma once

#include <string>

#include "plate_reader.h"
#include "sign_evaluation.h"

namespace anpr::eval {

class api_reader : public plate_reader, public sign_source {
public:
    api_reader();
    ~api_reader() override;
    api_reader(const api_reader &) = delete;
    api_reader &operator=(const api_reader &) = delete;

    // The code ANPR_Init returned; reads fail while it is not 0.
    int init_code() const { return init_code_; }

    photo_read read(const std::string &path) override;
    bool draw_overlay(const std::string &path, const std::string &overlay_path) override;
    int add_schema(const std::string &json_text) override;
    // The round signs of the last read (note 5).
    std::vector<read_sign> last_signs() const override { return signs_; }

private:
    void *handle_ = nullptr;
    int init_code_ = 0;
    std::string draw_dir_;  // made on the first overlay, removed with the reader
    std::vector<read_sign> signs_;
};

}  // namespace anpr::eval
