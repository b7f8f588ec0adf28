// Reading a data window a strip at a time.
#include "ImageStrip.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace tool {

enum class StripReading : int {
    kScanlines,  // as float
    // A scanline a call, as float: given more than one whole strip of zip-compressed 8- or 16-bit
    // samples, OpenImageIO 2.4's TIFF reader inflates them itself and carries on past one that
    // fails, without a word (its rows keep what the buffer held). Row by row, libtiff reads
    // them and the read fails with its reason.
    kScanlinesOneByOne,
    // Whole strips as float, from a strip's first row, of a TIFF whose planes lie apart: one row
    // of such a file OpenImageIO 2.4 reads a plane at a time, and libtiff cannot go back to a row
    // inside a compressed strip ("Compression algorithm does not support random access"); whole
    // strips it reads a plane at a time through libtiff, whose reads fail with their reason.
    kPlaneStrips,
    // Rows of tiles cut to the data window, as float: OpenImageIO reads them through whole tiles
    // of its own, as the file stores them and as float.
    kTileRows,
    // Groups of whole tiles as the file stores them, of which only the pixels inside the data
    // window are kept: OpenEXR writes only those, so huge tiles cost no more than the image.
    // (Other formats' readers fill the whole tiles: more than OpenImageIO's own reading.)
    kWholeTiles,
};

namespace {

// Tile columns read in one call: as many as fit in this, at least one. OpenEXR decodes the tiles
// of one call on threads of its own.
constexpr double kTileGroupBytes = 16.0 * (1 << 20);

bool IsTiled(const OIIO::ImageSpec& layout) {
    return layout.tile_width > 0;
}

// A TIFF's rows a strip, where its planes lie apart and a strip holds more than one; else 0.
int PlaneStripRows(const OIIO::ImageSpec& layout) {
    const int rows = layout.get_int_attribute("tiff:RowsPerStrip");
    return layout.get_int_attribute("tiff:PlanarConfiguration") == 2 && rows > 1
               ? std::min(rows, layout.height)
               : 0;
}

StripReading ReadingOf(const OIIO::ImageSpec& layout, const std::string& format) {
    if (!IsTiled(layout)) {
        if (format != "tiff") {
            return StripReading::kScanlines;
        }
        return PlaneStripRows(layout) > 0 ? StripReading::kPlaneStrips
                                          : StripReading::kScanlinesOneByOne;
    }
    return format == "openexr" ? StripReading::kWholeTiles : StripReading::kTileRows;
}

double TileBytes(const OIIO::ImageSpec& layout) {
    return static_cast<double>(layout.tile_width) * layout.tile_height *
           static_cast<double>(layout.pixel_bytes(true));
}

int64_t TileColumns(const OIIO::ImageSpec& layout) {
    return (int64_t{layout.width} + layout.tile_width - 1) / layout.tile_width;
}

int GroupColumns(const OIIO::ImageSpec& layout, StripReading reading) {
    if (reading != StripReading::kWholeTiles) {
        return 0;
    }
    const double fit = std::floor(kTileGroupBytes / TileBytes(layout));
    return static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(TileColumns(layout))));
}

