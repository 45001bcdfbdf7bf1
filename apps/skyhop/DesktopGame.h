#pragma once
// The desktop game: a scene with the simulator's services (saves, leaderboard, analytics, ads'
// network), sound through OpenAL, drawn in an SDL window by the GL renderer at the run clock's
// frame rate. With --replay the simulator itself runs the recorded run (its checks, its trace,
// its input at their frames) and the window only shows it and plays its sounds.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/skyhop/DesktopOptions.h"

namespace sky {
class AudioBackend;
class AudioClipLibrary;
class GlRenderer;
class PrefsStore;
class Scene;
class SdlPlatform;
}  // namespace sky

namespace sim {
class Simulator;
}

namespace desktop {

class DesktopGame {
 public:
  /// `started`: when the process started, for the start-up time of --stats.
  DesktopGame(DesktopOptions options, std::chrono::steady_clock::time_point started);
  ~DesktopGame();
  DesktopGame(const DesktopGame&) = delete;
  DesktopGame& operator=(const DesktopGame&) = delete;

  /// Window, renderer, scene; false with a one-line reason.
  bool Setup(std::string& error);
  /// The frame loop until the window closes (or --frames); returns the exit code.
  int Run();

 private:
  bool SetupGame(std::string& error);
  bool SetupReplay(std::string& error);
  /// The system's sound device (silent when there is none) and the scene's clip folder.
  void OpenAudio(const std::string& scenePath);
  /// The scene shown: the game's own, or the one the replay's simulator runs.
  sky::Scene& scene();
  bool WriteScreenshot(std::string& error);
  void PrintStats() const;

  DesktopOptions options_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<sky::SdlPlatform> platform_;
  std::unique_ptr<sky::GlRenderer> renderer_;
  std::unique_ptr<sky::PrefsStore> prefs_;
  std::unique_ptr<sky::AudioBackend> audio_;       ///< outlives the scene's sources
  std::unique_ptr<sky::AudioClipLibrary> clips_;
  std::unique_ptr<sky::Scene> scene_;
  std::unique_ptr<sim::Simulator> replay_;         ///< --replay: runs the recording instead of scene_
  double startupSeconds_ = 0.0;
  double loopSeconds_ = 0.0;          ///< the whole frame loop, waits included
  std::vector<double> frameSeconds_;  ///< work per frame (events, step, draw, swap), not the wait
};

/// The scene to run when none is given: the character scene next to the working folder, or
/// the one in the source tree this program was built from.
std::string DefaultScene();

}  // namespace desktop
