#include "GlobalSetup.h"

#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "base/ErrorLog.h"
#include "base/Version.h"
#include "gl/GLContext.h"
#include "gl/SceneWaits.h"
#include "platform/Win32.h"
#include "render/GLWorkLock.h"
#include "render/IrisBlurSDK.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The module's path as the host reports it; empty when the host cannot tell.
std::string ModulePath(PF_InData* in_data) {
    char path[kModulePathSize] = {};
    if (in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_EXE_FILE_PATH_DEPRECATED,
                                          path) != PF_Err_NONE) {
        return std::string();
    }
    path[kModulePathSize - 1] = '\0';
    return path;
}

// The effect runs without the library; the host keeps the text without showing it.
PF_Err ReportIrisMissing(PF_InData* in_data, PF_OutData* out_data) {
    LogError(kIrisLoadFailure, in_data);
    std::snprintf(out_data->return_msg, sizeof(out_data->return_msg), "%s", kIrisLoadFailure);
    return PF_Err_NONE;
}

// The global context, the programs compiled in it and its texts; the renderer decides whether
// render threads take turns at GL work. The context current before (or none) is current again
// afterwards.
void MakeGlobalContext(RenderData* global, PF_OutData* out_data) {
    GLContext* previous = CaptureCurrentGLContext();
    {
        // Render threads of an earlier setup may still be ending.
        const GLWorkGuard gl_work;
        global->gl_ctx = CreateGLContext(nullptr);
        if (IsGLContextValid(global->gl_ctx) && MakeGLContextCurrent(global->gl_ctx)) {
            CompileEmbeddedShaders(global->programs, out_data);
            CopyGLText(global->gl_version, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            CopyGLText(global->gl_renderer,
                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            DecideGLWorkSerialised(global->gl_renderer);
            DecideSceneWaits(global->gl_renderer);
        }
        MakeGLContextCurrent(previous);
    }
    delete previous;
}

}  // namespace

std::string IrisLibraryPath(const std::string& module_path) {
    if (module_path.size() >= kModulePathSize ||
        module_path.find_first_of("/\\") == std::string::npos) {
        return std::string();
    }
    char folder[kModulePathSize] = {};
    std::memcpy(folder, module_path.data(), module_path.size());
    const bool had_file_name = PathRemoveFileSpecA(folder) != FALSE;
    const size_t length = std::strlen(folder);
    if (!had_file_name || length == 0) {
        return std::string();
    }
    char path[kModulePathSize];
    const char* separator = IsSeparator(folder[length - 1]) ? "" : PLATFORM_PATH_SEP;
    const int n = std::snprintf(path, sizeof(path), "%s%s%s", folder, separator, kIrisLibraryName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        return std::string();
    }
    return path;
}

void CopyGLText(char (&field)[kGLTextSize], const char* text) {
    std::memset(field, 0, sizeof(field));
    if (text != nullptr) {
        std::strncpy(field, text, sizeof(field) - 1);
    }
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
    out_data->my_version = kPackedVersion;
    out_data->out_flags = kOutFlags;
    out_data->out_flags2 = kOutFlags2;
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
        out_data->out_flags = PF_OutFlag_I_AM_OBSOLETE;
    }

    // The record stays locked until global setdown, so readers take its address from the handle.
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite1* handles = suites.HandleSuite1();
    const PF_Handle handle = handles->host_new_handle(sizeof(RenderData));
    if (handle == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    auto* global = static_cast<RenderData*>(handles->host_lock_handle(handle));
    if (global == nullptr) {
        handles->host_dispose_handle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(global, 0, sizeof(*global));
    out_data->global_data = handle;

    // Loaded for good: the renderer binds its functions from it by name later.
    const std::string library = IrisLibraryPath(ModulePath(in_data));
    if (library.empty() || LoadIrisLibrary(library.c_str()) == nullptr) {
        return ReportIrisMissing(in_data, out_data);
    }
    MakeGlobalContext(global, out_data);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                     PF_LayerDef* /*output*/) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite1* handles = suites.HandleSuite1();
    const PF_Handle handle = out_data->global_data;
    auto* global =
        handle != nullptr ? static_cast<RenderData*>(handles->host_lock_handle(handle)) : nullptr;
    if (global == nullptr) {
        return PF_Err_NONE;
    }
    {
        // Render threads may still be ending.
        const GLWorkGuard gl_work;
        ReleaseRenderDataGL(global);
        MakeGLContextCurrent(nullptr);
    }
    handles->host_dispose_handle(handle);
    out_data->global_data = nullptr;
    return PF_Err_NONE;
}
