/*
 * Holds the GL side of the blur: loading entry points, building the blur program, copying a source
 * level into a float texture, and drawing the blurred level. Each GL step runs inside a
 * SavedState, which records the caller's bindings and settings and puts them back on leaving, and
 * is bracketed by DrainErrors so that errors seen are only the step's own and none stays pending.
 * After each copy, clear or draw, EndScene waits for the scene on renderers that need it and holds
 * a per-thread fence. BuildPipeline makes the program, vertex array and tap texture that
 * ReleasePipeline deletes; DrawBlur builds each level's taps on first use and uploads them each
 * draw.
 */
#include "IrisGL.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "IrisBlurSDK.h"

namespace iris {

namespace {

// A full-screen triangle from the vertex index alone.
const char* const kVertexShader = R"(#version 150 core
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
})";

// Gathers the level at each tap, placed at the tap's offset times the radius in pixels, so that a
// point of light lands on every tap's position around it: the shape, upright.
const char* const kFragmentShader = R"(#version 150 core
uniform sampler2D sourceImage;
uniform sampler2D taps;
uniform int tapCount;
uniform float radius;
uniform vec2 texelSize;
out vec4 blurred;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < tapCount; ++i) {
        vec3 tap = texelFetch(taps, ivec2(i, 0), 0).xyz;
        sum += tap.z * texture(sourceImage, (gl_FragCoord.xy - tap.xy * radius) * texelSize);
    }
    blurred = sum;
})";

// Without a context some drivers answer every glGetError with an error.
constexpr int kMaxPendingErrors = 32;

