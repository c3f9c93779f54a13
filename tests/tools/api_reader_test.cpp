// Tests of anpr-eval's reader through the library: files that do not load,
// layouts added through the API, the two-line folder, and an overlay drawn
// with the settings restored afterwards.

#include "api_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/config_load.h"
#include "config/settings.h"
#include "evaluation.h"

namespace {

using namespace anpr::eval;
namespace fs = std::filesystem;

// A path that does not exist and a text file given a .jpg name must both come back as load_failed,
// with a negative code, no plates and candidates unknown, rather than ending the test. The junk
// file's name carries the process id, so two test processes at once do not share it.
TEST(ApiReader, FilesThatDoNotLoadAreReportedNotFatal) {
    api_reader reader;
    ASSERT_EQ(reader.init_code(), 0);
    const fs::path junk = fs::temp_directory_path() / ("anpr_eval_junk_" + std::to_string(getpid()) + ".jpg");
    std::ofstream(junk) << "not a picture at all";
    for (const std::string &path : {std::string("/nonexistent/anpr/eu1.jpg"), junk.string()}) {
        photo_read r = reader.read(path);
        EXPECT_EQ(r.status, read_status::load_failed) << path;
        EXPECT_LT(r.code, 0) << path;
        EXPECT_TRUE(r.plates.empty()) << path;
        EXPECT_FALSE(r.candidates_known) << path;
    }
    fs::remove(junk);
}

TEST(ApiReader, AddsLayoutsThroughTheLibrary) {
    api_reader reader;
    // The layout count is read before the calls, so the test can check that an accepted layout
    // adds exactly one and that truncated JSON, refused with -8, adds none.
    const int before = anpr::get_config().schema_set.count;
    EXPECT_EQ(reader.add_schema(R"j({"plate_schema":{"name":"X","lines":[{"char_width":7,"space_width":2,)j"
                                R"j("char_height":14,"chars":"(A)(A)(N)(N)(N)"}]}})j"),
              0);
    EXPECT_EQ(anpr::get_config().schema_set.count, before + 1);
    EXPECT_EQ(reader.add_schema("{\"plate_schema\":"), -8);
    EXPECT_EQ(anpr::get_config().schema_set.count, before + 1);
    anpr::config_load_settings(nullptr);
}

TEST(ApiReader, ReadsTheTwoLineFolder) {
    const fs::path dir = fs::path(ANPR_SHARED_DATA) / "photos" / "it-two-line";
    // Skips rather than fails when the shared photo data is absent from this machine.
    if (!fs::exists(dir / "labels.csv")) GTEST_SKIP() << "no shared data at " << dir;
    std::ifstream in(dir / "labels.csv");
    std::vector<label> labels;
    std::string error;
    ASSERT_TRUE(read_labels(in, labels, error)) << error;
    api_reader reader;
    // evaluate reads every photo named in the labels through the real library: all 11 must load
    // and recognise, each giving one total time.
    summary s = summarise(evaluate(dir.string(), group_by_photo(labels), reader));
    EXPECT_EQ(s.photos, 11u);
    EXPECT_EQ(s.load_failures, 0u) << "every crop is a JPEG the library reads";
    EXPECT_EQ(s.recognise_failures, 0u);
    EXPECT_EQ(s.total_ms.size(), 11u);
    EXPECT_TRUE(s.coverage_known) << "the engine reports its candidates";
}

TEST(ApiReader, DrawsAnOverlayAndRestoresTheSettings) {
    const fs::path photo = fs::path(ANPR_SHARED_DATA) / "photos" / "it-two-line" / "crop_i_za223ec.jpg";
    if (!fs::exists(photo)) GTEST_SKIP() << "no shared data at " << photo;
    const fs::path overlay =
        fs::temp_directory_path() / ("anpr_eval_overlay_" + std::to_string(getpid()) + ".bmp");
    // The draw path and ROI setting are saved before draw_overlay so the test can check that
    // drawing leaves them as they were. The overlay must begin with the BMP magic "BM".
    const std::string draw_path_before = anpr::config_draw_path();
    const int roi_before = anpr::config_draw_roi();
    api_reader reader;
    ASSERT_TRUE(reader.draw_overlay(photo.string(), overlay.string()));
    std::ifstream in(overlay, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    EXPECT_EQ(anpr::config_draw_path(), draw_path_before);
    EXPECT_EQ(anpr::config_draw_roi(), roi_before);
    // A photo that does not exist gives false and leaves no file at the overlay path.
    EXPECT_FALSE(reader.draw_overlay("/nonexistent/anpr/eu1.jpg", overlay.string() + ".2"));
    EXPECT_FALSE(fs::exists(overlay.string() + ".2"));
    fs::remove(overlay);
}

}  // namespace
