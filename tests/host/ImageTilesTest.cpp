// Tiled files of any tile shape are read in the memory their pixels need: tiles far larger than
// the data window (OpenEXR stores them cut to it) give the image library's own pixels, and the
// read holds little more than the image.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "support/MemoryBound.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::ReadStored;
using testing_support::ResidentPeak;
using testing_support::ScopedAddressLimit;
using testing_support::ScopedFolder;
using testing_support::SetExrTileSize;
using testing_support::StoredImage;
using testing_support::WriteStored;

constexpr int kWidth = 67;
constexpr int kHeight = 45;

// Every channel differs, and alpha is 1 or 1/2, so that straight colour is exact.
std::vector<float> PatternSamples() {
    std::vector<float> samples;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            samples.insert(samples.end(), {x / 128.0f, y / 64.0f, 0.25f + (x + y) / 512.0f,
                                           (x + y) % 3 == 0 ? 0.5f : 1.0f});
        }
    }
    return samples;
}

// OpenImageIO's layout of the pattern: half samples (float alpha when `mixed`), tiles of
// tile_width x tile_height (0: scanlines).
OIIO::ImageSpec PatternLayout(int tile_width, int tile_height, bool mixed) {
    OIIO::ImageSpec layout(kWidth, kHeight, 4, OIIO::TypeDesc::HALF);
    layout.alpha_channel = 3;
    layout.tile_width = tile_width;
    layout.tile_height = tile_height;
    if (mixed) {
        layout.channelformats = {OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF,
                                 OIIO::TypeDesc::FLOAT};
    }
    return layout;
}

// OpenEXR's pool of threads cut to one while this lives.
class OneExrThread {
  public:
    OneExrThread() {
        OIIO::getattribute("exr_threads", threads_);
        OIIO::attribute("exr_threads", 1);
    }
    ~OneExrThread() { OIIO::attribute("exr_threads", threads_); }
    OneExrThread(const OneExrThread&) = delete;
    OneExrThread& operator=(const OneExrThread&) = delete;

  private:
    int threads_ = 0;
};

// Pixels of the tool's image that differ from what the image library reads from `stored`.
int Mismatches(const tool::Image& image, const StoredImage& stored) {
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float alpha = stored.At(x, y, 3);
            const PF_PixelFloat want = {alpha, stored.At(x, y, 0) * (1 / alpha),
                                        stored.At(x, y, 1) * (1 / alpha),
                                        stored.At(x, y, 2) * (1 / alpha)};
            const PF_PixelFloat& got = image.pixels[static_cast<size_t>(y) * kWidth + x];
            mismatches += got.alpha != want.alpha || got.red != want.red ||
                          got.green != want.green || got.blue != want.blue;
        }
    }
    return mismatches;
}

// Each file is written by OpenImageIO with tiles it can write and then claims the tiles of the
// case (the same grid of tiles over the 67 x 45 data window); the tool's read of it is compared,
// pixel for pixel, with the image library's read of the file as written and of its scanline
// twin. The read is told of 64 MB of memory: what it counts before it reads is what it holds,
// not whole tiles. The address space may grow by 3 GB at most (whole tiles of 1 x 16777216 took
// 18 GB at once), and resident memory by 64 MB (whole tiles of 1048576 x 32 as float take
// 512 MB, a strip of rows of tiles 1048576 high 1 GB).
TEST(ImageRead, TilesOfAnyShapeAreReadInLittleMemory) {
    struct Case {
        const char* name;
        int written_width, written_height;  // tiles OpenImageIO writes
        int width, height;                  // tiles the file claims
        bool mixed;                         // half colour, float alpha
    };
    const Case kCases[] = {
        {"ordinary", 16, 16, 16, 16, false},
        {"not dividing the window", 24, 10, 24, 10, false},
        {"odd, mixed sample types", 13, 11, 13, 11, true},
        {"larger than the window", 128, 64, 128, 64, false},
        {"huge wide", 128, 32, 1048576, 32, false},
        {"huge tall", 16, 64, 16, 1048576, false},
        {"huge tall, mixed sample types", 16, 64, 16, 1048576, true},
        {"one column, huge", 1, 64, 1, 16777216, false},
    };
    // OpenEXR keeps room for a tile per thread of its pool, never touched: with one thread, the
    // room the bound leaves does not depend on the machine's cores.
    const OneExrThread one_thread;
    ScopedFolder folder;
    const std::vector<float> samples = PatternSamples();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ((kWidth + c.written_width - 1) / c.written_width,
                  (kWidth + c.width - 1) / c.width);
        ASSERT_EQ((kHeight + c.written_height - 1) / c.written_height,
                  (kHeight + c.height - 1) / c.height);
        const std::string twin = folder.File("twin.exr");
        const std::string path = folder.File("tiled.exr");
        WriteStored(twin, PatternLayout(0, 0, c.mixed), samples);
        WriteStored(path, PatternLayout(c.written_width, c.written_height, c.mixed), samples);
        const StoredImage written = ReadStored(path);
        const StoredImage scanlines = ReadStored(twin);
        SetExrTileSize(path, c.width, c.height);
        const auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in != nullptr) << OIIO::geterror();
        ASSERT_EQ(in->spec().tile_width, c.width);
        ASSERT_EQ(in->spec().tile_height, c.height);

        tool::Image image;
        std::string why;
        bool read = false;
        uint64_t grown = 0;
        {
            const ScopedAddressLimit limit(3ull << 30);
            const ResidentPeak peak;
            try {
                read = tool::ReadImage(path, {30000, 64u << 20}, &image, &why);
            } catch (const std::bad_alloc&) {
                why = "out of memory";
            }
            grown = peak.Measurable() ? peak.Grown() : 0;
        }
        if (!read) {
            ADD_FAILURE() << why;
            continue;
        }
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_EQ(Mismatches(image, written), 0);
        EXPECT_EQ(Mismatches(image, scanlines), 0);
        EXPECT_LT(grown, 64u << 20);
    }
}

