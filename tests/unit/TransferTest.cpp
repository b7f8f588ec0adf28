/*
 * Tests the two transfers between a host effect world and a PX_FBO's colour texture.
 * UploadToTexture fills the texture with RGB premultiplied by alpha. FBOtoEffectWorld, as a member
 * or as a free function taking any framebuffer name, writes an opaque world. The tests cover
 * rounding, row order, resizing, refused calls, staging-memory and GL failures, cancel, a missing
 * suite and half-float range. Faults go through the GLTest fixture's host_ before a transfer and
 * are cleared after it. Each transfer must leave the GL state quiet, no host handles open, and the
 * expected log text.
 */
#include <gtest/gtest.h>

#include <glm/gtc/packing.hpp>

#include <functional>
#include <string>
#include <vector>

#include "host/HostSuites.h"
#include "support/GLCallFaults.h"
#include "support/GLTestSupport.h"

namespace {

using host::PixelAt;
using host::ScopedWorld;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::Contains;
using testing_support::ExpectQuietState;
using testing_support::GLTest;

// Bit depths passed as bpc; any other depth, such as 16, is refused with PF_Err_INVALID_CALLBACK.
constexpr A_short kBpc8 = 8;
constexpr A_short kBpc32 = 32;

// The texture's level 0, as `type` components of RGB rows packed without padding.
template <typename T>
std::vector<T> TextureContents(const PX_FBO& target, GLenum type) {
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, target.m_colorBuffer.ID);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Three components per pixel, because the texture is read as GL_RGB with the alpha dropped.
    std::vector<T> contents(static_cast<size_t>(3 * width * height));
    // Rows are packed without padding. Under the default alignment of 4, a 3-pixel-wide byte row
    // of 9 bytes would be padded to 12 and overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, type, contents.data());
    // Puts back GL's default pack alignment and then unbinds, so ExpectQuietState sees the state
    // as the fixture left it.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return contents;
}

// Width and height of level 0 of any texture, leaving GL_TEXTURE_2D unbound afterwards.
std::pair<GLint, GLint> TextureSize(GLuint texture) {
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    return {width, height};
}

// Checks every colour and alpha pair, 65536 in all, on a 1x1 world. In is {alpha a, red c, green
// 0, blue 255}, so buffer[0] is red premultiplied with the remainder dropped. For example, 128 x
// 128 / 255 = 64.25 gives 64, and blue gives 255 * a / 255 = a.
TEST(UploadPixel8, PremultipliesToTheQuotientRoundedDown) {
    ScopedWorld world(1, 1, PF_PixelFormat_ARGB32);
    A_u_char buffer[3] = {};
    TransferRefcon refcon{buffer, world.get()};
    for (int c = 0; c < 256; ++c) {
        for (int a = 0; a < 256; ++a) {
            PF_Pixel8 in = {static_cast<A_u_char>(a), static_cast<A_u_char>(c), 0, 255};
            UploadPixel8(&refcon, 0, 0, &in, &in);
            ASSERT_EQ(buffer[0], c * a / 255) << c << " x " << a;
            ASSERT_EQ(buffer[2], a);
        }
    }
}

