// The GLSL texts of the renderer's programs, stored in the module when it is built. Each is one
// NUL-terminated text: a newline, "// begin shader", "#version 330", the source, "// end shader"
// and a newline. Nothing is read from disk at run time.
#pragma once

extern const char kVertShader[];
extern const char kVertIdentityShader[];
extern const char kPreProcessShader[];
extern const char kDownsampleShader[];
extern const char kUpsampleShader[];
extern const char kBlurUnifiedShader[];
extern const char kPostProcessShader[];
extern const char kIdentityShader[];
