#include "PngCheck.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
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

// The image's rows before compression, pass by pass (seven passes when interlaced; a pass without
// pixels has no rows): each row a filter byte and its pixels.
class Rows {
  public:
    Rows(const Header& h, int bits_per_pixel) {
        // Each pass: its first column and row, and its steps across and down; or the image.
        static const int kPasses[8][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}, {0, 0, 1, 1}};
        for (int i = h.interlaced ? 0 : 7; i < (h.interlaced ? 7 : 8); ++i) {
            const int* const p = kPasses[i];
            const uint64_t width =
                h.width > uint32_t(p[0]) ? (h.width - p[0] + p[2] - 1) / p[2] : 0;
            const uint64_t height =
                h.height > uint32_t(p[1]) ? (h.height - p[1] + p[3] - 1) / p[3] : 0;
            if (width > 0 && height > 0) {
                passes_.push_back({1 + (width * bits_per_pixel + 7) / 8, height});
                bytes_ += passes_.back().first * height;
            }
        }
        rows_left_ = passes_.empty() ? 0 : passes_[0].second;
    }

    uint64_t bytes() const { return bytes_; }

    // Looks through the next `n` inflated bytes; false when one starts a row with a filter
    // libpng does not know (it knows 0 to 4).
    bool Take(const unsigned char* data, uint64_t n) {
        const uint64_t end = seen_ + n;
        while (pass_ < passes_.size() && next_row_ < end) {
            if (data[next_row_ - seen_] > 4) {
                return false;
            }
            next_row_ += passes_[pass_].first;
            if (--rows_left_ == 0 && ++pass_ < passes_.size()) {
                rows_left_ = passes_[pass_].second;
            }
        }
        seen_ = end;
        return true;
    }

  private:
    std::vector<std::pair<uint64_t, uint64_t>> passes_;  // a row's bytes, and the rows
    uint64_t bytes_ = 0;
    size_t pass_ = 0;
    uint64_t rows_left_ = 0;
    uint64_t next_row_ = 0;  // where the next row starts in the inflated bytes
    uint64_t seen_ = 0;
};

// The image data inflated as libpng inflates it, the inflated bytes looked through and dropped.
// libpng takes every row, then reads on to the end of the compressed stream; data past the rows
// only gets a warning, which OpenImageIO keeps to itself, and libpng stops there.
class ImageData {
  public:
    explicit ImageData(const Rows& rows) : rows_(rows), out_(1 << 16) {
        ready_ = inflateInit(&stream_) == Z_OK;
    }
    ~ImageData() { inflateEnd(&stream_); }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // The next bytes of compressed data.
    void Feed(unsigned char* data, uint32_t n) {
        if (!ready_) {
            damage_ = "the PNG file's image data cannot be inflated: zlib would not start";
            return;
        }
        stream_.next_in = data;
        stream_.avail_in = n;
        while (!finished_ && damage_.empty() && stream_.avail_in > 0) {
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<uInt>(out_.size());
            const uint64_t before = stream_.total_out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const uint64_t made = stream_.total_out - before;
            const uint64_t rows_part =
                std::min<uint64_t>(made, rows_.bytes() - std::min(before, rows_.bytes()));
            if (!rows_.Take(out_.data(), rows_part)) {
                damage_ =
                    "the PNG file is damaged: a row of its image data has a filter that the "
                    "reader does not know";
            } else if (stream_.total_out > rows_.bytes()) {
                finished_ = true;  // more than the rows
            } else if (result == Z_STREAM_END) {
                finished_ = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Refused even where libpng would have every row by then: whether it sees the
                // damage as it inflates the last row, and fails, or after, and only warns, turns
                // on how its reads of the file fall.
                damage_ =
                    std::string("the PNG file is damaged: its image data does not inflate (") +
                    (stream_.msg != nullptr ? stream_.msg : "zlib error") + ")";
            }
        }
    }

    // Damage found so far, said once the chunk that holds it is known to be as written.
    const std::string& damage() const { return damage_; }
    // Whether the compressed stream ended, or libpng would stop reading it.
    bool finished() const { return finished_; }
    // Whether the inflated data is short of the rows.
    bool short_of_rows() const { return stream_.total_out < rows_.bytes(); }

  private:
    Rows rows_;
    z_stream stream_{};
    std::vector<unsigned char> out_;
    bool ready_ = false;
    bool finished_ = false;
    std::string damage_;
};

// Deflate, at its best, makes no more than 1032 bytes of each byte it stores.
constexpr uint64_t kMostInflated = 1032;

// How far libpng has read: the file opened (the chunks before the image data), or its rows read.
enum class Stage { kOpen, kRead };

