/*
 * anpr.h - the number-plate recognition library's C interface.
 *
 * A client opens a handle (ANPR_Init), loads an image file into an image
 * handle (ANPR_LoadImage), runs a recognition on it (ANPR_Recognize) and
 * reads the plates back with the ANPR_Get* functions.  Every function
 * returns 0 (or a count where it says so) on success and one of the
 * negative ANPR_E* codes below on failure.
 */
#ifndef ANPR_H
#define ANPR_H

#include <stdint.h>

#if defined(_WIN32)
#define ANPR_API __declspec(dllexport)
#else
#define ANPR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A client handle, made by ANPR_Init and released by ANPR_Done. */
typedef void *ANPR_HANDLE;
/* An image handle: a global-memory block holding a packed device-independent
 * bitmap (see anpr_memory.h).  The client owns it. */
typedef void *ANPR_IMAGE;

enum {
    ANPR_OK = 0,
    ANPR_E_NOMEM = -1,       /* no memory, or a failure beneath the call */
    ANPR_E_HANDLE = -2,      /* the client handle is not valid */
    ANPR_E_IMAGE = -3,       /* the image handle cannot be locked or read */
    ANPR_E_PLATE_INDEX = -4, /* plate index out of range */
    ANPR_E_CHAR_INDEX = -5,  /* character index out of range */
    ANPR_E_ALT_INDEX = -6,   /* alternative index out of range */
    ANPR_E_PARAM_ID = -7,    /* negative parameter identifier */
    ANPR_E_ARGUMENT = -8,    /* missing output pointer or rejected value */
    ANPR_E_BUSY = -9         /* two recognitions are already running */
};

/* Parameter identifiers of ANPR_SetParameter. */
enum {
    ANPR_PARAM_MAX_PLATES = 0,       /* int32_t: plates kept per image */
    ANPR_PARAM_MAX_ALTERNATIVES = 1, /* int32_t: 0..8 alternatives per character */
    ANPR_PARAM_MIN_CHAR_HEIGHT = 2,  /* int32_t: smallest character height */
    ANPR_PARAM_PLATE_SCHEMA = 3      /* const char*: a plate schema in JSON form */
};

/* Size of the buffer ANPR_GetPlateValue writes into. */
#define ANPR_PLATE_TEXT_BUFFER 30

ANPR_API int32_t ANPR_Init(const char *first_text, const char *second_text, ANPR_HANDLE *handle);
ANPR_API int32_t ANPR_Done(ANPR_HANDLE handle);
ANPR_API int32_t ANPR_LoadImage(ANPR_HANDLE handle, const char *file_name, ANPR_IMAGE *image);
ANPR_API int32_t ANPR_FreeImage(ANPR_HANDLE handle, ANPR_IMAGE image);
ANPR_API int32_t ANPR_SetParameter(ANPR_HANDLE handle, int32_t id, void *value);
ANPR_API int32_t ANPR_Recognize(ANPR_HANDLE handle, ANPR_IMAGE image);
ANPR_API int32_t ANPR_GetNumPlates(ANPR_HANDLE handle, int32_t *count);
ANPR_API int32_t ANPR_GetPlateValue(ANPR_HANDLE handle, int32_t plate, char *text);
ANPR_API int32_t ANPR_GetPlateConfidence(ANPR_HANDLE handle, int32_t plate, int32_t *confidence);
ANPR_API int32_t ANPR_GetPlateRect(ANPR_HANDLE handle, int32_t plate, int32_t *top, int32_t *left,
                                   int32_t *right, int32_t *bottom);
ANPR_API int32_t ANPR_GetAltCharacterValue(ANPR_HANDLE handle, int32_t plate, int32_t character, int32_t alt,
                                           char *value);
ANPR_API int32_t ANPR_GetAltCharacterConfidence(ANPR_HANDLE handle, int32_t plate, int32_t character,
                                                int32_t alt, int32_t *confidence);

#ifdef __cplusplus
}
#endif

#endif /* ANPR_H */
