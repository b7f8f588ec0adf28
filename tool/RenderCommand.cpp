// orvane-host render: one frame of an image file through the effect, written to a file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "GpuLimits.h"
#include "ImageFiles.h"
#include "NumberText.h"
#include "PendingFiles.h"
#include "ProcessLimits.h"
#include "ProcessWatch.h"
#include "RenderFrames.h"
#include "Tool.h"
#include "frontend/GlobalSetup.h"
#include "host/ModuleResources.h"
#include "render/IrisBlurSDK.h"

namespace tool {

namespace {

struct RenderOptions {
    std::string plugin;
    std::string input;
    std::string output;
    std::vector<std::string> settings;
    std::vector<std::string> layers;
    int depth = 0;  // 0: as the input file
    long long downsample = 1;
    bool overscan = false;
    int repeat = 0;
    std::string frames;  // "A-B", or empty
    bool frames_given = false;
    // Read by the render, which knows how many it takes, so that any whole number given is
    // answered with that range.
    std::string threads = "1";
};

// More render threads than this are refused, for memory and for the table of files being written.
// Each render thread keeps a GL context, programs and an iris pipeline of its own (about 10 MB on
// llvmpipe) and a frame in flight (a 1920x1080 float frame at radius 1000 peaks near 1 GB), and
// each thread writing holds a place in the table of files a signal removes (128 places,
// PendingFiles.cpp; one writer more waits for a free one). The driver is no longer the limit: where
// its contexts are not independent the effect's GL work takes turns (render/GLWorkLock.h).
constexpr int kMaxRenderThreads = 64;

// The order the phases are printed in; the effect's own work is what is left of a frame.
const char* const kPhases[] = {"parameter check-outs",
                               "layer check-outs",
                               "world creation",
                               "iterate calls",
                               "transfers",
                               "fill",
                               "copy"};

bool ApplyLayerFile(host::Host& h, const std::string& assignment) {
    std::string name;
    std::string value;
    if (!SplitAssignment(assignment, &name, &value) || value.empty()) {
        std::fprintf(stderr, "--layer wants NAME=FILE or NAME=none, not \"%s\"\n",
                     PrintableText(assignment).c_str());
        return false;
    }
    const int index = LayerParamIndex(h, name);
    if (index < 0) {
        return false;
    }
    if (value == "none") {
        h.smart_render().SetLayer(index, std::nullopt);
        return true;
    }
    Image image;
    if (!ReadSizedImage("layer " + name, value, &image)) {
        return false;
    }
    h.smart_render().SetLayer(index, ToLayer(std::move(image)));
    return true;
}

void PrintTimes(std::vector<double> times, const std::map<std::string, double>& phases) {
    std::sort(times.begin(), times.end());
    if (times.size() == 1) {
        std::printf("Render time: %.2f ms\n", times[0]);
        return;
    }
    const size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("Render time: min %.2f ms, median %.2f ms over %zu renders\n", times[0], median, n);
    // Mean per frame of each phase the host measured around its own callbacks.
    double frame = 0;
    for (double t : times) {
        frame += t / static_cast<double>(n);
    }
    double host_total = 0;
    std::printf("Phases per frame (mean of %zu frames, %.2f ms a frame):\n", n, frame);
    for (const char* phase : kPhases) {
        const auto it = phases.find(phase);
        const double ms = it == phases.end() ? 0 : it->second * 1000 / static_cast<double>(n);
        host_total += ms;
        std::printf("  %s: %.2f ms\n", phase, ms);
    }
    std::printf("  effect (GPU work and the rest): %.2f ms\n", std::max(frame - host_total, 0.0));
}

// What one frame says of its steps, and the tool's exit code: 2 for what is refused before the
// render, 1 for a render or a write that failed.
class OneFrameReport final : public FrameReport {
  public:
    explicit OneFrameReport(const RenderOptions& o) : o_(o) {}
    int code() const { return code_; }

