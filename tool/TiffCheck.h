// TIFF files looked through with libtiff before OpenImageIO reads them: the first directory of
// every one, and the image data of those compressed with JPEG.
//
// libtiff gives up on a tag of the directory whose values it cannot read (they lie past the end of
// a file cut short) with a warning alone, and reads the image without it (a palette image then
// reads as grey, and every pixel is other); OpenImageIO 2.4 passes no warning on.
//
// JPEG-compressed TIFF files are decoded once through libtiff. libtiff's JPEG decoder only warns
// of damage it decodes through (its rows past the damage are grey), and OpenImageIO 2.4 passes no
// warning on; it reads YCbCr, grey and alpha images through libtiff's RGBA interface, which past
// the first strip carries on after a strip it cannot read, leaving those rows as its buffer held
// them.
#pragma once

#include <string>

namespace tool {

// Why the TIFF file at `path` is not read: libtiff, reading its first directory, warned or failed:
// "the file is damaged: " and what libtiff said first. What it warns of in whole files is no
// damage: a tag it does not know (a writer's private tag), samples past the colour not listed as
// extra samples, tags out of ascending order, a text without its null byte. Empty when libtiff
// reads the directory without a word. Later directories are not read, as only the first image is.
std::string TiffDirectoryRefusal(const std::string& path);

// Why the TIFF file at `path` is not read: its first image is compressed with JPEG (or old-style
// JPEG) and libtiff, decoding every strip or tile of it, warned or failed: "the file is damaged: "
// and what libtiff said. Empty when libtiff decodes it without a word, for other compressions and
// for a file libtiff does not open (the image library decides then). Strips are decoded a row at a
// time and tiles one at a time; an old-style JPEG's strips whole, as libtiff decodes its
// subsampled rows only so (and so does the image library's read).
std::string TiffJpegRefusal(const std::string& path);

}  // namespace tool
