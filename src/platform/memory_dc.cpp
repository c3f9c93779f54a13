// Device contexts, bitmaps and palettes in memory, kept in one registry.
//
// Notes
//   1. Handles count up from an odd base and are never reused, so a stale
//      handle stays unknown for the life of the process.
//   2. One mutex guards the registry and every pixel the stand-in writes;
//      the rows of a DIB section are also written by its owner outside the
//      mutex, which is the owner's affair, as on the platform.
//   3. Blits read the source rectangle into a buffer before writing, so a
//      source that is the target's own rows still copies correctly.
#include "platform/memory_dc.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace anpr::platform {
namespace {

// Each registry entry records its kind, and every lookup goes through find, which checks it, so a
// palette handle passed where a bitmap is expected fails like an unknown handle.
enum class kind { dc, bitmap, palette };

// One record type serves contexts, bitmaps and palettes; only the fields of its own kind are used,
// and the others keep their defaults.
struct gdi_object {
    kind what = kind::bitmap;
    // bitmap
    bitmap_format format;
    // Pixel rows stored bottom-up, each padded to bitmap_stride bytes, so the first stored row is
    // the image's bottom row; read_pixel and write_pixel turn a top-counted y into a stored row.
    std::vector<uint8_t> rows;
    // Set only by create_dib_section, whose caller keeps a pointer into rows; the shown code never
    // resizes rows after creation, so that pointer stays put while the object lives.
    bool section = false;
    // Raised by select_object for the new bitmap, lowered when a context selects another bitmap or
    // is deleted; delete_object refuses a bitmap while this is above zero.
    int selected_in = 0;  // contexts holding it
    // palette
    std::vector<rgb_quad> entries;
    // context
    gdi_handle bitmap = 0;
    // Zero when no palette is selected; delete_object refuses a palette that any context still
    // holds here.
    gdi_handle palette = 0;
    // Read only by stretch_dib_bits, where it decides how a span of source pixels becomes one
    // target pixel.
    int stretch_mode = stretch_black_on_white;
    // The brush origin is stored and handed back by set_brush_org; no drawing call here reads it.
    int32_t brush_x = 0, brush_y = 0;
};

// The screen context and the stock bitmap are the first two entries and are never erased, which is
// why gdi_live_objects subtracts two.
struct registry {
    std::mutex lock;
    std::map<gdi_handle, std::unique_ptr<gdi_object>> objects;
    // Ids start odd and grow by two, so every handle is odd and zero is never issued; zero can
    // therefore mean failure from every creating call.
    gdi_handle next_id = 0x2000001;
    gdi_handle screen = 0;
    gdi_handle stock_bitmap = 0;
    // create_device_bitmap takes its depth from bits_per_pixel here, so it only yields bitmaps of
    // a depth set through set_screen_device_caps or present by default.
    device_caps caps;
};

registry &the_registry() {
    // The lambda runs once, under the language's guarantee for function-local statics, creating
    // the screen context with no bitmap and then the stock bitmap.
    static registry *r = [] {
        auto *n = new registry();  // lives until exit, outlives static clean-up
        auto screen = std::make_unique<gdi_object>();
        screen->what = kind::dc;
        n->screen = n->next_id;
        n->next_id += 2;
        n->objects[n->screen] = std::move(screen);
        auto stock = std::make_unique<gdi_object>();
        // The stock bitmap is 1 by 1 at 1 bit with a black-and-white table, a format valid_format
        // accepts.
        stock->format = bitmap_format{1, 1, 1, {rgb_quad{0, 0, 0, 0}, rgb_quad{255, 255, 255, 0}}};
        // Four bytes is one row: bitmap_stride(1, 1) rounds the single bit up to a 4-byte row.
        stock->rows.assign(4, 0);
        n->stock_bitmap = n->next_id;
        n->next_id += 2;
        n->objects[n->stock_bitmap] = std::move(stock);
        return n;
    }();
    return *r;
}

// Returns null for an unknown handle, for zero (never a key) and for a handle of another kind; the
// caller holds the mutex.
gdi_object *find(registry &r, gdi_handle h, kind what) {
    auto it = r.objects.find(h);
    if (it == r.objects.end() || it->second->what != what) return nullptr;
    return it->second.get();
}

// Takes ownership of the object and returns its new handle; the caller holds the mutex.
gdi_handle add(registry &r, std::unique_ptr<gdi_object> object) {
    gdi_handle id = r.next_id;
    r.next_id += 2;
    r.objects[id] = std::move(object);
    return id;
}

struct rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Widens a 5-bit channel by repeating its top three bits in the low bits, so 0 gives 0, 31 gives
// 255 and 16 gives 128 | 4 = 132.
uint8_t expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}

