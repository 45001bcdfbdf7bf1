/*
 * Draws a frame in a fixed order: shadow map, opaque shapes, sky, translucent shapes, then the UI
 * on top. State::Render collects the scene into flat lists, derives the matrices and runs the
 * passes, which get their mesh buffers from Upload, a cache keyed by geometry address;
 * ForgetUnused prunes it at the end. Init must succeed before the first Render, and setup, drawing
 * and destruction need the same GL context current. The passes share the depth, blend and cull
 * switches, so a new pass has to leave them as the next one expects.
 */
#include "engine/render/gl/GlRenderer.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/SceneDrawList.h"
#include "engine/render/SceneToClip.h"
#include "engine/render/UiDrawList.h"
#include "engine/render/gl/GlApi.h"
#include "engine/render/gl/GlProgram.h"
#include "engine/render/gl/GlShaders.h"

namespace sky {

namespace {

constexpr int kShadowMapSize = 1024;     ///< texels per side: 6 cm each over the shadowed box
constexpr float kShadowRadius = 30.0f;   ///< units: half-size of the shadowed box around the view
constexpr float kShadowAhead = 0.5f;     ///< share of the radius the box sits ahead of the camera
constexpr float kFogDensity = 0.006f;    ///< per unit: a third of the way to the horizon's colour at ~70 units
// The sky and the clear colour use the square roots of these, a gamma 2 approximation, while lit
// shapes get them as they are: a horizon red of 0.72 clears to about 0.85.
const glm::vec3 kSkyZenith{0.22f, 0.42f, 0.78f};
const glm::vec3 kSkyHorizon{0.72f, 0.82f, 0.92f};
const glm::vec3 kGround{0.30f, 0.28f, 0.25f};

struct GpuMesh {
  GLuint vao = 0, positions = 0, normals = 0, indices = 0;
  GLsizei count = 0;
  std::uint64_t version = 0;
  size_t vertexCount = 0, indexCount = 0;  ///< with the version: new geometry at a freed one's address is not taken for it
  std::uint64_t usedFrame = 0;
};

void SetVec3(GLint at, glm::vec3 v) { glUniform3f(at, v.x, v.y, v.z); }

}  // namespace

struct GlRenderer::State {
  gl::Program mesh, shadow, sky, ui;
  GLuint shadowTexture = 0, shadowFramebuffer = 0;
  // The core profile refuses to draw with no vertex array bound, even for the sky, which has no
  // attributes.
  GLuint emptyVao = 0;
  GLuint uiVao = 0, uiVertices = 0, uiIndices = 0, atlas = 0;
  FontAtlas font;
  SceneDrawCollector collector;
  SceneDrawList list;
  UiDrawList uiList;
  std::unordered_map<const MeshData*, GpuMesh> meshes;
  std::uint64_t frame = 0;

  // GL ignores the deletion of name 0, so this also works after an Init that stopped halfway. The
  // programs free themselves afterwards, as members.
  ~State() {
    for (auto& [data, m] : meshes) Release(m);
    GLuint buffers[] = {uiVertices, uiIndices};
    glDeleteBuffers(2, buffers);
    GLuint arrays[] = {emptyVao, uiVao};
    glDeleteVertexArrays(2, arrays);
    GLuint textures[] = {shadowTexture, atlas};
    glDeleteTextures(2, textures);
    glDeleteFramebuffers(1, &shadowFramebuffer);
  }

  static void Release(GpuMesh& m) {
    GLuint buffers[] = {m.positions, m.normals, m.indices};
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &m.vao);
  }

