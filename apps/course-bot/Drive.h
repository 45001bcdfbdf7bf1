#pragma once
// One bot run: the simulator with the bot's events fed in before each frame, and the events
// written down as an input script that replays the same run.
#include <string>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/SimOptions.h"

namespace bot {

struct DriveOptions {
  sim::SimOptions sim;       ///< the scene and the services; its input script is not used
  std::string route;         ///< the route file
  long long maxFrames = 60LL * 60 * 15;  ///< give up after this many frames (15 minutes of game time)
};

struct DriveResult {
  bool finished = false;     ///< the route ran to its end
  std::string error;         ///< why not
  long long frames = 0;      ///< frames run
  int deaths = 0, falls = 0;
  double wallSeconds = 0.0;
  nlohmann::json script;     ///< {"frames": N, "events": [...]}
};

DriveResult Drive(const DriveOptions& options);

/// The script as the repository keeps it: a comment, then one event a line.
std::string FormatScript(const nlohmann::json& script, const std::string& comment);

}  // namespace bot
