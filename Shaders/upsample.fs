// Carries the glow up one level with a 3 x 3 tent; the driver blends the result into the larger
// level. The taps are one target texel apart.
in vec2 out_uvs;

uniform sampler2D videoTexture;
uniform vec2 in_res;
uniform vec2 out_res;

out vec3 colourOut;

void main() {
    vec2 offset = (1.0 / in_res) * (in_res / out_res);
    vec3 sum = vec3(0.0);
    for (int b = -1; b <= 1; ++b) {
        for (int a = -1; a <= 1; ++a) {
            // 1 2 1 / 2 4 2 / 1 2 1, over 16.
            float weight = float((2 - abs(a)) * (2 - abs(b))) / 16.0;
            sum += weight * texture(videoTexture, out_uvs + vec2(a, b) * offset).rgb;
        }
    }
    colourOut = sum;
}
