// PNG files looked through before OpenImageIO reads them. For a file libpng refuses (a header it
// will not take, a file cut short, a damaged chunk), OpenImageIO's PNG reader lets libpng print
// "libpng error: ..." on standard error before it reports the failure itself: its error
// handler returns where libpng wants it not to, and libpng's own then prints. Its stream is the
// process's, shared with every thread, so the tool finds those files first and says why once.
#pragma once

#include <string>

namespace tool {

// Why the PNG file at `path` is not read, in two parts, each empty when there is nothing to say.
// `header`: what libpng would refuse when the file is opened, as it reads the chunks before the
// image data: a width or height outside 1 to `max_side` (said as for any image), a header it does
// not take, a file that ends before the image data, a critical chunk whose checksum fails, an
// unknown critical chunk, a palette image without its palette. `data`: what it would refuse as
// the rows are read: image data cut short or whose checksum fails, or less of it than could hold
// the image's rows however well compressed. Both empty for a file that is no PNG (its first bytes
// are not a PNG's): the image library decides then. Chunks after the image data are not looked
// at, as the reader reads none of them.
struct PngRefusals {
    std::string header;
    std::string data;
};
PngRefusals PngRefusal(const std::string& path, int max_side);

}  // namespace tool
