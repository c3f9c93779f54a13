// Pixel-format conversions of TDIB: every step and every SetPixelFormat pair
// against a per-pixel reference, the handle kept, and the failures that
// leave the image as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "anpr_dib.h"
#include "dib/dib_support.h"

namespace {

using dibtest::color_at;

// ---- an independent reference --------------------------------------------

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    // Packs a colour as 0xRRGGBB, blue in the low byte, the layout red, green and blue below take
    // apart.
    return b | g << 8 | r << 16;
}
uint32_t red(uint32_t c) {
    return c >> 16 & 255;
}
uint32_t green(uint32_t c) {
    return c >> 8 & 255;
}
uint32_t blue(uint32_t c) {
    return c & 255;
}
uint32_t grey(uint32_t v) {
    return rgb(v, v, v);
}
// Weighted grey with the weights rounded per channel in extended precision.
uint32_t weighted(uint32_t c) {
    // Each channel is rounded on its own before the sum: white gives 76 + 150 + 28 = 254, the
    // value the Examples test expects for white.
    auto w = [](uint32_t v, long double k) { return uint32_t(std::rint(v * k)); };
    return w(red(c), 0.30L) + w(green(c), 0.59L) + w(blue(c), 0.11L);
}
uint32_t mean3(uint32_t c) {
    // Integer division truncates: a colour with channels 1, 0, 0 has mean 0.
    return (red(c) + green(c) + blue(c)) / 3;
}

using colour_map = std::function<uint32_t(uint32_t)>;

const colour_map to_weighted = [](uint32_t c) { return grey(weighted(c)); };
const colour_map to_mean = [](uint32_t c) { return grey(mean3(c)); };
// Only a truncated mean of 0 stays black, so any channel sum of 3 or more becomes white.
const colour_map to_mono = [](uint32_t c) { return mean3(c) ? grey(255) : grey(0); };
// Sixteen grey levels: the mean is truncated to a level by /16, then spread by 17; 15 gives 0, 16
// gives 17, 255 gives 255.
const colour_map to_ramp16 = [](uint32_t c) { return grey(17 * (mean3(c) / 16)); };
const colour_map same = [](uint32_t c) { return c; };
// Applies a first, then b.
colour_map then(const colour_map &a, const colour_map &b) {
    return [a, b](uint32_t c) { return b(a(c)); };
}

// A picture of the depth with a random colour table and random pixels; 15
// stands for a pf15bit image (16-bit header, 15-bit accessors).
void make_source(TDIB &image, int bits, int32_t width, uint32_t seed) {
    // Every source has exactly three rows; the test loops and the biSizeImage check rely on this.
    const int32_t height = 3;
    // Depth 15 gets its own image, pf15bit, filled with random 15-bit values; every other depth
    // goes to make_random.
    if (bits != 15) {
        dibtest::make_random(image, bits, width, height, seed);
        return;
    }
    image.New(width, height, pf15bit, 96, 120);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.SetPixelValue(x, y, rng() & 0x7FFFu);
}

std::vector<uint8_t> block_bytes(const TDIB &image) {
    // Copies the whole block from the info header on, so comparisons cover header, colour table
    // and pixels together.
    const uint8_t *p = image.DibInfoPointer();
    return std::vector<uint8_t>(p, p + image.MemorySize());
}

// Every row's bits past the last pixel are zero.
bool padding_clear(const TDIB &image) {
    // Bits a row really uses; width 3 at 4 bits uses 12, so bits 12 up to the stride end must be
    // clear.
    const uint32_t used_bits = image.GetWidth() * uint32_t(image.GetBitCount());
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        const uint8_t *row = image.LineBits()[y];
        // Bits are tested most significant first within each byte, the order pixels are packed.
        for (uint32_t bit = used_bits; bit < image.BytesPerLine() * 8; ++bit)
            if (row[bit / 8] & (0x80u >> (bit % 8))) return false;
    }
    return true;
}

// The table a conversion writes for the depth.
bool standard_table(const TDIB &image) {
    const int n = image.Colors();
    for (int i = 0; i < n; ++i) {
        // Two entries must be black then white, sixteen a ramp in steps of 17, any other count the
        // identity ramp; the entry is masked to its low 32 bits.
        uint32_t want = n == 2    ? grey(255u * uint32_t(i))
                        : n == 16 ? grey(17u * uint32_t(i))
                                  : grey(uint32_t(i));
        if ((image.GetPaletteEntry(i) & 0xFFFFFFFFu) != want) return false;
    }
    return true;
}

