// Reading an image file's data window a strip of rows at a time (see ImageRead.cpp).
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

// One past the last row or column of a window that starts at `start`.
inline int64_t WindowEnd(int start, int size) {
    return static_cast<int64_t>(start) + size;
}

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
    OIIO::ImageInput& in_;
    const OIIO::ImageSpec& layout_;
    const int rows_;
    const int64_t needed_bottom_;
    std::vector<float> samples_;
    int64_t top_;  // the rows held: [top_, bottom_), none at first
    int64_t bottom_;
};

// The rows of one strip, as float samples: its size is what a read holds besides the image.
size_t StripSamples(const OIIO::ImageSpec& layout);

}  // namespace tool
