// Reading an image file's data window a strip of rows at a time (see ImageRead.cpp).
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tool {

// One past the last row or column of a window that starts at `start`.
inline int64_t WindowEnd(int start, int size) {
    return static_cast<int64_t>(start) + size;
}

// How a file's rows are read (ImageStrip.cpp): scanlines, strips, rows of tiles, or whole tiles.
enum class StripReading : int;

// The rows of the file held at once, read as the frame's rows come to need them, each once.
// Coordinates are 64-bit, as a window's start plus its size may lie past the int range; the
// image library refuses to read rows there.
class Strip {
  public:
    // Rows [top, bottom) of the data window will be asked for, in order.
    Strip(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int64_t top, int64_t bottom);

    // Row y of the data window; null when the read fails (the reader says why).
    const float* Row(int64_t y);

  private:
    bool ReadScanlines();
    bool ReadWholeTiles(int64_t tile_top);

    OIIO::ImageInput& in_;
    const OIIO::ImageSpec& layout_;
    const StripReading reading_;
    const int rows_;
    const int group_columns_;  // whole tile columns read at once; 0 when tiles are not read whole
    const int64_t needed_bottom_;
    std::vector<float> samples_;
    // Whole tiles as the file stores them. Left uninitialised: of tiles that reach far past the
    // data window, only the pixels inside it are ever written, so only their pages are used.
    std::unique_ptr<char[]> tiles_;
    int64_t top_;  // the rows held: [top_, bottom_), none at first
    int64_t bottom_;
};

// The bytes a read of rows [top, bottom) of the data window holds besides the image, in a file
// of OpenImageIO's `format`: a strip of rows as float, and for a tiled file the tiles read at
// once, as far as they are used: an EXR's only inside the data window but in whole pages of
// memory (the image library's copy and ours), other formats' as OpenImageIO holds them (a row of
// whole tiles as stored, and a tile as float).
double StripBytes(const OIIO::ImageSpec& layout, const std::string& format, int64_t top,
                  int64_t bottom);

}  // namespace tool
