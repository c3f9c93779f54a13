/*
 * anpr.h - the number-plate recognition library's C interface.
 *
 * A client opens a handle (ANPR_Init), loads an image file into an image
 * handle (ANPR_LoadImage), runs a recognition on it (ANPR_Recognize) and
 * reads the plates back with the ANPR_Get* functions; then it frees the
 * image (ANPR_FreeImage) and the handle (ANPR_Done):
 *
 *     ANPR_HANDLE h;
 *     ANPR_IMAGE img;
 *     if (ANPR_Init("", "", &h) != ANPR_OK) ...;
 *     if (ANPR_LoadImage(h, "car.jpg", &img) == ANPR_OK) {
 *         int32_t n = ANPR_Recognize(h, img);       (plates, or a code < 0)
 *         for (int32_t i = 0; i < n; ++i) {
 *             char text[ANPR_PLATE_TEXT_BUFFER];
 *             ANPR_GetPlateValue(h, i, text);
 *         }
 *         ANPR_FreeImage(h, img);
 *     }
 *     ANPR_Done(h);
 *
 * Return values
 *   Every function returns ANPR_OK (0), or a count where it says so, on
 *   success and one of the negative ANPR_E_* codes below on failure.  A
 *   function that fails writes nothing through its output pointers unless
 *   it says otherwise.  Arguments are checked in a fixed order: the client
 *   handle (-2), then the plate, character and alternative indices (-4, -5,
 *   -6), then the output pointers (-8); the first that fails decides the code
 *   (ANPR_SetParameter checks its id before the handle).
 *
 * Ownership
 *   A client handle belongs to the client from ANPR_Init to ANPR_Done; the
 *   plates it holds live inside it until the next ANPR_Recognize on it or
 *   ANPR_Done.  An image handle belongs to the client from ANPR_LoadImage (or
 *   anpr_global_alloc, see anpr_memory.h) until ANPR_FreeImage (or
 *   anpr_global_free); it is not
 *   tied to any client handle, and ANPR_Recognize only reads it.  All text
 *   and result buffers are the caller's; the library keeps no pointer to
 *   them after a call returns.
 *
 * Settings
 *   When the library is loaded it reads its settings and extra plate layouts
 *   once from "vartel.ini" in the current directory (missing: built-in
 *   defaults).  ANPR_SetParameter changes a few of them; settings belong to
 *   the process, not to a handle.  Section and key names in the file match
 *   in any case; values do not.  An integer setting keeps the leading
 *   digits of its value ("12px" is 12), and a value that does not start
 *   with a number stores 0, from the file or from a JSON text alike.  The
 *   settings ANPR_SetParameter sets have bounds (see there), and a JSON
 *   text past them is refused; the file cannot refuse a value and takes it
 *   without a word: maxCharAlternatives=12 there serves 8 alternatives, a
 *   negative maxCharAlternatives or maxPlateXImg reads no plate, and a
 *   negative minChrHeight is kept as it is (the sample then reads nothing).
 *   OCR/Type must be exactly "backpropagation" (the default): with any
 *   other value, "BackPropagation" included, no network is loaded, no
 *   plate is ever read (ANPR_Recognize returns 0), and every recognition
 *   reads the settings file again, dropping what ANPR_SetParameter set.
 *
 * Threads
 *   Every function may be called from any thread, and different handles may
 *   be used by different threads at the same time.  Two recognitions (on
 *   different handles) may run at once; a call that finds two already
 *   running returns ANPR_E_BUSY at once.  ANPR_SetParameter waits for the
 *   running recognitions to finish (they read the settings it changes), and
 *   a recognition that starts meanwhile waits for it.  ANPR_Done waits only
 *   for a recognition running on its own handle.
 *   One handle must not be used by two threads at once: do not read the
 *   plates of a handle, or release it, while another thread runs
 *   ANPR_Recognize on it.  Image handles may be shared between threads.
 *   A recognition of a large picture (from about a quarter megapixel) also
 *   runs its whole-picture passes (grey conversion, background subtraction)
 *   and the binarisation of large plate windows on up to four threads of its
 *   own, all ended before ANPR_Recognize returns; two recognitions at once
 *   keep to eight.  The results are the same as on one thread.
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
    ANPR_PARAM_MIN_CHAR_HEIGHT = 2,  /* int32_t: character height localisation aims at */
    ANPR_PARAM_PLATE_SCHEMA = 3      /* const char*: a plate schema in JSON form */
};

/* Size of the buffer ANPR_GetPlateValue writes into. */
#define ANPR_PLATE_TEXT_BUFFER 30