// One case: the source depth, the action, and either the result depth with a per-pixel colour map
// or the refusal message.
struct conversion {
    const char *name;
    int source_bits;
    std::function<void(TDIB &)> run;
    int result_bits;    // 0: refused with `message`
    colour_map expect;  // source colour -> result colour
    const char *message;
};

// Wraps SetPixelFormat to a fixed target as a case action.
std::function<void(TDIB &)> to(TPixelFormat f) {
    return [f](TDIB &d) { d.SetPixelFormat(f); };
}

std::vector<conversion> conversions() {
    // Message expected for every pair that has no route.
    const char *not_available = "Function not available :-(";
    std::vector<conversion> t = {
        // single steps
        {"TrueColorToGray256 weighted", 24, [](TDIB &d) { d.TrueColorToGray256(true, true, true, true); }, 8,
         to_weighted, nullptr},
        {"TrueColorToGray256 mean", 24, [](TDIB &d) { d.TrueColorToGray256(false, true, true, true); }, 8,
         [](uint32_t c) { return grey(uint32_t(std::lround((red(c) + green(c) + blue(c)) / 3.0))); },
         nullptr},
        {"TrueColorToGray256 red and blue", 24,
         [](TDIB &d) { d.TrueColorToGray256(false, true, false, true); }, 8,
         [](uint32_t c) { return grey(uint32_t(std::rint((red(c) + blue(c)) / 2.0))); }, nullptr},
        {"TrueColorToGray256 weighted green", 24,
         [](TDIB &d) { d.TrueColorToGray256(true, false, true, false); }, 8,
         [](uint32_t c) { return grey(weighted(c & 0xFF00u)); }, nullptr},
        {"TwoByteToGray256", 16, [](TDIB &d) { d.TwoByteToGray256(); }, 8, to_weighted, nullptr},
        {"TwoByteToGray256 of 15 bits", 15, [](TDIB &d) { d.TwoByteToGray256(); }, 8, to_weighted, nullptr},
        {"TrueColor32ToTrueColor", 32, [](TDIB &d) { d.TrueColor32ToTrueColor(); }, 24, same, nullptr},
        {"Gray256ToTrueColor", 8, [](TDIB &d) { d.Gray256ToTrueColor(); }, 24, same, nullptr},
        {"Gray16ToTrueColor", 4, [](TDIB &d) { d.Gray16ToTrueColor(); }, 24, same, nullptr},
        {"Gray256ToMono", 8, [](TDIB &d) { d.Gray256ToMono(); }, 1, to_mono, nullptr},
        {"Gray16ToMono", 4, [](TDIB &d) { d.Gray16ToMono(); }, 1, to_mono, nullptr},
        {"Gray256ToGray16", 8, [](TDIB &d) { d.Gray256ToGray16(); }, 4, to_ramp16, nullptr},
        {"MonoToGray256", 1, [](TDIB &d) { d.MonoToGray256(); }, 8, to_mean, nullptr},
        {"MonoToGray16", 1, [](TDIB &d) { d.MonoToGray16(); }, 4, to_ramp16, nullptr},
        {"Gray16ToGray256", 4, [](TDIB &d) { d.Gray16ToGray256(); }, 8, to_mean, nullptr},
        // wrong depths
        {"Gray256ToMono of 24 bits", 24, [](TDIB &d) { d.Gray256ToMono(); }, 0, nullptr,
         "This operation requires 8 bit per pixel bitmap !"},
        {"MonoToGray16 of 4 bits", 4, [](TDIB &d) { d.MonoToGray16(); }, 0, nullptr,
         "This operation requires 1 bit per pixel bitmap !"},
        {"TrueColor32ToTrueColor of 24 bits", 24, [](TDIB &d) { d.TrueColor32ToTrueColor(); }, 0, nullptr,
         "This operation requires 32 bit per pixel bitmap !"},
        {"TwoByteToGray256 of 8 bits", 8, [](TDIB &d) { d.TwoByteToGray256(); }, 0, nullptr,
         "This operation requires 16 bit per pixel bitmap !"},
        {"TrueColorToGray256 without a channel", 24,
         [](TDIB &d) { d.TrueColorToGray256(true, false, false, false); }, 0, nullptr,
         "Unable to convert RGB to Gray without one channel selected !"},
        {"FixGrayPalette of 4 bits", 4, [](TDIB &d) { d.FixGrayPalette(); }, 0, nullptr,
         "This operation requires 8 bit per pixel bitmap !"},
    };
    // SetPixelFormat between every pair of container formats.
    const int sources[] = {1, 4, 8, 15, 16, 24, 32};
    // Adds all 7 x 7 = 49 pairs after the 21 named cases.
    const TPixelFormat targets[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
    for (int s : sources) {
        for (TPixelFormat target : targets) {
            // Maps the source depth to its format; 15 stands for pf15bit.
            const TPixelFormat from = s == 1    ? pf1bit
                                      : s == 4  ? pf4bit
                                      : s == 8  ? pf8bit
                                      : s == 15 ? pf15bit
                                      : s == 16 ? pf16bit
                                      : s == 24 ? pf24bit
                                                : pf32bit;
            // Each pair starts as refused; the branches below turn the reachable ones into
            // expected successes.
            conversion c{"SetPixelFormat", s, to(target), 0, nullptr, not_available};
            // Converting to the format already held must change nothing.
            if (from == target) {
                c.result_bits = s;
                c.expect = same;
                c.message = nullptr;
            } else if (target == pf1bit || target == pf4bit || target == pf8bit || target == pf24bit) {
                const bool colour = s == 24 || s == 32;
                colour_map step = target == pf1bit ? to_mono : target == pf4bit ? to_ramp16 : nullptr;
                if (target == pf8bit) {
                    // Colour and 16-bit sources go through weighted grey; 1 and 4-bit sources use
                    // the mean, which leaves a grey table entry as it is.
                    c.expect = colour || s == 15 || s == 16 ? to_weighted : to_mean;
                } else if (target == pf24bit) {
                    c.expect = s == 1 ? to_mean : same;
                } else {
                    // From colour, 1 and 4-bit targets are weighted grey first, then the step: 24
                    // to 4 bits is ramp16 of the weighted grey.
                    c.expect = colour ? then(to_weighted, step) : step;
                }
                c.result_bits = target == pf1bit ? 1 : target == pf4bit ? 4 : target == pf8bit ? 8 : 24;
                c.message = nullptr;
                if ((s == 15 || s == 16) && target != pf8bit) {  // no road from 5-5-5 words but to grey
                    c.result_bits = 0;
                    c.expect = nullptr;
                    c.message = not_available;
                }
            }
            t.push_back(c);
        }
    }
    return t;
}

std::string describe(const conversion &c, int32_t width) {
    return std::string(c.name) + " from " + std::to_string(c.source_bits) + " bits -> " +
           std::to_string(c.result_bits) + " bits, width " + std::to_string(width);
}

TEST(Conversions, EveryStepAndPairAgainstReference) {
    // The seed rises per image, so each source differs but every run is repeatable.
    uint32_t seed = 1;
    for (const conversion &c : conversions()) {
        // 31 and 33 fall on either side of 32 pixels, which at 1 bit fill exactly 4 bytes, so row
        // padding is exercised.
        for (int32_t width : {1, 3, 31, 33}) {
            SCOPED_TRACE(describe(c, width));
            TDIB image;
            make_source(image, c.source_bits, width, seed++);
            // Handle, header, raw bytes and every source colour are captured before the action
            // runs.
            const ANPR_HGLOBAL handle = image.GetHandle();
            const TBitmapInfoHeader before = *image.Header();
            const std::vector<uint8_t> bytes = block_bytes(image);
            std::vector<uint32_t> colours;
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x) colours.push_back(color_at(image, x, y));

            // result_bits 0 means the action must throw EDIBError with the expected text and leave
            // both the bytes and the handle untouched.
            if (!c.result_bits) {
                try {
                    c.run(image);
                    ADD_FAILURE() << "no error";
                } catch (const EDIBError &e) {
                    EXPECT_STREQ(e.what(), c.message);
                }
                EXPECT_EQ(block_bytes(image), bytes) << "a refused conversion changed the image";
                EXPECT_EQ(image.GetHandle(), handle);
                continue;
            }
            c.run(image);
            // A successful conversion must keep the same handle, still own its memory and stay
            // locked.
            EXPECT_EQ(image.GetHandle(), handle);
            EXPECT_TRUE(image.GetFreeMemory());
            EXPECT_GE(image.LockCount(), 1);
            // A pf15bit image stores 16 as its header bit count.
            const int stored_bits = c.result_bits == 15 ? 16 : c.result_bits;
            ASSERT_EQ(image.GetBitCount(), stored_bits);
            const TBitmapInfoHeader &after = *image.Header();
            EXPECT_EQ(after.biWidth, before.biWidth);
            EXPECT_EQ(after.biHeight, before.biHeight);
            EXPECT_EQ(after.biXPelsPerMeter, before.biXPelsPerMeter);
            EXPECT_EQ(after.biYPelsPerMeter, before.biYPelsPerMeter);
            // Three rows, so the image size is three strides.
            EXPECT_EQ(after.biSizeImage, 3 * image.BytesPerLine());
            EXPECT_EQ(int32_t(after.biClrUsed), image.Colors());
            uint32_t total = 0, used = 0, stride = 0;
            TPixelFormat f = image.PixelFormat();
            // The reference size for the new format must match both the image and the global block
            // behind the handle.
            ASSERT_TRUE(CalcDIBSize(width, 3, f, total, used, stride));
            EXPECT_EQ(image.MemorySize(), total);
            EXPECT_EQ(anpr_global_size(handle), size_t(total)) << "the block has the converted size";
            // Only a real change of depth rewrites the table and padding; same-format cases skip
            // these checks.
            if (c.result_bits != c.source_bits) {
                EXPECT_TRUE(standard_table(image));
                EXPECT_TRUE(padding_clear(image));
            }
            // k walks the saved colours in the order they were recorded.
            size_t k = 0;
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x, ++k) {
                    uint32_t want = c.expect(colours[k]);
                    ASSERT_EQ(color_at(image, x, y), want)
                        << "pixel " << x << "," << y << " from colour " << std::hex << colours[k];
                }
        }
    }
}

