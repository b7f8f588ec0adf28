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

bool IsFloatFormat(const OIIO::TypeDesc& type) {
    return type.basetype == OIIO::TypeDesc::FLOAT || type.basetype == OIIO::TypeDesc::HALF ||
           type.basetype == OIIO::TypeDesc::DOUBLE || type.size() > 1;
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
    return out;
}

}  // namespace

bool ReadImage(const std::string& path, Image* image, std::string* why) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        *why = OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& layout = in->spec();
    const int channels = layout.nchannels;
    if (channels < 1 || layout.width < 1 || layout.height < 1) {
        *why = "the file holds no pixels";
        return false;
    }
    std::vector<float> data(static_cast<size_t>(layout.width) * layout.height * channels);
    if (!in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, data.data())) {
        *why = in->geterror();
        return false;
    }
    image->width = layout.width;
    image->height = layout.height;
    image->is_float = IsFloatFormat(layout.format);
    image->pixels.resize(static_cast<size_t>(layout.width) * layout.height);
    const int alpha = layout.alpha_channel >= 0 ? layout.alpha_channel : (channels == 4 ? 3 : -1);
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        const float* p = &data[i * channels];
        const float r = p[0];
        const float g = channels >= 3 ? p[1] : r;
        const float b = channels >= 3 ? p[2] : r;
        image->pixels[i] = {alpha >= 0 ? p[alpha] : 1.0f, r, g, b};
    }
    in->close();
    return true;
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
    std::vector<float> data;
    data.reserve(image.pixels.size() * channels);
    for (const PF_PixelFloat& p : image.pixels) {
        data.insert(data.end(), {p.red, p.green, p.blue});
        if (channels == 4) {
            data.push_back(p.alpha);
        }
    }
    // The JPEG writer's clean-up touches a proxy it holds even when it never opened, so the
    // proxy is handed over only here, just before the writer opens.
    if (!out->set_ioproxy(&encoded) || !out->open(path, layout) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, data.data()) || !out->close()) {
        *why = out->geterror();
        return false;
    }
    return ReplaceFile(path, encoded.buffer(), why);
}

}  // namespace tool
