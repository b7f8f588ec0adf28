// Reading a data window a strip at a time.
#include "ImageStrip.h"

#include <algorithm>

namespace tool {

namespace {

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

size_t StripSamples(const OIIO::ImageSpec& layout) {
    return static_cast<size_t>(StripRows(layout)) * layout.width * layout.nchannels;
}

Strip::Strip(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int64_t top, int64_t bottom)
    : in_(in),
      layout_(layout),
      rows_(StripRows(layout)),
      needed_bottom_(bottom),
      samples_(StripSamples(layout)),
      top_(top),
      bottom_(top) {}

const float* Strip::Row(int64_t y) {
    if (y < top_ || y >= bottom_) {
        // Tiles are read whole: a strip of a tiled file is a row of tiles on the data
        // window's grid, ending at the next or at the data window's end. A strip of
        // scanlines holds the next rows still needed.
        if (layout_.tile_width > 0) {
            top_ = layout_.y + (y - layout_.y) / rows_ * rows_;
            bottom_ = std::min(top_ + rows_, WindowEnd(layout_.y, layout_.height));
        } else {
            top_ = y;
            bottom_ = std::min(top_ + rows_, needed_bottom_);
        }
        if (!ReadRows(in_, layout_, static_cast<int>(top_), static_cast<int>(bottom_),
                      samples_.data())) {
            top_ = bottom_;
            return nullptr;
        }
    }
    return samples_.data() + static_cast<size_t>(y - top_) * layout_.width * layout_.nchannels;
}

}  // namespace tool