// ---- the examples of the conversions -------------------------------------

TEST(Conversions, Examples) {
    TDIB rgb24;
    rgb24.New(2, 1, pf24bit, 0, 0);
    rgb24.SetPixelRGB(0, 0, 0xFFFFFF);
    rgb24.SetPixelRGB(1, 0, rgb(10, 200, 30));
    rgb24.SetPixelFormat(pf8bit);
    EXPECT_EQ(rgb24.GetPixelValue(0, 0), 254u) << "pure white is 254 in weighted grey";
    EXPECT_TRUE(rgb24.IsPaletteNormalized()) << "the identity ramp";

    TDIB g8;
    g8.New(4, 1, pf8bit, 0, 0);
    // Dividing by 16 turns 0, 15, 16 and 255 into nibbles 0, 0, 1 and 15; multiplying back by 17
    // gives 0, 0, 17 and 255.
    const uint32_t values[] = {0, 15, 16, 255};
    for (int x = 0; x < 4; ++x) g8.SetPixelValue(x, 0, values[x]);
    g8.Gray256ToGray16();
    EXPECT_EQ(g8.LineBits()[0][0], 0x00);  // nibbles 0, 0
    EXPECT_EQ(g8.LineBits()[0][1], 0x1F);  // nibbles 1, 15
    g8.Gray16ToGray256();
    const uint32_t back[] = {0, 0, 17, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g8.GetPixelValue(x, 0), back[x]);

    TDIB green;
    green.New(1, 1, pf24bit, 0, 0);
    green.SetPixelRGB(0, 0, rgb(200, 100, 50));
    // Green alone, unweighted, gives 100; with weighting on, the same pixel gives only the green
    // term, 100 x 0.59 = 59.
    green.TrueColorToGray256(false, false, true, false);
    EXPECT_EQ(green.GetPixelValue(0, 0), 100u);
    green.New(1, 1, pf24bit, 0, 0);
    green.SetPixelRGB(0, 0, rgb(200, 100, 50));
    green.TrueColorToGray256(true, false, true, false);
    EXPECT_EQ(green.GetPixelValue(0, 0), 59u);  // green weight of 100 only

    TDIB mono;
    mono.New(3, 1, pf8bit, 0, 0);
    mono.SetPixelValue(1, 0, 1);
    mono.SetPixelValue(2, 0, 200);
    // Greys 0, 1 and 200 become bits 0, 1, 1 packed high first, 0110 0000 = 0x60.
    mono.SetPixelFormat(pf1bit);
    EXPECT_EQ(mono.LineBits()[0][0], 0x60) << "every grey above 0 becomes white";
}

