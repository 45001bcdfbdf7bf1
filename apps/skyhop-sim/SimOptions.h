#pragma once
// Command line of skyhop-sim.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
  std::string scene;                       ///< --scene FILE (required, once)
  std::string input;                       ///< --input FILE: the script of events
  std::optional<long long> frames;         ///< --frames N
  std::optional<double> seconds;           ///< --seconds S
  double dt = 1.0 / 60.0;                  ///< --dt S: fixed frame time
  std::string prefs;                       ///< --prefs FILE: the store used and left behind
  std::string leaderboardFile;             ///< --leaderboard FILE
  std::string leaderboardUrl;              ///< --leaderboard-url URL
  std::string settings;                    ///< --settings FILE: the deployment's settings (assets/settings.json)
  std::string deviceSecret;                ///< --device-secret FILE: this device's leaderboard secret
  std::string caFile;                      ///< --ca-file FILE: CAs for https servers; "" = settings, else system
  bool offline = false;                    ///< --offline: no network reachability
  std::string trace;                       ///< --trace FILE or "-" for stdout
  std::vector<std::string> watches;        ///< --watch PATH (repeatable)
  /// --every N after a --watch: that watch prints a changing value at most once per N frames.
  /// Index by watch; a watch past the end (or 1) prints every change.
  std::vector<long long> watchEvery;
  unsigned long long seed = 1;             ///< --seed N
  bool check = false;                      ///< --check: list the scene's problems, run no frame
  bool listTypes = false;                  ///< --list-types [TYPE]: the catalogue of component types
  std::string listType;                    ///< the one TYPE to list; empty = all
  bool help = false;                       ///< --help: the option table on stdout
  /// The frame after a leaderboard request waits for its answer (at most its time-outs), so a
  /// trace does not depend on network timing. The desktop game, which shares these services,
  /// turns it off: its frames never wait for the network.
  bool waitForNetwork = true;
  std::string replay;                      ///< --replay FILE: a recorded run (Replay.h)
  std::string record;                      ///< --record FILE: this run's recording
  long long hashEvery = 0;                 ///< --hash-every N: state hash every N frames (0: none)
  std::optional<long long> verifyScore;    ///< --verify-score N: with --replay, the score the run must upload
  std::optional<std::string> verifyName;   ///< --verify-name NAME: with --verify-score, the name the run must upload under
  std::string ghostOut;                    ///< --ghost-out FILE: with --replay, the re-run's ghost track
  /// The screen in pixels the run is played on, when not the headless default: a window's (the
  /// desktop game) or a recording's own. A recording made on one says so in its header.
  std::optional<std::array<int, 2>> screen;
  /// Played on a touch screen (the on-screen controls show), as a window on one or a recording says.
  bool touchScreen = false;

  /// Frames to run: --frames, or --seconds / dt rounded up; 600 when neither is given.
  long long FrameCount() const;
};

/// The recorded-run options (ReplayOptions.cpp): true when argv[i] is one of them, having taken
/// its value (error set when the value is bad).
bool ParseReplayOption(const std::string& arg, int& i, int argc, const char* const* argv, SimOptions& o, std::string& error);
/// How they combine with the rest; false with the reason.
bool CheckReplayOptions(const SimOptions& o, std::string& error);

/// Parses argv; false with a one-line reason on a bad argument.
bool ParseOptions(int argc, const char* const* argv, SimOptions& out, std::string& error);

/// The usage line and the table of every option (--help).
const char* HelpText();

}  // namespace sim
