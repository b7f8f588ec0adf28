// An effect module for the tests that stands between a host and the real module: it loads the
// module ORVANE_LOGGED_MODULE names, hands both entry points on to it and appends the number of
// every command that reaches it, a line "command N" each, to the file ORVANE_COMMAND_LOG names.
// So a test counts the commands the effect receives, from every render thread, whatever the host
// means to send. The command ORVANE_FAILING_COMMAND names, when set, is logged and answered with
// PF_Err_INTERNAL_STRUCT_DAMAGED instead of being handed on, as an effect fails it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/HostSDK.h"

namespace {

struct LoggedModule {
    PF_EffectMainFunc effect_main = nullptr;
    PF_PluginDataEntryFunc data_entry = nullptr;
    int log = -1;
    long failing = -1;  // no command
};

// Loaded on the host's first call, registration, before any render thread exists.
const LoggedModule& Logged() {
    static const LoggedModule logged = [] {
        LoggedModule m;
        const char* path = std::getenv("ORVANE_LOGGED_MODULE");
        const char* log = std::getenv("ORVANE_COMMAND_LOG");
        if (path == nullptr || log == nullptr) {
            std::fprintf(stderr,
                         "The command log needs ORVANE_LOGGED_MODULE and ORVANE_COMMAND_LOG\n");
            return m;
        }
        void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "The command log cannot load %s: %s\n", path, dlerror());
            return m;
        }
        m.effect_main = reinterpret_cast<PF_EffectMainFunc>(dlsym(module, "EffectMain"));
        m.data_entry =
            reinterpret_cast<PF_PluginDataEntryFunc>(dlsym(module, "PluginDataEntryFunction"));
        m.log = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (const char* failing = std::getenv("ORVANE_FAILING_COMMAND")) {
            m.failing = std::strtol(failing, nullptr, 10);
        }
        return m;
    }();
    return logged;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(
    PF_PluginDataPtr host, PF_PluginDataCB callback) {
    const LoggedModule& m = Logged();
    return m.data_entry != nullptr ? m.data_entry(host, callback) : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

extern "C" __attribute__((visibility("default"))) PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                                    PF_OutData* out_data,
                                                                    PF_ParamDef* params[],
                                                                    PF_LayerDef* output,
                                                                    void* extra) {
    const LoggedModule& m = Logged();
    // One write a line, so that the lines of render threads never mix; a command that cannot be
    // logged fails, so that no count comes out short.
    const std::string line = "command " + std::to_string(cmd) + "\n";
    if (m.effect_main == nullptr ||
        write(m.log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (cmd == m.failing) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    return m.effect_main(cmd, in_data, out_data, params, output, extra);
}
