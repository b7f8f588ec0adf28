// orvane-host render over an image sequence: frames in flight on several render threads at once,
// as a host renders, each thread with its own calls into the one set-up effect.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "FileReplace.h"
#include "NumberText.h"
#include "ProcessLimits.h"
#include "RenderFrames.h"
#include "Tool.h"

namespace tool {

namespace {

// The first run of '#' in `name`: its start and length (length 0: none).
std::pair<size_t, size_t> HashRun(const std::string& name) {
    const size_t start = name.find('#');
    if (start == std::string::npos) {
        return {0, 0};
    }
    const size_t end = name.find_first_not_of('#', start);
    return {start, (end == std::string::npos ? name.size() : end) - start};
}

std::string FramePath(const std::string& pattern, long frame) {
    const auto [start, length] = HashRun(pattern);
    if (length == 0) {
        return pattern;
    }
    std::string number = std::to_string(frame);
    if (number.size() < length) {
        number.insert(0, length - number.size(), '0');
    }
    return pattern.substr(0, start) + number + pattern.substr(start + length);
}

// Frame numbers have nine digits at most, so that every frame's time fits.
constexpr long long kLastFrame = 999999999;

// Reads "A-B" into its frames; says why not (the text follows in the message).
std::string ParseFrameRange(const std::string& text, long* first, long* last) {
    const std::vector<std::string> parts = SplitText(text, '-');
    long long numbers[2] = {};
    if (parts.size() > 2 || !ReadWhole(parts.front(), &numbers[0]) ||
        !ReadWhole(parts.back(), &numbers[1]) || numbers[0] > numbers[1]) {
        return "--frames wants A-B, whole numbers with A <= B";
    }
    if (numbers[1] > kLastFrame) {
        return "--frames takes frame numbers 0 to " + std::to_string(kLastFrame);
    }
    *first = static_cast<long>(numbers[0]);
    *last = static_cast<long>(numbers[1]);
    return "";
}

// Frames are numbered at the host's frame rate: frame n is at n time steps.
constexpr long kMaxFrames = 100000;

// What the frames in flight share of their lines: the lock that keeps each line whole, the count
// of frames written and whether the line that says the origin was not kept was printed.
struct SequenceProgress {
    std::mutex print_mutex;
    size_t total = 0;
    size_t done = 0;
    bool noted = false;
};

// What a frame of the sequence says: a line that starts "Frame N:" for a failure, a progress line
// once it is written.
class SequenceFrameReport final : public FrameReport {
  public:
    SequenceFrameReport(const SequenceFrame& frame, SequenceProgress& progress)
        : frame_(frame), progress_(progress) {}

    void CannotRead(const std::string& why) override {
        Say("cannot read input", frame_.input, why);
    }
    void CannotRender(const std::string& why) override { Say("cannot render", frame_.input, why); }
    void CannotWrite(const std::string& why, bool) override {
        Say("cannot write", frame_.output, why);
    }
    bool Rendered(const host::RenderAnswer& answer, const FrameTimes& times) override {
        if (!answer.err) {
            ms_ = times.ms.back();
            return true;
        }
        const std::lock_guard<std::mutex> lock(progress_.print_mutex);
        std::fprintf(stderr, "Frame %ld: render failed with %s%s%s\n", frame_.number,
                     CodeText(answer.err).c_str(), answer.return_msg.empty() ? "" : ": ",
                     PrintableText(answer.return_msg).c_str());
        if (!answer.failed_world.empty()) {
            std::fprintf(stderr, "Frame %ld: cannot make %s: out of memory\n", frame_.number,
                         answer.failed_world.c_str());
        }
        return false;
    }
    void Wrote(const PF_LRect& area, const std::string& note) override {
        const std::lock_guard<std::mutex> lock(progress_.print_mutex);
        // Said once: every frame's file is written alike.
        if (!note.empty() && !progress_.noted) {
            std::printf("%s\n", note.c_str());
            progress_.noted = true;
        }
        ++progress_.done;
        std::printf("[%zu/%zu] frame %ld: wrote %s (%dx%d) in %.2f ms\n", progress_.done,
                    progress_.total, frame_.number, PrintableText(frame_.output).c_str(),
                    area.right - area.left, area.bottom - area.top, ms_);
        std::fflush(stdout);
    }

  private:
    void Say(const char* what, const std::string& path, const std::string& why) {
        const std::lock_guard<std::mutex> lock(progress_.print_mutex);
        std::fprintf(stderr, "Frame %ld: %s %s: %s\n", frame_.number, what,
                     PrintableText(path).c_str(), PrintableText(why).c_str());
    }

