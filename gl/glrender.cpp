// Render targets: creation, clearing and deletion of a target's texture and framebuffer.
#include "glrender.h"

#include <string>

#include "GLError.h"
#include "SceneWaits.h"
#include "base/ErrorLog.h"

// Passed to every CheckGLCall in this file, together with a fixed line from CheckedLine.
const char* const kGLRenderFile = __FILE__;

namespace {

// The line each checked call has always been logged with; support matches log entries by them,
// so they stay fixed whatever this file looks like.
enum CheckedLine : int32_t {
    kLineGenTextures = 740,
    kLineBindTexture = 748,
    kLineWrapS = 749,
    kLineWrapT = 750,
    kLineMagFilter = 751,
    kLineMinFilter = 752,
    kLineTexImage = 753,
    kLineUnbindTexture = 754,
    kLineGenFramebuffers = 815,
    kLineBindFramebuffer = 816,
    kLineAttachTexture = 824,
    kLineClearBind = 847,
    kLineClearColorMask = 848,
    kLineClearColor = 849,
    kLineClear = 850,
    kLineClearUnbind = 851,
    // The destructor and the move assignment log under the same pair of lines; DeleteGenericFBO
    // has its own pair.
    kLineDestructorTextures = 886,
    kLineDestructorFramebuffers = 887,
    kLineDeleteTextures = 970,
    kLineDeleteFramebuffers = 971,
};

}  // namespace

PX_FBO::~PX_FBO() {
    // An empty or moved-from target makes no GL call here.
    DeleteObjects("~PX_FBO()", kLineDestructorTextures, kLineDestructorFramebuffers);
}

PX_FBO::PX_FBO(PX_FBO&& other) noexcept
    : m_FBO_ID(other.m_FBO_ID),
      m_colorBuffer(other.m_colorBuffer),
      m_inData(other.m_inData),
      m_widthLu(other.m_widthLu),
      m_heightLu(other.m_heightLu),
      m_internalFormat(other.m_internalFormat),
      m_imageType(other.m_imageType),
      m_edgeBehaviour(other.m_edgeBehaviour) {
    // The source keeps its other fields, but with both names zero its destructor deletes nothing.
    other.m_FBO_ID = 0;
    other.m_colorBuffer.ID = 0;
}

PX_FBO& PX_FBO::operator=(PX_FBO&& other) noexcept {
    if (this != &other) {
        // Frees this target's own objects before taking over the other's. The self-move check
        // keeps a target from deleting the objects it would keep.
        DeleteObjects("~PX_FBO()", kLineDestructorTextures, kLineDestructorFramebuffers);
        m_FBO_ID = other.m_FBO_ID;
        m_colorBuffer = other.m_colorBuffer;
        m_inData = other.m_inData;
        m_widthLu = other.m_widthLu;
        m_heightLu = other.m_heightLu;
        m_internalFormat = other.m_internalFormat;
        m_imageType = other.m_imageType;
        m_edgeBehaviour = other.m_edgeBehaviour;
        other.m_FBO_ID = 0;
        other.m_colorBuffer.ID = 0;
    }
    return *this;
}

PF_Err PX_FBO::InitFBO(PF_InData* in_data, uint32_t width, uint32_t height, GLint edge,
                       GLint format) {
    // A live target is refused before anything is stored, so it keeps describing its objects.
    if (m_colorBuffer.ID != 0) {
        // Called only for its refusal: with a texture present it logs and returns
        // PF_Err_INVALID_CALLBACK, creating nothing.
        return CreateTextureRenderBuffer();
    }
    if (m_FBO_ID != 0) {
        // The same refusal, for a framebuffer without a texture.
        return CreateFBO();
    }
    m_inData = in_data;
    m_edgeBehaviour = edge;
    m_internalFormat = format;
    m_widthLu = width;
    m_heightLu = height;
    // GL_FLOAT only for GL_RGB32F; any other format uploads as half floats.
    m_imageType = format == GL_RGB32F ? GL_FLOAT : GL_HALF_FLOAT;

    // Steps run in order and stop at the first error. A texture made before a failed CreateFBO
    // stays recorded and is freed by the next deletion.
    PF_Err err = CreateTextureRenderBuffer();
    if (!err) {
        err = CreateFBO();
    }
    if (!err) {
        err = ClearFBO();
    }
    return err;
}

