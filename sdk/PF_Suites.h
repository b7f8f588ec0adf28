// Suites that the host serves by name and version through the basic suite.
#pragma once

#include "PF_Core.h"

// Every suite type names its own name and version, so the suite utilities can acquire it.
template <typename Suite>
struct SuiteTraits;

#define PF_DECLARE_SUITE(Type, Name, Version)       \
    template <>                                     \
    struct SuiteTraits<Type> {                      \
        static constexpr const char* name = Name;   \
        static constexpr int32_t version = Version; \
    }

using A_HandleSize = A_u_longlong;

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion1 2
struct PF_HandleSuite1 {
    PF_Handle (*host_new_handle)(A_HandleSize size);
    void* (*host_lock_handle)(PF_Handle pf_handle);
    void (*host_unlock_handle)(PF_Handle pf_handle);
    void (*host_dispose_handle)(PF_Handle pf_handle);
    A_HandleSize (*host_get_handle_size)(PF_Handle pf_handle);
    PF_Err (*host_resize_handle)(A_HandleSize new_sizeL, PF_Handle* handlePH);
};
PF_DECLARE_SUITE(PF_HandleSuite1, kPFHandleSuite, kPFHandleSuiteVersion1);

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
struct PF_ANSICallbacksSuite1 {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
};
PF_DECLARE_SUITE(PF_ANSICallbacksSuite1, kPFANSISuite, kPFANSISuiteVersion1);