// Colour of pixel (x, y), y counted from the top.
rgb read_pixel(const bitmap_format &f, const uint8_t *rows, size_t stride, int32_t x, int32_t y) {
    // No bounds check: the caller keeps x and y inside the bitmap. With height 10, y 0 (the top)
    // is stored row 9.
    const uint8_t *row = rows + size_t(f.height - 1 - y) * stride;
    // An index past the table reads as black instead of reading beyond it.
    auto entry = [&](uint32_t i) {
        if (i >= f.colors.size()) return rgb{};
        const rgb_quad &q = f.colors[i];
        return rgb{q.red, q.green, q.blue};
    };
    switch (f.bit_count) {
        case 1:
            // The leftmost pixel of each byte is its high bit: x 10 reads byte 1, shifted right by
            // 7 - 2 = 5.
            return entry((row[x >> 3] >> (7 - (x & 7))) & 1u);
        case 4:
            // Even x is the high nibble of its byte, odd x the low one.
            return entry((x & 1) ? (row[x >> 1] & 15u) : (row[x >> 1] >> 4));
        case 8:
            return entry(row[x]);
        case 16: {
            // A little-endian word with five bits each of red (bits 10 to 14), green and blue; the
            // top bit is ignored.
            uint32_t w = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
            return rgb{expand5((w >> 10) & 31), expand5((w >> 5) & 31), expand5(w & 31)};
        }
        case 24:
            // 24- and 32-bit pixels store blue, green, red in that order; the fourth byte of a
            // 32-bit pixel is not read.
            return rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        case 32:
            return rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
        // Other depths read as black; valid_format keeps them out of every bitmap made here.
        default:
            return rgb{};
    }
}

// Picks the entry with the least squared RGB distance; a strict comparison keeps the lowest index
// on ties, an exact match stops the search, and an empty table gives 0.
uint32_t nearest_entry(const std::vector<rgb_quad> &table, rgb c) {
    uint32_t best = 0;
    int64_t best_d = -1;
    for (uint32_t i = 0; i < table.size(); ++i) {
        int64_t dr = int64_t(table[i].red) - c.r, dg = int64_t(table[i].green) - c.g,
                db = int64_t(table[i].blue) - c.b;
        int64_t d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
            if (d == 0) break;
        }
    }
    return best;
}

