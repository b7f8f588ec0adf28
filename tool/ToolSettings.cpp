// The --set and --layer options the subcommands share: parameter values and layers given as text.
#include <cstdio>
#include <optional>
#include <vector>

#include "NumberText.h"
#include "ParamText.h"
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
