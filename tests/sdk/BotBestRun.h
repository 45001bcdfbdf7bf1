#pragma once
// The course bot's whole run played by skyhop-sim with its saves in a folder: the best-run
// recording it leaves beside them is what the game sends a board that re-runs its uploads.
#include <string>

#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk::test {

/// The recording of the bot's best run, with its saves in `folder`; "" when the simulator
/// failed, with what it printed in `output`.
inline std::string RecordBotBestRun(const TempFolder& folder, std::string& output) {
  const std::string source = SKYHOP_SOURCE_DIR;
  Child bot({Binary("/apps/skyhop-sim/skyhop-sim"), "--scene", source + "/assets/scenes/course.json", "--input",
             source + "/assets/scenes/course-bot-input.json", "--prefs", folder / "prefs.json"});
  if (bot.Finish(output) != 0) return "";
  return ReadFile(folder / "prefs.best-run.json");
}

}  // namespace sky::sdk::test
