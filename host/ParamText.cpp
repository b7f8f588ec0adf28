#include "ParamText.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace host {

namespace {

bool IsIndexText(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator)) {
        items.push_back(item);
    }
    return items;
}

bool ParsePopup(const PF_ParamDef& def, const std::string& text, double* value) {
    if (ParseNumber(text, value)) {
        return *value >= 1 && *value <= def.u.pd.num_choices;
    }
    const auto items = Split(def.u.pd.namesptr != nullptr ? def.u.pd.namesptr : "", '|');
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            *value = static_cast<double>(i + 1);
            return true;
        }
    }
    return false;
}

bool ParseCheckbox(const std::string& text, double* value) {
    if (text == "on" || text == "true" || text == "1") {
        *value = 1;
        return true;
    }
    if (text == "off" || text == "false" || text == "0") {
        *value = 0;
        return true;
    }
    return false;
}

bool ParseColor(const std::string& text, PF_Pixel* color) {
    const auto parts = Split(text, ',');
    if (parts.size() != 3) {
        return false;
    }
    A_u_char channels[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        double v = 0;
        if (!ParseNumber(parts[i], &v) || v < 0 || v > 255) {
            return false;
        }
        channels[i] = static_cast<A_u_char>(v);
    }
    *color = {255, channels[0], channels[1], channels[2]};
    return true;
}

}  // namespace

int FindParamByText(const HostParams& params, const std::string& name, bool layer) {
    if (IsIndexText(name)) {
        const int index = std::atoi(name.c_str());
        return index < params.count() ? index : -1;
    }
    return params.Find(name, layer);
}

bool SetParamFromText(HostParams& params, const std::string& name, const std::string& value,
                      std::string* why) {
    const int index = FindParamByText(params, name);
    if (index < 0 || !HoldsValue(params.at(index).param_type)) {
        *why = "no parameter with a value is called " + name;
        return false;
    }
    const PF_ParamDef& def = params.at(index);
    bool ok = false;
    double number = 0;
    switch (def.param_type) {
        case PF_Param_COLOR: {
            PF_Pixel color = {};
            ok = ParseColor(value, &color) && params.SetColor(index, color);
            break;
        }
        case PF_Param_POPUP:
            ok = ParsePopup(def, value, &number) && params.SetValue(index, number);
            break;
        case PF_Param_CHECKBOX:
            ok = ParseCheckbox(value, &number) && params.SetValue(index, number);
            break;
        default:
            ok = ParseNumber(value, &number) && params.SetValue(index, number);
            break;
    }
    if (!ok) {
        *why = "\"" + value + "\" is no value of " + name;
    }
    return ok;
}

}  // namespace host
