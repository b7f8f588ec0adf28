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

struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // empty: read
};

// The case's file is read, or refused with its reason, and nothing is printed.
void ExpectReadAsSaid(const ScopedFolder& folder, const Case& c, tool::Image* image) {
    const std::string path = folder.File("case.png");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    std::string why;
    testing::internal::CaptureStderr();
    const bool read = tool::ReadImage(path, ToolLimits(), image, &why);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, *c.reason == 0) << c.name << ": " << why;
    EXPECT_EQ(why, c.reason) << c.name;
    EXPECT_EQ(printed, "") << c.name;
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
        tool::Image image;
        ExpectReadAsSaid(folder, c, &image);
    }
}

// Image data in stored (uncompressed) deflate blocks, so that each byte is where a case needs
// it: zlib's header, the blocks, and the checksum of `raw` (Adler-32) unless `checksum` is false.
std::string Stored(const std::string& raw, bool checksum = true) {
    std::string out("\x78\x01", 2);
    const uint16_t length = static_cast<uint16_t>(raw.size());
    out += {1, static_cast<char>(length), static_cast<char>(length >> 8),
            static_cast<char>(~length), static_cast<char>(~length >> 8)};
    out += raw;
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return checksum ? out + BigEndian(b << 16 | a) : out;
}

// libpng inflates the image data to the end of its stream and, after an interlaced image (read
// whole at once), reads every chunk up to the end chunk: what it would refuse there is refused
// first too, and what it only warns of is read.
TEST(PngCheck, ImageDataAndWhatFollowsAreLookedThroughAsLibpngReadsThem) {
    ScopedFolder folder;
    // 3 x 3 grey pixels, each row its filter byte (0: none) and its pixels: interlaced, in the
    // passes that hold pixels (1, 4, 5, 6 and 7, of 1, 1, 2, 1 + 1 and 3 pixels).
    const std::string rows("\0\x10\x11\x12\0\x20\x21\x22\0\x30\x31\x32", 12);
    const std::string passes("\0\x10\0\x12\0\x30\x32\0\x11\0\x31\0\x20\x21\x22", 15);
    const std::string header = kSignature + Header(3, 3, 8, 0);
    const std::string interlaced = kSignature + Header(3, 3, 8, 0, 1);
    const std::string text = PngChunk("tEXt", std::string("k\0v", 3));
    const std::string end = PngChunk("IEND", "");
    std::string bad_text = text;
    bad_text.back() ^= 1;
    std::string bad_end = end;
    bad_end.back() ^= 1;
    std::string last_pass_filter = passes;
    last_pass_filter[11] = 5;
    std::string disagreeing = Stored(rows);
    disagreeing[5] ^= 1;
    std::string wrong_checksum = Stored(rows);
    wrong_checksum.back() ^= 1;
    const std::string split = Stored(rows);

    const Case kCases[] = {
        {"interlaced, as written", interlaced + PngChunk("IDAT", Stored(passes)) + text + end, ""},
        {"interlaced, cut after its image data", interlaced + PngChunk("IDAT", Stored(passes)),
         "the PNG file ends early, before its end chunk (IEND)"},
        {"interlaced, cut after a chunk that follows its image data",
         interlaced + PngChunk("IDAT", Stored(passes)) + text,
         "the PNG file ends early, before its end chunk (IEND)"},
        {"interlaced, cut inside a chunk that follows its image data",
         interlaced + PngChunk("IDAT", Stored(passes)) + text.substr(0, 10),
         "the PNG file ends early, inside its tEXt chunk"},
        {"interlaced, its end chunk damaged",
         interlaced + PngChunk("IDAT", Stored(passes)) + bad_end,
         "the PNG file is damaged: its IEND chunk fails its checksum"},
        {"interlaced, a second header after its image data",
         interlaced + PngChunk("IDAT", Stored(passes)) + Header(3, 3, 8, 0, 1) + end,
         "the PNG file is damaged: it holds a second IHDR chunk"},
        {"interlaced, an unknown critical chunk after its image data",
         interlaced + PngChunk("IDAT", Stored(passes)) + PngChunk("ZZZZ", "x") + end, ""},
        {"interlaced, a damaged ancillary chunk after its image data",
         interlaced + PngChunk("IDAT", Stored(passes)) + bad_text + end, ""},
        {"interlaced, its last pass's row with a filter libpng does not know",
         interlaced + PngChunk("IDAT", Stored(last_pass_filter)) + end,
         "the PNG file is damaged: a row of its image data has a filter that the reader does not "
         "know"},
        {"interlaced, cut between two chunks of its image data",
         interlaced + PngChunk("IDAT", Stored(passes).substr(0, 12)),
         "the PNG file ends early, inside its image data"},
        {"cut between two chunks of its image data", header + PngChunk("IDAT", split.substr(0, 12)),
         "the PNG file ends early, inside its image data"},
        {"image data in two chunks",
         header + PngChunk("IDAT", split.substr(0, 12)) + PngChunk("IDAT", split.substr(12)) + end,
         ""},
        {"every row, then the end chunk before the stream's end",
         header + PngChunk("IDAT", Stored(rows, false)) + end,
         "the PNG file is damaged: its image data ends before its compressed stream does"},
        {"a stream that ends before the last row",
         header + PngChunk("IDAT", Stored(rows.substr(0, 8))) + end,
         "the PNG file is damaged: its image data ends before its last row"},
        {"a row with a filter libpng does not know",
         header + PngChunk("IDAT", Stored(std::string("\0\0\0\0\x07", 5) + rows.substr(5))) + end,
         "the PNG file is damaged: a row of its image data has a filter that the reader does not "
         "know"},
        {"stored blocks whose lengths disagree", header + PngChunk("IDAT", disagreeing) + end,
         "the PNG file is damaged: its image data does not inflate (invalid stored block lengths)"},
        // Refused whether libpng would find it with the last row or after.
        {"a stream checksum that fails after the rows",
         header + PngChunk("IDAT", wrong_checksum) + end,
         "the PNG file is damaged: its image data does not inflate (incorrect data check)"},
        // What libpng only warns of, once it has every row.
        {"more data than the rows", header + PngChunk("IDAT", Stored(rows + "more")) + end, ""},
    };
    for (const Case& c : kCases) {
        tool::Image image;
        ExpectReadAsSaid(folder, c, &image);
        if (*c.reason == 0) {
            ASSERT_EQ(image.pixels.size(), 9u) << c.name;
            EXPECT_EQ(image.pixels[5].red * 255, 0x22) << c.name;
        }
    }
}

}  // namespace
