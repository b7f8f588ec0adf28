// Image files and the tool's images: files hold colour as their format does (premultiplied by
// alpha, or straight in formats made for it), the tool's images straight colour as the host's
// worlds do. Each file is written or read here exactly as stored, bypassing the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/ImageFileSupport.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ReadStored;
using testing_support::ScopedFolder;
using testing_support::StoredImage;
using testing_support::ToolLimits;
using testing_support::WriteStored;

constexpr float k8 = 1.0f / 255;

void ExpectPixel(const PF_PixelFloat& got, const PF_PixelFloat& want, float tolerance,
                 const char* what) {
    EXPECT_NEAR(got.alpha, want.alpha, tolerance) << what;
    EXPECT_NEAR(got.red, want.red, tolerance) << what;
    EXPECT_NEAR(got.green, want.green, tolerance) << what;
    EXPECT_NEAR(got.blue, want.blue, tolerance) << what;
}

// A file of 2 x 2 equal pixels in each format's own terms gives the straight colour; without
// alpha there is no colour.
TEST(ImageAlpha, ReadingGivesStraightColour) {
    struct Case {
        const char* name;
        const char* file;
        OIIO::TypeDesc type;
        bool straight;              // the file marks its colour as straight
        std::vector<float> stored;  // R, G, B (, A)
        PF_PixelFloat want;         // A, R, G, B
        float tolerance;
    };
    const Case kCases[] = {
        {"PNG at half alpha",
         "half.png",
         OIIO::TypeDesc::UINT8,
         true,
         {128 * k8, 51 * k8, 26 * k8, 128 * k8},
         {128 * k8, 128 * k8, 51 * k8, 26 * k8},
         1e-6f},
        {"PNG, a faint pixel",
         "faint.png",
         OIIO::TypeDesc::UINT8,
         true,
         {102 * k8, 51 * k8, 0, 3 * k8},
         {3 * k8, 102 * k8, 51 * k8, 0},
         1e-6f},
        {"PNG, colour without alpha",
         "clear.png",
         OIIO::TypeDesc::UINT8,
         true,
         {0.4f, 0.2f, 0.1f, 0},
         {0, 0, 0, 0},
         0},
        {"EXR at half alpha",
         "half.exr",
         OIIO::TypeDesc::FLOAT,
         false,
         {0.25f, 0.1f, 0.05f, 0.5f},
         {0.5f, 0.5f, 0.2f, 0.1f},
         1e-6f},
        {"EXR, a faint pixel",
         "faint.exr",
         OIIO::TypeDesc::FLOAT,
         false,
         {0.004f, 0.002f, 0.001f, 0.01f},
         {0.01f, 0.4f, 0.2f, 0.1f},
         1e-5f},
        {"EXR, light without alpha",
         "clear.exr",
         OIIO::TypeDesc::FLOAT,
         false,
         {0.3f, 0.3f, 0.3f, 0},
         {0, 0, 0, 0},
         0},
        {"TIFF, premultiplied",
         "assoc.tif",
         OIIO::TypeDesc::UINT8,
         false,
         {64 * k8, 32 * k8, 0, 128 * k8},
         {128 * k8, 0.5f, 0.25f, 0},
         1e-6f},
        {"TIFF, straight",
         "unassoc.tif",
         OIIO::TypeDesc::UINT8,
         true,
         {128 * k8, 32 * k8, 0, 128 * k8},
         {128 * k8, 128 * k8, 32 * k8, 0},
         1e-6f},
        {"BMP",
         "straight.bmp",
         OIIO::TypeDesc::UINT8,
         false,
         {128 * k8, 32 * k8, 0, 128 * k8},
         {128 * k8, 128 * k8, 32 * k8, 0},
         1e-6f},
        {"JPEG",
         "opaque.jpg",
         OIIO::TypeDesc::UINT8,
         false,
         {0.5f, 0.25f, 0.75f},
         {1, 0.5f, 0.25f, 0.75f},
         3 * k8},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        const int channels = static_cast<int>(c.stored.size());
        OIIO::ImageSpec layout(2, 2, channels, c.type);
        layout.alpha_channel = channels == 4 ? 3 : -1;
        std::vector<float> samples;
        for (int i = 0; i < 4; ++i) {
            samples.insert(samples.end(), c.stored.begin(), c.stored.end());
        }
        WriteStored(folder.File(c.file), layout, samples, c.straight);
        tool::Image image;
        std::string why;
        ASSERT_TRUE(tool::ReadImage(folder.File(c.file), ToolLimits(), &image, &why)) << why;
        ASSERT_EQ(image.pixels.size(), 4u) << c.name;
        ExpectPixel(image.pixels[3], c.want, c.tolerance, c.name);
    }
}

