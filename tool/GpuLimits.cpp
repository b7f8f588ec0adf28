#include "GpuLimits.h"

#include <algorithm>
#include <cstdint>

#include "ProcessLimits.h"
#include "base/Params.h"
#include "gl/GLContext.h"
#include "host/HostSmartRender.h"
#include "platform/Wgl.h"

namespace tool {

namespace {

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Whether the driver would make a width x height texture of `format`, asked of a proxy.
bool TextureFits(GLenum format, int width, int height) {
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGB,
                 GL_FLOAT, nullptr);
    GLint made = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &made);
    return made != 0;
}

// The rows a texture of `format` may have at each width up to the sides' limits. The rows a
// width takes never grow with the width, so the edge is walked once: a few thousand proxies, a
// few milliseconds on llvmpipe.
TextureRows MeasureRows(GLenum format, int max_width, int max_height) {
    TextureRows t;
    t.format = format;
    t.from = max_width + 1;
    if (TextureFits(format, max_width, max_height)) {
        return t;
    }
    // The first width that cannot take every row.
    int low = 1;
    int high = max_width;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (TextureFits(format, mid, max_height)) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    t.from = low;
    int rows = max_height;
    for (int width = t.from; width <= max_width; ++width) {
        while (rows > 0 && !TextureFits(format, width, rows)) {
            --rows;
        }
        t.rows.push_back(rows);
    }
    return t;
}

const char* FormatName(GLenum format) {
    return format == GL_RGB16F ? "GL_RGB16F (Half Float on)" : "GL_RGB32F (Half Float off)";
}

}  // namespace

std::string NoGLContextReason() {
    std::string why = platform::wgl::DisplayFailure();
    if (std::string note = MemoryLimitsNote(); !why.empty() && !note.empty()) {
        note[0] = 'T';  // "the ..."
        why += " " + note + ".";
    }
    return why;
}

std::optional<GpuLimits> QueryGpuLimits() {
    // Made as the effect's render threads make theirs, on the platform layer's display.
    GLContext* context = CreateGLContext(nullptr);
    if (context == nullptr) {
        return std::nullopt;
    }
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::optional<GpuLimits> limits;
    if (texture > 0 && viewport[0] > 0 && viewport[1] > 0) {
        const int width = std::min(texture, viewport[0]);
        const int height = std::min(texture, viewport[1]);
        limits =
            GpuLimits{width, height, renderer != nullptr ? renderer : "",
                      MeasureRows(GL_RGB16F, width, height), MeasureRows(GL_RGB32F, width, height)};
        // A proxy that fails leaves its error behind, which the effect's own checks would find.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    DestroyGLContext(context);
    return limits;
}

std::string GpuSizeRefusal(host::Host& h, const GpuLimits& limits,
                           const host::PreRenderAnswer& pre) {
    if (pre.err != PF_Err_NONE) {
        return std::string();
    }
    const A_u_long downsample = h.in_data().downsample_x.den;
    const std::string at = downsample > 1 ? " at 1/" + std::to_string(downsample) : "";
    const std::string limit = "larger than the " + SizeText(limits.max_width, limits.max_height) +
                              " pixels that the GPU (" + limits.renderer + ") renders at most";
    // Every target of the passes has the format Half Float chooses.
    const bool half = h.params().at(PARAM_HALF_FLOAT).u.bd.value != 0;
    const TextureRows& textures = half ? limits.half_float : limits.full_float;
    const auto refusal = [&](const std::string& what, const PF_LRect& r) {
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        if (width > limits.max_width || height > limits.max_height) {
            return what + at + " is " + SizeText(width, height) + " pixels, " + limit;
        }
        const int rows = textures.MaxRows(static_cast<int>(width), limits.max_height);
        if (height <= rows) {
            return std::string();
        }
        return what + at + " is " + SizeText(width, height) + " pixels, more than one texture " +
               "of the GPU (" + limits.renderer + ") holds in " + FormatName(textures.format) +
               ": " + std::to_string(width) + " pixels wide, it takes at most " +
               std::to_string(rows) + " rows";
    };
    // The input layer's world becomes a texture of its own; the lens dirt, mask and iris layers
    // are read on the CPU only, whatever their size.
    for (const host::LayerCheckout& c : h.smart_render().checkouts) {
        if (c.index == 0 && c.err == PF_Err_NONE) {
            const std::string why = refusal("the input layer", c.result.result_rect);
            if (!why.empty()) {
                return why;
            }
        }
    }
    return refusal("the output (the layer and the glow around it)", pre.output.result_rect);
}

}  // namespace tool