    const SequenceFrame& frame_;
    SequenceProgress& progress_;
    double ms_ = 0;  // the render's time
};

}  // namespace

bool SequenceFrames(const std::string& input, const std::string& output, const std::string& frames,
                    std::vector<SequenceFrame>* out) {
    const bool patterned = HashRun(input).second > 0 || HashRun(output).second > 0;
    long first = 0;
    long last = 0;
    if (const std::string why = frames.empty() ? "" : ParseFrameRange(frames, &first, &last);
        !why.empty()) {
        std::fprintf(stderr, "%s, not \"%s\"\n", PrintableText(why).c_str(),
                     PrintableText(frames).c_str());
        return false;
    }
    if (patterned && frames.empty()) {
        std::fprintf(stderr, "A frame-number pattern (#) needs --frames A-B\n");
        return false;
    }
    if (last - first + 1 > kMaxFrames) {
        std::fprintf(stderr, "--frames names more than %ld frames\n", kMaxFrames);
        return false;
    }
    if (first != last && HashRun(output).second == 0) {
        std::fprintf(stderr, "OUT needs a frame-number pattern (#) to hold frames %ld to %ld\n",
                     first, last);
        return false;
    }
    out->clear();
    for (long f = first; f <= last; ++f) {
        out->push_back({f, FramePath(input, f), FramePath(output, f)});
    }
    return true;
}

bool CheckOutputs(const std::vector<SequenceFrame>& frames) {
    // Frames share their format unless the pattern runs through the extension, so OpenImageIO is
    // asked once per extension; every frame's own file and folder are looked at, a few calls each.
    std::string checked_ext;
    for (const SequenceFrame& frame : frames) {
        const size_t slash = frame.output.rfind('/');
        const size_t dot = frame.output.rfind('.');
        const std::string ext =
            dot == std::string::npos || (slash != std::string::npos && dot < slash)
                ? ""
                : frame.output.substr(dot);
        const bool new_format = &frame == &frames.front() || ext != checked_ext;
        const std::string why =
            new_format ? OutputRefusal(frame.output) : FolderRefusal(frame.output);
        if (!why.empty()) {
            std::fprintf(stderr, "Cannot write %s: %s\n", PrintableText(frame.output).c_str(),
                         PrintableText(why).c_str());
            return false;
        }
        checked_ext = ext;
    }
    return true;
}

int RenderSequence(host::Host& h, const std::vector<SequenceFrame>& frames, int threads, int depth,
                   bool overscan, const std::optional<GpuLimits>& limits) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    SequenceProgress progress;
    progress.total = frames.size();
    const auto start = std::chrono::steady_clock::now();

    // One frame on this thread; false after saying why.
    const auto render_frame = [&](const SequenceFrame& frame) {
        SequenceFrameReport report(frame, progress);
        ImageFile file;
        if (!OpenFrame(frame.input, &file, report)) {
            return false;
        }
        // The frame's layer, depth and time live in this call only.
        const host::ScopedRenderCall call(h);
        h.in_data().current_time = static_cast<A_long>(frame.number * h.in_data().time_step);
        return RenderOpenedFrame(h, {frame.input, frame.output, depth, overscan}, limits, &file,
                                 report);
    };
    // Each thread takes the next frame until none is left or one has failed; frames in flight
    // finish before the failure ends the run.
    const auto worker = [&] {
        for (size_t i = next++; i < frames.size() && !failed; i = next++) {
            bool rendered = false;
            // Memory running out ends the frame here: it cannot reach main from this thread.
            try {
                rendered = render_frame(frames[i]);
            } catch (const std::bad_alloc&) {
                const std::lock_guard<std::mutex> lock(progress.print_mutex);
                const std::string note = MemoryLimitsNote();
                std::fprintf(stderr, "Frame %ld: out of memory%s%s\n", frames[i].number,
                             note.empty() ? "" : ": ", note.c_str());
            } catch (const std::system_error& e) {
                const std::lock_guard<std::mutex> lock(progress.print_mutex);
                std::fprintf(stderr, "Frame %ld: %s\n", frames[i].number,
                             SystemFailureText(e).c_str());
            }
            if (!rendered) {
                failed = true;
            }
        }
    };
    const int count = std::clamp(threads, 1, static_cast<int>(frames.size()));
    std::vector<std::thread> running;
    // A render thread the system will not make fails the run: the threads already running
    // finish the frames they hold and start no more.
    try {
        for (int t = 0; t < count; ++t) {
            running.emplace_back(worker);
        }
    } catch (const std::system_error& e) {
        failed = true;
        const std::lock_guard<std::mutex> lock(progress.print_mutex);
        std::fprintf(stderr, "Render thread %zu of %d: %s\n", running.size() + 1, count,
                     SystemFailureText(e).c_str());
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Rendered %zu of %zu frames on %zu threads in %.2f ms\n", progress.done,
                frames.size(), running.size(), total);
    return failed ? 1 : 0;
}

}  // namespace tool
