// Prints the largest width and height the effect's OpenGL renders, as "WIDTHxHEIGHT": the smaller
// of GL_MAX_TEXTURE_SIZE and GL_MAX_VIEWPORT_DIMS per side, read on a context made the way the
// effect makes its own. The tool's tests size their images by it instead of assuming a GPU.
#include <algorithm>
#include <cstdio>

#include "gl/GLContext.h"

int main() {
    GLContext* context = CreateGLContext(nullptr);
    if (context == nullptr) {
        std::fprintf(stderr, "No OpenGL context could be made\n");
        return 1;
    }
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    DestroyGLContext(context);
    if (texture <= 0) {
        std::fprintf(stderr, "OpenGL answered no texture size\n");
        return 1;
    }
    std::printf("%dx%d\n", std::min(texture, viewport[0]), std::min(texture, viewport[1]));
    return 0;
}
