// What the tool's writer takes: no image larger than its format holds, each refused with the
// format's limit before its writer sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/ImageFiles.h"
#include "support/ImageFileSupport.h"

namespace {

using testing_support::ScopedFolder;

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

}  // namespace
