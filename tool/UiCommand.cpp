#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "NumberText.h"
#include "Tool.h"
#include "host/HostEvents.h"

namespace tool {

namespace {

struct UiOptions {
    std::string plugin;
    std::string png;
    // Read once the effect's parameters are known, so that any whole number given is answered
    // with the range the effect really takes.
    std::string index = "2";
    std::string area = "2";
    int left = 10;
    int top = 30;
};

// The custom control's frame in the panel.
constexpr int kControlWidth = 192;
constexpr int kControlHeight = 100;

// Why the effect could not receive this event, or an empty text: a parameter it does not have,
// an area that is neither a title nor a control, or a frame whose edges do not fit in an int.
// Fills in `index` and `area` when it can.
std::string RefusedEvent(const UiOptions& options, int param_count, int* index, int* area) {
    long long value = 0;
    if (!ReadWhole(options.index, &value) || value < 0 || value >= param_count) {
        return "--index " + PrintableText(TrimmedText(options.index)) +
               ": the effect has parameters 0 to " + std::to_string(param_count - 1);
    }
    *index = static_cast<int>(value);
    if (!ReadWhole(options.area, &value) ||
        (value != PF_EA_PARAM_TITLE && value != PF_EA_CONTROL)) {
        return "--area " + PrintableText(TrimmedText(options.area)) + ": 1 (title) or 2 (control)";
    }
    *area = static_cast<int>(value);
    int right = 0;
    int bottom = 0;
    if (__builtin_add_overflow(options.left, kControlWidth, &right) ||
        __builtin_add_overflow(options.top, kControlHeight, &bottom)) {
        return "--left " + std::to_string(options.left) + ", --top " + std::to_string(options.top) +
               ": the control's frame reaches past the largest coordinate";
    }
    return {};
}

int RunUi(const UiOptions& options) {
    // FILE is checked before anything is drawn, as render checks OUT.
    if (!options.png.empty()) {
        if (const std::string why = FolderRefusal(options.png); !why.empty()) {
            std::fprintf(stderr, "Cannot write %s: %s\n", PrintableText(options.png).c_str(),
                         PrintableText(why).c_str());
            return 2;
        }
    }
    host::Host h(options.plugin);
    // The host lays out the panel from the parameters, so it has them before any event.
    if (const int code = SetUpEffect(h, {}, {}); code != 0) {
        return code;
    }
    int index = 0;
    int area = 0;
    if (const std::string why = RefusedEvent(options, h.params().count(), &index, &area);
        !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }

    host::EventWindow window;
    host::ControlEvent event;
    event.index = index;
    event.area = static_cast<PF_EffectArea>(area);
    event.frame = {options.left, options.top, options.left + kControlWidth,
                   options.top + kControlHeight};
    const host::EventResult result = window.Send(h, event);
    std::printf("Draw event for parameter %d, area %d, frame at (%d, %d): result %d\n", index, area,
                options.left, options.top, result.err);
    std::printf("evt_out_flags: %s\n",
                HexWord(static_cast<A_u_long>(result.extra.evt_out_flags)).c_str());
    for (const std::string& call : window.canvas().calls()) {
        std::printf("DRAWBOT %s\n", call.c_str());
    }
    if (h.out_data().return_msg[0] != '\0') {
        std::printf("Event message: %s\n", PrintableText(h.out_data().return_msg).c_str());
    }

    int status = result.err != 0 ? 1 : 0;
    if (!options.png.empty()) {
        // Encoded in memory and written whole, or FILE is left as it was.
        std::vector<unsigned char> bytes;
        std::string error = window.canvas().EncodePng(&bytes);
        if (error.empty()) {
            ReplaceFile(options.png, bytes, &error);
        }
        if (error.empty()) {
            std::printf("Saved the panel (%dx%d) to %s\n", window.canvas().width(),
                        window.canvas().height(), PrintableText(options.png).c_str());
        } else {
            std::fprintf(stderr, "Cannot write %s: %s\n", PrintableText(options.png).c_str(),
                         PrintableText(error).c_str());
            status = 1;
        }
    }
    const PF_Err setdown_err = h.Send(PF_Cmd_GLOBAL_SETDOWN);
    std::printf("Global setdown result: %d\n", setdown_err);
    return setdown_err != 0 ? 1 : status;
}

}  // namespace

void AddUiCommand(CLI::App& app) {
    auto options = std::make_shared<UiOptions>();
    CLI::App* ui = app.add_subcommand(
        "ui", "send a draw event for a custom control and save what the effect drew");
    AddPluginOption(*ui, options->plugin);
    ui->add_option("--png", options->png, "save the Effect Controls panel to this PNG file");
    ui->add_option("--index", options->index, "the parameter index of the event")
        ->capture_default_str()
        ->type_name("INT");
    ui->add_option("--area", options->area, "the effect-window area (1 title, 2 control)")
        ->capture_default_str()
        ->type_name("INT");
    ui->add_option("--left", options->left, "the control's left edge in the panel")
        ->capture_default_str()
        ->transform(WholeNumber(INT_MIN, INT_MAX));
    ui->add_option("--top", options->top, "the control's top edge in the panel")
        ->capture_default_str()
        ->transform(WholeNumber(INT_MIN, INT_MAX));
    ui->callback([options] { std::exit(RunUi(*options)); });
}

}  // namespace tool
