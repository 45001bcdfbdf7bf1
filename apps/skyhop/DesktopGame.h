#pragma once
// The desktop game: the simulator runs the scene with its services (saves, leaderboard,
// analytics, ads' network), in fixed frames of the recording's frame time, while the window draws
// it with the GL renderer and OpenAL plays its sounds. The player's input reaches the scene as
// the simulator's script events, applied and recorded the way the simulator applies a script, so
// every run can be re-run exactly (and its best run verified by the board). With --replay the
// simulator runs the recorded run instead and the window only shows it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/skyhop-sim/InputScript.h"
#include "engine/platform/FixedFrames.h"
#include "apps/skyhop/DesktopOptions.h"

namespace sky {
class AudioBackend;
class AudioClipLibrary;
class GlRenderer;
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
  bool SetupRun(std::string& error);
  /// The system's sound device (silent when there is none) and the scene's clip folder.
  void OpenAudio(const std::string& scenePath);
  /// The player's turn of a rendered frame: --input's events into SDL's queue, SDL's events into
  /// the run, then as many fixed frames as real time has made due. False when the run stops.
  bool PlayFrame(long long renderedFrame, double elapsed, bool& open, std::string& error);
  /// One of the platform's events, in the script's form: applied and recorded by the run.
  void ApplyLiveEvent(nlohmann::json event);
  bool WriteScreenshot(std::string& error);
  void PrintStats() const;

  DesktopOptions options_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<sky::SdlPlatform> platform_;
  std::unique_ptr<sky::GlRenderer> renderer_;
  std::unique_ptr<sky::AudioBackend> audio_;       ///< outlives the scene's sources
  std::unique_ptr<sky::AudioClipLibrary> clips_;
  std::unique_ptr<sim::Simulator> run_;            ///< the player's run, or with --replay the recorded one
  sim::InputScript input_;                         ///< --input: events pushed as SDL's at their rendered frame
  size_t nextInput_ = 0;
  sky::FixedFrames frames_{1.0 / 60.0};            ///< the run's frames due in real time
  double startupSeconds_ = 0.0;
  double loopSeconds_ = 0.0;          ///< the whole frame loop, waits included
  std::vector<double> frameSeconds_;  ///< work per frame (events, step, draw, swap), not the wait
};

/// The scene to run when none is given: the character scene next to the working folder, or
/// the one in the source tree this program was built from.
std::string DefaultScene();

}  // namespace desktop
