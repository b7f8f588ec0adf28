// One direction of the separable Gaussian blur of a level: along the width, the height, or an
// angle and its perpendicular. With glow aberration each channel spreads by its own multiplier.
in vec2 out_uvs;

uniform sampler2D videoTexture;
uniform float STEPS;
uniform float strideX;
uniform float strideY;
uniform float fadeMultiplier;
uniform bool isAngleB;
uniform bool isBlurWidthB;
uniform bool is_glow_aberrationB;
uniform float redMultF;
uniform float greenMultF;
uniform float blueMultF;
uniform bool bypassB;

out vec3 FragColour;

// t runs from -1 to 1 across the taps. Evaluated afresh at every tap on purpose: the texture
// lookups cost far more than the exponential, so weights carried from tap to tap by products
// save little, and they drift over thousands of taps.
float weight(float t) {
    return exp(-0.5 * t * t / 0.06);
}

// A step count that is not whole puts the taps between whole offsets, none at the centre.
float blurChannel(int channel, float multiplier, vec2 stride) {
    float s = max(STEPS * multiplier, 1.0);
    float sum = 0.0;
    float total = 0.0;
    for (float i = -s; i <= s; i += 1.0) {
        float w = weight(i / s);
        sum += w * texture(videoTexture, out_uvs + i * stride)[channel];
        total += w;
    }
    return sum / total;
}

void main() {
    if (bypassB) {
        FragColour = texture(videoTexture, out_uvs).rgb;
        return;
    }

    vec3 colour;
    if (!is_glow_aberrationB) {
        vec2 stride = vec2(strideX, strideY);
        vec3 sum = vec3(0.0);
        float total = 0.0;
        for (float i = -STEPS; i <= STEPS; i += 1.0) {
            float w = weight(i / STEPS);
            sum += w * texture(videoTexture, out_uvs + i * stride).rgb;
            total += w;
        }
        colour = sum / total;
    } else {
        vec2 stride = vec2(strideX, strideY);
        if (!isAngleB) {
            stride = isBlurWidthB ? vec2(strideX, 0.0) : vec2(0.0, strideY);
        }
        // The pyramid holds (green, blue, red).
        colour = vec3(blurChannel(0, greenMultF, stride), blurChannel(1, blueMultF, stride),
                      blurChannel(2, redMultF, stride));
    }

    // Only the first of the two passes carries the level's weight.
    if (isBlurWidthB) {
        colour *= fadeMultiplier;
    }
    FragColour = colour;
}
