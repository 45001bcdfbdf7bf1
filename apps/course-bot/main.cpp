// course-bot: plays a course along its route through real input events in the simulator, and
// writes the events down as an input script that skyhop-sim replays exactly.
//   course-bot --scene assets/scenes/course.json --route tools/course/route.json
//              --out assets/scenes/course-bot-input.json [--max-frames N] [--seed N] [--trace FILE] [--watch PATH]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "apps/course-bot/Drive.h"

namespace {
const char* kUsage =
    "usage: course-bot --scene FILE --route FILE --out FILE [--max-frames N] [--seed N]\n"
    "                  [--trace FILE|-] [--watch PATH]...   (the simulator's trace of the bot's run)\n";

bool ParseArguments(int argc, char** argv, bot::DriveOptions& options, std::string& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      error = arg + " needs a value";
      return false;
    }
    const std::string value = argv[++i];
    try {
      if (arg == "--scene") options.sim.scene = value;
      else if (arg == "--route") options.route = value;
      else if (arg == "--out") out = value;
      else if (arg == "--max-frames") options.maxFrames = std::stoll(value);
      else if (arg == "--seed") options.sim.seed = std::stoull(value);
      else if (arg == "--trace") options.sim.trace = value;
      else if (arg == "--watch") options.sim.watches.push_back(value);
      else {
        error = "unknown option " + arg;
        return false;
      }
    } catch (const std::exception&) {
      error = arg + ": not a number: " + value;
      return false;
    }
  }
  if (options.sim.scene.empty() || options.route.empty() || out.empty()) {
    error = "--scene, --route and --out are required";
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  bot::DriveOptions options;
  std::string out, error;
  if (!ParseArguments(argc, argv, options, out, error)) {
    std::fprintf(stderr, "course-bot: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const bot::DriveResult run = bot::Drive(options);
  if (!run.finished) {
    std::fprintf(stderr, "course-bot: %s\n", run.error.c_str());
    return 1;
  }
  const std::string comment =
      "The course bot's run, written by course-bot from " + options.route + " (do not edit: run the bot again).\n" +
      "Replay: skyhop-sim --scene " + options.sim.scene + " --input THIS_FILE --trace - (its " +
      std::to_string(run.frames) + " frames)";
  std::ofstream file(out, std::ios::binary);
  file << bot::FormatScript(run.script, comment);
  if (!file.flush()) {
    std::fprintf(stderr, "course-bot: cannot write %s\n", out.c_str());
    return 1;
  }
  const double gameSeconds = static_cast<double>(run.frames) / 60.0;
  std::printf("course-bot: %lld frames (%.1f s of game time) in %.3f s: %.0fx real time; %d planned falls, %d deaths\n",
              run.frames, gameSeconds, run.wallSeconds, gameSeconds / run.wallSeconds, run.falls, run.deaths);
  return 0;
}
