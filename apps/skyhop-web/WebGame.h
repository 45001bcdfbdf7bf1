#pragma once
// The game in a browser page: a shipped scene with the browser's services, stepped and drawn by
// the page's animation frames at the run clock's rate at most, its saves in the page's persistent
// folder (IndexedDB behind it; see web/pre.js). The canvas is the desktop game's SDL window and
// GL renderer, on WebGL 2; fingers, mouse and keys arrive through SDL as on desktop.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace sky {
class PrefsStore;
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
  /// One animation frame at `nowSeconds` (the page's clock); skipped while it comes sooner than
  /// the target frame rate allows.
  void OnAnimationFrame(double nowSeconds);
  /// The page is being hidden or closed: what was written goes to the store now.
  void OnPageHidden();

  sky::Scene& scene() { return *scene_; }
  long long frames() const { return frames_; }

 private:
  std::unique_ptr<sky::SdlPlatform> platform_;
  std::unique_ptr<sky::GlRenderer> renderer_;
  std::unique_ptr<sky::PrefsStore> prefs_;
  std::unique_ptr<sky::AudioBackend> audio_;
  std::unique_ptr<sky::AudioClipLibrary> clips_;
  std::unique_ptr<sky::Scene> scene_;
  double lastFrame_ = -1.0;
  long long frames_ = 0;
};

}  // namespace web
