// The --set and --layer options the subcommands share: parameter values and layers given as text.
#include <cstdio>
#include <map>
#include <optional>

#include "ParamText.h"
#include "Tool.h"

namespace tool {

namespace {

bool SplitAssignment(const std::string& text, std::string* name, std::string* value) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    *name = text.substr(0, eq);
    *value = text.substr(eq + 1);
    return true;
}

// "WxH" or "none".
bool ParseLayer(const std::string& text, std::optional<host::LayerImage>* image) {
    if (text == "none") {
        image->reset();
        return true;
    }
    int width = 0;
    int height = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 0 ||
        height < 0) {
        return false;
    }
    *image = host::LayerImage{width, height, std::nullopt};
    return true;
}

bool ApplyLayer(host::Host& h, const std::string& assignment) {
    static const std::map<std::string, std::string> kShortNames = {
        {"iris", "Iris Layer"}, {"dirt", "Texture"}, {"mask", "Mask Layer"}};
    std::string name;
    std::string value;
    std::optional<host::LayerImage> image;
    if (!SplitAssignment(assignment, &name, &value) || !ParseLayer(value, &image)) {
        std::fprintf(stderr, "--layer wants NAME=WxH or NAME=none, not \"%s\"\n",
                     assignment.c_str());
        return false;
    }
    const auto short_name = kShortNames.find(name);
    const std::string param_name = short_name != kShortNames.end() ? short_name->second : name;
    const int index = host::FindParamByText(h.params(), param_name, true);
    if (index <= 0 || h.params().at(index).param_type != PF_Param_LAYER) {
        std::fprintf(stderr, "No layer parameter is called %s\n", name.c_str());
        return false;
    }
    h.smart_render().SetLayer(index, image);
    return true;
}

bool ApplySetting(host::Host& h, const std::string& assignment) {
    std::string name;
    std::string value;
    std::string why;
    if (!SplitAssignment(assignment, &name, &value)) {
        why = "--set wants NAME=VALUE, not \"" + assignment + "\"";
    } else if (host::SetParamFromText(h.params(), name, value, &why)) {
        return true;
    }
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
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
    for (const std::string& s : settings) {
        if (!ApplySetting(h, s)) {
            return false;
        }
    }
    for (const std::string& l : layers) {
        if (!ApplyLayer(h, l)) {
            return false;
        }
    }
    return true;
}

}  // namespace tool
