// PNG files that libpng refuses are refused by the tool's own look through them first, with one
// line of reason and nothing from libpng on standard error; files it reads are still read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ImageFileSupport.h"
#include "tool/ImageFiles.h"

namespace {

using testing_support::BigEndian;
using testing_support::PngChunk;
using testing_support::ScopedFolder;
using testing_support::ToolLimits;
using testing_support::WriteStored;

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

std::string Header(uint32_t width, uint32_t height, int bit_depth, int colour_type,
                   int interlace = 0) {
    return PngChunk(
        "IHDR", BigEndian(width) + BigEndian(height) +
                    std::string{static_cast<char>(bit_depth), static_cast<char>(colour_type), 0, 0,
                                static_cast<char>(interlace)});
}

// A few bytes of deflated image data (one zero byte).
const std::string kScrap("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PngCheck, FilesLibpngRefusesAreRefusedFirst) {
    ScopedFolder folder;
    // A real PNG of 64 x 32 noisy pixels, so that its image data does not shrink to a few bytes.
    OIIO::ImageSpec layout(64, 32, 3, OIIO::TypeDesc::UINT8);
    std::vector<float> samples;
    for (int i = 0; i < 64 * 32 * 3; ++i) {
        samples.push_back(static_cast<float>((i * 7919) % 251) / 255);
    }
    WriteStored(folder.File("real.png"), layout, samples);
    const std::string real = FileBytes(folder.File("real.png"));
    const size_t idat = real.find("IDAT") - 4;
    const size_t idat_end = idat + 12 +
                            (static_cast<unsigned char>(real[idat + 2]) << 8 |
                             static_cast<unsigned char>(real[idat + 3]));
    std::string flipped = real;
    flipped[idat + 20] ^= 0x55;

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // empty: read
    };
    const std::string end = PngChunk("IEND", "");
    const Case kCases[] = {
        {"wider than libpng takes",
         kSignature + Header(2000000, 10, 8, 2) + PngChunk("IDAT", kScrap) + end,
         "the image is 2000000x10 pixels; width and height must be 1 to 30000"},
        {"beyond 31 bits",
         kSignature + Header(0x80000000u, 1, 8, 2) + PngChunk("IDAT", kScrap) + end,
         "the image is 2147483648x1 pixels; width and height must be 1 to 30000"},
        {"no width", kSignature + Header(0, 10, 8, 2) + PngChunk("IDAT", kScrap) + end,
         "the image is 0x10 pixels; width and height must be 1 to 30000"},
        {"three-bit samples", kSignature + Header(4, 4, 3, 0) + PngChunk("IDAT", kScrap) + end,
         "the PNG file is damaged: its header (IHDR) is not valid"},
        {"16-bit palette", kSignature + Header(4, 4, 16, 3) + PngChunk("IDAT", kScrap) + end,
         "the PNG file is damaged: its header (IHDR) is not valid"},
        {"no header first", kSignature + PngChunk("IDAT", kScrap) + end,
         "the PNG file is damaged: it does not start with its header (IHDR)"},
        {"the signature alone", kSignature, "the PNG file ends before its image data"},
        {"cut in the header", real.substr(0, 20), "the PNG file ends early, inside its IHDR chunk"},
        {"cut in the image data", real.substr(0, (idat + idat_end) / 2),
         "the PNG file ends early, inside its IDAT chunk"},
        {"cut before the image data", real.substr(0, idat + 4),
         "the PNG file ends before its image data"},
        {"a damaged byte", flipped, "the PNG file is damaged: its IDAT chunk fails its checksum"},
        {"a header claiming more than its data holds",
         kSignature + Header(20000, 20000, 8, 2) + PngChunk("IDAT", kScrap) + end,
         "the PNG file holds 9 bytes of image data, too few for its 20000x20000 pixels"},
        {"interlaced, claiming more",
         kSignature + Header(3000, 3000, 8, 6, 1) + PngChunk("IDAT", kScrap) + end,
         "the PNG file holds 9 bytes of image data, too few for its 3000x3000 pixels"},
        {"a palette image without its palette",
         kSignature + Header(1, 1, 8, 3) + PngChunk("IDAT", kScrap) + end,
         "the PNG file is damaged: its image data comes before its palette"},
        {"a palette of no colours",
         kSignature + Header(1, 1, 8, 3) + PngChunk("PLTE", "") + PngChunk("IDAT", kScrap) + end,
         "the PNG file is damaged: its palette (PLTE) is not valid"},
        {"an unknown critical chunk",
         kSignature + Header(1, 1, 8, 0) + PngChunk("ZZZZ", "x") + PngChunk("IDAT", kScrap) + end,
         "the PNG file holds a critical chunk ZZZZ that the reader does not know"},
        {"no image data", kSignature + Header(1, 1, 8, 0) + end,
         "the PNG file holds no image data"},
        // The image data is one run of IDAT chunks; the reader stops at the first other chunk.
        {"image data cut in two",
         kSignature + Header(1000, 1000, 8, 0) + PngChunk("IDAT", "") +
             PngChunk("tEXt", std::string("k\0v", 3)) + PngChunk("IDAT", std::string(2000, 'x')) +
             end,
         "the PNG file holds 0 bytes of image data, too few for its 1000x1000 pixels"},
        {"a chunk of 2^31 bytes", kSignature + Header(1, 1, 8, 0) + BigEndian(0x80000000u) + "tEXt",
         "the PNG file is damaged: a chunk header at byte 33 is not valid"},
        // What the reader takes: a file without its end, anything after the image data, an
        // ancillary chunk whose checksum fails.
        {"the file as written", real, ""},
        {"no end chunk", real.substr(0, idat_end), ""},
        {"cut after the image data", real.substr(0, real.size() - 3), ""},
        {"a damaged ancillary chunk",
         real.substr(0, 33) + BigEndian(3) + std::string("tEXtk\0v", 7) + BigEndian(0) +
             real.substr(33),
         ""},
        {"a grey pixel",
         kSignature + Header(1, 1, 8, 0) +
             PngChunk("IDAT", std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10)) + end,
         ""},
    };
    for (const Case& c : kCases) {
        const std::string path = folder.File("case.png");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        tool::Image image;
        std::string why;
        testing::internal::CaptureStderr();
        const bool read = tool::ReadImage(path, ToolLimits(), &image, &why);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, *c.reason == 0) << c.name << ": " << why;
        EXPECT_EQ(why, c.reason) << c.name;
        EXPECT_EQ(printed, "") << c.name;
    }
}

}  // namespace
