/*
 * Turns the command line into a SimOptions and works out how many frames a run lasts. ParseOptions
 * reads the arguments from left to right, checking each value as it comes, and only afterwards
 * tests the rules that involve several options, since those may be given in either order. The
 * first problem ends parsing with a one-line reason and leaves the options partly filled, so they
 * are usable only after a true result. FrameCount also serves the last of these tests, which caps
 * the length of a run.
 */
#include "apps/skyhop-sim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace sim {

// An explicit frame count wins over seconds. ParseOptions refuses the two together, so the
// precedence matters only to code that fills in the struct itself.
long long SimOptions::FrameCount() const {
  if (frames) return *frames;
  // Taking off 1e-9 before rounding up keeps division error from adding a frame: a quotient of
  // 6.0000000001 gives 6 frames, while 6.5 still gives 7.
  if (seconds) {
    // Counted in floating point first: a huge --seconds must not wrap round to no frame at all.
    const double count = std::ceil(*seconds / dt - 1e-9);
    // The limit converts to 2^63 as a double, one above the largest long long, so a count strictly
    // below it fits the cast. Writing the test negated also sends a NaN to the limit instead of
    // into the cast.
    if (!(count < static_cast<double>(std::numeric_limits<long long>::max()))) return std::numeric_limits<long long>::max();
    return static_cast<long long>(count);
  }
  return 600;
}

namespace {
// Accepts the text only when all of it is one finite number. "1.5x" fails because parsing stops at
// the x, "1e999" because it overflows, and "inf" and "nan" because of isfinite. The empty string
// needs its own test, since its end pointer already stands on the terminator. errno is cleared
// first because strtod sets it on a range error but does not reset it on success.
bool ToDouble(const std::string& s, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && errno == 0 && std::isfinite(out);
}
// The same whole-text rule in base 10: "10.5" and "0x10" are refused, and a number too large for
// long long fails through errno.
bool ToInteger(const std::string& s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && end && *end == '\0' && errno == 0;
}

/// A file the run writes must have a folder to go in: refused at start rather than warned
/// about in the trace when the game first writes.
bool FolderExists(const std::string& option, const std::string& file, std::string& error) {
  // A bare name such as "save.json" has an empty parent and means the current folder, so it
  // passes. With the error code argument, a folder that cannot be examined counts as missing
  // instead of throwing.
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  error = option + " " + file + ": the folder " + folder.string() + " does not exist";
  return false;
}
}  // namespace

// The text is a raw string literal, printed exactly as laid out here, and the caller must not free
// it. It repeats the defaults held in SimOptions and FrameCount (600 frames, 1/60 s), so a change
// to one needs a change to the other.
const char* HelpText() {
  return R"(usage: skyhop-sim --scene FILE [--input FILE] [--frames N | --seconds S] [--dt S]
           [--prefs FILE] [--leaderboard FILE | --leaderboard-url URL] [--settings FILE]
           [--device-secret FILE] [--ca-file FILE] [--offline] [--trace FILE|-]
           [--watch PATH [--every N]]... [--seed N] [--record FILE] [--hash-every N]
       skyhop-sim --replay FILE [--verify-score N [--verify-name NAME]] [--ghost-out FILE] [--trace FILE|-] [--hash-every N] ...
       skyhop-sim --check --scene FILE [--input FILE]
       skyhop-sim --list-types [TYPE]

Runs a scene headless and deterministically; the trace is one JSON object per line.

  --scene FILE          the scene to run (required, once)
  --input FILE          a script of input events: {"events": [{"frame": N, ...}]}
  --frames N            how many frames to run (default 600)
  --seconds S           how long to run, in game seconds at --dt (instead of --frames)
  --dt S                the fixed frame time, default 1/60 s; the physics step comes from the scene
  --prefs FILE          the saved-progress file used and left behind (its folder must exist);
                        without it a temporary store is used and removed
  --leaderboard FILE    a JSON array of {"name", "score"} served to fetches; uploads are added
  --leaderboard-url URL a running skyhop-server, http://host:port or https://host:port
  --settings FILE       a deployment's settings file (assets/settings.json)
  --device-secret FILE  this device's leaderboard secret (default: device-secret next to --prefs)
  --ca-file FILE        PEM file of the CAs an https server's certificate must chain to
                        (default: the settings' tlsCaFile, else the system's store)
  --offline             no network: ads, leaderboard and analytics see none
  --trace FILE|-        where the trace goes (- = stdout); without it only the summary shows
  --watch PATH          trace a value at the first frame and whenever it changes (repeatable):
                        #id.position, #id.active, #id/Type.field, #id/Type.field[0].member, ...
  --every N             after a --watch: print that value at most once per N frames (and its
                        last value at the end), to follow a position without a line per frame
  --seed N              seed of the one random source; a seeded run repeats exactly
  --record FILE         write this run's recording (header and input events) to FILE
  --replay FILE         re-run a recording; refused (exit 2) when its scene or build differs
  --verify-score N      with --replay: exit 3 unless the re-run finishes and uploads N seconds
  --verify-name NAME    with --verify-score: the run must upload under exactly this name
  --ghost-out FILE      with --replay: write the ghost track the re-run's best time leaves (the
                        course's GhostRunner file, "<prefs>.best-ghost.json") to FILE
  --hash-every N        a "hash" trace line of the whole simulation state every N frames
  --check               load the scene (and --input), run no frame, and list every problem with
                        its object, field and fix; exit 0 clean, 1 problems found, 2 bad file
  --list-types [TYPE]   every component type (or one) with its fields (kind, default, meaning,
                        run-time only) and its operations
  --help                this text

At the end of a run one summary line goes to stderr: frames, game time, final level, finished
or not, errors and warnings logged. Exit 0 after the last frame, 2 with a one-line reason for a
bad argument, scene, script or recording, 3 when --verify-score refuses the recorded run.
)";
}

