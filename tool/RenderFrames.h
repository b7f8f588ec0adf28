// What `orvane-host render` shares between one frame and an image sequence.
#pragma once

#include <string>
#include <vector>

#include "GpuLimits.h"
#include "ImageFiles.h"
#include "host/Host.h"

namespace tool {

// Reads an image and checks its size. When it cannot, says why in `refusal`, or without one on
// standard error ("Cannot read WHAT PATH: why").
bool ReadSizedImage(const std::string& what, const std::string& path, Image* image,
                    std::string* refusal = nullptr);
host::LayerImage ToLayer(Image&& image);

// A render's failure code as the tool's line says it: "code 4 (out of memory)", "code 512".
std::string CodeText(PF_Err err);

// The two halves of ReadSizedImage, so that what the header rules out (a frame larger than the
// GPU takes) is refused before the pixels are read: the file opened and checked from its header,
// then its pixels read. Each says why as ReadSizedImage does.
bool OpenSizedImage(const std::string& what, const std::string& path, ImageFile* file,
                    std::string* refusal = nullptr);
bool ReadOpenedImage(const std::string& what, const std::string& path, ImageFile* file,
                     Image* image, std::string* refusal = nullptr);

// Writes the output world of a render of a width x height layer to `path`: the layer's frame at
// the downsample, or with `overscan` the whole world, from 0,0 in a format that cannot record
// its origin (see LostOrigin); `note` then says so in one line, else it is empty. False with
// `why` when it cannot.
bool WriteOutput(host::Host& h, const PF_EffectWorld* world, A_long width, A_long height,
                 bool overscan, const std::string& path, std::string* why, PF_LRect* written,
                 std::string* note);

// Why the image WriteOutput would write to `path` after the render set up on `h` is larger than
// the format holds (see SizeRefusal), or empty. With `overscan` the output world's size comes
// from a smart pre-render; empty when that fails (the render says why then).
std::string OutputSizeRefusal(host::Host& h, A_long width, A_long height, bool overscan,
                              const std::string& path);

// A frame of an image sequence: its number and its files.
struct SequenceFrame {
    long number;
    std::string input;
    std::string output;
};

// The frames of IN and OUT over `frames` ("A-B", or empty for none given). A name whose first
// run of # stands for the zero-padded frame number names a file per frame; a name without # is
// the same file for every frame. Says why on standard error and returns false when the names
// and the range do not fit together.
bool SequenceFrames(const std::string& input, const std::string& output, const std::string& frames,
                    std::vector<SequenceFrame>* out);

// Checks every frame's OUT before anything renders, so a typo costs no render: a format
// OpenImageIO can write and a folder that takes the file. Says why on standard error and returns
// false when one cannot be written.
bool CheckOutputs(const std::vector<SequenceFrame>& frames);

// Renders the frames on `threads` threads at once, each frame with its own layer and time, and
// prints a progress line per frame. The host is set up; the render depth is 0 to follow each
// input file. A frame larger than `limits` fails before it renders. Returns the tool's exit code.
int RenderSequence(host::Host& h, const std::vector<SequenceFrame>& frames, int threads, int depth,
                   bool overscan, const std::optional<GpuLimits>& limits);

}  // namespace tool
