// Transfers between host worlds and render targets, through a staging handle filled or emptied
// by the host's iterate suites.
#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <cstddef>
#include <string>

#include "GLError.h"
#include "base/ErrorLog.h"
#include "glrender.h"

namespace {

// The largest finite half float. A value past it would become an infinity in a half-float
// texture or staging buffer and spread through every later blur and blend.
constexpr float kHalfMax = 65504.0f;

float ClampToHalfRange(float value) {
    return std::clamp(value, -kHalfMax, kHalfMax);
}

// Float staging bound for or read from a half-float texture keeps within its range as well.
void ClampStagingToHalfRange(void* memory, const PF_EffectWorld& world) {
    // Treats the memory as floats, 3 per pixel with no row padding, so it is only called where the
    // staging holds 12-byte float pixels; a 4 x 2 world clamps 24 values.
    float* values = static_cast<float*>(memory);
    const size_t count = 3 * static_cast<size_t>(world.width) * static_cast<size_t>(world.height);
    std::transform(values, values + count, values, ClampToHalfRange);
}

// Bytes of one RGB pixel in staging, and the GL type that glTexSubImage2D and glReadPixels read or
// write it as.
struct StagingFormat {
    A_HandleSize bytes_per_pixel;
    GLenum type;
};

// Callers run RefusesBpc first, so anything but 8 here is 32: half floats take 3 x 2 bytes and
// floats 3 x 4.
StagingFormat StagingFormatFor(A_long bpc, bool half_float) {
    if (bpc == 8) {
        return {3, GL_UNSIGNED_BYTE};
    }
    return half_float ? StagingFormat{6, GL_HALF_FLOAT} : StagingFormat{12, GL_FLOAT};
}

// In 64 bits, so that a large world cannot wrap the size around to a small buffer.
A_HandleSize StagingSize(const PF_EffectWorld& world, const StagingFormat& format) {
    // For example, 1920 x 1080 float pixels take 12 x 1920 x 1080 = 24,883,200 bytes.
    return format.bytes_per_pixel * static_cast<A_HandleSize>(world.width) *
           static_cast<A_HandleSize>(world.height);
}

// Gives "width, height" for the log messages.
std::string Dims(const PF_EffectWorld& world) {
    return std::to_string(world.width) + ", " + std::to_string(world.height);
}

// The staging handle of one transfer; unlocked and disposed when the transfer leaves, also when
// a suite throws.
class StagingHandle {
  public:
    // host_new_handle may give null; made() reports that, and the destructor then calls nothing.
    StagingHandle(const PF_HandleSuite1* suite, A_HandleSize size)
        : suite_(suite), handle_(suite->host_new_handle(size)) {}
    // Unlocks before disposing, and unlocks only when Lock succeeded.
    ~StagingHandle() {
        if (handle_ != nullptr) {
            if (locked_) {
                suite_->host_unlock_handle(handle_);
            }
            suite_->host_dispose_handle(handle_);
        }
    }
    // A copy would dispose the same handle twice.
    StagingHandle(const StagingHandle&) = delete;
    StagingHandle& operator=(const StagingHandle&) = delete;

    bool made() const { return handle_ != nullptr; }
    // locked_ follows the result, so a failed lock is never unlocked.
    void* Lock() {
        void* memory = suite_->host_lock_handle(handle_);
        locked_ = memory != nullptr;
        return memory;
    }

