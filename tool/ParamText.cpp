/*
 * Resolves a parameter named on the command line, by an all-digit index or by name, to one index
 * and sets its value from text. SetParamFromText calls ParamCandidates, which keeps the
 * value-holding parameters whose registered or current name matches. It narrows them first to
 * those UserSees reports visible and then, if several remain, to those the caller's shown_now
 * keeps. It then hands the text to the ParamValueText reader for the parameter's type and stores
 * the result through HostParams. FindParamByText and NamedAsRegistered share the rule that any
 * all-digit text is an index.
 */
#include "ParamText.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "ParamValueText.h"

namespace tool {

namespace {

// Only ASCII digits count, so a sign, a space or an empty text makes a name rather than an index;
// "007" is index 7.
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

// The index an all-digit text names; false when it does not fit an int.
bool ParseIndex(const std::string& text, int* index) {
    const char* end = text.data() + text.size();
    // from_chars reports a range error for text such as "99999999999" that does not fit an int, so
    // that text names no parameter.
    const auto [last, ec] = std::from_chars(text.data(), end, *index);
    return ec == std::errc() && last == end;
}

}  // namespace

std::vector<int> ParamCandidates(const host::HostParams& params, const std::string& name,
                                 const std::function<bool(int)>& shown_now) {
    // An index skips name matching and visibility and yields that one parameter even when it holds
    // no value; SetParamFromText then refuses it.
    if (IsIndexText(name)) {
        const int index = FindParamByText(params, name);
        return index >= 0 ? std::vector<int>{index} : std::vector<int>{};
    }
    std::vector<int> all;
    // An empty name matches nothing because the loop never runs.
    for (int i = 0; i < params.count() && !name.empty(); ++i) {
        if (host::HoldsValue(params.at(i).param_type) &&
            (name == params.registered_name(i) || name == params.at(i).name)) {
            all.push_back(i);
        }
    }
    // Filters by pred but falls back to the unfiltered list when pred keeps none, so narrowing
    // never turns a match into no match.
    const auto keep = [](const std::vector<int>& from, const std::function<bool(int)>& pred) {
        std::vector<int> kept;
        for (int i : from) {
            if (pred(i)) {
                kept.push_back(i);
            }
        }
        return kept.empty() ? from : kept;
    };
    // Example: "Amount" matches 3, inside an invisible group, and 7, so UserSees keeps {7}; if
    // both were invisible both would stay and shown_now, when given, gets the next try.
    std::vector<int> seen = keep(all, [&](int i) { return UserSees(params, i); });
    if (seen.size() > 1 && shown_now) {
        seen = keep(seen, shown_now);
    }
    return seen;
}

bool UserSees(const host::HostParams& params, int index) {
    // Groups that hold `index`, from the outermost.
    std::vector<int> open;
    // Walks the parameters before index as a stack: a group start opens a group, a group end
    // closes the innermost one, and an end with nothing open is ignored.
    for (int i = 0; i < index && i < params.count(); ++i) {
        if (params.at(i).param_type == PF_Param_GROUP_START) {
            open.push_back(i);
        } else if (params.at(i).param_type == PF_Param_GROUP_END && !open.empty()) {
            open.pop_back();
        }
    }
    // The parameter's own invisible flag counts along with those of its enclosing groups.
    open.push_back(index);
    for (int i : open) {
        if ((params.at(i).ui_flags & PF_PUI_INVISIBLE) != 0) {
            return false;
        }
    }
    return true;
}

int FindParamByText(const host::HostParams& params, const std::string& name, bool layer) {
    if (IsIndexText(name)) {
        int index = -1;
        // Digits never give a negative number, so only the upper bound is checked; an index at or
        // past count() gives -1.
        return ParseIndex(name, &index) && index < params.count() ? index : -1;
    }
    return params.Find(name, layer);
}

bool NamedAsRegistered(const host::HostParams& params, const std::string& name) {
    if (IsIndexText(name)) {
        return true;
    }
    for (int i = 0; i < params.count(); ++i) {
        if (host::HoldsValue(params.at(i).param_type) && name == params.registered_name(i)) {
            return true;
        }
    }
    return false;
}

bool SetParamFromText(host::HostParams& params, const std::string& name, const std::string& value,
                      std::string* why, const std::function<bool(int)>& shown_now) {
    const std::vector<int> candidates = ParamCandidates(params, name, shown_now);
    if (candidates.empty() && IsIndexText(name)) {
        *why = "no parameter has the index " + name + "; the effect has parameters 0 to " +
               std::to_string(params.count() - 1);
        return false;
    }
    // The second test catches an index that named a group, button or other parameter without a
    // value.
    if (candidates.empty() || !host::HoldsValue(params.at(candidates[0]).param_type)) {
        *why = "no parameter with a value is called " + name;
        return false;
    }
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
            *why = ReadColorText(def, index, value, &color);
            return why->empty() && params.SetColor(index, color);
        }
        case PF_Param_POPUP:
            *why = ReadPopupText(def, index, value, &number);
            break;
        case PF_Param_CHECKBOX:
            *why = ReadCheckboxText(def, index, value, &number);
            break;
        default:
            *why = ReadNumberText(def, index, value, &number);
            break;
    }
    // Each reader leaves why empty only on success, so refused text never reaches SetValue.
    return why->empty() && params.SetValue(index, number);
}

}  // namespace tool