// Same addressing as read_pixel, and likewise no bounds check.
void write_pixel(const bitmap_format &f, uint8_t *rows, size_t stride, int32_t x, int32_t y, rgb c) {
    uint8_t *row = rows + size_t(f.height - 1 - y) * stride;
    switch (f.bit_count) {
        case 1: {
            uint8_t bit = uint8_t(0x80u >> (x & 7));
            // Valid 1-bit formats have two entries, so the bit is set when the colour is nearer
            // entry 1 and cleared otherwise.
            row[x >> 3] =
                nearest_entry(f.colors, c) ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
            break;
        }
        case 4: {
            // Mirrors read_pixel's nibble layout and keeps the neighbouring pixel's nibble
            // untouched.
            uint8_t v = uint8_t(nearest_entry(f.colors, c) & 15u);
            uint8_t &b = row[x >> 1];
            b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
            break;
        }
        case 8:
            row[x] = uint8_t(nearest_entry(f.colors, c));
            break;
        case 16: {
            // Each channel keeps its top five bits: (200, 100, 50) is stored as 25, 12, 6 and
            // reads back as (206, 99, 49).
            uint32_t w = uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | uint32_t(c.b >> 3);
            row[2 * x] = uint8_t(w);
            row[2 * x + 1] = uint8_t(w >> 8);
            break;
        }
        case 24:
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
            break;
        case 32:
            row[4 * x] = c.b;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.r;
            // The unused fourth byte is written as zero.
            row[4 * x + 3] = 0;
            break;
        default:
            break;
    }
}

// What a context draws into: its selected bitmap (never the stock one).
gdi_object *target_of(registry &r, gdi_handle dc) {
    gdi_object *d = find(r, dc, kind::dc);
    // A context still holding the stock bitmap, or no bitmap, has no target, so every drawing call
    // fails on a fresh context until select_object gives it a bitmap.
    if (!d || !d->bitmap || d->bitmap == r.stock_bitmap) return nullptr;
    return find(r, d->bitmap, kind::bitmap);
}

// Gives the table the conversion paths use: black and white at 1 bit, an even grey ramp at 4 and 8
// bits, and an empty table above 8 bits, which is what valid_format expects there.
std::vector<rgb_quad> standard_table(uint16_t bits) {
    std::vector<rgb_quad> t;
    if (bits == 1) {
        t = {rgb_quad{0, 0, 0, 0}, rgb_quad{255, 255, 255, 0}};
    } else if (bits == 4 || bits == 8) {
        size_t n = size_t(1) << bits;
        for (size_t i = 0; i < n; ++i) {
            // The step is 256 / n, so at 4 bits the entries run 0, 16, ..., 240 and never reach
            // 255; at 8 bits they run 0 to 255.
            auto v = uint8_t(i * (256 / n));
            t.push_back(rgb_quad{v, v, v, 0});
        }
    }
    return t;
}

// Makes zero-filled rows of stride × height bytes without checking the format; every caller runs
// valid_format first.
std::unique_ptr<gdi_object> new_bitmap(const bitmap_format &format) {
    auto b = std::make_unique<gdi_object>();
    b->what = kind::bitmap;
    b->format = format;
    b->rows.assign(bitmap_stride(format.width, format.bit_count) * size_t(format.height), 0);
    return b;
}

}  // namespace

// Rows are padded to a multiple of four bytes: width 10 at 24 bits is 240 bits, (240 + 31) / 32 =
// 8 words, 32 bytes. A width of zero or less gives 0.
size_t bitmap_stride(int32_t width, uint16_t bit_count) {
    if (width <= 0) return 0;
    return (size_t(width) * bit_count + 31) / 32 * 4;
}

bool valid_format(const bitmap_format &f) {
    bool depth = f.bit_count == 1 || f.bit_count == 4 || f.bit_count == 8 || f.bit_count == 16 ||
                 f.bit_count == 24 || f.bit_count == 32;
    if (!depth || f.width < 1 || f.height < 1) return false;
    // The product is taken in 64 bits, so large widths and heights cannot overflow before the
    // comparison.
    if (uint64_t(f.width) * uint64_t(f.height) > max_bitmap_pixels) return false;
    // Paletted depths need exactly 2^bits entries (256 at 8 bits); deeper formats must carry none.
    size_t colors = f.bit_count <= 8 ? size_t(1) << f.bit_count : 0;
    return f.colors.size() == colors;
}

device_caps screen_device_caps() {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.caps;
}

void set_screen_device_caps(const device_caps &caps) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.caps = caps;
}

// No lock: the screen handle is fixed once the registry exists.
gdi_handle get_screen_dc() {
    return the_registry().screen;
}