/*
 * ANPR_Init - opens a client handle.
 *
 *   first_text   in: a text stored with the handle (up to 254 characters are
 *                kept, the rest is cut); NULL is taken as "".
 *   second_text  in: a second such text (up to 255 characters kept).
 *   handle       out: receives the new handle, or NULL when the call fails.
 *
 * The two texts are the client's own: the library copies them into the
 * handle and does nothing else with them, so "" and "" are fine.  The caller
 * keeps its strings.
 *
 * Returns ANPR_OK; ANPR_E_ARGUMENT when handle is NULL; ANPR_E_NOMEM when
 * memory is short.  Release the handle with ANPR_Done.
 */
ANPR_API int32_t ANPR_Init(const char *first_text, const char *second_text, ANPR_HANDLE *handle);

/*
 * ANPR_Done - releases a client handle and the plates it holds.
 *
 *   handle  in: a handle from ANPR_Init, or NULL.
 *
 * Image handles are not touched (free them with ANPR_FreeImage).  Waits for
 * a recognition running in the process to finish before it frees anything.
 * After the call the handle value must not be used again: a released handle
 * is refused with ANPR_E_HANDLE, but a later ANPR_Init may hand out the same
 * value.
 *
 * Returns ANPR_OK (also for NULL); ANPR_E_HANDLE when handle is not a live
 * handle (unknown or already released); ANPR_E_NOMEM on an internal failure.
 */
ANPR_API int32_t ANPR_Done(ANPR_HANDLE handle);

/*
 * ANPR_LoadImage - reads an image file into a new image handle.
 *
 *   handle     in: not used; any value, NULL included, is accepted.
 *   file_name  in: path of a BMP, PNG, GIF or JPEG file (the format is told
 *              by the content, not by the name), passed to the system as
 *              bytes.
 *   image      out: receives the new image handle; left as it was when the
 *              call fails.
 *
 * The image handle is the caller's: free it with ANPR_FreeImage once no
 * recognition needs it.  It holds the picture as a packed device-independent
 * bitmap (see anpr_memory.h) and may be used with any client handle, any
 * number of times.
 *
 * Returns ANPR_OK; ANPR_E_NOMEM (-1) when file_name or image is NULL, when
 * the file is missing, unreadable, damaged or of another format, when the
 * picture is larger than 268,435,456 pixels, or when memory is short.
 */
ANPR_API int32_t ANPR_LoadImage(ANPR_HANDLE handle, const char *file_name, ANPR_IMAGE *image);

/*
 * ANPR_FreeImage - frees an image handle.
 *
 *   handle  in: not used; any value, NULL included, is accepted.
 *   image   in: an image handle from ANPR_LoadImage, or any block from
 *           anpr_global_alloc (its contents do not matter).
 *
 * Returns ANPR_OK when the image is freed; ANPR_E_NOMEM (-1) when image is
 * NULL, unknown or already freed, or when the caller still holds it locked
 * with anpr_global_lock (it then stays valid).
 */
ANPR_API int32_t ANPR_FreeImage(ANPR_HANDLE handle, ANPR_IMAGE image);