// What the two GL steps change, read when made and put back when destroyed.
class SavedState {
  public:
    // Reads every piece of state CopyLevel and DrawBlur change, which is why only units 0 and 1
    // are saved.
    SavedState() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
        // The active unit is switched to read each unit's 2D binding, then set back so the
        // caller's unit stays active.
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[unit]);
        }
        glActiveTexture(static_cast<GLenum>(active_texture_));
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer_);
        for (size_t i = 0; i < kUnpackNames.size(); ++i) {
            glGetIntegerv(kUnpackNames[i], &unpack_[i]);
        }
        for (size_t i = 0; i < kCapabilities.size(); ++i) {
            // Only these five capabilities are saved, and they are the ones SetDrawState turns
            // off.
            enabled_[i] = glIsEnabled(kCapabilities[i]);
        }
        glGetBooleanv(GL_COLOR_WRITEMASK, color_mask_);
    }
    ~SavedState() {
        // Read and draw framebuffers are restored separately because BindFramebuffer binds only
        // one target at a time.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glUseProgram(static_cast<GLuint>(program_));
        glBindVertexArray(static_cast<GLuint>(vertex_array_));
        // Texture bindings come back per unit before the active unit, so the caller's active unit
        // is the one left selected.
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures_[unit]));
        }
        glActiveTexture(static_cast<GLenum>(active_texture_));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_buffer_));
        for (size_t i = 0; i < kUnpackNames.size(); ++i) {
            glPixelStorei(kUnpackNames[i], unpack_[i]);
        }
        for (size_t i = 0; i < kCapabilities.size(); ++i) {
            if (enabled_[i]) {
                glEnable(kCapabilities[i]);
            } else {
                glDisable(kCapabilities[i]);
            }
        }
        glColorMask(color_mask_[0], color_mask_[1], color_mask_[2], color_mask_[3]);
    }
    // A copy would restore the same state a second time at its own destruction.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    // The state a blur draws with; the saved one comes back at the end.
    static void SetDrawState() {
        // Blending, scissor, depth, stencil and culling are off so every destination pixel
        // receives the shader's sum as written.
        for (const GLenum capability : kCapabilities) {
            glDisable(capability);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // No unpack buffer and default unpack settings, so the tap upload reads `taps.data()` as a
        // tightly packed client pointer rather than a buffer offset.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }

  private:
    static constexpr std::array<GLenum, 5> kCapabilities = {
        GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
    static constexpr std::array<GLenum, 4> kUnpackNames = {
        GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};

    GLint draw_framebuffer_ = 0, read_framebuffer_ = 0, renderbuffer_ = 0;
    GLint viewport_[4] = {};
    GLint program_ = 0, vertex_array_ = 0, active_texture_ = GL_TEXTURE0;
    GLint textures_[2] = {};
    GLint unpack_buffer_ = 0;
    std::array<GLint, kUnpackNames.size()> unpack_{};
    std::array<GLboolean, kCapabilities.size()> enabled_{};
    GLboolean color_mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

// Whether the renderer called `renderer` needs each scene waited for: llvmpipe (and a layer
// drawing through it), and a renderer without a name.
bool WaitsForEachScene(const char* renderer) {
    // A null or empty name is treated as needing the wait, the cautious choice.
    if (renderer == nullptr || renderer[0] == '\0') {
        return true;
    }
    std::string name(renderer);
    // Case is ignored and any mention counts, so "LLVMPIPE" and a layer whose name includes
    // "llvmpipe" both match.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("llvmpipe") != std::string::npos;
}

// The last scene this thread waited for, held by a sync object made in the context that drew it:
// glFinish may return on a fence's count read without its lock while the last rasteriser still
// holds it, and the driver frees that fence at the next flush. Held until the next scene is
// complete, when every rasteriser, which finishes a scene before it starts the next, has let go.
struct HeldScene {
    NativeContext context = nullptr;
    GLsync sync = nullptr;
};
// Per thread, so threads drawing in different contexts each keep their own last fence.
thread_local HeldScene held;

// Called right after a copy, a clear or a draw.
void EndScene(const Pipeline& pipeline) {
    if (!pipeline.waits_for_scenes) {
        return;
    }
    // The wait comes first, then a fence for this scene; the previous fence is deleted only once
    // this scene is complete.
    glFinish();
    const NativeContext context = CurrentNativeContext();
    // Deleted only when it was made in the current context and still exists as a sync object.
    if (held.sync != nullptr && held.context == context && glIsSync(held.sync)) {
        glDeleteSync(held.sync);
    }
    held = {context, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)};
}

// Returns 0 with the compiler's log (cut to 511 characters) in `why` on failure, having deleted
// the shader.
GLuint CompileStage(GLenum kind, const char* text, std::string* why) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        *why = std::string("cannot compile the blur shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The size of the colour attachment of the framebuffer bound to `target`; false when it has
// none. Changes the texture or renderbuffer binding, which the caller saved.
bool AttachmentSize(GLenum target, GLint* width, GLint* height) {
    GLint type = GL_NONE;
    GLint name = 0;
    // Looks only at colour attachment 0, the attachment the copy reads and the draw writes.
    glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    if (type == GL_TEXTURE) {
        GLint level = 0;
        glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        // Unit 0's binding changes here; the caller's SavedState puts it back.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
        return true;
    }
    if (type == GL_RENDERBUFFER) {
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, height);
        return true;
    }
    // An attachment of type GL_NONE has no colour to size.
    return false;
}

// Binds `fbo` to `target` when it is a complete framebuffer whose colour holds at least
// width x height pixels; otherwise says why.
std::string BindFramebuffer(GLenum target, GLuint fbo, int width, int height) {
    char why[160];
    // Name 0, the default framebuffer, is refused, as is a name not known to the current context.
    if (fbo == 0 || glIsFramebuffer(fbo) != GL_TRUE) {
        std::snprintf(why, sizeof(why), "%u is not a framebuffer of the current context.", fbo);
        return why;
    }
    // Bound before the checks because completeness and attachment queries go through the bound
    // target; on failure the caller's SavedState undoes the binding.
    glBindFramebuffer(target, fbo);
    if (glCheckFramebufferStatus(target) != GL_FRAMEBUFFER_COMPLETE) {
        std::snprintf(why, sizeof(why), "framebuffer %u is not complete.", fbo);
        return why;
    }
    GLint have_width = 0;
    GLint have_height = 0;
    if (!AttachmentSize(target, &have_width, &have_height)) {
        std::snprintf(why, sizeof(why), "framebuffer %u has no colour.", fbo);
        return why;
    }
    // A larger framebuffer is accepted and only its lower-left width x height is used: a 1920x1080
    // attachment serves a 1280x720 level.
    if (have_width < width || have_height < height) {
        std::snprintf(why, sizeof(why), "framebuffer %u holds %dx%d pixels, not %dx%d.", fbo,
                      have_width, have_height, width, height);
        return why;
    }
    return std::string();
}

}  // namespace

std::string LoadEntryPoints() {
#if defined(_WIN32)
    // GLEW's table may be shared with the caller, whose other threads call through it: it is
    // written only when nobody has loaded it yet, and then once.
    static std::mutex load_mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(load_mutex);
    // A table the caller already loaded reports GL 3.2 and is left untouched; on failure `loaded`
    // stays false so a later call tries again.
    if (!loaded && !GLEW_VERSION_3_2) {
        const GLenum result = glewInit();
        if (result != GLEW_OK) {
            return std::string("cannot load the OpenGL entry points: ") +
                   reinterpret_cast<const char*>(glewGetErrorString(result));
        }
    }
    loaded = true;
#endif
    // Off Windows nothing is loaded here and the result is empty.
    return std::string();
}

NativeContext CurrentNativeContext() {
#if defined(_WIN32)
    return wglGetCurrentContext();
#else
    return eglGetCurrentContext();
#endif
}

bool IsCurrent(const Pipeline& pipeline) {
    // A pipeline without a recorded context is never current.
    return pipeline.context != kNoNativeContext && CurrentNativeContext() == pipeline.context;
}

bool DrainErrors() {
    bool none = true;
    // At most 32 reads, so a context that answers every query with an error cannot loop forever;
    // true only when the first read finds none. Two pending errors take three reads and give
    // false.
    for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
        none = false;
    }
    return none;
}

