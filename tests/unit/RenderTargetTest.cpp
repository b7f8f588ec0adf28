/*
 * Exercises the GL error helpers and the PX_FBO render target against the live context that GLTest
 * provides. Error texts are checked on their own first. The remaining tests build targets with
 * InitFBO, then clear, delete or move them, and compare the resulting GL objects, stderr output
 * and log text with exact strings. Faults are injected with ScopedGlewStub, which replaces a GLEW
 * entry with a lambda for its scope, and with the scoped raise helpers, so each report names the
 * exact call that failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "gl/GLError.h"
#include "support/GLCallFaults.h"
#include "support/GLTestSupport.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using testing_support::Contains;
using testing_support::GetInteger;
using testing_support::GLTest;
using testing_support::RaiseInvalidEnum;
using testing_support::RaiseOutOfMemory;
using testing_support::ScopedGlewStub;
using testing_support::ScopedRaiseAfterFramebufferBind;
using testing_support::ScopedRaiseAfterGLCall;

// PX_FBO owns its texture and framebuffer names, so it may only be moved;
// TargetsMoveWithTheirObjects checks what a move does.
static_assert(!std::is_copy_constructible_v<PX_FBO> && !std::is_copy_assignable_v<PX_FBO>,
              "a copied target would delete its GL objects twice");

// Binds the texture to query it and unbinds afterwards, so the binding checks in the tests still
// read 0; value starts at 0 so a failed query returns 0 rather than leftover stack data.
GLint TexParameter(GLuint texture, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Messages name the file relative to the project, never the folder the build was made in.
std::string Site(int line, const char* operation) {
    return "gl/glrender.cpp at line " + std::to_string(line) + " in operation " + operation;
}

// The folded codes 0 to 6 follow the order of both arrays; GL_STACK_OVERFLOW has no name of its
// own, so it folds to 6 and prints as GL_UNKNOWN_ERROR, while 7 lies past the table.
// FramebufferStatusName gives an empty string both for 0 and for the complete status.
TEST(GLErrorTexts, CodesStatusesAndFolding) {
    const GLenum errors[] = {GL_NO_ERROR,      GL_INVALID_ENUM,
                             GL_INVALID_VALUE, GL_INVALID_OPERATION,
                             GL_OUT_OF_MEMORY, GL_INVALID_FRAMEBUFFER_OPERATION,
                             GL_STACK_OVERFLOW};
    const char* names[] = {"GL_NO_ERROR",      "GL_INVALID_ENUM",
                           "GL_INVALID_VALUE", "GL_INVALID_OPERATION",
                           "GL_OUT_OF_MEMORY", "GL_INVALID_FRAMEBUFFER_OPERATION",
                           "GL_UNKNOWN_ERROR"};
    for (uint32_t code = 0; code < 7; ++code) {
        EXPECT_EQ(FoldGLError(errors[code]), code);
        EXPECT_STREQ(GLErrorToString(code), names[code]);
    }
    EXPECT_STREQ(GLErrorToString(7), "UNRECOGNIZED_ERROR");
    EXPECT_STREQ(FramebufferStatusName(0x8CD6), "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
    EXPECT_STREQ(FramebufferStatusName(0x8DA8), "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS");
    EXPECT_STREQ(FramebufferStatusName(0), "");
    EXPECT_STREQ(FramebufferStatusName(GL_FRAMEBUFFER_COMPLETE), "");
}

// An error raised before ClearPendingGLErrors must not be charged to the next checked call, so
// CheckGLCall reports no error here.
TEST_F(GLTest, CheckedCallSeesOnlyItsOwnErrorAndNamesUnknownOnes) {
    RaiseInvalidEnum();
    ClearPendingGLErrors();
    EXPECT_EQ(CheckGLCall("f", 1, "op").code, kGLNoError);

    // Overflowing the debug-group stack raises an error outside the six named ones.
    const GLint depth = GetInteger(GL_MAX_DEBUG_GROUP_STACK_DEPTH);
    for (GLint i = 0; i < depth; ++i) {
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "group");
    }
    const GLErrorInfo info = CheckGLCall("file.cpp", 12, "glPushDebugGroup()");
    // The stack already holds one group at the start, so only depth - 1 pushes succeeded and the
    // last one raised the overflow; that many pops restore it.
    for (GLint i = 1; i < depth; ++i) {
        glPopDebugGroup();
    }
    EXPECT_EQ(info.code, kGLUnknownError);
    CaptureStderr();
    // The same failure is shown twice: stderr gets the folded number 6, and the log gets the label
    // and the name GL_UNKNOWN_ERROR followed by a blank line.
    EXPECT_TRUE(GLCallFailed(info, "Label", in_data()));
    EXPECT_EQ(GetCapturedStderr(),
              "OpenGL Error in file.cpp at line 12 in operation glPushDebugGroup(): 6\n");
    EXPECT_TRUE(Contains(LogText(),
                         "OpenGL error occurred in Label: file.cpp at line 12 in "
                         "operation glPushDebugGroup(): GL_UNKNOWN_ERROR\r\n\r\n"));
}

TEST_F(GLTest, InitCreatesClearedTargetOfFormatAndEdge) {
    struct Case {
        GLint format;
        GLint edge;
        GLint image_type;
    };
    // The half-float format must choose GL_HALF_FLOAT as its image type and the full-float format
    // GL_FLOAT, each with its own wrap mode.
    const Case cases[] = {{GL_RGB16F, GL_MIRRORED_REPEAT, GL_HALF_FLOAT},
                          {GL_RGB32F, GL_CLAMP_TO_BORDER, GL_FLOAT}};
    for (const Case& c : cases) {
        RaiseInvalidEnum();  // left over from elsewhere: discarded, not reported
        PX_FBO target;
        ASSERT_EQ(target.InitFBO(in_data(), 5, 3, c.edge, c.format), PF_Err_NONE);
        EXPECT_EQ(target.m_imageType, c.image_type);
        EXPECT_EQ(target.m_colorBuffer.width, 5u);
        EXPECT_EQ(target.m_colorBuffer.height, 3u);
        EXPECT_EQ(target.m_colorBuffer.depth, 1u);
        EXPECT_EQ(target.m_colorBuffer.internalFormat, static_cast<uint32_t>(c.format));
        // GetTAO hands out the colour texture's name, the same one stored in m_colorBuffer.
        EXPECT_EQ(target.GetTAO(), target.m_colorBuffer.ID);
        EXPECT_NE(target.GetFBO(), 0u);
        EXPECT_EQ(TexParameter(target.GetTAO(), GL_TEXTURE_WRAP_S), c.edge);
        EXPECT_EQ(TexParameter(target.GetTAO(), GL_TEXTURE_WRAP_T), c.edge);
        EXPECT_EQ(TexParameter(target.GetTAO(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(TexParameter(target.GetTAO(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);

        // Cleared to transparent black, nothing left bound.
        EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFBO());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        float pixels[5 * 3 * 3];
        // Filling with 9 first means a read that writes nothing fails the zero check; 5 × 3 pixels
        // × 3 floats gives 45 values.
        std::fill(std::begin(pixels), std::end(pixels), 9.0f);
        glReadPixels(0, 0, 5, 3, GL_RGB, GL_FLOAT, pixels);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (float p : pixels) {
            ASSERT_EQ(p, 0.0f);
        }
    }
    // The stale errors raised before each init must leave no log entry.
    EXPECT_EQ(LogText(), "");
}

TEST_F(GLTest, LiveTargetRefusesInitAndKeepsItsObjects) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    const GLuint texture = target.m_colorBuffer.ID;
    const GLuint framebuffer = target.m_FBO_ID;
    // A second InitFBO on a live target fails with PF_Err_INVALID_CALLBACK and leaves every field
    // from the first call, so the 4×4 RGB32F objects are neither leaked nor replaced by 9×7 ones.
    EXPECT_EQ(target.InitFBO(in_data(), 9, 7, GL_MIRRORED_REPEAT, GL_RGB16F),
              PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(target.m_colorBuffer.ID, texture);
    EXPECT_EQ(target.m_FBO_ID, framebuffer);
    EXPECT_EQ(target.m_widthLu, 4u);
    EXPECT_EQ(target.m_heightLu, 4u);
    EXPECT_EQ(target.m_internalFormat, GL_RGB32F);
    EXPECT_EQ(target.m_edgeBehaviour, GL_CLAMP_TO_BORDER);
    EXPECT_TRUE(Contains(LogText(),
                         "CreateTextureRenderBuffer2 error: m_m_colorBuffer.ID "
                         "already initialised\r\n"));
}

TEST_F(GLTest, TextureTooLargeIsDeletedAndReportedWithItsSize) {
    // One texel wider than the driver's limit makes glTexImage2D raise GL_INVALID_VALUE, which
    // shows as folded code 2 on stderr.
    const auto too_wide = static_cast<uint32_t>(GetInteger(GL_MAX_TEXTURE_SIZE) + 1);
    PX_FBO target;
    CaptureStderr();
    EXPECT_EQ(target.InitFBO(in_data(), too_wide, 1, GL_CLAMP_TO_BORDER, GL_RGB16F),
              PF_Err_OUT_OF_MEMORY);
    const char* op =
        "glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, m_widthLu, m_heightLu, 0, GL_RGB, "
        "m_imageType, NULL)";
    EXPECT_EQ(GetCapturedStderr(), "OpenGL Error in " + Site(753, op) + ": 2\n");
    EXPECT_TRUE(Contains(LogText(), "OpenGL error occurred in CreateTextureRenderBuffer: dims: " +
                                        std::to_string(too_wide) +
                                        ",1, m_internalFormat: 34843, m_imageType: 5131: " +
                                        Site(753, op) + ": GL_INVALID_VALUE\r\n\r\n"));
    // After the failure the texture is deleted and its size reset, no framebuffer was made, and
    // the texture binding is back to 0.
    EXPECT_EQ(target.m_colorBuffer.ID, 0u);
    EXPECT_EQ(target.m_colorBuffer.width, 0u);
    EXPECT_EQ(target.m_FBO_ID, 0u);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
}

TEST_F(GLTest, IncompleteFramebufferKeepsTheTextureOnly) {
    PX_FBO target;
    // A 0×0 texture can be created but cannot complete a framebuffer, so the status check fails
    // with an incomplete attachment while glGetError still reads GL_NO_ERROR; the framebuffer is
    // dropped and the texture kept.
    EXPECT_EQ(target.InitFBO(in_data(), 0, 0, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_OUT_OF_MEMORY);
    EXPECT_NE(target.m_colorBuffer.ID, 0u);
    EXPECT_EQ(target.m_FBO_ID, 0u);
    EXPECT_TRUE(Contains(LogText(),
                         "OpenGL error occurred in Framebuffer Error - "
                         "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENTCode: 36054\r\n: " +
                             Site(824,
                                  "glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, "
                                  "GL_TEXTURE_2D, m_colorBuffer.ID, 0)") +
                             ": GL_NO_ERROR\r\n\r\n"));
    // Initialising a texture-only target again is refused as well.
    EXPECT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F),
              PF_Err_INVALID_CALLBACK);
}

TEST_F(GLTest, FailedFramebufferGenerationIsNeverTakenForComplete) {
    // The window's own framebuffer is complete: a status read from it must not count.
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The stub hands back name 0 and raises GL_INVALID_ENUM, so the failure must be found from the
    // error and not from the status of the default framebuffer checked just above.
    ScopedGlewStub<PFNGLGENFRAMEBUFFERSPROC> stub(__glewGenFramebuffers,
                                                  [](GLsizei n, GLuint* names) {
                                                      std::fill(names, names + n, 0u);
                                                      RaiseInvalidEnum();
                                                  });
    PX_FBO target;
    CaptureStderr();
    EXPECT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_OUT_OF_MEMORY);
    const std::string site = Site(815, "glGenFramebuffers(1, &m_FBO_ID)");
    EXPECT_EQ(GetCapturedStderr(), "OpenGL Error in " + site + ": 1\n");
    EXPECT_EQ(target.m_FBO_ID, 0u);
    EXPECT_TRUE(Contains(LogText(),
                         "OpenGL error occurred in Framebuffer Error - Code: 36053\r\n: " + site +
                             ": GL_INVALID_ENUM\r\n\r\n"));
}

// A clear stops at its first failed call: out of memory where the driver found none for it, 515
// for any other error.
TEST_F(GLTest, FailedClearStopsWithItsErrorsCode) {
    PX_FBO target;
    ASSERT_EQ(target.InitFBO(in_data(), 4, 4, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    const GLuint framebuffer = target.m_FBO_ID;
    // The clear with `entry`, one of the core entry points, out of memory as it returns.
    const auto out_of_memory_after = [&](const char* entry) {
        // The raise lasts only for this one clear, so later cases and the final glGetError check
        // see the driver unchanged.
        const ScopedRaiseAfterGLCall after(entry, RaiseOutOfMemory);
        return target.ClearFBO();
    };
    struct Case {
        std::function<PF_Err()> clear;
        std::string site;
        PF_Err code;
        const char* number;
        const char* name;
    };
    const std::string bind = Site(847, "glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID)");
    const Case cases[] = {
        {[&] {
             // Binding a name that glGenFramebuffers never returned raises GL_INVALID_OPERATION,
             // the one case here not mapped to out of memory; the real name is restored so that
             // later cases clear the live target.
             target.m_FBO_ID = framebuffer + 1000;  // a name no framebuffer has
             const PF_Err err = target.ClearFBO();
             target.m_FBO_ID = framebuffer;
             return err;
         },
         bind, PF_Err_INVALID_CALLBACK, "3", "GL_INVALID_OPERATION"},
        {[&] {
             ScopedGlewStub<PFNGLBINDFRAMEBUFFERPROC> stub(
                 __glewBindFramebuffer, [](GLenum, GLuint) { RaiseOutOfMemory(); });
             return target.ClearFBO();
         },
         bind, PF_Err_OUT_OF_MEMORY, "4", "GL_OUT_OF_MEMORY"},
        {[&] { return out_of_memory_after("glColorMask"); },
         Site(848, "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)"), PF_Err_OUT_OF_MEMORY, "4",
         "GL_OUT_OF_MEMORY"},
        {[&] { return out_of_memory_after("glClearColor"); },
         Site(849, "glClearColor(0., 0., 0., 0.)"), PF_Err_OUT_OF_MEMORY, "4", "GL_OUT_OF_MEMORY"},
        {[&] { return out_of_memory_after("glClear"); }, Site(850, "glClear(GL_COLOR_BUFFER_BIT)"),
         PF_Err_OUT_OF_MEMORY, "4", "GL_OUT_OF_MEMORY"},
        {[&] {
             // Raises only after the unbind to framebuffer 0, so the bind, mask, colour and clear
             // calls before it succeed and the failure is pinned to the last step.
             const ScopedRaiseAfterFramebufferBind unbind(0, RaiseOutOfMemory);
             return target.ClearFBO();
         },
         Site(851, "glBindFramebuffer(GL_FRAMEBUFFER, NULL)"), PF_Err_OUT_OF_MEMORY, "4",
         "GL_OUT_OF_MEMORY"},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(c.clear(), c.code) << c.site;
        EXPECT_EQ(GetCapturedStderr(), "OpenGL Error in " + c.site + ": " + c.number + "\n");
        EXPECT_TRUE(Contains(LogText(), "OpenGL error occurred in ClearFBO: " + c.site + ": " +
                                            c.name + "\r\n\r\n"));
        // Each failure's error must already have been read, so nothing is left over for the next
        // case.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GLTest, DeletionsLogTheirFirstFailureOnly) {
    struct Case {
        bool generic;
        const char* label;
        int line;
    };
    // With glDeleteFramebuffers raising, both DeleteGenericFBO and the destructor log one entry at
    // the framebuffer deletion and print nothing to stderr.
    const Case cases[] = {{true, "DeleteGenericFBO()", 971}, {false, "~PX_FBO()", 887}};
    for (const Case& c : cases) {
        // Held in a unique_ptr so that reset() runs the destructor while the stub is still
        // installed.
        auto target = std::make_unique<PX_FBO>();
        ASSERT_EQ(target->InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
        {
            ScopedGlewStub<PFNGLDELETEFRAMEBUFFERSPROC> stub(
                __glewDeleteFramebuffers, [](GLsizei, const GLuint*) { RaiseInvalidEnum(); });
            CaptureStderr();
            if (c.generic) {
                target->DeleteGenericFBO();
                // DeleteGenericFBO zeroes both names even though the framebuffer deletion failed.
                EXPECT_EQ(target->m_FBO_ID, 0u);
                EXPECT_EQ(target->m_colorBuffer.ID, 0u);
            } else {
                target.reset();
            }
            EXPECT_EQ(GetCapturedStderr(), "");
        }
        EXPECT_TRUE(Contains(LogText(), std::string("OpenGL error occurred in ") + c.label + ": " +
                                            Site(c.line, "glDeleteFramebuffers(1, &m_FBO_ID)") +
                                            ": GL_INVALID_ENUM\r\n\r\n"));
    }
}

TEST_F(GLTest, DeletedTargetCostsNothingAndItsAccessorsSaySo) {
    {
        PX_FBO target;
        ASSERT_EQ(target.InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB16F), PF_Err_NONE);
        // DeleteGenericFBO frees the objects without logging and keeps the recorded size; after
        // that, each accessor returns 0 and logs one line.
        target.DeleteGenericFBO();
        EXPECT_EQ(target.m_colorBuffer.width, 2u);
        EXPECT_EQ(LogText(), "");
        EXPECT_EQ(target.GetTAO(), 0u);
        EXPECT_EQ(target.GetFBO(), 0u);
    }
    // Checked after the deleted target goes out of scope: destroying it adds no OpenGL error
    // entry.
    EXPECT_TRUE(Contains(LogText(), "GetTAO called but no valid m_colorBuffer\r\n"));
    EXPECT_TRUE(Contains(LogText(), "GetFBO called but no valid m_FBO_ID\r\n"));
    EXPECT_FALSE(Contains(LogText(), "OpenGL error"));
}

TEST_F(GLTest, TargetsMoveWithTheirObjects) {
    std::vector<PX_FBO> targets(1);
    ASSERT_EQ(targets[0].InitFBO(in_data(), 2, 2, GL_CLAMP_TO_BORDER, GL_RGB32F), PF_Err_NONE);
    const GLuint texture = targets[0].GetTAO();
    targets.resize(8);  // reallocates: the first target moves
    EXPECT_EQ(targets[0].GetTAO(), texture);
    EXPECT_TRUE(glIsTexture(texture));

    PX_FBO moved = std::move(targets[0]);
    // A move leaves both names zero in the source, so destroying the source deletes nothing.
    EXPECT_EQ(targets[0].m_colorBuffer.ID, 0u);
    EXPECT_EQ(targets[0].m_FBO_ID, 0u);
    // Clearing destroys the moved-from and default targets; the texture survives because only
    // `moved` still holds it.
    targets.clear();
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(moved.GetTAO(), texture);
}

}  // namespace
