#include "ImageFiles.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "FileReplace.h"

namespace tool {

namespace {

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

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

}  // namespace

bool HoldsStraightColour(const std::string& format) {
    static const char* const kStraight[] = {"png", "targa", "bmp", "gif", "webp", "ico", "heif"};
    return std::find(std::begin(kStraight), std::end(kStraight), format) != std::end(kStraight);
}

std::string OutputRefusal(const std::string& path) {
    std::string why;
    return CreateEncoder(path, &why) ? FolderRefusal(path) : why;
}

bool WriteImage(const std::string& path, const Image& image, int x, int y, int frame_width,
                int frame_height, bool deep, std::string* why) {
    // Outlives the writer, which may still touch it when it is destroyed.
    OIIO::Filesystem::IOVecOutput encoded;
    const auto out = CreateEncoder(path, why);
    if (!out) {
        return false;
    }
    const std::string ext = Extension(path);
    const bool has_float = ext == "exr" || ext == "tif" || ext == "tiff";
    OIIO::TypeDesc format = OIIO::TypeDesc::UINT8;
    if (deep) {
        format = has_float ? OIIO::TypeDesc::FLOAT
                           : (ext == "png" ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8);
    }
    const int channels = out->supports("alpha") ? 4 : 3;
    OIIO::ImageSpec layout(image.width, image.height, channels, format);
    layout.x = x;
    layout.y = y;
    layout.full_x = 0;
    layout.full_y = 0;
    layout.full_width = frame_width;
    layout.full_height = frame_height;
    layout.alpha_channel = channels == 4 ? 3 : -1;
    // OpenImageIO takes colour premultiplied by alpha. A format made for straight colour gets it
    // as it is, marked so: its writer would divide it out again after rounding to the file's
    // samples, which loses the colour of faint pixels. Without alpha, the image is over black.
    const bool straight = channels == 4 && HoldsStraightColour(out->format_name());
    if (straight) {
        layout.attribute("oiio:UnassociatedAlpha", 1);
    }
    std::vector<float> data;
    data.reserve(image.pixels.size() * channels);
    for (const PF_PixelFloat& p : image.pixels) {
        const float scale = straight ? 1.0f : p.alpha;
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
