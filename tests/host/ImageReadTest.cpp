// Reading image files for the tool: sizes and memory checked before anything is allocated, the
// file's own alpha channel, and the display window of formats that have one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ReadStored;
using testing_support::ScopedFolder;
using testing_support::StoredImage;
using testing_support::ToolLimits;
using testing_support::WriteClaimingPng;
using testing_support::WriteStored;

// Writes a float file of one pixel with `channels` to `path` and reads it as the tool does.
void WriteAndReadOnePixel(const std::string& path, const std::vector<std::string>& channels,
                          int alpha_channel, const std::vector<float>& stored,
                          PF_PixelFloat* pixel) {
    OIIO::ImageSpec layout(1, 1, static_cast<int>(channels.size()), OIIO::TypeDesc::FLOAT);
    layout.channelnames = channels;
    layout.alpha_channel = alpha_channel;
    WriteStored(path, layout, stored);
    tool::Image image;
    std::string why;
    ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &image, &why)) << why;
    ASSERT_EQ(image.pixels.size(), 1u);
    *pixel = image.pixels[0];
}

// A header that claims more pixels than a layer may have, or than there is memory for, is
// refused with the reason before the pixels are read or room is made for them.
TEST(ImageRead, ImpossibleSizesAreRefusedUpFront) {
    struct Case {
        uint32_t width, height;
        uint64_t memory;
        const char* reason;
    };
    const Case kCases[] = {
        {100000, 100000, UINT64_MAX,
         "the image is 100000x100000 pixels; width and height must be 1 to 30000"},
        {30001, 1, UINT64_MAX, "the image is 30001x1 pixels; width and height must be 1 to 30000"},
        {1, 30001, UINT64_MAX, "the image is 1x30001 pixels; width and height must be 1 to 30000"},
        {20000, 20000, 1ull << 30,
         "the image of 20000x20000 pixels needs 6112 MB, more than the "
         "1024 MB there are"},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        const std::string path = folder.File("claims.png");
        WriteClaimingPng(path, c.width, c.height);
        tool::Image image;
        std::string why;
        EXPECT_FALSE(tool::ReadImage(path, {30000, c.memory}, &image, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(image.pixels.empty());
    }
}

// A header that fits but a file that ends where its pixels should start fails with the image
// library's reason on one line.
TEST(ImageRead, FileEndingEarlyFails) {
    ScopedFolder folder;
    const std::string path = folder.File("short.png");
    WriteClaimingPng(path, 20000, 20000);
    tool::Image image;
    std::string why;
    EXPECT_FALSE(tool::ReadImage(path, ToolLimits(), &image, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_TRUE(image.pixels.empty());
}

// Alpha is the channel the file names as alpha: no other channel stands in for it, and colour
// is taken from the channels that are not alpha.
TEST(ImageRead, AlphaIsTheFilesAlphaChannel) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> channels;
        int alpha_channel;
        std::vector<float> stored;
        PF_PixelFloat want;  // A, R, G, B
    };
    const Case kCases[] = {
        {"depth is no alpha",
         "rgbz.exr",
         {"R", "G", "B", "Z"},
         -1,
         {0.2f, 0.4f, 0.6f, 0.25f},
         {1, 0.2f, 0.4f, 0.6f}},
        {"grey", "y.exr", {"Y"}, -1, {0.3f}, {1, 0.3f, 0.3f, 0.3f}},
        {"grey and alpha", "ya.exr", {"Y", "A"}, 1, {0.15f, 0.5f}, {0.5f, 0.3f, 0.3f, 0.3f}},
        {"a matte alone", "a.exr", {"A"}, 0, {0.25f}, {0.25f, 1, 1, 1}},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        PF_PixelFloat p{};
        ASSERT_NO_FATAL_FAILURE(
            WriteAndReadOnePixel(folder.File(c.file), c.channels, c.alpha_channel, c.stored, &p));
        EXPECT_FLOAT_EQ(p.alpha, c.want.alpha) << c.name;
        EXPECT_FLOAT_EQ(p.red, c.want.red) << c.name;
        EXPECT_FLOAT_EQ(p.green, c.want.green) << c.name;
        EXPECT_FLOAT_EQ(p.blue, c.want.blue) << c.name;
    }
    // The image library's GIF reader gives its alpha an index past its channels (R, G, B, A).
    OIIO::ImageSpec layout(2, 1, 4, OIIO::TypeDesc::UINT8);
    layout.alpha_channel = 3;
    WriteStored(folder.File("two.gif"), layout, {0, 0, 0, 1, 0.2f, 0.2f, 0.2f, 1});
    tool::Image image;
    std::string why;
    ASSERT_TRUE(tool::ReadImage(folder.File("two.gif"), ToolLimits(), &image, &why)) << why;
    ASSERT_EQ(image.pixels.size(), 2u);
    EXPECT_EQ(image.pixels[0].alpha, 1.0f);
    EXPECT_EQ(image.pixels[1].alpha, 1.0f);
}

// Colour is taken by the channels' names: red, green and blue as named (a missing one is 0),
// else grey from luminance (Y), else the first three channels other than alpha, or the first
// one as grey, whatever their names.
TEST(ImageRead, ColourIsTakenByTheChannelsNames) {
    struct Case {
        const char* file;
        std::vector<std::string> channels;
        int alpha_channel;
        std::vector<float> stored;
        PF_PixelFloat want;  // A, R, G, B
    };
    const Case kCases[] = {
        {"rg.exr", {"R", "G"}, -1, {0.2f, 0.4f}, {1, 0.2f, 0.4f, 0}},
        {"rg.tif", {"R", "G"}, -1, {0.2f, 0.4f}, {1, 0.2f, 0.4f, 0}},
        {"gba.exr", {"G", "B", "A"}, 2, {0.1f, 0.2f, 0.5f}, {0.5f, 0, 0.2f, 0.4f}},
        {"b.exr", {"B"}, -1, {0.3f}, {1, 0, 0, 0.3f}},
        {"rgz.exr", {"R", "G", "Z"}, -1, {0.2f, 0.4f, 7}, {1, 0.2f, 0.4f, 0}},
        {"rgby.exr", {"R", "G", "B", "Y"}, -1, {0.2f, 0.4f, 0.6f, 0.9f}, {1, 0.2f, 0.4f, 0.6f}},
        // Luminance and chroma: grey from the luminance.
        {"ybyry.exr", {"Y", "BY", "RY"}, -1, {0.3f, 0.1f, 0.2f}, {1, 0.3f, 0.3f, 0.3f}},
        {"ya.png", {"Y", "A"}, 1, {102 / 255.0f, 1}, {1, 0.4f, 0.4f, 0.4f}},
        // Other names: the first three, or the first as grey.
        {"uv.exr", {"U", "V"}, -1, {0.2f, 0.4f}, {1, 0.2f, 0.2f, 0.2f}},
        {"uvw.exr", {"U", "V", "W"}, -1, {0.2f, 0.4f, 0.6f}, {1, 0.2f, 0.4f, 0.6f}},
        {"uva.exr", {"U", "V", "A"}, 2, {0.1f, 0.2f, 0.5f}, {0.5f, 0.2f, 0.2f, 0.2f}},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        PF_PixelFloat p{};
        ASSERT_NO_FATAL_FAILURE(
            WriteAndReadOnePixel(folder.File(c.file), c.channels, c.alpha_channel, c.stored, &p));
        EXPECT_NEAR(p.alpha, c.want.alpha, 1e-6f) << c.file;
        EXPECT_NEAR(p.red, c.want.red, 1e-6f) << c.file;
        EXPECT_NEAR(p.green, c.want.green, 1e-6f) << c.file;
        EXPECT_NEAR(p.blue, c.want.blue, 1e-6f) << c.file;
    }
}

// A pixel of a test pattern: red and green count the data window's columns and rows.
PF_PixelFloat Pattern(int x, int y) {
    return {1, static_cast<float>(x) / 128, static_cast<float>(y) / 128, 0.5f};
}

// An EXR or TIFF image is its display window: the data window's pixels lie at their offset in
// it, cropped to it, and the rest is transparent. Formats without a display window (PNG) keep
// their pixels at the origin whatever offset they record. Any window the image library takes is
// read, at any origin, tiled or not, and the pixels are the ones the library itself reads.
TEST(ImageRead, DataWindowLiesInPlaceInTheDisplayWindow) {
    struct Case {
        const char* file;
        int x, y, width, height;                          // the data window
        int tile_width, tile_height;                      // 0: scanlines
        int frame_x, frame_y, frame_width, frame_height;  // the display window
        int want_width, want_height;
        int shift_x, shift_y;  // where the data window's pixel (0, 0) lands in the image
    };
    const Case kCases[] = {
        {"window.exr", 60, 40, 100, 60, 0, 0, 0, 0, 200, 120, 200, 120, 60, 40},
        {"window-tiled.exr", 60, 40, 100, 60, 16, 16, 0, 0, 200, 120, 200, 120, 60, 40},
        {"window.tif", 60, 40, 100, 60, 0, 0, 0, 0, 200, 120, 200, 120, 60, 40},
        {"window-tiled.tif", 60, 40, 100, 60, 16, 16, 0, 0, 200, 120, 200, 120, 60, 40},
        {"overscan.exr", -8, -6, 64, 44, 0, 0, 0, 0, 48, 32, 48, 32, -8, -6},
        {"overscan-tiled.exr", -8, -6, 64, 44, 16, 16, 0, 0, 48, 32, 48, 32, -8, -6},
        {"outside.exr", 300, 10, 20, 20, 0, 0, 0, 0, 200, 120, 200, 120, 300, 10},
        {"offset.png", 60, 40, 100, 60, 0, 0, 0, 0, 100, 60, 100, 60, 0, 0},
        // A frame at a negative origin: filled by the data window, and inside a data window
        // that reaches past it on every side (tiles taller than wide, not lined up with it).
        {"negative.exr", -8, -8, 32, 32, 0, 0, -8, -8, 32, 32, 32, 32, 0, 0},
        {"negative-tiled.exr", -8, -8, 32, 32, 16, 8, -8, -8, 32, 32, 32, 32, 0, 0},
        {"around.exr", -20, -30, 50, 60, 0, 0, -8, -8, 32, 32, 32, 32, -12, -22},
        {"around-tiled.exr", -20, -30, 50, 60, 16, 8, -8, -8, 32, 32, 32, 32, -12, -22},
        // Data windows wholly outside the frame: above and left of it, below and right.
        {"above-tiled.exr", -100, -90, 20, 20, 16, 16, -8, -8, 32, 32, 32, 32, -92, -82},
        {"below.exr", 30, 40, 10, 10, 0, 0, -8, -8, 32, 32, 32, 32, 38, 48},
        // Partly outside right and below, the tiles not dividing the data window.
        {"partly-tiled.exr", 20, 10, 50, 41, 16, 16, 0, 0, 48, 32, 48, 32, 20, 10},
        {"partly-tiled.tif", 20, 10, 50, 41, 16, 16, 0, 0, 48, 32, 48, 32, 20, 10},
        // More rows than one strip holds, starting above the frame.
        {"tall.exr", -3, -300, 8, 600, 0, 0, -2, -250, 6, 500, 6, 500, -1, -50},
        {"tall-tiled.exr", -3, -300, 8, 600, 16, 16, -2, -250, 6, 500, 6, 500, -1, -50},
        // An offset far above and left of the origin: still the pixels of the image.
        {"far-offset.png", -5, -2999, 40, 30, 0, 0, 0, 0, 40, 30, 40, 30, 0, 0},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        OIIO::ImageSpec layout(c.width, c.height, 4, OIIO::TypeDesc::FLOAT);
        layout.x = c.x;
        layout.y = c.y;
        layout.full_x = c.frame_x;
        layout.full_y = c.frame_y;
        layout.full_width = c.frame_width;
        layout.full_height = c.frame_height;
        layout.tile_width = c.tile_width;
        layout.tile_height = c.tile_height;
        layout.alpha_channel = 3;
        std::vector<float> samples;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const PF_PixelFloat p = Pattern(x, y);
                samples.insert(samples.end(), {p.red, p.green, p.blue, p.alpha});
            }
        }
        const std::string path = folder.File(c.file);
        WriteStored(path, layout, samples);
        // What the image library reads from the file's data window (PNG rounds to 8 bits).
        const StoredImage stored = ReadStored(path);
        ASSERT_EQ(stored.layout.width, c.width) << c.file;
        ASSERT_EQ(stored.layout.height, c.height) << c.file;
        ASSERT_EQ(stored.layout.tile_height, c.tile_height) << c.file;
        tool::Image image;
        std::string why;
        ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &image, &why)) << c.file << ": " << why;
        ASSERT_EQ(image.width, c.want_width) << c.file;
        ASSERT_EQ(image.height, c.want_height) << c.file;
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(c.want_width) * c.want_height);
        int mismatches = 0;
        int inside_count = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int dx = x - c.shift_x;
                const int dy = y - c.shift_y;
                const bool inside = dx >= 0 && dy >= 0 && dx < c.width && dy < c.height;
                inside_count += inside;
                const PF_PixelFloat want =
                    inside ? PF_PixelFloat{stored.At(dx, dy, 3), stored.At(dx, dy, 0),
                                           stored.At(dx, dy, 1), stored.At(dx, dy, 2)}
                           : PF_PixelFloat{0, 0, 0, 0};
                const PF_PixelFloat& got = image.pixels[static_cast<size_t>(y) * image.width + x];
                if (got.alpha != want.alpha || got.red != want.red || got.green != want.green ||
                    got.blue != want.blue) {
                    if (mismatches++ == 0) {
                        ADD_FAILURE() << c.file << ": first wrong pixel at (" << x << ", " << y
                                      << "): " << got.alpha << " " << got.red << " " << got.green
                                      << " " << got.blue;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.file << " (" << inside_count << " pixels from the file)";
    }
}

// What --overscan writes (the output world with its origin in the layer's frame) reads back as
// the layer's frame with the pixels in place.
TEST(ImageRead, OverscanOutputReadsBackInPlace) {
    tool::Image world;
    world.width = 64;
    world.height = 44;
    for (int y = 0; y < world.height; ++y) {
        for (int x = 0; x < world.width; ++x) {
            world.pixels.push_back(Pattern(x, y));
        }
    }
    ScopedFolder folder;
    const std::string path = folder.File("overscan.exr");
    std::string why;
    ASSERT_TRUE(tool::WriteImage(path, world, -8, -6, 48, 32, true, &why)) << why;
    tool::Image layer;
    ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &layer, &why)) << why;
    ASSERT_EQ(layer.width, 48);
    ASSERT_EQ(layer.height, 32);
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {47, 0}, {0, 31}, {47, 31}}) {
        const PF_PixelFloat& got = layer.pixels[static_cast<size_t>(y) * 48 + x];
        const PF_PixelFloat want = Pattern(x + 8, y + 6);
        EXPECT_EQ(got.red, want.red) << x << "," << y;
        EXPECT_EQ(got.green, want.green) << x << "," << y;
    }
}

}  // namespace