// The top row holds three different alphas and the bottom row is opaque with blue rising per
// column. This shows that texture row 0 is world row 0, with no flip.
TEST_F(GLTest, UploadPremultipliesDropsAlphaAndKeepsRowOrder) {
    ScopedWorld world8(3, 2, PF_PixelFormat_ARGB32);
    *PixelAt<PF_Pixel8>(*world8, 0, 0) = {100, 200, 255, 0};
    *PixelAt<PF_Pixel8>(*world8, 1, 0) = {0, 255, 255, 255};
    *PixelAt<PF_Pixel8>(*world8, 2, 0) = {255, 1, 2, 3};
    for (A_long x = 0; x < 3; ++x) {
        *PixelAt<PF_Pixel8>(*world8, x, 1) = {255, 10, 20, static_cast<A_u_char>(30 + x)};
    }
    // Worked example: (alpha 100, red 200, green 255, blue 0) gives 200*100/255 = 78 and
    // 255*100/255 = 100. Alpha 0 gives all zeros, and alpha 255 keeps 1, 2, 3.
    const std::vector<A_u_char> expected8 = {78, 100, 0,  0,  0,  0,  1,  2,  3,
                                             10, 20,  30, 10, 20, 31, 10, 20, 32};
    // An 8-bit world ignores the half-float switch.
    for (bool half : {false, true}) {
        PX_FBO target;
        // The target is a float texture even for 8-bit worlds; the bytes are read back through
        // GL_UNSIGNED_BYTE, which gives the same normalised values.
        ASSERT_EQ(target.InitFBO(in_data(), 3, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
        EXPECT_EQ(target.UploadToTexture(world8.get(), kBpc8, half), PF_Err_NONE);
        EXPECT_EQ(TextureContents<A_u_char>(target, GL_UNSIGNED_BYTE), expected8);
        ExpectQuietState();
    }
    // The premultiplication happens on the way into the texture; the world's own red stays 200.
    EXPECT_EQ(PixelAt<PF_Pixel8>(*world8, 0, 0)->red, 200);  // the world keeps its pixels

    // Float pixels are multiplied as they stand, without clamping.
    ScopedWorld world32(2, 1, PF_PixelFormat_ARGB128);
    *PixelAt<PF_PixelFloat>(*world32, 0, 0) = {0.5f, 4.0f, -1.0f, 0.25f};
    *PixelAt<PF_PixelFloat>(*world32, 1, 0) = {0.0f, 7.0f, 7.0f, 7.0f};
    // (alpha 0.5, red 4, green -1, blue 0.25) gives 2, -0.5 and 0.125, none of them clamped to
    // 0..1. Alpha 0 zeroes the second pixel. All three values are exact in half float, so the same
    // expectation holds for the RGB16F target.
    const std::vector<float> expected32 = {2.0f, -0.5f, 0.125f, 0, 0, 0};
    for (bool half : {false, true}) {
        PX_FBO target;
        ASSERT_EQ(target.InitFBO(in_data(), 2, 1, GL_CLAMP_TO_BORDER, half ? GL_RGB16F : GL_RGB32F),
                  PF_Err_NONE);
        EXPECT_EQ(target.UploadToTexture(world32.get(), kBpc32, half), PF_Err_NONE);
        EXPECT_EQ(TextureContents<float>(target, GL_FLOAT), expected32) << half;
        ExpectQuietState();
    }
    // A successful upload writes nothing to the log.
    EXPECT_EQ(LogText(), "");
}

TEST_F(GLTest, ReadBackIsOpaqueKeepsRowOrderAndStaysInsideRows) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 3, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    const float rows[] = {0.2f, 0.4f, 0.6f, 0.2f, 0.4f, 0.6f, 0.2f, 0.4f, 0.6f,
                          1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f};
    // The texture is filled directly: the first row is (0.2, 0.4, 0.6) three times and the second
    // is (1, 0, 0.5).
    glBindTexture(GL_TEXTURE_2D, target.GetTAO());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGB, GL_FLOAT, rows);
    glBindTexture(GL_TEXTURE_2D, 0);

    ScopedWorld world8(3, 2, PF_PixelFormat_ARGB32, false);
    EXPECT_EQ(target.FBOtoEffectWorld(world8.get(), kBpc8, true), PF_Err_NONE);
    ExpectQuietState();
    // Reading back rounds to the nearest byte and forces alpha to 255. 0.2, 0.4 and 0.6 give 51,
    // 102 and 153, and 0.5 * 255 = 127.5 gives 128, unlike the upload, which drops the remainder.
    const PF_Pixel8 top = *PixelAt<PF_Pixel8>(*world8, 2, 0);
    const PF_Pixel8 bottom = *PixelAt<PF_Pixel8>(*world8, 0, 1);
    EXPECT_EQ((std::vector<int>{top.alpha, top.red, top.green, top.blue}),
              (std::vector<int>{255, 51, 102, 153}));
    EXPECT_EQ((std::vector<int>{bottom.alpha, bottom.red, bottom.green, bottom.blue}),
              (std::vector<int>{255, 255, 0, 128}));

    for (bool half : {false, true}) {
        ScopedWorld world32(3, 2, PF_PixelFormat_ARGB128, false);
        // The free form reads any framebuffer by name.
        EXPECT_EQ(FBOtoEffectWorld(in_data(), target.GetFBO(), world32.get(), kBpc32, half),
                  PF_Err_NONE);
        const PF_PixelFloat p = *PixelAt<PF_PixelFloat>(*world32, 1, 0);
        // Half staging rounds 0.4 to the nearest half float, so the expectation goes through the
        // same pack and unpack.
        const float green = half ? glm::unpackHalf1x16(glm::packHalf1x16(0.4f)) : 0.4f;
        EXPECT_EQ(p.alpha, 1.0f);
        EXPECT_EQ(p.green, green);
        EXPECT_EQ(PixelAt<PF_PixelFloat>(*world32, 1, 1)->red, 1.0f);
    }
    // The staging memory of each read-back has been released.
    EXPECT_EQ(host_.live_handles(), 0);
    EXPECT_EQ(LogText(), "");
}