PF_Err PX_FBO::CreateTextureRenderBuffer() {
    ClearPendingGLErrors();
    if (m_colorBuffer.ID != 0) {
        LogError("CreateTextureRenderBuffer2 error: m_m_colorBuffer.ID already initialised",
                 m_inData);
        return PF_Err_INVALID_CALLBACK;
    }
    GLuint texID = 0;
    // On any failure it deletes texID (GL ignores name 0) and leaves m_colorBuffer untouched, so
    // the target stays empty. Every step maps a failure to PF_Err_OUT_OF_MEMORY.
    const auto failed = [&](int32_t line, const char* operation) {
        const GLErrorInfo info = CheckGLCall(kGLRenderFile, line, operation);
        if (info.code == kGLNoError) {
            return false;
        }
        PrintGLError(info);
        glDeleteTextures(1, &texID);
        ReportGLError("CreateTextureRenderBuffer: dims: " + std::to_string(m_widthLu) + "," +
                          std::to_string(m_heightLu) +
                          ", m_internalFormat: " + std::to_string(m_internalFormat) +
                          ", m_imageType: " + std::to_string(m_imageType),
                      info, m_inData);
        return true;
    };
    const GLint filter = GL_LINEAR;
    glGenTextures(1, &texID);
    if (failed(kLineGenTextures, "glGenTextures(1, &texID)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glBindTexture(GL_TEXTURE_2D, texID);
    if (failed(kLineBindTexture, "glBindTexture(GL_TEXTURE_2D, texID)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_edgeBehaviour);
    if (failed(kLineWrapS, "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_edgeBehaviour)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_edgeBehaviour);
    if (failed(kLineWrapT, "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_edgeBehaviour)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (failed(kLineMagFilter,
               "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (failed(kLineMinFilter,
               "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // No data is given, so the contents are undefined until ClearFBO runs.
    glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, static_cast<GLsizei>(m_widthLu),
                 static_cast<GLsizei>(m_heightLu), 0, GL_RGB, m_imageType, nullptr);
    if (failed(kLineTexImage,
               "glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, m_widthLu, m_heightLu, 0, "
               "GL_RGB, m_imageType, NULL)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (failed(kLineUnbindTexture, "glBindTexture(GL_TEXTURE_2D, 0)")) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // Depth is 1, and the format is recorded unsigned.
    m_colorBuffer = {m_widthLu, m_heightLu, 1, static_cast<uint32_t>(m_internalFormat), texID};
    return PF_Err_NONE;
}

PF_Err PX_FBO::CreateFBO() {
    ClearPendingGLErrors();
    if (m_FBO_ID != 0) {
        LogError("CreateFBO2 error: m_FBO_ID already initialised", m_inData);
        return PF_Err_INVALID_CALLBACK;
    }
    // A failed call is only printed: the completeness of what ends up bound decides.
    const auto check = [](int32_t line, const char* operation) {
        const GLErrorInfo info = CheckGLCall(kGLRenderFile, line, operation);
        if (info.code != kGLNoError) {
            PrintGLError(info);
        }
        return info;
    };
    // Tracks whether our own framebuffer was actually bound, which decides what the status below
    // describes.
    bool bound = false;
    // The name is written straight into m_FBO_ID, so the failure path below must delete it and
    // zero it.
    glGenFramebuffers(1, &m_FBO_ID);
    GLErrorInfo latest = check(kLineGenFramebuffers, "glGenFramebuffers(1, &m_FBO_ID)");
    if (latest.code == kGLNoError) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID);
        latest = check(kLineBindFramebuffer, "glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID)");
        bound = latest.code == kGLNoError;
    }
    // Without a texture nothing is attached, so the framebuffer is incomplete and gets deleted
    // below.
    if (m_colorBuffer.ID != 0 && latest.code == kGLNoError) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               m_colorBuffer.ID, 0);
        latest = check(kLineAttachTexture,
                       "glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, "
                       "GL_TEXTURE_2D, m_colorBuffer.ID, 0)");
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Unless our own framebuffer is bound, the status read is another one's (the window's own,
    // which is complete), and says nothing about ours.
    if (status == GL_FRAMEBUFFER_COMPLETE && bound && m_FBO_ID != 0) {
        // On success the framebuffer is left bound.
        return PF_Err_NONE;
    }
    // `latest` is the last checked call's result, which is no error when only completeness failed.
    ReportGLError(std::string("Framebuffer Error - ") + FramebufferStatusName(status) +
                      "Code: " + std::to_string(status) + "\n",
                  latest, m_inData);
    glDeleteFramebuffers(1, &m_FBO_ID);
    m_FBO_ID = 0;
    return PF_Err_OUT_OF_MEMORY;
}

PF_Err PX_FBO::ClearFBO() {
    ClearPendingGLErrors();
    const auto failed = [this](int32_t line, const char* operation) {
        return GLCallError(CheckGLCall(kGLRenderFile, line, operation), "ClearFBO", m_inData);
    };
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID);
    if (const PF_Err err = failed(kLineClearBind, "glBindFramebuffer(GL_FRAMEBUFFER, m_FBO_ID)")) {
        return err;
    }
    // Colour masks also limit glClear, so all four channels are enabled to clear everything to
    // zero.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (const PF_Err err =
            failed(kLineClearColorMask, "glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)")) {
        return err;
    }
    glClearColor(0., 0., 0., 0.);
    if (const PF_Err err = failed(kLineClearColor, "glClearColor(0., 0., 0., 0.)")) {
        return err;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    if (const PF_Err err = failed(kLineClear, "glClear(GL_COLOR_BUFFER_BIT)")) {
        return err;
    }
    // The clear counts as a scene for SceneWaits, so it is ended right after it.
    EndScene();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The result of the unbind is the result of the clear; after an earlier failure the
    // framebuffer may stay bound.
    return failed(kLineClearUnbind, "glBindFramebuffer(GL_FRAMEBUFFER, NULL)");
}

void PX_FBO::DeleteGenericFBO() {
    DeleteObjects("DeleteGenericFBO()", kLineDeleteTextures, kLineDeleteFramebuffers);
    // Zeroed so that the later destructor makes no GL call; the texture's recorded sizes stay.
    m_colorBuffer.ID = 0;
    m_FBO_ID = 0;
}

void PX_FBO::DeleteObjects(const char* label, int32_t texture_line, int32_t framebuffer_line) {
    // An empty target makes no GL call at all, so one can go without any context current.
    if (m_colorBuffer.ID == 0 && m_FBO_ID == 0) {
        return;
    }
    // Both deletes are tried even if the first fails. The texture's error is reported in
    // preference to the framebuffer's, and the names are not zeroed here.
    ClearPendingGLErrors();
    glDeleteTextures(1, &m_colorBuffer.ID);
    GLErrorInfo first =
        CheckGLCall(kGLRenderFile, texture_line, "glDeleteTextures(1, &m_colorBuffer.ID)");
    glDeleteFramebuffers(1, &m_FBO_ID);
    const GLErrorInfo second =
        CheckGLCall(kGLRenderFile, framebuffer_line, "glDeleteFramebuffers(1, &m_FBO_ID)");
    if (first.code == kGLNoError) {
        first = second;
    }
    if (first.code != kGLNoError) {
        ReportGLError(label, first, m_inData);
    }
}

GLuint PX_FBO::GetFBO() const {
    // Logs but still returns 0, so the caller has to check the result.
    if (m_FBO_ID == 0) {
        LogError("GetFBO called but no valid m_FBO_ID", m_inData);
    }
    return m_FBO_ID;
}

GLuint PX_FBO::GetTAO() const {
    // Like GetFBO: logs, then returns 0.
    if (m_colorBuffer.ID == 0) {
        LogError("GetTAO called but no valid m_colorBuffer", m_inData);
    }
    return m_colorBuffer.ID;
}
