// Writes a small EXR for the tool's tests: half RGBA, a frame (display window) of WIDTH x HEIGHT
// at the origin, and pixels only in its data window, by default the whole frame.
//
//   orvane_make_exr OUT WIDTH HEIGHT [X Y DATA_WIDTH DATA_HEIGHT]
#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Accepts only a whole base-10 number between -1000000000 and 1000000000, so the result fits an
// int; empty text or trailing characters fail.
bool Number(const char* text, int* value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || number < -1000000000 || number > 1000000000) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frame_width = 0;
    int frame_height = 0;
    int data[4] = {0, 0, 0, 0};
    // Only 3 or 7 arguments after the program name are accepted, with a positive frame size.
    const bool sized = (argc == 4 || argc == 8) && Number(argv[2], &frame_width) &&
                       Number(argv[3], &frame_height) && frame_width > 0 && frame_height > 0;
    bool windowed = argc == 8;
    // Stops at the first unreadable number, leaving windowed false.
    for (int i = 0; sized && windowed && i < 4; ++i) {
        windowed = Number(argv[4 + i], &data[i]);
    }
    // X and Y may be negative, but the data window needs at least 1 x 1 pixels.
    if (!sized || (argc == 8 && (!windowed || data[2] < 1 || data[3] < 1))) {
        std::fprintf(stderr, "usage: %s OUT WIDTH HEIGHT [X Y DATA_WIDTH DATA_HEIGHT]\n", argv[0]);
        return 2;
    }
    // Without a window, the data covers the whole frame at the origin.
    if (argc == 4) {
        data[2] = frame_width;
        data[3] = frame_height;
    }
    OIIO::ImageSpec layout(data[2], data[3], 4, OIIO::TypeDesc::HALF);
    layout.x = data[0];
    layout.y = data[1];
    layout.full_x = 0;
    layout.full_y = 0;
    layout.full_width = frame_width;
    layout.full_height = frame_height;
    layout.alpha_channel = 3;
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(data[2]) * data[3] * 4);
    for (int y = 0; y < data[3]; ++y) {
        for (int x = 0; x < data[2]; ++x) {
            // Grey steps by 1/16 along each diagonal and repeats every 16. At x + y = 17 it is
            // 1/16, and alpha is always 1.
            const float grey = static_cast<float>((x + y) % 16) / 16;
            samples.insert(samples.end(), {grey, grey, grey, 1.0f});
        }
    }
    const std::string path = argv[1];
    auto out = OIIO::ImageOutput::create(path);
    // Samples are handed over as float, and the writer stores them in the layout's half type.
    if (!out || !out->open(path, layout) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, samples.data()) || !out->close()) {
        // When create failed there is no writer, so the global error is reported.
        std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(),
                     out ? out->geterror().c_str() : OIIO::geterror().c_str());
        return 1;
    }
    return 0;
}
