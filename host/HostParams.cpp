/*
 * Backs the effect's parameter callbacks with the host's HostParams. add_param and register_ui
 * fill it during parameter set-up, checkout_param hands out copies of its definitions, and
 * checkin_param only counts. Each callback asks the host whether a test wants it to fail before
 * doing its work. Tests set values and colours by index, or by name through Find. The effect
 * receives the definitions through pointers or PointerArray.
 */
#include "HostParams.h"

#include <cmath>
#include <cstring>

#include "Host.h"

namespace host {

namespace {

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    // The effect reference is the Host itself.
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("add_param")) {
        return err;
    }
    if (def == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return host->params().Add(index, *def);
}

PF_Err RegisterUI(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info) {
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("register_ui")) {
        return err;
    }
    if (cust_info == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host->params().RegisterUI(*cust_info);
    return PF_Err_NONE;
}

// The host's definition as it stands; values do not change over time here.
PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long /*what_time*/,
                     A_long /*time_step*/, A_u_long /*time_scale*/, PF_ParamDef* param) {
    auto* host = static_cast<Host*>(effect_ref);
    const ScopedPhase phase(host, "parameter check-outs");
    // Counted before the failure check, so a failed check-out still counts.
    host->params().CountCheckout();
    if (const PF_Err err = host->CallbackResult("checkout_param")) {
        return err;
    }
    if (param == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (index < 0 || index >= host->params().count()) {
        return PF_Err_INVALID_INDEX;
    }
    *param = host->params().at(index);
    return PF_Err_NONE;
}

// The effect's copy keeps its values.
PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    auto* host = static_cast<Host*>(effect_ref);
    host->params().CountCheckin();
    if (const PF_Err err = host->CallbackResult("checkin_param")) {
        return err;
    }
    return param == nullptr ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
}

// Where a definition of this type points at a text of the effect's.
const A_char** TextField(PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP:
            return &def.u.pd.namesptr;
        case PF_Param_CHECKBOX:
            return &def.u.bd.nameptr;
        case PF_Param_BUTTON:
            return &def.u.button_d.namesptr;
        default:
            return nullptr;
    }
}

}  // namespace

void HostParams::Reset() {
    params_.clear();
    pointers_.clear();
    custom_ui_.reset();
    count_at_register_ui_ = -1;
    checkouts_ = 0;
    checkins_ = 0;
    Entry input{};
    input.def.param_type = PF_Param_LAYER;
    // Index 0 is always the input layer, so the effect's first added parameter gets index 1.
    params_.push_back(input);
}

PF_Err HostParams::Add(PF_ParamIndex index, const PF_ParamDef& def) {
    // Only appending is allowed. After Reset the count is 1, so the first add may pass -1 or 1,
    // and an add at index 2 is refused.
    if (index != -1 && index != count()) {
        return PF_Err_INVALID_INDEX;
    }
    params_.push_back(Entry{def, std::string(), std::string()});
    Entry& entry = params_.back();
    // The name field is the host's own copy; it must hold a NUL within its 32 bytes.
    entry.def.name[sizeof(entry.def.name) - 1] = '\0';
    entry.registered_name = entry.def.name;
    if (const A_char** text = TextField(entry.def)) {
        if (*text != nullptr) {
            // The text is copied and the definition is pointed at the copy, so the effect may free
            // or reuse its own buffer; the deque keeps the string in place.
            entry.text = *text;
            *text = entry.text.c_str();
        }
    }
    return PF_Err_NONE;
}

void HostParams::RegisterUI(const PF_CustomUIInfo& info) {
    custom_ui_ = info;
    // Lets a test see at what parameter count the effect registered its custom UI; -1 means it
    // never did.
    count_at_register_ui_ = count();
}

int HostParams::Find(const std::string& name, bool layer) const {
    // Parameters the user never sees may have no name; no name the user gives means them.
    if (name.empty()) {
        return -1;
    }
    for (int i = 0; i < count(); ++i) {
        const PF_ParamDef& def = at(i);
        const bool kind = layer ? def.param_type == PF_Param_LAYER : HoldsValue(def.param_type);
        // Matching the current name as well lets a test find a parameter that was renamed after it
        // was added.
        if (kind && (name == registered_name(i) || name == def.name)) {
            return i;
        }
    }
    return -1;
}

bool HostParams::SetValue(int index, double value) {
    if (index < 0 || index >= count()) {
        return false;
    }
    PF_ParamDef& def = at(index);
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = value;
            return true;
        case PF_Param_SLIDER:
            // Integer values round half away from zero, so 2.5 sets 3.
            def.u.sd.value = static_cast<A_long>(std::lround(value));
            return true;
        case PF_Param_POPUP:
            def.u.pd.value = static_cast<A_long>(std::lround(value));
            return true;
        case PF_Param_CHECKBOX:
            def.u.bd.value = value != 0 ? 1 : 0;
            return true;
        case PF_Param_ANGLE:
            // Degrees become 16.16 fixed point, so 90 becomes 5898240.
            def.u.ad.value = static_cast<PF_Fixed>(std::lround(value * 65536.0));
            return true;
        default:
            return false;
    }
}

bool HostParams::SetValue(const std::string& name, double value) {
    return SetValue(Find(name), value);
}

bool HostParams::SetColor(int index, const PF_Pixel& color) {
    if (index < 0 || index >= count() || at(index).param_type != PF_Param_COLOR) {
        return false;
    }
    at(index).u.cd.value = color;
    return true;
}

bool HostParams::SetColor(const std::string& name, const PF_Pixel& color) {
    return SetColor(Find(name), color);
}

std::vector<PF_ParamDef*> HostParams::PointerArray() {
    std::vector<PF_ParamDef*> array;
    for (Entry& entry : params_) {
        array.push_back(&entry.def);
    }
    return array;
}

PF_ParamDef** HostParams::pointers() {
    // Rebuilt on each call. The entries stay in place in the deque, but the array's own storage
    // may move on the next call.
    pointers_ = PointerArray();
    return pointers_.data();
}

bool HoldsValue(PF_ParamType type) {
    switch (type) {
        case PF_Param_SLIDER:
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_POPUP:
        case PF_Param_CHECKBOX:
        case PF_Param_ANGLE:
        case PF_Param_COLOR:
            return true;
        default:
            return false;
    }
}

void InstallParamCallbacks(PF_InteractCallbacks& inter) {
    inter.add_param = AddParam;
    inter.register_ui = RegisterUI;
    inter.checkout_param = CheckoutParam;
    inter.checkin_param = CheckinParam;
}

}  // namespace host
