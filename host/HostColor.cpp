/*
 * Serves the color settings and color parameter suites. A working-space profile exists only when a
 * test sets working_space_gamma. Each profile handed out is a heap record counted in live_profiles
 * until it is disposed, so a test can find any profile left behind. Float colors come from a table
 * the test fills, keyed by parameter index, and otherwise from the parameter's 8-bit value.
 */
#include "HostColor.h"

#include "Host.h"

namespace host {

namespace {

// A profile the host gave out; the effect disposes it.
struct ColorProfile {
    float gamma;
};

// With no gamma set, the call succeeds with a null profile, so the effect must cope with having
// none. live_profiles rises only when a profile is made.
A_Err GetNewWorkingSpaceColorProfile(AEGP_PluginID, AEGP_CompH comp, AEGP_ColorProfileP* profile) {
    Host& host = *Host::Current();
    if (const PF_Err err = host.CallbackResult("AEGP_GetNewWorkingSpaceColorProfile")) {
        return err;
    }
    if (comp == nullptr || profile == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *profile = nullptr;
    if (host.color().working_space_gamma) {
        *profile = reinterpret_cast<AEGP_ColorProfileP>(
            new ColorProfile{*host.color().working_space_gamma});
        ++host.color().live_profiles;
    }
    return PF_Err_NONE;
}

// A failure a test asks for is reported, but the profile is freed all the same: the effect cannot
// give it back twice, and the test would otherwise leave it behind.
A_Err DisposeColorProfile(AEGP_ColorProfileP profile) {
    // A null profile leaves the count unchanged and answers the requested fault if there is one,
    // else PF_Err_BAD_CALLBACK_PARAM.
    Host& host = *Host::Current();
    const PF_Err err = host.CallbackResult("AEGP_DisposeColorProfile");
    if (profile == nullptr) {
        return err ? err : PF_Err_BAD_CALLBACK_PARAM;
    }
    delete reinterpret_cast<ColorProfile*>(profile);
    --host.color().live_profiles;
    return err;
}

// The cast back holds only for profiles made by GetNewWorkingSpaceColorProfile.
A_Err GetColorProfileApproximateGamma(AEGP_ConstColorProfileP profile, A_FpShort* gamma) {
    if (const PF_Err err =
            Host::Current()->CallbackResult("AEGP_GetColorProfileApproximateGamma")) {
        return err;
    }
    if (profile == nullptr || gamma == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *gamma = reinterpret_cast<const ColorProfile*>(profile)->gamma;
    return PF_Err_NONE;
}

// The parameter a definition was checked out from, by its host id.
int ColorParamIndex(const HostParams& params, const PF_ParamDef& def) {
    for (int i = 0; i < params.count(); ++i) {
        if (params.at(i).param_type == PF_Param_COLOR && params.at(i).uu.id == def.uu.id) {
            return i;
        }
    }
    return -1;
}

PF_Err GetFloatingPointColorFromColorDef(PF_ProgPtr effect_ref, const PF_ParamDef* def,
                                         PF_PixelFloat* color) {
    auto* host = static_cast<Host*>(effect_ref);
    if (const PF_Err err = host->CallbackResult("PF_GetFloatingPointColorFromColorDef")) {
        return err;
    }
    if (def == nullptr || color == nullptr || def->param_type != PF_Param_COLOR) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto& floats = host->color().float_colors;
    // A float color a test set for this parameter takes precedence over the 8-bit value.
    const auto it = floats.find(ColorParamIndex(host->params(), *def));
    if (it != floats.end()) {
        *color = it->second;
        return PF_Err_NONE;
    }
    // Each channel is scaled to 0..1 in PF_PixelFloat's order: alpha, red, green, blue. An 8-bit
    // red of 128 becomes 128 / 255, about 0.502.
    const PF_Pixel& v = def->u.cd.value;
    *color = {v.alpha / 255.0f, v.red / 255.0f, v.green / 255.0f, v.blue / 255.0f};
    return PF_Err_NONE;
}

// Only the fourth, eighth and ninth entries are filled; every other slot in the table is null.
const AEGP_ColorSettingsSuite3 kColorSettingsSuite = {nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      GetNewWorkingSpaceColorProfile,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      DisposeColorProfile,
                                                      GetColorProfileApproximateGamma};
const PF_ColorParamSuite1 kColorParamSuite = {GetFloatingPointColorFromColorDef};

}  // namespace

const AEGP_ColorSettingsSuite3& ColorSettingsSuite() {
    return kColorSettingsSuite;
}

const PF_ColorParamSuite1& ColorParamSuite() {
    return kColorParamSuite;
}

}  // namespace host
