#pragma once
// Command line of skyhop, the desktop game.
#include <optional>
#include <string>

namespace desktop {

struct DesktopOptions {
  std::string scene;        ///< --scene FILE; default: the character scene
  std::string prefs;        ///< --prefs FILE; default: the player's own saves (PrefsStore::DefaultPath)
  std::string settings;     ///< --settings FILE: the deployment's settings (assets/settings.json)
  bool offline = false;     ///< --offline: no network
  bool fullscreen = false;  ///< --fullscreen: the desktop's resolution
  int width = 1280;         ///< --size WxH: window points
  int height = 720;
  std::string screenshot;            ///< --screenshot FILE: write the last frame as PNG and exit
  std::optional<long long> frames;   ///< --frames N: stop after N frames (steps of 1/60 s with --screenshot)
  bool stats = false;       ///< --stats: print start-up, frame times and memory as JSON at exit
  unsigned long long seed = 0;  ///< --seed N; default: from the clock
  std::string replay;       ///< --replay FILE: show a recorded run instead of playing
  std::string trace;        ///< --trace FILE|-: the simulator's trace of the run (played or replayed)
  long long hashEvery = 0;  ///< --hash-every N: a state hash line in the trace every N frames
  std::string record;       ///< --record FILE: the whole session's recording, written at exit
  /// --input FILE: a script's key and pointer events, put into SDL's queue at their rendered
  /// frame as a player's hand would (for tests of the live path)
  std::string input;
};

/// Parses argv; false with a one-line reason (usage included) on a bad argument.
bool ParseOptions(int argc, const char* const* argv, DesktopOptions& out, std::string& error);

}  // namespace desktop
