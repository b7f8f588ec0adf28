// Copies its source, for two adjacent levels of the same size.
in vec2 out_uvs;

uniform sampler2D videoTexture;

out vec3 FragColor;

void main() {
    FragColor = texture(videoTexture, out_uvs).rgb;
}
