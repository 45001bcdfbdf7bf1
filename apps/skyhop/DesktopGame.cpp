#include "apps/skyhop/DesktopGame.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Pointer.h"
#include "game/RegisterGame.h"
#include "sdk/analytics/Analytics.h"

namespace desktop {

namespace {
constexpr double kScreenshotFrameSeconds = 1.0 / 60.0;  ///< fixed steps, so a screenshot repeats
constexpr const char* kCharacterScene = "assets/scenes/character.json";
}  // namespace

std::string DefaultScene() {
  if (std::filesystem::exists(kCharacterScene)) return kCharacterScene;
  return std::string(SKYHOP_SOURCE_DIR) + "/" + kCharacterScene;
}

DesktopGame::DesktopGame(DesktopOptions options, std::chrono::steady_clock::time_point started)
    : options_(std::move(options)), started_(started) {}

DesktopGame::~DesktopGame() {
  // The scene first (its components may still write saves), then the store; the renderer
  // before the window whose context it draws with.
  sky::sdk::Analytics::Install(nullptr);
  scene_.reset();
  replay_.reset();
  audio_.reset();
  if (prefs_) prefs_->Close();
  renderer_.reset();
  platform_.reset();
}

bool DesktopGame::Setup(std::string& error) {
  platform_ = std::make_unique<sky::SdlPlatform>();
  sky::WindowOptions window;
  window.width = options_.width;
  window.height = options_.height;
  window.fullscreen = options_.fullscreen;
  // A recording was played on the simulator's screen; its pointer events and layout stay on it.
  window.isGameScreen = options_.replay.empty();
  if (!platform_->Open(window, error)) return false;
  renderer_ = std::make_unique<sky::GlRenderer>();
  if (!renderer_->Init(error)) {
    error = "renderer: " + error;
    return false;
  }
  return options_.replay.empty() ? SetupGame(error) : SetupReplay(error);
}

sky::Scene& DesktopGame::scene() { return replay_ ? replay_->scene() : *scene_; }

void DesktopGame::OpenAudio(const std::string& scenePath) {
  // Sound on the system's device (silent when there is none), clips from the scene's audio folder.
  audio_ = sky::OpenAudioBackend();
  clips_ = std::make_unique<sky::AudioClipLibrary>();
  clips_->SetFolder(sky::AudioClipLibrary::FolderForScene(scenePath));
}

bool DesktopGame::SetupReplay(std::string& error) {
  sim::SimOptions run;
  run.scene = options_.scene.empty() ? DefaultScene() : options_.scene;
  run.replay = options_.replay;
  run.trace = options_.trace;
  run.hashEvery = options_.hashEvery;
  run.settings = options_.settings;
  run.offline = options_.offline;
  run.frames = options_.frames;
  OpenAudio(run.scene);
  replay_ = std::make_unique<sim::Simulator>(std::move(run));
  replay_->UseAudio(*audio_, *clips_);
  return replay_->Setup(error);
}

bool DesktopGame::SetupGame(std::string& error) {
  sky::Random::Seed(options_.seed ? options_.seed
                                  : static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()));
  game::RegisterGameTypes();
  scene_ = std::make_unique<sky::Scene>();
  const std::filesystem::path prefsPath = options_.prefs.empty() ? sky::PrefsStore::DefaultPath() : std::filesystem::path(options_.prefs);
  prefs_ = std::make_unique<sky::PrefsStore>(prefsPath);
  scene_->SetService<sky::PrefsStore>(prefs_.get());
  // The same services the simulator gives a scene; input first so its step opens every frame.
  sky::InputSceneSystem::Install(*scene_);
  sky::UiPointerSystem::Of(*scene_);
  sim::SimOptions services;
  services.prefs = prefsPath.string();  // the leaderboard's device secret lives beside it
  services.settings = options_.settings;
  services.offline = options_.offline;
  services.waitForNetwork = false;
  if (!sim::InstallSimServices(*scene_, services, error)) return false;

