// Render pods: what one draw needs (primitive range, program, uniform values and vertex attributes
// by their GLSL names, optional features) and the tagged uniform values the passes fill.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/Wgl.h"

enum UniformType : int32_t {
    UNIFORM_UINT = 0,
    UNIFORM_INT = 1,
    UNIFORM_IVEC2 = 2,
    UNIFORM_IVEC3 = 3,
    UNIFORM_IVEC4 = 4,
    UNIFORM_FLOAT = 5,
    UNIFORM_VEC2 = 6,
    UNIFORM_VEC3 = 7,
    UNIFORM_VEC4 = 8,
    UNIFORM_MAT4 = 9,
    UNIFORM_SAMPLER1D = 10,
    UNIFORM_SAMPLER2D = 11,
};

// A uniform value: its type and sixteen 32-bit words (room for one 4 x 4 float matrix), of which
// the type's leading words carry the value; the others are zero.
struct UniformValue {
    UniformType type = UNIFORM_INT;
    uint32_t payload[16] = {};
};

UniformValue UniformUInt(uint32_t value);
UniformValue UniformInt(int32_t value);
UniformValue UniformIVec2(const glm::ivec2& value);
UniformValue UniformIVec3(const glm::ivec3& value);
UniformValue UniformIVec4(const glm::ivec4& value);
UniformValue UniformFloat(float value);
UniformValue UniformVec2(const glm::vec2& value);
UniformValue UniformVec3(const glm::vec3& value);
UniformValue UniformVec4(const glm::vec4& value);
UniformValue UniformMat4(const glm::mat4& value);  // column by column, as glm stores it
UniformValue UniformSampler1D(GLuint texture);
UniformValue UniformSampler2D(GLuint texture);

// The payload's words read as the type's signed, unsigned or float components.
int32_t PayloadInt(const UniformValue& value, int word);
float PayloadFloat(const UniformValue& value, int word);

struct VertexAttrib {
    GLuint buffer = 0;  // read from byte offset 0
    GLint components = 0;
    GLenum componentType = GL_FLOAT;
    GLsizei stride = 0;
};

using UniformMap = std::unordered_map<std::string, UniformValue>;
using AttribMap = std::unordered_map<std::string, VertexAttrib>;

struct Viewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The pod owns its maps and its array, not the GL objects they name: whoever fills `ownedVBOs`
// deletes those buffers before the pod goes.
struct RenderPOD {
    GLenum mode = 0;
    GLint first = 0;
    GLsizei count = 0;
    GLuint indexBuffer = 0;     // 0: unindexed draw
    GLuint feedbackBuffer = 0;  // 0: no transform feedback
    GLsizei instanceCount = 1;
    GLenum feedbackPrimitive = 0;
    GLuint restartIndex = 0;  // 0: no primitive restart
    GLenum cullFace = 0;      // 0: no culling
    GLuint program = 0;
    UniformMap uniforms;
    AttribMap attributes;
    std::vector<GLuint> ownedVBOs;
};

// The full-screen quad for `program`: two new vertex buffers (positions, then texture
// coordinates with (0, 0) at the lower left) drawn as a four-vertex triangle strip, with a copy of
// `uniforms`.
RenderPOD InitQuadPod(GLuint program, const UniformMap& uniforms);
