// The quad covers the target exactly.
in vec3 vertex;
in vec2 tex;
out vec2 out_uvs;

void main() {
    out_uvs = tex;
    gl_Position = vec4(vertex, 1.0);
}
