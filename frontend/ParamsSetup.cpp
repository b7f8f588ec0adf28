/*
 * Builds the effect's parameter list when the host asks for it. Each ParamRow is turned into a
 * zeroed PF_ParamDef, filled by its type, named, and appended through the host's add_param.
 * ParamsSetup adds the rows in three index ranges and registers the custom control's events after
 * the first range. Some rows' names are replaced by texts built at run time: the product and
 * version, the host version, the Windows build, and the OpenGL renderer and version that global
 * setup stored. A null entry in the names array keeps the row's own name, and the first failure of
 * add_param ends the set-up.
 */
#include "ParamsSetup.h"

#include <cstring>

#include "Commands.h"
#include "base/Version.h"
#include "platform/Win32.h"
#include "render/RenderData.h"

namespace {

using RtlGetVersionFunc = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
// RtlGetVersion reports success as this status value; any other status makes WindowsBuildNumber
// answer 0.
constexpr LONG kStatusSuccess = 0;

// Copies the row's type-specific values into the union member that matches row.type; for sliders,
// popups and checkboxes the row's dephault also serves as the starting value. Row values are
// narrowed here, so a slider row's numbers must fit A_long and a popup's default must fit A_short.
void FillTypeFields(const ParamRow& row, PF_ParamDef& def) {
    PF_ParamDefUnion& u = def.u;
    switch (row.type) {
        case PF_Param_FLOAT_SLIDER:
            u.fs_d.value = row.dephault;
            u.fs_d.dephault = static_cast<PF_FpShort>(row.dephault);
            u.fs_d.valid_min = row.valid_min;
            u.fs_d.valid_max = row.valid_max;
            u.fs_d.slider_min = row.slider_min;
            u.fs_d.slider_max = row.slider_max;
            u.fs_d.precision = row.precision;
            u.fs_d.display_flags = row.display_flags;
            u.fs_d.curve_tolerance = 0.05f;
            break;
        case PF_Param_SLIDER:
            u.sd.value = u.sd.dephault = static_cast<A_long>(row.dephault);
            u.sd.valid_min = static_cast<A_long>(row.valid_min);
            u.sd.valid_max = static_cast<A_long>(row.valid_max);
            u.sd.slider_min = static_cast<A_long>(row.slider_min);
            u.sd.slider_max = static_cast<A_long>(row.slider_max);
            break;
        case PF_Param_POPUP:
            u.pd.value = static_cast<A_long>(row.dephault);
            u.pd.dephault = static_cast<A_short>(row.dephault);
            u.pd.num_choices = row.num_choices;
            // The definition points at the row's text rather than holding a copy of it.
            u.pd.namesptr = row.text;
            break;
        case PF_Param_CHECKBOX:
            u.bd.value = static_cast<A_long>(row.dephault);
            u.bd.dephault = static_cast<PF_Boolean>(row.dephault);
            u.bd.nameptr = row.text;
            break;
        case PF_Param_BUTTON:
            u.button_d.namesptr = row.text;
            break;
        case PF_Param_COLOR:
            u.cd.value = u.cd.dephault = row.color;
            break;
        case PF_Param_LAYER:
            u.ld.dephault = static_cast<A_long>(row.dephault);
            break;
        default:  // angles start at 0 degrees; groups and the control carry no value
            break;
    }
}

// The host's field holds 31 characters and a NUL; a longer name is cut, never overflows it.
void CopyName(PF_InData* in_data, const ParamRow& row, const char* name, PF_ParamDef& def) {
    // Every type except the float slider takes a bounded copy straight into def.name; strncpy
    // leaves no NUL when the name fills the field, hence the explicit terminator.
    if (row.type != PF_Param_FLOAT_SLIDER) {
        std::strncpy(def.name, name, sizeof(def.name));
        def.name[sizeof(def.name) - 1] = '\0';
        return;
    }
    // Float-slider names go through the host's own copy, which does not know the field's size.
    char bounded[sizeof(def.name)];
    std::strncpy(bounded, name, sizeof(bounded));
    bounded[sizeof(bounded) - 1] = '\0';
    in_data->utils->ansi.strcpy(def.name, bounded);
}

// Adds rows first through last inclusive, in index order, using names[index] instead of the row's
// name when that entry is non-null; the first failing row stops the loop, its error is returned,
// and the rows before it stay added.
PF_Err AddRows(PF_InData* in_data, int first, int last, const char* const names[]) {
    for (int index = first; index <= last; ++index) {
        if (const PF_Err err = AddParamRow(in_data, ParamRowAt(index), names[index])) {
            return err;
        }
    }
    return PF_Err_NONE;
}

// The record global setup left in the global handle, or null when there is none.
const RenderData* GlobalRenderData(const PF_OutData* out_data) {
    const PF_Handle handle = out_data->global_data;
    return handle == nullptr ? nullptr : static_cast<const RenderData*>(*handle);
}

// The record's texts end in a NUL; reading stops at the field's end all the same.
std::string FieldText(const char (&field)[kGLTextSize]) {
    return std::string(field, strnlen(field, kGLTextSize));
}

std::string ProductText() {
    return std::string(kProductName) + " v" + kVersionText;
}

std::string HostText(const PF_InData* in_data) {
    return "AE " + std::to_string(in_data->version.major) + "." +
           std::to_string(in_data->version.minor);
}

}  // namespace

