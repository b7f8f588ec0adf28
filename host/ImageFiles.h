// Image files for the orvane-host tool, read and written through OpenImageIO.
#pragma once

#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace tool {

// Pixels as float ARGB, row by row from the top, colour premultiplied by alpha as OpenImageIO
// delivers it; an image without alpha is opaque.
struct Image {
    int width = 0;
    int height = 0;
    bool is_float = false;  // the file holds floating-point (or more than 8-bit) samples
    std::vector<PF_PixelFloat> pixels;
};

bool ReadImage(const std::string& path, Image* image, std::string* why);

// Why WriteImage cannot write `path`, known before anything is rendered: no format OpenImageIO
// can write into memory, or a folder that takes no file (see FolderRefusal). Empty when it can.
std::string OutputRefusal(const std::string& path);

// Writes `image` with its top-left pixel at (x, y) of a frame of frame_width x frame_height: the
// data window of formats that have one (EXR, TIFF). `deep` writes float samples where the format
// has them (EXR, TIFF), 16 bits in PNG; otherwise 8 bits. The file at `path` is replaced whole
// or left as it was (see ReplaceFile).
bool WriteImage(const std::string& path, const Image& image, int x, int y, int frame_width,
                int frame_height, bool deep, std::string* why);

}  // namespace tool