// Rows held at once when `needed` rows are read: about 8 MB of scanlines, or those of a row of
// tiles (a tile may be far taller than the data window), never more than are needed where the
// reads need not start on the tiles' grid.
int StripRows(const OIIO::ImageSpec& layout, StripReading reading, int64_t needed) {
    if (reading == StripReading::kTileRows) {
        return std::min(std::max(layout.tile_height, 1), layout.height);
    }
    if (reading == StripReading::kPlaneStrips) {
        return PlaneStripRows(layout);
    }
    int64_t rows = 0;
    if (reading == StripReading::kWholeTiles) {
        rows = std::max(layout.tile_height, 1);
    } else if (reading == StripReading::kScanlinesOneByOne) {
        rows = 1;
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

// The memory that `rows` rows `stride` bytes apart take when `span` bytes of each are written:
// the system gives it in whole pages, so a row takes every page it reaches into (one more than
// its bytes fill, where they straddle a page's end), however few of its bytes are written; rows
// closer than that share their pages.
double TouchedBytes(double rows, double span, double stride) {
    const auto page = static_cast<double>(std::max(sysconf(_SC_PAGESIZE), 1L));
    return std::min(rows * (std::ceil(span / page) + 1) * page, rows * stride + 2 * page);
}

}  // namespace

double StripBytes(const OIIO::ImageSpec& layout, const std::string& format, int64_t top,
                  int64_t bottom) {
    if (top >= bottom) {
        return 0;
    }
    const StripReading reading = ReadingOf(layout, format);
    const double rows = StripRows(layout, reading, bottom - top);
    const double floats = rows * layout.width * layout.nchannels * sizeof(float);
    const auto pixel = static_cast<double>(layout.pixel_bytes(true));
    switch (reading) {
        case StripReading::kScanlines:
        case StripReading::kScanlinesOneByOne:
            return floats;
        case StripReading::kPlaneStrips:
            // OpenImageIO's own: the strip as stored, plane by plane, and again as it puts the
            // planes together.
            return floats + 2 * rows * static_cast<double>(layout.scanline_bytes(true));
        case StripReading::kTileRows:
            // OpenImageIO's own: a row of whole tiles as stored, and a tile as float for those
            // cut at the window's edge.
            return floats + static_cast<double>(TileColumns(layout)) * TileBytes(layout) +
                   TileBytes(layout) / pixel * layout.nchannels * sizeof(float);
        case StripReading::kWholeTiles:
            break;
    }
    // The image library's copy of the tiles and ours hold the group's rows a whole group's width
    // apart; of each row only the pixels inside the data window are written.
    const double group_width =
        static_cast<double>(GroupColumns(layout, reading)) * layout.tile_width;
    const double width = std::min(group_width, static_cast<double>(layout.width));
    const double tile_rows = std::min(layout.tile_height, layout.height);
    return floats + 2 * TouchedBytes(tile_rows, width * pixel, group_width * pixel);
}

Strip::Strip(OIIO::ImageInput& in, const OIIO::ImageSpec& layout, int64_t top, int64_t bottom)
    : in_(in),
      layout_(layout),
      reading_(ReadingOf(layout, in.format_name())),
      rows_(StripRows(layout, reading_, bottom - top)),
      group_columns_(GroupColumns(layout, reading_)),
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
        bool read = false;
        // The row of tiles (on the data window's grid) that holds y.
        const int64_t tile_top =
            IsTiled(layout_)
                ? layout_.y + (y - layout_.y) / layout_.tile_height * layout_.tile_height
                : y;
        const int64_t tile_bottom =
            std::min(tile_top + layout_.tile_height, WindowEnd(layout_.y, layout_.height));
        switch (reading_) {
            case StripReading::kScanlines:
            case StripReading::kScanlinesOneByOne:
                top_ = y;
                bottom_ = std::min(top_ + rows_, needed_bottom_);
                read = ReadScanlines();
                break;
            case StripReading::kPlaneStrips:
                top_ = layout_.y + (y - layout_.y) / rows_ * rows_;
                bottom_ = std::min(top_ + rows_, WindowEnd(layout_.y, layout_.height));
                read = ReadScanlines();
                break;
            case StripReading::kTileRows:
                top_ = tile_top;
                bottom_ = tile_bottom;
                read = in_.read_tiles(0, 0, layout_.x, layout_.x + layout_.width,
                                      static_cast<int>(top_), static_cast<int>(bottom_), layout_.z,
                                      layout_.z + 1, 0, layout_.nchannels, OIIO::TypeDesc::FLOAT,
                                      samples_.data());
                break;
            case StripReading::kWholeTiles:
                top_ = y;
                bottom_ = std::min(tile_bottom, needed_bottom_);
                read = ReadWholeTiles(tile_top);
                break;
        }
        if (!read) {
            top_ = bottom_;
            return nullptr;
        }
    }
    return samples_.data() + static_cast<size_t>(y - top_) * layout_.width * layout_.nchannels;
}

bool Strip::ReadScanlines() {
    return in_.read_scanlines(0, 0, static_cast<int>(top_), static_cast<int>(bottom_), layout_.z, 0,
                              layout_.nchannels, OIIO::TypeDesc::FLOAT, samples_.data());
}

// Rows [top_, bottom_) from the row of tiles starting at tile_top, a group of tile columns at a
// time, as the file stores them and then as float.
bool Strip::ReadWholeTiles(int64_t tile_top) {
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
