// Reading image files: bounded before anything is allocated, in strips of rows, into straight
// colour in the file's display window.
#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageFiles.h"

namespace tool {

namespace {

bool IsFloatFormat(const OIIO::TypeDesc& type) {
    return type.basetype == OIIO::TypeDesc::FLOAT || type.basetype == OIIO::TypeDesc::HALF ||
           type.basetype == OIIO::TypeDesc::DOUBLE || type.size() > 1;
}

// Only these formats keep a display window apart from the data window. Others report an offset
// (a PNG's oFFs) with a display window of the data's size at the origin, which would crop the
// pixels away: their pixels are the image.
bool HasDisplayWindow(const std::string& format) {
    return format == "openexr" || format == "tiff";
}

struct Window {
    int x, y, width, height;
};

// Where the colour and the alpha of a file's pixel are among its channels.
struct ChannelMap {
    int alpha = -1;      // none: opaque
    int colour[3] = {};  // red, green, blue (one channel three times for grey)
    bool has_colour = false;
    bool premultiplied = false;
};

ChannelMap MapChannels(const OIIO::ImageSpec& layout, const std::string& format) {
    ChannelMap map;
    map.alpha = layout.alpha_channel;
    if (map.alpha >= layout.nchannels) {
        // OpenImageIO's GIF reader gives its alpha, the channel it names A, an index one past it.
        const auto named = std::find(layout.channelnames.begin(), layout.channelnames.end(), "A");
        map.alpha = named == layout.channelnames.end()
                        ? -1
                        : static_cast<int>(named - layout.channelnames.begin());
    }
    map.alpha = std::max(map.alpha, -1);
    std::vector<int> colour;
    for (int c = 0; c < layout.nchannels && colour.size() < 3; ++c) {
        if (c != map.alpha) {
            colour.push_back(c);
        }
    }
    map.has_colour = !colour.empty();
    for (int i = 0; i < 3 && map.has_colour; ++i) {
        map.colour[i] = colour.size() == 3 ? colour[i] : colour[0];
    }
    // The reader was asked for the file's own colour: where it says whether that is straight,
    // its word counts (the WebP reader premultiplies whatever it was asked).
    const OIIO::ParamValue* said = layout.find_attribute("oiio:UnassociatedAlpha");
    const bool straight =
        said != nullptr ? said->get_int() != 0 : ReaderGivesStraightColour(format);
    map.premultiplied = map.alpha >= 0 && !straight;
    return map;
}

// One pixel of the file in straight colour. Without alpha there is no colour; an image without
// colour channels (a matte) is white where it has alpha.
PF_PixelFloat StraightPixel(const float* p, const ChannelMap& map) {
    const float alpha = map.alpha >= 0 ? p[map.alpha] : 1.0f;
    if (!(alpha > 0)) {
        return {alpha, 0, 0, 0};
    }
    if (!map.has_colour) {
        return {alpha, 1, 1, 1};
    }
    const float scale = map.premultiplied ? 1 / alpha : 1;
    return {alpha, p[map.colour[0]] * scale, p[map.colour[1]] * scale, p[map.colour[2]] * scale};
}

// The image library's complaint on one line, or a plain one when it gave none.
std::string OneLine(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, "; ");
    }
    return text.empty() ? "the file is damaged or ends early" : text;
}

std::string Megabytes(double bytes) {
    return std::to_string(static_cast<long long>(std::ceil(bytes / (1 << 20)))) + " MB";
}

// Rows [y0, y1) of the data window, every column and channel, as float. A tiled file is read in
// whole rows of tiles (OpenImageIO's scanline reads of tiled files fail).
bool ReadRows(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int y0, int y1, float* data) {
    if (layout.tile_width > 0) {
        return in.read_tiles(0, 0, layout.x, layout.x + layout.width, y0, y1, layout.z,
                             layout.z + 1, 0, layout.nchannels, OIIO::TypeDesc::FLOAT, data);
    }
    return in.read_scanlines(0, 0, y0, y1, layout.z, 0, layout.nchannels, OIIO::TypeDesc::FLOAT,
                             data);
}

