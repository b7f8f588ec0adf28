// What the tool's writer takes: no image larger than its format holds, each refused with the
// format's limit before its writer sees it; and the samples a float render is written with, as
// the format's writer (not the name typed) has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ImageFileSupport.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ReadStored;
using testing_support::ScopedFolder;
using testing_support::StoredImage;

tool::Image Grey(int width, int height) {
    tool::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, PF_PixelFloat{1, 0.5f, 0.5f, 0.5f});
    return image;
}

// Each writer's largest side: an image that wide is written; one pixel wider or higher is
// refused with the limit and the size, and no file is made. Beyond it the writers of
// OpenImageIO 2.4.7 would fail (WebP, Targa, PNG), wrap the size round (GIF) or end the whole
// process (JPEG). EXR has no limit an int reaches. (Images at the limit are written wide only:
// a PNG a million rows high takes the writer most of a minute.)
TEST(ImageWrite, SizesBeyondTheFormatAreRefused) {
    struct Case {
        const char* extension;
        int limit;  // 0: none
        const char* title;
    };
    const Case kCases[] = {
        {"webp", 16383, "WebP"}, {"jpg", 65500, "JPEG"},  {"gif", 65535, "GIF"},
        {"tga", 65535, "Targa"}, {"png", 1000000, "PNG"}, {"exr", 0, "EXR"},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        const std::string path = folder.File(std::string("out.") + c.extension);
        const int side = c.limit != 0 ? c.limit : 1000001;
        std::string why;
        EXPECT_EQ(tool::SizeRefusal(path, side, side), "") << path;
        EXPECT_TRUE(tool::WriteImage(path, Grey(side, 1), 0, 0, side, 1, false, &why))
            << path << ": " << why;
        std::filesystem::remove(path);
        if (c.limit == 0) {
            continue;
        }
        for (const auto& [width, height] : {std::pair{c.limit + 1, 1}, std::pair{1, c.limit + 1}}) {
            const std::string want = "the image is " + std::to_string(width) + "x" +
                                     std::to_string(height) + " pixels; " + c.title +
                                     " files hold at most " + std::to_string(c.limit) +
                                     " pixels a side";
            EXPECT_EQ(tool::SizeRefusal(path, width, height), want);
            EXPECT_FALSE(
                tool::WriteImage(path, Grey(width, height), 0, 0, width, height, false, &why))
                << path;
            EXPECT_EQ(why, want);
            EXPECT_FALSE(std::filesystem::exists(path)) << path;
        }
    }
}

// A float render is written with float samples by every name of the EXR and TIFF writers, so
// colour above 1 stays; 16 bits in PNG, 8 in JPEG (which loses a little of its own).
TEST(ImageWrite, FloatSamplesFollowTheWriter) {
    struct Case {
        const char* extension;
        OIIO::TypeDesc::BASETYPE sample;
        float red;  // read back, within 1e-6 (JPEG's own loss aside)
    };
    const Case kCases[] = {
        {"exr", OIIO::TypeDesc::FLOAT, 2.5f},  {"sxr", OIIO::TypeDesc::FLOAT, 2.5f},
        {"mxr", OIIO::TypeDesc::FLOAT, 2.5f},  {"tif", OIIO::TypeDesc::FLOAT, 2.5f},
        {"tiff", OIIO::TypeDesc::FLOAT, 2.5f}, {"tx", OIIO::TypeDesc::FLOAT, 2.5f},
        {"env", OIIO::TypeDesc::FLOAT, 2.5f},  {"sm", OIIO::TypeDesc::FLOAT, 2.5f},
        {"vsm", OIIO::TypeDesc::FLOAT, 2.5f},  {"png", OIIO::TypeDesc::UINT16, 1},
        {"jpg", OIIO::TypeDesc::UINT8, 1},
    };
    tool::Image bright = Grey(4, 2);
    for (PF_PixelFloat& p : bright.pixels) {
        p.red = 2.5f;
    }
    ScopedFolder folder;
    for (const Case& c : kCases) {
        const std::string path = folder.File(std::string("float.") + c.extension);
        std::string why;
        ASSERT_TRUE(tool::WriteImage(path, bright, 0, 0, 4, 2, true, &why)) << path << ": " << why;
        const StoredImage stored = ReadStored(path);
        EXPECT_EQ(std::string(stored.layout.format.c_str()), OIIO::TypeDesc(c.sample).c_str())
            << path;
        ASSERT_FALSE(stored.samples.empty()) << path;
        EXPECT_NEAR(stored.At(0, 0, 0), c.red, c.sample == OIIO::TypeDesc::UINT8 ? 0.01f : 1e-6f)
            << path;
    }
}

}  // namespace
