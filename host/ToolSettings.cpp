// The --set and --layer options the subcommands share: parameter values and layers given as text.
#include <cstdio>
#include <optional>

#include "ParamText.h"
#include "Tool.h"

namespace tool {

namespace {

// "WxH" or "none".
bool ParseLayer(const std::string& text, std::optional<host::LayerImage>* image) {
    // "none" clears the layer; anything else must be two integers joined by 'x'.
    if (text == "none") {
        image->reset();
        return true;
    }
    int width = 0;
    int height = 0;
    char tail = 0;
    // A third conversion means text follows the size ("640x480px"), so exactly two are required;
    // zero passes here and CheckSize decides.
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 0 ||
        height < 0) {
        return false;
    }
    *image = host::LayerImage{width, height, std::nullopt};
    return true;
}

bool ApplyLayer(host::Host& h, const std::string& assignment) {
    std::string name;
    std::string value;
    std::optional<host::LayerImage> image;
    // One message covers both a missing '=' and a value that is neither "none" nor a size.
    if (!SplitAssignment(assignment, &name, &value) || !ParseLayer(value, &image)) {
        std::fprintf(stderr, "--layer wants NAME=WxH or NAME=none, not \"%s\"\n",
                     assignment.c_str());
        return false;
    }
    // A cleared layer has no size to check.
    if (image && (!CheckSize("--layer " + name + " width", image->width) ||
                  !CheckSize("--layer " + name + " height", image->height))) {
        return false;
    }
    // A negative index returns false without a message here.
    const int index = LayerParamIndex(h, name);
    if (index < 0) {
        return false;
    }
    // A layer given twice keeps the later one, as they are applied in order.
    h.smart_render().SetLayer(index, image);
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

bool ApplySettings(host::Host& h, const std::vector<std::string>& settings,
                   const std::vector<std::string>& layers) {
    // Parameter values are all applied before any layer, and the first failure stops the rest.
    if (!ApplySettings(h, settings)) {
        return false;
    }
    for (const std::string& l : layers) {
        if (!ApplyLayer(h, l)) {
            return false;
        }
    }
    return true;
}

}  // namespace tool
