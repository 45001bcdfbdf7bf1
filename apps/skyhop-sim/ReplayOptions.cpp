/*
 * Reads the replay and recording flags into the options, then checks that they fit together. The
 * parser handles one argument at a time, and the combination check belongs after the whole command
 * line, since flags may come in any order.
 */
#include <cerrno>
#include <cstdlib>

#include "apps/skyhop-sim/SimOptions.h"

namespace sim {

namespace {
// errno is cleared first because strtoll sets it only on failure. Empty text, trailing characters
// ("12x") and overflow are refused.
bool WholeNumber(const std::string& s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && end && *end == '\0' && errno == 0;
}
}  // namespace

// True means the flag was recognised, even when its value was bad, so the caller must also look at
// `error`. Taking the value advances `i` past it.
bool ParseReplayOption(const std::string& arg, int& i, int argc, const char* const* argv, SimOptions& o, std::string& error) {
  if (arg != "--replay" && arg != "--record" && arg != "--hash-every" && arg != "--verify-score" && arg != "--ghost-out" &&
      arg != "--verify-name")
    return false;
  if (i + 1 >= argc) {
    error = arg + " needs a value";
    return true;
  }
  const std::string value = argv[++i];
  if (arg == "--replay") {
    o.replay = value;
  } else if (arg == "--record") {
    o.record = value;
  } else if (arg == "--ghost-out") {
    o.ghostOut = value;
  } else if (arg == "--verify-name") {
    o.verifyName = value;
  } else {
    long long n = 0;
    if (!WholeNumber(value, n) || n < (arg == "--hash-every" ? 1 : 0)) {
      error = arg + (arg == "--hash-every" ? " needs a number of frames of 1 or more" : " needs a score in whole seconds, 0 or more") +
              ", got \"" + value + "\"";
      return true;
    }
    if (arg == "--hash-every") o.hashEvery = n;
    else o.verifyScore = n;
  }
  return true;
}

bool CheckReplayOptions(const SimOptions& o, std::string& error) {
  if (o.verifyName && !o.verifyScore) {
    error = "--verify-name goes with --verify-score";
    return false;
  }
  if (o.replay.empty()) {
    if (o.verifyScore) error = "--verify-score checks a recorded run: give --replay FILE";
    else if (!o.ghostOut.empty()) error = "--ghost-out keeps a recorded run's ghost: give --replay FILE";
    return error.empty();
  }
  // A recording brings its own input, seed, frame time and saved progress.
  const char* clash = !o.input.empty() ? "--input" : !o.prefs.empty() ? "--prefs" : nullptr;
  // When both flags are given, only --input is named.
  if (clash) {
    error = std::string("--replay brings its own input and saved progress: leave out ") + clash;
    return false;
  }
  return true;
}

}  // namespace sim