// Why libpng would refuse the file, as it opens it or, from `stage` kRead, as it reads its rows.
std::string Refusal(const std::string& path, int max_side, Stage stage) {
    std::ifstream file(path, std::ios::binary);
    unsigned char signature[8] = {};
    if (!file.read(reinterpret_cast<char*>(signature), 8) ||
        !std::equal(std::begin(signature), std::end(signature), std::begin(kSignature))) {
        return "";
    }
    file.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    uint64_t at = 8;
    Header header;
    int bits_per_pixel = 0;
    bool palette = false;
    // The image data: its chunks and their bytes, and as inflated (from the first IDAT chunk on).
    enum { kBefore, kIn, kAfter } part = kBefore;
    uint64_t image_data = 0;
    std::unique_ptr<ImageData> inflated;
    std::vector<unsigned char> block(1 << 16);
    // The end of the image data (the file's, or another chunk): libpng inflates it to the end of
    // its stream, then reads on only after an interlaced image.
    const auto image_data_end = [&](bool file_ends) -> std::string {
        const Rows rows(header, bits_per_pixel);
        if (image_data * kMostInflated < rows.bytes()) {
            return "the PNG file holds " + std::to_string(image_data) +
                   " bytes of image data, too few for its " + std::to_string(header.width) + "x" +
                   std::to_string(header.height) + " pixels";
        }
        if (inflated->short_of_rows() && (inflated->finished() || !file_ends)) {
            return "the PNG file is damaged: its image data ends before its last row";
        }
        if (!inflated->finished()) {
            return file_ends ? "the PNG file ends early, inside its image data"
                             : "the PNG file is damaged: its image data ends before its "
                               "compressed stream does";
        }
        return file_ends && header.interlaced
                   ? "the PNG file ends early, before its end chunk (IEND)"
                   : "";
    };
    for (;;) {
        unsigned char head[8];
        if (size - at < 8 || !file.seekg(static_cast<std::streamoff>(at)) ||
            !file.read(reinterpret_cast<char*>(head), 8)) {
            return part == kBefore ? "the PNG file ends before its image data"
                   : part == kIn   ? image_data_end(true)
                                   : "the PNG file ends early, before its end chunk (IEND)";
        }
        const uint32_t length = BigEndian(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (part == kIn && type != "IDAT") {
            const std::string why = image_data_end(false);
            if (!why.empty() || !header.interlaced) {
                return why;
            }
            part = kAfter;
        }
        const bool critical = head[4] >= 'A' && head[4] <= 'Z';
        if (length > 0x7FFFFFFF || !IsLetter(head[4]) || !IsLetter(head[5]) || !IsLetter(head[6]) ||
            !IsLetter(head[7])) {
            return "the PNG file is damaged: a chunk header at byte " + std::to_string(at) +
                   " is not valid";
        }
        if (at == 8 && (type != "IHDR" || length != 13)) {
            return "the PNG file is damaged: it does not start with its header (IHDR)";
        }
        if (part == kBefore && type == "IDAT") {
            if (header.colour_type == 3 && !palette) {
                return "the PNG file is damaged: its image data comes before its palette";
            }
            if (stage == Stage::kOpen) {
                return "";
            }
            part = kIn;
            inflated = std::make_unique<ImageData>(Rows(header, bits_per_pixel));
        }
        if (size - at - 8 < uint64_t{length} + 4) {
            return "the PNG file ends early, inside its " + type + " chunk";
        }
        if (part == kBefore && critical && type != "IHDR" && type != "PLTE" && type != "IDAT") {
            return type == "IEND" ? "the PNG file holds no image data"
                                  : "the PNG file holds a critical chunk " + type +
                                        " that the reader does not know";
        }
        // After an interlaced image's data libpng looks at nothing but the checksums of critical
        // chunks, and a second header.
        if ((type == "IHDR" && at != 8) || (part == kBefore && type == "PLTE" && palette)) {
            return "the PNG file is damaged: it holds a second " + type + " chunk";
        }
        if (critical) {
            // The chunk's type and data, then its checksum.
            uLong crc = crc32(0, head + 4, 4);
            unsigned char first[13] = {};
            for (uint32_t done = 0; done < length;) {
                const uint32_t n = std::min<uint32_t>(length - done, block.size());
                if (!file.read(reinterpret_cast<char*>(block.data()), n)) {
                    return "the PNG file cannot be read through";
                }
                if (done == 0) {
                    std::copy_n(block.begin(), std::min<uint32_t>(n, 13), first);
                }
                crc = crc32(crc, block.data(), n);
                if (part == kIn) {
                    inflated->Feed(block.data(), n);
                }
                done += n;
            }
            unsigned char stored[4];
            if (!file.read(reinterpret_cast<char*>(stored), 4)) {
                return "the PNG file cannot be read through";
            }
            if (BigEndian(stored) != crc) {
                return "the PNG file is damaged: its " + type + " chunk fails its checksum";
            }
            if (part == kIn && !inflated->damage().empty()) {
                return inflated->damage();
            }
            if (type == "IEND" && part == kAfter) {
                return "";
            }
            if (type == "IHDR") {
                header = {BigEndian(first), BigEndian(first + 4), first[8], first[9],
                          first[12] == 1};
                bits_per_pixel = BitsPerPixel(header.bit_depth, header.colour_type);
                if (header.width < 1 || header.height < 1 || header.width > uint32_t(max_side) ||
                    header.height > uint32_t(max_side)) {
                    // As any image's size is refused.
                    return "the image is " + std::to_string(header.width) + "x" +
                           std::to_string(header.height) +
                           " pixels; width and height must be 1 to " + std::to_string(max_side);
                }
                if (bits_per_pixel == 0 || first[10] != 0 || first[11] != 0 || first[12] > 1) {
                    return "the PNG file is damaged: its header (IHDR) is not valid";
                }
            } else if (type == "PLTE" && part == kBefore) {
                palette = true;
                if (header.colour_type == 3 && (length == 0 || length > 768 || length % 3 != 0)) {
                    return "the PNG file is damaged: its palette (PLTE) is not valid";
                }
            } else if (type == "IDAT" && part == kIn) {
                image_data += length;
            }
        }
        at += uint64_t{length} + 12;
    }
}

}  // namespace

std::string PngHeaderRefusal(const std::string& path, int max_side) {
    return Refusal(path, max_side, Stage::kOpen);
}

std::string PngDataRefusal(const std::string& path) {
    // The size was checked as the file opened.
    return Refusal(path, INT_MAX, Stage::kRead);
}

}  // namespace tool