    void CannotRead(const std::string& why) override {
        std::fprintf(stderr, "Cannot read input %s: %s\n", PrintableText(o_.input).c_str(),
                     PrintableText(why).c_str());
        code_ = 2;
    }
    void CannotRender(const std::string& why) override {
        std::fprintf(stderr, "Cannot render %s: %s\n", PrintableText(o_.input).c_str(),
                     PrintableText(why).c_str());
        code_ = 2;
    }
    void CannotWrite(const std::string& why, bool rendered) override {
        std::fprintf(stderr, "Cannot write %s: %s\n", PrintableText(o_.output).c_str(),
                     PrintableText(why).c_str());
        code_ = rendered ? 1 : 2;
    }
    bool Rendered(const host::RenderAnswer& answer, const FrameTimes& times) override {
        const PF_EffectWorld* world = answer.output ? answer.output->get() : nullptr;
        if (world != nullptr) {
            const PF_LRect r = {world->origin_x, world->origin_y, world->origin_x + world->width,
                                world->origin_y + world->height};
            std::printf("Output rectangle: %s\n", RectText(r).c_str());
        } else {
            std::printf("Output rectangle: none (nothing to show)\n");
        }
        std::printf("Result: %d\n", answer.err);
        if (answer.err) {
            std::fprintf(stderr, "Render failed with %s%s%s\n", CodeText(answer.err).c_str(),
                         answer.return_msg.empty() ? "" : ": ",
                         PrintableText(answer.return_msg).c_str());
            if (!answer.failed_world.empty()) {
                std::fprintf(stderr, "Cannot make %s: out of memory\n",
                             answer.failed_world.c_str());
            }
            code_ = 1;
            return false;
        }
        PrintTimes(times.ms, times.phases);
        return true;
    }
    void Wrote(const PF_LRect& area, const std::string& note) override {
        if (!note.empty()) {
            std::printf("%s\n", note.c_str());
        }
        std::printf("Wrote %s (%dx%d)\n", PrintableText(o_.output).c_str(), area.right - area.left,
                    area.bottom - area.top);
    }

