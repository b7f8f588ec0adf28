// The work behind the buttons and the parameters kept in step with each other.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "AegpHold.h"
#include "ChangeActions.h"
#include "Commands.h"
#include "ParamsUI.h"
#include "SupportLinks.h"
#include "base/ErrorLog.h"
#include "base/Params.h"
#include "platform/Platform.h"
#include "platform/Win32.h"
#include "render/GammaCorrection.h"

namespace {

// Plain text into the host's message buffer, cut to whole UTF-8 characters within 255 bytes;
// not flagged for display.
void PutMessage(PF_OutData* out_data, const std::string& text) {
    // Keeps at most one byte less than the buffer so the NUL fits. When that cuts the text, n
    // backs up over UTF-8 continuation bytes (10xxxxxx) so the copy ends before a whole character.
    // Example: if byte 255 of a longer text is the second byte of a two-byte character, n drops to
    // 254 and that character is left out whole.
    size_t n = std::min(text.size(), sizeof(out_data->return_msg) - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(out_data->return_msg, text.data(), n);
    out_data->return_msg[n] = '\0';
}

// The view popups number the same views differently: the Exponential one has no iris view.
A_long IrisToExponentialView(A_long view) {
    switch (view) {
        case VIEW_FINAL_RESULT:
            return 1;
        case VIEW_INPUT:
            return 2;
        case VIEW_LENS_DIRT_INPUT:
            return 4;
        case VIEW_LENS_DIRT_MATTE:
            return 5;
        case VIEW_LENS_DIRT_MATTED:
            return 6;
        // Any view without an exponential counterpart falls back to the final result.
        default:
            return 1;
    }
}

// The popup the glow mode shows is the source.
void SyncViews(ChangeContext& c) {
    // Both popup writes happen inside one undo group; the values are set even if starting the
    // group failed, and End's failure counts only when nothing failed before.
    UndoGroup<AEGP_UtilitySuite7> undo(c.suites.Get<AEGP_UtilitySuite7>());
    if (!c.err) {
        c.err = undo.Start("Orvane Change View");
    }
    PF_ParamDef** p = c.params;
    // In exponential mode the exponential popup is copied into the iris popup; otherwise the iris
    // popup is mapped down, so VIEW_LENS_DIRT_MATTE becomes 5.
    if (p[PARAM_GLOW_MODE]->u.pd.value == GLOW_MODE_EXPONENTIAL) {
        SetChangedValue(p[PARAM_VIEW_LENS_IRIS],
                        ExponentialView(p[PARAM_VIEW_EXPONENTIAL]->u.pd.value, VIEW_FINAL_RESULT));
    } else {
        SetChangedValue(p[PARAM_VIEW_EXPONENTIAL],
                        IrisToExponentialView(p[PARAM_VIEW_LENS_IRIS]->u.pd.value));
    }
    c.err = FirstError(c.err, undo.End());
}

// The error_code form never throws, and any error reading the path answers false; off Windows the
// wide path is converted to UTF-8 first.
bool IsRegularFile(const std::wstring& path) {
#if defined(_WIN32)
    const std::filesystem::path native(path);
#else
    const std::filesystem::path native(platform::WideToUtf8(path));
#endif
    std::error_code ec;
    // The check follows links, so a link to a regular file is accepted.
    return std::filesystem::is_regular_file(native, ec);
}

// Only a regular file is handed to the shell: whatever else stands at the log's path (a folder,
// a link to one, something unreadable) is answered as no log.
void OpenErrorLog(ChangeContext& c) {
    // An empty path goes straight to the message, which then names nothing after "Searched:".
    const std::wstring path = GetErrorLogPath(true);
    if (!path.empty() && IsRegularFile(path)) {
        ShellOpenPath(path);
        return;
    }
    PutMessage(c.out_data, "No errors reported. Searched: " + platform::WideToUtf8(path));
}

// Does nothing, and puts no message, when no log folder path is known.
void OpenLogDirectory() {
    const std::wstring folder = GetErrorLogPath(false);
    if (!folder.empty()) {
        ShellOpenPath(folder);
    }
}

void OpenWebPage(const char* url) {
    // Opens the address with the shell's default handler for it, in a normal window.
    ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

// The \\n in the literal reaches the script as a backslash and an n, which the script's own string
// syntax turns into a line break. A gamma of 2.2 gives a two-line alert beginning "Scene Gamma:
// 2.20".
std::string GammaInfoScript(float gamma) {
    std::string script = "alert(\"Scene Gamma: " + SceneGammaText(gamma);
    script += GammaCorrectionApplies(gamma) ? "\\nGamma correction will be applied\");"
                                            : "\\nGamma correction won't be applied\");";
    return script;
}

// The alert runs before the profile is given back, so a failed disposal cannot take it away.
void ShowGammaInfo(ChangeContext& c) {
    const auto* utility = c.suites.Get<AEGP_UtilitySuite11>();
    float gamma = 0;
    if (!c.err) {
        // The script runs inside GetSceneGamma's callback, so its error becomes this call's
        // result, and a failed read never shows an alert.
        c.err = GetSceneGamma(c.in_data, &gamma, [utility](float scene_gamma) -> PF_Err {
            return utility->AEGP_ExecuteScript(0, GammaInfoScript(scene_gamma).c_str(), true,
                                               nullptr, nullptr);
        });
    }
}

// The colour value is filled alpha first, then red, green and blue, the order of the stream
// value's fields.
AEGP_StreamValue2 ColorValue(AEGP_StreamRefH stream, const PF_PixelFloat& color) {
    AEGP_StreamValue2 value{};
    value.streamH = stream;
    value.val.color = {color.alpha, color.red, color.green, color.blue};
    return value;
}

// The colours change through their streams, so nothing in `params` is flagged. Each colour's
// alpha travels with it, so swapping twice gives back both colours whole.
void SwapColors(ChangeContext& c, AEGP_EffectRefH effect) {
    const auto* color_param = c.suites.Get<PF_ColorParamSuite1>();
    const auto* streams = c.suites.Get<AEGP_StreamSuite9>();
    UndoGroup<AEGP_UtilitySuite7> undo(c.suites.Get<AEGP_UtilitySuite7>());
    PF_PixelFloat inner{};
    PF_PixelFloat outer{};
    const PF_ProgPtr ref = c.in_data->effect_ref;
    // Both colours are read before anything is written, so the second write still uses the first
    // colour's original value.
    if (!c.err) {
        c.err =
            color_param->PF_GetFloatingPointColorFromColorDef(ref, c.params[PARAM_COLOR], &inner);
    }
    if (!c.err) {
        c.err = color_param->PF_GetFloatingPointColorFromColorDef(ref, c.params[PARAM_COLOR_OUTER],
                                                                  &outer);
    }
    if (!c.err) {
        c.err = undo.Start("Orvane Swap Colors");
    }
    // Each stream is released right after its own write, whether or not earlier steps failed; a
    // failure stops only the writes that follow it.
    AegpHold<AEGP_StreamRefH> outer_stream(streams->AEGP_DisposeStream);
    AegpHold<AEGP_StreamRefH> inner_stream(streams->AEGP_DisposeStream);
    if (!c.err) {
        c.err = streams->AEGP_GetNewEffectStreamByIndex(0, effect, PARAM_COLOR_OUTER,
                                                        outer_stream.out());
    }
    if (!c.err) {
        c.err = streams->AEGP_GetNewEffectStreamByIndex(0, effect, PARAM_COLOR, inner_stream.out());
    }
    if (!c.err) {
        AEGP_StreamValue2 value = ColorValue(outer_stream.get(), inner);
        c.err = streams->AEGP_SetStreamValue(0, outer_stream.get(), &value);
    }
    c.err = FirstError(c.err, outer_stream.Release());
    if (!c.err) {
        AEGP_StreamValue2 value = ColorValue(inner_stream.get(), outer);
        c.err = streams->AEGP_SetStreamValue(0, inner_stream.get(), &value);
    }
    c.err = FirstError(c.err, inner_stream.Release());
    c.err = FirstError(c.err, undo.End());
}

void ShuffleChannels(ChangeContext& c) {
    UndoGroup<AEGP_UtilitySuite7> undo(c.suites.Get<AEGP_UtilitySuite7>());
    if (!c.err) {
        c.err = undo.Start("Orvane Shuffle Aberration Amounts");
    }
    PF_ParamDef** p = c.params;
    // All three are read before any is set, so the rotation is exact: red, green and blue of 1, 2
    // and 3 become 3, 1 and 2.
    const float red = static_cast<float>(p[PARAM_MULTIPLY_RED]->u.fs_d.value);
    const float green = static_cast<float>(p[PARAM_MULTIPLY_GREEN]->u.fs_d.value);
    const float blue = static_cast<float>(p[PARAM_MULTIPLY_BLUE]->u.fs_d.value);
    SetChangedValue(p[PARAM_MULTIPLY_RED], blue);
    SetChangedValue(p[PARAM_MULTIPLY_GREEN], red);
    SetChangedValue(p[PARAM_MULTIPLY_BLUE], green);
    c.err = FirstError(c.err, undo.End());
}

// Dispatches on the changed parameter; any index not listed below goes to ResetGroup.
void Act(ChangeContext& c, AEGP_EffectRefH effect, int index) {
    PF_ParamDef** p = c.params;
    switch (index) {
        case PARAM_QUALITY_PRESET:
            // A custom preset is not copied to the iris popup, and any other preset is; the iris
            // popup is always copied back.
            if (p[PARAM_QUALITY_PRESET]->u.pd.value != QUALITY_PRESET_CUSTOM) {
                SetChangedValue(p[PARAM_QUALITY_PRESET_IRIS], p[PARAM_QUALITY_PRESET]->u.pd.value);
            }
            return;
        case PARAM_QUALITY_PRESET_IRIS:
            SetChangedValue(p[PARAM_QUALITY_PRESET], p[PARAM_QUALITY_PRESET_IRIS]->u.pd.value);
            return;
        case PARAM_VIEW_LENS_IRIS:
        case PARAM_VIEW_EXPONENTIAL:
            SyncViews(c);
            return;
        case PARAM_OPEN_LOG_DIRECTORY:
            OpenLogDirectory();
            return;
        case PARAM_OPEN_ERROR_LOG:
            OpenErrorLog(c);
            return;
        // LogError answers with failure text, or with an empty string when the entry was written;
        // only a failure is put in the message buffer.
        case PARAM_CREATE_TEST_ERROR: {
            const std::string failure = LogError("Test Error", c.in_data);
            if (!failure.empty()) {
                PutMessage(c.out_data, failure);
            }
            return;
        }
        case PARAM_PRODUCT_PAGE:
            OpenWebPage(kProductPageUrl);
            return;
        case PARAM_FREE_PLUGINS:
            OpenWebPage(kFreePluginsUrl);
            return;
        case PARAM_GET_SUPPORT:
            OpenWebPage(kSupportPageUrl);
            return;
        case PARAM_AUTO_DETECT_GAMMA:
            // Changing automatic gamma detection clears the deprecated gamma checkbox if it is
            // still set.
            if (p[PARAM_DEPRECATED_GAMMA_CORRECTION]->u.bd.value != 0) {
                SetChangedValue(p[PARAM_DEPRECATED_GAMMA_CORRECTION], 0);
            }
            return;
        case PARAM_GAMMA_INFO:
            ShowGammaInfo(c);
            return;
        case PARAM_SWAP_COLORS:
            SwapColors(c, effect);
            return;
        case PARAM_SHUFFLE_CHANNELS:
            ShuffleChannels(c);
            return;
        default:
            ResetGroup(c, index);
            return;
    }
}

}  // namespace

// Both the extra data and the parameter array are required. An index outside the parameter count
// is ignored, and then only the disposal of the effect handle can fail.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* /*output*/, PF_UserChangedParamExtra* extra) {
    if (extra == nullptr || params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const auto* pf_interface = suites.Get<AEGP_PFInterfaceSuite1>();
    // The hold disposes the effect handle on every return after the lookup, and the disposal's
    // failure is merged last.
    AegpHold<AEGP_EffectRefH> effect(suites.Get<AEGP_EffectSuite3>()->AEGP_DisposeEffect);
    const PF_Err err =
        pf_interface->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, effect.out());
    if (err || effect.get() == nullptr) {
        return err;
    }
    ChangeContext c{in_data, out_data, params, suites, PF_Err_NONE};
    const int index = extra->param_index;
    if (index >= 0 && index < PARAM_COUNT) {
        Act(c, effect.get(), index);
    }
    return FirstError(c.err, effect.Release());
}