TEST_F(GLTest, UploadPassAndReadBackKeepTheImageForAnyWidth) {
    std::string log;
    const GLuint program = testing_support::BuildProgram(
        testing_support::kQuadVertexShader, testing_support::kCopyFragmentShader, &log);
    ASSERT_NE(program, 0u) << log;
    // Widths 1 and 5 give 8-bit RGB rows of 3 and 15 bytes, which four-byte alignment would pad;
    // width 8 gives 24 bytes.
    const std::pair<A_long, A_long> sizes[] = {{1, 4}, {5, 3}, {8, 8}};
    for (const auto& [width, height] : sizes) {
        ScopedWorld source(width, height, PF_PixelFormat_ARGB32);
        // Alpha falls and blue rises with x, while red and green change with y, so a swapped or
        // shifted row or column would show up in the checks.
        for (A_long y = 0; y < height; ++y) {
            for (A_long x = 0; x < width; ++x) {
                *PixelAt<PF_Pixel8>(*source, x, y) = {
                    static_cast<A_u_char>(255 - 9 * x), static_cast<A_u_char>(30 * y + x),
                    static_cast<A_u_char>(200 - 7 * y), static_cast<A_u_char>(17 * x)};
            }
        }
        PX_FBO uploaded;
        PX_FBO result;
        ASSERT_EQ(uploaded.InitFBO(in_data(), width, height, GL_CLAMP_TO_BORDER, GL_RGB32F), 0);
        ASSERT_EQ(result.InitFBO(in_data(), width, height, GL_CLAMP_TO_BORDER, GL_RGB32F), 0);
        ASSERT_EQ(uploaded.UploadToTexture(source.get(), kBpc8, false), PF_Err_NONE);
        UniformMap uniforms;
        uniforms["videoTexture"] = UniformSampler2D(uploaded.GetTAO());
        // With a tint of one the quad pass must return the uploaded values unchanged, as the
        // checks below expect.
        uniforms["tint"] = UniformVec3(glm::vec3(1.0f));
        ASSERT_EQ(result.RenderQuadPass(program, uniforms), PF_Err_NONE);
        ScopedWorld output(width, height, PF_PixelFormat_ARGB32, false);
        ASSERT_EQ(result.FBOtoEffectWorld(output.get(), kBpc8, false), PF_Err_NONE);
        for (A_long y = 0; y < height; ++y) {
            for (A_long x = 0; x < width; ++x) {
                const PF_Pixel8 in = *PixelAt<PF_Pixel8>(*source, x, y);
                const PF_Pixel8 out = *PixelAt<PF_Pixel8>(*output, x, y);
                ASSERT_EQ(out.alpha, 255);
                // The uploaded bytes are exact multiples of 1/255, so reading back gives exactly
                // the premultiplied byte with its remainder dropped.
                ASSERT_EQ(out.red, in.red * in.alpha / 255) << width << "x" << height;
                ASSERT_EQ(out.green, in.green * in.alpha / 255) << x << "," << y;
                ASSERT_EQ(out.blue, in.blue * in.alpha / 255) << x << "," << y;
            }
        }
    }
    glDeleteProgram(program);
}