  private:
    const PF_HandleSuite1* suite_;
    PF_Handle handle_;
    bool locked_ = false;
};

// A bit depth the transfers cannot take (16 bits included) is refused before anything is done.
bool RefusesBpc(const char* function, A_long bpc, const PF_InData* in_data) {
    if (bpc == 8 || bpc == 32) {
        return false;
    }
    // For example, bpc 16 logs "UploadToTexture() called without valid bpc: 16".
    LogError(std::string(function) + "() called without valid bpc: " + std::to_string(bpc),
             in_data);
    return true;
}

// The locked staging memory, or null after logging why there is none.
void* LockStaging(StagingHandle& staging, const char* function, const PF_EffectWorld& world,
                  const PF_InData* in_data) {
    // Logs a failed allocation and a failed lock differently; both callers turn null into
    // PF_Err_OUT_OF_MEMORY.
    if (!staging.made()) {
        LogError(std::string(function) + "(), failed to generate bufferH with dims of " +
                     Dims(world) + "\n",
                 in_data);
        return nullptr;
    }
    void* memory = staging.Lock();
    if (memory == nullptr) {
        LogError(std::string(function) + " !bufferP: 0 with dims of " + Dims(world) + "\n",
                 in_data);
    }
    return memory;
}

// Puts back what an upload changes in OpenGL, however it leaves.
struct UploadStateRestorer {
    // Resets to GL's defaults (alignment 4, row length 0, no texture), not to whatever was set
    // before.
    ~UploadStateRestorer() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
};

struct ReadbackStateRestorer {
    ~ReadbackStateRestorer() {
        // Also back to default: alignment 4 and framebuffer 0.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// The size and internal format of the bound framebuffer's first colour attachment; 0 x 0 when it
// has none that can be measured. Leaves the texture and renderbuffer bindings as they were.
void ColorAttachmentSize(GLint* width, GLint* height, GLint* format) {
    *width = 0;
    *height = 0;
    *format = 0;
    // The attachment's name is queried only when it is a texture or renderbuffer.
    GLint type = GL_NONE;
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_TEXTURE || type == GL_RENDERBUFFER) {
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    }
    // The binding that measuring replaces is saved and put back afterwards.
    GLint saved = 0;
    if (type == GL_TEXTURE) {
        // Measures the mip level actually attached, which need not be 0.
        GLint level = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, format);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    } else if (type == GL_RENDERBUFFER) {
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, height);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, format);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved));
    }
    // An attachment these queries cannot measure (a texture that is not 2-D, say) counts as none.
    if (glGetError() != GL_NO_ERROR) {
        // A zero size makes FBOtoEffectWorld refuse any non-empty world; the format is left as
        // queried.
        ClearPendingGLErrors();
        *width = 0;
        *height = 0;
    }
}

// Walks rows 0 to height with the world as both source and destination: upload functions read
// `in`, and download functions write `out`, which lands in the world. 8 bpc uses the 8-bit suite
// and 32 uses the float suite.
PF_Err IterateWorld(const AEGP_SuiteHandler& suites, PF_InData* in_data, A_long bpc,
                    TransferRefcon* refcon, PF_IteratePixel8Func fn8,
                    PF_IteratePixelFloatFunc fn_float) {
    PF_EffectWorld* world = refcon->world;
    if (bpc == 8) {
        return suites.Get<PF_Iterate8Suite1>()->iterate(in_data, 0, world->height, world, nullptr,
                                                        refcon, fn8, world);
    }
    return suites.Get<PF_iterateFloatSuite1>()->iterate(in_data, 0, world->height, world, nullptr,
                                                        refcon, fn_float, world);
}

template <typename Channel>
Channel* BufferSlot(void* refcon, A_long x, A_long y) {
    const auto* transfer = static_cast<const TransferRefcon*>(refcon);
    // Pixel (x, y) is x + y * width, in size_t so that large worlds do not overflow int. With
    // width 4, (1, 2) is pixel 9, starting at channel 27.
    const size_t pixel = static_cast<size_t>(x) +
                         static_cast<size_t>(y) * static_cast<size_t>(transfer->world->width);
    return static_cast<Channel*>(transfer->buffer) + 3 * pixel;
}

A_u_char Premultiply8(A_u_char channel, float alpha) {
    // Truncates rather than rounds: channel 200 at alpha 128 gives 200/255 x 128/255 x 255 =
    // 100.39, stored as 100.
    const float product = static_cast<float>(channel / 255.0) * alpha;
    double value = static_cast<double>(product) * 255.0;
    // Caps any float rounding above 255 before the cast.
    if (value > 255.0) {
        value = 255.0;
    }
    return static_cast<A_u_char>(value);
}

}  // namespace

