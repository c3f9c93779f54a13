// The twelve exported functions.
//
// Notes
//   1. Order of checks in every function: the handle (-2), then plate,
//      character and alternative indices (-4, -5, -6), then output pointers
//      (-8), then the work.
//   2. Nothing escapes as an exception: each export that does real work
//      catches everything beneath it and returns -1.
//   3. Plate indices are checked against plate_count, which never exceeds the
//      kept slots, so a getter can never read the scratch slot.
//   4. Confidences reach the caller truncated toward zero; a NaN answers -1
//      and values beyond the integer range are clamped to it, since casting
//      either to an integer is undefined.
//   5. Two recognitions run at once (handles.h).  ANPR_SetParameter changes
//      what they read, so it waits for running ones through the engine
//      gate; ANPR_Done waits only for a recognition of its own handle.
//   6. A recognition reloads the settings before it starts while the last
//      load did not install the network, as a writer of the engine gate.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "anpr.h"
#include "api/driver.h"
#include "api/engine_gate.h"
#include "api/handles.h"
#include "api/image_intake.h"
#include "api/module.h"

using namespace anpr;

namespace {

// The plate of a live session, or the error code.
int plate_of(ANPR_HANDLE handle, int32_t plate, const plate_result **out) {
    anpr_session *s = session_of(handle);
    if (!s) return ANPR_E_HANDLE;
    if (plate < 0 || plate >= s->plate_count || plate >= max_kept_plates) return ANPR_E_PLATE_INDEX;
    *out = &s->plates[plate];
    return ANPR_OK;
}

// A confidence as the caller's integer (note 4).
int32_t confidence_as_int(float value) {
    if (std::isnan(value)) return -1;
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int char_of(ANPR_HANDLE handle, int32_t plate, int32_t character, const char_result **out) {
    const plate_result *p = nullptr;
    int rc = plate_of(handle, plate, &p);
    if (rc != ANPR_OK) return rc;
    if (character < 0 || character >= p->reading.char_count || character >= max_plate_chars)
        return ANPR_E_CHAR_INDEX;
    *out = &p->reading.chars[character];
    return ANPR_OK;
}

bool settings_stale() {
    return !get_engine_state().network_loaded;
}

void reload_settings() {
    load_config(settings_file_name);
}

// The work of an admitted recognition on a held session: the image is
// turned grey outside the engine gate (it reads nothing of the engine), the
// rest runs as a reader of the engine's shared state.
int32_t recognise_session(anpr_session &s, ANPR_IMAGE image) {
    s.clear_results();
    try {
        int32_t h = 0, w = 0;
        int rc = dib_to_gray16(s.pixels, h, w, image);
        if (rc != intake_ok) return rc;
        s.work.assign(s.pixels.size(), 0);
        s.height = h;
        s.width = w;
        engine_reader engine(settings_stale, reload_settings);
        anpr_process(s);
        return s.plate_count;
    } catch (...) {
        s.clear_results();
        return ANPR_E_NOMEM;
    }
}

}  // namespace

extern "C" {

ANPR_API int32_t ANPR_Init(const char *first_text, const char *second_text, ANPR_HANDLE *handle) {
    if (!handle) return ANPR_E_ARGUMENT;
    *handle = nullptr;
    anpr_handle *h = create_handle(first_text, second_text);
    if (!h) return ANPR_E_NOMEM;
    *handle = h;
    return ANPR_OK;
}

ANPR_API int32_t ANPR_Done(ANPR_HANDLE handle) {
    if (!handle) return ANPR_OK;
    try {
        // Waits for a recognition that holds this handle (another thread's,
        // a caller error) rather than free the session under it.
        return destroy_handle(handle) ? ANPR_OK : ANPR_E_HANDLE;
    } catch (...) {
        return ANPR_E_NOMEM;
    }
}

ANPR_API int32_t ANPR_LoadImage(ANPR_HANDLE, const char *file_name, ANPR_IMAGE *image) {
    if (!file_name || !image) return ANPR_E_NOMEM;
    try {
        platform::gmem_handle block = nullptr;
        if (load_image_file(file_name, &block) != 0) return ANPR_E_NOMEM;
        *image = block;
        return ANPR_OK;
    } catch (...) {
        return ANPR_E_NOMEM;
    }
}

ANPR_API int32_t ANPR_FreeImage(ANPR_HANDLE, ANPR_IMAGE image) {
    try {
        return free_image_block(image) == 0 ? ANPR_OK : ANPR_E_NOMEM;
    } catch (...) {
        return ANPR_E_NOMEM;
    }
}

ANPR_API int32_t ANPR_SetParameter(ANPR_HANDLE handle, int32_t id, void *value) {
    if (id < 0) return ANPR_E_PARAM_ID;
    if (!session_of(handle)) return ANPR_E_HANDLE;
    if (id > ANPR_PARAM_PLATE_SCHEMA) return ANPR_OK;
    if (!value) return ANPR_E_ARGUMENT;
    try {
        engine_writer change;  // waits for running recognitions (note 5)
        return set_parameter(id, value);
    } catch (...) {
        return ANPR_E_NOMEM;
    }
}

ANPR_API int32_t ANPR_Recognize(ANPR_HANDLE handle, ANPR_IMAGE image) {
    if (!session_of(handle)) return ANPR_E_HANDLE;
    try {
        recognition_guard guard;
        if (!guard.admitted()) {
            // A refused call leaves no results either, unless another
            // thread is recognising on the same handle right now.
            session_claim idle(handle, false);
            if (anpr_session *s = idle.session()) s->clear_results();
            return ANPR_E_BUSY;
        }
        session_claim claim(handle, true);
        anpr_session *s = claim.session();
        if (!s) return ANPR_E_HANDLE;  // released while this call waited for it
        return recognise_session(*s, image);
    } catch (...) {
        return ANPR_E_NOMEM;
    }
}

ANPR_API int32_t ANPR_GetNumPlates(ANPR_HANDLE handle, int32_t *count) {
    anpr_session *s = session_of(handle);
    if (!s) return ANPR_E_HANDLE;
    if (!count) return ANPR_E_ARGUMENT;
    *count = s->plate_count;
    return ANPR_OK;
}

ANPR_API int32_t ANPR_GetPlateValue(ANPR_HANDLE handle, int32_t plate, char *text) {
    const plate_result *p = nullptr;
    int rc = plate_of(handle, plate, &p);
    if (rc != ANPR_OK) return rc;
    if (!text) return ANPR_E_ARGUMENT;
    std::memset(text, 0, ANPR_PLATE_TEXT_BUFFER);
    size_t n = strnlen(p->reading.text, max_plate_chars);
    std::memcpy(text, p->reading.text, n);
    return p->reading.char_count;
}

ANPR_API int32_t ANPR_GetPlateConfidence(ANPR_HANDLE handle, int32_t plate, int32_t *confidence) {
    const plate_result *p = nullptr;
    int rc = plate_of(handle, plate, &p);
    if (rc != ANPR_OK) return rc;
    if (!confidence) return ANPR_E_ARGUMENT;
    *confidence = confidence_as_int(p->reading.confidence);
    return ANPR_OK;
}

ANPR_API int32_t ANPR_GetPlateRect(ANPR_HANDLE handle, int32_t plate, int32_t *top, int32_t *left,
                                   int32_t *right, int32_t *bottom) {
    const plate_result *p = nullptr;
    int rc = plate_of(handle, plate, &p);
    if (rc != ANPR_OK) return rc;
    if (!top || !left || !right || !bottom) return ANPR_E_ARGUMENT;
    *top = p->y_min;
    *left = p->x_min;
    *right = p->x_max;
    *bottom = p->y_max;
    return ANPR_OK;
}

ANPR_API int32_t ANPR_GetAltCharacterValue(ANPR_HANDLE handle, int32_t plate, int32_t character, int32_t alt,
                                           char *value) {
    const char_result *c = nullptr;
    int rc = char_of(handle, plate, character, &c);
    if (rc != ANPR_OK) return rc;
    if (alt < 0 || alt >= max_alternatives_setting() || alt >= max_char_alternatives) return ANPR_E_ALT_INDEX;
    if (!value) return ANPR_E_ARGUMENT;
    if (c->not_recognised)
        *value = '*';
    else if (alt < c->alt_count)
        *value = c->alt_chars[alt];
    else
        *value = ' ';
    return ANPR_OK;
}

ANPR_API int32_t ANPR_GetAltCharacterConfidence(ANPR_HANDLE handle, int32_t plate, int32_t character,
                                                int32_t alt, int32_t *confidence) {
    const char_result *c = nullptr;
    int rc = char_of(handle, plate, character, &c);
    if (rc != ANPR_OK) return rc;
    if (!confidence) return ANPR_E_ARGUMENT;
    *confidence =
        confidence_as_int(alt >= 0 && alt < max_char_alternatives ? c->alt_conf[alt] : unset_alt_confidence);
    return ANPR_OK;
}

}  // extern "C"
