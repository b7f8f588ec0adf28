// Reading image files: regular files only, bounded before anything is allocated, in strips of
// rows (ImageStrip.cpp), into straight colour in the file's display window.
#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "DpxCheck.h"
#include "ImageFiles.h"
#include "ImageStrip.h"
#include "PngCheck.h"
#include "TiffCheck.h"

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

// Why `path` is no file to read, or empty. Only regular files are (links followed): the image
// library's open of a named pipe waits for a writer, and a device may never end. Nothing opens
// the path before this.
std::string NonFileRefusal(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (error) {
        return error.message();
    }
    switch (type) {
        case std::filesystem::file_type::regular:
            return "";
        case std::filesystem::file_type::directory:
            return "it is a folder, not a regular file";
        case std::filesystem::file_type::fifo:
            return "it is a named pipe, not a regular file";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return "it is a device, not a regular file";
        case std::filesystem::file_type::socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}

// Where the colour and the alpha of a file's pixel are among its channels.
struct ChannelMap {
    int alpha = -1;                // none: opaque
    int colour[3] = {-1, -1, -1};  // red, green, blue (one channel three times for grey); -1: 0
    bool has_colour = false;
    bool premultiplied = false;
};

// The channel other than `alpha` that the file names `name`, or -1.
int NamedChannel(const OIIO::ImageSpec& layout, const char* name, int alpha) {
    for (int c = 0; c < layout.nchannels && c < static_cast<int>(layout.channelnames.size()); ++c) {
        if (c != alpha && layout.channelnames[c] == name) {
            return c;
        }
    }
    return -1;
}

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
    // Colour by the channels' names: red, green and blue as named, a missing one 0; else grey
    // from a channel named Y (luminance); else, for channels named otherwise, the first three
    // that are not alpha, or the first one as grey.
    const int named[3] = {NamedChannel(layout, "R", map.alpha),
                          NamedChannel(layout, "G", map.alpha),
                          NamedChannel(layout, "B", map.alpha)};
    const int grey = NamedChannel(layout, "Y", map.alpha);
    if (named[0] >= 0 || named[1] >= 0 || named[2] >= 0) {
        std::copy(std::begin(named), std::end(named), map.colour);
    } else if (grey >= 0) {
        std::fill(std::begin(map.colour), std::end(map.colour), grey);
    } else {
        std::vector<int> colour;
        for (int c = 0; c < layout.nchannels && colour.size() < 3; ++c) {
            if (c != map.alpha) {
                colour.push_back(c);
            }
        }
        for (int i = 0; i < 3 && !colour.empty(); ++i) {
            map.colour[i] = colour.size() == 3 ? colour[i] : colour[0];
        }
    }
    map.has_colour = map.colour[0] >= 0 || map.colour[1] >= 0 || map.colour[2] >= 0;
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
    const auto colour = [&](int i) { return map.colour[i] >= 0 ? p[map.colour[i]] * scale : 0; };
    return {alpha, colour(0), colour(1), colour(2)};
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

// Why the image library cannot open a file, on one line. OpenImageIO's EXR reader turns
// OpenEXR's exceptions into its message, memory running out too: OpenEXR allocates room for
// whole tiles as it opens a tiled file, two for each thread of its pool (for tiles of 4096 x
// 4096 pixels of half RGBA, some 6 GB on 8 cores, however small the image). That is thrown
// again, to end the command as memory running out anywhere else does.
std::string OpenFailure(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "OpenEXR exception: std::bad_alloc") {
            throw std::bad_alloc();
        }
    }
    return OneLine(text);
}

// Why the data just read or opened is not the file's own, or empty: a reader may report trouble
// in the data without failing. OpenImageIO's JPEG reader passes libjpeg's warnings on as errors
// of a read (or an open: a progressive JPEG is decoded as it opens) that succeeds, for a file
// cut short or damaged whose rows the decoder could not find are grey.
std::string Complaint(const OIIO::ImageInput& in) {
    return in.has_error() ? "the file is damaged or ends early: " + OneLine(in.geterror()) : "";
}

std::string Megabytes(double bytes) {
    return std::to_string(static_cast<long long>(std::ceil(bytes / (1 << 20)))) + " MB";
}

}  // namespace

uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * page_size : UINT64_MAX;
}

// The file as its header describes it, open until its pixels are read.
struct ImageFile::Opened {
    std::unique_ptr<OIIO::ImageInput> in;
    OIIO::ImageSpec layout;
    std::string format;
    Window frame;
    // The file's rows that fall inside the frame, and its columns: none when the data window
    // lies wholly outside it, and then nothing of the file is read.
    int64_t top, bottom, left, right;
    bool overlaps;
    // The file's path, to look through a PNG's image data once the memory is known to suffice.
    std::string path;
};

