// Image files the tool's reader refuses with their reason: deep images, whatever is no regular
// file, and damaged files in every format it reads (the refusals of sizes are in
// ImageReadTest.cpp).
#include <OpenImageIO/deepdata.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "support/JpegTiffFiles.h"
#include "support/Threads.h"
#include "tool/ImageFiles.h"
#include "tool/TiffCheck.h"

namespace {

using testing_support::OldStyleJpegTiff;
using testing_support::ReadFile;
using testing_support::RunTogether;
using testing_support::ScopedFolder;
using testing_support::TiffDataEnd;
using testing_support::ToolLimits;
using testing_support::WriteJpegTiff;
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

// An image of 64 x 48 pixels in many shades.
tool::Image Shades() {
    tool::Image image;
    image.width = 64;
    image.height = 48;
    for (int i = 0; i < image.width * image.height; ++i) {
        const float shade = static_cast<float>(i * 37 % 256) / 255;
        image.pixels.push_back({1, shade, 1 - shade, shade / 2});
    }
    return image;
}

// Writes the colour of `image` as a progressive JPEG, which its reader decodes whole as it opens.
void WriteProgressiveJpeg(const std::string& path, const tool::Image& image) {
    OIIO::ImageSpec layout(image.width, image.height, 3, OIIO::TypeDesc::UINT8);
    layout.attribute("jpeg:progressive", 1);
    std::vector<float> samples;
    for (const PF_PixelFloat& p : image.pixels) {
        samples.insert(samples.end(), {p.red, p.green, p.blue});
    }
    WriteStored(path, layout, samples);
    ASSERT_NE(ReadFile(path).find("\xff\xc2"), std::string::npos) << "no progressive frame";
}

// Writes the colour of `image`, with its alpha or without, as 10-bit samples (filled three to a
// 32-bit word) in a DPX file recorded in `orientation`. Those that run down the image first (4 to
// 7) get the header's pixels per line and lines per element swapped: the reader takes the lines
// for its rows then, and so lays out the same rows.
void WriteTenBitDpx(const std::string& path, const tool::Image& image, bool alpha,
                    int orientation) {
    const int channels = alpha ? 4 : 3;
    // As 16-bit samples, of which the writer keeps 10.
    OIIO::ImageSpec layout(image.width, image.height, channels, OIIO::TypeDesc::UINT16);
    layout.alpha_channel = alpha ? 3 : -1;
    layout.attribute("oiio:BitsPerSample", 10);
    std::vector<float> samples;
    for (const PF_PixelFloat& p : image.pixels) {
        samples.insert(samples.end(), {p.red, p.green, p.blue, p.alpha});
        samples.resize(samples.size() - 4 + channels);
    }
    WriteStored(path, layout, samples);
    std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.substr(0, 4), "XPDS") << "not little-endian";
    const auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    // The image information header's orientation, pixels per line and lines per element.
    const bool turned = orientation >= 4 && orientation <= 7;
    put(768, orientation, 2);
    put(772, turned ? image.height : image.width, 4);
    put(776, turned ? image.width : image.height, 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every format the tool reads, cut in half and with a run of bytes in its middle overwritten, is
// refused with what its reader says or read as its decoder reads it without complaint: never
// with rows of filler standing in for data the file does not hold (readers that only warn give
// grey rows, or rows that keep what a buffer held). Files are written as the tool writes them
// (8-bit RGBA, or float where `deep`), but for DPX of 10-bit samples, a progressive JPEG and TIFF
// compressed with JPEG (made with libtiff, or old-style around a JPEG file; see JpegTiffFiles.h);
// a file read must hold the image up to the first row its damage reaches (`intact`), and no row
// after it of one colour. What each case gives was measured with OpenImageIO 2.4.7 and the
// libraries under it. The files the tool checks itself are also cut just short: a DPX, which it
// measures against its header, in each layout the measure tells apart (three or four samples a
// pixel; orientations that run down the image first, whose rows are the element's columns, at a
// width other than the height), and a JPEG-compressed TIFF, which it decodes, in its last strip
// alone, of one row.
TEST(ImageRead, DamagedFilesAreRefusedOrReadAsTheirDecodersReadThem) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    enum Damage {
        kHalf,         // cut in half
        kOverwritten,  // a run of bytes in its middle overwritten
        kShort,        // cut 4 bytes short
        kRowShort,     // cut a row of 8-bit RGBA short
    };
    struct Case {
        // "-49": 49 rows high, in strips of 16 (the last holds one row); "-rgb": no alpha;
        // "-orientation-N": recorded so (see WriteTenBitDpx)
        const char* file;
        bool deep;
        Damage damage;
        const char* reason;  // the start of the refusal; null: read
        int intact;          // of a file read, the rows its damage leaves as they were
    };
    const Case kCases[] = {
        {"png", false, kHalf, "the PNG file ends early, inside its IDAT chunk", 0},
        {"png", false, kOverwritten, "the PNG file is damaged: its IDAT chunk fails its checksum",
         0},
        {"exr", true, kHalf, "Failed OpenEXR read: ", 0},
        {"exr", true, kOverwritten, "Failed OpenEXR read: ", 0},
        {"tif", false, kHalf, "Read error at scanline", 0},
        {"tif", false, kOverwritten, "Decoding error at scanline", 0},
        {"tif", true, kHalf, "Read error at scanline", 0},
        {"tif", true, kOverwritten, "Decoding error at scanline", 0},
        {"jpeg-rgb.tif", false, kHalf, "the file is damaged: Read error at scanline 16", 0},
        {"jpeg-rgb.tif", false, kOverwritten, "the file is damaged: Corrupt JPEG data", 0},
        {"jpeg-ycbcr.tif", false, kHalf, "the file is damaged: Read error at scanline 16", 0},
        {"jpeg-ycbcr.tif", false, kOverwritten, "the file is damaged: Corrupt JPEG data", 0},
        {"jpeg-rgb-tiles.tif", false, kHalf, "the file is damaged: Read error at row 16", 0},
        {"jpeg-rgb-tiles.tif", false, kOverwritten, "the file is damaged: Corrupt JPEG data", 0},
        {"jpeg-ycbcr-tiles.tif", false, kHalf, "the file is damaged: Read error at row 16", 0},
        {"jpeg-ycbcr-tiles.tif", false, kOverwritten, "the file is damaged: Corrupt JPEG data", 0},
        {"jpeg-rgb-49.tif", false, kShort, "the file is damaged: Read error at scanline 48", 0},
        {"jpeg-ycbcr-49.tif", false, kShort, "the file is damaged: Read error at scanline 48", 0},
        {"old-jpeg.tif", false, kHalf, "the file is damaged: Corrupt JPEG data", 0},
        {"old-jpeg.tif", false, kOverwritten, nullptr, 16},
        {"dpx", false, kHalf, "the DPX file ends early", 0},
        {"dpx", false, kOverwritten, nullptr, 8},
        {"10-bit.dpx", false, kHalf, "the DPX file ends early", 0},
        {"10-bit.dpx", false, kOverwritten, nullptr, 12},
        {"dpx", false, kRowShort, "the DPX file ends early", 0},
        {"10-bit-rgb.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit-orientation-3.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit-orientation-4.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit-orientation-5.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit-orientation-6.dpx", false, kShort, "the DPX file ends early", 0},
        {"10-bit-orientation-7.dpx", false, kShort, "the DPX file ends early", 0},
        {"jpg", false, kHalf, "the file is damaged or ends early: JPEG error: Premature end", 0},
        {"jpg", false, kOverwritten, nullptr, 15},
        {"progressive.jpg", false, kHalf,
         "the file is damaged or ends early: JPEG error: Premature end", 0},
        {"progressive.jpg", false, kOverwritten,
         "the file is damaged or ends early: JPEG error: Corrupt JPEG data", 0},
        {"gif", false, kHalf, "GIF read error", 0},
        {"gif", false, kOverwritten, "Image is defective", 0},
        {"bmp", false, kHalf, "Read error: hit end of file", 0},
        {"bmp", false, kOverwritten, nullptr, 21},
        {"tga", false, kHalf, "Read error: hit end of file", 0},
        {"tga", false, kOverwritten, nullptr, 19},
        {"webp", false, kHalf, "Couldn't decode", 0},
        {"webp", false, kOverwritten, nullptr, 0},
        {"pnm", false, kHalf, "the file is damaged or ends early", 0},
        {"pnm", false, kOverwritten, nullptr, 23},
        {"hdr", false, kHalf, "Read error on scanline", 0},
        {"hdr", false, kOverwritten, "bad scanline", 0},
    };
    ScopedFolder folder;
    std::minstd_rand random(7);
    tool::Image image;
    image.width = kWidth;
    image.height = kHeight;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const auto sample = [&] { return static_cast<float>(random() % 256) / 255; };
        image.pixels.push_back({0.5f + sample() / 2, sample(), sample(), sample()});
    }
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        junk.push_back(static_cast<char>(random()));
    }
    tool::Image taller = image;  // the "-49" files': the first row again below the rest
    taller.height = kHeight + 1;
    taller.pixels.insert(taller.pixels.end(), image.pixels.begin(), image.pixels.begin() + kWidth);
    const char* const kDamages[] = {" cut in half", " overwritten", " cut 4 bytes short",
                                    " cut a row short"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.deep ? "float " : "") + c.file + kDamages[c.damage]);
        const std::string path = folder.File(std::string("whole.") + c.file);
        std::string why;
        const std::string file = c.file;
        const tool::Image& source = file.find("-49") != std::string::npos ? taller : image;
        const int height = source.height;
        const size_t orientation = file.find("orientation-");
        if (file.rfind("jpeg-", 0) == 0) {
            WriteJpegTiff(path, source, file.find("ycbcr") != std::string::npos,
                          file.find("tiles") != std::string::npos);
        } else if (file == "old-jpeg.tif") {
            const std::string jpeg = folder.File("strip.jpg");
            ASSERT_TRUE(tool::WriteImage(jpeg, image, 0, 0, kWidth, kHeight, false, &why)) << why;
            std::ofstream(path, std::ios::binary)
                << OldStyleJpegTiff(ReadFile(jpeg), kWidth, kHeight);
        } else if (file.rfind("10-bit", 0) == 0) {
            WriteTenBitDpx(
                path, image, file.find("rgb") == std::string::npos,
                orientation == std::string::npos ? 0 : std::stoi(file.substr(orientation + 12)));
        } else if (file == "progressive.jpg") {
            WriteProgressiveJpeg(path, image);
        } else {
            ASSERT_TRUE(tool::WriteImage(path, image, 0, 0, kWidth, kHeight, c.deep, &why)) << why;
        }
        tool::Image whole;
        ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &whole, &why)) << why;
        ASSERT_EQ(whole.width, kWidth);
        ASSERT_EQ(whole.height, height);
        std::string bytes = ReadFile(path);
        switch (c.damage) {
            case kHalf:
                bytes.resize(bytes.size() / 2);
                break;
            case kOverwritten: {
                const size_t run = std::clamp<size_t>(bytes.size() / 16, 16, junk.size());
                bytes.replace(bytes.size() / 2, run, junk, 0, run);
                break;
            }
            case kShort:
                // Inside the image data, which in a TIFF ends before its last directory.
                bytes.resize(
                    (file.find(".tif") != std::string::npos ? TiffDataEnd(path) : bytes.size()) -
                    4);
                break;
            case kRowShort:
                bytes.resize(bytes.size() - kWidth * 4);
                break;
        }
        const std::string damaged = folder.File(std::string("damaged.") + c.file);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;

        tool::Image read;
        why.clear();
        const bool was_read = tool::ReadImage(damaged, ToolLimits(), &read, &why);
        if (c.reason != nullptr) {
            EXPECT_FALSE(was_read);
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
            continue;
        }
        if (!was_read) {
            ADD_FAILURE() << why;
            continue;
        }
        ASSERT_EQ(read.pixels.size(), whole.pixels.size());
        int intact = 0;
        int filler = 0;
        for (int y = 0; y < height; ++y) {
            const auto row = [&](const tool::Image& of) { return of.pixels.begin() + y * kWidth; };
            const auto same = [](const PF_PixelFloat& a, const PF_PixelFloat& b) {
                return a.alpha == b.alpha && a.red == b.red && a.green == b.green &&
                       a.blue == b.blue;
            };
            if (std::equal(row(read), row(read) + kWidth, row(whole), same)) {
                intact += intact == y;
                continue;
            }
            filler += std::all_of(row(read), row(read) + kWidth,
                                  [&](const PF_PixelFloat& p) { return same(p, *row(read)); });
        }
        EXPECT_EQ(intact, c.intact);
        EXPECT_EQ(filler, 0);
    }
}

