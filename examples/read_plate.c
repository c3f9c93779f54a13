/*
 * read_plate.c - a complete client of libanpr: reads the
 * plates of one picture and prints each with its confidence and rectangle.
 *
 *   cc read_plate.c $(pkg-config --cflags --libs anpr) -o read_plate
 *   ./read_plate car.jpg
 *
 * Prints one line per plate, "TEXT confidence left top right bottom", and
 * exits with 0, or with 1 (and a message) when the picture cannot be read.
 */
#include <anpr.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }

    ANPR_HANDLE handle;
    int32_t rc = ANPR_Init("", "", &handle);
    if (rc != ANPR_OK) {
        fprintf(stderr, "ANPR_Init failed: %d\n", (int)rc);
        return 1;
    }

    ANPR_IMAGE image;
    rc = ANPR_LoadImage(handle, argv[1], &image); /* BMP, PNG, GIF or JPEG */
    if (rc != ANPR_OK) {
        fprintf(stderr, "%s: cannot load the picture (%d)\n", argv[1], (int)rc);
        ANPR_Done(handle);
        return 1;
    }

    int32_t plates = ANPR_Recognize(handle, image); /* a count, or a negative code */
    if (plates < 0) fprintf(stderr, "%s: recognition failed (%d)\n", argv[1], (int)plates);
    for (int32_t i = 0; i < plates; ++i) {
        char text[ANPR_PLATE_TEXT_BUFFER];
        int32_t confidence, top, left, right, bottom;
        ANPR_GetPlateValue(handle, i, text);
        ANPR_GetPlateConfidence(handle, i, &confidence);
        ANPR_GetPlateRect(handle, i, &top, &left, &right, &bottom);
        printf("%s %d %d %d %d %d\n", text, (int)confidence, (int)left, (int)top, (int)right, (int)bottom);
    }

    ANPR_FreeImage(handle, image); /* the picture is the client's to free */
    ANPR_Done(handle);
    return plates < 0 ? 1 : 0;
}
