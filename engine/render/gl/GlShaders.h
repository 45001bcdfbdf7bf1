#pragma once
// The renderer's shaders, GLSL ES 3.00: the same text serves desktop GL 3.3 (GlProgram swaps
// the version line) and the web build.
namespace sky::gl::shaders {

inline constexpr const char* kMeshVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uWorld;
uniform mat3 uNormalWorld;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec4 vLightClip;
void main() {
  vec4 world = uWorld * vec4(aPosition, 1.0);
  vWorldPosition = world.xyz;
  vNormal = uNormalWorld * aNormal;
  vLightClip = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

// Lambert sun with a filtered shadow map, a sky-and-ground ambient, emission, and fog
// toward the horizon's colour. Colours are linear; the output is gamma encoded.
inline constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec4 vLightClip;
uniform vec4 uColor;
uniform float uEmissive;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGround;
uniform vec3 uCameraPosition;
uniform float uFogDensity;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
out vec4 fragColor;

float Sunlit(vec3 n) {
  vec3 p = vLightClip.xyz / vLightClip.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = mix(0.004, 0.0008, clamp(dot(n, uToLight), 0.0, 1.0));
  // Four bilinear comparisons (the sampler filters each over 2x2 texels): soft edges for the
  // price of four lookups, which a software renderer feels.
  float lit = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 offset = vec2(float(i & 1), float(i >> 1)) - 0.5;
    lit += texture(uShadowMap, vec3(p.xy + offset * uShadowTexel, p.z - bias));
  }
  return lit * 0.25;
}

void main() {
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, uToLight), 0.0);
  float sun = diffuse > 0.0 ? diffuse * Sunlit(n) : 0.0;
  vec3 ambient = mix(uGround, uSkyZenith, n.y * 0.5 + 0.5) * 0.4;
  vec3 color = uColor.rgb * (ambient + uLightColor * sun * 0.8);
  color = mix(color, uColor.rgb, uEmissive);
  float fog = 1.0 - exp(-uFogDensity * length(vWorldPosition - uCameraPosition));
  color = mix(color, uSkyHorizon, clamp(fog, 0.0, 1.0));
  fragColor = vec4(sqrt(color), uColor.a);  // gamma 2: close to the screen's, and cheap
}
)";

inline constexpr const char* kShadowVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
uniform mat4 uWorld;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * uWorld * vec4(aPosition, 1.0); }
)";

inline constexpr const char* kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// One triangle covering the screen behind everything; each pixel shades by its view ray's
// height. The ray's far point is unprojected per corner and interpolated, which is exact for
// homogeneous points and spares every pixel a matrix product.
inline constexpr const char* kSkyVertex = R"(#version 300 es
precision highp float;
uniform mat4 uInverseViewProjection;
out vec4 vFar;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vFar = uInverseViewProjection * vec4(corner, 1.0, 1.0);
  gl_Position = vec4(corner, 1.0, 1.0);  // at the far plane: drawn only where nothing else is
}
)";

// The gradient's colours come gamma encoded: a gradient needs no linear blending.
inline constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec4 vFar;
uniform vec3 uCameraPosition;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGround;
out vec4 fragColor;
void main() {
  vec3 ray = vFar.xyz / vFar.w - uCameraPosition;
  float height = ray.y * inversesqrt(dot(ray, ray));
  vec3 color = height >= 0.0 ? mix(uSkyHorizon, uSkyZenith, sqrt(height)) : mix(uSkyHorizon, uGround, sqrt(-height));
  fragColor = vec4(color, 1.0);
}
)";

inline constexpr const char* kUiVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

}  // namespace sky::gl::shaders
