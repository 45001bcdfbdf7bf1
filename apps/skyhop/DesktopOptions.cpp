/*
 * Reads the arguments once from left to right, writing each option straight into the caller's
 * struct, and then checks the combinations that can only be judged once the whole line is known.
 * The first problem fills the error text and ends the parse, so after a false return the options
 * may be half filled. When an option with a value is repeated, the later value wins.
 */
#include "apps/skyhop/DesktopOptions.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace desktop {

namespace {

constexpr const char* kUsage =
    "usage: skyhop [--scene FILE] [--prefs FILE] [--settings FILE] [--offline] [--fullscreen] [--size WxH] "
    "[--screenshot FILE --frames N] [--frames N] [--stats] [--seed N] [--record FILE] [--input FILE] [--replay FILE] "
    "[--trace FILE|-] [--hash-every N]";

// The whole text has to be the number: from_chars stops at the first character it can't use, so
// "12x" leaves `end` short of the text's end and fails. Empty text, a leading space or plus sign,
// a value too large for T, and a minus sign with an unsigned T fail as well.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, DesktopOptions& o, std::string& error) {
  bool seedGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as it stands, which lets `--trace -` through, and moves `i` past it
    // so that the loop doesn't read the value as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value; " + kUsage;
        return false;
      }
      into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--scene") {
      if (!value(o.scene)) return false;
    } else if (arg == "--prefs") {
      if (!value(o.prefs)) return false;
    } else if (arg == "--settings") {
      if (!value(o.settings)) return false;
    } else if (arg == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (arg == "--replay") {
      if (!value(o.replay)) return false;
    } else if (arg == "--record") {
      if (!value(o.record)) return false;
    } else if (arg == "--input") {
      if (!value(o.input)) return false;
    } else if (arg == "--trace") {
      if (!value(o.trace)) return false;
    } else if (arg == "--hash-every") {
      if (!value(text)) return false;
      // 0 is refused because it is the field's default and means no hashes, as the check after the
      // loop reads it.
      if (!ParseNumber(text, o.hashEvery) || o.hashEvery < 1) {
        error = "--hash-every: expected a number of frames of 1 or more, found \"" + text + "\"";
        return false;
      }
    } else if (arg == "--offline") {
      o.offline = true;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--frames") {
      // Parsed into a plain number first, so the optional stays empty until a value has passed.
      long long n = 0;
      if (!value(text)) return false;
      if (!ParseNumber(text, n) || n < 1) {
        error = "--frames: expected a whole number of at least 1, found \"" + text + "\"";
        return false;
      }
      o.frames = n;
    } else if (arg == "--seed") {
      if (!value(text)) return false;
      // Noted apart from the value, since `--seed 0` can't be told from the default seed.
      seedGiven = true;
      if (!ParseNumber(text, o.seed)) {
        error = "--seed: expected a whole number, found \"" + text + "\"";
        return false;
      }
    } else if (arg == "--size") {
      if (!value(text)) return false;
      // "1280x720" splits at index 4 into "1280" and "720". A second x, as in "1280x720x2", leaves
      // "720x2", which ParseNumber refuses, and so does a missing side.
      const size_t x = text.find('x');
      if (x == std::string::npos || !ParseNumber(std::string_view(text).substr(0, x), o.width) ||
          !ParseNumber(std::string_view(text).substr(x + 1), o.height) || o.width < 1 || o.height < 1) {
        error = "--size: expected WIDTHxHEIGHT such as 1280x720, found \"" + text + "\"";
        return false;
      }
    } else {
      error = "unknown argument \"" + std::string(arg) + "\"; " + kUsage;
      return false;
    }
  }
  // Tested after the loop so that the two options may come in either order.
  if (o.hashEvery && o.trace.empty()) {
    error = "--hash-every writes its hashes into the trace: give --trace FILE|-";
    return false;
  }
  if (!o.replay.empty() && !o.input.empty()) {
    error = "--input plays the window, a replay plays its recording: leave out --input";
    return false;
  }
  // A recording brings its own seed and the saved progress its run started from.
  if (!o.replay.empty() && (seedGiven || !o.prefs.empty())) {
    error = std::string("--replay brings its own seed and saved progress: leave out ") + (seedGiven ? "--seed" : "--prefs");
    return false;
  }
  if (!o.screenshot.empty() && !o.frames) {
    error = "--screenshot needs --frames N (how many frames to render first)";
    return false;
  }
  return true;
}

}  // namespace desktop