  const std::string scene = options_.scene.empty() ? DefaultScene() : options_.scene;
  OpenAudio(scene);
  sky::AudioSystem::Install(*scene_, *audio_, *clips_);

  if (!sim::LoadSceneWithSettings(*scene_, scene, error)) return false;
  return true;
}

int DesktopGame::Run() {
  sky::InputSystem& input = sky::InputSceneSystem::Of(scene());
  sky::UiPointerSystem& pointers = sky::UiPointerSystem::Of(scene());
  const bool fixedSteps = !options_.screenshot.empty();
  // A replay lasts as long as its run did (or --frames); the simulator steps it by its own frame time.
  const std::optional<long long> frames = replay_ ? std::optional<long long>(replay_->FramesToRun()) : options_.frames;
  double previous = platform_->Seconds();
  const double loopStart = previous;
  for (long long frame = 1; !frames || frame <= *frames; ++frame) {
    const double begin = platform_->Seconds();
    if (replay_) {
      // The player's input is dropped: the recording's events drive the run.
      if (!platform_->PumpWindowEvents()) break;
      std::string error;
      if (!replay_->StepFrame(error)) {
        std::fprintf(stderr, "skyhop: %s\n", error.c_str());
        return 2;
      }
    } else {
      if (!platform_->PumpEvents(input, pointers)) break;
      const double dt = fixedSteps ? kScreenshotFrameSeconds : begin - previous;
      scene_->Step(static_cast<float>(dt));
    }
    previous = begin;
    const glm::ivec2 size = platform_->drawableSize();
    renderer_->Render(scene(), size, scene().time().unscaledTime);
    const bool last = frames && frame == *frames;
    if (last && fixedSteps) {
      std::string error;
      if (!WriteScreenshot(error)) {
        std::fprintf(stderr, "skyhop: %s\n", error.c_str());
        return 1;
      }
    }
    platform_->Present();
    const double end = platform_->Seconds();
    if (frame == 1) startupSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    frameSeconds_.push_back(end - begin);
    // A replay plays at the pace it was recorded at: one of its frames per frame time.
    if (!fixedSteps) platform_->WaitForNextFrame(replay_ ? static_cast<int>(std::lround(1.0 / replay_->frameTime())) : scene().time().targetFrameRate);
  }
  loopSeconds_ = platform_->Seconds() - loopStart;
  const int exitCode = replay_ ? replay_->Finish() : 0;
  if (options_.stats) PrintStats();
  return exitCode;
}

bool DesktopGame::WriteScreenshot(std::string& error) {
  const glm::ivec2 size = platform_->drawableSize();
  const std::vector<unsigned char> pixels = renderer_->ReadPixels(size);
  if (!stbi_write_png(options_.screenshot.c_str(), size.x, size.y, 4, pixels.data(), size.x * 4)) {
    error = "cannot write the screenshot \"" + options_.screenshot + "\"";
    return false;
  }
  return true;
}

void DesktopGame::PrintStats() const {
  std::vector<double> sorted = frameSeconds_;
  std::sort(sorted.begin(), sorted.end());
  const auto percentile = [&](double p) {
    if (sorted.empty()) return 0.0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5));
    return sorted[i] * 1000.0;
  };
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const nlohmann::json stats = {
      {"frames", sorted.size()},
      {"size", {platform_->drawableSize().x, platform_->drawableSize().y}},
      {"context", platform_->ContextDescription()},
      {"vsync", platform_->vsync()},
      {"startupToFirstFrameMs", startupSeconds_ * 1000.0},
      {"framesPerSecond", loopSeconds_ > 0.0 ? static_cast<double>(sorted.size()) / loopSeconds_ : 0.0},
      {"medianFrameMs", percentile(0.5)},
      {"p99FrameMs", percentile(0.99)},
      {"maxResidentMB", static_cast<double>(usage.ru_maxrss) / 1024.0},
  };
  std::printf("%s\n", stats.dump().c_str());
}

}  // namespace desktop