// Nothing is freed; it only reports 1 for the screen handle and 0 for anything else.
int release_screen_dc(gdi_handle dc) {
    return dc == the_registry().screen ? 1 : 0;
}

// A null source is accepted; any other source must be a live context. The new context starts on
// the stock bitmap, so drawing fails until a real bitmap is selected.
gdi_handle create_compatible_dc(gdi_handle dc) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (dc && !find(r, dc, kind::dc)) return 0;
    auto d = std::make_unique<gdi_object>();
    d->what = kind::dc;
    d->bitmap = r.stock_bitmap;
    return add(r, std::move(d));
}

// The screen context cannot be deleted; the count of the bitmap it held drops so that bitmap can
// later be deleted.
bool delete_dc(gdi_handle dc) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    if (!d || dc == r.screen) return false;
    if (gdi_object *b = find(r, d->bitmap, kind::bitmap)) --b->selected_in;
    r.objects.erase(dc);
    return true;
}

// Returns the previously selected bitmap (the stock one on a fresh context) so the caller can
// select it back; the screen context refuses any selection.
gdi_handle select_object(gdi_handle dc, gdi_handle bitmap) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    gdi_object *b = find(r, bitmap, kind::bitmap);
    if (!d || !b || dc == r.screen) return 0;
    gdi_handle old = d->bitmap;
    if (gdi_object *o = find(r, old, kind::bitmap)) --o->selected_in;
    ++b->selected_in;
    d->bitmap = bitmap;
    return old;
}

// Returns the previous mode, or 0 for an unknown context or a mode outside the stretch constants'
// range.
int set_stretch_blt_mode(gdi_handle dc, int mode) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    if (!d || mode < stretch_black_on_white || mode > stretch_halftone) return 0;
    int old = d->stretch_mode;
    d->stretch_mode = mode;
    return old;
}

int get_stretch_blt_mode(gdi_handle dc) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    return d ? d->stretch_mode : 0;
}

// The old origin is written only through pointers the caller supplies.
bool set_brush_org(gdi_handle dc, int32_t x, int32_t y, int32_t *old_x, int32_t *old_y) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    if (!d) return false;
    if (old_x) *old_x = d->brush_x;
    if (old_y) *old_y = d->brush_y;
    d->brush_x = x;
    d->brush_y = y;
    return true;
}

// A zero palette deselects; the background flag is ignored. Both a failure and a context that had
// no palette return 0.
gdi_handle select_palette(gdi_handle dc, gdi_handle palette, bool /*background*/) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    if (!d || (palette && !find(r, palette, kind::palette))) return 0;
    gdi_handle old = d->palette;
    d->palette = palette;
    return old;
}

// No colours are mapped; the result is the selected palette's entry count, or 0 when there is
// none.
int realize_palette(gdi_handle dc) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    if (!d) return 0;
    gdi_object *p = find(r, d->palette, kind::palette);
    return p ? int(p->entries.size()) : 0;
}

// bits is cleared first so any failure leaves the caller with null; on success it points at the
// zeroed bottom-up rows. The context is checked but not otherwise used.
gdi_handle create_dib_section(gdi_handle dc, const bitmap_format &format, uint8_t **bits) {
    if (bits) *bits = nullptr;
    if (!valid_format(format)) return 0;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (dc && !find(r, dc, kind::dc)) return 0;
    auto b = new_bitmap(format);
    b->section = true;
    if (bits) *bits = b->rows.data();
    return add(r, std::move(b));
}

