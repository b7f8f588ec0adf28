#include "TiffCheck.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tool {

namespace {

// What libtiff said about one file. Its handlers are the file's own: the process-wide ones are
// OpenImageIO's, and other threads read files at the same time.
struct Said {
    // Off while the JPEG check opens the file: what reading the directory says is not its to say.
    bool listening = false;
    std::string first;
};

// What libtiff warns of in whole files, as their writers make them: a tag it does not know (a
// writer's private one), which it keeps aside; samples past the colour that are not listed as
// extra samples (OpenImageIO's two channels without alpha), which it lists as extra samples of no
// meaning, as the image library takes them anyway; a directory whose tags are out of order, which
// it sorts; a text not ended by its null byte, which it ends. Each read as the same pixels as the
// file written without it. By their start and their end.
bool IsWholeFileWarning(const char* text) {
    static const char* const kWarnings[][2] = {
        {"Unknown field with tag ", ""},
        {"Sum of Photometric type-related color channels and ExtraSamples doesn't match "
         "SamplesPerPixel.",
         ""},
        {"Invalid TIFF directory; tags are not sorted in ascending order", ""},
        {"ASCII value for tag \"", "\" does not end in null byte"},
    };
    const size_t length = std::strlen(text);
    for (const auto& warning : kWarnings) {
        const size_t start = std::strlen(warning[0]);
        const size_t end = std::strlen(warning[1]);
        if (length >= start + end && std::strncmp(text, warning[0], start) == 0 &&
            std::strcmp(text + length - end, warning[1]) == 0) {
            return true;
        }
    }
    return false;
}

void Keep(Said* said, bool warning, const char* format, va_list args) {
    if (said->listening && said->first.empty()) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        if (!warning || !IsWholeFileWarning(text)) {
            said->first = *text != 0 ? text : "libtiff failed without saying why";
        }
    }
}

// Both return 1: libtiff's own handlers, and OpenImageIO's, are not called.
int KeepError(TIFF*, void* said, const char*, const char* format, va_list args) {
    Keep(static_cast<Said*>(said), false, format, args);
    return 1;
}

int KeepWarning(TIFF*, void* said, const char* module, const char* format, va_list args) {
    // Every old-style JPEG file gets this one, whole or not.
    if (module == nullptr || std::strcmp(module, "OJPEGSetupDecode") != 0) {
        Keep(static_cast<Said*>(said), true, format, args);
    }
    return 1;
}

// Decodes every strip or tile until libtiff says something (`whole_strips`: a strip at once, else
// a row). Which one failed without a word, or empty. A buffer libtiff cannot size is empty.
std::string Decode(TIFF* tiff, bool whole_strips, const Said& said) {
    if (TIFFIsTiled(tiff)) {
        std::vector<unsigned char> tile(TIFFTileSize(tiff));
        for (uint32_t t = 0; t < TIFFNumberOfTiles(tiff) && said.first.empty(); ++t) {
            if (tile.empty() || TIFFReadEncodedTile(tiff, t, tile.data(), tile.size()) < 0) {
                return "tile " + std::to_string(t) + " cannot be read";
            }
        }
        return "";
    }
    if (whole_strips) {
        std::vector<unsigned char> strip(TIFFStripSize(tiff));
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff) && said.first.empty(); ++s) {
            if (strip.empty() || TIFFReadEncodedStrip(tiff, s, strip.data(), strip.size()) < 0) {
                return "strip " + std::to_string(s) + " cannot be read";
            }
        }
        return "";
    }
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    std::vector<unsigned char> row(TIFFScanlineSize(tiff));
    for (uint16_t plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < height && said.first.empty(); ++y) {
            if (row.empty() || TIFFReadScanline(tiff, row.data(), y, plane) < 0) {
                return "row " + std::to_string(y) + " cannot be read";
            }
        }
    }
    return "";
}

using Tiff = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Opens `path`, reading its first directory, with handlers that tell `said` what libtiff says.
Tiff Open(const std::string& path, Said* said) {
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) {
        throw std::bad_alloc();
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, said);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), KeepWarning, said);
    // Not mapped into memory: a file cut short while it is read fails the read instead of ending
    // the process.
    return Tiff(TIFFOpenExt(path.c_str(), "rm", options.get()), TIFFClose);
}

}  // namespace

std::string TiffDirectoryRefusal(const std::string& path) {
    Said said;
    said.listening = true;
    const Tiff tiff = Open(path, &said);
    if (said.first.empty() && !tiff) {
        said.first = "libtiff cannot read its first directory";
    }
    return said.first.empty() ? "" : "the file is damaged: " + said.first;
}

std::string TiffJpegRefusal(const std::string& path) {
    Said said;
    const Tiff tiff = Open(path, &said);
    uint16_t compression = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression) ||
        (compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG)) {
        return "";
    }
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR &&
        planar == PLANARCONFIG_CONTIG) {
        // As libtiff's RGBA interface, which OpenImageIO reads these through, has libjpeg give
        // RGB rows.
        TIFFSetField(tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    said.listening = true;
    const std::string failed = Decode(tiff.get(), compression == COMPRESSION_OJPEG, said);
    if (!said.first.empty()) {
        return "the file is damaged: " + said.first;
    }
    return failed.empty() ? "" : "the file is damaged: " + failed;
}

}  // namespace tool
