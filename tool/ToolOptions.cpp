// The options the render subcommands share: parameter settings and layers by name.
#include <cstdio>
#include <map>

#include "NumberText.h"
#include "ParamText.h"
#include "Tool.h"
#include "base/Params.h"

namespace tool {

namespace {

// The effect shows one of its two view popups, by glow mode.
bool ShownInCurrentMode(const host::HostParams& params, int index) {
    const bool lens_iris = params.count() > PARAM_GLOW_MODE &&
                           params.at(PARAM_GLOW_MODE).u.pd.value == GLOW_MODE_LENS_IRIS;
    if (index == PARAM_VIEW_LENS_IRIS) {
        return lens_iris;
    }
    if (index == PARAM_VIEW_EXPONENTIAL) {
        return !lens_iris;
    }
    return true;
}

bool Apply(host::Host& h, const std::string& name, const std::string& value) {
    std::string why;
    host::HostParams& params = h.params();
    if (!NamedAsRegistered(params, name)) {
        // Only a name the panel's rules gave can match ("Color Inner"): they run on the values
        // set so far, as the host's panel shows them after each change. A failure leaves the
        // names as they were, and the lookup says what it did not find.
        h.Send(PF_Cmd_UPDATE_PARAMS_UI);
    }
    if (SetParamFromText(params, name, value, &why,
                         [&params](int i) { return ShownInCurrentMode(params, i); })) {
        return true;
    }
    std::fprintf(stderr, "%s\n", PrintableText(why).c_str());
    return false;
}

}  // namespace

std::string RectText(const PF_LRect& r) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
    return text;
}

bool SplitAssignment(const std::string& text, std::string* name, std::string* value) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    *name = text.substr(0, eq);
    *value = text.substr(eq + 1);
    return true;
}

bool ApplySettings(host::Host& h, const std::vector<std::string>& settings) {
    // A name that depends on the mode waits until every other setting, the mode among them, is
    // made.
    std::vector<std::pair<std::string, std::string>> later;
    for (const std::string& s : settings) {
        std::string name;
        std::string value;
        if (!SplitAssignment(s, &name, &value)) {
            std::fprintf(stderr, "--set wants NAME=VALUE, not \"%s\"\n", PrintableText(s).c_str());
            return false;
        }
        if (ParamCandidates(h.params(), name).size() > 1) {
            later.emplace_back(name, value);
        } else if (!Apply(h, name, value)) {
            return false;
        }
    }
    for (const auto& [name, value] : later) {
        if (!Apply(h, name, value)) {
            return false;
        }
    }
    return true;
}

int LayerParamIndex(host::Host& h, const std::string& name) {
    static const std::map<std::string, std::string> kShortNames = {
        {"iris", "Iris Layer"}, {"dirt", "Texture"}, {"mask", "Mask Layer"}};
    const auto short_name = kShortNames.find(name);
    const std::string param_name = short_name != kShortNames.end() ? short_name->second : name;
    const int index = FindParamByText(h.params(), param_name, true);
    if (index <= 0 || h.params().at(index).param_type != PF_Param_LAYER) {
        std::fprintf(stderr, "No layer parameter is called %s\n", PrintableText(name).c_str());
        return -1;
    }
    return index;
}

bool ReadSize(const std::string& what, const std::string& text, int* value) {
    long long number = 0;
    if (ReadWhole(text, &number) && number >= 1 && number <= kMaxSide) {
        *value = static_cast<int>(number);
        return true;
    }
    std::fprintf(stderr, "%s must be a whole number 1 to %d, not %s\n", PrintableText(what).c_str(),
                 kMaxSide, PrintableText(TrimmedText(text)).c_str());
    return false;
}

}  // namespace tool
