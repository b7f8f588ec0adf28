/*
 * Turns parameter values typed as text into values set through HostParams. ParamCandidates
 * resolves a name: text of digits alone is an index, any other text gathers every value-holding
 * parameter of that name and narrows them to those the user sees (UserSees), then to those
 * `shown_now` accepts, each narrowing kept only if it leaves at least one. SetParamFromText
 * refuses a name that resolves to none or to several, then parses the text by the parameter's type
 * (popup, checkbox, colour, or a number for every other type) and hands the value to SetColor or
 * SetValue, writing a reason on any refusal.
 */
#include "ParamText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace host {

namespace {

// Only ASCII digits count, so "+3", "-1" and "3 " are names, not indices; empty text is neither.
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

// The whole text must be consumed: "2.5" passes, "2.5x" fails. strtod also accepts "nan" and
// "inf", so callers check finiteness themselves; `*value` is written even when this returns false.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// getline drops a final empty piece and keeps inner ones: "a||b|" gives {"a", "", "b"}, and empty
// text gives no items.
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
    // Ten significant digits in the default notation: 100.0 prints as "100", 0.25 as "0.25".
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// For example "Radius (3)": the name as the parameter declares it, then its index.
std::string Label(const PF_ParamDef& def, int index) {
    return std::string(def.name) + " (" + std::to_string(index) + ")";
}

// Number-like text is only ever an item number and never falls back to matching item names; with
// three choices "2" gives 2, while "4" and "2.5" fail.
bool ParsePopup(const PF_ParamDef& def, const std::string& text, double* value) {
    if (ParseNumber(text, value)) {
        return std::isfinite(*value) && *value == std::floor(*value) && *value >= 1 &&
               *value <= def.u.pd.num_choices;
    }
    // Item names are matched exactly, in the order of the '|'-separated list: with "Low|Mid|High",
    // "Mid" gives 2. A null list matches nothing.
    const auto items = Split(def.u.pd.namesptr != nullptr ? def.u.pd.namesptr : "", '|');
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            *value = static_cast<double>(i + 1);
            return true;
        }
    }
    return false;
}

// Case matters: "On" and "yes" are refused.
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

