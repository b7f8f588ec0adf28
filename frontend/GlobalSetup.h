// The steps of global setup that stand on their own: where the iris library is looked for, and
// how the GL texts are kept.
#pragma once

#include <string>

#include "render/RenderData.h"

constexpr const char* kIrisLoadFailure = "IrisBlurSDK DLL Cannot be Loaded!";

// The host writes the module's path into a buffer of this size.
constexpr size_t kModulePathSize = 1024;

// The iris library's full path in the folder of the module at `module_path`. Empty when there is
// no such path to load: no module path, one without a folder (a bare name would be searched for
// elsewhere), or a path that does not fit the buffer.
std::string IrisLibraryPath(const std::string& module_path);

// Keeps at most kGLTextSize - 1 characters of `text` and a NUL; null keeps an empty text.
void CopyGLText(char (&field)[kGLTextSize], const char* text);
