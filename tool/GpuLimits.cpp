#include "GpuLimits.h"

#include <algorithm>
#include <cstdint>

#include "gl/GLContext.h"
#include "host/HostSmartRender.h"

namespace tool {

namespace {

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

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
        limits = GpuLimits{std::min(texture, viewport[0]), std::min(texture, viewport[1]),
                           renderer != nullptr ? renderer : ""};
    }
    DestroyGLContext(context);
    return limits;
}

std::string GpuSizeRefusal(host::Host& h, const GpuLimits& limits) {
    const host::PreRenderAnswer pre = host::SendPreRender(h);
    if (pre.err != PF_Err_NONE) {
        return std::string();
    }
    const A_u_long downsample = h.in_data().downsample_x.den;
    const std::string at = downsample > 1 ? " at 1/" + std::to_string(downsample) : "";
    const std::string limit = "larger than the " + SizeText(limits.max_width, limits.max_height) +
                              " pixels that the GPU (" + limits.renderer + ") renders at most";
    const auto refusal = [&](const std::string& what, const PF_LRect& r) {
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        if (width <= limits.max_width && height <= limits.max_height) {
            return std::string();
        }
        return what + at + " is " + SizeText(width, height) + " pixels, " + limit;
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
