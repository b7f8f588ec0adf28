// Helpers for tests that run real OpenGL on a context of their own: a fixture with a context, a
// host serving its suites and a private log folder; test programs; worlds; stand-ins for GLEW
// entry points that fail the way a driver would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gl/GLContext.h"
#include "gl/glrender.h"
#include "host/Host.h"
#include "host/HostWorlds.h"
#include "support/TestDirs.h"

namespace testing_support {

// A full-screen quad that hands the texture coordinate on, and fragment shaders over it.
inline const char* const kQuadVertexShader = R"(#version 150 core
in vec3 vertex;
in vec2 tex;
out vec2 uv;
void main() {
    uv = tex;
    gl_Position = vec4(vertex, 1.0);
})";

// Copies the texture, times `tint` when a pass sets it.
inline const char* const kCopyFragmentShader = R"(#version 150 core
uniform sampler2D videoTexture;
uniform vec3 tint;
in vec2 uv;
out vec4 color;
void main() {
    color = vec4(texture(videoTexture, uv).rgb * tint, 1.0);
})";

// Compiles and links a program; 0 when that fails, with the logs in `log`.
inline GLuint BuildProgram(const char* vertex, const char* fragment, std::string* log = nullptr) {
    const GLuint program = glCreateProgram();
    const char* sources[] = {vertex, fragment};
    const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        const GLuint shader = glCreateShader(kinds[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
        if (log != nullptr) {
            *log += text;
        }
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char text[1024] = {};
        glGetProgramInfoLog(program, sizeof(text), nullptr, text);
        if (log != nullptr) {
            *log += text;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Replaces one of GLEW's entry points for the life of the object.
template <typename Fn>
class ScopedGlewStub {
  public:
    ScopedGlewStub(Fn& slot, Fn stub) : slot_(slot), saved_(slot) { slot_ = stub; }
    ~ScopedGlewStub() { slot_ = saved_; }
    ScopedGlewStub(const ScopedGlewStub&) = delete;
    ScopedGlewStub& operator=(const ScopedGlewStub&) = delete;

  private:
    Fn& slot_;
    Fn saved_;
};

inline testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return testing::AssertionSuccess() << "\"" << part << "\" is in:\n" << text;
    }
    return testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

// Leaves GL_INVALID_ENUM pending on the current context.
inline void RaiseInvalidEnum() {
    glEnable(0xFFFF);
}

// Leaves GL_OUT_OF_MEMORY pending on the current context, as a call the driver finds no memory
// for does: a buffer larger than any driver gives, refused before anything is allocated. The
// buffer binding it uses is put back.
inline void RaiseOutOfMemory() {
    GLint bound = 0;
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &bound);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr{1} << 40, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(bound));
    glDeleteBuffers(1, &buffer);
}

inline GLint GetInteger(GLenum what) {
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// The state a transfer or pass must leave as it found it.
inline void ExpectQuietState() {
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(GetInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(GetInteger(GL_UNPACK_ROW_LENGTH), 0);
    EXPECT_EQ(GetInteger(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
}

// A context current on the test's thread, a host without a module for the suites (its in data
// reaches them) and a private log folder.
class GLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx_ = CreateGLContext(nullptr);
        ASSERT_TRUE(IsGLContextValid(ctx_));
    }
    void TearDown() override { DestroyGLContext(ctx_); }

    PF_InData* in_data() { return &host_.in_data(); }
    std::string LogText() const { return ReadFile(data_home_.LogFile()); }

    ScopedDataHome data_home_;
    host::Host host_;
    GLContext* ctx_ = nullptr;
};

}  // namespace testing_support
