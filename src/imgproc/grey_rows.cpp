// Colour rows to grey through tables of the weighted terms (see
// grey_rows.h, note 2).
#include "imgproc/grey_rows.h"

namespace anpr {
namespace {

// term[0][v] = 0.2989 v, term[1][v] = 0.587 v, term[2][v] = 0.114 v: the very
// products grey_of_rgb forms.
struct weighted_terms {
    double term[3][256];
    weighted_terms() {
        for (unsigned v = 0; v < 256; ++v) {
            term[0][v] = 0.2989 * v;
            term[1][v] = 0.587 * v;
            term[2][v] = 0.114 * v;
        }
    }
};

const weighted_terms &terms() {
    static const weighted_terms t;
    return t;
}

template <int Step>
void grey_row(const unsigned char *row, int32_t width, uint16_t *out) {
    const double *red = terms().term[0], *green = terms().term[1], *blue = terms().term[2];
    for (int32_t c = 0; c < width; ++c) {
        const unsigned char *p = row + Step * c;
        out[c] = static_cast<uint16_t>(red[p[2]] + green[p[1]] + blue[p[0]]);
    }
}

}  // namespace

void grey_row_bgr(const unsigned char *row, int bytes_per_pixel, int32_t width, uint16_t *out) {
    if (bytes_per_pixel == 3)
        grey_row<3>(row, width, out);
    else if (bytes_per_pixel == 4)
        grey_row<4>(row, width, out);
}

}  // namespace anpr
