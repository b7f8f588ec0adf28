#include "ParamValueText.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace tool {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator)) {
        items.push_back(item);
    }
    return items;
}

// A number as a person reads it: no exponent, no trailing zeros.
std::string Plain(double v) {
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// A float as the panel shows it: the fewest digits that read back as the same float, so 0.1f is
// "0.1" and not the double it widens to.
std::string PlainFloat(float v) {
    std::string text;
    for (int digits = std::numeric_limits<float>::digits10;
         digits <= std::numeric_limits<float>::max_digits10; ++digits) {
        std::ostringstream out;
        out.precision(digits);
        out << v;
        text = out.str();
        if (std::strtof(text.c_str(), nullptr) == v) {
            break;
        }
    }
    return text;
}

std::string Label(const PF_ParamDef& def, int index) {
    return std::string(def.name) + " (" + std::to_string(index) + ")";
}

// A popup item that draws a line in the menu: it takes a number but cannot be chosen.
constexpr const char* kSeparator = "(-";

std::vector<std::string> PopupItems(const PF_ParamDef& def) {
    return Split(def.u.pd.namesptr != nullptr ? def.u.pd.namesptr : "", '|');
}

bool IsSeparator(const std::vector<std::string>& items, double value) {
    const auto position = static_cast<size_t>(value) - 1;
    return position < items.size() && items[position] == kSeparator;
}

bool ParsePopup(const PF_ParamDef& def, const std::string& value_text, double* value) {
    const auto items = PopupItems(def);
    const std::string text = TrimmedText(value_text);
    if (ReadDecimal(text, value)) {
        return std::isfinite(*value) && *value == std::floor(*value) && *value >= 1 &&
               *value <= def.u.pd.num_choices && !IsSeparator(items, *value);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text && text != kSeparator) {
            *value = static_cast<double>(i + 1);
            return true;
        }
    }
    return false;
}

// The item numbers of a popup's separators, for the refusal: " other than the separators 3, 5,".
std::string SeparatorNumbers(const PF_ParamDef& def) {
    const auto items = PopupItems(def);
    std::vector<std::string> numbers;
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(def.u.pd.num_choices); ++i) {
        if (items[i] == kSeparator) {
            numbers.push_back(std::to_string(i + 1));
        }
    }
    if (numbers.empty()) {
        return "";
    }
    std::string text =
        numbers.size() == 1 ? " other than the separator" : " other than the separators";
    for (size_t i = 0; i < numbers.size(); ++i) {
        text += (i == 0 ? " " : ", ") + numbers[i];
    }
    return text + ",";
}

bool ParseCheckbox(const std::string& value_text, double* value) {
    const std::string text = TrimmedText(value_text);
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
    const auto parts = SplitText(text, ',');
    if (parts.size() != 3) {
        return false;
    }
    A_u_char channels[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        double v = 0;
        // Written so that NaN fails too.
        if (!ReadDecimal(parts[i], &v) || !(v >= 0 && v <= 255) || v != std::floor(v)) {
            return false;
        }
        channels[i] = static_cast<A_u_char>(v);
    }
    *color = {255, channels[0], channels[1], channels[2]};
    return true;
}

// The valid range of a number parameter; false when it has none (an angle without limits).
bool ValidRange(const PF_ParamDef& def, double* low, double* high, bool* whole) {
    *whole = false;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            *low = def.u.fs_d.valid_min;
            *high = def.u.fs_d.valid_max;
            return true;
        case PF_Param_SLIDER:
            *low = def.u.sd.valid_min;
            *high = def.u.sd.valid_max;
            *whole = true;
            return true;
        case PF_Param_ANGLE:
            *low = def.u.ad.valid_min / 65536.0;
            *high = def.u.ad.valid_max / 65536.0;
            return def.u.ad.valid_min < def.u.ad.valid_max;
        default:
            return false;
    }
}

// Whether `number` lies in the valid range as the parameter holds it: a float slider's limits
// are floats, so the number is compared as the float it becomes (0.1 becomes Matte Gamma's
// minimum 0.1f), and a number no float holds is out of every float range.
bool InRange(const PF_ParamDef& def, double number, double low, double high) {
    if (def.param_type != PF_Param_FLOAT_SLIDER) {
        return number >= low && number <= high;
    }
    if (std::fabs(number) > std::numeric_limits<float>::max()) {
        return false;
    }
    const auto held = static_cast<float>(number);
    return held >= def.u.fs_d.valid_min && held <= def.u.fs_d.valid_max;
}

}  // namespace

std::string ReadNumberText(const PF_ParamDef& def, int index, const std::string& text,
                           double* number) {
    double low = 0;
    double high = 0;
    bool whole = false;
    const bool ranged = ValidRange(def, &low, &high, &whole);
    std::string range = "any finite number";
    if (ranged && def.param_type == PF_Param_FLOAT_SLIDER) {
        range = PlainFloat(def.u.fs_d.valid_min) + " to " + PlainFloat(def.u.fs_d.valid_max);
    } else if (ranged) {
        range = Plain(low) + " to " + Plain(high);
    }
    const std::string wants = std::string(whole ? "a whole number " : "") + range;
    if (!ReadDecimal(text, number) || (whole && *number != std::floor(*number)) ||
        (ranged && !InRange(def, *number, low, high))) {
        return Label(def, index) + " takes " + wants + ", not \"" + text + "\"";
    }
    if (def.param_type == PF_Param_FLOAT_SLIDER) {
        // A number the panel holds as a limit is that limit, so the effect never sees a value
        // outside the range (0.1 becomes Matte Gamma's 0.1f).
        *number = std::clamp(*number, static_cast<double>(def.u.fs_d.valid_min),
                             static_cast<double>(def.u.fs_d.valid_max));
    }
    return "";
}

std::string ReadColorText(const PF_ParamDef& def, int index, const std::string& text,
                          PF_Pixel* color) {
    if (ParseColor(text, color)) {
        return "";
    }
    return Label(def, index) + " takes R,G,B with whole numbers 0 to 255, not \"" + text + "\"";
}

std::string ReadPopupText(const PF_ParamDef& def, int index, const std::string& text,
                          double* value) {
    if (ParsePopup(def, text, value)) {
        return "";
    }
    return Label(def, index) + " takes a whole item number 1 to " +
           std::to_string(def.u.pd.num_choices) + SeparatorNumbers(def) +
           " or an item's text, not \"" + text + "\"";
}

std::string ReadCheckboxText(const PF_ParamDef& def, int index, const std::string& text,
                             double* value) {
    if (ParseCheckbox(text, value)) {
        return "";
    }
    return Label(def, index) + " takes on or off, not \"" + text + "\"";
}

}  // namespace tool
