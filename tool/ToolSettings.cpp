// How every subcommand sets the effect up: the module loaded and registered, global setup,
// parameter set-up, and the --set and --layer options (parameter values and layers given as text).
#include <cstdio>
#include <optional>
#include <vector>

#include "NumberText.h"
#include "ParamText.h"
#include "ProcessLimits.h"
#include "Tool.h"

namespace tool {

namespace {

// The layer parameter's name and the layer a --layer NAME=VALUE stands for: VALUE is "WxH" or
// "none". Says why on standard error when it stands for none that a host would accept.
bool ReadLayer(const std::string& assignment, std::string* name,
               std::optional<host::LayerImage>* image) {
    std::string value;
    const bool split = SplitAssignment(assignment, name, &value);
    const std::vector<std::string> sides = SplitText(value, 'x');
    if (split && sides.size() == 1 && sides[0] == "none") {
        image->reset();
        return true;
    }
    if (!split || sides.size() != 2 || sides[0].empty() || sides[1].empty()) {
        std::fprintf(stderr, "--layer wants NAME=WxH or NAME=none, not \"%s\"\n",
                     PrintableText(assignment).c_str());
        return false;
    }
    int width = 0;
    int height = 0;
    if (!ReadSize("--layer " + *name + " width", sides[0], &width) ||
        !ReadSize("--layer " + *name + " height", sides[1], &height)) {
        return false;
    }
    *image = host::LayerImage{width, height, std::nullopt};
    return true;
}

bool ApplyLayer(host::Host& h, const std::string& assignment) {
    std::string name;
    std::optional<host::LayerImage> image;
    if (!ReadLayer(assignment, &name, &image)) {
        return false;
    }
    const int index = LayerParamIndex(h, name);
    if (index < 0) {
        return false;
    }
    h.smart_render().SetLayer(index, image);
    return true;
}

// Sends global setup or parameter set-up; with `print_result`, prints its result as "NAME
// result: N". False after saying that the command (`what`) failed.
bool SendSetUpCommand(host::Host& h, PF_Cmd cmd, const char* name, const char* what,
                      bool print_result) {
    const PF_Err err = h.Send(cmd);
    if (print_result) {
        std::printf("%s result: %d\n", name, err);
    }
    if (err) {
        std::fprintf(stderr, "%s failed with code %d\n", what, err);
        return false;
    }
    return true;
}

}  // namespace

void AddSettingOptions(CLI::App& command, std::vector<std::string>& settings,
                       std::vector<std::string>& layers) {
    command.add_option("--set", settings,
                       "NAME=VALUE: a parameter by name or index, a value in its own terms");
    command.add_option("--layer", layers,
                       "NAME=WxH or NAME=none: iris, dirt, mask or a layer parameter's name");
}

int SetUpEffect(host::Host& h, const std::vector<std::string>& settings,
                const std::vector<std::string>& layers, const SetUpSteps& steps) {
    if (!h.loaded()) {
        std::fprintf(stderr, "Cannot load %s: %s\n", PrintableText(h.module_path()).c_str(),
                     PrintableText(h.load_error()).c_str());
        return 1;
    }
    if (const PF_Err err = h.Register()) {
        std::fprintf(stderr, "Registration failed with code %d\n", err);
        return 1;
    }
    if (steps.before_global_setup && !steps.before_global_setup()) {
        return 1;
    }
    // The driver starts in global setup, and does not survive an allocation that fails then.
    if (const std::string why = MemoryRefusal(steps.render_threads); !why.empty()) {
        std::fprintf(stderr, "Cannot start the GL driver: %s\n", why.c_str());
        return 1;
    }
    if (!SendSetUpCommand(h, PF_Cmd_GLOBAL_SETUP, "Global setup", "Global setup",
                          steps.print_results)) {
        return 1;
    }
    if (steps.after_global_setup) {
        steps.after_global_setup();
    }
    if (!SendSetUpCommand(h, PF_Cmd_PARAMS_SETUP, "Params setup", "Parameter set-up",
                          steps.print_results)) {
        return 1;
    }
    if (steps.after_params_setup) {
        steps.after_params_setup();
    }
    if (!ApplySettings(h, settings)) {
        return 2;
    }
    for (const std::string& l : layers) {
        if (!(steps.apply_layer ? steps.apply_layer(l) : ApplyLayer(h, l))) {
            return 2;
        }
    }
    return 0;
}

}  // namespace tool