// Picks the label by build threshold: 22631 gives "Win 11 22631", 19045 gives "Win 10 19045", and
// anything under 19041, including the 0 of a failed lookup, falls to the "Win 8.1 " label.
std::string WindowsNameFromBuild(uint32_t build) {
    const char* name = build >= 22000 ? "Win 11 " : build >= 19041 ? "Win 10 " : "Win 8.1 ";
    return name + std::to_string(build);
}

uint32_t WindowsBuildNumber() {
    // The function is looked up at run time in the already loaded ntdll; a missing module or
    // function yields 0 rather than an error.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return 0;
    }
    // Through the untyped function type, as a direct cast from FARPROC draws a warning.
    const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunc>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtl_get_version == nullptr) {
        return 0;
    }
    RTL_OSVERSIONINFOW info;
    // The structure is zeroed and its size field set before the call, because the function reads
    // that size to know which structure it fills.
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    return rtl_get_version(&info) == kStatusSuccess ? info.dwBuildNumber : 0;
}

PF_Err AddParamRow(PF_InData* in_data, const ParamRow& row, const char* name) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));  // nothing of an earlier entry may remain
    def.param_type = row.type;
    def.uu.id = row.id;
    def.ui_flags = row.ui_flags;
    def.ui_width = row.ui_width;
    def.ui_height = row.ui_height;
    def.flags = row.flags;
    FillTypeFields(row, def);
    // The explicit name wins, then the row's own name, then an empty string, so CopyName never
    // receives null; an empty but non-null override still gives an empty name.
    const char* text = name != nullptr ? name : row.name != nullptr ? row.name : "";
    CopyName(in_data, row, text, def);
    // An index of -1 asks the host to append, so rows land in the order they are added.
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
    // Entries stay null, and so keep their rows' own names, except those set below; each pointer
    // comes from a string that must outlive the AddRows call reading it.
    const char* names[PARAM_COUNT] = {};
    const std::string product = ProductText();
    names[PARAM_LOGO] = product.c_str();
    if (const PF_Err err = AddRows(in_data, PARAM_ABOUT_SUPPORT_GROUP, PARAM_LOGO, names)) {
        return err;
    }

    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof(ui));
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    // A control that cannot get its events is no reason to leave the effect without parameters.
    const PF_Err ui_err = in_data->inter.register_ui(in_data->effect_ref, &ui);

    {
        // The strings declared in this block live until its end, which covers the AddRows call
        // that reads their c_str pointers.
        const RenderData* global = GlobalRenderData(out_data);
        const std::string host = HostText(in_data);
        const std::string os = "OS " + WindowsNameFromBuild(WindowsBuildNumber());
        // Without a global record, or with an empty renderer field, the renderer row reads "NULL";
        // the GL version row is given an empty name instead.
        std::string renderer = global != nullptr ? FieldText(global->gl_renderer) : "";
        if (renderer.empty()) {
            renderer = "NULL";
        }
        const std::string gl_version = global != nullptr ? FieldText(global->gl_version) : "";
        names[PARAM_PRODUCT_PAGE] = host.c_str();
        names[PARAM_FREE_PLUGINS] = os.c_str();
        names[PARAM_GET_SUPPORT] = renderer.c_str();
        names[PARAM_GL_VERSION_GROUP] = gl_version.c_str();
        if (const PF_Err err =
                AddRows(in_data, PARAM_PRODUCT_PAGE, PARAM_GL_VERSION_GROUP_END, names)) {
            return err;
        }
    }

    if (const PF_Err err =
            AddRows(in_data, PARAM_ERROR_LOG_GROUP, PARAM_DEPRECATED_GROUP_END, names)) {
        return err;
    }
    // Set only after every range was added; a failed UI registration is reported last, once all
    // parameters are in place.
    out_data->num_params = PARAM_COUNT;
    return ui_err;
}
