// Render targets: a framebuffer with one RGB floating-point colour texture, the transfers between
// host worlds and those textures, and full-screen quad passes into them. Every operation runs with
// the calling render thread's own context current.
#pragma once

#include <cstdint>

#include "RenderPod.h"
#include "platform/Wgl.h"
#include "sdk/HostSDK.h"

// The path of this framework's source as the build records it; checked calls name it.
extern const char* const kGLRenderFile;

// The colour texture, filled in only once it has been created completely.
struct PX_Texture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t internalFormat = 0;
    uint32_t ID = 0;
};

// Owns its texture and framebuffer, so it moves but never copies (a copy would delete the same GL
// objects twice).
class PX_FBO {
  public:
    PX_FBO() = default;
    ~PX_FBO();
    PX_FBO(const PX_FBO&) = delete;
    PX_FBO& operator=(const PX_FBO&) = delete;
    PX_FBO(PX_FBO&& other) noexcept;
    PX_FBO& operator=(PX_FBO&& other) noexcept;

    // Creates, attaches and clears a texture of the given size, wrap mode (`edge`, for S and T)
    // and internal format (GL_RGB16F or GL_RGB32F). Fails with 515, changing nothing, when the
    // target already holds a texture or framebuffer.
    PF_Err InitFBO(PF_InData* in_data, uint32_t width, uint32_t height, GLint edge, GLint format);
    PF_Err CreateTextureRenderBuffer();
    PF_Err CreateFBO();
    PF_Err ClearFBO();
    void DeleteGenericFBO();
    GLuint GetFBO() const;
    GLuint GetTAO() const;

    // Host world -> texture: colour premultiplied by alpha, alpha dropped, world row 0 to texture
    // row 0. The texture is re-specified at the world's size; the recorded sizes stay.
    PF_Err UploadToTexture(PF_EffectWorld* aeBuffer, A_short bpc, bool half_float);
    // Framebuffer -> host world: colour as it stands, alpha opaque, framebuffer row 0 to world
    // row 0.
    PF_Err FBOtoEffectWorld(PF_EffectWorld* world, A_long bpc, bool half_float);

    // One full-screen quad with `program` into this target, at the recorded size. Empties
    // `uniforms`, whatever the result.
    PF_Err RenderQuadPass(GLuint program, UniformMap& uniforms);
    PF_Err RenderPOD2(const Viewport& viewport, const RenderPOD& pod);

    GLuint m_FBO_ID = 0;
    PX_Texture m_colorBuffer;
    PF_InData* m_inData = nullptr;
    uint32_t m_widthLu = 0;
    uint32_t m_heightLu = 0;
    GLint m_internalFormat = 0;
    GLint m_imageType = 0;
    GLint m_edgeBehaviour = 0;

  private:
    // Deletes the texture and framebuffer, logging the first failure under `label`.
    void DeleteObjects(const char* label, int32_t texture_line, int32_t framebuffer_line);
};

// The read-back from any framebuffer, logging with `in_data`.
PF_Err FBOtoEffectWorld(PF_InData* in_data, GLuint fbo, PF_EffectWorld* world, A_long bpc,
                        bool half_float);

// Connect a pod's attributes and uniforms to `program` by the names the program reports as
// active. The first records the bindings in `vertexArray` and leaves no vertex array or array
// buffer bound; the second leaves the program in use and the textures bound to their units.
void BindPodAttributes(GLuint vertexArray, GLuint program, const AttribMap& attributes);
void BindPodUniforms(GLuint program, const UniformMap& uniforms);

// The refcon of the transfers' pixel functions.
struct TransferRefcon {
    void* buffer;  // the staging memory: rows of `world->width` RGB pixels, no padding
    PF_EffectWorld* world;
};

PF_Err UploadPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err UploadPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
PF_Err UploadPixelHalf(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
PF_Err DownloadPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err DownloadPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
PF_Err DownloadPixelHalf(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
