#include "LayerXform.h"

#include <glm/gtc/matrix_transform.hpp>

void ComputeLayerXform(RenderParams* params) {
    const PF_EffectWorld& s = *params->glow_source_worldP;
    const PF_EffectWorld& o = *params->output_worldP;
    // Without pixels on either side nothing is placed, and the scale would divide by zero.
    if (o.width == 0 || o.height == 0 || s.width == 0 || s.height == 0) {
        params->xform_matrix = glm::mat4(1.0f);
        return;
    }
    const float ow = static_cast<float>(o.width);
    const float oh = static_cast<float>(o.height);
    const float sx = static_cast<float>(s.width) / ow;
    const float sy = static_cast<float>(s.height) / oh;
    // The origins' difference in double: two origins far apart would wrap round in int.
    const float ox = (static_cast<float>(static_cast<double>(s.origin_x) - o.origin_x) / ow) / sx;
    const float oy = (static_cast<float>(static_cast<double>(s.origin_y) - o.origin_y) / oh) / sy;
    const glm::mat4 identity(1.0f);
    // Read right to left on a column vector: offset inside the target, then from [-1, 1] to
    // [0, 2], scale, and back.
    const glm::mat4 m = glm::translate(identity, glm::vec3(-1.0f, -1.0f, 0.0f)) *
                        glm::scale(identity, glm::vec3(sx, sy, 1.0f)) *
                        glm::translate(identity, glm::vec3(1.0f, 1.0f, 0.0f)) *
                        glm::translate(identity, glm::vec3(static_cast<float>(2.0 * ox),
                                                           static_cast<float>(2.0 * oy), 0.0f));
    // The shader multiplies a row vector by the uploaded matrix, so it is stored row by row.
    params->xform_matrix = glm::transpose(m);
}
