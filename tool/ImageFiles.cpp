#include "ImageFiles.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/thread.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "FileReplace.h"

namespace tool {

namespace {

// A writer for the format `path` names that can encode into memory. Some writers never report a
// failed write to a file, so each encodes into memory and the bytes go to the file through
// checked writes of our own.
std::unique_ptr<OIIO::ImageOutput> CreateEncoder(const std::string& path, std::string* why) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out) {
        *why = OIIO::geterror();
        return nullptr;
    }
    if (!out->supports("ioproxy")) {
        *why = std::string("OpenImageIO's ") + out->format_name() +
               " writer cannot encode into memory, so a failed write would go unseen";
        return nullptr;
    }
    // It takes every image and writes nothing, failing without a word.
    if (std::string(out->format_name()) == "null") {
        *why = "OpenImageIO's null writer writes no file";
        return nullptr;
    }
    return out;
}

// How OpenImageIO's writer for a format takes colour, as it really stores it.
enum class Colour {
    kPremultiplied,  // premultiplied by alpha, as the format holds it
    // Straight, marked so: the writer keeps it as it is. Premultiplied colour would be divided
    // out again after rounding to the file's samples, which loses the colour of faint pixels.
    kStraight,
    // The writer ignores the mark and divides by alpha itself, in 8 bits, after taking the
    // samples to the power 2.2 (and back after): it is given what comes out straight.
    kWriterDivides,
    kOverBlack,  // no alpha kept (GIF keeps only the colour): the colour over black
};

struct FileFormat {
    const char* name;   // OpenImageIO's
    const char* title;  // ours
    Colour colour;
    // The file records the image's origin in its frame, and the frame, so that reading gives
    // the frame back with the pixels in place (where the writer takes the origin).
    bool keeps_origin;
    // The samples a float render is written with; an 8-bit render is written in 8 bits. Chosen by
    // the writer, whatever name the file was given (a TIFF called .tx, an EXR called .sxr).
    OIIO::TypeDesc::BASETYPE deep;
    // The widest and highest image the writer takes, 0 where no width or height of an int is
    // too large. Found by writing with OpenImageIO 2.4.7: beyond it the WebP, Targa and PNG
    // writers fail (only after the render), the JPEG writer ends the whole process and the GIF
    // writer wraps the size round to a wrong one.
    int max_side;
    const char* refusal;  // why such files are not written, before anything renders
};

// The formats the tool writes, each checked against another program's reading of its colour
// and alpha, in the order a refusal lists them; then those it refuses (with why).
const FileFormat kFormats[] = {
    {"png", "PNG", Colour::kStraight, false, OIIO::TypeDesc::UINT16, 1000000, nullptr},
    {"openexr", "EXR", Colour::kPremultiplied, true, OIIO::TypeDesc::FLOAT, 0, nullptr},
    {"tiff", "TIFF", Colour::kPremultiplied, true, OIIO::TypeDesc::FLOAT, 0, nullptr},
    {"dpx", "DPX", Colour::kPremultiplied, false, OIIO::TypeDesc::UINT8, 0, nullptr},
    {"jpeg", "JPEG", Colour::kOverBlack, false, OIIO::TypeDesc::UINT8, 65500, nullptr},
    {"gif", "GIF", Colour::kOverBlack, false, OIIO::TypeDesc::UINT8, 65535, nullptr},
    {"bmp", "BMP", Colour::kStraight, false, OIIO::TypeDesc::UINT8, 0, nullptr},
    {"targa", "Targa", Colour::kStraight, false, OIIO::TypeDesc::UINT8, 65535, nullptr},
    {"webp", "WebP", Colour::kWriterDivides, false, OIIO::TypeDesc::UINT8, 16383, nullptr},
    {"pnm", "PNM", Colour::kOverBlack, false, OIIO::TypeDesc::UINT8, 0, nullptr},
    {"hdr", "HDR", Colour::kOverBlack, false, OIIO::TypeDesc::UINT8, 0, nullptr},
    {"jpeg2000", "JPEG 2000", Colour::kPremultiplied, false, OIIO::TypeDesc::UINT8, 0,
     "OpenImageIO's jpeg2000 writer reports no failure when it cannot encode an image (one "
     "under 32 pixels on a side), so a failed write would go unseen"},
};

std::string WrittenFormats() {
    std::string list;
    for (const FileFormat& f : kFormats) {
        if (f.refusal == nullptr) {
            list += (list.empty() ? "" : ", ") + std::string(f.title);
        }
    }
    return list;
}

const FileFormat* FormatOf(const OIIO::ImageOutput& out) {
    for (const FileFormat& f : kFormats) {
        if (out.format_name() == std::string(f.name)) {
            return &f;
        }
    }
    return nullptr;
}

