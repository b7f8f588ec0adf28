// Carries the glow down one level with thirteen weighted taps. srcResolution is the size of the
// target (the smaller level), so the taps are spaced in the target's texels.
in vec2 out_uvs;

uniform sampler2D videoTexture;
uniform vec2 srcResolution;

out vec3 colourOut;

vec3 tap(float dx, float dy) {
    return texture(videoTexture, out_uvs + vec2(dx, dy)).rgb;
}

void main() {
    float x = 1.0 / srcResolution.x;
    float y = 1.0 / srcResolution.y;

    vec3 centre = tap(0.0, 0.0);
    vec3 outerCorners = tap(-2.0 * x, 2.0 * y) + tap(2.0 * x, 2.0 * y) + tap(-2.0 * x, -2.0 * y) +
                        tap(2.0 * x, -2.0 * y);
    vec3 outerEdges =
        tap(0.0, 2.0 * y) + tap(-2.0 * x, 0.0) + tap(2.0 * x, 0.0) + tap(0.0, -2.0 * y);
    vec3 innerDiagonals = tap(-x, y) + tap(x, y) + tap(-x, -y) + tap(x, -y);

    // The weights add up to 1.
    colourOut =
        centre * 0.125 + outerCorners * 0.03125 + outerEdges * 0.0625 + innerDiagonals * 0.125;
}
