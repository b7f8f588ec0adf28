/*
 * Builds the seven embedded shader programs through CompileEmbeddedShaders and
 * LoadShaderFromSource, and checks how failures are reported and what they leave behind. GL entry
 * points are stubbed per scope with ScopedGlewStub. Each stub counts into the global spy and
 * forwards to the driver entry saved in SetUp, so SetUp must run before any stub is installed.
 * Errors go to the PF_OutData message and display flag and to the log text, and TearDown deletes
 * whatever programs_ still holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Shaders/EmbeddedShaders.h"
#include "render/RenderData.h"
#include "render/ShaderProgram.h"
#include "support/GLTestSupport.h"

namespace {

using testing_support::Contains;
using testing_support::GLTest;
using testing_support::ScopedGlewStub;

// Both texts fail to compile because `nothing` is never declared.
const char* const kBrokenFragment = "#version 330\nout vec3 c;\nvoid main() { c = nothing; }\n";
const char* const kBrokenVertex = "#version 330\nvoid main() { gl_Position = nothing; }\n";

// What the stubs below count or change; they forward to the driver through the saved entry.
struct GLSpy {
    // Driver entries saved before any stub replaces them, so a stub can call through to the driver
    // instead of calling itself.
    PFNGLSHADERSOURCEPROC shader_source = nullptr;
    PFNGLCOMPILESHADERPROC compile_shader = nullptr;
    PFNGLCREATEPROGRAMPROC create_program = nullptr;
    PFNGLDELETEPROGRAMPROC delete_program = nullptr;
    int sources = 0;
    int broken_source = -1;  // this call (from 1) compiles kBrokenFragment instead
    int compiles = 0;
    int programs_made = 0;
    int programs_deleted = 0;
};
// The stubs below capture nothing and reach their counters through this one global.
GLSpy spy;

class ShaderProgramTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        // Saves the entries again for each test, after GLTest::SetUp, and resets every counter to
        // zero.
        spy = GLSpy{__glewShaderSource, __glewCompileShader, __glewCreateProgram,
                    __glewDeleteProgram};
    }
    void TearDown() override {
        // Deletes the programs before GLTest::TearDown runs.
        DeleteShaderPrograms(programs_);
        GLTest::TearDown();
    }
    PF_OutData* out() { return &out_; }
    std::string Message() const { return out_.return_msg; }
    bool Shown() const { return (out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }

    // Indexed by program id; the fields start zeroed, so every entry starts out unusable.
    ShaderProgram programs_[kProgramCount] = {};
    PF_OutData out_{};
};

ScopedGlewStub<PFNGLSHADERSOURCEPROC> SpyOnSources() {
    return ScopedGlewStub<PFNGLSHADERSOURCEPROC>(
        __glewShaderSource,
        [](GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length) {
            // Counts each glShaderSource call and swaps in kBrokenFragment on the call whose count
            // equals broken_source; with the default of -1, no call matches.
            if (++spy.sources == spy.broken_source) {
                spy.shader_source(shader, 1, &kBrokenFragment, nullptr);
            } else {
                spy.shader_source(shader, count, text, length);
            }
        });
}

TEST_F(ShaderProgramTest, AllSevenBuildOnceInTheCurrentContext) {
    CompileEmbeddedShaders(programs_, out());
    std::set<uint32_t> names;
    for (int id = 0; id < kProgramCount; ++id) {
        SCOPED_TRACE(ProgramName(id));
        EXPECT_TRUE(IsUsable(programs_[id]));
        EXPECT_EQ(programs_[id].id, id);
        EXPECT_TRUE(glIsProgram(programs_[id].program));
        names.insert(programs_[id].program);
    }
    // Seven distinct names show that no program object was shared between entries.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(LogText(), "");
    EXPECT_EQ(Message(), "");
    EXPECT_FALSE(Shown());

    // Usable entries are never compiled again.
    ScopedGlewStub<PFNGLCREATEPROGRAMPROC> stub(__glewCreateProgram, [] {
        ++spy.programs_made;
        return spy.create_program();
    });
    CompileEmbeddedShaders(programs_, out());
    EXPECT_EQ(spy.programs_made, 0);
    // An entry that failed (or was deleted) is attempted again, alone.
    DeleteProgram(programs_[DOWNSAMPLE_P]);
    CompileEmbeddedShaders(programs_, out());
    EXPECT_EQ(spy.programs_made, 1);
    EXPECT_TRUE(IsUsable(programs_[DOWNSAMPLE_P]));
}

TEST_F(ShaderProgramTest, AFailedProgramIsReportedAndTheOthersStillBuild) {
    // Each program compiles its vertex text, then its fragment text: the 12th text is the
    // fragment of the post-process program.
    auto sources = SpyOnSources();
    // With POST_PROC_P at 5, as the name table below gives, this is 2 × 5 + 2 = 12.
    spy.broken_source = 2 * POST_PROC_P + 2;
    CompileEmbeddedShaders(programs_, out());
    for (int id = 0; id < kProgramCount; ++id) {
        SCOPED_TRACE(ProgramName(id));
        EXPECT_EQ(IsUsable(programs_[id]), id != POST_PROC_P);
        EXPECT_EQ(programs_[id].id, id);
    }
    EXPECT_FALSE(programs_[POST_PROC_P].ok);
    EXPECT_EQ(programs_[POST_PROC_P].program, 0u);
    const std::string log = LogText();
    // The first " - " in the log belongs to the POST_PROC_P entry and it is the only one, and the
    // log ends with CR LF.
    EXPECT_EQ(log.find(" - Orvane v1.0.2: POST_PROC_P :"), log.find(" - "));
    EXPECT_EQ(log.find(" - "), log.rfind(" - Orvane v1.0.2: "));  // one entry
    EXPECT_EQ(log.rfind("\r\n"), log.size() - 2);
    EXPECT_TRUE(Contains(Message().substr(0, 13), "POST_PROC_P :"));
    // The log is a text file: the compiler's line feeds are written as CR LF there.
    std::string message_as_logged;
    for (char c : Message()) {
        message_as_logged += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_TRUE(Contains(log, message_as_logged));
    EXPECT_GT(Message().size(), 13u);  // the compiler said why
    EXPECT_TRUE(Shown());
}

TEST_F(ShaderProgramTest, FailuresLeaveTheRecordEmptyWithNothingBehind) {
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        int compiles;  // a failed vertex stage never compiles the fragment text
    };
    const char* const vertex_out =
        "#version 330\nout vec2 a;\nvoid main() { a = vec2(0); "
        "gl_Position = vec4(0); }\n";
    const char* const fragment_in =
        "#version 330\nin vec3 a;\nout vec3 c;\nvoid main() { c = a; }\n";
    const Case cases[] = {
        {"vertex", kBrokenVertex, kBrokenFragment, 1},
        {"fragment", vertex_out, kBrokenFragment, 2},
        {"link", vertex_out, fragment_in, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counters are reset for each case so that each count covers one attempt only.
        spy.compiles = spy.programs_made = 0;
        ScopedGlewStub<PFNGLCOMPILESHADERPROC> compiles(__glewCompileShader, [](GLuint shader) {
            ++spy.compiles;
            spy.compile_shader(shader);
        });
        ScopedGlewStub<PFNGLCREATEPROGRAMPROC> made(__glewCreateProgram, [] {
            ++spy.programs_made;
            return spy.create_program();
        });
        ShaderProgram record{};
        out_ = PF_OutData{};
        EXPECT_FALSE(LoadShaderFromSource(record, c.vertex, c.fragment, out(), IDENTITY));
        EXPECT_EQ(spy.compiles, c.compiles);
        EXPECT_FALSE(record.ok);
        EXPECT_EQ(record.program, 0u);
        EXPECT_EQ(record.id, IDENTITY);
        EXPECT_EQ(Message().rfind("IDENTITY :", 0), 0u) << Message();
        EXPECT_TRUE(Shown());
        // No shader or program of the attempt is left: the names it used are free again.
        for (GLuint name = 1; name < 64; ++name) {
            EXPECT_FALSE(glIsShader(name) || glIsProgram(name)) << name;
        }
    }
}

TEST_F(ShaderProgramTest, ACompileStatusTheDriverDoesNotWriteCountsAsFailure) {
    // Neither the status nor the info-log length is written, so the build counts as failed and the
    // message carries no compiler text.
    ScopedGlewStub<PFNGLGETSHADERIVPROC> silent(__glewGetShaderiv, [](GLuint, GLenum, GLint*) {});
    ShaderProgram record{};
    EXPECT_FALSE(LoadShaderFromSource(record, kVertIdentityShader, kIdentityShader, out(), 6));
    EXPECT_FALSE(IsUsable(record));
    EXPECT_EQ(Message(), "IDENTITY :");
}

TEST_F(ShaderProgramTest, NamesComeFromTheProgramTable) {
    // Both 7 and -1 lie outside the table and map to UNKNOWN_P.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "PRE_PROC_XFORM_P"}, {1, "PRE_PROC_IDENTITY_P"}, {2, "DOWNSAMPLE_P"},
        {3, "UPSAMPLE_P"},       {4, "BLUR_UNIFIED_P"},      {5, "POST_PROC_P"},
        {6, "IDENTITY"},         {7, "UNKNOWN_P"},           {-1, "UNKNOWN_P"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramName(c.first), c.second);
        ShaderProgram record{false, 0, c.first};
        out_ = PF_OutData{};
        ReportShaderError(record, "why", out());
        EXPECT_EQ(Message(), c.second + " :why");
    }
}

TEST_F(ShaderProgramTest, ALongMessageIsCutForTheHostOnly) {
    const std::string log(300, 'e');
    ShaderProgram record{false, 0, UPSAMPLE_P};
    // A 300-character log gives a 312-character text. Filling return_msg with 'x' first shows the
    // host copy stops at 255 characters instead of running into old bytes, while the log keeps the
    // full text.
    std::memset(out_.return_msg, 'x', sizeof(out_.return_msg));
    ReportShaderError(record, log, out());
    const std::string text = "UPSAMPLE_P :" + log;
    EXPECT_EQ(Message(), text.substr(0, 255));
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Contains(LogText(), text + "\r\n"));
    ReportShaderError(record, "no host", nullptr);  // logged only
    EXPECT_TRUE(Contains(LogText(), "UPSAMPLE_P :no host"));
}

TEST_F(ShaderProgramTest, DeletingTouchesOnlyProgramsThatExist) {
    ScopedGlewStub<PFNGLDELETEPROGRAMPROC> stub(__glewDeleteProgram, [](GLuint program) {
        ++spy.programs_deleted;
        spy.delete_program(program);
    });
    // Empty records and a null array delete nothing. After a full build, deleting one program
    // clears it but keeps its id, and deleting all of them deletes the other six, seven in total.
    ShaderProgram empty{false, 0, UPSAMPLE_P};
    DeleteProgram(empty);
    DeleteShaderPrograms(nullptr);
    DeleteShaderPrograms(programs_);
    EXPECT_EQ(spy.programs_deleted, 0);

    CompileEmbeddedShaders(programs_, out());
    const uint32_t name = programs_[UPSAMPLE_P].program;
    DeleteProgram(programs_[UPSAMPLE_P]);
    EXPECT_EQ(spy.programs_deleted, 1);
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_FALSE(programs_[UPSAMPLE_P].ok);
    EXPECT_EQ(programs_[UPSAMPLE_P].program, 0u);
    EXPECT_EQ(programs_[UPSAMPLE_P].id, UPSAMPLE_P);
    DeleteShaderPrograms(programs_);
    EXPECT_EQ(spy.programs_deleted, 7);
    for (const ShaderProgram& p : programs_) {
        EXPECT_FALSE(IsUsable(p));
    }
}

}  // namespace
