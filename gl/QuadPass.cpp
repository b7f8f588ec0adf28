// Drawing render pods into render targets, and the full-screen quad pass built on it.
#include <cstring>
#include <string>
#include <unordered_map>

#include "GLError.h"
#include "SceneWaits.h"
#include "base/ErrorLog.h"
#include "glrender.h"

namespace {

// The line the vertex-array check has always been logged with (see glrender.cpp).
constexpr int32_t kLineGenVertexArrays = 901;

// Names of 32 bytes or more arrive cut short and so never match a name of the pod.
constexpr GLsizei kNameBufferSize = 32;

// A program's active inputs by name, with their locations.
using NameTable = std::unordered_map<std::string, GLint>;

}  // namespace

// Inputs are asked of the program rather than trusted from the pod. Counts start at 0, so a
// program that cannot answer (one that failed to link) has no inputs.
void BindPodAttributes(GLuint vertexArray, GLuint program, const AttribMap& attributes) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    // Errors from this query are discarded so that they cannot reach the single error check
    // RenderPOD2 makes after its draw.
    glGetError();
    NameTable names;
    for (GLint i = 0; i < count; ++i) {
        // Zero-filled so that a failed glGetActiveAttrib leaves an empty name, which matches no
        // pod attribute.
        GLchar name[kNameBufferSize] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), kNameBufferSize, nullptr, &size, &type,
                          name);
        // Built-in inputs with the "gl_" prefix have no settable location, so they are skipped.
        if (std::strncmp(name, "gl_", 3) != 0) {
            const GLint location = glGetAttribLocation(program, name);
            // Names whose location is -1 are dropped, so only inputs that can actually be bound
            // enter the table.
            if (location != -1) {
                names[name] = location;
            }
        }
        // Each pass discards its own error, keeping stale errors away from the draw check.
        glGetError();
    }
    // The vertex array is bound first so that the pointer and enable calls below are recorded in
    // it, not in whatever array was bound before.
    glBindVertexArray(vertexArray);
    // Only names present both in the program and in the pod are bound. Pod attributes the program
    // lacks are ignored, and program inputs with no pod entry stay disabled.
    for (const auto& entry : names) {
        const auto it = attributes.find(entry.first);
        if (it == attributes.end()) {
            continue;
        }
        const VertexAttrib& attrib = it->second;
        const auto location = static_cast<GLuint>(entry.second);
        // glVertexAttribPointer captures the buffer currently bound to GL_ARRAY_BUFFER, so it must
        // be bound just before. The data is unnormalized and read from offset 0.
        glBindBuffer(GL_ARRAY_BUFFER, attrib.buffer);
        glGetError();
        glVertexAttribPointer(location, attrib.components, attrib.componentType, GL_FALSE,
                              attrib.stride, nullptr);
        glEnableVertexAttribArray(location);
        glGetError();
    }
    // The array-buffer binding is not vertex-array state, so unbinding it here leaves the recorded
    // attributes intact.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void BindPodUniforms(GLuint program, const UniformMap& uniforms) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    NameTable names;
    for (GLint i = 0; i < count; ++i) {
        GLchar name[kNameBufferSize] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), kNameBufferSize, nullptr, &size, &type,
                           name);
        // Locations of -1 are kept; GL silently ignores glUniform calls on -1. Array uniforms are
        // reported with "[0]" appended, so a pod key must use that form to match.
        names[name] = glGetUniformLocation(program, name);
    }
    // With no direct-state entry points, glUniform* sets values on the program in use, which is
    // why it is made current here.
    glUseProgram(program);
    // Each sampler gets its unit together with its texture, so the walk's order does not matter.
    GLint unit = 0;
    for (const auto& entry : names) {
        const auto it = uniforms.find(entry.first);
        if (it == uniforms.end()) {
            continue;
        }
        const GLint location = entry.second;
        const UniformValue& v = it->second;
        switch (v.type) {
            case UNIFORM_UINT:
                // Unsigned words go through unchanged. Signed and float values are reinterpreted
                // from the same bits by PayloadInt and PayloadFloat.
                glUniform1ui(location, v.payload[0]);
                break;
            case UNIFORM_INT:
                glUniform1i(location, PayloadInt(v, 0));
                break;
            case UNIFORM_IVEC2:
                glUniform2i(location, PayloadInt(v, 0), PayloadInt(v, 1));
                break;
            case UNIFORM_IVEC3:
                glUniform3i(location, PayloadInt(v, 0), PayloadInt(v, 1), PayloadInt(v, 2));
                break;
            case UNIFORM_IVEC4:
                glUniform4i(location, PayloadInt(v, 0), PayloadInt(v, 1), PayloadInt(v, 2),
                            PayloadInt(v, 3));
                break;
            case UNIFORM_FLOAT:
                glUniform1f(location, PayloadFloat(v, 0));
                break;
            case UNIFORM_VEC2:
                glUniform2f(location, PayloadFloat(v, 0), PayloadFloat(v, 1));
                break;
            case UNIFORM_VEC3:
                glUniform3f(location, PayloadFloat(v, 0), PayloadFloat(v, 1), PayloadFloat(v, 2));
                break;
            case UNIFORM_VEC4:
                glUniform4f(location, PayloadFloat(v, 0), PayloadFloat(v, 1), PayloadFloat(v, 2),
                            PayloadFloat(v, 3));
                break;
            case UNIFORM_MAT4: {
                GLfloat matrix[16];
                // All sixteen words are copied as floats in column order, which is why no
                // transpose is requested.
                std::memcpy(matrix, v.payload, sizeof(matrix));
                glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
                break;
            }
            case UNIFORM_SAMPLER1D:
            case UNIFORM_SAMPLER2D:
                // Units count up from 0 in walk order; two samplers, for example, get units 0 and
                // 1. Each sampler's texture is bound on its own unit, and the sampler uniform is
                // set to that unit's index.
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(v.type == UNIFORM_SAMPLER1D ? GL_TEXTURE_1D : GL_TEXTURE_2D,
                              v.payload[0]);
                glUniform1i(location, unit);
                ++unit;
                break;
            // Types not listed are skipped, and the table entry is left unset.
            default:
                break;
        }
        // A value whose type does not match its uniform raises an error here, which is discarded
        // rather than blamed on the draw.
        glGetError();
    }
}

