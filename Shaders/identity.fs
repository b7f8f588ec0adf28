// Copies its source; the pass's own computation replaces this.
in vec2 out_uvs;
uniform sampler2D videoTexture;
out vec3 fragColor;

void main() {
    fragColor = texture(videoTexture, out_uvs).rgb;
}
