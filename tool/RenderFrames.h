// What `orvane-host render` shares between one frame and an image sequence.
#pragma once

#include <map>
#include <optional>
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

// One frame of `orvane-host render`: its files and how it renders.
struct FrameJob {
    std::string input;
    std::string output;
    int depth = 0;  // 0: as the input file
    bool overscan = false;
    int renders = 1;              // times the frame renders, each timed (--repeat)
    bool measure_phases = false;  // the time spent in each kind of host call, over the renders
};

// What the renders of a frame took: each render's time in milliseconds, and with
// FrameJob::measure_phases the seconds of each phase the host measured, summed over them.
struct FrameTimes {
    std::vector<double> ms;
    std::map<std::string, double> phases;
};

// What a command says of a frame as OpenFrame and RenderOpenedFrame take it through its steps,
// and the command's own part of its outcome (an exit code, a count of frames). A step that
// fails is the frame's last.
class FrameReport {
  public:
    virtual ~FrameReport() = default;
    // The input file cannot be opened, its header taken or its pixels read.
    virtual void CannotRead(const std::string& why) = 0;
    // The GPU cannot take the input layer or the output world.
    virtual void CannotRender(const std::string& why) = 0;
    // OUT cannot be written: before the render (`rendered` false) because the image is larger
    // than its format holds, after it because the write failed.
    virtual void CannotWrite(const std::string& why, bool rendered) = 0;
    // The renders ran: the last one's answer (the first that failed) and their times. Says why a
    // failed render failed; true to write the output.
    virtual bool Rendered(const host::RenderAnswer& answer, const FrameTimes& times) = 0;
    // The output was written: the area of the layer grid in the file, and one line that says the
    // world's origin was not kept where OUT's format cannot record it (empty where it was).
    virtual void Wrote(const PF_LRect& area, const std::string& note) = 0;
};

// The first step of a frame: its input opened and its size checked from the header, so that a
// bad file costs nothing (the single frame opens it before the module loads).
bool OpenFrame(const std::string& input, ImageFile* file, FrameReport& report);

// The rest of a frame on the host set up on `h` (the caller's render call, for a frame of its
// own): the layer of the opened file's size at the job's depth, checked against `limits` and
// OUT's format from the frame's pre-render before the file's pixels are read; the pixels read
// into the layer, the renders (the first from that pre-render's answer, each later one from a
// pre-render of its own, as a host renders a frame) and the output written. False when a step
// failed, after `report` said so.
bool RenderOpenedFrame(host::Host& h, const FrameJob& job, const std::optional<GpuLimits>& limits,
                       ImageFile* file, FrameReport& report);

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
