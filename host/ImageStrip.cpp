// Reading a data window a strip at a time.
#include "ImageStrip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace tool {

namespace {

// Tile columns read in one call: as many as fit in this, at least one. OpenEXR decodes the tiles
// of one call on threads of its own.
constexpr double kTileGroupBytes = 16.0 * (1 << 20);

bool IsTiled(const OIIO::ImageSpec& layout) {
    return layout.tile_width > 0;
}

double TileBytes(const OIIO::ImageSpec& layout) {
    return static_cast<double>(layout.tile_width) * layout.tile_height *
           static_cast<double>(layout.pixel_bytes(true));
}

int64_t TileColumns(const OIIO::ImageSpec& layout) {
    return (int64_t{layout.width} + layout.tile_width - 1) / layout.tile_width;
}

int GroupColumns(const OIIO::ImageSpec& layout) {
    if (!IsTiled(layout)) {
        return 0;
    }
    const double fit = std::floor(kTileGroupBytes / TileBytes(layout));
    return static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(TileColumns(layout))));
}

// Rows held at once when `needed` rows are read: a row of tiles or about 8 MB of scanlines, and
// never more than are needed (a tile may be far taller than the data window).
int StripRows(const OIIO::ImageSpec& layout, int64_t needed) {
    int64_t rows = 0;
    if (IsTiled(layout)) {
        rows = std::max(layout.tile_height, 1);
    } else {
        const double row_bytes =
            static_cast<double>(layout.width) * layout.nchannels * sizeof(float);
        rows = static_cast<int64_t>(std::clamp(8.0 * (1 << 20) / row_bytes, 1.0, 256.0));
    }
    return static_cast<int>(std::clamp<int64_t>(needed, 0, rows));
}

// Where a read of whole tiles ends: past the data window's edge where the tiles reach, unless
// that lies beyond the int range; then at the edge, and OpenImageIO reads the last tile through
// a whole one of its own.
int RegionEnd(int64_t whole_tiles_end, int64_t window_end) {
    return static_cast<int>(whole_tiles_end <= INT_MAX ? whole_tiles_end
                                                       : std::min<int64_t>(window_end, INT_MAX));
}

// Rows [y0, y1) of a scanline file, every column and channel, as float.
bool ReadScanlines(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int y0, int y1,
                   float* data) {
    return in.read_scanlines(0, 0, y0, y1, layout.z, 0, layout.nchannels, OIIO::TypeDesc::FLOAT,
                             data);
}

}  // namespace

double StripBytes(const OIIO::ImageSpec& layout, const std::string& format, int64_t top,
                  int64_t bottom) {
    if (top >= bottom) {
        return 0;
    }
    const double rows = StripRows(layout, bottom - top);
    const double floats = rows * layout.width * layout.nchannels * sizeof(float);
    if (!IsTiled(layout)) {
        return floats;
    }
    const int columns = GroupColumns(layout);
    if (format != "openexr") {
        return floats + columns * TileBytes(layout);
    }
    const double width = std::min(static_cast<double>(columns) * layout.tile_width,
                                  static_cast<double>(layout.width));
    const double tile_rows = std::min(layout.tile_height, layout.height);
    return floats + 2 * width * tile_rows * static_cast<double>(layout.pixel_bytes(true));
}

Strip::Strip(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int64_t top, int64_t bottom)
    : in_(in),
      layout_(layout),
      rows_(StripRows(layout, bottom - top)),
      group_columns_(GroupColumns(layout)),
      needed_bottom_(bottom),
      samples_(static_cast<size_t>(rows_) * layout.width * layout.nchannels),
      top_(top),
      bottom_(top) {
    if (group_columns_ > 0) {
        const double bytes = group_columns_ * TileBytes(layout);
        if (bytes > static_cast<double>(PTRDIFF_MAX)) {
            throw std::bad_alloc();
        }
        tiles_.reset(new char[static_cast<size_t>(bytes)]);
    }
}

const float* Strip::Row(int64_t y) {
    if (y < top_ || y >= bottom_) {
        top_ = y;
        bool read = false;
        if (group_columns_ > 0) {
            // The rows still needed of the row of tiles (on the data window's grid) that holds y.
            const int64_t tile_top =
                layout_.y + (y - layout_.y) / layout_.tile_height * layout_.tile_height;
            bottom_ = std::min({tile_top + layout_.tile_height,
                                WindowEnd(layout_.y, layout_.height), needed_bottom_});
            read = ReadTiles(tile_top);
        } else {
            bottom_ = std::min(top_ + rows_, needed_bottom_);
            read = ReadScanlines(in_, layout_, static_cast<int>(top_), static_cast<int>(bottom_),
                                 samples_.data());
        }
        if (!read) {
            top_ = bottom_;
            return nullptr;
        }
    }
    return samples_.data() + static_cast<size_t>(y - top_) * layout_.width * layout_.nchannels;
}

// Rows [top_, bottom_) from the row of tiles starting at tile_top, a group of tile columns at a
// time, as the file stores them and then as float.
bool Strip::ReadTiles(int64_t tile_top) {
    const OIIO::ImageSpec& l = layout_;
    const auto pixel = static_cast<OIIO::stride_t>(l.pixel_bytes(true));
    const int64_t window_right = WindowEnd(l.x, l.width);
    const int tile_bottom = RegionEnd(tile_top + l.tile_height, WindowEnd(l.y, l.height));
    const int64_t tiles_right = l.x + TileColumns(l) * l.tile_width;
    const int64_t group_width = int64_t{group_columns_} * l.tile_width;
    for (int64_t left = l.x; left < window_right; left += group_width) {
        // Whole tiles, even where they reach past the data window: OpenImageIO reads those
        // straight into the buffer, and OpenEXR writes only their pixels inside the window.
        // Tiles cut at the window's edge would each be read through a whole tile of
        // OpenImageIO's own, filled first (2.4), and converted whole when asked for as float.
        const int right = RegionEnd(std::min(left + group_width, tiles_right), window_right);
        if (!in_.read_tiles(0, 0, static_cast<int>(left), right, static_cast<int>(tile_top),
                            tile_bottom, l.z, l.z + 1, 0, l.nchannels, OIIO::TypeUnknown,
                            tiles_.get())) {
            return false;
        }
        const OIIO::stride_t row = (right - left) * pixel;
        const int width = static_cast<int>(std::min<int64_t>(right, window_right) - left);
        const auto rows = static_cast<int>(bottom_ - top_);
        for (int c = 0; c < l.nchannels; ++c) {
            const char* from = tiles_.get() + (top_ - tile_top) * row + l.pixel_bytes(0, c, true);
            float* to = samples_.data() + static_cast<size_t>(left - l.x) * l.nchannels + c;
            if (!OIIO::convert_image(
                    1, width, rows, 1, from, l.channelformat(c), pixel, row, OIIO::AutoStride, to,
                    OIIO::TypeFloat, l.nchannels * sizeof(float),
                    static_cast<OIIO::stride_t>(l.width) * l.nchannels * sizeof(float),
                    OIIO::AutoStride)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace tool