PF_Err PX_FBO::UploadToTexture(PF_EffectWorld* aeBuffer, A_short bpc, bool half_float) {
    // The texture has to exist already; InitFBO creates it.
    if (m_colorBuffer.ID == 0) {
        LogError("UploadToTexture() called without valid m_colorBuffer.ID\n", m_inData);
        return PF_Err_INVALID_CALLBACK;
    }
    if (aeBuffer == nullptr) {
        LogError("UploadToTexture() called without valid aeBuffer\n", m_inData);
        return PF_Err_INVALID_CALLBACK;
    }
    if (RefusesBpc("UploadToTexture", bpc, m_inData)) {
        return PF_Err_INVALID_CALLBACK;
    }
    const AEGP_SuiteHandler suites(m_inData != nullptr ? m_inData->pica_basicP : nullptr);
    const StagingFormat format = StagingFormatFor(bpc, half_float);
    const char* const label = "UploadToTexture";
    // Clears earlier GL errors, so that the checks below see only the calls made here.
    ClearPendingGLErrors();

    glBindTexture(GL_TEXTURE_2D, m_colorBuffer.ID);
    // Declared after the bind, so every return from here on unbinds the texture and resets the
    // unpack settings.
    const UploadStateRestorer restore_state;
    if (const PF_Err err =
            GLCallError(CheckGLCall(__FILE__, __LINE__, "glBindTexture(GL_TEXTURE_2D, texture)"),
                        label, m_inData)) {
        return err;
    }
    // Sized from the world, not from the target's recorded size.
    StagingHandle staging(suites.Get<PF_HandleSuite1>(), StagingSize(*aeBuffer, format));
    // Staging rows are packed as BufferSlot writes them. A 5-pixel 8-bit row is 15 bytes, which
    // alignment 4 would read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, aeBuffer->width);
    void* memory = LockStaging(staging, "UploadToTexture", *aeBuffer, m_inData);
    if (memory == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // Re-specifies level 0 at the world's size with no data. A failure here is reported as out of
    // memory.
    glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, aeBuffer->width, aeBuffer->height, 0, GL_RGB,
                 m_imageType, nullptr);
    if (GLCallFailed(CheckGLCall(__FILE__, __LINE__,
                                 "glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, width, "
                                 "height, 0, GL_RGB, m_imageType, NULL)"),
                     label, m_inData)) {
        return PF_Err_OUT_OF_MEMORY;
    }

    TransferRefcon refcon{memory, aeBuffer};
    PF_Err err = IterateWorld(suites, m_inData, bpc, &refcon, UploadPixel8,
                              half_float ? UploadPixelHalf : UploadPixelF);
    // Per-pixel packing already clamps half floats and 8-bit values cannot overflow, so only
    // floats going into a GL_RGB16F texture need this.
    if (bpc == 32 && !half_float && m_internalFormat == GL_RGB16F) {
        ClampStagingToHalfRange(memory, *aeBuffer);
    }
    // The buffer goes up whatever the iteration gave, as far as it was filled.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, aeBuffer->width, aeBuffer->height, GL_RGB, format.type,
                    memory);
    // The upload's own result is kept apart from the iteration's.
    const PF_Err load_err = GLCallError(
        CheckGLCall(
            __FILE__, __LINE__,
            "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, type, bufferP)"),
        label, m_inData);
    // A user cancel is passed back without being logged.
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        LogError("UploadToTexture err macro code: " + std::to_string(err) + "with dims of " +
                     Dims(*aeBuffer) + "\n",
                 m_inData);
    }
    // The iteration's error comes first: a cancel returns PF_Interrupt_CANCEL even when the upload
    // failed too.
    if (err == PF_Err_NONE) {
        err = load_err;
    }
    return err;
}

PF_Err PX_FBO::FBOtoEffectWorld(PF_EffectWorld* world, A_long bpc, bool half_float) {
    // Reads back this target's own framebuffer.
    return ::FBOtoEffectWorld(m_inData, m_FBO_ID, world, bpc, half_float);
}

PF_Err FBOtoEffectWorld(PF_InData* in_data, GLuint fbo, PF_EffectWorld* world, A_long bpc,
                        bool half_float) {
    // Runs before the argument checks, so every call waits for the queued GL work, whatever it
    // returns.
    glFinish();
    if (world == nullptr) {
        LogError("FBOtoEffectWorld() called without valid world\n", in_data);
        return PF_Err_INVALID_CALLBACK;
    }
    if (RefusesBpc("FBOtoEffectWorld", bpc, in_data)) {
        return PF_Err_INVALID_CALLBACK;
    }
    const AEGP_SuiteHandler suites(in_data != nullptr ? in_data->pica_basicP : nullptr);
    const StagingFormat format = StagingFormatFor(bpc, half_float);
    const char* const label = "FBOtoEffectWorld";
    ClearPendingGLErrors();

    // Declared before the binds, so every return resets the pack alignment and framebuffer
    // binding.
    const ReadbackStateRestorer restore_state;
    // With no pack buffer bound, the last argument of glReadPixels is client memory, not an offset
    // into a buffer object.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (const PF_Err err =
            GLCallError(CheckGLCall(__FILE__, __LINE__, "glBindFramebuffer(GL_FRAMEBUFFER, fbo)"),
                        label, in_data)) {
        return err;
    }
    // Reads the attachment that ColorAttachmentSize measures.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (const PF_Err err =
            GLCallError(CheckGLCall(__FILE__, __LINE__, "glReadBuffer(GL_COLOR_ATTACHMENT0)"),
                        label, in_data)) {
        return err;
    }
    // Matches the packed staging rows, just as the upload does.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL leaves the pixels outside the framebuffer undefined: such a world gets none.
    GLint fb_width = 0;
    GLint fb_height = 0;
    GLint fb_format = 0;
    ColorAttachmentSize(&fb_width, &fb_height, &fb_format);
    // For example, a 1920 x 1080 world against a 1280 x 720 framebuffer is refused; a smaller
    // world reads the corner that starts at (0, 0).
    if (world->width > fb_width || world->height > fb_height) {
        LogError("FBOtoEffectWorld() world of " + Dims(*world) +
                     " is larger than its framebuffer of " + std::to_string(fb_width) + ", " +
                     std::to_string(fb_height) + "\n",
                 in_data);
        return PF_Err_INVALID_CALLBACK;
    }

    StagingHandle staging(suites.Get<PF_HandleSuite1>(), StagingSize(*world, format));
    void* memory = LockStaging(staging, "FBOtoEffectWorld", *world, in_data);
    if (memory == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glReadPixels(0, 0, world->width, world->height, GL_RGB, format.type, memory);
    // The driver may need memory of its own here, to convert the pixels.
    if (const PF_Err err =
            GLCallError(CheckGLCall(__FILE__, __LINE__,
                                    "glReadPixels(0, 0, width, height, GL_RGB, type, bufferP)"),
                        label, in_data)) {
        return err;
    }
    // Turns any infinity stored in the GL_RGB16F attachment into +/-65504 before the float world
    // gets it.
    if (bpc == 32 && !half_float && fb_format == GL_RGB16F) {
        ClampStagingToHalfRange(memory, *world);
    }
    TransferRefcon refcon{memory, world};
    // The read-back colour is still premultiplied, and alpha is written opaque.
    const PF_Err err = IterateWorld(suites, in_data, bpc, &refcon, DownloadPixel8,
                                    half_float ? DownloadPixelHalf : DownloadPixelF);
    // As in the upload, a cancel is not logged.
    if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) {
        LogError("FBOtoEffectWorld err macro code: " + std::to_string(err) + " with dims of " +
                     Dims(*world) + "\n",
                 in_data);
    }
    return err;
}