  // Returns the buffers for this geometry, filling them when it is new or changed. The reference
  // stays valid while later uploads grow the map, as unordered_map does not move its elements.
  // After an upload no vertex array is bound, so callers bind theirs after the call.
  const GpuMesh& Upload(const MeshData& data) {
    GpuMesh& m = meshes[&data];
    // Stamped on cache hits too, or ForgetUnused would drop a mesh that is still in use.
    m.usedFrame = frame;
    if (m.vao && m.version == data.version && m.vertexCount == data.positions.size() && m.indexCount == data.indices.size())
      return m;
    if (!m.vao) {
      glGenVertexArrays(1, &m.vao);
      GLuint buffers[3];
      glGenBuffers(3, buffers);
      m.positions = buffers[0];
      m.normals = buffers[1];
      m.indices = buffers[2];
    }
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.positions.size() * sizeof(glm::vec3)), data.positions.data(), GL_STATIC_DRAW);
    // The pointer call records whichever buffer is bound to GL_ARRAY_BUFFER, so each buffer has to
    // be bound before its own attribute is described.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, m.normals);
    // A source that gave fewer normals than positions gets the rest pointing up.
    std::vector<glm::vec3> normals = data.normals;
    // The resize also cuts surplus normals, keeping both attributes the same length.
    normals.resize(data.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(normals.size() * sizeof(glm::vec3)), normals.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glEnableVertexAttribArray(1);
    // The index binding belongs to the vertex array, so it has to happen while that is bound, and
    // it comes back with it at draw time.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    // An index past the vertices would have the driver read outside the buffer: such geometry
    // is not drawn (once said).
    const bool inRange = std::all_of(data.indices.begin(), data.indices.end(),
                                     [&](std::uint32_t i) { return i < data.positions.size(); });
    if (!inRange) Log::Error("Render: run-time geometry with an index past its " + std::to_string(data.positions.size()) + " vertices; not drawn");
    m.count = inRange ? static_cast<GLsizei>(data.indices.size()) : 0;
    // Recorded for rejected geometry as well, so the error is not repeated each frame while
    // nothing changes.
    m.version = data.version;
    m.vertexCount = data.positions.size();
    m.indexCount = data.indices.size();
    return m;
  }

  /// Run-time geometry that no source handed over this frame is gone (or will be replaced).
  void ForgetUnused() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      // An entry survives one frame unused: last used in frame 10, it stays in frame 11 (11 < 11
      // is false) and goes in frame 12.
      if (it->second.usedFrame + 1 < frame) {
        Release(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  bool Init(std::string& error) {
    if (!mesh.Build(gl::shaders::kMeshVertex, gl::shaders::kMeshFragment, error) ||
        !shadow.Build(gl::shaders::kShadowVertex, gl::shaders::kShadowFragment, error) ||
        !sky.Build(gl::shaders::kSkyVertex, gl::shaders::kSkyFragment, error) ||
        !ui.Build(gl::shaders::kUiVertex, gl::shaders::kUiFragment, error))
      return false;
    if (!font.Load(FontAtlas::DefaultFontPath(), error)) return false;

    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup compares a reference depth with the stored one and returns the result, not the
    // depth; with linear filtering neighbouring results can blend into softer edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // There is no colour attachment, so drawing and reading colour are switched off; otherwise
    // desktop GL would call the framebuffer incomplete.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      error = "the shadow map's framebuffer is incomplete";
      return false;
    }

    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Rows are one byte per texel and tightly packed; with GL's default alignment of 4, a 510 wide
    // atlas would be read as 512 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.width(), font.height(), 0, GL_RED, GL_UNSIGNED_BYTE, font.pixels().data());
    // Text smaller than the bake size reads the smaller levels instead of skipping texels.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVertices);
    glGenBuffers(1, &uiIndices);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices);
    // Recorded once: DrawUi refills the same buffer objects, so these offsets stay good.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
    glBindVertexArray(0);
    return true;
  }

  void DrawShadows(const glm::mat4& lightViewProjection) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(shadow.id());
    glUniformMatrix4fv(shadow.Uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    const GLint world = shadow.Uniform("uWorld");
    // Both faces cast: thin shapes (planes) and open ones still shadow.
    glDisable(GL_CULL_FACE);
    // Translucent shapes cast no shadow.
    for (const ShapeToDraw& s : list.opaque) {
      const GpuMesh& m = Upload(*s.mesh);
      glUniformMatrix4fv(world, 1, GL_FALSE, glm::value_ptr(s.world));
      glBindVertexArray(m.vao);
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void DrawSky(const glm::mat4& viewProjection) {
    glUseProgram(sky.id());
    glUniformMatrix4fv(sky.Uniform("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProjection)));
    SetVec3(sky.Uniform("uCameraPosition"), list.view.position);
    SetVec3(sky.Uniform("uSkyZenith"), glm::sqrt(kSkyZenith));
    SetVec3(sky.Uniform("uSkyHorizon"), glm::sqrt(kSkyHorizon));
    SetVec3(sky.Uniform("uGround"), glm::sqrt(kGround));
    // After the opaque shapes, at the far plane: only the pixels they left are shaded.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    // Three vertices without attributes, so the shader has to place them from their index. At the
    // far plane they still pass, since the depth test is GL_LEQUAL and untouched pixels hold the
    // cleared depth of 1.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // glClear obeys the depth mask, so leaving it off would keep the next frame's depth from being
    // cleared.
    glDepthMask(GL_TRUE);
  }

  void DrawShapes(const std::vector<ShapeToDraw>& shapes, const glm::mat4& viewProjection, const glm::mat4& lightViewProjection) {
    // Scene triangles are clockwise seen from outside (SceneToClip.h): the back faces go.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glUseProgram(mesh.id());
    glUniformMatrix4fv(mesh.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(mesh.Uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    const glm::vec3 toLight = -glm::normalize(list.light.direction);
    SetVec3(mesh.Uniform("uToLight"), toLight);
    const Color& lc = list.light.color;
    SetVec3(mesh.Uniform("uLightColor"), glm::vec3(lc.r, lc.g, lc.b) * list.light.intensity);
    SetVec3(mesh.Uniform("uSkyZenith"), kSkyZenith);
    SetVec3(mesh.Uniform("uSkyHorizon"), kSkyHorizon);
    SetVec3(mesh.Uniform("uGround"), kGround);
    SetVec3(mesh.Uniform("uCameraPosition"), list.view.position);
    glUniform1f(mesh.Uniform("uFogDensity"), kFogDensity);
    glUniform1f(mesh.Uniform("uShadowTexel"), 1.0f / kShadowMapSize);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glUniform1i(mesh.Uniform("uShadowMap"), 0);
    const GLint world = mesh.Uniform("uWorld"), normalWorld = mesh.Uniform("uNormalWorld");
    const GLint color = mesh.Uniform("uColor"), emissive = mesh.Uniform("uEmissive");
    for (const ShapeToDraw& s : shapes) {
      const GpuMesh& m = Upload(*s.mesh);
      glUniformMatrix4fv(world, 1, GL_FALSE, glm::value_ptr(s.world));
      // Normals need the inverse transpose to stay perpendicular under uneven scale: stretching x
      // by 2 multiplies a normal's x by 0.5. The result is not unit length in general.
      glUniformMatrix3fv(normalWorld, 1, GL_FALSE, glm::value_ptr(glm::inverseTranspose(glm::mat3(s.world))));
      glUniform4f(color, s.color.r, s.color.g, s.color.b, s.color.a);
      glUniform1f(emissive, s.emissive);
      glBindVertexArray(m.vao);
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    }
  }

  void DrawUi(const Scene& scene, glm::ivec2 drawable, double seconds) {
    BuildUiDrawList(scene, glm::vec2(drawable), font, seconds, uiList);
    if (uiList.indices.empty()) return;
    // The UI lies over the scene whatever its depth; Render switches the test back on at the start
    // of the next frame.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui.id());
    glUniform2f(ui.Uniform("uScreen"), static_cast<float>(drawable.x), static_cast<float>(drawable.y));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glUniform1i(ui.Uniform("uAtlas"), 0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiList.vertices.size() * sizeof(UiVertex)), uiList.vertices.data(), GL_STREAM_DRAW);
    // No bind is needed here: uiVao brings its index buffer with it.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiList.indices.size() * sizeof(std::uint32_t)), uiList.indices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(uiList.indices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
  }

  void Render(const Scene& scene, glm::ivec2 drawable, double seconds) {
    // Counted up first, as Upload stamps meshes with this number.
    ++frame;
    collector.Collect(scene, list);
    // A drawable of height 0 would divide by zero.
    const float aspect = static_cast<float>(drawable.x) / static_cast<float>(std::max(1, drawable.y));
    const glm::mat4 viewProjection = ProjectionMatrix(list.view, aspect) * ViewMatrix(list.view);
    const glm::vec3 forward = list.view.rotation * math::kForward;
    // The box is centred 30 * 0.5 = 15 units ahead, so along the view it reaches roughly 15 behind
    // the camera and 45 in front.
    const glm::mat4 lightViewProjection =
        LightViewProjection(list.light, list.view.position + forward * (kShadowRadius * kShadowAhead), kShadowRadius, kShadowMapSize);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    DrawShadows(lightViewProjection);

    // The shadow pass left the viewport at the map's size.
    glViewport(0, 0, drawable.x, drawable.y);
    const glm::vec3 clear = glm::sqrt(kSkyHorizon);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawShapes(list.opaque, viewProjection, lightViewProjection);
    DrawSky(viewProjection);
    if (!list.translucent.empty()) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // Translucent shapes are hidden by opaque ones in front but write no depth, so one cannot
      // hide another drawn after it.
      glDepthMask(GL_FALSE);
      DrawShapes(list.translucent, viewProjection, lightViewProjection);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
    }
    DrawUi(scene, drawable, seconds);
    // Last, once the passes have stamped the meshes they used.
    ForgetUnused();
  }
};

GlRenderer::GlRenderer() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is a complete type that can be deleted.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::Init(std::string& error) { return state_->Init(error); }

void GlRenderer::Render(const Scene& scene, glm::ivec2 drawable, double seconds) { state_->Render(scene, drawable, seconds); }

// Reads the bound framebuffer and returns tightly packed RGBA, top row first.
std::vector<unsigned char> GlRenderer::ReadPixels(glm::ivec2 size) const {
  std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * size.y * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's rows start at the bottom.
  const size_t row = static_cast<size_t>(size.x) * 4;
  // Swaps rows from the outside in; with 5 rows, 0 and 4 then 1 and 3 change places and row 2
  // stays.
  for (int y = 0; y < size.y / 2; ++y)
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y * row), pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     pixels.begin() + static_cast<std::ptrdiff_t>((size.y - 1 - y) * row));
  return pixels;
}

}  // namespace sky