// Written, the straight colour goes into the file as its format holds it: straight in PNG,
// rounded to the file's samples; premultiplied in EXR and TIFF; over black where there is no
// alpha (JPEG).
TEST(ImageAlpha, WritingStoresTheFormatsColour) {
    const PF_PixelFloat half = {0.5f, 1.0f, 0.4f, 0.2f};
    const PF_PixelFloat faint = {0.01f, 0.4f, 0.2f, 0};
    struct Case {
        const char* file;
        bool deep;
        PF_PixelFloat pixel;
        std::vector<float> want;  // R, G, B (, A) as stored
        float tolerance;
    };
    const Case kCases[] = {
        {"half.png", false, half, {255 * k8, 102 * k8, 51 * k8, 128 * k8}, 1e-6f},
        {"faint.png", false, faint, {102 * k8, 51 * k8, 0, 3 * k8}, 1e-6f},
        {"half-deep.png", true, half, {1.0f, 0.4f, 0.2f, 0.5f}, 1.0f / 65535},
        {"half.exr", true, half, {0.5f, 0.2f, 0.1f, 0.5f}, 1e-6f},
        {"faint.exr", true, faint, {0.004f, 0.002f, 0, 0.01f}, 1e-6f},
        {"half.tif", false, half, {0.5f, 0.2f, 0.1f, 0.5f}, 0.6f * k8},
        {"half-deep.tif", true, half, {0.5f, 0.2f, 0.1f, 0.5f}, 1e-6f},
        {"half.jpg", false, half, {0.5f, 0.2f, 0.1f}, 3 * k8},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        tool::Image image;
        image.width = 4;
        image.height = 4;
        image.pixels.assign(16, c.pixel);
        std::string why;
        ASSERT_TRUE(tool::WriteImage(folder.File(c.file), image, 0, 0, 4, 4, c.deep, &why)) << why;
        const StoredImage stored = ReadStored(folder.File(c.file));
        ASSERT_EQ(stored.layout.nchannels, static_cast<int>(c.want.size())) << c.file;
        for (int ch = 0; ch < stored.layout.nchannels; ++ch) {
            EXPECT_NEAR(stored.At(3, 3, ch), c.want[ch], c.tolerance)
                << c.file << " channel " << ch;
        }
    }
}

// An opaque image comes back from each format as it was written.
TEST(ImageAlpha, OpaqueRoundTripIsUnchanged) {
    struct Case {
        const char* file;
        bool deep;
        float tolerance;
    };
    const Case kCases[] = {{"opaque.png", false, 1e-6f},
                           {"opaque-deep.png", true, 1.0f / 65535},
                           {"opaque.exr", true, 0},
                           {"opaque.tif", false, 1e-6f},
                           {"opaque-deep.tif", true, 0}};
    tool::Image image;
    image.width = 16;
    image.height = 2;
    for (int i = 0; i < 32; ++i) {
        const float v = static_cast<float>(i * 8) / 255;
        image.pixels.push_back({1, v, 1 - v, static_cast<float>(i % 3 * 100) / 255});
    }
    ScopedFolder folder;
    for (const Case& c : kCases) {
        std::string why;
        ASSERT_TRUE(tool::WriteImage(folder.File(c.file), image, 0, 0, 16, 2, c.deep, &why)) << why;
        tool::Image back;
        ASSERT_TRUE(tool::ReadImage(folder.File(c.file), ToolLimits(), &back, &why)) << why;
        ASSERT_EQ(back.pixels.size(), image.pixels.size()) << c.file;
        for (size_t i = 0; i < back.pixels.size(); ++i) {
            ExpectPixel(back.pixels[i], image.pixels[i], c.tolerance, c.file);
        }
    }
}

}  // namespace
