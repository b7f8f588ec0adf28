// Image files the tool's reader refuses with their reason: deep images, and whatever is no
// regular file (the refusals of sizes are in ImageReadTest.cpp).
#include <OpenImageIO/deepdata.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ScopedFolder;
using testing_support::ToolLimits;
using testing_support::WriteStored;

// A deep image (any number of samples a pixel) is refused with that reason, not with the image
// library's complaint about its flat reads.
TEST(ImageRead, DeepImagesAreRefused) {
    OIIO::ImageSpec layout(3, 2, 2, OIIO::TypeDesc::FLOAT);
    layout.channelnames = {"A", "Z"};
    layout.alpha_channel = 0;
    layout.z_channel = 1;
    layout.deep = true;
    OIIO::DeepData deep(layout);
    for (int64_t pixel = 0; pixel < 6; ++pixel) {
        deep.set_samples(pixel, static_cast<int>(pixel % 3));
        for (int sample = 0; sample < deep.samples(pixel); ++sample) {
            deep.set_deep_value(pixel, 0, sample, 0.5f);
            deep.set_deep_value(pixel, 1, sample, 1.0f + sample);
        }
    }
    ScopedFolder folder;
    const std::string path = folder.File("deep.exr");
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->supports("deepdata"));
    ASSERT_TRUE(out->open(path, layout) && out->write_deep_image(deep) && out->close())
        << out->geterror();
    tool::Image image;
    std::string why;
    EXPECT_FALSE(tool::ReadImage(path, ToolLimits(), &image, &why));
    EXPECT_EQ(why,
              "the file holds a deep image (samples at several depths a pixel), which is "
              "not read");
    EXPECT_TRUE(image.pixels.empty());
}

// Only regular files are read, symbolic links followed; anything else is refused before the
// image library opens it (its open of a named pipe waits for a writer; tool_render_bad_files
// shows that with pipes and devices).
TEST(ImageRead, OnlyRegularFilesAreRead) {
    ScopedFolder folder;
    OIIO::ImageSpec layout(2, 1, 3, OIIO::TypeDesc::UINT8);
    WriteStored(folder.File("real.png"), layout, {0, 0, 0, 1, 1, 1});
    std::filesystem::create_directory(folder.File("folder.png"));
    std::filesystem::create_symlink(folder.File("real.png"), folder.File("link.png"));
    std::filesystem::create_symlink(folder.File("folder.png"), folder.File("folder-link.png"));
    std::filesystem::create_symlink(folder.File("gone.png"), folder.File("dangling.png"));
    struct Case {
        const char* file;
        const char* reason;  // empty: read
    };
    const Case kCases[] = {
        {"real.png", ""},
        {"link.png", ""},
        {"folder.png", "it is a folder, not a regular file"},
        {"folder-link.png", "it is a folder, not a regular file"},
        {"missing.png", "No such file or directory"},
        {"dangling.png", "No such file or directory"},
    };
    for (const Case& c : kCases) {
        tool::Image image;
        std::string why;
        EXPECT_EQ(tool::ReadImage(folder.File(c.file), ToolLimits(), &image, &why), *c.reason == 0)
            << c.file;
        EXPECT_EQ(why, c.reason) << c.file;
    }
    tool::Image image;
    std::string why;
    EXPECT_FALSE(tool::ReadImage("/dev/null", ToolLimits(), &image, &why));
    EXPECT_EQ(why, "it is a device, not a regular file");
}

}  // namespace