ImageFile::ImageFile() = default;
ImageFile::~ImageFile() = default;
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile& ImageFile::operator=(ImageFile&&) noexcept = default;

int ImageFile::width() const {
    return opened_ ? opened_->frame.width : 0;
}

int ImageFile::height() const {
    return opened_ ? opened_->frame.height : 0;
}

bool ImageFile::is_float() const {
    return opened_ && IsFloatFormat(opened_->layout.format);
}

bool ImageFile::Open(const std::string& path, const ReadLimits& limits, std::string* why) {
    opened_.reset();
    *why = NonFileRefusal(path);
    // A PNG file libpng would refuse is refused first, or libpng prints its own complaint.
    if (why->empty()) {
        *why = PngHeaderRefusal(path, limits.max_side);
    }
    if (!why->empty()) {
        return false;
    }
    // The colour as the file holds it: readers that would premultiply straight colour do it in
    // the file's own sample type, which loses the colour of faint pixels.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        *why = OpenFailure(OIIO::geterror());
        return false;
    }
    *why = Complaint(*in);
    const OIIO::ImageSpec layout = in->spec();
    const std::string format = in->format_name();
    if (why->empty() && format == "tiff") {
        // Before anything is taken from the layout, which may lack what the damage took.
        *why = TiffDirectoryRefusal(path);
    }
    if (!why->empty()) {
        return false;
    }
    if (layout.deep) {
        *why = "the file holds a deep image (samples at several depths a pixel), which is not read";
        return false;
    }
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
    const int64_t top = std::max<int64_t>(layout.y, frame.y);
    const int64_t bottom =
        std::min(WindowEnd(layout.y, layout.height), WindowEnd(frame.y, frame.height));
    const int64_t left = std::max<int64_t>(layout.x, frame.x);
    const int64_t right =
        std::min(WindowEnd(layout.x, layout.width), WindowEnd(frame.x, frame.width));
    const bool overlaps = top < bottom && left < right;
    const double strip_bytes = overlaps ? StripBytes(layout, format, top, bottom) : 0;
    const double needed =
        static_cast<double>(frame.width) * frame.height * sizeof(PF_PixelFloat) + strip_bytes;
    if (needed > static_cast<double>(limits.memory)) {
        *why = "the image of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               " pixels needs " + Megabytes(needed) + ", more than the " +
               Megabytes(static_cast<double>(limits.memory)) + " there are";
        return false;
    }
    if (format == "dpx") {
        *why = DpxRefusal(path);
    } else if (format == "tiff" && overlaps) {
        // Decoded once first, within the memory counted above: a row, a tile or (old-style
        // JPEG) a strip at a time.
        *why = TiffJpegRefusal(path);
    }
    if (!why->empty()) {
        return false;
    }
    opened_.reset(
        new Opened{std::move(in), layout, format, frame, top, bottom, left, right, overlaps, path});
    return true;
}

bool ImageFile::Read(Image* image, std::string* why) {
    if (!opened_) {
        *why = "the file is not open";
        return false;
    }
    const std::unique_ptr<Opened> opened = std::move(opened_);
    OIIO::ImageInput* const in = opened->in.get();
    const OIIO::ImageSpec& layout = opened->layout;
    const std::string& format = opened->format;
    const Window& frame = opened->frame;
    const int64_t top = opened->top;
    const int64_t bottom = opened->bottom;
    const int64_t left = opened->left;
    const int64_t right = opened->right;
    const bool overlaps = opened->overlaps;

    const ChannelMap map = MapChannels(layout, format);
    std::optional<Strip> strip;
    if (overlaps) {
        strip.emplace(*in, layout, top, bottom);
    }
    std::vector<PF_PixelFloat> pixels;
    // Rows are added as they are read: a file that ends early fails before its size is touched.
    pixels.reserve(static_cast<size_t>(frame.width) * frame.height);
    if (*why = PngDataRefusal(opened->path); !why->empty()) {
        return false;
    }
    for (int64_t y = frame.y; y < WindowEnd(frame.y, frame.height); ++y) {
        const size_t row_start = pixels.size();
        pixels.resize(row_start + frame.width, PF_PixelFloat{0, 0, 0, 0});
        if (!overlaps || y < top || y >= bottom) {
            continue;
        }
        const float* row = strip->Row(y);
        if (row == nullptr) {
            *why = OneLine(in->geterror());
            return false;
        }
        if (*why = Complaint(*in); !why->empty()) {
            return false;
        }
        for (int64_t x = left; x < right; ++x) {
            pixels[row_start + static_cast<size_t>(x - frame.x)] =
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

bool ReadImage(const std::string& path, const ReadLimits& limits, Image* image, std::string* why) {
    ImageFile file;
    return file.Open(path, limits, why) && file.Read(image, why);
}

}  // namespace tool
