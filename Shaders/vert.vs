// Places the full-screen quad with the layer transform. The matrix multiplies the position from
// the left: it is uploaded untransposed and stored transposed for exactly this order.
in vec3 vertex;
in vec2 tex;
uniform mat4 xform;
out vec2 out_uvs;

void main() {
    out_uvs = tex;
    gl_Position = vec4(vertex, 1.0) * xform;
}
