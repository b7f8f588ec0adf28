// A small host that loads an effect module by path and drives it the way the real application
// does: registration, then commands through EffectMain with real in and out data, a basic suite
// serving suites by name and version, and the utility callbacks. Tests use it to inject faults.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HostAegp.h"
#include "HostColor.h"
#include "HostParams.h"
#include "HostSmartRender.h"
#include "HostStreams.h"
#include "HostUtility.h"
#include "sdk/HostSDK.h"

namespace host {

// What the module passed to the registration callback.
struct Registration {
    int calls = 0;
    void* host_ptr = nullptr;
    std::string name, match_name, category, entry_point;
    A_long kind = 0, api_major = 0, api_minor = 0, reserved_info = 0;
};

// Faults a test can ask for. Callback names are those of the SDK ("add_param", "register_ui",
// "get_platform_data", "host_new_handle", ...).
struct Faults {
    std::set<std::string> missing_suites;  // by suite name
    std::map<std::string, PF_Err> failing_callbacks;
    // Only chosen calls fail: callback name -> call number (counted from 1 over the host's life)
    // -> code.
    std::map<std::string, std::map<long, PF_Err>> failing_calls;
    long abort_after = -1;  // the abort check answers 517 from this call on (0 = at once)
    bool no_basic_suite = false;
};

class IteratePool;

class Host {
  public:
    // A host with no module: it serves its suites and callbacks to code linked into the caller.
    Host();
    explicit Host(const std::string& module_path);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The one host alive in this process; its callbacks reach it through here.
    static Host* Current();

    // Sends the commands to an entry point linked into the caller instead of a loaded module's,
    // so a test can drive the whole effect and still look into its code.
    void UseLinkedEffect(PF_EffectMainFunc effect_main) { effect_main_ = effect_main; }

    bool loaded() const { return effect_main_ != nullptr; }
    PF_EffectMainFunc effect_main() const { return effect_main_; }
    const std::string& load_error() const { return load_error_; }
    const std::string& module_path() const { return module_path_; }

    PF_Err Register();
    const Registration& registration() const { return registration_; }

    // Sends one command. The out data is fresh for every command but keeps the global data the
    // effect made at global setup; `before_command` may adjust the records first. A host that
    // set the effect up sets it down before it unloads the module, as a real host does, so a test
    // or command that ends early still ends what it started.
    PF_Err Send(PF_Cmd cmd, void* extra = nullptr);
    std::function<void(PF_InData&, PF_OutData&)> before_command;

    PF_InData& in_data() { return in_data_; }
    PF_OutData& out_data() { return out_data_; }
    Faults& faults() { return faults_; }
    HostParams& params() { return params_; }
    HostSmartRender& smart_render() { return smart_render_; }
    EffectLayer& effect_layer() { return effect_layer_; }
    HostColor& color() { return color_; }
    HostStreams& streams() { return streams_; }
    HostUtility& utility() { return utility_; }

    // Suites served by the basic suite, by name and version.
    void AddSuite(const std::string& name, int32_t version, const void* suite);
    SPErr AcquireSuite(const char* name, int32_t version, const void** suite);
    SPErr ReleaseSuite(const char* name, int32_t version);
    int outstanding_suites() const;
    int live_handles() const;

    // The threads the iterate suites spread rows over (the calling thread among them).
    IteratePool& iterate_pool();
    void set_iterate_threads(int threads);

    // Bookkeeping for callbacks.
    void CountHandle(int delta);
    long NextAbortCall();
    // Counts one call of a callback and answers the fault asked for it, if any.
    PF_Err CallbackResult(const std::string& callback);
    // How often a callback or suite function was called over the host's life.
    long CallCount(const std::string& callback) const;

    // With `record_calls` on, every callback's name in the order the calls arrived.
    bool record_calls = false;
    std::vector<std::string> calls() const;
    void ClearCalls();

    // Time spent inside the host's own callbacks, by phase, in seconds.
    void AddPhaseTime(const char* phase, double seconds);
    std::map<std::string, double> phase_times() const;
    void ClearPhaseTimes();

  private:
    void InstallCallbacks();

    std::string module_path_;
    std::string load_error_;
    void* module_ = nullptr;
    PF_EffectMainFunc effect_main_ = nullptr;
    PF_PluginDataEntryFunc data_entry_ = nullptr;
    Registration registration_;

    PF_InData in_data_{};
    PF_OutData out_data_{};
    PF_UtilCallbacks utils_{};
    SPBasicSuite basic_suite_{};
    PF_Handle global_data_ = nullptr;
    bool set_up_ = false;  // global setup succeeded and no setdown followed yet
    Faults faults_;
    HostParams params_;
    HostSmartRender smart_render_;
    EffectLayer effect_layer_;
    HostColor color_;
    HostStreams streams_;
    HostUtility utility_;
    std::map<std::string, long> callback_calls_;
    std::vector<std::string> calls_;
    std::map<std::string, double> phase_times_;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int32_t>, const void*> suites_;
    std::map<std::pair<std::string, int32_t>, int> acquired_;
    int live_handles_ = 0;
    long abort_calls_ = 0;
    std::unique_ptr<IteratePool> iterate_pool_;
};

// Adds the time from its making to its end to one phase of the host.
class ScopedPhase {
  public:
    ScopedPhase(Host* host, const char* phase)
        : host_(host), phase_(phase), start_(std::chrono::steady_clock::now()) {}
    ~ScopedPhase() {
        if (host_ != nullptr) {
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
            host_->AddPhaseTime(phase_, spent.count());
        }
    }
    ScopedPhase(const ScopedPhase&) = delete;
    ScopedPhase& operator=(const ScopedPhase&) = delete;

  private:
    Host* host_;
    const char* phase_;
    std::chrono::steady_clock::time_point start_;
};

// The default location of the module, relative to the running program.
std::string DefaultPluginPath();

}  // namespace host
