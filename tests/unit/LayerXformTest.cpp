#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include "render/LayerXform.h"
#include "support/Worlds.h"

namespace {

using testing_support::SizedWorld;

// Where the shader puts a quad corner: the row vector times the uploaded matrix, which GL reads
// column by column from the record's sixteen floats.
glm::vec4 ShaderPosition(const RenderParams& p, float x, float y) {
    const float* m = glm::value_ptr(p.xform_matrix);
    glm::vec4 out(0.0f);
    const glm::vec4 v(x, y, 0.0f, 1.0f);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out[column] += v[row] * m[column * 4 + row];
        }
    }
    return out;
}

TEST(LayerXform, SameSizeAndOriginIsTheIdentity) {
    PF_EffectWorld source = SizedWorld(64, 32, -5, 7);
    PF_EffectWorld output = SizedWorld(64, 32, -5, 7);
    RenderParams p;
    p.glow_source_worldP = &source;
    p.output_worldP = &output;
    ComputeLayerXform(&p);
    EXPECT_EQ(p.xform_matrix, glm::mat4(1.0f));
}

TEST(LayerXform, PlacesTheSourceAtItsOffsetInsideTheOutput) {
    PF_EffectWorld source = SizedWorld(100, 50, 0, 0);
    PF_EffectWorld output = SizedWorld(200, 100, -50, -25);
    RenderParams p;
    p.glow_source_worldP = &source;
    p.output_worldP = &output;
    ComputeLayerXform(&p);

    // Stored row by row: the first four floats are the first row of the transform.
    const float* m = glm::value_ptr(p.xform_matrix);
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[3], 0.5f * (1 + 2 * 0.5f) - 1);
    const glm::vec4 low = ShaderPosition(p, -1, -1);
    const glm::vec4 high = ShaderPosition(p, 1, 1);
    EXPECT_FLOAT_EQ(low.x, -0.5f);
    EXPECT_FLOAT_EQ(low.y, -0.5f);
    EXPECT_FLOAT_EQ(high.x, 0.5f);
    EXPECT_FLOAT_EQ(high.y, 0.5f);
    EXPECT_FLOAT_EQ(high.z, 0);
    EXPECT_FLOAT_EQ(high.w, 1);
    // In output pixels: 50 to 150 across and 25 to 75 down.
    EXPECT_FLOAT_EQ((low.x + 1) / 2 * output.width, 50);
    EXPECT_FLOAT_EQ((high.x + 1) / 2 * output.width, 150);
    EXPECT_FLOAT_EQ((low.y + 1) / 2 * output.height, 25);
    EXPECT_FLOAT_EQ((high.y + 1) / 2 * output.height, 75);
}

// A world without pixels leaves a defined transform instead of a division by zero.
TEST(LayerXform, EmptyWorldGivesTheIdentity) {
    PF_EffectWorld source = SizedWorld(100, 50, 0, 0);
    PF_EffectWorld output = SizedWorld(0, 100, 0, 0);
    RenderParams p;
    p.glow_source_worldP = &source;
    p.output_worldP = &output;
    ComputeLayerXform(&p);
    EXPECT_EQ(p.xform_matrix, glm::mat4(1.0f));
}

}  // namespace