TEST(Conversions, MonoWithWhiteFirstTableKeepsItsColours) {
    // A 1-bit file may list white first; converting must not invert it.
    for (TPixelFormat target : {pf4bit, pf8bit, pf24bit}) {
        TDIB d;
        d.New(2, 1, pf1bit, 0, 0);
        // Index 0 is white here, so pixel 0 must stay white after conversion.
        d.SetPaletteEntry(0, 0xFFFFFF);
        d.SetPaletteEntry(1, 0x000000);
        d.SetPixelValue(1, 0, 1);
        d.SetPixelFormat(target);
        EXPECT_EQ(color_at(d, 0, 0), grey(255)) << int(target);
        EXPECT_EQ(color_at(d, 1, 0), grey(0)) << int(target);
    }
}

TEST(Conversions, ChainsRunOnAWorkCopy) {
    // 1 -> 24 bits takes two steps; both land in the one block.
    TDIB d;
    d.New(5, 2, pf1bit, 0, 0);
    d.SetPixelValue(4, 1, 1);
    const ANPR_HGLOBAL handle = d.GetHandle();
    d.SetPixelFormat(pf24bit);
    EXPECT_EQ(d.GetHandle(), handle);
    EXPECT_EQ(d.GetPixelRGB(4, 1), 0xFFFFFFu);
    EXPECT_EQ(d.GetPixelRGB(3, 1), 0u);
    // Both steps leave the image with a single lock.
    EXPECT_EQ(d.LockCount(), 1);
}

