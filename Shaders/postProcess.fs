// Turns the accumulated glow into the final glow colour: exposure, tint with one or two colours,
// a tone-mapping operator mixed with the untouched colour, back from linear light, and the Screen
// clamp. Reads the pyramid's (green, blue, red) and writes (red, green, blue).
in vec2 out_uvs;

uniform sampler2D videoTexture;
// Always 1: exposure is applied here whatever it says, so the program may drop it.
uniform int simple_exposureB;
uniform int gammaCorrect;
uniform float custom_gammaF;
uniform int blendMode;
uniform float exposure;
uniform float tintMix;
uniform float clampMixF;
uniform int tonemapE;
uniform vec3 tintColor;
uniform int tintMode;
uniform int tintMultiB;
uniform vec3 tintColorOuter;

out vec3 FragColour;

const int BLEND_MODE_SCREEN = 1;
const int BLEND_MODE_ADD = 2;
const int TONEMAP_MODE_NONE = 1;
const int TONEMAP_MODE_BREAK = 2;
const int TONEMAP_MODE_ACES_FILMIC = 3;
const int TONEMAP_MODE_FILMIC = 4;
const int TONEMAP_MODE_HABLE = 5;
const int TONEMAP_MODE_REINHARD = 6;
const int TONEMAP_MODE_REINHARD_2 = 7;
const int TONEMAP_MODE_BREAK_2 = 8;
const int TONEMAP_MODE_CLAMP_CHROMA = 9;
const int TINT_BLEND_MULTIPLY = 1;
const int TINT_BLEND_OVERLAY = 2;
const int TINT_BLEND_SOFT_LIGHT = 3;
const float eps = 0.00001;

// bg is the glow, fg the tint colour.
vec3 overlayV(vec3 bg, vec3 fg) {
    vec3 dark = 2.0 * bg * fg;
    vec3 light = 1.0 - 2.0 * (1.0 - bg) * (1.0 - fg);
    return mix(light, dark, lessThan(bg, vec3(0.5)));
}

// a is the glow (at most 1), b the tint colour.
vec3 softLightV(vec3 a, vec3 b) {
    return (1.0 - 2.0 * b) * a * a + 2.0 * b * a;
}

// The overlay goes through a display gamma; its way back differs slightly between the inner and
// the outer colour.
vec3 tinted(vec3 c, vec3 colour, float overlayReturn) {
    if (tintMode == TINT_BLEND_MULTIPLY) {
        return c * colour;
    }
    if (tintMode == TINT_BLEND_OVERLAY) {
        vec3 blended = overlayV(pow(c, vec3(0.45)), pow(colour, vec3(0.45)));
        return pow(blended, vec3(overlayReturn));
    }
    if (tintMode == TINT_BLEND_SOFT_LIGHT) {
        return softLightV(c, colour);
    }
    return c;
}

vec3 DoTint(vec3 c) {
    if (tintMode == TINT_BLEND_SOFT_LIGHT) {
        c = min(c, 1.0);
    }
    vec3 t = tinted(c, tintColor, 2.22);
    if (tintMultiB == 1) {
        // Faint glow keeps the inner colour; glow at 1 or more takes the outer one.
        t = mix(t, tinted(c, tintColorOuter, 2.2), min(c, 1.0));
    }
    // A strength above 1 extrapolates past the tinted colour, never below 0.
    return max(mix(c, t, tintMix), 0.0);
}

vec3 aces_filmic(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// Carries its own display gamma, which is taken back out.
vec3 filmic(vec3 c) {
    vec3 x = max(vec3(0.0), c - 0.004);
    return pow((x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06), vec3(2.2));
}

vec3 uncharted2_tonemap_partial(vec3 x) {
    const float A = 0.15;
    const float B = 0.50;
    const float C = 0.10;
    const float D = 0.20;
    const float E = 0.02;
    const float F = 0.30;
    x = max(x, eps);
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

// Not clamped: inputs past the white point map above 1.
vec3 uncharted2_filmic(vec3 c) {
    const float exposure_bias = 2.0;
    const vec3 W = vec3(11.2);
    return uncharted2_tonemap_partial(c * exposure_bias) / uncharted2_tonemap_partial(W);
}

vec3 reinhard2(vec3 c) {
    const float L_white = 4.0;
    return c * (1.0 + c / (L_white * L_white)) / (1.0 + c);
}

// Pulls colours towards their luminance as they brighten.
vec3 clampChroma(vec3 c) {
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return max(mix(c, vec3(l), clamp(l, 0.0, 1.0)), 0.0);
}

vec3 DoTonemap(vec3 c) {
    vec3 t = c;
    if (tonemapE == TONEMAP_MODE_ACES_FILMIC) {
        t = aces_filmic(c);
    } else if (tonemapE == TONEMAP_MODE_FILMIC) {
        t = filmic(c);
    } else if (tonemapE == TONEMAP_MODE_HABLE) {
        t = uncharted2_filmic(c);
    } else if (tonemapE == TONEMAP_MODE_REINHARD) {
        t = c / (c + 1.0);
    } else if (tonemapE == TONEMAP_MODE_REINHARD_2) {
        t = reinhard2(c);
    } else if (tonemapE == TONEMAP_MODE_CLAMP_CHROMA) {
        t = clampChroma(c);
    }
    return mix(c, t, clampMixF);
}

void main() {
    vec3 c = texture(videoTexture, out_uvs).zxy;
    c *= exposure;
    if (tintMix > 0.0) {
        c = DoTint(c);
    }
    if (tonemapE >= TONEMAP_MODE_ACES_FILMIC && clampMixF > 0.01) {
        c = DoTonemap(c);
    }
    if (gammaCorrect == 1) {
        c = pow(c, vec3(1.0 / custom_gammaF));
    }
    if (blendMode == BLEND_MODE_SCREEN) {
        c = min(c, 1.0);
    }
    FragColour = c;
}
