// JPEG-compressed TIFF files for the tests, each with its directory before its image data, as
// some writers put it (OpenImageIO's among them): cut short, such a file still opens, and its
// strips or tiles past the cut fail one by one. libtiff itself writes the directory last.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestDirs.h"
#include "tool/ImageFiles.h"

namespace testing_support {

inline uint32_t TiffNumber(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

inline void PutTiffNumber(std::string* bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A little-endian TIFF file with its first directory moved to just after the header: the
// directory's values of more than 4 bytes follow it, then the rest of the file, whose strip or
// tile offsets move with it.
inline std::string DirectoryFirst(const std::string& tiff) {
    static const uint32_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const uint32_t at = TiffNumber(tiff, 4, 4);
    const uint32_t count = TiffNumber(tiff, at, 2);
    const uint32_t entries = 2 + 12 * count + 4;
    const auto value_bytes = [&](const std::string& bytes, size_t entry) {
        return kTypeBytes[TiffNumber(bytes, entry + 2, 2)] * TiffNumber(bytes, entry + 4, 4);
    };
    uint32_t outside = 0;  // each at an even offset
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t bytes = value_bytes(tiff, at + 2 + 12 * e);
        outside += bytes > 4 ? (bytes + 1) & ~1u : 0;
    }
    const uint32_t shift = entries + outside;
    std::string out =
        tiff.substr(0, 8) + tiff.substr(at, entries) + std::string(outside, '\0') + tiff.substr(8);
    PutTiffNumber(&out, 4, 8, 4);
    uint32_t next = 8 + entries;
    for (uint32_t e = 0; e < count; ++e) {
        const size_t entry = 8 + 2 + 12 * e;
        const uint32_t bytes = value_bytes(out, entry);
        size_t value = entry + 8;
        if (bytes > 4) {
            out.replace(next, bytes, tiff, TiffNumber(out, value, 4), bytes);
            PutTiffNumber(&out, value, next, 4);
            value = next;
            next += (bytes + 1) & ~1u;
        }
        const uint32_t tag = TiffNumber(out, entry, 2);
        if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS) {
            const int size = static_cast<int>(kTypeBytes[TiffNumber(out, entry + 2, 2)]);
            for (uint32_t k = 0; k < TiffNumber(out, entry + 4, 4); ++k) {
                const size_t offset = value + k * size;
                PutTiffNumber(&out, offset, TiffNumber(out, offset, size) + shift, size);
            }
        }
    }
    return out;
}

// Where the image data of the TIFF file at `path` ends: past the strip or tile that ends last.
// What follows it in files written by WriteJpegTiff is the directory libtiff wrote, no longer read.
inline uint64_t TiffDataEnd(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tiff, nullptr) << path;
    uint64_t end = 0;
    for (uint32_t s = 0; tiff != nullptr && s < TIFFNumberOfStrips(tiff); ++s) {
        end = std::max(end, TIFFGetStrileOffset(tiff, s) + TIFFGetStrileByteCount(tiff, s));
    }
    if (tiff != nullptr) {
        TIFFClose(tiff);
    }
    return end;
}

// Writes the colour of `image` in 8 bits as a JPEG-compressed TIFF: photometric YCbCr (subsampled
// 2 x 2; libjpeg makes RGB of it) or RGB, in strips of 16 rows or in tiles of 16 rows as wide as
// the image (a multiple of 16), its directory first.
inline void WriteJpegTiff(const std::string& path, const tool::Image& image, bool ycbcr,
                          bool tiled) {
    std::vector<unsigned char> samples;
    for (const PF_PixelFloat& p : image.pixels) {
        for (float c : {p.red, p.green, p.blue}) {
            samples.push_back(static_cast<unsigned char>(std::clamp(c, 0.0f, 1.0f) * 255 + 0.5f));
        }
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (ycbcr) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const size_t row = static_cast<size_t>(image.width) * 3;
    bool written = true;
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, image.width);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        for (int y = 0; y < image.height && written; y += 16) {
            written = TIFFWriteTile(tiff, samples.data() + y * row, 0, y, 0, 0) >= 0;
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        for (int y = 0; y < image.height && written; ++y) {
            written = TIFFWriteScanline(tiff, samples.data() + y * row, y, 0) >= 0;
        }
    }
    TIFFClose(tiff);
    ASSERT_TRUE(written) << path;
    const std::string moved = DirectoryFirst(ReadFile(path));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << moved;
}

// An old-style JPEG TIFF of width x height pixels: `jpeg`, a whole JPEG file of them (YCbCr,
// subsampled 2 x 2), as its one strip, after its directory.
inline std::string OldStyleJpegTiff(const std::string& jpeg, uint32_t width, uint32_t height) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    constexpr uint32_t kCount = 14;
    constexpr uint32_t kBitsAt = 8 + 2 + 12 * kCount + 4;  // three shorts: 8 bits a sample
    constexpr uint32_t kDataAt = kBitsAt + 6;
    const auto size = static_cast<uint32_t>(jpeg.size());
    const Entry entries[kCount] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3, kBitsAt},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_OJPEG},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_YCBCR},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kDataAt},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 3},
        {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, size},
        {TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG},
        {TIFFTAG_JPEGPROC, TIFF_SHORT, 1, JPEGPROC_BASELINE},
        {TIFFTAG_JPEGIFOFFSET, TIFF_LONG, 1, kDataAt},
        {TIFFTAG_JPEGIFBYTECOUNT, TIFF_LONG, 1, size},
        {TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, 2, 2 | 2 << 16},
    };
    std::string out(kDataAt, '\0');
    out.replace(0, 4, "II*\0", 4);
    PutTiffNumber(&out, 4, 8, 4);
    PutTiffNumber(&out, 8, kCount, 2);
    for (uint32_t e = 0; e < kCount; ++e) {
        const size_t at = 10 + 12 * e;
        PutTiffNumber(&out, at, entries[e].tag, 2);
        PutTiffNumber(&out, at + 2, entries[e].type, 2);
        PutTiffNumber(&out, at + 4, entries[e].count, 4);
        PutTiffNumber(&out, at + 8, entries[e].value, 4);
    }
    for (int s = 0; s < 3; ++s) {
        PutTiffNumber(&out, kBitsAt + 2 * s, 8, 2);
    }
    return out + jpeg;
}

}  // namespace testing_support
