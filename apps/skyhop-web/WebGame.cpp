#include "apps/skyhop-web/WebGame.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>

#include "apps/skyhop-sim/Simulator.h"
#include "apps/skyhop-web/BrowserServices.h"
#include "apps/skyhop-web/PageTextInput.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Pointer.h"
#include "game/RegisterGame.h"
#include "sdk/analytics/Analytics.h"

namespace web {

namespace {
/// A frame after a pause (hidden tab, debugger) moves the game on by this much at most.
constexpr double kLongestStep = 0.1;
/// Animation frames closer than this share of the target interval are skipped: a 120 Hz screen
/// runs a 60 Hz game on every other frame, a 60 Hz screen with jitter on every frame.
constexpr double kSkipBelowInterval = 0.75;
constexpr int kDefaultFrameRate = 60;

// The page copies the persistent folder to IndexedDB (web/pre.js).
// The time of the first frame drawn, for the page's measurements (ms since navigation).
EM_JS(void, skyhop_first_frame_drawn, (), {
  if (typeof window != "undefined" && !window.skyhopFirstFrameAt) window.skyhopFirstFrameAt = performance.now();
});

EM_JS(void, skyhop_write_through, (), {
  if (Module.skyhopWriteThrough) Module.skyhopWriteThrough();
});
}  // namespace

WebGame::WebGame() = default;

WebGame::~WebGame() {
  SetTextInputScene(nullptr);
  sky::sdk::Analytics::Install(nullptr);
  scene_.reset();
  audio_.reset();
  if (prefs_) prefs_->Close();
  renderer_.reset();
  platform_.reset();
}

bool WebGame::Setup(const std::string& scenePath, const std::string& settingsPath, std::string& error) {
  // The window is the page's canvas at its CSS size; SDL keeps its pixels at the screen's density.
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  sky::WindowOptions window;
  if (cssWidth >= 1.0 && cssHeight >= 1.0) {
    window.width = static_cast<int>(cssWidth);
    window.height = static_cast<int>(cssHeight);
  }
  platform_ = std::make_unique<sky::SdlPlatform>();
  if (!platform_->Open(window, error)) return false;
  renderer_ = std::make_unique<sky::GlRenderer>();
  if (!renderer_->Init(error)) {
    error = "renderer: " + error;
    return false;
  }

  sky::Random::Seed(static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()));
  game::RegisterGameTypes();
  scene_ = std::make_unique<sky::Scene>();

  prefs_ = std::make_unique<sky::PrefsStore>(std::string(kPersistentFolder) + "/prefs.json");
  // A flush of the store is a flush of the page's store too: the file, then IndexedDB.
  prefs_->SetObserver([](const sky::PrefsEvent& event) {
    if (event.op == sky::PrefsOp::Flush) skyhop_write_through();
  });
  scene_->SetService<sky::PrefsStore>(prefs_.get());

  sky::InputSceneSystem::Install(*scene_);
  sky::UiPointerSystem::Of(*scene_);
  if (!InstallBrowserServices(*scene_, settingsPath, error)) return false;
  FollowBrowserOnline(*scene_);

  audio_ = sky::OpenAudioBackend();
  clips_ = std::make_unique<sky::AudioClipLibrary>();
  clips_->SetFolder(sky::AudioClipLibrary::FolderForScene(scenePath));
  sky::AudioSystem::Install(*scene_, *audio_, *clips_);
  return sim::LoadSceneWithSettings(*scene_, scenePath, error);
}

void WebGame::OnAnimationFrame(double nowSeconds) {
  const int rate = scene_->time().targetFrameRate > 0 ? scene_->time().targetFrameRate : kDefaultFrameRate;
  if (lastFrame_ >= 0.0 && nowSeconds - lastFrame_ < kSkipBelowInterval / rate) return;
  const double dt = lastFrame_ < 0.0 ? 1.0 / rate : std::min(nowSeconds - lastFrame_, kLongestStep);
  lastFrame_ = nowSeconds;
  FollowBrowserOnline(*scene_);
  platform_->PumpEvents(sky::InputSceneSystem::Of(*scene_), sky::UiPointerSystem::Of(*scene_));
  scene_->Step(static_cast<float>(dt));
  FollowFocusedTextField(*scene_);
  renderer_->Render(*scene_, platform_->drawableSize(), scene_->time().unscaledTime);
  platform_->Present();
  if (frames_++ == 0) skyhop_first_frame_drawn();
}

void WebGame::OnPageHidden() {
  if (prefs_) prefs_->Close();
  skyhop_write_through();
  lastFrame_ = -1.0;  // the first frame back is an ordinary one, not the whole time away
}

}  // namespace web
