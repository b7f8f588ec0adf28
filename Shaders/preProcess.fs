// Turns the uploaded glow source into the glow input: an optional pixel aberration between two
// channels, no negatives, a soft threshold with an optional saturation bias, the Screen clamp and
// linear light. Writes (green, blue, red), the order every later pass works in; only the Glow Input
// view, read back at once, gets (red, green, blue).
in vec2 out_uvs;

uniform sampler2D videoTexture;
uniform float satBiasF;
uniform float threshold;
uniform float thresholdSmooth;
// Exposure is applied once, by the post-process pass; the pass still sends these two.
uniform float exposure;
uniform int simple_exposureB;
uniform int gammaCorrect;
uniform float custom_gammaF;
uniform int blendModeE;
uniform int viewE;
uniform int aberration_modeE;
uniform vec2 aberration_amountF;

out vec3 FragColour;

const int VIEW_FINAL_RESULT = 1;
const int VIEW_INPUT = 2;
const int BLEND_MODE_SCREEN = 1;
const int BLEND_MODE_ADD = 2;
const int ABERRATION_MODE_NONE = 0;
const int ABERRATION_MODE_R_G = 1;
const int ABERRATION_MODE_R_B = 2;
const int ABERRATION_MODE_G_B = 3;

// HSV saturation for colours up to 1. A brighter colour is scaled down by its largest channel
// before the smallest is taken, so bright neutral colours count as partly saturated.
float rgb2s(vec3 k) {
    float largest = max(k.r, max(k.g, k.b));
    if (largest == 0.0) {
        return 0.0;
    }
    vec3 scaled = largest > 1.0 ? k / largest : k;
    float smallest = min(scaled.r, min(scaled.g, scaled.b));
    return (largest - smallest) / largest;
}

void main() {
    // c holds (green, blue, red).
    vec3 c = texture(videoTexture, out_uvs).gbr;

    if (aberration_modeE != ABERRATION_MODE_NONE) {
        vec3 ahead = texture(videoTexture, out_uvs + aberration_amountF).rgb;
        vec3 behind = texture(videoTexture, out_uvs - aberration_amountF).rgb;
        if (aberration_modeE == ABERRATION_MODE_R_G) {
            c.z = ahead.r;
            c.x = behind.g;
        } else if (aberration_modeE == ABERRATION_MODE_R_B) {
            c.z = ahead.r;
            c.y = behind.b;
        } else {
            c.x = ahead.g;
            c.y = behind.b;
        }
    }

    c = max(c, 0.0);

    if (threshold > 0.0) {
        vec3 unthresholded = c;
        float lo = threshold - thresholdSmooth;
        float hi = threshold + thresholdSmooth;
        c *= smoothstep(lo, hi, c);
        if (satBiasF != 0.0) {
            float s = rgb2s(unthresholded);
            if (satBiasF < 0.0) {
                s = 1.0 - s;
            }
            c = mix(c, unthresholded * smoothstep(lo, hi, s), abs(satBiasF));
        }
    }

    if (viewE == VIEW_INPUT) {
        // The thresholded source as it came, for display.
        FragColour = c.zxy;
        return;
    }

    if (blendModeE == BLEND_MODE_SCREEN) {
        c = min(c, 1.0);
    }
    if (gammaCorrect == 1) {
        c = pow(c, vec3(custom_gammaF));
    }
    FragColour = c;
}