std::string BuildPipeline(Pipeline* p) {
    std::string why;
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kVertexShader, &why);
    // The fragment stage is compiled only when the vertex stage was; otherwise `why` already holds
    // the vertex error and deleting shader 0 is ignored by GL.
    const GLuint fragment =
        vertex != 0 ? CompileStage(GL_FRAGMENT_SHADER, kFragmentShader, &why) : 0;
    if (fragment == 0) {
        glDeleteShader(vertex);
        return why;
    }
    p->program = glCreateProgram();
    glAttachShader(p->program, vertex);
    glAttachShader(p->program, fragment);
    // Must precede linking to take effect: output "blurred" goes to colour attachment 0.
    glBindFragDataLocation(p->program, 0, "blurred");
    glLinkProgram(p->program);
    // The linked program keeps its code, so the shaders are detached and deleted at once rather
    // than kept alongside the pipeline.
    glDetachShader(p->program, vertex);
    glDetachShader(p->program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(p->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[512] = {};
        glGetProgramInfoLog(p->program, sizeof(log), nullptr, log);
        // Deletes the program made above; the vertex array and tap texture are not made yet.
        ReleasePipeline(p);
        return std::string("cannot link the blur program: ") + log;
    }
    // Uniform locations are looked up once here and reused by every draw.
    p->source_location = glGetUniformLocation(p->program, "sourceImage");
    p->taps_location = glGetUniformLocation(p->program, "taps");
    p->tap_count_location = glGetUniformLocation(p->program, "tapCount");
    p->radius_location = glGetUniformLocation(p->program, "radius");
    p->texel_size_location = glGetUniformLocation(p->program, "texelSize");
    glGenVertexArrays(1, &p->vertex_array);
    glGenTextures(1, &p->tap_texture);
    // The renderer is asked once per pipeline, so every copy and draw made with it either waits or
    // not.
    p->waits_for_scenes =
        WaitsForEachScene(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // One check after all object creation: any GL error pending here, from any of these calls,
    // releases the whole pipeline.
    if (!DrainErrors()) {
        ReleasePipeline(p);
        return "cannot make the blur's objects.";
    }
    return std::string();
}

void ReleasePipeline(Pipeline* p) {
    glDeleteTextures(1, &p->tap_texture);
    glDeleteVertexArrays(1, &p->vertex_array);
    glDeleteProgram(p->program);
    // Zeroed names make a second release delete nothing, as GL ignores name 0.
    p->tap_texture = p->vertex_array = p->program = 0;
}

std::string CopyLevel(const Pipeline& pipeline, GLuint source_fbo, int width, int height,
                      GLuint* image) {
    *image = 0;
    // Clears errors left by the caller so the single glGetError after the copy reports only the
    // copy's own.
    DrainErrors();
    std::string why;
    {
        // The inner scope destroys SavedState before the final drain, so errors raised while
        // restoring the caller's state are cleared too.
        SavedState saved;
        why = BindFramebuffer(GL_READ_FRAMEBUFFER, source_fbo, width, height);
        if (why.empty()) {
            GLuint texture = 0;
            glActiveTexture(GL_TEXTURE0);
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Linear filtering lets taps at fractional offsets blend neighbouring pixels; clamping
            // repeats the border pixel for taps that fall outside the level.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // A 32-bit float copy keeps values beyond the 0 to 1 range and deeper than 8 bits; it
            // reads width x height pixels from the read framebuffer's lower left.
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 0, 0, width, height, 0);
            const GLenum error = glGetError();
            // Waited for even when the copy failed, so the held fence always marks the latest
            // scene.
            EndScene(pipeline);
            if (error != GL_NO_ERROR) {
                glDeleteTextures(1, &texture);
                char text[80];
                std::snprintf(text, sizeof(text), "OpenGL error 0x%04X while copying the level.",
                              error);
                why = text;
            } else {
                *image = texture;
            }
        } else {
            // Turns "framebuffer 5 is not complete." into "The source framebuffer 5 is not
            // complete."
            why = "The source " + why;
        }
    }
    DrainErrors();
    return why;
}