/*
 * ANPR_SetParameter - changes a setting of the process or adds a plate
 * layout.
 *
 *   handle  in: a live client handle (the change applies to every handle).
 *   id      in: one of the ANPR_PARAM_* identifiers.
 *   value   in: for ids 0 to 2 a pointer to an int32_t; for
 *           ANPR_PARAM_PLATE_SCHEMA the JSON text itself (a zero-terminated
 *           const char *, passed as the pointer).  Not read for other ids.
 *           The library keeps no pointer to it.
 *
 *   ANPR_PARAM_MAX_PLATES        plates kept per recognition, >= 0 (3 by
 *                                default; values above 3 keep 3).
 *   ANPR_PARAM_MAX_ALTERNATIVES  alternatives per character that the
 *                                ANPR_GetAltCharacter* functions serve, 0..8
 *                                (4 by default).  The classifier keeps as
 *                                many, so 0 is accepted but then no plate
 *                                is read at all.
 *   ANPR_PARAM_MIN_CHAR_HEIGHT   WorkSettings/minChrHeight, >= 0 (12 by
 *                                default): the character height in pixels
 *                                that localisation aims at, not a limit
 *                                (smaller and larger characters are still
 *                                found).  Localisation merges up to three
 *                                passes of background subtraction: the
 *                                first subtracts a box mean sized by the
 *                                picture's width, the later ones mostly a
 *                                box mean of this many pixels, and whether
 *                                they run depends on how far the smallest
 *                                characters found lie from it.  From 1 to 9
 *                                (to 39 on pictures over a megapixel) it
 *                                also lowers the smallest area of a
 *                                character mark.
 *   ANPR_PARAM_PLATE_SCHEMA      a plate layout in JSON form, at most 512
 *                                bytes, added to the layouts plates are read
 *                                in (see docs/layouts.md).  Other object
 *                                members of the text set settings of the
 *                                section they name.  At most 29 layouts are
 *                                held, the three built-in ones included.
 *
 * A change lasts until the library is unloaded; it is lost earlier only
 * when vartel.ini names an OCR type other than exactly "backpropagation"
 * (then no plate is read at all, see "Settings" above), in which case every
 * recognition reads the settings file again.  Waits for a
 * running recognition to finish, so a recognition never sees a setting
 * change under it.
 *
 * Returns ANPR_OK, also for an id above 3 (nothing changes);
 * ANPR_E_PARAM_ID for a negative id (checked before the handle);
 * ANPR_E_HANDLE when handle is not live; ANPR_E_ARGUMENT when value is NULL,
 * when a number is out of its range, or when the JSON text is refused: over
 * 512 bytes or not readable as one object, naming neither a layout nor a
 * known setting, setting a value outside its bounds, holding a layout that
 * is not sound, or holding a layout while 29 are held.  The reader is
 * lenient about JSON's form (a leading colon, trailing commas and bare
 * words as values pass); docs/layouts.md lists every refusal.  ANPR_E_NOMEM
 * on an internal failure.  On any failure nothing changes.
 */
ANPR_API int32_t ANPR_SetParameter(ANPR_HANDLE handle, int32_t id, void *value);

/*
 * ANPR_Recognize - finds and reads the plates of an image.
 *
 *   handle  in: a live client handle; receives the plates.
 *   image   in: an image handle (ANPR_LoadImage, or a block the caller
 *           filled, see anpr_memory.h); only read, and the caller still owns
 *           it.  Accepted: uncompressed bitmaps of 1, 4, 8, 16, 24 or 32
 *           bits per pixel (16 and 32 also with bit-field masks, see
 *           anpr_memory.h), bottom-up or top-down, of at most 134,217,728
 *           pixels.
 *
 * The plates of the previous recognition on this handle are dropped first,
 * so after any failure other than ANPR_E_HANDLE the handle holds no plates.
 * Plates read with a confidence of 55 or more are kept, up to
 * ANPR_PARAM_MAX_PLATES (at most 3; the most confident win); two readings
 * of the same text count once.  The kept plates are then ranked, index 0
 * first: the plate with more characters read under its layout comes first;
 * of plates with as many, one whose rectangle keeps clear of the picture's
 * edges comes before one the edge cuts; then the more confident one; plates
 * that tie on all three keep the order in which they were found.
 * When the settings name a DrawPath and DrawRoi or DrawChars is not 0, the
 * call also writes its debug overlay as DrawPath/dalvesta.bmp; the folder
 * must exist (nothing is written, and nothing is said, when it does not).
 * DrawPath is "c:/temp/anpr" by default, which on Linux is a folder of that
 * relative name under the working directory.  See "Threads" above for
 * concurrent calls.
 *
 * Returns the number of plates (0 to 3); ANPR_E_HANDLE when handle is not
 * live; ANPR_E_BUSY when two recognitions are already running;
 * ANPR_E_IMAGE when the image handle is NULL, unknown or freed, or its
 * bitmap is inconsistent, compressed, of another depth or too large;
 * ANPR_E_NOMEM when memory is short or the recognition failed inside.
 */
ANPR_API int32_t ANPR_Recognize(ANPR_HANDLE handle, ANPR_IMAGE image);

/*
 * ANPR_GetNumPlates - the number of plates the last recognition kept.
 *
 *   handle  in: a live client handle.
 *   count   out: receives the number of plates (0 before any recognition).
 *
 * Returns ANPR_OK; ANPR_E_HANDLE; ANPR_E_ARGUMENT when count is NULL.
 */
ANPR_API int32_t ANPR_GetNumPlates(ANPR_HANDLE handle, int32_t *count);