// A progressive JPEG is decoded whole as it opens: the damage its decoder finds then refuses the
// file at the open, which the render makes before it loads the module, so that a bad input costs
// nothing. (A baseline JPEG's damage is found as its rows are read.)
TEST(ImageRead, ProgressiveJpegDamageRefusesItsOpen) {
    ScopedFolder folder;
    const std::string path = folder.File("cut.jpg");
    WriteProgressiveJpeg(path, Shades());
    const std::string bytes = ReadFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    tool::ImageFile file;
    std::string why;
    EXPECT_FALSE(file.Open(path, ToolLimits(), &why));
    EXPECT_EQ(why.rfind("the file is damaged or ends early: JPEG error: Premature end", 0), 0u)
        << why;
}

// Frames of a sequence are read on several threads at once: what libtiff says of a damaged
// JPEG-compressed TIFF on one refuses that file alone. (The check alone is run on the threads:
// under ThreadSanitizer, the image library's reads take seconds each.)
TEST(ImageRead, ConcurrentJpegTiffChecksKeepTheirOwnVerdicts) {
    ScopedFolder folder;
    const std::string whole = folder.File("whole.tif");
    WriteJpegTiff(whole, Shades(), true, false);
    std::string bytes = ReadFile(whole);
    bytes.replace(bytes.size() / 2, 64, std::string(64, '\x5a'));
    const std::string damaged = folder.File("damaged.tif");
    std::ofstream(damaged, std::ios::binary) << bytes;
    std::string why;
    tool::Image read;
    ASSERT_FALSE(tool::ReadImage(damaged, ToolLimits(), &read, &why));
    ASSERT_EQ(why.rfind("the file is damaged: ", 0), 0u) << why;

    constexpr int kThreads = 8;
    constexpr int kChecks = 20;
    std::vector<std::vector<std::string>> reasons(kThreads);
    RunTogether(kThreads, [&](int t) {
        for (int r = 0; r < kChecks; ++r) {
            reasons[t].push_back(tool::TiffJpegRefusal(t % 2 == 0 ? whole : damaged));
        }
    });
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& reason : reasons[t]) {
            EXPECT_EQ(reason, t % 2 == 0 ? "" : why) << "thread " << t;
        }
    }
}

}  // namespace
