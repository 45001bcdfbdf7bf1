#pragma once
// The OpenGL back end: draws a scene's 3D shapes (sky, sun with a shadow map, fog) and then its
// UI, reading the scene and never writing it. Needs a current GL 3.3 core / GLES 3.0 context
// (the platform's window makes one); no GL type shows outside it.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace sky {

class Scene;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  /// Compiles the shaders and bakes the font; false with the reason.
  bool Init(std::string& error);
  /// One frame into the default framebuffer of `drawable` pixels, the UI laid out on the same
  /// pixels (Screen::size()). `seconds` drives UI animation (the caret's blink).
  void Render(const Scene& scene, glm::ivec2 drawable, double seconds);
  /// The last frame as RGBA rows, top row first.
  std::vector<unsigned char> ReadPixels(glm::ivec2 size) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sky
