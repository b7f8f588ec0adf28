// What `orvane-host render` does with a frame, from its input file to its output file, for one
// frame and for each frame of a sequence alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "NumberText.h"
#include "ProcessLimits.h"
#include "RenderFrames.h"
#include "Tool.h"

namespace tool {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The part of the output world inside `area` (in the layer grid), transparent where the world
// has no pixels.
Image Crop(const PF_EffectWorld* world, const PF_LRect& area) {
    Image image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, PF_PixelFloat{});
    if (world == nullptr) {
        return image;
    }
    const PF_PixelFormat format = host::PixelFormatOf(*world);
    for (A_long y = 0; y < image.height; ++y) {
        const A_long wy = area.top + y - world->origin_y;
        for (A_long x = 0; x < image.width; ++x) {
            const A_long wx = area.left + x - world->origin_x;
            if (wx >= 0 && wy >= 0 && wx < world->width && wy < world->height) {
                image.pixels[static_cast<size_t>(y) * image.width + x] =
                    host::ReadPixel(*world, format, wx, wy);
            }
        }
    }
    return image;
}

// What WriteOutput writes of a render of a width x height layer: the layer's frame at the
// downsample, or with `overscan` the output world (`world`, none when there is nothing to show).
PF_LRect WrittenArea(host::Host& h, A_long width, A_long height, bool overscan,
                     const std::optional<PF_LRect>& world) {
    const PF_LRect frame = host::ScaledExtent({0, 0, width, height}, h.in_data());
    return overscan && world ? *world : frame;
}

// Says why an image cannot be read: in `refusal` where the caller words it, otherwise on
// standard error.
bool Refuse(const std::string& what, const std::string& path, const std::string& why,
            std::string* refusal) {
    if (refusal != nullptr) {
        *refusal = why;
        return false;
    }
    std::fprintf(stderr, "Cannot read %s %s: %s\n", PrintableText(what).c_str(),
                 PrintableText(path).c_str(), PrintableText(why).c_str());
    return false;
}

// The two halves of ReadSizedImage, so that what the header rules out (a frame larger than the
// GPU takes) is refused before the pixels are read: the file opened and checked from its header,
// then its pixels read. Each says why as ReadSizedImage does.
bool OpenSizedImage(const std::string& what, const std::string& path, ImageFile* file,
                    std::string* refusal) {
    std::string why;
    return file->Open(path, {kMaxSide, PhysicalMemory()}, &why) || Refuse(what, path, why, refusal);
}

bool ReadOpenedImage(const std::string& what, const std::string& path, ImageFile* file,
                     Image* image, std::string* refusal) {
    std::string why;
    return file->Read(image, &why) || Refuse(what, path, why, refusal);
}

// Why the image WriteOutput would write to `path` after the render set up on `h` is larger than
// the format holds (see SizeRefusal), or empty. With `overscan` the output world covers the
// result of `pre`, the frame's smart pre-render; empty when that failed (the render says why
// then).
std::string OutputSizeRefusal(host::Host& h, A_long width, A_long height, bool overscan,
                              const host::PreRenderAnswer& pre, const std::string& path) {
    std::optional<PF_LRect> world;
    if (overscan) {
        if (pre.err != PF_Err_NONE) {
            return "";
        }
        const PF_LRect& r = pre.output.result_rect;
        if (r.left < r.right && r.top < r.bottom) {
            world = r;
        }
    }
    const PF_LRect area = WrittenArea(h, width, height, overscan, world);
    return SizeRefusal(path, int64_t{area.right} - area.left, int64_t{area.bottom} - area.top);
}

// Writes the output world of a render of a width x height layer to `path`: the layer's frame at
// the downsample, or with `overscan` the whole world, from 0,0 in a format that cannot record
// its origin (see LostOrigin); `note` then says so in one line, else it is empty. False with
// `why` when it cannot.
bool WriteOutput(host::Host& h, const PF_EffectWorld* world, A_long width, A_long height,
                 bool overscan, const std::string& path, std::string* why, PF_LRect* written,
                 std::string* note) {
    const PF_LRect frame = host::ScaledExtent({0, 0, width, height}, h.in_data());
    std::optional<PF_LRect> world_area;
    if (world != nullptr) {
        world_area = PF_LRect{world->origin_x, world->origin_y, world->origin_x + world->width,
                              world->origin_y + world->height};
    }
    const PF_LRect area = WrittenArea(h, width, height, overscan, world_area);
    *written = area;
    const std::string lost = LostOrigin(path, area.left, area.top);
    note->clear();
    if (!lost.empty()) {
        *note = "The output world's origin (" + std::to_string(area.left) + ", " +
                std::to_string(area.top) + ") is not kept: " + lost +
                ", so the world is written with its top-left at 0,0";
    }
    return WriteImage(path, Crop(world, area), area.left, area.top, frame.right, frame.bottom,
                      h.smart_render().render_depth == 32, why);
}

}  // namespace

