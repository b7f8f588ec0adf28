#include "HostUtility.h"

#include <cstring>

#include "Host.h"

namespace host {

namespace {

A_Err StartUndoGroup(const A_char* name) {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_StartUndoGroup")) {
        return err;
    }
    if (name == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host.utility().undo_events.push_back(std::string("start ") + name);
    ++host.utility().open_undo_groups;
    return PF_Err_NONE;
}

A_Err EndUndoGroup() {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_EndUndoGroup")) {
        return err;
    }
    if (host.utility().open_undo_groups == 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host.utility().undo_events.push_back("end");
    --host.utility().open_undo_groups;
    return PF_Err_NONE;
}

// Scripts are kept for the caller to read; the stand-in has no script engine.
A_Err ExecuteScript(AEGP_PluginID, const A_char* script, A_Boolean, AEGP_MemHandle* result,
                    AEGP_MemHandle* error) {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_ExecuteScript")) {
        return err;
    }
    if (script == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host.utility().scripts.push_back(script);
    for (AEGP_MemHandle* handle : {result, error}) {
        if (handle != nullptr) {
            *handle = nullptr;
        }
    }
    return PF_Err_NONE;
}

PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def) {
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("PF_UpdateParamUI")) {
        return err;
    }
    if (def == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (index < 0 || index >= host->params().count()) {
        return PF_Err_INVALID_INDEX;
    }
    // The name field need not hold a NUL; the host reads at most its 32 bytes.
    const std::string name(def->name, strnlen(def->name, sizeof(def->name)));
    const PushedDef pushed = {index, name, def->ui_flags, def->flags};
    host->utility().pushes.push_back(pushed);
    host->utility().panel[index] = pushed;
    return PF_Err_NONE;
}

#define UTILITY_FUNCTIONS StartUndoGroup, EndUndoGroup, ExecuteScript
const AEGP_UtilitySuite7 kUtilitySuite7 = {UTILITY_FUNCTIONS};
const AEGP_UtilitySuite11 kUtilitySuite11 = {UTILITY_FUNCTIONS};
#undef UTILITY_FUNCTIONS
const PF_ParamUtilsSuite3 kParamUtilsSuite3 = {UpdateParamUI};

}  // namespace

PanelState PanelStateOf(Host& host, PF_ParamIndex index) {
    const PF_ParamDef& def = host.params().at(index);
    const auto pushed = host.utility().panel.find(index);
    const bool has_push = pushed != host.utility().panel.end();
    const PF_ParamUIFlags ui_flags = has_push ? pushed->second.ui_flags : def.ui_flags;
    return {host.streams().hidden(index), (ui_flags & PF_PUI_DISABLED) != 0,
            has_push ? pushed->second.name : std::string(def.name)};
}

void AddUtilitySuites(Host& host) {
    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtilitySuite7);
    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, &kUtilitySuite11);
    host.AddSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtilsSuite3);
}

}  // namespace host
