// Prints the largest width and height the effect's OpenGL renders, as "WIDTHxHEIGHT": the smaller
// of GL_MAX_TEXTURE_SIZE and GL_MAX_VIEWPORT_DIMS per side, read on a context made the way the
// effect makes its own. The tool's tests size their images by it instead of assuming a GPU.
//
//   orvane_gpu_limit [WIDTH]
//
// With WIDTH it prints instead the most rows one texture WIDTH pixels wide may have in GL_RGB16F
// and in GL_RGB32F (the passes' targets with Half Float on and off), as "ROWS16F ROWS32F": what the
// driver answers for proxy textures, searched at that width alone, so that the tool's own walk
// along every width is checked against it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gl/GLContext.h"

namespace {

bool Fits(GLenum format, int width, int rows) {
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, static_cast<GLint>(format), width, rows, 0, GL_RGB,
                 GL_FLOAT, nullptr);
    GLint made = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &made);
    return made != 0;
}

// The most rows from 0 to `most` that fit (the driver takes fewer rows whenever it takes more).
int MostRows(GLenum format, int width, int most) {
    int low = 0;
    while (low < most) {
        const int mid = low + (most - low + 1) / 2;
        if (Fits(format, width, mid)) {
            low = mid;
        } else {
            most = mid - 1;
        }
    }
    return low;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc > 2 || (argc == 2 && width <= 0)) {
        std::fprintf(stderr, "Usage: orvane_gpu_limit [WIDTH]\n");
        return 2;
    }
    GLContext* context = CreateGLContext(nullptr);
    if (context == nullptr) {
        std::fprintf(stderr, "No OpenGL context could be made\n");
        return 1;
    }
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int max_height = std::min(texture, viewport[1]);
    int rows[2] = {0, 0};
    if (width > 0 && texture > 0) {
        rows[0] = MostRows(GL_RGB16F, width, max_height);
        rows[1] = MostRows(GL_RGB32F, width, max_height);
    }
    DestroyGLContext(context);
    if (texture <= 0) {
        std::fprintf(stderr, "OpenGL answered no texture size\n");
        return 1;
    }
    if (width > 0) {
        std::printf("%d %d\n", rows[0], rows[1]);
    } else {
        std::printf("%dx%d\n", std::min(texture, viewport[0]), max_height);
    }
    return 0;
}
