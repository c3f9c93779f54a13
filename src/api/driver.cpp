// The recognition driver: one recognition of a session from localisation to
// the debug overlay.
//
// Operations
//   build_debug_path      the overlay's file name under DrawPath
//   ensure_engine_ready   the session's road flags from the settings
//   write_debug_image     the overlay of plates and signs, written whole
//   locate_plates         plate localisation over the session's grey image,
//                         once for each layout group when layouts were
//                         added; frees the work buffer, which only it uses
//   anpr_process          localisation, reading with merge, signs, the
//                         plates' order, timing, overlay; the work buffer
//                         goes on every way out
#include "api/driver.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "detect/plate_extractor.h"
#include "diag/bmp_writer.h"
#include "diag/debug_overlay.h"
#include "imgproc/numeric_helpers.h"
#include "platform/stopwatch.h"
#include "reading/plate_ranking.h"
#include "reading/recognize_plates.h"
#include "signs/sign_recognizer.h"

namespace anpr {

bool build_debug_path(char *out, size_t out_size, const char *dir, const char *name) {
    if (!out || out_size == 0) return false;
    out[0] = '\0';
    if (!dir || !*dir) return false;
    const char *base = (name && *name) ? name : default_debug_name;
    int n = std::snprintf(out, out_size, "%s/%s.bmp", dir, base);
    if (n < 0 || size_t(n) >= out_size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void ensure_engine_ready(anpr_session &s) {
    s.plates_on = false;
    s.signs_on = false;
    s.debug_path[0] = '\0';
    // The drawing flags follow this call's settings alone: a text flag left
    // over from an earlier call would draw texts with DrawChars 0.
    s.draw_boxes = false;
    s.draw_texts = false;
    s.plates_on = true;
    const char *draw_path = config_draw_path();
    if (draw_path[0] && config_draw_roi() + config_draw_chars() != 0) {
        if (build_debug_path(s.debug_path, sizeof s.debug_path, draw_path, s.image_name)) {
            s.draw_boxes = true;
            s.draw_texts = config_draw_chars() != 0;
        }
    }
    s.signs_on = config_speed_stick() != 0;
}

namespace {

// A temporary file name beside path that no other writer uses.
std::string temporary_name(const char *path) {
    static std::atomic<unsigned long> written{0};
    return std::string(path) + "." + std::to_string(static_cast<long>(getpid())) + "." +
           std::to_string(written.fetch_add(1)) + ".part";
}

}  // namespace

void write_debug_image(anpr_session &s) {
    if (s.debug_path[0]) {
        debug_canvas canvas;
        debug_canvas_defaults(canvas);
        canvas.boxes = s.draw_boxes;
        canvas.text = s.draw_texts;
        canvas.drawing = true;
        canvas.keep_times = false;
        // Whoever asks for texts also reads each plate's confidence and the
        // recognition's time beside it; both are texts and go with DrawChars.
        canvas.confidence_label = s.draw_texts;
        canvas.time_label = s.draw_texts;
        bool made =
            s.debug_max_side > 0
                ? debug_canvas_from_grey_fit(canvas, s.pixels.data(), s.height, s.width, s.debug_max_side)
                : debug_canvas_from_grey(canvas, s.pixels.data(), s.height, s.width, s.height, s.width);
        if (made) {
            if (s.plates_on) {
                for (int i = 0; i < s.plate_count && i < max_kept_plates; ++i) {
                    s.plates[i].reading.elapsed_ms = s.elapsed_ms;
                    draw_plate_overlay(canvas, s.plates[i]);
                }
            }
            if (s.signs_on) {
                for (int i = 0; i < s.sign_count && i < max_signs; ++i) draw_sign_overlay(canvas, s.signs[i]);
            }
            for (char *p = s.debug_path; *p; ++p)
                if (*p == ',') *p = '_';
            // Written under a temporary name and renamed, so whoever watches
            // the folder never opens half a file.  The name is this
            // writer's own (note 5).
            std::string tmp = temporary_name(s.debug_path);
            char message[256] = {};
            if (save_rgb_bmp(tmp.c_str(), canvas.pixels(), canvas.canvas_rows, canvas.canvas_columns, 0,
                             canvas.canvas_rows - 1, 0, canvas.canvas_columns - 1, message) == 1) {
                if (std::rename(tmp.c_str(), s.debug_path) != 0) std::remove(tmp.c_str());
            } else {
                std::remove(tmp.c_str());
            }
        }
        canvas.release();
    }
}

namespace {

// The candidates of the added layouts, found as if they were the whole set:
// from a fresh generator, leaving the built-in layouts' stream where it is.
// When localisation reads their table as it reads the built-in layouts' one,
// the candidates are the same and are copied.
void locate_added_layouts(anpr_session &s) {
    const layout_groups &g = *s.layouts;
    if (same_localisation_table(char_count_table_from(g.built_in), char_count_table_from(g.added))) {
        for (int32_t i = 0; i < s.candidates.count; ++i)
            if (!s.added_candidates.append_copy(s.candidates.subsets[i])) break;
        return;
    }
    rng_detour detour(true);
    extract_plates_hcsr(s.added_candidates, s.work.data(), s.pixels.data(), s.height, s.width, s.width,
                        s.height, g.added);
}

}  // namespace

void locate_plates(anpr_session &s) {
    const plate_schema_set &whole = get_config().schema_set;
    if (!s.layouts) s.layouts.reset(new layout_groups());
    split_layout_groups(whole, *s.layouts);
    const bool split = s.layouts->split;
    extract_plates_hcsr(s.candidates, s.work.data(), s.pixels.data(), s.height, s.width, s.width, s.height,
                        split ? s.layouts->built_in : whole);
    s.added_candidates.count = 0;
    if (split) locate_added_layouts(s);
    // Only localisation uses the work buffer: freed here, its two bytes a
    // pixel are not held while the candidates are read (the reading's own
    // buffers would otherwise stack on top of them and set the peak).
    std::vector<uint16_t>().swap(s.work);
}

recognition_hook recognition_stage_hook = nullptr;

namespace {

// Whatever way a recognition ends, the work buffer goes, the size is
// cleared and the thread's random generator starts afresh next time, so a
// failed call cannot make the next one read differently.
struct recognition_cleanup {
    anpr_session &s;
    ~recognition_cleanup() {
        std::vector<uint16_t>().swap(s.work);
        s.height = 0;
        s.width = 0;
        free_thread_rng();
    }
};

}  // namespace

void anpr_process(anpr_session &s) {
    recognition_cleanup cleanup{s};
    ensure_engine_ready(s);
    platform::stopwatch watch;
    watch.reset();
    watch.start();
    locate_plates(s);
    if (recognition_stage_hook) recognition_stage_hook(s);
    recognize_plates(s, max_plate_attempts, merge_plate_result, config_max_plates());
    if (s.signs_on) recognize_signs(s, max_plate_attempts);
    // After the signs, which look for their plates in the order kept.
    rank_plates(s.plates, s.plate_count, s.width, s.height);
    watch.stop();
    s.elapsed_ms = watch.total_ms;
    write_debug_image(s);
}

}  // namespace anpr
