#include "apps/skyhop-sim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sim {

long long SimOptions::FrameCount() const {
  if (frames) return *frames;
  if (seconds) {
    // Counted in floating point first: a huge --seconds must not wrap round to no frame at all.
    const double count = std::ceil(*seconds / dt - 1e-9);
    if (!(count < static_cast<double>(std::numeric_limits<long long>::max()))) return std::numeric_limits<long long>::max();
    return static_cast<long long>(count);
  }
  return 600;
}

namespace {
bool ToDouble(const std::string& s, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && errno == 0 && std::isfinite(out);
}
bool ToInteger(const std::string& s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && end && *end == '\0' && errno == 0;
}
}  // namespace

bool ParseOptions(int argc, const char* const* argv, SimOptions& o, std::string& error) {
  constexpr long long kMaxFrames = 100'000'000;  // about 19 days of play at 60 frames/s
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--scene") {
      if (!value(o.scene)) return false;
    } else if (arg == "--input") {
      if (!value(o.input)) return false;
    } else if (arg == "--frames") {
      long long n;
      if (!value(v)) return false;
      if (!ToInteger(v, n) || n < 0 || n > kMaxFrames) {
        error = "--frames needs a whole number from 0 to " + std::to_string(kMaxFrames) + ", got \"" + v + "\"";
        return false;
      }
      o.frames = n;
    } else if (arg == "--seconds") {
      double s;
      if (!value(v)) return false;
      if (!ToDouble(v, s) || s < 0) {
        error = "--seconds needs a number of seconds of 0 or more, got \"" + v + "\"";
        return false;
      }
      o.seconds = s;
    } else if (arg == "--dt") {
      double d;
      if (!value(v)) return false;
      if (!ToDouble(v, d) || d <= 0 || d > 1) {
        error = "--dt needs a frame time above 0 and at most 1 second, got \"" + v + "\"";
        return false;
      }
      o.dt = d;
    } else if (arg == "--prefs") {
      if (!value(o.prefs)) return false;
    } else if (arg == "--leaderboard") {
      if (!value(o.leaderboardFile)) return false;
    } else if (arg == "--leaderboard-url") {
      if (!value(o.leaderboardUrl)) return false;
    } else if (arg == "--settings") {
      if (!value(o.settings)) return false;
    } else if (arg == "--device-secret") {
      if (!value(o.deviceSecret)) return false;
    } else if (arg == "--offline") {
      o.offline = true;
    } else if (arg == "--trace") {
      if (!value(o.trace)) return false;
    } else if (arg == "--watch") {
      if (!value(v)) return false;
      o.watches.push_back(v);
    } else if (arg == "--seed") {
      long long n;
      if (!value(v)) return false;
      if (!ToInteger(v, n) || n < 0) {
        error = "--seed needs a whole number of 0 or more, got \"" + v + "\"";
        return false;
      }
      o.seed = static_cast<unsigned long long>(n);
    } else if (arg == "--help" || arg == "-h") {
      error = "usage: skyhop-sim --scene FILE [--input FILE] [--frames N | --seconds S] [--dt S] [--prefs FILE] "
              "[--leaderboard FILE | --leaderboard-url URL] [--settings FILE] [--device-secret FILE] [--offline] "
              "[--trace FILE|-] [--watch PATH]... [--seed N]";
      return false;
    } else {
      error = "unknown argument \"" + arg + "\" (see --help)";
      return false;
    }
  }
  if (o.scene.empty()) {
    error = "--scene FILE is required";
    return false;
  }
  if (o.frames && o.seconds) {
    error = "give --frames or --seconds, not both";
    return false;
  }
  if (!o.leaderboardFile.empty() && !o.leaderboardUrl.empty()) {
    error = "give --leaderboard or --leaderboard-url, not both";
    return false;
  }
  if (o.FrameCount() > kMaxFrames) {
    error = "the run is longer than " + std::to_string(kMaxFrames) + " frames";
    return false;
  }
  return true;
}

}  // namespace sim
