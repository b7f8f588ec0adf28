// PNG files looked through before OpenImageIO reads them. For a file libpng refuses (a header it
// will not take, a file cut short, a damaged chunk), OpenImageIO's PNG reader lets libpng print
// "libpng error: ..." on standard error before it reports the failure itself: its error
// handler returns where libpng wants it not to, and libpng's own then prints. Its stream is the
// process's, shared with every thread, so the tool finds those files first and says why once.
#pragma once

#include <string>

namespace tool {

// Why libpng would refuse the PNG file at `path` as it is opened, or empty: it reads the chunks
// before the image data then. A width or height outside 1 to `max_side` (said as for any image),
// a header it does not take, a file that ends before the image data, a critical chunk whose
// checksum fails, an unknown critical chunk, a palette image without its palette. Empty for a
// file that is no PNG (its first bytes are not a PNG's): the image library decides then.
std::string PngHeaderRefusal(const std::string& path, int max_side);

// Why libpng would refuse the PNG file at `path` as its rows are read, or empty; what the header
// check finds too, but for the image's size. The image data is inflated as libpng inflates it, in a
// few buffers of fixed size whatever the image's: it must hold every row, each with a filter libpng
// knows, and its compressed stream must end inside it (libpng reads on to that end after the last
// row, through the next chunk's header when it is missing). Damage in a chunk of image data, or the
// file ending inside one or after the last, refuses the file. An interlaced image is read whole
// and then the chunks after it, up to its end chunk (IEND): those too must be whole, with their
// checksums where they are critical; after a non-interlaced image's data nothing is read.
std::string PngDataRefusal(const std::string& path);

}  // namespace tool
