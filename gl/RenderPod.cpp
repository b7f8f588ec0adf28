/*
 * Builds tagged uniform values by copying the raw bits of their components into 32-bit payload
 * words, and reads them back as signed or float components. It also builds the full-screen quad
 * pod: two new static vertex buffers in the current context, a copy of the caller's uniforms, and
 * attributes under the names quad shaders use. The caller owns the buffers in ownedVBOs and must
 * delete them.
 */
#include "RenderPod.h"

#include <cstring>

namespace {

// Copies the first `count` words; the rest stay zero from the payload's initializer. `count` must
// not exceed 16.
template <typename T>
UniformValue MakeUniform(UniformType type, const T* words, int count) {
    static_assert(sizeof(T) == sizeof(uint32_t), "payload words are 32 bits");
    UniformValue value;
    value.type = type;
    std::memcpy(value.payload, words, sizeof(T) * static_cast<size_t>(count));
    return value;
}

// Positions (x, y, z, w) and texture coordinates (s, t) of the strip's four vertices: lower
// left, lower right, upper left, upper right.
const GLfloat kQuadPositions[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
const GLfloat kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

// Leaves the new buffer bound to GL_ARRAY_BUFFER. If generation fails, 0 is returned, which
// RenderQuadPass checks for.
GLuint MakeStaticBuffer(const void* data, GLsizeiptr size) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW);
    return buffer;
}

}  // namespace

UniformValue UniformUInt(uint32_t value) {
    return MakeUniform(UNIFORM_UINT, &value, 1);
}
UniformValue UniformInt(int32_t value) {
    return MakeUniform(UNIFORM_INT, &value, 1);
}
UniformValue UniformIVec2(const glm::ivec2& value) {
    return MakeUniform(UNIFORM_IVEC2, &value[0], 2);
}
UniformValue UniformIVec3(const glm::ivec3& value) {
    return MakeUniform(UNIFORM_IVEC3, &value[0], 3);
}
UniformValue UniformIVec4(const glm::ivec4& value) {
    return MakeUniform(UNIFORM_IVEC4, &value[0], 4);
}
UniformValue UniformFloat(float value) {
    return MakeUniform(UNIFORM_FLOAT, &value, 1);
}
UniformValue UniformVec2(const glm::vec2& value) {
    return MakeUniform(UNIFORM_VEC2, &value[0], 2);
}
UniformValue UniformVec3(const glm::vec3& value) {
    return MakeUniform(UNIFORM_VEC3, &value[0], 3);
}
UniformValue UniformVec4(const glm::vec4& value) {
    return MakeUniform(UNIFORM_VEC4, &value[0], 4);
}
UniformValue UniformMat4(const glm::mat4& value) {
    // glm stores the matrix column by column, so its sixteen floats are copied in that order.
    return MakeUniform(UNIFORM_MAT4, &value[0][0], 16);
}
UniformValue UniformSampler1D(GLuint texture) {
    return MakeUniform(UNIFORM_SAMPLER1D, &texture, 1);
}
UniformValue UniformSampler2D(GLuint texture) {
    return MakeUniform(UNIFORM_SAMPLER2D, &texture, 1);
}

// memcpy reinterprets the word's bits without aliasing a uint32_t as another type; `word` must be
// below 16.
int32_t PayloadInt(const UniformValue& value, int word) {
    int32_t result = 0;
    std::memcpy(&result, &value.payload[word], sizeof(result));
    return result;
}

float PayloadFloat(const UniformValue& value, int word) {
    float result = 0;
    std::memcpy(&result, &value.payload[word], sizeof(result));
    return result;
}

// The strip draws 4 vertices starting at vertex 0; `first` keeps its default of 0.
RenderPOD InitQuadPod(GLuint program, const UniformMap& uniforms) {
    RenderPOD pod;
    pod.mode = GL_TRIANGLE_STRIP;
    pod.count = 4;
    pod.program = program;
    pod.ownedVBOs.push_back(MakeStaticBuffer(kQuadPositions, sizeof(kQuadPositions)));
    pod.ownedVBOs.push_back(MakeStaticBuffer(kQuadTexCoords, sizeof(kQuadTexCoords)));
    pod.uniforms = uniforms;
    // The positions stride is 4 floats, or 16 bytes; the texture-coordinate stride is 2 floats, or
    // 8 bytes.
    pod.attributes["vertex"] = {pod.ownedVBOs[0], 4, GL_FLOAT, 4 * sizeof(GLfloat)};
    pod.attributes["tex"] = {pod.ownedVBOs[1], 2, GL_FLOAT, 2 * sizeof(GLfloat)};
    // Both names point at the same buffer, so a shader using either one gets texture coordinates;
    // BindPodAttributes binds only the names the program declares.
    pod.attributes["texCoordIn"] = pod.attributes["tex"];
    return pod;
}
