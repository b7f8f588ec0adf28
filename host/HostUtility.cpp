/*
 * Answers the utility suites' undo-group and script calls and the param-utils UpdateParamUI call
 * by recording them in the Host's HostUtility, and sends USER_CHANGED_PARAM to an effect. Undo
 * groups are a counted sequence of starts and ends. UpdateParamUI writes the pushed name and
 * disabled bit into the Host's own parameter definition, which PanelStateOf reads back together
 * with the stream's hidden flag. AddUtilitySuites registers the suite tables with the Host under
 * their names and versions.
 */
#include "HostUtility.h"

#include <cstdio>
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
    // The event is logged before the count rises; both happen only after the checks pass.
    host.utility().undo_events.push_back(std::string("start ") + name);
    ++host.utility().open_undo_groups;
    return PF_Err_NONE;
}

A_Err EndUndoGroup() {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_EndUndoGroup")) {
        return err;
    }
    // An end with no open group is refused, so the count never goes below 0.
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
    // Neither result nor error handle is filled, so both come back null whenever the caller
    // supplied them.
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
    // Checked before the push is recorded, so pushes holds only calls with a valid index and
    // definition.
    if (index < 0 || index >= host->params().count()) {
        return PF_Err_INVALID_INDEX;
    }
    // The name field need not hold a NUL; the host reads at most its 32 bytes.
    const std::string name(def->name, strnlen(def->name, sizeof(def->name)));
    // Records the whole definition as pushed, though only its name and disabled bit are copied
    // into the Host's definition below.
    host->utility().pushes.push_back({index, name, def->ui_flags, def->flags});
    PF_ParamDef& own = host->params().at(index);
    // Only the disabled bit is taken from the pushed ui_flags; every other bit of the Host's
    // definition stays as it was.
    own.ui_flags = (own.ui_flags & ~PF_PUI_DISABLED) | (def->ui_flags & PF_PUI_DISABLED);
    std::snprintf(own.name, sizeof(own.name), "%s", name.c_str());
    return PF_Err_NONE;
}

// Both suite versions share the same three functions.
#define UTILITY_FUNCTIONS StartUndoGroup, EndUndoGroup, ExecuteScript
const AEGP_UtilitySuite7 kUtilitySuite7 = {UTILITY_FUNCTIONS};
const AEGP_UtilitySuite11 kUtilitySuite11 = {UTILITY_FUNCTIONS};
#undef UTILITY_FUNCTIONS
const PF_ParamUtilsSuite3 kParamUtilsSuite3 = {UpdateParamUI};

}  // namespace

PanelState PanelStateOf(Host& host, PF_ParamIndex index) {
    const PF_ParamDef& def = host.params().at(index);
    return {host.streams().hidden(index), (def.ui_flags & PF_PUI_DISABLED) != 0,
            std::string(def.name)};
}

ChangeAnswer SendUserChangedParam(Host& host, PF_ParamIndex index, PF_EffectMainFunc effect_main) {
    HostParams& params = host.params();
    // The ids are saved so that, whatever the effect writes into them, they are put back
    // afterwards.
    std::vector<A_long> ids;
    for (int i = 0; i < params.count(); ++i) {
        ids.push_back(params.at(i).uu.id);
        // Flags are cleared first, so a flag seen after the call was set during this call.
        params.at(i).uu.change_flags = PF_ChangeFlag_NONE;
    }
    PF_UserChangedParamExtra extra = {index};
    ChangeAnswer answer;
    if (effect_main != nullptr) {
        // num_params is set only on this path, before effect_main is called directly.
        host.in_data().num_params = params.count();
        answer.err = effect_main(PF_Cmd_USER_CHANGED_PARAM, &host.in_data(), &host.out_data(),
                                 params.pointers(), nullptr, &extra);
    } else {
        answer.err = host.Send(PF_Cmd_USER_CHANGED_PARAM, &extra);
    }
    for (int i = 0; i < params.count(); ++i) {
        if ((params.at(i).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0) {
            // Collected in ascending index order, since i counts upward.
            answer.changed.push_back(i);
        }
        params.at(i).uu.id = ids[static_cast<size_t>(i)];
    }
    return answer;
}

void AddUtilitySuites(Host& host) {
    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtilitySuite7);
    host.AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, &kUtilitySuite11);
    host.AddSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtilsSuite3);
}

}  // namespace host
