#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

#include "NumberText.h"
#include "ProcessLimits.h"
#include "ProcessWatch.h"
#include "Tool.h"

namespace tool {

void AddPluginOption(CLI::App& command, std::string& plugin_path) {
    plugin_path = host::DefaultPluginPath();
    command.add_option("--plugin", plugin_path, "the effect module to load")->capture_default_str();
}

namespace {

// Takes a whole number for which `fits` holds, written as NumberText.h says, and hands CLI11 its
// plain digits. The refusals say `range` after "not a whole number" (empty: nothing) and
// `outside` after a number that does not fit.
CLI::Validator WholeNumberWhere(std::function<bool(long long)> fits, const std::string& range,
                                const std::string& outside, const std::string& type) {
    return CLI::Validator(
        [fits, range, outside](std::string& text) {
            long long value = 0;
            if (!ReadWhole(text, &value)) {
                return "Value \"" + text + "\" is not a whole number" +
                       (range.empty() ? "" : " " + range);
            }
            if (!fits(value)) {
                return "Value " + TrimmedText(text) + " " + outside;
            }
            // CLI11 would read a leading zero as octal: it is given the number as plain digits.
            text = std::to_string(value);
            return std::string();
        },
        type);
}

}  // namespace

CLI::Validator WholeNumber(long long low, long long high) {
    const bool int_range = low <= INT_MIN && high >= INT_MAX;
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return WholeNumberWhere(
        [low, high](long long v) { return v >= low && v <= high; }, int_range ? "" : range,
        "not in range " + range,
        int_range ? "INT" : "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

CLI::Validator WholeNumberOf(const std::vector<long long>& values) {
    std::string list;  // "8 or 32"
    std::string set;   // "8, 32"
    for (size_t i = 0; i < values.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + std::to_string(values[i]);
        set += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    }
    return WholeNumberWhere(
        [values](long long v) {
            return std::find(values.begin(), values.end(), v) != values.end();
        },
        list, "is not " + list, "INT in {" + set + "}");
}

std::string SystemFailureText(const std::system_error& e) {
    // std::thread answers the error of pthread_create, whichever it is: EAGAIN under a limit,
    // EPERM or ENOMEM from a policy or an interposed pthread_create.
    const std::string refused = RefusedThreadText(e.code());
    return refused.empty() ? e.what() : refused;
}

std::string HexWord(A_u_long value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

std::string VersionText(A_u_long packed) {
    static const char* const kStages[] = {"develop", "alpha", "beta", "release"};
    char text[64];
    std::snprintf(text, sizeof(text), "%u.%u.%u (stage %s, build %u)", packed >> 19,
                  (packed >> 15) & 0xF, (packed >> 11) & 0xF, kStages[(packed >> 9) & 3],
                  packed & 0x1FF);
    return text;
}

}  // namespace tool

int main(int argc, char** argv) {
    tool::LibrariesLoaded();
    // A host keeps the memory of its worlds from frame to frame. The allocator would give each
    // large world back to the system when disposed and fault every page in afresh for the next
    // frame's, which made the host's side of a repeated render several times slower.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // OpenImageIO makes its pool of threads on first use, one by one: a pool the system lets it
    // make only in part hangs in its own clean-up, so the failure never reaches the tool. With
    // one thread the pool is made whole or not at all (an exception the tool reports). Files are
    // read and written no slower for it (a 3000x2000 frame to PNG and TIFF, measured).
    setenv("OPENIMAGEIO_THREADS", "1", 1);
    // Where EGL cannot load the GL driver, its loader prints lines of its own that name only the
    // last file it tried ("cannot open shared object file" for a file that is there); the tool
    // says once why no context can be made. A level the user sets is kept.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
    CLI::App app{"orvane-host: loads the Orvane effect module and drives it like a host"};
    app.require_subcommand(1);
    // CLI11's refusals echo what was typed: its control characters are shown as escapes, as in
    // every other message.
    app.failure_message([](const CLI::App* command, const CLI::Error& e) {
        const std::string what = e.what();
        return tool::PrintableText(what) +
               CLI::FailureMessage::simple(command, e).substr(what.size());
    });
    tool::AddInfoCommand(app);
    tool::AddUiCommand(app);
    tool::AddPrerenderCommand(app);
    tool::AddRenderCommand(app);
    tool::AddChangeCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help is an answer; every other refusal of the command line exits as the commands' own
        // refusals of their arguments do.
        return app.exit(e) == 0 ? 0 : 2;
    } catch (const std::bad_alloc&) {
        // The host and the module are set down on the way out, as after any other failure.
        const std::string note = tool::MemoryLimitsNote();
        std::fprintf(stderr, "Out of memory: the command was stopped%s%s\n",
                     note.empty() ? "" : "; ", note.c_str());
        return 1;
    } catch (const std::system_error& e) {
        // A thread the system would not make is a failure of the work, set down alike.
        std::string text = tool::SystemFailureText(e);
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        std::fprintf(stderr, "%s: the command was stopped\n", text.c_str());
        return 1;
    }
    return 0;
}
