/*
 * Prints one line for each effect parameter with its index, kind, name and stored settings. Each
 * line is indented two spaces for every group the parameter lies in and, when a panel is given,
 * marked hidden or disabled. DescribeParam builds a line's text from the parameter's type and its
 * member of the definition union, while PrintParams walks the list in order and tracks the group
 * depth.
 */
#include <cstdio>

#include "Tool.h"

namespace tool {

namespace {

// Every value is passed as a double, so the formats use %g only; arguments the format does not
// name are ignored, and text past 255 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0,
                   double e = 0) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c, d, e);
    return text;
}

std::string Quoted(const char* text) {
    // A null pointer reads as (none), while an empty string still shows as two quotes.
    return text == nullptr ? "(none)" : "\"" + std::string(text) + "\"";
}

std::string LayerDefault(A_long dephault) {
    // The two named defaults become words, and any other value prints as its number.
    return dephault == PF_LayerDefault_MYSELF ? "this layer"
           : dephault == PF_LayerDefault_NONE ? "none"
                                              : std::to_string(dephault);
}

}  // namespace

std::string DescribeParam(int index, const PF_ParamDef& def) {
    const std::string name = Quoted(def.name);
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_LAYER:
            // Index 0 is shown as the input layer, with no name or default.
            if (index == 0) {
                return "layer (input)";
            }
            return "layer " + name + " default " + LayerDefault(u.ld.dephault);
        case PF_Param_GROUP_START:
            return "group " + name;
        case PF_Param_GROUP_END:
            return "group end";
        case PF_Param_NO_DATA:
            return "no data " + name + Format(" %gx%g", def.ui_width, def.ui_height);
        case PF_Param_BUTTON:
            return "button " + name + " text " + Quoted(u.button_d.namesptr);
        case PF_Param_POPUP:
            return "popup " + name + Format(" default %g of %g ", u.pd.dephault, u.pd.num_choices) +
                   Quoted(u.pd.namesptr);
        case PF_Param_CHECKBOX:
            return "checkbox " + name + (u.bd.dephault != 0 ? " default on" : " default off") +
                   " text " + Quoted(u.bd.nameptr);
        case PF_Param_FLOAT_SLIDER:
            return "float slider " + name +
                   Format(" default %g valid %g to %g slider %g to %g", u.fs_d.dephault,
                          u.fs_d.valid_min, u.fs_d.valid_max, u.fs_d.slider_min,
                          u.fs_d.slider_max) +
                   Format(" precision %g", u.fs_d.precision) +
                   (u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT ? " percent" : "");
        case PF_Param_SLIDER:
            return "slider " + name +
                   Format(" default %g valid %g to %g slider %g to %g", u.sd.dephault,
                          u.sd.valid_min, u.sd.valid_max, u.sd.slider_min, u.sd.slider_max);
        case PF_Param_COLOR:
            return "color " + name +
                   Format(" default alpha %g red %g green %g blue %g", u.cd.dephault.alpha,
                          u.cd.dephault.red, u.cd.dephault.green, u.cd.dephault.blue);
        case PF_Param_ANGLE:
            // Angles are held in 16.16 fixed point, so a stored 5898240 prints as 90 degrees.
            return "angle " + name + Format(" default %g degrees", u.ad.dephault / 65536.0);
        default:
            // Unknown types show their number, so the listing never skips a parameter.
            return "type " + std::to_string(def.param_type) + " " + name;
    }
}

void PrintParams(host::HostParams& params, host::Host* panel) {
    std::printf("Parameters: %d\n", params.count());
    int depth = 0;
    for (int i = 0; i < params.count(); ++i) {
        const PF_ParamDef& def = params.at(i);
        // A group end is dedented before it prints, so it lines up with its start; the depth test
        // ignores an end with no group open.
        if (def.param_type == PF_Param_GROUP_END && depth > 0) {
            --depth;
        }
        std::string state;
        if (panel != nullptr) {
            const host::PanelState shown = host::PanelStateOf(*panel, i);
            state = std::string(shown.hidden ? " [hidden]" : "") +
                    (shown.disabled ? " [disabled]" : "");
        }
        // %*s pads an empty string to 2*depth spaces, so a slider at index 2 inside one group
        // prints as "  2 slider ...".
        std::printf("%*s%d %s%s\n", 2 * depth, "", i, DescribeParam(i, def).c_str(), state.c_str());
        // Depth rises only after the group start's own line, so only its members are indented.
        if (def.param_type == PF_Param_GROUP_START) {
            ++depth;
        }
    }
}

}  // namespace tool