  private:
    const RenderOptions& o_;
    int code_ = 0;
};

// Global setup keeps what went wrong in the host's message without showing it. Without the iris
// library beside the module no GPU render can start: say so, and why the file was not taken.
void ReportSetupMessage(host::Host& h) {
    const std::string message(h.out_data().return_msg,
                              strnlen(h.out_data().return_msg, sizeof(h.out_data().return_msg)));
    if (message.empty()) {
        return;
    }
    if (message != kIrisLoadFailure) {
        std::fprintf(stderr, "Global setup: %s\n", PrintableText(message).c_str());
        return;
    }
    const std::string module = h.module_path();
    const std::string library = module.substr(0, module.find_last_of('/') + 1) + kIrisLibraryName;
    const std::string why = host::CheckModuleFile(library);
    std::fprintf(stderr, "GPU renders are not possible: %s%s%s%s\n", PrintableText(message).c_str(),
                 why.empty() ? "" : " (", PrintableText(why).c_str(), why.empty() ? "" : ")");
}

int RunRender(const RenderOptions& o) {
    if (o.input.empty() || o.output.empty()) {
        std::fprintf(stderr, "%s is empty: it names no file\n", o.input.empty() ? "IN" : "OUT");
        return 2;
    }
    long long threads = 0;
    if (!ReadWhole(o.threads, &threads) || threads < 1 || threads > kMaxRenderThreads) {
        std::fprintf(stderr, "--threads takes 1 to %d, not %s\n", kMaxRenderThreads,
                     PrintableText(TrimmedText(o.threads)).c_str());
        return 2;
    }
    std::vector<SequenceFrame> frames;
    if (o.frames_given && o.frames.empty()) {
        std::fprintf(stderr, "--frames wants A-B, whole numbers with A <= B, not \"\"\n");
        return 2;
    }
    if (!SequenceFrames(o.input, o.output, o.frames, &frames)) {
        return 2;
    }
    const bool sequence = !o.frames.empty() || threads > 1;
    if (sequence && o.repeat > 0) {
        std::fprintf(stderr,
                     "--repeat renders one frame; it does not go with --frames or --threads\n");
        return 2;
    }
    // Threads every render needs, made before any work: the sweep that removes a file being
    // written when a signal ends the tool, and OpenImageIO's (which throws when it cannot).
    if (const int err = StartSignalSweep(); err != 0) {
        const std::string cause = RefusalCause();
        std::fprintf(stderr,
                     "Cannot render: the thread that removes unfinished files when a signal ends "
                     "the tool cannot be made: %s%s\n",
                     std::strerror(err), cause.empty() ? "" : (" (" + cause + ")").c_str());
        return 1;
    }
    MakeImageThreads();
    if (!CheckOutputs(frames)) {
        return 2;
    }
    ImageFile input;
    OneFrameReport report(o);
    // A single frame's header is read before the module loads, so a bad file costs nothing.
    if (!sequence && !OpenFrame(o.input, &input, report)) {
        return report.code();
    }
    host::Host h(o.plugin);
    const auto ds = static_cast<A_u_long>(o.downsample);
    h.in_data().downsample_x = {1, ds};
    h.in_data().downsample_y = {1, ds};
    SetUpSteps steps;
    steps.print_results = false;
    // A sequence makes a render thread for each frame at the most.
    steps.render_threads =
        sequence
            ? static_cast<int>(std::min<long long>(threads, static_cast<long long>(frames.size())))
            : 0;
    // Said once, before the effect tries a context and says for each that it could not.
    steps.before_global_setup = [] {
        const std::string why = NoGLContextReason();
        if (!why.empty()) {
            std::fprintf(stderr, "No OpenGL context can be made, so nothing renders: %s\n",
                         why.c_str());
        }
        return why.empty();
    };
    steps.after_global_setup = [&h] { ReportSetupMessage(h); };
    steps.apply_layer = [&h](const std::string& l) { return ApplyLayerFile(h, l); };
    // The driver's threads start with its first context, in global setup.
    const ThreadStarters threads_before = ThreadsSoFar();
    if (const int code = SetUpEffect(h, o.settings, o.layers, steps); code != 0) {
        return code;
    }
    // Asked once, on this thread, before any render thread exists.
    const std::optional<GpuLimits> limits = QueryGpuLimits();
    if (const std::string why = DriverThreadsRefusal(
            threads_before, ThreadsSoFar(), limits ? limits->renderer : "", RefusalCause());
        !why.empty()) {
        std::fprintf(stderr, "Cannot render: %s\n", why.c_str());
        return 1;
    }
    if (sequence) {
        return RenderSequence(h, frames, static_cast<int>(threads), o.depth, o.overscan, limits);
    }
    FrameJob job = {o.input, o.output, o.depth, o.overscan};
    // --repeat renders the frame N times, with the time of each phase of the host's calls.
    job.renders = std::max(o.repeat, 1);
    job.measure_phases = o.repeat > 0;
    RenderOpenedFrame(h, job, limits, &input, report);
    return report.code();
}

}  // namespace

void AddRenderCommand(CLI::App& app) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* command =
        app.add_subcommand("render", "render an image file through the effect into another file");
    AddPluginOption(*command, o->plugin);
    // Not required of CLI11: an OUT that starts with "-" would be taken for an option and the
    // refusal would say that OUT is missing, not what was not expected. RunRender asks for both.
    CLI::Option* input =
        command->add_option("IN", o->input, "the input layer: PNG, EXR, TIFF or JPEG");
    CLI::Option* output =
        command->add_option("OUT", o->output, "the rendered image; its extension names the format");
    command->add_option("--set", o->settings,
                        "NAME=VALUE: a parameter by name or index, a value in its own terms");
    command->add_option("--layer", o->layers,
                        "NAME=FILE or NAME=none: iris, dirt, mask or a layer parameter's name");
    command->add_option("--depth", o->depth, "8 or 32 (float); by default as the input file")
        ->transform(WholeNumberOf({8, 32}));
    command->add_option("--downsample", o->downsample, "render at 1/N resolution")
        ->transform(WholeNumber(1, kMaxSide));
    command->add_flag("--overscan", o->overscan,
                      "write the whole output world (EXR and TIFF record its origin; other "
                      "formats get it from 0,0)");
    command->add_option("--repeat", o->repeat, "render N times; print min, median and phases")
        ->transform(WholeNumber(1, 100000));
    CLI::Option* frames = command->add_option(
        "--frames", o->frames,
        "A-B: the frames of an image sequence; # in IN and OUT is the frame number");
    command
        ->add_option("--threads", o->threads,
                     "frames in flight at once, each on its own thread (1 to 64)")
        ->type_name("INT");
    command->callback([o, frames, input, output] {
        for (const CLI::Option* name : {input, output}) {
            if (name->count() == 0) {
                std::fprintf(stderr, "%s is required\n", name->get_name().c_str());
                std::exit(2);
            }
        }
        // An empty --frames is a range left out by mistake, not a single frame.
        o->frames_given = frames->count() > 0;
        std::exit(RunRender(*o));
    });
}

}  // namespace tool
