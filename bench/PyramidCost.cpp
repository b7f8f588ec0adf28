// Measures what the Exponential pyramid's render targets cost: their bytes from the level table,
// and the time to make them all up front and release them (as every frame does) against clearing
// targets that were kept from an earlier frame.
//
//   orvane_pyramid_cost WIDTH HEIGHT RADIUS PRESET RESOLUTION STEPS HALF REPEATS
//
// WIDTH x HEIGHT is the output world's size; PRESET the quality preset's number; RESOLUTION and
// STEPS the preset's pyramid scale and steps per pixel of radius; HALF 1 for half float.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/GLContext.h"
#include "render/BloomLevels.h"
#include "render/GlowPasses.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The process's resident memory now, from the kernel's own accounting.
double ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) {
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Args {
    int width, height;
    float radius;
    int preset;
    float resolution, steps;
    bool half;
    int repeats;
};

bool Parse(int argc, char** argv, Args* a) {
    if (argc != 9) {
        return false;
    }
    a->width = std::atoi(argv[1]);
    a->height = std::atoi(argv[2]);
    a->radius = static_cast<float>(std::atof(argv[3]));
    a->preset = std::atoi(argv[4]);
    a->resolution = static_cast<float>(std::atof(argv[5]));
    a->steps = static_cast<float>(std::atof(argv[6]));
    a->half = std::atoi(argv[7]) != 0;
    a->repeats = std::atoi(argv[8]);
    return a->width > 0 && a->height > 0 && a->width <= 30000 && a->height <= 30000 &&
           a->radius >= 0 && a->repeats > 0 && a->repeats <= 1000;
}

// Makes every level's three targets, as the standard driver does before its first pass.
PF_Err MakeAll(const RenderParams& p, std::vector<PX_FBO>& targets) {
    targets.clear();
    targets.resize(p.levels.size() * 3);
    PF_Err err = PF_Err_NONE;
    for (size_t i = 0; i < targets.size() && !err; ++i) {
        const BloomLevel& l = p.levels[i / 3];
        err = MakeTarget(targets[i], nullptr, l.widthL, l.heightL, GL_CLAMP_TO_EDGE, p.half_floatB);
    }
    glFinish();
    return err;
}

}  // namespace

int main(int argc, char** argv) {
    Args a{};
    if (!Parse(argc, argv, &a)) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT RADIUS PRESET RESOLUTION STEPS HALF REPEATS\n",
                     argv[0]);
        return 2;
    }
    PF_EffectWorld output{};
    output.width = a.width;
    output.height = a.height;
    RenderParams p;
    p.output_worldP = &output;
    p.quality_presetE = a.preset;
    p.radiusF = a.radius;
    p.downsample_scaleF = 1;
    p.resolutionF = a.resolution;
    p.steps_multiplierF = a.steps;
    p.level_countL = 10;
    p.aspect_xD = 1;
    p.aspect_yD = 1;
    p.half_floatB = a.half;
    ComputeBloomLevels(&p);

    // Bytes as the internal format asks for them: three channels of 2 or 4 bytes.
    const double texel = a.half ? 6 : 12;
    double all = 0;
    double largest_level = 0;
    double blurred = 0;
    for (const BloomLevel& l : p.levels) {
        const double level = texel * l.widthL * l.heightL;
        std::printf("level %dx%d\n", l.widthL, l.heightL);
        all += 3 * level;
        blurred += level;
        largest_level = std::max(largest_level, level);
    }
    std::printf("levels: %zu\n", p.levels.size());
    std::printf("targets: %zu\n", p.levels.size() * 3);
    std::printf("bytes all up front: %.0f\n", all);
    // Releasing each level's two working targets right after its blur, and making them only then,
    // holds at most every blurred target plus one level's two working targets.
    std::printf("bytes made when needed: %.0f\n", blurred + 2 * largest_level);

    GLContext* ctx = CreateGLContext(nullptr);
    if (ctx == nullptr) {
        std::fprintf(stderr, "No GL context\n");
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::vector<double> make;
    std::vector<double> clear;
    std::vector<PX_FBO> targets;
    // What the driver really holds for them, padding and all; measured before any target was
    // released, so that no freed memory the allocator kept hides part of it.
    const double before = ResidentBytes();
    PF_Err err = MakeAll(p, targets);
    std::printf("resident bytes of all targets: %.0f\n", ResidentBytes() - before);
    targets.clear();
    for (int r = 0; r < a.repeats && !err; ++r) {
        const double t0 = Now();
        err = MakeAll(p, targets);
        targets.clear();
        glFinish();
        make.push_back(Now() - t0);
    }
    if (!err) {
        err = MakeAll(p, targets);
    }
    for (int r = 0; r < a.repeats && !err; ++r) {
        const double t0 = Now();
        for (PX_FBO& t : targets) {
            if (!err) {
                err = t.ClearFBO();
            }
        }
        glFinish();
        clear.push_back(Now() - t0);
    }
    targets.clear();
    DestroyGLContext(ctx);
    if (err) {
        std::fprintf(stderr, "Making the targets failed with code %d\n", err);
        return 1;
    }
    std::printf("make and release ms: %.2f\n", Median(make));
    std::printf("clear kept ms: %.2f\n", Median(clear));
    return 0;
}