TEST_F(GLTest, UploadResizesTheTextureButNotTheTarget) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB16F), PF_Err_NONE);
    ScopedWorld world(8, 6, PF_PixelFormat_ARGB32);
    // An 8x6 world uploaded into a 4x4 target reallocates the texture to 8x6. The width and height
    // the FBO records stay 4x4.
    ASSERT_EQ(target.UploadToTexture(world.get(), kBpc8, false), PF_Err_NONE);
    EXPECT_EQ(TextureSize(target.GetTAO()), std::make_pair(8, 6));
    EXPECT_EQ(target.m_colorBuffer.width, 4u);
    EXPECT_EQ(target.m_heightLu, 4u);
}

TEST_F(GLTest, RefusedTransfersTouchNeitherWorldNorTexture) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    // Never initialised, so it has no colour buffer; m_inData is set so that its refusal can still
    // be logged.
    PX_FBO empty;
    empty.m_inData = in_data();
    ScopedWorld world(4, 4, PF_PixelFormat_ARGB32);
    ScopedWorld large(5, 4, PF_PixelFormat_ARGB32);
    struct Case {
        std::function<PF_Err()> transfer;
        std::string logged;
    };
    // Each call is refused before it does any work. Messages without a trailing line break are
    // matched as prefixes of the logged line.
    const Case cases[] = {
        {[&] { return empty.UploadToTexture(world.get(), kBpc8, false); },
         "UploadToTexture() called without valid m_colorBuffer.ID\r\n"},
        {[&] { return target.UploadToTexture(nullptr, kBpc8, false); },
         "UploadToTexture() called without valid aeBuffer\r\n"},
        {[&] { return target.UploadToTexture(world.get(), 16, false); },
         "UploadToTexture() called without valid bpc: 16"},
        {[&] { return target.FBOtoEffectWorld(world.get(), 16, false); },
         "FBOtoEffectWorld() called without valid bpc: 16"},
        {[&] { return target.FBOtoEffectWorld(nullptr, kBpc8, false); },
         "FBOtoEffectWorld() called without valid world\r\n"},
        {[&] { return target.FBOtoEffectWorld(large.get(), kBpc8, false); },
         "FBOtoEffectWorld() world of 5, 4 is larger than its framebuffer of 4, 4\r\n"},
        // The window's own framebuffer has no colour attachment to read. The file is named
        // relative to the project.
        {[&] { return FBOtoEffectWorld(in_data(), 0, world.get(), kBpc8, false); },
         "OpenGL error occurred in FBOtoEffectWorld: gl/Transfers.cpp at line "},
    };
    for (const Case& c : cases) {
        // The GL error case also prints to stderr; capturing it keeps that out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.transfer(), PF_Err_INVALID_CALLBACK) << c.logged;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Contains(LogText(), c.logged));
        ExpectQuietState();
        // Both worlds still hold alpha 0, which a read-back would have replaced with 255.
        EXPECT_EQ(PixelAt<PF_Pixel8>(*world, 0, 0)->alpha, 0);
        EXPECT_EQ(PixelAt<PF_Pixel8>(*large, 0, 0)->alpha, 0);
        // No refused upload reallocated the texture.
        EXPECT_EQ(TextureSize(target.GetTAO()), std::make_pair(4, 4));
    }
    EXPECT_EQ(host_.live_handles(), 0);
}