// Converts the caller's rows pixel by pixel into the configured screen depth with its standard
// table, paletted targets taking the nearest entry; a configured depth that is not a valid one
// makes the call return 0.
gdi_handle create_device_bitmap(gdi_handle dc, const bitmap_format &format, const void *rows) {
    if (!valid_format(format)) return 0;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (dc && !find(r, dc, kind::dc)) return 0;
    bitmap_format device;
    device.width = format.width;
    device.height = format.height;
    device.bit_count = r.caps.bits_per_pixel;
    device.colors = standard_table(device.bit_count);
    if (!valid_format(device)) return 0;
    auto b = new_bitmap(device);
    if (rows) {
        const auto *src = static_cast<const uint8_t *>(rows);
        // The caller's rows must hold height rows of this padded stride in the caller's format.
        size_t src_stride = bitmap_stride(format.width, format.bit_count);
        size_t dst_stride = bitmap_stride(device.width, device.bit_count);
        for (int32_t y = 0; y < format.height; ++y)
            for (int32_t x = 0; x < format.width; ++x)
                write_pixel(device, b->rows.data(), dst_stride, x, y,
                            read_pixel(format, src, src_stride, x, y));
    }
    return add(r, std::move(b));
}

gdi_handle create_bitmap(const bitmap_format &format) {
    if (!valid_format(format)) return 0;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return add(r, new_bitmap(format));
}

// Copies the whole format, colour table included.
bool get_bitmap_info(gdi_handle bitmap, bitmap_format &format) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *b = find(r, bitmap, kind::bitmap);
    if (!b) return false;
    format = b->format;
    return true;
}

// A bit_count of zero asks for the bitmap's own depth; the caller's format is overwritten with
// what the rows will hold. With null rows only the format is filled and the height returned.
int get_dib_bits(gdi_handle dc, gdi_handle bitmap, int32_t start, int32_t lines, void *rows,
                 bitmap_format &format) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *b = find(r, bitmap, kind::bitmap);
    if (!b || !find(r, dc, kind::dc)) return 0;
    const bitmap_format &own = b->format;
    bitmap_format out;
    out.width = own.width;
    out.height = own.height;
    out.bit_count = format.bit_count ? format.bit_count : own.bit_count;
    // The same depth keeps the bitmap's own table; another depth gets the standard table.
    out.colors = out.bit_count == own.bit_count ? own.colors : standard_table(out.bit_count);
    if (!valid_format(out)) return 0;
    format = out;
    if (!rows) return own.height;
    if (start < 0 || lines < 0 || start >= own.height) return 0;
    int32_t n = std::min(lines, own.height - start);
    size_t src_stride = bitmap_stride(own.width, own.bit_count);
    size_t dst_stride = bitmap_stride(out.width, out.bit_count);
    auto *dst = static_cast<uint8_t *>(rows);
    if (out.bit_count == own.bit_count) {
        // At the same depth both strides match, so the rows are copied byte for byte.
        std::copy_n(b->rows.data() + size_t(start) * src_stride, size_t(n) * src_stride, dst);
        return n;
    }
    // The caller's buffer holds `n` rows from the bottom row `start`: view
    // it as a bitmap of n rows.
    bitmap_format part = out;
    part.height = n;
    // Zeroed first so padding bits beyond the width come back as zero.
    std::fill_n(dst, size_t(n) * dst_stride, uint8_t(0));  // padding bits zero
    for (int32_t i = 0; i < n; ++i) {
        // Row i of the buffer is bottom row start + i: with height 100, start 90 and i 0, it is
        // row 9 from the top, written to the buffer's bottom row.
        int32_t y_own = own.height - 1 - (start + i);  // from the top
        int32_t y_part = n - 1 - i;
        for (int32_t x = 0; x < own.width; ++x)
            write_pixel(part, dst, dst_stride, x, y_part,
                        read_pixel(own, b->rows.data(), src_stride, x, y_own));
    }
    return n;
}

// Contexts must go through delete_dc and the stock bitmap cannot be deleted; a bitmap or palette
// still selected in any context is refused.
bool delete_object(gdi_handle object) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.objects.find(object);
    if (it == r.objects.end() || it->second->what == kind::dc || object == r.stock_bitmap) return false;
    if (it->second->what == kind::bitmap && it->second->selected_in > 0) return false;
    if (it->second->what == kind::palette) {
        for (auto &o : r.objects)
            if (o.second->what == kind::dc && o.second->palette == object) return false;
    }
    r.objects.erase(it);
    return true;
}

