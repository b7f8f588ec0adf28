// TIFF files of every kind the writers here make are read whole, and those cut short inside what
// their first directory points at are refused. libtiff gives up on a tag whose values a file cut
// short no longer holds, with a warning alone for some (a palette image then reads as grey), and
// the image library passes no warning on; the warnings whole files get from their writers refuse
// none. (tool/TiffCheck.cpp)
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "support/MemoryBound.h"
#include "support/TiffKinds.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::AddTiffImage;
using testing_support::PutTiffNumber;
using testing_support::ReadFile;
using testing_support::ResidentPeak;
using testing_support::ScopedFolder;
using testing_support::TiffBlock;
using testing_support::TiffBlockLast;
using testing_support::TiffKind;
using testing_support::TiffNumber;
using testing_support::ToolLimits;
using testing_support::WriteStored;
using testing_support::WriteTiffKind;

bool SamePixels(const tool::Image& a, const tool::Image& b) {
    return a.width == b.width && a.height == b.height && a.is_float == b.is_float &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof a.pixels[0]) == 0;
}

// Each kind with the values of one tag moved to the end of the file (the directory itself: where
// libtiff wrote it, before its values), cut inside them: refused in one line, by the tool where
// libtiff reads the image without them, by the image library where libtiff fails.
TEST(ImageRead, TiffsCutInsideTheirDirectoryAreRefused) {
    struct Case {
        const char* name;
        TiffKind kind;
        uint16_t tag;        // 0: the directory
        const char* reason;  // the start of the refusal
    };
    const char* const kColourMap = "the file is damaged: IO error during reading of \"ColorMap\"";
    const char* const kOpen = "Could not open file: ";
    const Case kCases[] = {
        {"palette in strips, its colour map",
         {PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_ADOBE_DEFLATE, false, false},
         TIFFTAG_COLORMAP,
         kColourMap},
        {"palette in tiles, its colour map",
         {PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_LZW, true, false},
         TIFFTAG_COLORMAP,
         kColourMap},
        {"palette, its directory",
         {PHOTOMETRIC_PALETTE, 1, 8, COMPRESSION_LZW, false, false},
         0,
         "Could not open file: Failed to read directory"},
        {"colour in JPEG, its tables",
         {PHOTOMETRIC_RGB, 3, 8, COMPRESSION_JPEG, false, false},
         TIFFTAG_JPEGTABLES,
         "the file is damaged: "},
        {"16-bit colour, its bits per sample",
         {PHOTOMETRIC_RGB, 3, 16, COMPRESSION_ADOBE_DEFLATE, false, false},
         TIFFTAG_BITSPERSAMPLE,
         kOpen},
        {"grey in strips, their offsets",
         {PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_LZW, false, false, SAMPLEFORMAT_UINT, 4},
         TIFFTAG_STRIPOFFSETS,
         kOpen},
        {"grey in strips, their byte counts",
         {PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_LZW, false, false, SAMPLEFORMAT_UINT, 4},
         TIFFTAG_STRIPBYTECOUNTS,
         kOpen},
        {"planes in tiles, their offsets",
         {PHOTOMETRIC_RGB, 4, 8, COMPRESSION_ADOBE_DEFLATE, true, true},
         TIFFTAG_TILEOFFSETS,
         kOpen},
        {"planes in tiles, their byte counts",
         {PHOTOMETRIC_RGB, 4, 8, COMPRESSION_ADOBE_DEFLATE, true, true},
         TIFFTAG_TILEBYTECOUNTS,
         kOpen},
        {"colour, alpha and two more, its extra samples",
         {PHOTOMETRIC_RGB, 6, 8, COMPRESSION_LZW, false, false},
         TIFFTAG_EXTRASAMPLES,
         kOpen},
        {"float, its sample format",
         {PHOTOMETRIC_RGB, 4, 32, COMPRESSION_NONE, false, false, SAMPLEFORMAT_IEEEFP},
         TIFFTAG_SAMPLEFORMAT,
         kOpen},
    };
    ScopedFolder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("whole.tif");
        ASSERT_NO_FATAL_FAILURE(WriteTiffKind(path, c.kind));
        tool::Image image;
        std::string why;
        ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &image, &why)) << why;
        const std::string bytes =
            c.tag == 0 ? ReadFile(path) : TiffBlockLast(ReadFile(path), c.tag);
        const auto block = TiffBlock(bytes, c.tag);
        ASSERT_GT(block.second, 0u) << "the values lie inside the directory";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << bytes.substr(0, block.first + block.second / 2);
        why.clear();
        EXPECT_FALSE(tool::ReadImage(path, ToolLimits(), &image, &why));
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// Writes a TIFF of `kind` with a private tag of its writer, which libtiff does not know, whose
// values lie outside the directory.
void WriteWithPrivateTag(const std::string& path, const TiffKind& kind) {
    static const TIFFFieldInfo kPrivate[] = {{65000, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED,
                                              FIELD_CUSTOM, 1, 1,
                                              const_cast<char*>("WriterPrivate")}};
    TIFF* tiff = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(tiff, nullptr) << path;
    TIFFMergeFieldInfo(tiff, kPrivate, 1);
    const std::vector<unsigned char> values(300, 7);
    TIFFSetField(tiff, 65000, static_cast<uint32_t>(values.size()), values.data());
    AddTiffImage(tiff, kind, 32, 16);
    TIFFClose(tiff);
}

