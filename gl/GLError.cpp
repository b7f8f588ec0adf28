/*
 * Turns GL error readings into small codes and reports them. FoldGLError maps one glGetError value
 * onto the GLError codes, and CheckGLCall stores that code with the place and text of the call.
 * GLCallFailed writes a failed record twice: as a numbered line on standard error (PrintGLError)
 * and as a named entry in the error log (ReportGLError). GLCallError does the same and then turns
 * the code into a host error. GLErrorToString and FramebufferStatusName only map codes to display
 * names.
 */
#include "GLError.h"

#include <cstdio>

#include "base/ErrorLog.h"

// Any value outside the six listed becomes kGLUnknownError, so folded codes stay in 0..6, the
// range GLErrorToString can name.
GLError FoldGLError(GLenum error) {
    switch (error) {
        case GL_NO_ERROR:
            return kGLNoError;
        case GL_INVALID_ENUM:
            return kGLInvalidEnum;
        case GL_INVALID_VALUE:
            return kGLInvalidValue;
        case GL_INVALID_OPERATION:
            return kGLInvalidOperation;
        case GL_OUT_OF_MEMORY:
            return kGLOutOfMemory;
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return kGLInvalidFramebufferOperation;
        default:
            return kGLUnknownError;
    }
}

void ClearPendingGLErrors() {
    // The condition itself reads and discards one error per pass, so the body is empty. The loop
    // stops at the first GL_NO_ERROR or after kMaxPendingGLErrors readings.
    for (int i = 0; i < kMaxPendingGLErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Only one pending error is read, so any others stay queued for the next check. The file and
// operation pointers are stored, not copied, so they must outlive the record.
GLErrorInfo CheckGLCall(const char* file, int32_t line, const char* operation) {
    GLErrorInfo info;
    info.code = FoldGLError(glGetError());
    info.file = file;
    info.line = line;
    info.operation = operation;
    return info;
}

// The code is printed as its folded number, for example 4 for out of memory, not as the GL enum.
void PrintGLError(const GLErrorInfo& info) {
    std::fprintf(stderr, "OpenGL Error in %s at line %d in operation %s: %u\n",
                 info.file != nullptr ? info.file : "", info.line,
                 info.operation != nullptr ? info.operation : "", info.code);
    std::fflush(stderr);
}

void ReportGLError(const std::string& label, const GLErrorInfo& info, const PF_InData* in_data) {
    std::string message = "OpenGL error occurred in " + label + ": ";
    message += info.file != nullptr ? info.file : "";
    message += " at line " + std::to_string(info.line) + " in operation ";
    message += info.operation != nullptr ? info.operation : "";
    message += ": ";
    // For example, code 2 appends "GL_INVALID_VALUE".
    message += GLErrorToString(info.code);
    message += "\n";
    LogError(message, in_data);
}

bool GLCallFailed(const GLErrorInfo& info, const std::string& label, const PF_InData* in_data) {
    if (info.code == kGLNoError) {
        return false;
    }
    PrintGLError(info);
    ReportGLError(label, info, in_data);
    return true;
}

PF_Err GLCallError(const GLErrorInfo& info, const std::string& label, const PF_InData* in_data) {
    if (!GLCallFailed(info, label, in_data)) {
        return PF_Err_NONE;
    }
    // Either failure has already been printed and logged by GLCallFailed before the host code is
    // chosen.
    return info.code == kGLOutOfMemory ? PF_Err_OUT_OF_MEMORY : PF_Err_INVALID_CALLBACK;
}

const char* GLErrorToString(uint32_t code) {
    static const char* const kNames[] = {
        "GL_NO_ERROR",          "GL_INVALID_ENUM",  "GL_INVALID_VALUE",
        "GL_INVALID_OPERATION", "GL_OUT_OF_MEMORY", "GL_INVALID_FRAMEBUFFER_OPERATION",
        "GL_UNKNOWN_ERROR",
    };
    // There are seven names, so codes 0..6 index the table directly; a raw GLenum passed by
    // mistake falls outside it and gets "UNRECOGNIZED_ERROR".
    return code < sizeof(kNames) / sizeof(kNames[0]) ? kNames[code] : "UNRECOGNIZED_ERROR";
}

const char* FramebufferStatusName(GLenum status) {
    switch (status) {
        case 0x8219:
            return "GL_FRAMEBUFFER_UNDEFINED";
        case 0x8CD6:
            return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case 0x8CD7:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case 0x8CDB:
            return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        case 0x8CDC:
            return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        case 0x8CDD:
            return "GL_FRAMEBUFFER_UNSUPPORTED";
        case 0x8D56:
            return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        case 0x8DA8:
            return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
        default:
            // Any status not listed gets an empty string, so a caller that prints the name prints
            // nothing for it.
            return "";
    }
}