TEST_F(GLTest, StagingMemoryFailuresReturnOutOfMemory) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    ScopedWorld world(4, 4, PF_PixelFormat_ARGB32);
    // The upload uses a 6x5 world, so its message names those dimensions. The unchanged 4x4
    // texture then shows that the failure came before any resize.
    ScopedWorld bigger(6, 5, PF_PixelFormat_ARGB32);
    struct Case {
        const char* callback;
        std::string upload_text;
        std::string readback_text;
    };
    const Case cases[] = {
        {"host_new_handle", "UploadToTexture(), failed to generate bufferH with dims of 6, 5\r\n",
         "FBOtoEffectWorld(), failed to generate bufferH with dims of 4, 4\r\n"},
        {"host_lock_handle", "UploadToTexture !bufferP: 0 with dims of 6, 5\r\n",
         "FBOtoEffectWorld !bufferP: 0 with dims of 4, 4\r\n"},
    };
    for (const Case& c : cases) {
        // Makes the named host callback return PF_Err_OUT_OF_MEMORY until the map is cleared.
        host_.faults().failing_callbacks[c.callback] = PF_Err_OUT_OF_MEMORY;
        EXPECT_EQ(target.UploadToTexture(bigger.get(), kBpc8, false), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(TextureSize(target.GetTAO()), std::make_pair(4, 4));
        EXPECT_EQ(target.FBOtoEffectWorld(world.get(), kBpc8, false), PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(PixelAt<PF_Pixel8>(*world, 0, 0)->alpha, 0);
        host_.faults().failing_callbacks.clear();
        // Each message here already ends in a line break, and the log shows it followed by a
        // second one.
        EXPECT_TRUE(Contains(LogText(), c.upload_text + "\r\n"));
        EXPECT_TRUE(Contains(LogText(), c.readback_text + "\r\n"));
        ExpectQuietState();
        // Even when locking fails, the handle that was made is disposed of.
        EXPECT_EQ(host_.live_handles(), 0);
    }
}

// The host's suites, but the iteration and the lock of a handle leave this GL error pending when
// they return: the transfer's next checked call (the upload's glTexSubImage2D after the
// iteration, the read-back's glReadPixels after the staging is locked) fails with it, as if the
// driver had answered it there.
void (*raise_after_suite)() = nullptr;

// Runs the host's real 8-bit iteration, then leaves the pending error, and returns the iteration's
// own result.
PF_Err IterateThenRaise(PF_InData* in_data, A_long progress_base, A_long progress_final,
                        PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                        PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst) {
    const PF_Err err = host::Iterate8Suite().iterate(in_data, progress_base, progress_final, src,
                                                     area, refcon, pix_fn, dst);
    raise_after_suite();
    return err;
}

// Locks through the host's real handle suite, then leaves the pending error.
void* LockThenRaise(PF_Handle handle) {
    void* memory = host::HandleSuite().host_lock_handle(handle);
    raise_after_suite();
    return memory;
}

// A transfer's call that the driver finds no memory for is out of memory, as a target that
// cannot be made is; any other error is a call that failed. The lines keep naming the call and
// its error.
TEST_F(GLTest, TransferCallsAnswerOutOfMemoryOnlyForTheDriversMemory) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    ScopedWorld world(4, 4, PF_PixelFormat_ARGB32);
    // A copy of the host's suite with only the iteration swapped for IterateThenRaise; it is
    // installed only while after_suite runs a transfer.
    PF_Iterate8Suite1 iterate = host::Iterate8Suite();
    iterate.iterate = IterateThenRaise;
    PF_HandleSuite1 handles = host::HandleSuite();
    handles.host_lock_handle = LockThenRaise;
    const auto upload = [&] { return target.UploadToTexture(world.get(), kBpc8, false); };
    const auto read_back = [&] { return target.FBOtoEffectWorld(world.get(), kBpc8, false); };
    // The transfer, `raise` after the named core entry point returns.
    const auto after_call = [](const char* entry, std::function<PF_Err()> transfer) {
        return [entry, transfer](void (*raise)()) {
            const testing_support::ScopedRaiseAfterGLCall after(entry, raise);
            return transfer();
        };
    };
    // The transfer with the host's suite replaced by one that calls `raise` as it returns.
    const auto after_suite = [this](const char* suite, int32_t version, const void* raising,
                                    const void* plain, std::function<PF_Err()> transfer) {
        return [this, suite, version, raising, plain, transfer](void (*raise)()) {
            // Set before the raising suite is installed, because that suite calls it.
            raise_after_suite = raise;
            host_.AddSuite(suite, version, raising);
            const PF_Err err = transfer();
            // Puts back the host's own suite so the later cases run against it.
            host_.AddSuite(suite, version, plain);
            return err;
        };
    };
    struct Transfer {
        std::function<PF_Err(void (*raise)())> run;  // the transfer, `raise` after the call
        const char* label;
        const char* operation;
    };
    // Five points, each with its own failing GL call. The upload fails at its texture bind and at
    // its glTexSubImage2D after the iteration. The read-back fails at its framebuffer bind, at
    // glReadBuffer, and at glReadPixels after the lock.
    const Transfer transfers[] = {
        {after_call("glBindTexture", upload), "UploadToTexture",
         "glBindTexture(GL_TEXTURE_2D, texture)"},
        {after_suite(kPFIterate8Suite, kPFIterate8SuiteVersion1, &iterate, &host::Iterate8Suite(),
                     upload),
         "UploadToTexture",
         "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, type, bufferP)"},
        {[&](void (*raise)()) {
             // The raise follows only the bind of this target's own framebuffer.
             const testing_support::ScopedRaiseAfterFramebufferBind after(target.GetFBO(), raise);
             return read_back();
         },
         "FBOtoEffectWorld", "glBindFramebuffer(GL_FRAMEBUFFER, fbo)"},
        {after_call("glReadBuffer", read_back), "FBOtoEffectWorld",
         "glReadBuffer(GL_COLOR_ATTACHMENT0)"},
        {after_suite(kPFHandleSuite, kPFHandleSuiteVersion1, &handles, &host::HandleSuite(),
                     read_back),
         "FBOtoEffectWorld", "glReadPixels(0, 0, width, height, GL_RGB, type, bufferP)"},
    };
    struct Error {
        void (*raise)();
        PF_Err code;
        const char* number;
        const char* name;
    };
    // Only the driver's out-of-memory error becomes PF_Err_OUT_OF_MEMORY; any other error becomes
    // PF_Err_INVALID_CALLBACK.
    const Error errors[] = {
        {testing_support::RaiseOutOfMemory, PF_Err_OUT_OF_MEMORY, "4", "GL_OUT_OF_MEMORY"},
        {testing_support::RaiseInvalidEnum, PF_Err_INVALID_CALLBACK, "1", "GL_INVALID_ENUM"},
    };
    // Ten runs in all: each error at each of the five points.
    for (const Error& e : errors) {
        for (const Transfer& t : transfers) {
            SCOPED_TRACE(std::string(t.operation) + ", " + e.name);
            CaptureStderr();
            EXPECT_EQ(t.run(e.raise), e.code);
            const std::string printed = GetCapturedStderr();
            const std::string operation = std::string(" in operation ") + t.operation + ": ";
            // The stderr line ends in the error's number, while the log line ends in its name
            // followed by a line break.
            EXPECT_TRUE(Contains(printed, operation + e.number + "\n"));
            EXPECT_TRUE(Contains(LogText(), std::string("OpenGL error occurred in ") + t.label +
                                                ": gl/Transfers.cpp at line "));
            EXPECT_TRUE(Contains(LogText(), operation + e.name + "\r\n"));
            // The transfer has consumed the error it met, so no error is left pending for later
            // code.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            ExpectQuietState();
            EXPECT_EQ(host_.live_handles(), 0);
        }
    }
}

