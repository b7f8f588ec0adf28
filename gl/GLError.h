// Checked GL calls: the error state is read right after a call whose failure is reported, and a
// failure becomes a line on standard error, an entry in the error log and a host error code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Wgl.h"
#include "sdk/HostSDK.h"

// One glGetError reading folded into a small code; only 0 means success.
enum GLError : uint32_t {
    kGLNoError = 0,
    kGLInvalidEnum = 1,
    kGLInvalidValue = 2,
    kGLInvalidOperation = 3,
    kGLOutOfMemory = 4,
    kGLInvalidFramebufferOperation = 5,
    kGLUnknownError = 6,
};

// One checked call. The texts are static; the record is copied by value and owns nothing.
struct GLErrorInfo {
    uint32_t code = kGLNoError;
    const char* file = nullptr;
    int32_t line = 0;
    const char* operation = nullptr;
};

// At most this many pending errors are read in one drain: without a context some drivers answer
// every glGetError with an error.
constexpr int kMaxPendingGLErrors = 32;

GLError FoldGLError(GLenum error);

// Discards the errors pending on the current context, unreported.
void ClearPendingGLErrors();

GLErrorInfo CheckGLCall(const char* file, int32_t line, const char* operation);

// The standard-error line: the code as a number.
void PrintGLError(const GLErrorInfo& info);

// The log entry: the code by name.
void ReportGLError(const std::string& label, const GLErrorInfo& info, const PF_InData* in_data);

// For a function that stops at its first failed call: true when `info` failed, after writing the
// standard-error line and the log entry.
bool GLCallFailed(const GLErrorInfo& info, const std::string& label, const PF_InData* in_data);

// GLCallFailed as a host code: none when `info` succeeded; out of memory when the driver ran out,
// as a target that cannot be made answers; PF_Err_INVALID_CALLBACK for any other error.
PF_Err GLCallError(const GLErrorInfo& info, const std::string& label, const PF_InData* in_data);

const char* GLErrorToString(uint32_t code);
const char* FramebufferStatusName(GLenum status);