// A file with a description of the writer's.
void WriteWithDescription(const std::string& path, const TiffKind& kind) {
    TIFF* tiff = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(tiff, nullptr) << path;
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "a frame of a shot");
    AddTiffImage(tiff, kind, 32, 16);
    TIFFClose(tiff);
}

// Whole files that libtiff warns of, or whose later directories are damaged (only the first
// image is read), are read as their first image: the same pixels as a file of it alone. A private
// tag of the writer's (ImageReadTest's rg.tif has the other warning whole files get, of samples
// not listed as extra samples); tags out of order; a text without its null byte; a BigTIFF; a
// second image cut inside its directory; directories that loop.
TEST(ImageRead, WholeTiffsThatLibtiffWarnsOfAreRead) {
    const TiffKind kRgba = {PHOTOMETRIC_RGB, 4, 8, COMPRESSION_LZW, false, false};
    ScopedFolder folder;
    const std::string alone = folder.File("alone.tif");
    ASSERT_NO_FATAL_FAILURE(WriteTiffKind(alone, kRgba));
    tool::Image want;
    std::string why;
    ASSERT_TRUE(tool::ReadImage(alone, ToolLimits(), &want, &why)) << why;

    ASSERT_NO_FATAL_FAILURE(WriteWithPrivateTag(folder.File("private.tif"), kRgba));
    ASSERT_NO_FATAL_FAILURE(WriteTiffKind(folder.File("big.tif"), kRgba, 32, 16, "w8"));
    const std::string two = folder.File("two.tif");
    ASSERT_NO_FATAL_FAILURE(WriteTiffKind(two, kRgba, 32, 16, "wl", 2));
    std::string bytes = ReadFile(two);
    const uint32_t first = TiffNumber(bytes, 4, 4);
    const uint32_t first_next = first + 2 + 12 * TiffNumber(bytes, first, 2);
    const uint32_t second = TiffNumber(bytes, first_next, 4);
    ASSERT_GT(second, first) << "the second directory is not the last";
    std::ofstream(folder.File("second-cut.tif"), std::ios::binary)
        << bytes.substr(0, second + 2 + 6 * TiffNumber(bytes, second, 2));
    PutTiffNumber(&bytes, second + 2 + 12 * TiffNumber(bytes, second, 2), first, 4);
    std::ofstream(folder.File("loop.tif"), std::ios::binary) << bytes;
    bytes = ReadFile(alone);
    const uint32_t entries = TiffNumber(bytes, 4, 4) + 2;
    std::ofstream(folder.File("unsorted.tif"), std::ios::binary)
        << bytes.substr(0, entries) + bytes.substr(entries + 12, 12) + bytes.substr(entries, 12) +
               bytes.substr(entries + 24);
    ASSERT_NO_FATAL_FAILURE(WriteWithDescription(folder.File("described.tif"), kRgba));
    bytes = ReadFile(folder.File("described.tif"));
    const auto text = TiffBlock(bytes, TIFFTAG_IMAGEDESCRIPTION);
    ASSERT_GT(text.second, 0u);
    bytes[text.first + text.second - 1] = 'x';
    std::ofstream(folder.File("unended.tif"), std::ios::binary) << bytes;

    for (const char* file :
         {"private.tif", "unsorted.tif", "unended.tif", "big.tif", "second-cut.tif", "loop.tif"}) {
        tool::Image image;
        EXPECT_TRUE(tool::ReadImage(folder.File(file), ToolLimits(), &image, &why))
            << file << ": " << why;
        EXPECT_TRUE(SamePixels(image, want)) << file;
    }
}

