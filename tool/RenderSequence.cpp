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
    const std::vector<std::string> parts = host::SplitText(text, '-');
    long long numbers[2] = {};
    if (parts.size() > 2 || !host::ReadWhole(parts.front(), &numbers[0]) ||
        !host::ReadWhole(parts.back(), &numbers[1]) || numbers[0] > numbers[1]) {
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

}  // namespace

bool SequenceFrames(const std::string& input, const std::string& output, const std::string& frames,
                    std::vector<SequenceFrame>* out) {
    const bool patterned = HashRun(input).second > 0 || HashRun(output).second > 0;
    long first = 0;
    long last = 0;
    if (const std::string why = frames.empty() ? "" : ParseFrameRange(frames, &first, &last);
        !why.empty()) {
        std::fprintf(stderr, "%s, not \"%s\"\n", host::PrintableText(why).c_str(),
                     host::PrintableText(frames).c_str());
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
            std::fprintf(stderr, "Cannot write %s: %s\n", host::PrintableText(frame.output).c_str(),
                         host::PrintableText(why).c_str());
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
    std::mutex print_mutex;
    size_t done = 0;
    bool noted = false;  // the origin not kept was said
    const auto start = std::chrono::steady_clock::now();

    // One frame on this thread; false after saying why.
    const auto render_frame = [&](const SequenceFrame& frame) {
        ImageFile file;
        std::string unread;
        // A frame's input that cannot be read is said as every other failure of a frame is.
        const auto cannot_read = [&] {
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fprintf(stderr, "Frame %ld: cannot read input %s: %s\n", frame.number,
                         host::PrintableText(frame.input).c_str(),
                         host::PrintableText(unread).c_str());
            return false;
        };
        if (!OpenSizedImage("input", frame.input, &file, &unread)) {
            return cannot_read();
        }
        const bool input_float = file.is_float();
        const A_long width = file.width();
        const A_long height = file.height();
        // The frame's layer, depth and time live in this call only. The GPU's limit is checked
        // with a layer of the file's size before its pixels are read.
        const host::ScopedRenderCall call(h);
        h.smart_render().SetOwnLayer(host::LayerImage(width, height));
        h.smart_render().render_depth = depth != 0 ? depth : (input_float ? 32 : 8);
        h.in_data().current_time = static_cast<A_long>(frame.number * h.in_data().time_step);
        if (const std::string why = limits ? GpuSizeRefusal(h, *limits) : ""; !why.empty()) {
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fprintf(stderr, "Frame %ld: cannot render %s: %s\n", frame.number,
                         host::PrintableText(frame.input).c_str(),
                         host::PrintableText(why).c_str());
            return false;
        }
        if (const std::string why = OutputSizeRefusal(h, width, height, overscan, frame.output);
            !why.empty()) {
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fprintf(stderr, "Frame %ld: cannot write %s: %s\n", frame.number,
                         host::PrintableText(frame.output).c_str(),
                         host::PrintableText(why).c_str());
            return false;
        }
        Image input;
        if (!ReadOpenedImage("input", frame.input, &file, &input, &unread)) {
            return cannot_read();
        }
        h.smart_render().SetOwnLayer(ToLayer(std::move(input)));
        const auto began = std::chrono::steady_clock::now();
        const host::RenderAnswer answer = host::SendSmartRender(h);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count();
        if (answer.err) {
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fprintf(stderr, "Frame %ld: render failed with %s%s%s\n", frame.number,
                         CodeText(answer.err).c_str(), answer.return_msg.empty() ? "" : ": ",
                         host::PrintableText(answer.return_msg).c_str());
            if (!answer.failed_world.empty()) {
                std::fprintf(stderr, "Frame %ld: cannot make %s: out of memory\n", frame.number,
                             answer.failed_world.c_str());
            }
            return false;
        }
        std::string why;
        PF_LRect written = {};
        std::string note;
        if (!WriteOutput(h, answer.output ? answer.output->get() : nullptr, width, height, overscan,
                         frame.output, &why, &written, &note)) {
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fprintf(stderr, "Frame %ld: cannot write %s: %s\n", frame.number,
                         host::PrintableText(frame.output).c_str(),
                         host::PrintableText(why).c_str());
            return false;
        }
        const std::lock_guard<std::mutex> lock(print_mutex);
        // Said once: every frame's file is written alike.
        if (!note.empty() && !noted) {
            std::printf("%s\n", note.c_str());
            noted = true;
        }
        ++done;
        std::printf("[%zu/%zu] frame %ld: wrote %s (%dx%d) in %.2f ms\n", done, frames.size(),
                    frame.number, host::PrintableText(frame.output).c_str(),
                    written.right - written.left, written.bottom - written.top, ms);
        std::fflush(stdout);
        return true;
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
                const std::lock_guard<std::mutex> lock(print_mutex);
                std::fprintf(stderr, "Frame %ld: out of memory\n", frames[i].number);
            } catch (const std::system_error& e) {
                const std::lock_guard<std::mutex> lock(print_mutex);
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
        const std::lock_guard<std::mutex> lock(print_mutex);
        std::fprintf(stderr, "Render thread %zu of %d: %s\n", running.size() + 1, count,
                     SystemFailureText(e).c_str());
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Rendered %zu of %zu frames on %zu threads in %.2f ms\n", done, frames.size(),
                running.size(), total);
    return failed ? 1 : 0;
}

}  // namespace tool