TEST(Conversions, FailedResizeLeavesTheImageAsItWas) {
    // A block locked by someone else cannot be resized.
    TDIB d;
    dibtest::make_random(d, 8, 33, 3, 7);
    const std::vector<uint8_t> bytes = block_bytes(d);
    // The extra lock taken outside the TDIB keeps the block from being resized, so both
    // conversions must throw.
    ASSERT_NE(anpr_global_lock(d.GetHandle()), nullptr);
    EXPECT_THROW(d.SetPixelFormat(pf24bit), EDIBError);
    EXPECT_THROW(d.Gray256ToTrueColor(), EDIBError);
    EXPECT_EQ(d.GetBitCount(), 8);
    EXPECT_EQ(block_bytes(d), bytes);
    // The first stored row, three strides before the block's end, holds row 2, so the bytes are
    // stored bottom-up; byte 32 there is pixel (32, 2).
    EXPECT_EQ(d.GetPixelValue(32, 2), uint32_t(bytes[d.MemorySize() - d.BytesPerLine() * 3 + 32]));
    // Once the outside lock is released, the same conversion succeeds.
    anpr_global_unlock(d.GetHandle());
    d.SetPixelFormat(pf24bit);
    EXPECT_EQ(d.GetBitCount(), 24);
}

TEST(Conversions, RefusedOnAnImageWithoutABlock) {
    TDIB empty;
    EXPECT_NO_THROW(empty.SetPixelFormat(pf8bit));  // already the format it reports
    // With no block, any other target must throw.
    EXPECT_THROW(empty.SetPixelFormat(pf24bit), EDIBError);
    EXPECT_THROW(empty.MonoToGray256(), EDIBError);

    // Viewed memory has no block to resize.
    TDIB source;
    source.New(2, 2, pf8bit, 0, 0);
    std::vector<uint8_t> copy = block_bytes(source);
    TDIB view;
    // The view works over the copied bytes without owning a block, so converting throws and the
    // depth stays at 8.
    view.InitFromDIBPointer(copy.data(), copy.size());
    EXPECT_THROW(view.Gray256ToTrueColor(), EDIBError);
    EXPECT_EQ(view.GetBitCount(), 8);
}

}  // namespace
