/*
 * Drives an effect module, loaded from a file or linked into the caller, through one process-wide
 * host. The constructor makes itself the current host, fills the in-data records and callbacks and
 * builds the suite table; the module-path constructor then checks, loads and looks up the two
 * entry points. Register hands the data entry a callback that records what the module reports, and
 * Send passes each command to EffectMain, carrying the effect's global data from command to
 * command. The suite table and all counters share one mutex, and a render thread works on its own
 * copies of the in, out and smart render records, taken by BeginCall and merged back by EndCall.
 */
#include "Host.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <thread>

#include "HostDrawbot.h"
#include "HostSuites.h"
#include "HostTransfer.h"
#include "HostWorlds.h"
#include "IteratePool.h"
#include "ModuleResources.h"

namespace host {

namespace {

// The host the C callbacks reach, since their signatures carry no pointer to it. It is set by the
// constructor and cleared by the destructor or by a constructor that throws.
Host* current_host = nullptr;

// The render call this thread is inside, if any.
thread_local RenderCallState* this_thread_call = nullptr;

// The basic suite holds plain C function pointers, so both forward to whichever host is current.
SPErr BasicAcquire(const char* name, int32_t version, const void** suite) {
    return Host::Current()->AcquireSuite(name, version, suite);
}

SPErr BasicRelease(const char* name, int32_t version) {
    return Host::Current()->ReleaseSuite(name, version);
}

// Stores every field the module reports. A later call overwrites the fields but still adds to
// `calls`, so a test can see a module that registers twice. Null names become empty strings, and
// the answer comes from CallbackResult under the name "registration".
PF_Err RegistrationCallback(PF_PluginDataPtr inPtr, const A_u_char* inNodeName,
                            const A_u_char* inMatchName, const A_u_char* inCategoryName,
                            const A_u_char* inEntryPointName, A_long inType,
                            A_long inAPIVersionMajor, A_long inAPIVersionMinor,
                            A_long inReservedInfo) {
    Host* host = Host::Current();
    // registration() is read-only for tests; this callback has no other way to reach the host's
    // record.
    auto& r = const_cast<Registration&>(host->registration());
    const auto text = [](const A_u_char* s) {
        return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
    };
    ++r.calls;
    r.host_ptr = inPtr;
    r.name = text(inNodeName);
    r.match_name = text(inMatchName);
    r.category = text(inCategoryName);
    r.entry_point = text(inEntryPointName);
    r.kind = inType;
    r.api_major = inAPIVersionMajor;
    r.api_minor = inAPIVersionMinor;
    r.reserved_info = inReservedInfo;
    return host->CallbackResult("registration");
}

}  // namespace

Host* Host::Current() {
    return current_host;
}

Host::Host() {
    assert(current_host == nullptr && "one host at a time");
    current_host = this;
    InstallCallbacks();
    // Suites are keyed by name and version, so one name under two versions, like the layer suite
    // at 13 and at 11, is served as two entries.
    AddSuite(kPFHandleSuite, kPFHandleSuiteVersion1, &HandleSuite());
    AddSuite(kPFANSISuite, kPFANSISuiteVersion1, &AnsiSuite());
    AddDrawingSuites(*this);
    AddSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &WorldSuite());
    AddSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1, &Iterate8Suite());
    AddSuite(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &IterateFloatSuite());
    AddSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &PFInterfaceSuite());
    AddSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &LayerSuite13());
    AddSuite(kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3, &ColorSettingsSuite());
    AddSuite(kPFColorParamSuite, kPFColorParamSuiteVersion1, &ColorParamSuite());
    AddSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, &LayerSuite11());
    AddStreamSuites(*this);
    AddUtilitySuites(*this);
    AddSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &WorldTransformSuite());
    AddSuite(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &AegpIterateSuite());
    // A pool whose threads cannot be made fails the host; no later host may find this one.
    try {
        set_iterate_threads(
            static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u)));
    } catch (...) {
        current_host = nullptr;
        throw;
    }
}