TEST_F(GLTest, CancelIsQuietAndUploadStillLoadsTheTexture) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    ScopedWorld world(6, 5, PF_PixelFormat_ARGB32);
    ScopedWorld small(4, 4, PF_PixelFormat_ARGB32);
    // With abort_after at zero, both transfers answer PF_Interrupt_CANCEL, as the checks show.
    host_.faults().abort_after = 0;
    EXPECT_EQ(target.UploadToTexture(world.get(), kBpc8, false), PF_Interrupt_CANCEL);
    // The upload had already resized the texture to the world's 6x5 before the cancel was seen.
    EXPECT_EQ(TextureSize(target.GetTAO()), std::make_pair(6, 5));
    EXPECT_EQ(target.FBOtoEffectWorld(small.get(), kBpc8, false), PF_Interrupt_CANCEL);
    EXPECT_EQ(LogText(), "");
    ExpectQuietState();
    EXPECT_EQ(host_.live_handles(), 0);
}

TEST_F(GLTest, MissingSuiteLeavesGLStateAndMemoryAsFound) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    ScopedWorld world(4, 4, PF_PixelFormat_ARGB128);
    // Without the float iteration suite, a 32-bit transfer throws PF_Err. The checks after it show
    // that the GL state, the handles and every acquired suite were released on the way out.
    host_.faults().missing_suites.insert(kPFIterateFloatSuite);
    EXPECT_THROW(target.UploadToTexture(world.get(), kBpc32, false), PF_Err);
    ExpectQuietState();
    EXPECT_THROW(target.FBOtoEffectWorld(world.get(), kBpc32, false), PF_Err);
    ExpectQuietState();
    EXPECT_EQ(host_.live_handles(), 0);
    EXPECT_EQ(host_.outstanding_suites(), 0);
}

}  // namespace

