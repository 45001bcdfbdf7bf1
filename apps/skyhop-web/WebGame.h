#pragma once
// The game in a browser page: a shipped scene with the browser's services, run by the simulator
// in fixed frames of the recording's frame time as the page's animation frames make them due, its
// saves and its best run's recording in the page's persistent folder (IndexedDB behind it; see
// web/pre.js). The canvas is the desktop game's SDL window and GL renderer, on WebGL 2; fingers,
// mouse and keys arrive through SDL as on desktop, and as on desktop become the simulator's
// script events, applied and recorded so the board can re-run the run.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/FixedFrames.h"

namespace sim {
class Simulator;
}

namespace sky {
class Scene;
class AudioBackend;
class AudioClipLibrary;
class GlRenderer;
class SdlPlatform;
}  // namespace sky

namespace web {

class WebGame {
 public:
  WebGame();
  ~WebGame();
  WebGame(const WebGame&) = delete;
  WebGame& operator=(const WebGame&) = delete;

  /// Canvas, renderer, store, services, sound, scene; false with a one-line reason.
  bool Setup(const std::string& scenePath, const std::string& settingsPath, std::string& error);
  /// One animation frame at `nowSeconds` (the page's clock): the page's input, the frames due,
  /// one drawing.
  void OnAnimationFrame(double nowSeconds);
  /// The page is being hidden or closed: what was written goes to the store now.
  void OnPageHidden();

  sky::Scene& scene();
  /// Frames simulated so far.
  long long frames() const;

 private:
  std::unique_ptr<sky::SdlPlatform> platform_;
  std::unique_ptr<sky::GlRenderer> renderer_;
  std::unique_ptr<sky::AudioBackend> audio_;
  std::unique_ptr<sky::AudioClipLibrary> clips_;
  std::unique_ptr<sim::Simulator> run_;
  sky::FixedFrames due_{1.0 / 60.0};
  double lastFrame_ = -1.0;
  bool firstFrameDrawn_ = false;  ///< the page is told once, for its measurements
};

}  // namespace web