Host::Host(const std::string& module_path) : Host() {
    char resolved[PATH_MAX] = {};
    // Later errors and module_path() report the resolved path; when realpath fails, the path as
    // given is kept.
    module_path_ = realpath(module_path.c_str(), resolved) != nullptr ? resolved : module_path;

    // The loader trusts the file's headers; a damaged module must fail here, not crash it.
    load_error_ = CheckModuleFile(module_path_);
    if (!load_error_.empty()) {
        return;
    }
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here with dlerror's text
    // rather than at a later call; RTLD_LOCAL keeps the module's symbols out of later lookups by
    // other libraries.
    module_ = dlopen(module_path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        load_error_ = why != nullptr ? why : "cannot load " + module_path_;
        return;
    }
    effect_main_ = reinterpret_cast<PF_EffectMainFunc>(dlsym(module_, "EffectMain"));
    data_entry_ =
        reinterpret_cast<PF_PluginDataEntryFunc>(dlsym(module_, "PluginDataEntryFunction"));
    // Clearing effect_main_ makes loaded() false and makes Send answer
    // PF_Err_INTERNAL_STRUCT_DAMAGED.
    if (effect_main_ == nullptr || data_entry_ == nullptr) {
        load_error_ = "the module does not export EffectMain and PluginDataEntryFunction";
        effect_main_ = nullptr;
    }
}

Host::~Host() {
    // Only an effect whose global setup succeeded, and that has not been set down since, gets a
    // setdown.
    if (set_up_) {
        // What the test hooked in may be gone by now.
        before_command = nullptr;
        Send(PF_Cmd_GLOBAL_SETDOWN);
    }
    // The module is closed only after setdown, so EffectMain is still there when setdown calls it.
    if (module_ != nullptr) {
        dlclose(module_);
    }
    current_host = nullptr;
}

// effect_ref is the host itself, so a callback that is handed effect_ref casts it straight back. A
// time_scale of 24 with a time_step of 1 and a total_time of 240 gives 240 frames at 24 per
// second, ten seconds.
void Host::InstallCallbacks() {
    in_data_ = PF_InData{};
    in_data_.effect_ref = this;
    in_data_.version = {13, 28};
    in_data_.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    in_data_.quality = PF_Quality_HI;
    in_data_.field = PF_Field_FRAME;
    in_data_.time_scale = 24;
    in_data_.time_step = 1;
    in_data_.local_time_step = 1;
    in_data_.total_time = 240;
    in_data_.downsample_x = {1, 1};
    in_data_.downsample_y = {1, 1};
    in_data_.pixel_aspect_ratio = {1, 1};
    InstallInteractCallbacks(in_data_.inter);
    InstallParamCallbacks(in_data_.inter);
    InstallUtilCallbacks(utils_);
    in_data_.utils = &utils_;
    basic_suite_.AcquireSuite = BasicAcquire;
    basic_suite_.ReleaseSuite = BasicRelease;
    in_data_.pica_basicP = &basic_suite_;
}

PF_Err Host::Register() {
    if (data_entry_ == nullptr) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // Cleared first, so the record and its call count reflect this registration alone.
    registration_ = Registration{};
    return data_entry_(this, RegistrationCallback);
}

PF_Err Host::Send(PF_Cmd cmd, void* extra) {
    if (effect_main_ == nullptr) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    PF_InData& in = in_data();
    PF_OutData& out = out_data();
    // Out data starts fresh on every command, but the global data the effect made at global setup
    // is put back into both records.
    out = PF_OutData{};
    out.global_data = global_data_;
    in.global_data = global_data_;
    // Checked on every command, so a test can take the basic suite away for some commands and give
    // it back for others.
    in.pica_basicP = faults_.no_basic_suite ? nullptr : &basic_suite_;
    // Parameter setup starts from an empty list, so parameters added during this command are not
    // appended to those of an earlier setup.
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        params_.Reset();
    }
    in.num_params = params_.count();
    // Runs after the host has filled the records and before the effect sees them, so any change it
    // makes reaches the effect.
    if (before_command) {
        before_command(in, out);
    }
    // Each command gets an array of its own: render commands arrive on several threads at once.
    std::vector<PF_ParamDef*> params = params_.PointerArray();
    const PF_Err err = effect_main_(cmd, &in, &out, params.data(), nullptr, extra);
    // Only global setup hands the host new global data; set_up_ becomes true only on success,
    // which decides whether the destructor sends a setdown.
    if (cmd == PF_Cmd_GLOBAL_SETUP) {
        global_data_ = out.global_data;
        set_up_ = err == PF_Err_NONE;
    } else if (cmd == PF_Cmd_GLOBAL_SETDOWN) {
        global_data_ = nullptr;
        set_up_ = false;
    }
    return err;
}

void Host::AddSuite(const std::string& name, int32_t version, const void* suite) {
    std::lock_guard<std::mutex> lock(mutex_);
    suites_[{name, version}] = suite;
}

// A null name or pointer fails before *suite is touched. Otherwise *suite is cleared first, so a
// failed lookup leaves no earlier pointer behind. A name in missing_suites fails under every
// version, and only successful acquires are counted.
SPErr Host::AcquireSuite(const char* name, int32_t version, const void** suite) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (suite == nullptr || name == nullptr) {
        return kSPSuiteNotFoundError;
    }
    *suite = nullptr;
    auto it = suites_.find({name, version});
    if (it == suites_.end() || faults_.missing_suites.count(name) != 0) {
        return kSPSuiteNotFoundError;
    }
    *suite = it->second;
    ++acquired_[{name, version}];
    return kSPNoError;
}