// Every kind of TIFF the writers here make is read, whatever its compression, in strips or tiles,
// its planes together or apart: ImageMagick's (a palette, grey, colour with alpha; written here
// through libtiff as it writes them) and OpenImageIO's in 8 and 16 bits and float. Each gives the
// pixels its kind gives uncompressed in strips of planes together (JPEG's own colours: read).
// ImageMagick writes planes apart in strips of many rows, which libtiff reads a row at a time only
// where they are not compressed (OpenImageIO writes strips of one row).
TEST(ImageRead, TiffsOfEveryKindAreRead) {
    const uint16_t kCompressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                      COMPRESSION_JPEG};
    const char* const kKindNames[] = {"palette", "grey", "rgba"};
    const TiffKind kKinds[] = {
        {PHOTOMETRIC_PALETTE, 1, 8, 0, false, false},
        {PHOTOMETRIC_MINISBLACK, 1, 8, 0, false, false},
        {PHOTOMETRIC_RGB, 4, 8, 0, false, false},
    };
    ScopedFolder folder;
    std::map<std::string, tool::Image> plain;  // of each kind: uncompressed, strips, together
    const auto read = [&](const std::string& kind, const std::string& path, bool lossy) {
        SCOPED_TRACE(path);
        tool::Image image;
        std::string why;
        ASSERT_TRUE(tool::ReadImage(path, ToolLimits(), &image, &why)) << why;
        if (plain.count(kind) == 0) {
            plain[kind] = image;
        } else if (!lossy) {
            EXPECT_TRUE(SamePixels(image, plain[kind]));
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (uint16_t compression : kCompressions) {
            for (bool tiled : {false, true}) {
                for (bool separate : {false, true}) {
                    TiffKind kind = kKinds[k];
                    kind.compression = compression;
                    kind.tiled = tiled;
                    kind.separate = separate;
                    if ((separate && kind.samples == 1) ||
                        (compression == COMPRESSION_JPEG &&
                         kind.photometric == PHOTOMETRIC_PALETTE)) {
                        continue;
                    }
                    const std::string path = folder.File(
                        std::string(kKindNames[k]) + "-" + std::to_string(compression) +
                        (tiled ? "-tiles" : "-strips") + (separate ? "-apart" : "") + ".tif");
                    ASSERT_NO_FATAL_FAILURE(WriteTiffKind(path, kind));
                    read(std::to_string(k), path, compression == COMPRESSION_JPEG);
                }
            }
        }
    }
    const OIIO::TypeDesc kTypes[] = {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16,
                                     OIIO::TypeDesc::FLOAT};
    std::vector<float> samples;
    for (int i = 0; i < 32 * 16 * 4; ++i) {
        samples.push_back(static_cast<float>(i * 37 % 256) / 255);
    }
    for (const OIIO::TypeDesc& type : kTypes) {
        for (const char* compression : {"none", "lzw", "zip", "jpeg"}) {
            for (bool tiled : {false, true}) {
                for (bool separate : {false, true}) {
                    if (type != OIIO::TypeDesc::UINT8 && std::strcmp(compression, "jpeg") == 0) {
                        continue;
                    }
                    OIIO::ImageSpec layout(32, 16, 4, type);
                    layout.alpha_channel = 3;
                    layout.attribute("compression", compression);
                    layout.attribute("planarconfig", separate ? "separate" : "contig");
                    if (tiled) {
                        layout.tile_width = layout.tile_height = 16;
                    }
                    const std::string path = folder.File(
                        std::string(type.c_str()) + "-" + compression +
                        (tiled ? "-tiles" : "-strips") + (separate ? "-apart" : "") + ".tif");
                    ASSERT_NO_FATAL_FAILURE(WriteStored(path, layout, samples));
                    read(type.c_str(), path, std::strcmp(compression, "jpeg") == 0);
                }
            }
        }
    }
}

// A TIFF whose planes lie apart is read a whole strip at a time: the memory check counts the strip
// as float and twice as stored (OpenImageIO's own, as it reads the planes and as it puts them
// together), and the read keeps within what it counted.
TEST(ImageRead, MemoryCheckCountsAWholeStripOfPlanesApart) {
    ScopedFolder folder;
    const std::string path = folder.File("apart.tif");
    TiffKind kind = {PHOTOMETRIC_RGB, 4, 32, COMPRESSION_ADOBE_DEFLATE, false, true};
    kind.sample_format = SAMPLEFORMAT_IEEEFP;
    kind.strip_rows = 512;
    ASSERT_NO_FATAL_FAILURE(WriteTiffKind(path, kind, 512, 512));
    tool::Image image;
    std::string why;
    EXPECT_FALSE(tool::ReadImage(path, {30000, 12u << 20}, &image, &why));
    EXPECT_EQ(why, "the image of 512x512 pixels needs 16 MB, more than the 12 MB there are");
    const ResidentPeak peak;
    ASSERT_TRUE(tool::ReadImage(path, {30000, 16u << 20}, &image, &why)) << why;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers' allocators pad what they give and keep what is freed a while.)
    EXPECT_LT(peak.Measurable() ? peak.Grown() : 0, 16u << 20);
#endif
}

}  // namespace
