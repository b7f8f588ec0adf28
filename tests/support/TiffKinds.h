// TIFF files of the kinds ImageMagick writes through libtiff (palette, grey, colour with alpha and
// samples past it), written here through libtiff as it writes them: the image data first, then the
// first directory and the values it keeps outside itself. And where those values lie.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/JpegTiffFiles.h"

namespace testing_support {

struct TiffKind {
    uint16_t photometric;  // PHOTOMETRIC_PALETTE, PHOTOMETRIC_MINISBLACK or PHOTOMETRIC_RGB
    // A pixel's; past the colour's, the first is associated alpha, the others of no meaning.
    uint16_t samples;
    uint16_t bits;
    uint16_t compression;
    bool tiled;                                  // tiles of 16 x 16, else strips
    bool separate;                               // planes
    uint16_t sample_format = SAMPLEFORMAT_UINT;  // recorded when it is another
    int strip_rows = 8;
};

// A sample of the image at x, y, scaled to `bits`: the palette's entries, the grey, colour or
// alpha.
inline uint32_t KindSample(int x, int y, int s, uint16_t bits) {
    const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + s * 50) % 200;
    return bits == 8 ? v : v * 257;
}

// Adds an image of width x height pixels (tiled: multiples of 16) of `kind` to `tiff` as its next
// directory.
inline void AddTiffImage(TIFF* tiff, const TiffKind& kind, int width, int height) {
    const uint16_t colours = kind.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, kind.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 kind.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (kind.sample_format != SAMPLEFORMAT_UINT) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, kind.sample_format);
    }
    if (kind.samples > colours) {
        std::vector<uint16_t> extra(kind.samples - colours, EXTRASAMPLE_UNSPECIFIED);
        extra[0] = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extra.size()), extra.data());
    }
    std::vector<uint16_t> map[3];
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        for (int c = 0; c < 3; ++c) {
            for (uint32_t i = 0; i < (1u << kind.bits); ++i) {
                map[c].push_back(static_cast<uint16_t>((i * (3 + c * 5) + c * 20000) * 97));
            }
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (kind.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kind.strip_rows);
    }
    // Each strip or tile, plane by plane where they are apart.
    const int block_width = kind.tiled ? 16 : width;
    const int block_height = kind.tiled ? 16 : kind.strip_rows;
    const int planes = kind.separate ? kind.samples : 1;
    const int block_samples = kind.separate ? 1 : kind.samples;
    const int bytes = kind.bits / 8;
    bool written = true;
    uint32_t index = 0;
    for (int plane = 0; plane < planes; ++plane) {
        for (int top = 0; top < height; top += block_height) {
            for (int left = 0; left < width; left += block_width, ++index) {
                std::vector<unsigned char> block;
                for (int y = top; y < std::min(top + block_height, height); ++y) {
                    for (int x = left; x < left + block_width; ++x) {
                        for (int s = 0; s < block_samples; ++s) {
                            uint32_t v = KindSample(x, y, plane + s, kind.bits);
                            if (kind.sample_format == SAMPLEFORMAT_IEEEFP) {
                                const float f = static_cast<float>(v) / 200;
                                std::memcpy(&v, &f, sizeof v);
                            }
                            for (int b = 0; b < bytes; ++b) {
                                block.push_back(static_cast<unsigned char>(v >> (8 * b)));
                            }
                        }
                    }
                }
                const auto size = static_cast<tmsize_t>(block.size());
                written =
                    written &&
                    (kind.tiled ? TIFFWriteEncodedTile(tiff, index, block.data(), size)
                                : TIFFWriteEncodedStrip(tiff, index, block.data(), size)) >= 0;
            }
        }
    }
    ASSERT_TRUE(written && TIFFWriteDirectory(tiff));
}

// Writes a little-endian TIFF (`mode` "w8": a BigTIFF) of `images` images of width x height
// pixels of `kind`.
inline void WriteTiffKind(const std::string& path, const TiffKind& kind, int width = 32,
                          int height = 16, const char* mode = "wl", int images = 1) {
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    ASSERT_NE(tiff, nullptr) << path;
    for (int i = 0; i < images; ++i) {
        AddTiffImage(tiff, kind, width, height);
    }
    TIFFClose(tiff);
}

// Where the values of `tag` lie, outside the first directory of a little-endian classic TIFF, as
// an offset and a size; for tag 0, the directory itself. A size of 0 where they lie inside it.
inline std::pair<uint32_t, uint32_t> TiffBlock(const std::string& bytes, uint16_t tag) {
    static const uint32_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const uint32_t at = TiffNumber(bytes, 4, 4);
    const uint32_t count = TiffNumber(bytes, at, 2);
    if (tag == 0) {
        return {at, 2 + 12 * count + 4};
    }
    for (uint32_t e = 0; e < count; ++e) {
        const size_t entry = at + 2 + 12 * e;
        if (TiffNumber(bytes, entry, 2) == tag) {
            const uint32_t size =
                kTypeBytes[TiffNumber(bytes, entry + 2, 2)] * TiffNumber(bytes, entry + 4, 4);
            return size > 4 ? std::make_pair(TiffNumber(bytes, entry + 8, 4), size)
                            : std::make_pair(0u, 0u);
        }
    }
    return {0, 0};
}

// The file with the values of `tag` moved to its end, where a file cut short loses them alone.
inline std::string TiffBlockLast(std::string bytes, uint16_t tag) {
    const auto block = TiffBlock(bytes, tag);
    const uint32_t at = TiffNumber(bytes, 4, 4);
    const uint32_t count = TiffNumber(bytes, at, 2);
    for (uint32_t e = 0; e < count; ++e) {
        const size_t entry = at + 2 + 12 * e;
        if (TiffNumber(bytes, entry, 2) == tag) {
            const std::string values = bytes.substr(block.first, block.second);
            bytes.append(bytes.size() % 2, '\0');
            PutTiffNumber(&bytes, entry + 8, static_cast<uint32_t>(bytes.size()), 4);
            bytes += values;
        }
    }
    return bytes;
}

}  // namespace testing_support