// Why the writer `out` (null: none) cannot record the origin (x, y); see LostOrigin.
std::string LostOriginOf(const OIIO::ImageOutput* out, int x, int y) {
    if (x == 0 && y == 0) {
        return "";
    }
    const FileFormat* format = out != nullptr ? FormatOf(*out) : nullptr;
    if (format == nullptr) {
        return "the format cannot record it";
    }
    if (!format->keeps_origin || !out->supports("origin")) {
        return std::string(format->title) + " files cannot record it";
    }
    if ((x < 0 || y < 0) && !out->supports("negativeorigin")) {
        return std::string(format->title) + " files cannot record one left of or above the frame";
    }
    return "";
}

// Why `format` cannot hold an image of width x height pixels; see SizeRefusal.
std::string SizeRefusalOf(const FileFormat& format, int64_t width, int64_t height) {
    if (format.max_side == 0 || (width <= format.max_side && height <= format.max_side)) {
        return "";
    }
    return "the image is " + std::to_string(width) + "x" + std::to_string(height) + " pixels; " +
           format.title + " files hold at most " + std::to_string(format.max_side) +
           " pixels a side";
}

}  // namespace

void MakeImageThreads() {
    OIIO::default_thread_pool();
}

bool ReaderGivesStraightColour(const std::string& format) {
    static const char* const kStraight[] = {"bmp", "gif", "ico"};
    return std::find(std::begin(kStraight), std::end(kStraight), format) != std::end(kStraight);
}

std::string OutputRefusal(const std::string& path) {
    std::string why;
    const auto out = CreateEncoder(path, &why);
    if (!out) {
        return why;
    }
    const FileFormat* format = FormatOf(*out);
    if (format == nullptr) {
        return std::string("orvane-host does not write ") + out->format_name() +
               " files; it writes " + WrittenFormats();
    }
    return format->refusal != nullptr ? format->refusal : FolderRefusal(path);
}

std::string SizeRefusal(const std::string& path, int64_t width, int64_t height) {
    const auto out = OIIO::ImageOutput::create(path);
    const FileFormat* format = out ? FormatOf(*out) : nullptr;
    return format != nullptr ? SizeRefusalOf(*format, width, height) : "";
}

std::string LostOrigin(const std::string& path, int x, int y) {
    const auto out = x == 0 && y == 0 ? nullptr : OIIO::ImageOutput::create(path);
    return LostOriginOf(out.get(), x, y);
}

bool WriteImage(const std::string& path, const Image& image, int x, int y, int frame_width,
                int frame_height, bool deep, std::string* why) {
    // Outlives the writer, which may still touch it when it is destroyed.
    OIIO::Filesystem::IOVecOutput encoded;
    const auto out = CreateEncoder(path, why);
    if (!out) {
        return false;
    }
    const FileFormat* format = FormatOf(*out);
    if (format == nullptr || format->refusal != nullptr) {
        *why = OutputRefusal(path);
        return false;
    }
    *why = SizeRefusalOf(*format, image.width, image.height);
    if (!why->empty()) {
        return false;
    }
    const OIIO::TypeDesc sample = deep ? format->deep : OIIO::TypeDesc::UINT8;
    const bool over_black = format->colour == Colour::kOverBlack || !out->supports("alpha");
    const int channels = over_black ? 3 : 4;
    OIIO::ImageSpec layout(image.width, image.height, channels, sample);
    // Writers that cannot record the origin ignore it, refuse it only after the render (BMP) or
    // corrupt memory (GIF, WebP): they get the image as their whole frame.
    const bool origin = LostOriginOf(out.get(), x, y).empty();
    layout.x = origin ? x : 0;
    layout.y = origin ? y : 0;
    layout.full_x = 0;
    layout.full_y = 0;
    layout.full_width = origin ? frame_width : image.width;
    layout.full_height = origin ? frame_height : image.height;
    layout.alpha_channel = over_black ? -1 : 3;
    // OpenImageIO takes colour premultiplied by alpha.
    const Colour colour = over_black ? Colour::kOverBlack : format->colour;
    if (colour == Colour::kStraight) {
        layout.attribute("oiio:UnassociatedAlpha", 1);
    }
    std::vector<float> data;
    data.reserve(image.pixels.size() * channels);
    for (const PF_PixelFloat& p : image.pixels) {
        float scale = p.alpha;
        if (colour == Colour::kStraight) {
            scale = 1.0f;
        } else if (colour == Colour::kWriterDivides) {
            scale = p.alpha > 0 ? std::pow(std::min(p.alpha, 1.0f), 1 / 2.2f) : 0.0f;
        }
        data.insert(data.end(), {p.red * scale, p.green * scale, p.blue * scale});
        if (channels == 4) {
            data.push_back(p.alpha);
        }
    }
    // The JPEG writer's clean-up touches a proxy it holds even when it never opened, so the
    // proxy is handed over only here, just before the writer opens.
    if (!out->set_ioproxy(&encoded) || !out->open(path, layout) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, data.data()) || !out->close()) {
        *why = out->geterror();
        if (why->empty()) {
            *why = std::string("OpenImageIO's ") + out->format_name() +
                   " writer failed without saying why";
        }
        return false;
    }
    return ReplaceFile(path, encoded.buffer(), why);
}

}  // namespace tool