// An EXR's whole tiles are held in memory that is never touched past the data window, but each
// row written takes at least a whole page of it, in each copy of the tiles the read holds (the
// image library's and ours): a column of 1 x 1024 pixels in tiles 512 wide (rows 4 KB apart)
// takes every page of them, 4 MB a copy, where its pixels take 8 KB; in tiles 4096 wide (rows
// 32 KB apart) it takes a page a row, and the check counts two, as a row's pixels may straddle
// a page's end. On too little memory the read is refused as any other is; on enough it holds no
// more than it was told.
TEST(ImageRead, MemoryCheckCountsThePagesOfTilesRowsTouch) {
    constexpr int kTall = 1024;
    const struct {
        int tile_width;
        const char* refusal;  // on 2 MB
    } kCases[] = {
        {512, "the image of 1x1024 pixels needs 9 MB, more than the 2 MB there are"},
        {4096, "the image of 1x1024 pixels needs 17 MB, more than the 2 MB there are"},
    };
    const OneExrThread one_thread;
    ScopedFolder folder;
    OIIO::ImageSpec layout(1, kTall, 4, OIIO::TypeDesc::HALF);
    layout.alpha_channel = 3;
    layout.tile_width = 1;
    layout.tile_height = kTall;
    std::vector<float> samples;
    for (int y = 0; y < kTall; ++y) {
        samples.insert(samples.end(), {y / 2048.0f, 0.5f, 0.25f, 1.0f});
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tile_width);
        const std::string path = folder.File("column.exr");
        WriteStored(path, layout, samples);
        const StoredImage written = ReadStored(path);
        SetExrTileSize(path, c.tile_width, kTall);
        std::string refusal;
        tool::Image image;
        bool read = false;
        for (const uint64_t memory : {uint64_t{2} << 20, uint64_t{32} << 20}) {
            const ResidentPeak peak;
            std::string why;
            read = tool::ReadImage(path, {30000, memory}, &image, &why);
            if (read) {
                EXPECT_LT(peak.Measurable() ? peak.Grown() : 0, memory);
            } else if (refusal.empty()) {
                refusal = why;
            }
        }
        EXPECT_EQ(refusal, c.refusal);
        ASSERT_TRUE(read);
        int mismatches = 0;
        for (int y = 0; y < kTall; ++y) {
            mismatches += image.pixels[static_cast<size_t>(y)].red != written.At(0, y, 0);
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// OpenEXR makes room for whole tiles as it opens a tiled file, two for each thread of its pool:
// tiles of 4096 x 4096 take it some 800 MB of address space on one thread, however small the
// image. Where the address space runs out there, the read ends as memory running out does (the
// tool says so and exits with 1), not as the refusal of a damaged file.
TEST(ImageRead, MemoryRunningOutAsAnExrOpensIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process where memory runs out";
#endif
    const OneExrThread one_thread;
    ScopedFolder folder;
    const std::string path = folder.File("tiled.exr");
    WriteStored(path, PatternLayout(128, 64, false), PatternSamples());
    SetExrTileSize(path, 4096, 4096);
    tool::Image image;
    std::string why;
    {
        const ScopedAddressLimit limit(256u << 20);
        EXPECT_THROW(tool::ReadImage(path, {30000, UINT64_MAX}, &image, &why), std::bad_alloc)
            << why;
    }
    EXPECT_TRUE(tool::ReadImage(path, {30000, UINT64_MAX}, &image, &why)) << why;
    EXPECT_EQ(Mismatches(image, ReadStored(path)), 0);
}

// Other formats' tiles are read through OpenImageIO's own whole tiles, and counted so: a TIFF
// of 67 x 45 in tiles of 1024 x 1024 float samples holds a row of tiles as stored (16 MB) and a
// tile as float (16 MB) besides the image and its rows.
TEST(ImageRead, MemoryCheckCountsOtherFormatsWholeTiles) {
    ScopedFolder folder;
    const std::string path = folder.File("tiled.tif");
    OIIO::ImageSpec layout = PatternLayout(1024, 1024, false);
    layout.set_format(OIIO::TypeDesc::FLOAT);
    WriteStored(path, layout, PatternSamples());
    tool::Image image;
    std::string why;
    EXPECT_FALSE(tool::ReadImage(path, {30000, 16u << 20}, &image, &why));
    EXPECT_EQ(why, "the image of 67x45 pixels needs 33 MB, more than the 16 MB there are");
    EXPECT_TRUE(tool::ReadImage(path, {30000, 40u << 20}, &image, &why)) << why;
    EXPECT_EQ(Mismatches(image, ReadStored(path)), 0);
}

}  // namespace
