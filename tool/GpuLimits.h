// The largest image the effect's OpenGL can render, learned before a render so that a size it
// cannot take is refused up front instead of failing in the middle of the passes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gl/GLContext.h"

#include "host/Host.h"

namespace tool {

// Every target of the effect's passes is a texture drawn through a viewport of its own size:
// the input layer's world, the output world and the pyramid levels and intermediate targets,
// none of them larger than the output. So a side may not pass the smaller of
// GL_MAX_TEXTURE_SIZE and that side of GL_MAX_VIEWPORT_DIMS.
//
// A driver may also limit the bytes of one texture (llvmpipe: about 1.5 GB), so that a texture
// within the sides is refused all the same ("image too large"). What it takes is learned for
// each format the passes' targets have, from proxy textures (which the driver checks as it
// checks a real one, with nothing allocated): for every width, the most rows it takes.
struct TextureRows {
    GLenum format = 0;
    // Widths below this take every row up to the side's limit; from it on, rows[width - from].
    int from = 0;
    std::vector<int> rows;

    int MaxRows(int width, int max_height) const {
        return width < from ? max_height : rows[static_cast<size_t>(width - from)];
    }
};

struct GpuLimits {
    int max_width = 0;
    int max_height = 0;
    std::string renderer;    // GL_RENDERER, to name the GPU in a refusal
    TextureRows half_float;  // GL_RGB16F: the targets with Half Float on
    TextureRows full_float;  // GL_RGB32F: with it off
};

// Asks the OpenGL that the effect's contexts come from on a context made as the effect makes its
// own (CreateGLContext), made and destroyed on the calling thread, which is left with no context
// current. Call it where the effect has none current (after global setup, before any render).
// Nothing when no context can be made: the render then finds out itself.
std::optional<GpuLimits> QueryGpuLimits();

// Why no OpenGL context can be made in this process (the display cannot be had), with the
// limits on memory that are set (ulimit -v, ulimit -d); empty when contexts can be made.
std::string NoGLContextReason();

// Why the frame set up on `h` (its own layer, settings and downsample) cannot render within
// `limits`, from `pre`, the smart pre-render just sent for it (its check-outs are the host's last
// records): the input layer's world and the output world that the render would make. Empty when
// both fit, or when the pre-render failed (the render says why then). The text names both sizes,
// or for a texture too large in bytes, its size, format and the rows the GPU takes at that width.
std::string GpuSizeRefusal(host::Host& h, const GpuLimits& limits,
                           const host::PreRenderAnswer& pre);

}  // namespace tool
