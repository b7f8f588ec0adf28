// Test helpers for image files: a private folder, files written and read exactly as stored
// (bypassing the tool's own reading and writing), and PNG headers made by hand.
#pragma once

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestDirs.h"
#include "tool/ImageFiles.h"

namespace testing_support {

// What a file holds, sample for sample, with its windows.
struct StoredImage {
    OIIO::ImageSpec layout;
    std::vector<float> samples;  // data window, channel-interleaved
    float At(int x, int y, int c) const {
        return samples[(static_cast<size_t>(y) * layout.width + x) * layout.nchannels + c];
    }
};

// Writes `samples` as they are: `layout` says the windows, channels and sample type;
// `straight` marks the colour as not premultiplied for formats that record it.
inline void WriteStored(const std::string& path, OIIO::ImageSpec layout,
                        const std::vector<float>& samples, bool straight = false) {
    if (straight) {
        layout.attribute("oiio:UnassociatedAlpha", 1);
    }
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out != nullptr) << OIIO::geterror();
    ASSERT_TRUE(out->open(path, layout) &&
                out->write_image(OIIO::TypeDesc::FLOAT, samples.data()) && out->close())
        << out->geterror();
}

// The samples as the file stores them (straight colour stays straight).
inline StoredImage ReadStored(const std::string& path) {
    StoredImage image;
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    EXPECT_TRUE(in != nullptr) << OIIO::geterror();
    if (in == nullptr) {
        return image;
    }
    image.layout = in->spec();
    image.samples.resize(image.layout.image_pixels() * image.layout.nchannels);
    EXPECT_TRUE(in->read_image(0, 0, 0, image.layout.nchannels, OIIO::TypeDesc::FLOAT,
                               image.samples.data()))
        << in->geterror();
    return image;
}

// Sets the tile size an EXR's header claims. OpenImageIO's writer holds whole tiles in memory
// (tiles of 16 x 1048576 take it 2 GB and a minute and a half), so a file with huge tiles is
// written with small ones that make the same grid over the data window, and its header then
// claims the huge ones: OpenEXR stores each tile cut to the data window, so the tiles stored are
// the same.
inline void SetExrTileSize(const std::string& path, uint32_t width, uint32_t height) {
    std::string bytes = ReadFile(path);
    const std::string name("tiles\0tiledesc\0", 15);
    const size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos) << path << " has no tile description";
    // The attribute's size (4 bytes), then the tile's width and height, little-endian.
    const size_t sizes = at + name.size() + 4;
    ASSERT_LE(sizes + 8, bytes.size());
    for (int i = 0; i < 4; ++i) {
        bytes[sizes + i] = static_cast<char>(width >> (8 * i));
        bytes[sizes + 4 + i] = static_cast<char>(height >> (8 * i));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The limits of the tool, and room for everything a test reads.
inline tool::ReadLimits ToolLimits() {
    return {30000, UINT64_MAX};
}

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline std::string BigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian(Crc32(type + data));
}

// A PNG of a few dozen bytes whose header claims width x height 8-bit RGB pixels, followed by
// one scrap of image data: valid up to where the pixels should be.
inline void WriteClaimingPng(const std::string& path, uint32_t width, uint32_t height) {
    const std::string header =
        BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string scrap("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    std::ofstream(path, std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << PngChunk("IHDR", header)
        << PngChunk("IDAT", scrap) << PngChunk("IEND", "");
}

}  // namespace testing_support
