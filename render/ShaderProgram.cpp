/*
 * Compiles the seven embedded GLSL program pairs into ShaderProgram records in the current GL
 * context, one record per program id. CompileEmbeddedShaders walks the program table and hands
 * each record that is not usable yet to LoadShaderFromSource. That function builds both stages
 * through CompileStage, links them, and on any failure reports through ReportShaderError, which
 * writes the error log and the host's message buffer, then leaves the record empty. DeleteProgram
 * gives a record's program back to GL, and a record counts as usable only with `ok` set and a
 * nonzero program.
 */
#include "ShaderProgram.h"

#include <algorithm>
#include <cstring>

#include "Shaders/EmbeddedShaders.h"
#include "base/ErrorLog.h"
#include "platform/Wgl.h"

// CompileEmbeddedShaders indexes the caller's array by each row's id, so every id must be unique
// and lie in 0..kProgramCount-1. The two pre-process programs share one fragment text and differ
// only in their vertex shader.
const ProgramSource kProgramTable[kProgramCount] = {
    {PRE_PROC_XFORM_P, "PRE_PROC_XFORM_P", kVertShader, kPreProcessShader},
    {PRE_PROC_IDENTITY_P, "PRE_PROC_IDENTITY_P", kVertIdentityShader, kPreProcessShader},
    {DOWNSAMPLE_P, "DOWNSAMPLE_P", kVertIdentityShader, kDownsampleShader},
    {UPSAMPLE_P, "UPSAMPLE_P", kVertIdentityShader, kUpsampleShader},
    {BLUR_UNIFIED_P, "BLUR_UNIFIED_P", kVertIdentityShader, kBlurUnifiedShader},
    {POST_PROC_P, "POST_PROC_P", kVertIdentityShader, kPostProcessShader},
    {IDENTITY, "IDENTITY", kVertIdentityShader, kIdentityShader},
};

namespace {

// GL writes at most this many bytes of a log, its NUL included.
constexpr GLsizei kInfoLogSize = 512;

// One stage compiled, or 0 with the compiler's log in `log`.
GLuint CompileStage(GLenum kind, const char* text, char (&log)[kInfoLogSize]) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    // A driver that answers nothing must not leave an unknown value to be taken for success.
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_FALSE) {
        return shader;
    }
    // The stage is deleted here, so a failed compile leaves nothing behind, and the 0 it returns
    // tells the caller to skip the next stage.
    glGetShaderInfoLog(shader, kInfoLogSize, nullptr, log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

bool IsUsable(const ShaderProgram& record) {
    return record.ok && record.program != 0;
}

const char* ProgramName(int32_t id) {
    for (const ProgramSource& row : kProgramTable) {
        if (row.id == id) {
            return row.name;
        }
    }
    return "UNKNOWN_P";
}

void CompileEmbeddedShaders(ShaderProgram* programs, PF_OutData* out_data) {
    for (const ProgramSource& row : kProgramTable) {
        ShaderProgram& record = programs[row.id];
        // Skipping usable records makes a repeated call retry only the programs that failed
        // before.
        if (!IsUsable(record)) {
            LoadShaderFromSource(record, row.vertex, row.fragment, out_data, row.id);
        }
    }
}

bool LoadShaderFromSource(ShaderProgram& record, const char* vertex_text, const char* fragment_text,
                          PF_OutData* out_data, int32_t id) {
    record.id = id;
    char log[kInfoLogSize] = {};
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertex_text, log);
    // The fragment stage is compiled only after the vertex stage succeeds, so `log` holds the text
    // of the first failure.
    const GLuint fragment = vertex != 0 ? CompileStage(GL_FRAGMENT_SHADER, fragment_text, log) : 0;
    bool linked = false;
    if (fragment != 0) {
        record.program = glCreateProgram();
        glAttachShader(record.program, vertex);
        glAttachShader(record.program, fragment);
        glLinkProgram(record.program);
        GLint status = GL_FALSE;
        glGetProgramiv(record.program, GL_LINK_STATUS, &status);
        linked = status != GL_FALSE;
        if (linked) {
            // Detached stages are freed as soon as they are deleted below, not when the program
            // itself is deleted.
            glDetachShader(record.program, vertex);
            glDetachShader(record.program, fragment);
        } else {
            // A link failure overwrites `log` with the link log.
            glGetProgramInfoLog(record.program, kInfoLogSize, nullptr, log);
        }
    }
    if (linked) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        record.ok = true;
        return true;
    }
    // The last byte is forced to NUL, so the std::string built from `log` always ends inside the
    // buffer, whatever the driver wrote.
    log[kInfoLogSize - 1] = '\0';
    ReportShaderError(record, log, out_data);
    // Deleting a name that was never made (0) does nothing.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(record.program);
    record.program = 0;
    record.ok = false;
    return false;
}

void ReportShaderError(const ShaderProgram& record, const std::string& message,
                       PF_OutData* out_data) {
    // For example, a failure of id 2 gives "DOWNSAMPLE_P :" followed by the log.
    const std::string text = std::string(ProgramName(record.id)) + " :" + message;
    LogError(text, nullptr);
    if (out_data != nullptr) {
        // A 300-byte text copies bytes 0..254 and puts the NUL at index 255; a 40-byte text copies
        // 40 bytes and puts the NUL at index 40.
        const size_t n = std::min(text.size(), kShaderMessageMax);
        std::memcpy(out_data->return_msg, text.data(), n);
        out_data->return_msg[n] = '\0';
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
}

void DeleteProgram(ShaderProgram& record) {
    // A record with no program is left as it is; it is not usable anyway, since IsUsable needs a
    // nonzero program.
    if (record.program == 0) {
        return;
    }
    glDeleteProgram(record.program);
    record.program = 0;
    record.ok = false;
}
