// The host SDK's two suite utilities. Both acquire suites through the basic suite and release
// them when they go out of scope; both throw a bare int when a suite cannot be had, which the
// command dispatcher turns into the command's result.
#pragma once

#include <cstring>
#include <vector>

#include "PF_Suites.h"
#include "PF_WorldTransform.h"

// Keeps every suite it acquired until it is destroyed. A missing basic suite or suite throws 516.
class AEGP_SuiteHandler {
  public:
    explicit AEGP_SuiteHandler(const SPBasicSuite* pica) : pica_(pica) {
        if (pica_ == nullptr) {
            throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
    }
    ~AEGP_SuiteHandler() {
        for (auto it = acquired_.rbegin(); it != acquired_.rend(); ++it) {
            pica_->ReleaseSuite(it->name, it->version);
        }
    }
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    template <typename Suite>
    const Suite* Get() const {
        return static_cast<const Suite*>(
            Acquire(SuiteTraits<Suite>::name, SuiteTraits<Suite>::version));
    }

    const PF_HandleSuite1* HandleSuite1() const { return Get<PF_HandleSuite1>(); }
    const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() const {
        return Get<PF_ANSICallbacksSuite1>();
    }
    const PF_WorldTransformSuite1* WorldTransformSuite1() const {
        return Get<PF_WorldTransformSuite1>();
    }
    const AEGP_IterateSuite1* IterateSuite1() const { return Get<AEGP_IterateSuite1>(); }

  private:
    struct Entry {
        const char* name;
        int32_t version;
        const void* suite;
    };

    const void* Acquire(const char* name, int32_t version) const {
        for (const Entry& e : acquired_) {
            if (e.version == version && std::strcmp(e.name, name) == 0) {
                return e.suite;
            }
        }
        const void* suite = nullptr;
        if (pica_->AcquireSuite(name, version, &suite) != kSPNoError || suite == nullptr) {
            throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
        }
        acquired_.push_back({name, version, suite});
        return suite;
    }

    const SPBasicSuite* pica_;
    mutable std::vector<Entry> acquired_;
};

// Acquires one suite for its lifetime. When the suite is missing it tells the user through the
// out data and throws 13.
template <typename Suite>
class AEFX_SuiteScoper {
  public:
    static constexpr PF_Err kMissingSuiteErr = 13;
    static constexpr const char* kMissingSuiteMsg = "Not able to acquire AEFX Suite.";

    AEFX_SuiteScoper(const PF_InData* in_data, PF_OutData* out_data)
        : pica_(in_data != nullptr ? in_data->pica_basicP : nullptr) {
        const void* suite = nullptr;
        if (pica_ == nullptr ||
            pica_->AcquireSuite(SuiteTraits<Suite>::name, SuiteTraits<Suite>::version, &suite) !=
                kSPNoError ||
            suite == nullptr) {
            if (pica_ != nullptr && suite != nullptr) {
                pica_->ReleaseSuite(SuiteTraits<Suite>::name, SuiteTraits<Suite>::version);
            }
            if (out_data != nullptr) {
                out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
                std::strncpy(out_data->return_msg, kMissingSuiteMsg,
                             sizeof(out_data->return_msg) - 1);
                out_data->return_msg[sizeof(out_data->return_msg) - 1] = '\0';
            }
            throw PF_Err(kMissingSuiteErr);
        }
        suite_ = static_cast<const Suite*>(suite);
    }
    ~AEFX_SuiteScoper() {
        pica_->ReleaseSuite(SuiteTraits<Suite>::name, SuiteTraits<Suite>::version);
    }
    AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
    AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

    const Suite* operator->() const { return suite_; }
    const Suite* get() const { return suite_; }

  private:
    const SPBasicSuite* pica_;
    const Suite* suite_ = nullptr;
};
