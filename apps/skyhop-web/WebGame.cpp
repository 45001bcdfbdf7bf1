#include "apps/skyhop-web/WebGame.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <chrono>

#include "apps/skyhop-sim/Simulator.h"
#include "apps/skyhop-web/BrowserServices.h"
#include "apps/skyhop-web/PageTextInput.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Pointer.h"

namespace web {

namespace {
/// The simulation's frame, the recording's frame time.
constexpr double kFrameSeconds = 1.0 / 60.0;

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
  SetTextInputEvents(nullptr);
  run_.reset();
  audio_.reset();
  renderer_.reset();
  platform_.reset();
}

sky::Scene& WebGame::scene() { return run_->scene(); }

long long WebGame::frames() const { return run_ ? run_->frame() : 0; }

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

  sim::SimOptions run;
  run.scene = scenePath;
  run.dt = kFrameSeconds;
  run.seed = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
  // The store, and beside it the best run's recording that uploads carry.
  run.prefs = std::string(kPersistentFolder) + "/prefs.json";
  run.waitForNetwork = false;
  const glm::ivec2 size = platform_->drawableSize();
  run.screen = std::array<int, 2>{size.x, size.y};
  run.touchScreen = sky::Device::touchScreen();  // a phone's on-screen controls, for the re-run too
  // Started offline, the recording says so; a change later is one of its events.
  const bool online = BrowserOnline();
  run.offline = !online;
  due_ = sky::FixedFrames(run.dt);
  run_ = std::make_unique<sim::Simulator>(std::move(run));

  audio_ = sky::OpenAudioBackend();
  clips_ = std::make_unique<sky::AudioClipLibrary>();
  clips_->SetFolder(sky::AudioClipLibrary::FolderForScene(scenePath));
  run_->UseAudio(*audio_, *clips_);
  run_->UseServices([settingsPath, online](sky::Scene& scene, std::string& why) {
    if (!InstallBrowserServices(scene, settingsPath, why)) return false;
    SetReachable(scene, online);
    return true;
  });
  // A flush of the store is a flush of the page's store too: the file and, written right after
  // it by the run's recorder, a new best run's recording; then both to IndexedDB in one go.
  run_->FollowPrefs([](const sky::PrefsEvent& event) {
    if (event.op == sky::PrefsOp::Flush) skyhop_write_through();
  });
  // The page's text input types and submits through the same recorded path as the keyboard.
  SetTextInputEvents([this](nlohmann::json event) {
    std::string why;
    if (!run_->ApplyEventJson(std::move(event), why)) sky::Log::Warning("skyhop: input event dropped: " + why);
  });
  return run_->Setup(error);
}

void WebGame::OnAnimationFrame(double nowSeconds) {
  const double elapsed = lastFrame_ < 0.0 ? kFrameSeconds : nowSeconds - lastFrame_;
  lastFrame_ = nowSeconds;
  sky::Scene& scene = run_->scene();
  const auto apply = [this](nlohmann::json event) {
    std::string error;
    if (!run_->ApplyEventJson(std::move(event), error)) sky::Log::Warning("skyhop: input event dropped: " + error);
  };
  // The network's state is the device's, like the screen's: applied and recorded at this frame.
  if (const std::optional<bool> online = BrowserOnlineChange(scene)) apply({{"online", *online}});
  platform_->PumpEvents(sky::InputSceneSystem::Of(scene), sky::UiPointerSystem::Of(scene), apply);
  // A page too slow (or back from a pause) falls behind real time; every frame is the same step.
  for (int due = due_.Due(elapsed); due > 0; --due) {
    std::string error;
    if (!run_->StepFrame(error)) sky::Log::Error("skyhop: " + error);
  }
  FollowFocusedTextField(scene);
  renderer_->Render(scene, platform_->drawableSize(), scene.time().unscaledTime);
  platform_->Present();
  if (!firstFrameDrawn_) {
    firstFrameDrawn_ = true;
    skyhop_first_frame_drawn();
  }
}

void WebGame::OnPageHidden() {
  if (run_) run_->prefs().Close();
  skyhop_write_through();
  lastFrame_ = -1.0;  // the first frame back is an ordinary one, not the whole time away
}

}  // namespace web
