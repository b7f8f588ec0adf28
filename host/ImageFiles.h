// Image files for the orvane-host tool, read and written through OpenImageIO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/HostSDK.h"

namespace tool {

// Pixels as float ARGB, row by row from the top, in straight colour as the host's worlds hold
// it; an image without alpha is opaque, and a pixel without alpha has no colour.
struct Image {
    int width = 0;
    int height = 0;
    bool is_float = false;  // the file holds floating-point (or more than 8-bit) samples
    std::vector<PF_PixelFloat> pixels;
};

// What a read may take: the largest width and height of the image, and the bytes it may hold
// while it reads (checked before anything is allocated).
struct ReadLimits {
    int max_side;
    uint64_t memory;
};

// Whether files of a format (OpenImageIO's name for it) hold straight colour rather than colour
// premultiplied by alpha.
bool HoldsStraightColour(const std::string& format);

// The machine's memory in bytes.
uint64_t PhysicalMemory();

// Reads the first image of a regular file (links followed; anything else is refused before it is
// opened, as is a deep image). The image is the file's display window where the format has one
// (EXR, TIFF), at whatever origin: the data window's pixels lie at their offset inside it,
// cropped to it, and the rest is transparent. The file's alpha channel, when it names one, is
// the alpha.
bool ReadImage(const std::string& path, const ReadLimits& limits, Image* image, std::string* why);

// Why WriteImage cannot write `path`, known before anything is rendered: no format OpenImageIO
// can write into memory, or a folder that takes no file (see FolderRefusal). Empty when it can.
std::string OutputRefusal(const std::string& path);

// Writes `image` with its top-left pixel at (x, y) of a frame of frame_width x frame_height: the
// data window of formats that have one (EXR, TIFF). `deep` writes float samples where the format
// has them (EXR, TIFF), 16 bits in PNG; otherwise 8 bits. Colour goes into the file as the
// format holds it: premultiplied by alpha, or straight in formats made for that (PNG, ...). The
// file at `path` is replaced whole or left as it was (see ReplaceFile).
bool WriteImage(const std::string& path, const Image& image, int x, int y, int frame_width,
                int frame_height, bool deep, std::string* why);

}  // namespace tool
