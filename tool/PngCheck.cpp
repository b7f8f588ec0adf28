#include "PngCheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tool {

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The header's fields, as libpng checks them.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    bool interlaced = false;
};

// Bits a pixel for a valid bit depth and colour type, or 0 for a pair libpng refuses.
int BitsPerPixel(int bit_depth, int colour_type) {
    const bool any_depth =
        bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
    switch (colour_type) {
        case 0:  // grey
            return any_depth ? bit_depth : 0;
        case 3:  // palette
            return any_depth && bit_depth != 16 ? bit_depth : 0;
        case 2:  // RGB
        case 4:  // grey and alpha
        case 6:  // RGBA
            return bit_depth == 8 || bit_depth == 16 ? bit_depth * (colour_type == 2   ? 3
                                                                    : colour_type == 4 ? 2
                                                                                       : 4)
                                                     : 0;
        default:
            return 0;
    }
}

// The bytes the image's rows take before compression, a filter byte each, over the seven passes
// of an interlaced image.
uint64_t RowBytes(const Header& h, int bits_per_pixel) {
    const auto rows = [&](uint64_t width, uint64_t height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bits_per_pixel + 7) / 8);
    };
    if (!h.interlaced) {
        return rows(h.width, h.height);
    }
    // Each pass: its first column and row, and its steps across and down.
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& p : kPasses) {
        const uint64_t width = h.width > uint32_t(p[0]) ? (h.width - p[0] + p[2] - 1) / p[2] : 0;
        const uint64_t height = h.height > uint32_t(p[1]) ? (h.height - p[1] + p[3] - 1) / p[3] : 0;
        total += rows(width, height);
    }
    return total;
}

// Deflate, at its best, makes no more than 1032 bytes of each byte it stores.
constexpr uint64_t kMostInflated = 1032;

}  // namespace

PngRefusals PngRefusal(const std::string& path, int max_side) {
    PngRefusals refusals;
    std::ifstream file(path, std::ios::binary);
    unsigned char signature[8] = {};
    if (!file.read(reinterpret_cast<char*>(signature), 8) ||
        !std::equal(std::begin(signature), std::end(signature), std::begin(kSignature))) {
        return refusals;
    }
    file.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    // What is found before the image data libpng finds as the file opens; the rest as it reads.
    std::string* why = &refusals.header;
    uint64_t at = 8;
    Header header;
    int bits_per_pixel = 0;
    bool palette = false;
    bool in_image_data = false;  // from the first IDAT chunk on
    uint64_t image_data = 0;     // the IDAT chunks' bytes
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        unsigned char head[8];
        if (size - at < 8 || !file.seekg(static_cast<std::streamoff>(at)) ||
            !file.read(reinterpret_cast<char*>(head), 8)) {
            if (!in_image_data) {
                *why = "the PNG file ends before its image data";
                return refusals;
            }
            break;  // nothing after the image data is read
        }
        const uint32_t length = BigEndian(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        const bool critical = head[4] >= 'A' && head[4] <= 'Z';
        if (in_image_data && type != "IDAT") {
            break;
        }
        if (length > 0x7FFFFFFF || !IsLetter(head[4]) || !IsLetter(head[5]) || !IsLetter(head[6]) ||
            !IsLetter(head[7])) {
            *why = "the PNG file is damaged: a chunk header at byte " + std::to_string(at) +
                   " is not valid";
            return refusals;
        }
        if (at == 8 && (type != "IHDR" || length != 13)) {
            *why = "the PNG file is damaged: it does not start with its header (IHDR)";
            return refusals;
        }
        if (type == "IDAT") {
            in_image_data = true;
            why = &refusals.data;
        }
        if (size - at - 8 < uint64_t{length} + 4) {
            *why = "the PNG file ends early, inside its " + type + " chunk";
            return refusals;
        }
        if (critical && type != "IHDR" && type != "PLTE" && type != "IDAT") {
            *why = type == "IEND" ? "the PNG file holds no image data"
                                  : "the PNG file holds a critical chunk " + type +
                                        " that the reader does not know";
            return refusals;
        }
        if ((type == "IHDR" && at != 8) || (type == "PLTE" && palette)) {
            *why = "the PNG file is damaged: it holds a second " + type + " chunk";
            return refusals;
        }
        if (type == "IDAT" && header.colour_type == 3 && !palette) {
            refusals.header = "the PNG file is damaged: its image data comes before its palette";
            return refusals;
        }
        if (critical) {
            // The chunk's type and data, then its checksum.
            uLong crc = crc32(0, head + 4, 4);
            unsigned char first[13] = {};
            for (uint32_t done = 0; done < length;) {
                const uint32_t n = std::min<uint32_t>(length - done, block.size());
                if (!file.read(reinterpret_cast<char*>(block.data()), n)) {
                    *why = "the PNG file cannot be read through";
                    return refusals;
                }
                if (done == 0) {
                    std::copy_n(block.begin(), std::min<uint32_t>(n, 13), first);
                }
                crc = crc32(crc, block.data(), n);
                done += n;
            }
            unsigned char stored[4];
            if (!file.read(reinterpret_cast<char*>(stored), 4)) {
                *why = "the PNG file cannot be read through";
                return refusals;
            }
            if (BigEndian(stored) != crc) {
                *why = "the PNG file is damaged: its " + type + " chunk fails its checksum";
                return refusals;
            }
            if (type == "IHDR") {
                header = {BigEndian(first), BigEndian(first + 4), first[8], first[9],
                          first[12] == 1};
                bits_per_pixel = BitsPerPixel(header.bit_depth, header.colour_type);
                if (header.width < 1 || header.height < 1 || header.width > uint32_t(max_side) ||
                    header.height > uint32_t(max_side)) {
                    // As any image's size is refused.
                    *why = "the image is " + std::to_string(header.width) + "x" +
                           std::to_string(header.height) +
                           " pixels; width and height must be 1 to " + std::to_string(max_side);
                    return refusals;
                }
                if (bits_per_pixel == 0 || first[10] != 0 || first[11] != 0 || first[12] > 1) {
                    *why = "the PNG file is damaged: its header (IHDR) is not valid";
                    return refusals;
                }
            } else if (type == "PLTE") {
                palette = true;
                if (header.colour_type == 3 && (length == 0 || length > 768 || length % 3 != 0)) {
                    *why = "the PNG file is damaged: its palette (PLTE) is not valid";
                    return refusals;
                }
            } else if (type == "IDAT") {
                image_data += length;
            }
        }
        at += uint64_t{length} + 12;
    }
    const uint64_t needed = RowBytes(header, bits_per_pixel);
    if (image_data * kMostInflated < needed) {
        refusals.data = "the PNG file holds " + std::to_string(image_data) +
                        " bytes of image data, too few for its " + std::to_string(header.width) +
                        "x" + std::to_string(header.height) + " pixels";
    }
    return refusals;
}

}  // namespace tool
