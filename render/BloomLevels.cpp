#include "BloomLevels.h"

#include <algorithm>
#include <cmath>

#include "Rects.h"

namespace {

// How much level j (1 to 9) adds for a Radius a in full-resolution pixels: the larger levels fade
// in as the radius grows, so a small radius is not smeared by blurs far wider than itself.
struct LevelWeight {
    float lo;
    float span;
};
constexpr LevelWeight kLevelWeights[] = {
    {0, 20}, {0, 40}, {5, 55}, {10, 70}, {20, 100}, {35, 105}, {60, 100}, {90, 90}, {110, 110},
};

float PresetWeight(size_t level, float a) {
    if (level == 0 || level > std::size(kLevelWeights)) {
        return 1;
    }
    const LevelWeight& w = kLevelWeights[level - 1];
    const float weight = (a - w.lo) / w.span;
    if (std::isnan(weight)) {
        return 0;
    }
    return std::clamp(weight, 0.0f, 1.0f);
}

// Halves the radius until it is at most one pixel, within the level count.
void TrimLevelCount(RenderParams* p) {
    for (int32_t i = 1; i <= p->level_countL; ++i) {
        p->radiusF = static_cast<float>(p->radiusF * 0.5);
        if (p->radiusF <= 1) {
            p->level_countL = i;
            return;
        }
    }
}

void AddLevels(RenderParams* p, float a) {
    const int32_t preset = p->quality_presetE;
    float radius = p->radiusF;
    float scale =
        preset == QUALITY_PRESET_CUSTOM || preset < QUALITY_PRESET_STANDARD ? p->resolutionF : 1;
    for (int32_t j = 0; j < p->level_countL; ++j) {
        if (j > 0) {
            radius = static_cast<float>(2.0 * radius);
            scale = preset == QUALITY_PRESET_CUSTOM ? p->resolutionF : p->resolutionF * scale;
        }
        BloomLevel level = {};
        level.scaleF = scale;
        level.radiusF = radius;
        if (preset == QUALITY_PRESET_EXTREME) {
            const double m = 0.2 * std::max(radius * p->aspect_xD, radius * p->aspect_yD);
            level.weightF = m < 1 ? static_cast<float>(m) : 1.0f;
        } else if (preset == QUALITY_PRESET_CUSTOM) {
            level.weightF = 1;
        } else {
            level.weightF = PresetWeight(static_cast<size_t>(j), a);
            if (level.weightF == 0) {
                p->level_countL = j + 1;
            }
        }
        p->levels.push_back(level);
    }
}

// Sizes, steps and strides of a level in its own pixels. An output without pixels gives levels
// without pixels, and strides of 0 rather than infinities.
void SizeLevel(const RenderParams& p, BloomLevel* level) {
    const float s = level->scaleF;
    level->radiusF = level->radiusF * s;
    level->radius_xD = level->radiusF * p.aspect_xD;
    level->radius_yD = level->radiusF * p.aspect_yD;
    level->steps_xL = std::max(ClampToLong(std::ceil(p.steps_multiplierF * level->radius_xD)), 1);
    level->steps_yL = std::max(ClampToLong(std::ceil(p.steps_multiplierF * level->radius_yD)), 1);
    level->widthL = ClampToLong(std::ceil(p.output_worldP->width * static_cast<double>(s)));
    level->heightL = ClampToLong(std::ceil(p.output_worldP->height * static_cast<double>(s)));
    level->stride_xF =
        level->widthL == 0
            ? 0.0f
            : static_cast<float>((level->radius_xD / level->steps_xL) * (1.0 / level->widthL));
    level->stride_yF =
        level->heightL == 0
            ? 0.0f
            : static_cast<float>((level->radius_yD / level->steps_yL) * (1.0 / level->heightL));
}

}  // namespace

PF_Err ComputeBloomLevels(RenderParams* params) {
    RenderParams* p = params;
    const float a = p->radiusF / p->downsample_scaleF;
    TrimLevelCount(p);
    AddLevels(p, a);
    if (p->quality_presetE == QUALITY_PRESET_EXTREME && !p->levels.empty()) {
        BloomLevel& last = p->levels.back();
        last.weightF = 1;
        last.radiusF = std::max(last.radiusF, 1.0f);
    }
    for (BloomLevel& level : p->levels) {
        SizeLevel(*p, &level);
    }
    if (p->quality_presetE == QUALITY_PRESET_EXTREME) {
        p->quality_presetE = QUALITY_PRESET_CUSTOM;
    }
    return PF_Err_NONE;
}