// Starts at argv[1], since argv[0] is the program. The error string must be empty on entry,
// because the recorded-run options below use it to tell a good value from a bad one.
bool ParseOptions(int argc, const char* const* argv, SimOptions& o, std::string& error) {
  constexpr long long kMaxFrames = 100'000'000;  // about 19 days of play at 60 frames/s
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like, so that "-" can reach --trace and a negative
    // number reaches its option's own range message. It moves i onto the value, and the loop's
    // increment then steps past it.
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
      if (!o.scene.empty()) {
        // The second name is peeked at for the message without going through value(), so the end
        // of argv has to be tested here.
        error = "--scene is given twice (\"" + o.scene + "\" and \"" + (i + 1 < argc ? argv[i + 1] : "") +
                "\"): a run takes one scene";
        return false;
      }
      if (!value(o.scene)) return false;
    } else if (arg == "--input") {
      if (!value(o.input)) return false;
    } else if (arg == "--frames") {
      long long n;
      if (!value(v)) return false;
      // The range is tested only after a successful conversion. Zero frames is a valid request.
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
      // The length in frames is not judged yet, because a later --dt can still change it.
      o.seconds = s;
    } else if (arg == "--dt") {
      double d;
      if (!value(v)) return false;
      // FrameCount divides by this value, so zero must never get through.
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
    } else if (arg == "--ca-file") {
      if (!value(o.caFile)) return false;
    } else if (arg == "--offline") {
      o.offline = true;
    } else if (arg == "--trace") {
      if (!value(o.trace)) return false;
    } else if (arg == "--watch") {
      if (!value(v)) return false;
      o.watches.push_back(v);
    } else if (arg == "--every") {
      long long n;
      if (!value(v)) return false;
      // The interval belongs to the latest --watch, so one must already have been read.
      if (o.watches.empty()) {
        error = "--every N goes after the --watch PATH it samples";
        return false;
      }
      if (!ToInteger(v, n) || n < 1 || n > kMaxFrames) {
        error = "--every needs a whole number of frames of 1 or more, got \"" + v + "\"";
        return false;
      }
      // Earlier watches without an interval are filled with 1. With three watches and "--every 5"
      // after the third, the list becomes 1, 1, 5. A watch added later stays past the end, which
      // also means every change is printed.
      o.watchEvery.resize(o.watches.size(), 1);
      o.watchEvery.back() = n;
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--list-types") {
      o.listTypes = true;
      // The type name is optional: a following argument that starts with "-" is left for the loop
      // to read as an option.
      if (i + 1 < argc && argv[i + 1][0] != '-') o.listType = argv[++i];
    } else if (arg == "--seed") {
      long long n;
      if (!value(v)) return false;
      if (!ToInteger(v, n) || n < 0) {
        error = "--seed needs a whole number of 0 or more, got \"" + v + "\"";
        return false;
      }
      // The cast keeps the value, as negative numbers were refused just above.
      o.seed = static_cast<unsigned long long>(n);
    } else if (ParseReplayOption(arg, i, argc, argv, o, error)) {
      // ParseReplayOption returns true for any option it recognises, even when the value is bad,
      // so only the error text separates the two cases.
      if (!error.empty()) return false;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
      // Help skips the remaining arguments and all the checks below, so it works without a scene.
      // A bad argument placed before it is still reported first.
      return true;
    } else {
      error = "unknown argument \"" + arg + "\" (see --help)";
      return false;
    }
  }
  // Listing types runs no scene, so none of the requirements below apply.
  if (o.listTypes) return true;
  if (o.scene.empty()) {
    error = "--scene FILE is required";
    return false;
  }
  // This tests whether the options were given, not their values, so "--frames 0" together with
  // "--seconds 0" is refused too.
  if (o.frames && o.seconds) {
    error = "give --frames or --seconds, not both";
    return false;
  }
  if (!o.leaderboardFile.empty() && !o.leaderboardUrl.empty()) {
    error = "give --leaderboard or --leaderboard-url, not both";
    return false;
  }
  // Only the folder has to exist for these three; the file itself may still be absent.
  if (!o.prefs.empty() && !FolderExists("--prefs", o.prefs, error)) return false;
  if (!o.leaderboardFile.empty() && !FolderExists("--leaderboard", o.leaderboardFile, error)) return false;
  if (!o.deviceSecret.empty() && !FolderExists("--device-secret", o.deviceSecret, error)) return false;
  // Unlike the files above, this one has to be there already, because the certificates are read
  // from it.
  if (!o.caFile.empty() && !std::filesystem::is_regular_file(o.caFile)) {
    error = "--ca-file " + o.caFile + ": no such file";
    return false;
  }
  if (!CheckReplayOptions(o, error)) return false;
  // This needs the final frames, seconds and dt. At the default dt, "--seconds 2000000" comes to
  // 120,000,000 frames and is refused, while with "--dt 0.1" it is 20,000,000 and passes. A count
  // held at the long long limit is caught here as well.
  if (o.FrameCount() > kMaxFrames) {
    error = "the run is longer than " + std::to_string(kMaxFrames) + " frames";
    return false;
  }
  return true;
}

}  // namespace sim
