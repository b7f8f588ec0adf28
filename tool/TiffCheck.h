// JPEG-compressed TIFF files decoded once through libtiff before OpenImageIO reads them. libtiff's
// JPEG decoder only warns of damage it decodes through (its rows past the damage are grey), and
// OpenImageIO 2.4 passes no warning on; it reads YCbCr, grey and alpha images through libtiff's
// RGBA interface, which past the first strip carries on after a strip it cannot read, leaving
// those rows as its buffer held them.
#pragma once

#include <string>

namespace tool {

// Why the TIFF file at `path` is not read: its first image is compressed with JPEG (or old-style
// JPEG) and libtiff, decoding every strip or tile of it, warned or failed: "the file is damaged: "
// and what libtiff said. Empty when libtiff decodes it without a word, for other compressions and
// for a file libtiff does not open (the image library decides then). Strips are decoded a row at a
// time and tiles one at a time; an old-style JPEG's strips whole, as libtiff decodes its
// subsampled rows only so (and so does the image library's read).
std::string TiffJpegRefusal(const std::string& path);

}  // namespace tool