bool ReadSizedImage(const std::string& what, const std::string& path, Image* image,
                    std::string* refusal) {
    ImageFile file;
    return OpenSizedImage(what, path, &file, refusal) &&
           ReadOpenedImage(what, path, &file, image, refusal);
}

host::LayerImage ToLayer(Image&& image) {
    return host::LayerImage(
        image.width, image.height, std::nullopt,
        std::make_shared<const std::vector<PF_PixelFloat>>(std::move(image.pixels)));
}

std::string CodeText(PF_Err err) {
    // Out of memory, whether the host or the effect (the GL driver's textures) ran out.
    if (err != PF_Err_OUT_OF_MEMORY) {
        return "code " + std::to_string(err);
    }
    const std::string note = MemoryLimitsNote();
    return "code " + std::to_string(err) + " (out of memory" + (note.empty() ? "" : ": " + note) +
           ")";
}

bool OpenFrame(const std::string& input, ImageFile* file, FrameReport& report) {
    std::string why;
    if (!OpenSizedImage("input", input, file, &why)) {
        report.CannotRead(why);
        return false;
    }
    return true;
}

bool RenderOpenedFrame(host::Host& h, const FrameJob& job, const std::optional<GpuLimits>& limits,
                       ImageFile* file, FrameReport& report) {
    // The frame's pre-render and its renders share one call (the caller's, where it opened one),
    // so that each render is made from the pre-render before it.
    const host::ScopedRenderCall call(h);
    const A_long width = file->width();
    const A_long height = file->height();
    // The limits are checked with a layer of the file's size: its pixels are read only once the
    // frame is known to render and to fit OUT.
    h.smart_render().SetOwnLayer(host::LayerImage(width, height));
    h.smart_render().render_depth = job.depth != 0 ? job.depth : (file->is_float() ? 32 : 8);
    // One pre-render a frame, as a host sends: the GPU's check takes the input layer's and the
    // output world's sizes from its answer, OUT's the output world's under --overscan, and the
    // render is made from it. It is the first render's, and timed as part of it.
    if (job.measure_phases) {
        h.ClearPhaseTimes();
    }
    auto start = std::chrono::steady_clock::now();
    host::PreRenderAnswer pre = host::SendPreRender(h);
    double pre_ms = MillisecondsSince(start);
    if (const std::string why = limits ? GpuSizeRefusal(h, *limits, pre) : ""; !why.empty()) {
        report.CannotRender(why);
        return false;
    }
    if (const std::string why = OutputSizeRefusal(h, width, height, job.overscan, pre, job.output);
        !why.empty()) {
        report.CannotWrite(why, false);
        return false;
    }
    Image input;
    std::string unread;
    if (!ReadOpenedImage("input", job.input, file, &input, &unread)) {
        report.CannotRead(unread);
        return false;
    }
    h.smart_render().SetOwnLayer(ToLayer(std::move(input)));

    // Each render is the frame as a host renders it, a pre-render and then the render from its
    // answer, and its time and phases are those of both calls (between the first render's two,
    // the checks and the read call nothing of the host's).
    FrameTimes times;
    host::RenderAnswer answer;
    for (int i = 0; i < std::max(job.renders, 1); ++i) {
        if (i > 0) {
            if (job.measure_phases) {
                h.ClearPhaseTimes();
            }
            start = std::chrono::steady_clock::now();
            pre = host::SendPreRender(h);
            pre_ms = MillisecondsSince(start);
        }
        start = std::chrono::steady_clock::now();
        answer = host::SendRender(h, pre);
        times.ms.push_back(pre_ms + MillisecondsSince(start));
        if (job.measure_phases) {
            for (const auto& [phase, seconds] : h.phase_times()) {
                times.phases[phase] += seconds;
            }
        }
        if (answer.err) {
            break;
        }
    }
    if (!report.Rendered(answer, times)) {
        return false;
    }
    std::string unwritten;
    PF_LRect written = {};
    std::string note;
    if (!WriteOutput(h, answer.output ? answer.output->get() : nullptr, width, height, job.overscan,
                     job.output, &unwritten, &written, &note)) {
        report.CannotWrite(unwritten, true);
        return false;
    }
    report.Wrote(written, note);
    return true;
}

}  // namespace tool