// PF_Pixel8 has alpha as its first field; alpha is only used to scale the colour and is not
// staged.
PF_Err UploadPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* /*out*/) {
    A_u_char* slot = BufferSlot<A_u_char>(refcon, x, y);
    const float alpha = static_cast<float>(in->alpha / 255.0);
    slot[0] = Premultiply8(in->red, alpha);
    slot[1] = Premultiply8(in->green, alpha);
    slot[2] = Premultiply8(in->blue, alpha);
    return PF_Err_NONE;
}

// There is no clamp here: values past the half range are clamped afterwards, and only for a
// GL_RGB16F texture.
PF_Err UploadPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* /*out*/) {
    float* slot = BufferSlot<float>(refcon, x, y);
    slot[0] = in->red * in->alpha;
    slot[1] = in->green * in->alpha;
    slot[2] = in->blue * in->alpha;
    return PF_Err_NONE;
}

// Clamped before packing, so an out-of-range product becomes +/-65504 instead of an infinity.
PF_Err UploadPixelHalf(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                       PF_PixelFloat* /*out*/) {
    glm::uint16* slot = BufferSlot<glm::uint16>(refcon, x, y);
    slot[0] = glm::packHalf1x16(ClampToHalfRange(in->red * in->alpha));
    slot[1] = glm::packHalf1x16(ClampToHalfRange(in->green * in->alpha));
    slot[2] = glm::packHalf1x16(ClampToHalfRange(in->blue * in->alpha));
    return PF_Err_NONE;
}

// Fields are in the order alpha, red, green, blue; alpha 255 is opaque.
PF_Err DownloadPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* /*in*/, PF_Pixel8* out) {
    const A_u_char* slot = BufferSlot<A_u_char>(refcon, x, y);
    *out = {255, slot[0], slot[1], slot[2]};
    return PF_Err_NONE;
}

PF_Err DownloadPixelF(void* refcon, A_long x, A_long y, PF_PixelFloat* /*in*/, PF_PixelFloat* out) {
    const float* slot = BufferSlot<float>(refcon, x, y);
    *out = {1.0f, slot[0], slot[1], slot[2]};
    return PF_Err_NONE;
}

// A half infinity unpacks as an infinity and is clamped to +/-65504.
PF_Err DownloadPixelHalf(void* refcon, A_long x, A_long y, PF_PixelFloat* /*in*/,
                         PF_PixelFloat* out) {
    const glm::uint16* slot = BufferSlot<glm::uint16>(refcon, x, y);
    *out = {1.0f, ClampToHalfRange(glm::unpackHalf1x16(slot[0])),
            ClampToHalfRange(glm::unpackHalf1x16(slot[1])),
            ClampToHalfRange(glm::unpackHalf1x16(slot[2]))};
    return PF_Err_NONE;
}