// Takes 1 to 256 entries; the object is built outside the mutex and only its insertion is locked.
gdi_handle create_palette(const std::vector<rgb_quad> &entries) {
    if (entries.empty() || entries.size() > 256) return 0;
    auto p = std::make_unique<gdi_object>();
    p->what = kind::palette;
    p->entries = entries;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return add(r, std::move(p));
}

// A copy of the entries, empty for an unknown handle.
std::vector<rgb_quad> get_palette_entries(gdi_handle palette) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *p = find(r, palette, kind::palette);
    return p ? p->entries : std::vector<rgb_quad>{};
}

// The unscaled case: source and target rectangles share one size.
int set_dib_bits_to_device(gdi_handle dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                           int32_t src_y, const void *rows, const bitmap_format &format) {
    return stretch_dib_bits(dc, x, y, width, height, src_x, src_y, width, height, rows, format);
}

// Returns how many target rows got at least one pixel; bad arguments, a context with no drawable
// bitmap, or a rectangle wholly outside the bitmap give 0.
int stretch_dib_bits(gdi_handle dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                     int32_t src_y, int32_t src_width, int32_t src_height, const void *rows,
                     const bitmap_format &format) {
    if (!rows || !valid_format(format) || width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0)
        return 0;
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *d = find(r, dc, kind::dc);
    gdi_object *t = target_of(r, dc);
    if (!d || !t) return 0;
    const auto *src = static_cast<const uint8_t *>(rows);
    const size_t src_stride = bitmap_stride(format.width, format.bit_count);
    const size_t dst_stride = bitmap_stride(t->format.width, t->format.bit_count);
    // Target rectangle clipped to the bitmap.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + width, t->format.width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + height, t->format.height);
    if (x0 >= x1 || y0 >= y1) return 0;
    const int mode = d->stretch_mode;
    // Every target colour is computed before any is written, so a source lying in the target's own
    // rows is read unchanged.
    std::vector<rgb> out(size_t((x1 - x0) * (y1 - y0)));
    std::vector<bool> has(out.size(), false);
    // The source span [lo, hi) a target index covers: at least one pixel.
    auto span = [](int64_t i, int64_t n, int64_t src_n, int64_t origin, int64_t &lo, int64_t &hi) {
        lo = origin + i * src_n / n;
        hi = origin + (i + 1) * src_n / n;
        if (hi <= lo) hi = lo + 1;
    };
    for (int64_t ty = y0; ty < y1; ++ty) {
        int64_t sy0, sy1;
        // Source y counts from the top of the caller's image, as read_pixel expects.
        span(ty - y, height, src_height, src_y, sy0, sy1);
        sy0 = std::max<int64_t>(sy0, 0);
        sy1 = std::min<int64_t>(sy1, format.height);
        for (int64_t tx = x0; tx < x1; ++tx) {
            int64_t sx0, sx1;
            span(tx - x, width, src_width, src_x, sx0, sx1);
            sx0 = std::max<int64_t>(sx0, 0);
            sx1 = std::min<int64_t>(sx1, format.width);
            // A target pixel whose span lies wholly outside the source image is skipped and keeps
            // its old colour.
            if (sx0 >= sx1 || sy0 >= sy1) continue;
            // Colour-on-colour keeps this first pixel of the span; the other modes fold in the
            // whole span.
            rgb c = read_pixel(format, src, src_stride, int32_t(sx0), int32_t(sy0));
            if (mode != stretch_color_on_color) {
                uint64_t sr = 0, sg = 0, sb = 0, n = 0;
                for (int64_t sy = sy0; sy < sy1; ++sy)
                    for (int64_t sx = sx0; sx < sx1; ++sx) {
                        rgb p = read_pixel(format, src, src_stride, int32_t(sx), int32_t(sy));
                        // Each channel is folded separately, minimum here and maximum below, so
                        // the result can be a colour no single source pixel had.
                        if (mode == stretch_black_on_white) {
                            c = rgb{std::min(c.r, p.r), std::min(c.g, p.g), std::min(c.b, p.b)};
                        } else if (mode == stretch_white_on_black) {
                            c = rgb{std::max(c.r, p.r), std::max(c.g, p.g), std::max(c.b, p.b)};
                        }
                        // The sums are gathered in every folding mode but used only by halftone.
                        sr += p.r;
                        sg += p.g;
                        sb += p.b;
                        ++n;
                    }
                // A rounded mean over a span of at least one pixel: 0 and 255 give (255 + 1) / 2 =
                // 128.
                if (mode == stretch_halftone)
                    c = rgb{uint8_t((sr + n / 2) / n), uint8_t((sg + n / 2) / n), uint8_t((sb + n / 2) / n)};
            }
            size_t k = size_t((ty - y0) * (x1 - x0) + (tx - x0));
            out[k] = c;
            has[k] = true;
        }
    }
    int drawn_rows = 0;
    for (int64_t ty = y0; ty < y1; ++ty) {
        bool any = false;
        for (int64_t tx = x0; tx < x1; ++tx) {
            size_t k = size_t((ty - y0) * (x1 - x0) + (tx - x0));
            if (!has[k]) continue;
            write_pixel(t->format, t->rows.data(), dst_stride, int32_t(tx), int32_t(ty), out[k]);
            any = true;
        }
        // A row counts only if it wrote at least one pixel.
        drawn_rows += any ? 1 : 0;
    }
    return drawn_rows;
}