// A pair with nothing outstanding is refused, so an extra release cannot drive the count below
// zero. Two acquires and one release of the same pair leave outstanding_suites() at 1.
SPErr Host::ReleaseSuite(const char* name, int32_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = acquired_.find({name, version});
    if (it == acquired_.end() || it->second == 0) {
        return kSPSuiteNotFoundError;
    }
    --it->second;
    return kSPNoError;
}

int Host::outstanding_suites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& entry : acquired_) {
        n += entry.second;
    }
    return n;
}

// Inside a render call the thread's own copy is chosen, so threads rendering at once never share
// one record.
PF_InData& Host::in_data() {
    return this_thread_call != nullptr ? this_thread_call->in_data : in_data_;
}

PF_OutData& Host::out_data() {
    return this_thread_call != nullptr ? this_thread_call->out_data : out_data_;
}

HostSmartRender& Host::smart_render() {
    return this_thread_call != nullptr ? this_thread_call->smart : smart_render_;
}

// A thread already inside a call gets null. EndCall ignores null, so a nested pair does nothing
// and the outer call keeps its state. The copies are taken under the mutex, since another thread's
// EndCall may be writing the host's records.
std::unique_ptr<RenderCallState> Host::BeginCall() {
    if (this_thread_call != nullptr) {
        return nullptr;
    }
    auto state = std::make_unique<RenderCallState>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state->in_data = in_data_;
        state->out_data = out_data_;
        state->smart.CopySetUp(smart_render_);
    }
    this_thread_call = state.get();
    return state;
}

// The thread is detached first, then its records are copied back under the lock. With several
// render threads, the in and out data of whichever ends last remain, while each call's smart
// render records are handed to TakeRecords.
void Host::EndCall(std::unique_ptr<RenderCallState> state) {
    if (state == nullptr) {
        return;
    }
    this_thread_call = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    in_data_ = state->in_data;
    out_data_ = state->out_data;
    smart_render_.TakeRecords(state->smart);
}

int Host::live_worlds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_worlds_;
}

void Host::CountWorld(int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_worlds_ += delta;
}

int Host::live_handles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_handles_;
}

void Host::CountHandle(int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_handles_ += delta;
}

IteratePool& Host::iterate_pool() {
    return *iterate_pool_;
}

// The pool is never asked for fewer than one thread, and replacing it destroys the previous pool.
void Host::set_iterate_threads(int threads) {
    iterate_pool_ = std::make_unique<IteratePool>(std::max(threads, 1));
}

// Returns the count before incrementing it, so the first call gets 0; that matches abort_after,
// where 0 means at once.
long Host::NextAbortCall() {
    std::lock_guard<std::mutex> lock(mutex_);
    return abort_calls_++;
}

// Call numbers start at 1 and are counted under the lock. A callback named in failing_callbacks
// fails on every call. Otherwise failing_calls picks calls by number: with add_param mapped to {3:
// err}, only the third add_param call answers err and every other call succeeds.
PF_Err Host::CallbackResult(const std::string& callback) {
    long call = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call = ++callback_calls_[callback];
        if (record_calls) {
            calls_.push_back(callback);
        }
    }
    // The faults are set before a render starts and only read while calls run.
    const auto failing = faults_.failing_callbacks.find(callback);
    if (failing != faults_.failing_callbacks.end()) {
        return failing->second;
    }
    const auto chosen = faults_.failing_calls.find(callback);
    if (chosen == faults_.failing_calls.end()) {
        return PF_Err_NONE;
    }
    const auto it = chosen->second.find(call);
    return it == chosen->second.end() ? PF_Err_NONE : it->second;
}

long Host::CallCount(const std::string& callback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = callback_calls_.find(callback);
    return it == callback_calls_.end() ? 0 : it->second;
}

std::vector<std::string> Host::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void Host::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void Host::AddPhaseTime(const char* phase, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_times_[phase] += seconds;
}

std::map<std::string, double> Host::phase_times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return phase_times_;
}

void Host::ClearPhaseTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_times_.clear();
}

// readlink does not null-terminate, so the length it returns bounds the string. When it fails the
// folder is "." and the path is relative to the working directory. For a program at
// /opt/x/bin/tests the result is /opt/x/bin/../plugin/ followed by the module's file name.
std::string DefaultPluginPath() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/../plugin/Orvane.aex";
}

}  // namespace host