// "255,128,0" becomes alpha 255, red 255, green 128, blue 0; each channel must be a whole number 0
// to 255 or the colour is refused whole.
bool ParseColor(const std::string& text, PF_Pixel* color) {
    const auto parts = Split(text, ',');
    if (parts.size() != 3) {
        return false;
    }
    A_u_char channels[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        double v = 0;
        // Written so that NaN fails too.
        if (!ParseNumber(parts[i], &v) || !(v >= 0 && v <= 255) || v != std::floor(v)) {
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
    // An angle's limits are read as 16.16 fixed point, so 23592960 becomes 360 degrees; limits
    // that do not rise (min not below max) count as no range. Sliders always have one, and only
    // the integer slider wants whole numbers.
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

// Why a number parameter cannot take `text`, or "" when it can.
std::string NumberRefusal(const PF_ParamDef& def, int index, const std::string& text,
                          double* number) {
    double low = 0;
    double high = 0;
    bool whole = false;
    // For an integer slider 0 to 100 and text "2.5" the reason reads: Amount (4) takes a whole
    // number 0 to 100, not "2.5".
    const bool ranged = ValidRange(def, &low, &high, &whole);
    const std::string range = ranged ? Plain(low) + " to " + Plain(high) : "any finite number";
    const std::string wants = std::string(whole ? "a whole number " : "") + range;
    if (!ParseNumber(text, number) || !std::isfinite(*number) ||
        (whole && *number != std::floor(*number)) ||
        (ranged && (*number < low || *number > high))) {
        return Label(def, index) + " takes " + wants + ", not \"" + text + "\"";
    }
    return "";
}

}  // namespace

std::vector<int> ParamCandidates(const HostParams& params, const std::string& name,
                                 const std::function<bool(int)>& shown_now) {
    // An index path checks only that the index exists; whether it holds a value is left to
    // SetParamFromText.
    if (IsIndexText(name)) {
        const int index = FindParamByText(params, name);
        return index >= 0 ? std::vector<int>{index} : std::vector<int>{};
    }
    std::vector<int> all;
    for (int i = 0; i < params.count(); ++i) {
        if (HoldsValue(params.at(i).param_type) && name == params.at(i).name) {
            all.push_back(i);
        }
    }
    // Returns the unfiltered list when the filter would keep nothing, so a name whose copies are
    // all hidden still resolves rather than vanishing.
    const auto keep = [](const std::vector<int>& from, const std::function<bool(int)>& pred) {
        std::vector<int> kept;
        for (int i : from) {
            if (pred(i)) {
                kept.push_back(i);
            }
        }
        return kept.empty() ? from : kept;
    };
    // Two parameters named "Size", one inside an invisible group, resolve to the other alone;
    // `shown_now` then breaks ties only among several visible ones.
    std::vector<int> seen = keep(all, [&](int i) { return UserSees(params, i); });
    if (seen.size() > 1 && shown_now) {
        seen = keep(seen, shown_now);
    }
    return seen;
}

bool UserSees(const HostParams& params, int index) {
    // Groups that hold `index`, from the outermost.
    std::vector<int> open;
    // A stack of the group starts still open before `index`; an end with no open start is ignored.
    for (int i = 0; i < index && i < params.count(); ++i) {
        if (params.at(i).param_type == PF_Param_GROUP_START) {
            open.push_back(i);
        } else if (params.at(i).param_type == PF_Param_GROUP_END && !open.empty()) {
            open.pop_back();
        }
    }
    // The parameter's own invisible flag counts as well as that of every group around it.
    open.push_back(index);
    for (int i : open) {
        if ((params.at(i).ui_flags & PF_PUI_INVISIBLE) != 0) {
            return false;
        }
    }
    return true;
}

int FindParamByText(const HostParams& params, const std::string& name, bool layer) {
    if (IsIndexText(name)) {
        // Leading zeros are allowed: "007" is index 7.
        const int index = std::atoi(name.c_str());
        return index < params.count() ? index : -1;
    }
    return params.Find(name, layer);
}

bool SetParamFromText(HostParams& params, const std::string& name, const std::string& value,
                      std::string* why, const std::function<bool(int)>& shown_now) {
    const std::vector<int> candidates = ParamCandidates(params, name, shown_now);
    if (candidates.empty() || !HoldsValue(params.at(candidates[0]).param_type)) {
        *why = "no parameter with a value is called " + name;
        return false;
    }
    // For example: "Size" names parameters 3, 7; give the index instead.
    if (candidates.size() > 1) {
        *why = "\"" + name + "\" names parameters";
        for (size_t i = 0; i < candidates.size(); ++i) {
            *why += (i == 0 ? " " : ", ") + std::to_string(candidates[i]);
        }
        *why += "; give the index instead";
        return false;
    }
    const int index = candidates[0];
    const PF_ParamDef& def = params.at(index);
    double number = 0;
    switch (def.param_type) {
        case PF_Param_COLOR: {
            PF_Pixel color = {};
            if (ParseColor(value, &color) && params.SetColor(index, color)) {
                return true;
            }
            *why = Label(def, index) + " takes R,G,B with whole numbers 0 to 255, not \"" + value +
                   "\"";
            return false;
        }
        case PF_Param_POPUP:
            if (ParsePopup(def, value, &number) && params.SetValue(index, number)) {
                return true;
            }
            *why = Label(def, index) + " takes a whole item number 1 to " +
                   std::to_string(def.u.pd.num_choices) + " or an item's text, not \"" + value +
                   "\"";
            return false;
        case PF_Param_CHECKBOX:
            if (ParseCheckbox(value, &number) && params.SetValue(index, number)) {
                return true;
            }
            *why = Label(def, index) + " takes on or off, not \"" + value + "\"";
            return false;
        default:
            *why = NumberRefusal(def, index, value, &number);
            return why->empty() && params.SetValue(index, number);
    }
}

}  // namespace host