// Rows in one read: a row of tiles, or about 8 MB of rows.
int StripRows(const OIIO::ImageSpec& layout) {
    if (layout.tile_width > 0) {
        return std::max(layout.tile_height, 1);
    }
    const double row_bytes = static_cast<double>(layout.width) * layout.nchannels * sizeof(float);
    return static_cast<int>(std::clamp(8.0 * (1 << 20) / row_bytes, 1.0, 256.0));
}

}  // namespace

uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * page_size : UINT64_MAX;
}

bool ReadImage(const std::string& path, const ReadLimits& limits, Image* image, std::string* why) {
    // The colour as the file holds it: readers that would premultiply straight colour do it in
    // the file's own sample type, which loses the colour of faint pixels.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        *why = OneLine(OIIO::geterror());
        return false;
    }
    const OIIO::ImageSpec layout = in->spec();
    const std::string format = in->format_name();
    if (layout.nchannels < 1 || layout.width < 1 || layout.height < 1) {
        *why = "the file holds no pixels";
        return false;
    }
    if (layout.depth > 1) {
        *why = "the file holds a volume, not an image";
        return false;
    }
    const Window frame =
        HasDisplayWindow(format)
            ? Window{layout.full_x, layout.full_y, layout.full_width, layout.full_height}
            : Window{layout.x, layout.y, layout.width, layout.height};
    if (frame.width < 1 || frame.height < 1 || frame.width > limits.max_side ||
        frame.height > limits.max_side) {
        *why = "the image is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " pixels; width and height must be 1 to " + std::to_string(limits.max_side);
        return false;
    }
    const int strip_rows = StripRows(layout);
    const double needed =
        static_cast<double>(frame.width) * frame.height * sizeof(PF_PixelFloat) +
        static_cast<double>(strip_rows) * layout.width * layout.nchannels * sizeof(float);
    if (needed > static_cast<double>(limits.memory)) {
        *why = "the image of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " pixels needs " + Megabytes(needed) + ", more than the " +
               Megabytes(static_cast<double>(limits.memory)) + " there are";
        return false;
    }

    const ChannelMap map = MapChannels(layout, format);
    // The file's rows that fall inside the frame, and its columns.
    const int top = std::max(layout.y, frame.y);
    const int bottom = std::min(layout.y + layout.height, frame.y + frame.height);
    const int left = std::max(layout.x, frame.x);
    const int right = std::min(layout.x + layout.width, frame.x + frame.width);
    std::vector<float> strip(static_cast<size_t>(strip_rows) * layout.width * layout.nchannels);
    int strip_top = 0;
    int strip_bottom = 0;  // the rows in `strip`: none yet
    std::vector<PF_PixelFloat> pixels;
    // Rows are added as they are read: a file that ends early fails before its size is touched.
    pixels.reserve(static_cast<size_t>(frame.width) * frame.height);
    for (int y = frame.y; y < frame.y + frame.height; ++y) {
        const size_t row_start = pixels.size();
        pixels.resize(row_start + frame.width, PF_PixelFloat{0, 0, 0, 0});
        if (y < top || y >= bottom || left >= right) {
            continue;
        }
        if (y >= strip_bottom) {
            // Strips start on the data window's grid of strip rows, as tiles must.
            strip_top = layout.y + (y - layout.y) / strip_rows * strip_rows;
            strip_bottom = std::min(strip_top + strip_rows, layout.y + layout.height);
            if (!ReadRows(*in, layout, strip_top, strip_bottom, strip.data())) {
                *why = OneLine(in->geterror());
                return false;
            }
        }
        const float* row =
            strip.data() + static_cast<size_t>(y - strip_top) * layout.width * layout.nchannels;
        for (int x = left; x < right; ++x) {
            pixels[row_start + (x - frame.x)] =
                StraightPixel(row + static_cast<size_t>(x - layout.x) * layout.nchannels, map);
        }
    }
    in->close();
    image->width = frame.width;
    image->height = frame.height;
    image->is_float = IsFloatFormat(layout.format);
    image->pixels = std::move(pixels);
    return true;
}

}  // namespace tool
