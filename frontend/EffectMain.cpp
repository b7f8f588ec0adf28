// The two entry points the host calls.
#include <new>
#include <string>

#include "Commands.h"
#include "base/ErrorLog.h"
#include "base/Version.h"
#include "logo/LogoEvents.h"
#include "render/PreRender.h"
#include "render/SmartRender.h"

// Gives the host's spelling for each of the nine commands that IsDispatched accepts, and the bare
// prefix "PF_Cmd_" for any other command. EffectMain calls it only after IsDispatched has passed,
// so that prefix never shows in its log line.
const char* CommandName(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return "PF_Cmd_ABOUT";
        case PF_Cmd_GLOBAL_SETUP:
            return "PF_Cmd_GLOBAL_SETUP";
        case PF_Cmd_GLOBAL_SETDOWN:
            return "PF_Cmd_GLOBAL_SETDOWN";
        case PF_Cmd_PARAMS_SETUP:
            return "PF_Cmd_PARAMS_SETUP";
        case PF_Cmd_USER_CHANGED_PARAM:
            return "PF_Cmd_USER_CHANGED_PARAM";
        case PF_Cmd_UPDATE_PARAMS_UI:
            return "PF_Cmd_UPDATE_PARAMS_UI";
        case PF_Cmd_EVENT:
            return "PF_Cmd_EVENT";
        case PF_Cmd_SMART_PRE_RENDER:
            return "PF_Cmd_SMART_PRE_RENDER";
        case PF_Cmd_SMART_RENDER:
            return "PF_Cmd_SMART_RENDER";
        default:
            return "PF_Cmd_";
    }
}

// Six codes are named. Any other code is spelled by its number, so a code of 42 reads "unknown
// error code of 42". std::to_string can throw, and EffectMain's catch-all around the logging
// absorbs that.
std::string ErrorName(PF_Err err) {
    switch (err) {
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            return "PF_Err_INTERNAL_STRUCT_DAMAGED";
        case PF_Err_INVALID_INDEX:
            return "PF_Err_INVALID_INDEX";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE:
            return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
        case PF_Err_INVALID_CALLBACK:
            return "PF_Err_INVALID_CALLBACK";
        case PF_Err_BAD_CALLBACK_PARAM:
            return "PF_Err_BAD_CALLBACK_PARAM";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT:
            return "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT";
        default:
            return "unknown error code of " + std::to_string(err);
    }
}

namespace {

// Must list exactly the cases Dispatch handles. A command added to Dispatch but not here is
// answered with PF_Err_NONE and never reaches its handler.
bool IsDispatched(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
        case PF_Cmd_GLOBAL_SETUP:
        case PF_Cmd_GLOBAL_SETDOWN:
        case PF_Cmd_PARAMS_SETUP:
        case PF_Cmd_USER_CHANGED_PARAM:
        case PF_Cmd_UPDATE_PARAMS_UI:
        case PF_Cmd_EVENT:
        case PF_Cmd_SMART_PRE_RENDER:
        case PF_Cmd_SMART_RENDER:
            return true;
        default:
            return false;
    }
}

// The meaning of `extra` depends on `cmd`. Each cast assumes the host passes the record that
// belongs to that command. Commands without an extra record ignore it.
PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return About(in_data, out_data, params, output);
        case PF_Cmd_GLOBAL_SETUP:
            return GlobalSetup(in_data, out_data, params, output);
        case PF_Cmd_GLOBAL_SETDOWN:
            return GlobalSetdown(in_data, out_data, params, output);
        case PF_Cmd_PARAMS_SETUP:
            return ParamsSetup(in_data, out_data, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
            return UserChangedParam(in_data, out_data, params, output,
                                    static_cast<PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI:
            return UpdateParamsUI(in_data, out_data, params, output);
        case PF_Cmd_EVENT:
            return HandleEvent(in_data, out_data, params, output,
                               static_cast<PF_EventExtra*>(extra));
        case PF_Cmd_SMART_PRE_RENDER:
            return PreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER:
            return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        default:
            return PF_Err_NONE;
    }
}

}  // namespace

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                            PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    // Unhandled commands return here, before the null checks, so a null record on such a command
    // is neither reported nor logged.
    if (!IsDispatched(cmd)) {
        return PF_Err_NONE;
    }
    PF_Err err = PF_Err_NONE;
    // Every handler reads the host's records; without them there is nothing to answer.
    if (in_data == nullptr || out_data == nullptr) {
        err = PF_Err_BAD_CALLBACK_PARAM;
    } else {
        // A handler may throw a PF_Err from a failed suite call. std::bad_alloc becomes
        // PF_Err_OUT_OF_MEMORY and any other exception becomes PF_Err_INTERNAL_STRUCT_DAMAGED, so
        // no exception leaves the entry point.
        try {
            err = Dispatch(cmd, in_data, out_data, params, output, extra);
        } catch (PF_Err& thrown_err) {
            err = thrown_err;
        } catch (const std::bad_alloc&) {
            err = PF_Err_OUT_OF_MEMORY;
        } catch (...) {
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
    }
    // Success, out-of-memory and a user cancel are handed back without writing a log line. Every
    // other code is logged before it is returned.
    if (err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY || err == PF_Interrupt_CANCEL) {
        return err;
    }
    try {
        // For example, a smart render failing with PF_Err_INVALID_INDEX logs "PF_Cmd_SMART_RENDER
        // reported err code: PF_Err_INVALID_INDEX".
        LogError(std::string(CommandName(cmd)) + " reported err code: " + ErrorName(err), in_data);
    } catch (...) {
        // The host gets its code even when there is no memory left to describe it.
    }
    return err;
}

// Registers the effect by passing the constants from Version.h to the host's callback and
// returning the callback's own result. A null callback is answered with PF_Err_BAD_CALLBACK_PARAM
// instead of being called.
DllExport PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr,
                                         PF_PluginDataCB inPluginDataCallBackPtr) {
    if (inPluginDataCallBackPtr == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The callback takes unsigned character pointers. The casts change only the pointer type, not
    // the bytes.
    return inPluginDataCallBackPtr(inPtr, reinterpret_cast<const A_u_char*>(kProductName),
                                   reinterpret_cast<const A_u_char*>(kMatchName),
                                   reinterpret_cast<const A_u_char*>(kCategory),
                                   reinterpret_cast<const A_u_char*>(kEntryPointName), kEffectKind,
                                   kApiVersionMajor, kApiVersionMinor, kReservedInfo);
}
