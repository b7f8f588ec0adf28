#include "DpxCheck.h"

#include <cstdint>
#include <fstream>

namespace tool {

namespace {

// Offsets in the file of the fields read: the image information header, then its first image
// element.
constexpr int kOrientation = 768;
constexpr int kPixelsPerLine = 772;
constexpr int kLinesPerElement = 776;
constexpr int kDescriptor = 800;
constexpr int kBitDepth = 803;
constexpr int kPacking = 804;
constexpr int kEncoding = 806;
constexpr int kDataOffset = 808;
constexpr int kEndOfLinePadding = 812;
constexpr int kHeaderEnd = 816;

// Samples a pixel for an element's descriptor, as the reader counts them.
int Components(int descriptor) {
    switch (descriptor) {
        case 50:   // RGB
        case 101:  // CbYACrYA
        case 102:  // CbYCr
            return 3;
        case 51:   // RGBA
        case 52:   // ABGR
        case 103:  // CbYCrA
            return 4;
        case 100:  // CbYCrY
            return 2;
        default:  // user-defined with 2 to 8 samples, else one
            return descriptor >= 150 && descriptor <= 156 ? descriptor - 148 : 1;
    }
}

// The bytes of one row of `samples` samples of `bits` bits, as the reader reads it, or 0 for a
// bit depth it reads otherwise.
uint64_t RowBytes(uint64_t samples, int bits, uint64_t packing) {
    switch (bits) {
        case 8:
        case 16:
        case 32:
        case 64:
            return samples * (bits / 8);
        case 10:
            // Packed into 32-bit words end to end, or filled: three samples a word.
            return packing == 0 ? (samples * bits + 31) / 32 * 4 : (samples + 2) / 3 * 4;
        case 12:
            // Packed as 10-bit samples are, or filled: one sample a 16-bit word.
            return packing == 0 ? (samples * bits + 31) / 32 * 4 : samples * 2;
        default:
            return 0;
    }
}

}  // namespace

std::string DpxRefusal(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[kHeaderEnd] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header))) {
        return "";
    }
    const std::string magic(reinterpret_cast<const char*>(header), 4);
    if (magic != "SDPX" && magic != "XPDS") {
        return "";
    }
    const bool big_endian = magic == "SDPX";
    const auto word = [&](int at, int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int from = big_endian ? at + i : at + bytes - 1 - i;
            value = value << 8 | header[from];
        }
        return value;
    };
    // In the orientations that run down the image first (4 to 7), the reader's rows are the
    // element's columns.
    const bool turned = word(kOrientation, 2) >= 4 && word(kOrientation, 2) <= 7;
    const uint64_t width = word(turned ? kLinesPerElement : kPixelsPerLine, 4);
    const uint64_t rows = word(turned ? kPixelsPerLine : kLinesPerElement, 4);
    const uint64_t row =
        RowBytes(width * Components(header[kDescriptor]), header[kBitDepth], word(kPacking, 2));
    // Sizes beyond any the tool takes are refused for their size (and cannot overflow here).
    if (row == 0 || word(kEncoding, 2) != 0 || width > (1 << 20) || rows > (1 << 20)) {
        return "";
    }
    uint64_t padding = word(kEndOfLinePadding, 4);
    padding = padding == UINT32_MAX ? 0 : padding;
    const uint64_t needed =
        word(kDataOffset, 4) + rows * row + (rows > 0 ? (rows - 1) * padding : 0);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(file.tellg());
    if (size >= needed) {
        return "";
    }
    return "the DPX file ends early: its image data reaches to byte " + std::to_string(needed) +
           ", the file holds " + std::to_string(size);
}

}  // namespace tool
