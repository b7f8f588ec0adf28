// Image files for the orvane-host tool, read and written through OpenImageIO.
#pragma once

#include <cstdint>
#include <memory>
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

// Whether OpenImageIO's reader for a format (its name for it) gives straight colour rather than
// colour premultiplied by alpha without saying so. A reader that says (oiio:UnassociatedAlpha in
// the layout it gives) is taken at its word.
bool ReaderGivesStraightColour(const std::string& format);

// Makes OpenImageIO's pool of threads (of one, see main) before any file is read or written, so
// that a thread the system will not make stops the command before its work, not inside a reader
// or writer. Throws std::system_error when it cannot.
void MakeImageThreads();

// The machine's memory in bytes.
uint64_t PhysicalMemory();

// The first image of a regular file, opened and checked from its header before its pixels are
// read, so that what the image's size rules out costs no more than the header.
class ImageFile {
  public:
    ImageFile();
    ~ImageFile();
    ImageFile(ImageFile&&) noexcept;
    ImageFile& operator=(ImageFile&&) noexcept;

    // Opens `path` and checks the image against `limits` (links followed; anything but a regular
    // file is refused before it is opened, as is a deep image): everything about the file that
    // ReadImage refuses before reading pixels. False with why. Memory running out, the image
    // library's too, throws std::bad_alloc.
    bool Open(const std::string& path, const ReadLimits& limits, std::string* why);

    // The image's size (see ReadImage), and whether its samples are floating-point (or more than
    // 8-bit), from the header; 0 and false when no file is open (before Open, after Read).
    int width() const;
    int height() const;
    bool is_float() const;

    // Reads the pixels of the file opened, once, and closes it. False with why.
    bool Read(Image* image, std::string* why);

  private:
    struct Opened;
    std::unique_ptr<Opened> opened_;
};

// Reads the first image of a regular file (see ImageFile::Open). The image is the file's display
// window where the format has one (EXR, TIFF), at whatever origin: the data window's pixels lie
// at their offset inside it, cropped to it, and the rest is transparent. The file's alpha
// channel, when it names one, is the alpha.
bool ReadImage(const std::string& path, const ReadLimits& limits, Image* image, std::string* why);

// Why WriteImage cannot write `path`, known before anything is rendered: no format OpenImageIO
// can write into memory, a format whose colour the tool does not know to be kept or whose
// writer fails unseen, or a folder that takes no file (see FolderRefusal). Empty when it can.
std::string OutputRefusal(const std::string& path);

// Why the format `path` names cannot hold an image of width x height pixels ("the image is
// 16384x120 pixels; WebP files hold at most 16383 pixels a side"), or empty: known before
// anything is rendered, where some writers would fail only after the render.
std::string SizeRefusal(const std::string& path, int64_t width, int64_t height);

// Why the format `path` names cannot record an image's top-left pixel at (x, y) of its frame,
// so that the file read back is the frame with the image in place ("GIF files cannot record
// it"); empty where it can: in EXR, in TIFF right of and below the frame's top-left, and at
// (0, 0) in every format.
std::string LostOrigin(const std::string& path, int x, int y);

// Writes `image` with its top-left pixel at (x, y) of a frame of frame_width x frame_height: the
// data window of formats that keep that origin (see LostOrigin); other formats get the image as
// their whole frame, from (0, 0). `deep` writes float samples where the format has them (EXR,
// TIFF), 16 bits in PNG; otherwise 8 bits. Colour goes into the file as the format holds it:
// premultiplied by alpha, straight in formats made for that (PNG, ...), over black in formats
// without alpha (JPEG, GIF, ...). An image larger than the format holds is refused (see
// SizeRefusal). The file at `path` is replaced whole or left as it was (see ReplaceFile).
bool WriteImage(const std::string& path, const Image& image, int x, int y, int frame_width,
                int frame_height, bool deep, std::string* why);

}  // namespace tool
