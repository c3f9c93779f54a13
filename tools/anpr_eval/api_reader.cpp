// The reader over the library's public C interface (see api_reader.h).
#include "api_reader.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "anpr.h"
#include "api/driver.h"
#include "api/engine_gate.h"
#include "api/handles.h"
#include "api/inspect.h"
#include "config/settings.h"

namespace anpr::eval {
namespace {

// Milliseconds on the steady clock since `start`, kept as a fraction so that a load under one
// millisecond still gives a time above zero.
double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The ANPR_Init code is kept for later reports. The handle is stored only on ANPR_OK, so after a
// failed init handle_ stays null and read, add_schema and draw_overlay all return early with that
// code or false.
api_reader::api_reader() {
    ANPR_HANDLE h = nullptr;
    init_code_ = ANPR_Init("anpr-eval", "", &h);
    handle_ = init_code_ == ANPR_OK ? h : nullptr;
}

api_reader::~api_reader() {
    if (handle_) ANPR_Done(handle_);
    // The draw folder exists only after a first draw_overlay. Errors from removing it are dropped
    // into ec because a destructor has no way to report them.
    if (!draw_dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(draw_dir_, ec);
    }
}

namespace {

// The signs the session holds (note 5).
std::vector<read_sign> session_signs(void *handle) {
    std::vector<read_sign> out;
    const anpr_session *s = session_of(handle);
    if (s == nullptr) return out;
    // Bounded by both the session's own count and max_signs, so a count larger than the array does
    // not index past signs.
    for (int i = 0; i < s->sign_count && i < max_signs; ++i) {
        const sign_result &g = s->signs[i];
        read_sign r;
        // strnlen stops at the end of the array, so text that fills the whole buffer without a
        // terminator is still copied within bounds.
        r.text = std::string(g.text, strnlen(g.text, sizeof g.text));
        r.confidence = g.confidence;
        // Shape 1 takes circle_box and any other shape takes area_box. The centre is the integer
        // midpoint of entries 0 and 1 for x and of entries 2 and 3 for y; for example, 10 and 31
        // give 20.
        const int32_t *b = g.shape == 1 ? g.circle_box : g.area_box;
        r.cx = (b[0] + b[1]) / 2;
        r.cy = (b[2] + b[3]) / 2;
        out.push_back(r);
    }
    return out;
}

}  // namespace

photo_read api_reader::read(const std::string &path) {
    // Cleared first so that a read that fails leaves no signs over from the previous photo.
    signs_.clear();
    photo_read r;
    // Without a handle, the read reports recognise_failed with the init code, so the photo still
    // shows in the figures as a failure.
    if (!handle_) {
        r.status = read_status::recognise_failed;
        r.code = init_code_;
        return r;
    }
    auto start = std::chrono::steady_clock::now();
    ANPR_IMAGE image = nullptr;
    int32_t code = ANPR_LoadImage(handle_, path.c_str(), &image);
    r.load_ms = ms_since(start);
    if (code != ANPR_OK || !image) {
        r.status = read_status::load_failed;
        r.code = code;
        return r;
    }

    // The clock restarts here, so recognise_ms covers ANPR_Recognize and the plate getters but not
    // the load.
    start = std::chrono::steady_clock::now();
    code = ANPR_Recognize(handle_, image);
    // A negative code is a failure; zero or above means recognition ran and its plates are read
    // back.
    if (code < 0) {
        r.status = read_status::recognise_failed;
        r.code = code;
    } else {
        int32_t count = 0;
        // A count that cannot be fetched is treated as no plates.
        if (ANPR_GetNumPlates(handle_, &count) != ANPR_OK) count = 0;
        for (int32_t i = 0; i < count; ++i) {
            read_plate p;
            // Zero-filled and one byte longer than ANPR_PLATE_TEXT_BUFFER, so a terminator remains
            // after a full buffer.
            char text[ANPR_PLATE_TEXT_BUFFER + 1] = {};
            if (ANPR_GetPlateValue(handle_, i, text) >= 0) p.text = text;
            int32_t confidence = 0;
            if (ANPR_GetPlateConfidence(handle_, i, &confidence) == ANPR_OK) p.confidence = confidence;
            int32_t top = 0, left = 0, right = -1, bottom = -1;
            if (ANPR_GetPlateRect(handle_, i, &top, &left, &right, &bottom) == ANPR_OK)
                p.rect = box_from_edges(left, top, right, bottom);
            r.plates.push_back(p);
        }
    }
    // Taken before the candidates and signs are fetched, so their cost stays outside the timed
    // span.
    r.recognise_ms = ms_since(start);
    std::vector<candidate_box> found;  // note 3
    // candidates_known stays false when recognition failed or the candidates could not be fetched,
    // and that is what makes coverage n/a later.
    if (code >= 0 && candidate_boxes(handle_, found) == ANPR_OK) {
        for (const candidate_box &c : found)
            r.candidates.push_back(box_from_edges(c.x_min, c.y_min, c.x_max, c.y_max));
        r.candidates_known = true;
    }
    if (code >= 0) signs_ = session_signs(handle_);
    // Reached after both a successful and a failed recognition; a failed load returned earlier,
    // before any image existed.
    ANPR_FreeImage(handle_, image);
    return r;
}

int api_reader::add_schema(const std::string &json_text) {
    if (!handle_) return init_code_;
    // const_cast because ANPR_SetParameter takes a non-const pointer. The caller treats any code
    // other than 0 as a refusal.
    return ANPR_SetParameter(handle_, ANPR_PARAM_PLATE_SCHEMA, const_cast<char *>(json_text.c_str()));
}

namespace {

// The three drawing settings, set for one recognition and put back after it.
class drawing_on {
public:
    // Saves the path, roi and chars settings, then points the path at dir and sets both flags to
    // 1, all while holding an engine_writer. The destructor writes the saved values back under the
    // same lock, so the settings return even when the read in between exits early.
    explicit drawing_on(const std::string &dir) {
        const engine_writer lock;
        config_entry &path = get_config().entries[cfg_draw_path];
        old_path_ = path.string_value;
        old_roi_ = config_draw_roi();
        old_chars_ = config_draw_chars();
        config_store_value(&path, dir);
        config_set_int(cfg_draw_roi, 1);
        config_set_int(cfg_draw_chars, 1);
    }
    ~drawing_on() {
        const engine_writer lock;
        config_store_value(&get_config().entries[cfg_draw_path], old_path_);
        config_set_int(cfg_draw_roi, old_roi_);
        config_set_int(cfg_draw_chars, old_chars_);
    }
    drawing_on(const drawing_on &) = delete;
    drawing_on &operator=(const drawing_on &) = delete;

private:
    std::string old_path_;
    int old_roi_ = 0;
    int old_chars_ = 0;
};

}  // namespace

bool api_reader::draw_overlay(const std::string &path, const std::string &overlay_path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!handle_) return false;
    if (draw_dir_.empty()) {
        // mkdtemp replaces the XXXXXX in place, so pattern then names the created folder; it is
        // made once and reused by every later overlay.
        std::string pattern = (fs::temp_directory_path(ec) / "anpr-eval-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) return false;
        draw_dir_ = pattern;
    }
    const fs::path drawn = fs::path(draw_dir_) / (std::string(default_debug_name) + ".bmp");
    // Any file left by an earlier overlay is removed, so the exists check below can only see a
    // file written by this recognition.
    fs::remove(drawn, ec);
    {
        // The inner block ends the drawing settings right after the single read and before the
        // file is moved. This read also replaces signs_ with this photo's signs.
        drawing_on drawing(draw_dir_);  // note 4
        if (read(path).status != read_status::ok) return false;
    }
    if (!fs::exists(drawn, ec)) return false;
    fs::rename(drawn, overlay_path, ec);
    if (ec) {  // another file system: copy, then drop the original
        ec.clear();
        fs::copy_file(drawn, overlay_path, fs::copy_options::overwrite_existing, ec);
        std::error_code ignored;
        fs::remove(drawn, ignored);
        if (ec) return false;
    }
    return true;
}

}  // namespace anpr::eval
