// Build-time tool: decodes the logo PNG and writes a C++ source that holds its pixels as
// blue, green, red, alpha bytes with straight alpha, rows top to bottom without padding.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s INPUT.png OUTPUT.cpp SYMBOL WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const char* input = argv[1];
    const std::string output = argv[2];
    const std::string symbol = argv[3];
    const unsigned width = static_cast<unsigned>(std::atoi(argv[4]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[5]));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, input)) {
        std::fprintf(stderr, "%s: %s\n", input, image.message);
        return 1;
    }
    if (image.width != width || image.height != height) {
        std::fprintf(stderr, "%s: %ux%u, expected %ux%u\n", input, image.width, image.height, width,
                     height);
        png_image_free(&image);
        return 1;
    }
    // 8-bit sRGB formats of the simplified reader are not premultiplied.
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", input, image.message);
        return 1;
    }

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    const std::string input_path = input;
    const std::string input_name = input_path.substr(input_path.find_last_of('/') + 1);
    out << "// Generated at build time from " << input_name << "; do not edit.\n"
        << "#include \"logo/LogoImage.h\"\n\n"
        << "const A_u_char " << symbol << "[kLogoImageBytes] = {\n";
    char text[8];
    for (size_t i = 0; i < pixels.size(); ++i) {
        std::snprintf(text, sizeof(text), "%u,", pixels[i]);
        out << text << ((i % 24 == 23) ? "\n" : "");
    }
    out << "};\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