int DrawBlur(Cache* cache, int sampling_level, float radius, GLuint destination_fbo) {
    // A level out of range is clamped rather than refused; its taps sit at index level - 1.
    const int level = std::clamp(sampling_level, kMinSamplingLevel, kMaxSamplingLevel);
    std::vector<Tap>& taps = cache->taps[static_cast<size_t>(level - 1)];
    if (taps.empty()) {
        // Taps are built on the first draw at each level and kept in the cache for later draws;
        // the shape and normalisation they come from never change after the cache is made.
        taps = ShapeTaps(cache->shape, level, cache->normalize);
    }
    // A NaN, infinite, zero or negative radius becomes 0, so every tap samples the pixel itself
    // and the image is returned scaled by the taps' total weight.
    const float pixels = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
    const Pipeline& p = *cache->pipeline;
    DrainErrors();
    int result = IRIS_BLUR_OK;
    {
        SavedState saved;
        // The destination is checked against the cached level's size, which IrisBlurGL has already
        // matched to the caller's.
        if (!BindFramebuffer(GL_DRAW_FRAMEBUFFER, destination_fbo, cache->width, cache->height)
                 .empty()) {
            result = IRIS_BLUR_BAD_FRAMEBUFFER;
        } else if (taps.empty()) {
            // A shape with no light spreads none: the blur is transparent black.
            SavedState::SetDrawState();
            const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Clears only draw buffer 0's colour, the one the draw would write, leaving depth and
            // stencil alone.
            glClearBufferfv(GL_COLOR, 0, none);
            if (glGetError() != GL_NO_ERROR) {
                result = IRIS_BLUR_GL_ERROR;
            }
            EndScene(p);
        } else {
            SavedState::SetDrawState();
            // The viewport covers exactly the cached size, so the full-screen triangle fills the
            // lower-left width x height of a larger destination.
            glViewport(0, 0, cache->width, cache->height);
            glUseProgram(p.program);
            glBindVertexArray(p.vertex_array);
            // Unit 0 holds the copied level and unit 1 the taps, matching the sampler values set
            // below.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, cache->image);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, p.tap_texture);
            // A non-mipmap minifying filter makes the one-level tap texture complete; texelFetch
            // then reads it exactly.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Uploaded on every draw as one row of RGB float texels, one per tap: the shader reads
            // x and y as the offset and z as the weight.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, static_cast<GLsizei>(taps.size()), 1, 0,
                         GL_RGB, GL_FLOAT, taps.data());
            glUniform1i(p.source_location, 0);
            glUniform1i(p.taps_location, 1);
            glUniform1i(p.tap_count_location, static_cast<GLint>(taps.size()));
            glUniform1f(p.radius_location, pixels);
            // Converts the shader's pixel positions into texture coordinates: a 1280-pixel-wide
            // level gives 1/1280.
            glUniform2f(p.texel_size_location, 1.0f / static_cast<float>(cache->width),
                        1.0f / static_cast<float>(cache->height));
            // Three vertices from the vertex index alone; no vertex buffer is bound, only the
            // empty vertex array a core context requires.
            glDrawArrays(GL_TRIANGLES, 0, 3);
            if (glGetError() != GL_NO_ERROR) {
                result = IRIS_BLUR_GL_ERROR;
            }
            EndScene(p);
        }
    }
    // Clears any error raised while restoring the caller's state, so the caller finds none
    // pending.
    DrainErrors();
    return result;
}

}  // namespace iris