/*
 * ANPR_GetPlateValue - the text of a plate.
 *
 *   handle  in: a live client handle.
 *   plate   in: plate index, 0 <= plate < the count of ANPR_GetNumPlates.
 *   text    out: a buffer of at least ANPR_PLATE_TEXT_BUFFER (30) bytes; all
 *           30 are written: the text, then zeros.
 *
 * The text has one character per position, at most 12, the lines of a
 * two-line plate one after the other with no separator.  A position holds a
 * letter or digit of "ABCDEFGHJKLMNPRSTVWXYZ0123456789", or '*' where the
 * character could not be read, or '?' where no alternative of the character
 * fits the plate's layout.
 *
 * Returns the plate's number of characters (the character indices of the
 * ANPR_GetAltCharacter* functions run from 0 to this count - 1);
 * ANPR_E_HANDLE; ANPR_E_PLATE_INDEX; ANPR_E_ARGUMENT when text is NULL.
 */
ANPR_API int32_t ANPR_GetPlateValue(ANPR_HANDLE handle, int32_t plate, char *text);

/*
 * ANPR_GetPlateConfidence - how sure the library is of a plate's text.
 *
 *   handle      in: a live client handle.
 *   plate       in: plate index, as for ANPR_GetPlateValue.
 *   confidence  out: 0 to 100 (a kept plate has at least 55).
 *
 * The library holds a plate's confidence with a fraction; this function
 * drops the fraction, while the debug overlay rounds it to the nearest
 * whole number (a half up), so the overlay may show one more: a plate held
 * at 81.55 gives 81 here and "82%" in the overlay.  Both are kept as they
 * are, on purpose.
 *
 * Returns ANPR_OK; ANPR_E_HANDLE; ANPR_E_PLATE_INDEX; ANPR_E_ARGUMENT when
 * confidence is NULL.
 */
ANPR_API int32_t ANPR_GetPlateConfidence(ANPR_HANDLE handle, int32_t plate, int32_t *confidence);

/*
 * ANPR_GetPlateRect - where a plate lies in the image.
 *
 *   handle  in: a live client handle.
 *   plate   in: plate index, as for ANPR_GetPlateValue.
 *   top, left, right, bottom
 *           out: the plate's rectangle in pixels of the recognised image,
 *           row 0 at the top, column 0 at the left; all four bounds are
 *           inside the plate (right - left + 1 is its width).  Note the
 *           order of the arguments.
 *
 * Returns ANPR_OK; ANPR_E_HANDLE; ANPR_E_PLATE_INDEX; ANPR_E_ARGUMENT when
 * any of the four pointers is NULL (then none is written).
 */
ANPR_API int32_t ANPR_GetPlateRect(ANPR_HANDLE handle, int32_t plate, int32_t *top, int32_t *left,
                                   int32_t *right, int32_t *bottom);

/*
 * ANPR_GetAltCharacterValue - one alternative reading of one character.
 *
 *   handle     in: a live client handle.
 *   plate      in: plate index, as for ANPR_GetPlateValue.
 *   character  in: 0 <= character < the count ANPR_GetPlateValue returns.
 *   alt        in: 0 <= alt < ANPR_PARAM_MAX_ALTERNATIVES (4 by default);
 *              alternatives run from the network's most likely reading down.
 *   value      out: one char (no terminating zero): the alternative; a blank
 *              when the character has fewer alternatives; '*' for every alt
 *              when the character could not be read.
 *
 * The plate text takes, for each character, the first alternative that its
 * layout allows, which is not always alternative 0.
 *
 * Returns ANPR_OK; ANPR_E_HANDLE; ANPR_E_PLATE_INDEX; ANPR_E_CHAR_INDEX;
 * ANPR_E_ALT_INDEX; ANPR_E_ARGUMENT when value is NULL.
 */
ANPR_API int32_t ANPR_GetAltCharacterValue(ANPR_HANDLE handle, int32_t plate, int32_t character, int32_t alt,
                                           char *value);

/*
 * ANPR_GetAltCharacterConfidence - the confidence of one alternative.
 *
 *   handle     in: a live client handle.
 *   plate      in: plate index, as for ANPR_GetPlateValue.
 *   character  in: character index, as for ANPR_GetAltCharacterValue.
 *   alt        in: alternative index.  Unlike ANPR_GetAltCharacterValue this
 *              function does not check it against the setting.
 *   confidence out: 0 to 100 for an alternative the network gave; -1000 for
 *              one it did not give, and for any alt outside 0..7.
 *
 * Returns ANPR_OK (also for an alt outside 0..7); ANPR_E_HANDLE;
 * ANPR_E_PLATE_INDEX; ANPR_E_CHAR_INDEX; ANPR_E_ARGUMENT when confidence is
 * NULL.
 */
ANPR_API int32_t ANPR_GetAltCharacterConfidence(ANPR_HANDLE handle, int32_t plate, int32_t character,
                                                int32_t alt, int32_t *confidence);

#ifdef __cplusplus
}
#endif

#endif /* ANPR_H */