// Returns the colour as stored after depth conversion, or invalid_color outside the bitmap or
// without a drawable target.
color_ref get_pixel(gdi_handle dc, int32_t x, int32_t y) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *t = target_of(r, dc);
    if (!t || x < 0 || y < 0 || x >= t->format.width || y >= t->format.height) return invalid_color;
    rgb c = read_pixel(t->format, t->rows.data(), bitmap_stride(t->format.width, t->format.bit_count), x, y);
    return make_color(c.r, c.g, c.b);
}

// Returns the colour actually stored, read back, which on 16-bit or paletted targets differs from
// the one asked for.
color_ref set_pixel(gdi_handle dc, int32_t x, int32_t y, color_ref color) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *t = target_of(r, dc);
    if (!t || x < 0 || y < 0 || x >= t->format.width || y >= t->format.height) return invalid_color;
    size_t stride = bitmap_stride(t->format.width, t->format.bit_count);
    write_pixel(t->format, t->rows.data(), stride, x, y,
                rgb{uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)});
    rgb c = read_pixel(t->format, t->rows.data(), stride, x, y);
    return make_color(c.r, c.g, c.b);
}

// right and bottom are exclusive and the rectangle is clipped; a rectangle wholly outside still
// returns true with nothing drawn.
bool fill_rect(gdi_handle dc, int32_t left, int32_t top, int32_t right, int32_t bottom, color_ref color) {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    gdi_object *t = target_of(r, dc);
    if (!t) return false;
    size_t stride = bitmap_stride(t->format.width, t->format.bit_count);
    rgb c{uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    int32_t x0 = std::max(left, 0), x1 = std::min(right, t->format.width);
    int32_t y0 = std::max(top, 0), y1 = std::min(bottom, t->format.height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) write_pixel(t->format, t->rows.data(), stride, x, y, c);
    return true;
}

// Leaves out the screen context and the stock bitmap, so it is 0 when nothing the callers made is
// alive.
size_t gdi_live_objects() {
    registry &r = the_registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.objects.size() - 2;
}

}  // namespace anpr::platform