PF_Err PX_FBO::RenderPOD2(const Viewport& viewport, const RenderPOD& pod) {
    // No clearing first: an error left by an earlier unchecked call shows up here.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    const GLErrorInfo gen =
        CheckGLCall(kGLRenderFile, kLineGenVertexArrays, "glGenVertexArrays(1, &vao)");
    // A zero name means generation failed, so the draw is abandoned with that record. An error
    // with a nonzero name is only printed, and the draw goes on.
    if (vao == 0) {
        return GLCallError(gen, "RenderPOD2", m_inData);
    }
    if (gen.code != kGLNoError) {
        PrintGLError(gen);
    }
    // Attributes are bound before uniforms, and BindPodUniforms leaves the pod's program in use.
    BindPodAttributes(vao, pod.program, pod.attributes);
    BindPodUniforms(pod.program, pod.uniforms);
    // Culling and primitive restart are enabled only for nonzero pod fields. The teardown below
    // applies the same tests, so neither state outlives the draw.
    if (pod.cullFace != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(pod.cullFace);
    }
    if (pod.restartIndex != 0) {
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(pod.restartIndex);
    }
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // The viewport is set before binding m_FBO_ID, and both stay in effect until the draw is done.
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID);
    glUseProgram(pod.program);
    glBindVertexArray(vao);
    // With transform feedback, rasterizer discard keeps fragments from reaching the framebuffer.
    // Output goes to binding point 0 of the feedback buffer.
    if (pod.feedbackBuffer != 0) {
        glEnable(GL_RASTERIZER_DISCARD);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, pod.feedbackBuffer);
        glBeginTransformFeedback(pod.feedbackPrimitive);
    }
    if (pod.indexBuffer != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pod.indexBuffer);
        // Indexed draws read 32-bit unsigned indices from offset 0, and pod.first is ignored on
        // this path.
        glDrawElementsInstanced(pod.mode, pod.count, GL_UNSIGNED_INT, nullptr, pod.instanceCount);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glDrawArraysInstanced(pod.mode, pod.first, pod.count, pod.instanceCount);
    }
    // Whatever went wrong since the bindings (a program that cannot be used, a framebuffer that
    // cannot be bound) means the draw did not happen as asked.
    const GLErrorInfo draw =
        CheckGLCall(__FILE__, __LINE__,
                    pod.indexBuffer != 0 ? "glDrawElementsInstanced(mode, count, "
                                           "GL_UNSIGNED_INT, 0, instanceCount)"
                                         : "glDrawArraysInstanced(mode, first, count, "
                                           "instanceCount)");
    // Called after the error reading, so any waiting EndScene does (glFinish, a fence) is kept out
    // of the draw's result.
    EndScene();
    if (pod.feedbackBuffer != 0) {
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    if (pod.restartIndex != 0) {
        glDisable(GL_PRIMITIVE_RESTART);
    }
    if (pod.cullFace != 0) {
        glDisable(GL_CULL_FACE);
    }
    // Everything bound for the draw is unbound, and the temporary vertex array is deleted on each
    // call, whether or not the draw failed.
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteVertexArrays(1, &vao);
    // The result comes from the reading taken right after the draw; the teardown above runs
    // regardless.
    return GLCallError(draw, "RenderPOD2", m_inData);
}

PF_Err PX_FBO::RenderQuadPass(GLuint program, UniformMap& uniforms) {
    RenderPOD pod = InitQuadPod(program, uniforms);
    // The viewport covers the whole color buffer; a 1920 x 1080 buffer, for example, gives (0, 0,
    // 1920, 1080).
    const Viewport viewport{0, 0, static_cast<int32_t>(m_colorBuffer.width),
                            static_cast<int32_t>(m_colorBuffer.height)};
    PF_Err err = PF_Err_NONE;
    // InitQuadPod always pushes two buffers, and a zero name means glGenBuffers failed. Both cases
    // are logged and returned as out of memory without drawing.
    if (pod.ownedVBOs.size() != 2) {
        LogError("quadPod.ownedVBOs.size() != 2", m_inData);
        err = PF_Err_OUT_OF_MEMORY;
    } else if (pod.ownedVBOs[0] == 0 || pod.ownedVBOs[1] == 0) {
        LogError("quadPod.ownedVBOs invalid ID", m_inData);
        err = PF_Err_OUT_OF_MEMORY;
    } else {
        err = RenderPOD2(viewport, pod);
    }
    // Runs on every path. A zero name among them is ignored by glDeleteBuffers.
    glDeleteBuffers(static_cast<GLsizei>(pod.ownedVBOs.size()), pod.ownedVBOs.data());
    // The caller's map is emptied after every pass, failed or not; the pod drew from its own copy.
    uniforms.clear();
    return err;
}