namespace {

// Past the largest half float a value would become infinite in a half-float texture and spread
// through every later pass; it stops at the largest half instead, both ways and either staging.
TEST_F(GLTest, HalfFloatTargetsKeepValuesWithinTheHalfRange) {
    // Both stagings are run, because the clamp must hold whether the values pass through half or
    // full floats.
    for (const bool half_staging : {true, false}) {
        SCOPED_TRACE(half_staging ? "half staging" : "float staging");
        ScopedWorld source(3, 1, PF_PixelFormat_ARGB128);
        ScopedWorld back(3, 1, PF_PixelFormat_ARGB128);
        *PixelAt<PF_PixelFloat>(*source, 0, 0) = {1, 1e6f, -1e6f, 70000};
        *PixelAt<PF_PixelFloat>(*source, 1, 0) = {0.5f, 200000, 2, 65504};
        *PixelAt<PF_PixelFloat>(*source, 2, 0) = {1, 0.25f, 65519, -1};
        PX_FBO target;
        // The half-float target whose range the clamp keeps values inside.
        ASSERT_EQ(target.InitFBO(in_data(), 3, 1, GL_CLAMP_TO_BORDER, GL_RGB16F), PF_Err_NONE);
        ASSERT_EQ(target.UploadToTexture(source.get(), kBpc32, half_staging), PF_Err_NONE);
        ASSERT_EQ(target.FBOtoEffectWorld(back.get(), kBpc32, half_staging), PF_Err_NONE);
        // Upload premultiplies before clamping: 0.5 x 200000 = 100000 becomes 65504, while 0.5 x
        // 65504 = 32752 and 0.5 x 2 = 1 stay as they are. 65519 stops at 65504. The read-back
        // keeps the premultiplied values; alpha is not compared.
        const PF_PixelFloat want[] = {
            {1, 65504, -65504, 65504}, {1, 65504, 1, 32752}, {1, 0.25f, 65504, -1}};
        for (A_long x = 0; x < 3; ++x) {
            const PF_PixelFloat& got = *PixelAt<PF_PixelFloat>(*back, x, 0);
            EXPECT_EQ(got.red, want[x].red) << x;
            EXPECT_EQ(got.green, want[x].green) << x;
            EXPECT_EQ(got.blue, want[x].blue) << x;
        }
    }
}

}  // namespace
