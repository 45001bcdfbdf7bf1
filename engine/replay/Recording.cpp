/*
 * Turns a Recording into one line of JSON and back, and judges whether a recording fits this build
 * and scene. WriteRecording hashes the canonical text and appends the hash as "check";
 * ReadRecording removes it, dumps the rest the same way and compares hashes before it looks at a
 * single field. Both directions therefore depend on CanonicalText and SceneFileHash giving
 * identical results, and a change to either makes existing files fail their check.
 */
#include "engine/replay/Recording.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace sky {

namespace {

constexpr std::size_t kMaxNesting = 32;  // a recording nests four deep; anything far deeper is not one

/// Refuses text nested deeper than kMaxNesting before the parser sees it.
bool NestingWithin(std::string_view text, std::size_t limit) {
  // Counts open brackets without building anything: with a limit of 32, the 33rd one open at once
  // is refused. Brackets inside strings are text and must not count, hence the tracking of quotes
  // and backslashes.
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth test above keeps a stray closing bracket from wrapping the unsigned count;
      // whether the brackets match is left to the parser.
      --depth;
    }
  }
  return true;
}

/// Object keys sorted, floats as the shortest text that reads back the same: two equal values
/// always give the same text, whatever wrote them.
std::string CanonicalText(const nlohmann::json& value) {
  // No indent gives a single line without spaces. The replace handler swaps invalid UTF-8 for
  // U+FFFD, where the default one would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string WriteRecording(const Recording& r) {
  nlohmann::json header = {{"format", r.header.format}, {"build", r.header.build},
                           {"scene", r.header.sceneHash}, {"seed", r.header.seed},
                           {"dt", r.header.frameTime},    {"prefs", r.header.prefs}};
  // The optional keys are written only when they say something; for an absent one ReadRecording
  // keeps the header's default.
  if (r.header.time) header["time"] = *r.header.time;
  if (r.header.screen) header["screen"] = *r.header.screen;
  if (r.header.touchScreen) header["touch"] = true;
  if (!r.header.online) header["online"] = false;
  const nlohmann::json root = {{"recording", std::move(header)}, {"frames", r.frames}, {"events", r.events}};
  std::string out = CanonicalText(root);
  out.pop_back();  // the closing brace: the check follows the content it covers
  // The hash covers the text with its closing brace but without the check or the newline. Sitting
  // last, out of key order, does no harm, because parsing sorts the keys again.
  return out + ",\"check\":\"" + SceneFileHash(CanonicalText(root)) + "\"}\n";
}

// Fills a local Recording and moves it to `out` only at the end, so a failure leaves `out` as it
// was and puts the place and the reason in `error`. The size and nesting limits come first because
// they bound the work the parser can be given.
bool ReadRecording(std::string_view text, Recording& out, std::string& error) {
  auto fail = [&](const std::string& where, const std::string& why) {
    error = "at " + where + ": " + why;
    return false;
  };
  if (text.size() > kMaxRecordingBytes)
    return fail("/", "a recording is at most " + std::to_string(kMaxRecordingBytes) + " bytes");
  if (!NestingWithin(text, kMaxNesting)) return fail("/", "nested too deeply to be a recording");
  nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return fail("/", "not JSON (the file is truncated or corrupted)");
  // The check covers every value, so a damaged byte that still leaves valid JSON is caught too.
  if (!root.is_object() || !root.contains("check") || !root["check"].is_string())
    return fail("/check", "missing: not a recording, or a damaged one");
  const std::string check = root["check"].get<std::string>();
  // The writer hashed the root before the check was added, so it has to go before the text is
  // dumped again. Changed spacing or key order still passes; a changed value does not.
  root.erase("check");
  if (SceneFileHash(CanonicalText(root)) != check) return fail("/check", "the content does not match its check: the file is damaged");
  if (!root.is_object() || !root.contains("recording") || !root["recording"].is_object())
    return fail("/", "not a recording: no \"recording\" header");
  const nlohmann::json& h = root["recording"];
  Recording r;
  // Here and below the type is tested before get(), which throws on a value of the wrong type.
  if (!h.contains("format") || !h["format"].is_number_integer()) return fail("/recording/format", "missing");
  if (h["format"].get<long long>() != RecordingHeader::kFormat)
    return fail("/recording/format", "format " + h["format"].dump() + " is not known to this build (it reads " +
                                         std::to_string(RecordingHeader::kFormat) + ")");
  // Reads a required header string; on failure the error is already set, so the caller just
  // returns false.
  auto text_of = [&](const char* key, std::string& to) {
    if (!h.contains(key) || !h[key].is_string() || h[key].get_ref<const std::string&>().empty())
      return fail(std::string("/recording/") + key, "expected a non-empty string");
    to = h[key].get<std::string>();
    return true;
  };
  if (!text_of("build", r.header.build) || !text_of("scene", r.header.sceneHash)) return false;
  // The parser holds whole numbers of 0 or more as unsigned, so -1 and 1.0 are both refused here.
  if (!h.contains("seed") || !h["seed"].is_number_unsigned()) return fail("/recording/seed", "expected a whole number of 0 or more");
  r.header.seed = h["seed"].get<std::uint64_t>();
  if (!h.contains("dt") || !h["dt"].is_number()) return fail("/recording/dt", "expected the frame time in seconds");
  r.header.frameTime = h["dt"].get<double>();
  if (!std::isfinite(r.header.frameTime) || r.header.frameTime <= 0.0 || r.header.frameTime > 1.0)
    return fail("/recording/dt", "a frame time is above 0 and at most 1 second");
  if (!h.contains("prefs") || !h["prefs"].is_object()) return fail("/recording/prefs", "expected the saved progress the run started from");
  r.header.prefs = h["prefs"];
  if (h.contains("time")) {
    if (!h["time"].is_number()) return fail("/recording/time", "expected the run time in seconds");
    // The float was widened to a double when written, which is exact, so narrowing it gives back
    // the same bits. LoadBestRun's comparison relies on that.
    r.header.time = h["time"].get<float>();
  }
  if (h.contains("screen")) {
    r.header.screen = ReadScreenSize(h["screen"]);
    if (!r.header.screen)
      return fail("/recording/screen", "expected [width, height] in pixels, 1 to " + std::to_string(kMaxScreenSide) + " each");
  }
  for (const auto& [key, flag] : {std::pair<const char*, bool*>{"touch", &r.header.touchScreen}, {"online", &r.header.online}}) {
    if (!h.contains(key)) continue;
    if (!h[key].is_boolean()) return fail(std::string("/recording/") + key, "expected true or false");
    *flag = h[key].get<bool>();
  }
  if (!root.contains("frames") || !root["frames"].is_number_unsigned() || root["frames"].get<std::uint64_t>() < 1 ||
      root["frames"].get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxRecordingFrames))
    return fail("/frames", "expected the run's length, 1 to " + std::to_string(kMaxRecordingFrames) + " frames");
  // The range was checked on the unsigned value, so a huge number is refused there instead of
  // turning negative here.
  r.frames = root["frames"].get<long long>();
  if (!root.contains("events") || !root["events"].is_array()) return fail("/events", "expected the list of input events");
  // Frames count from 1, and each event raises the lower bound for the next. In a run of 100
  // frames, events at 5, 5 and 9 pass, while 9 followed by 5 fails as outside 9 to 100.
  long long previous = 1;
  const nlohmann::json& events = root["events"];
  for (std::size_t i = 0; i < events.size(); ++i) {
    const nlohmann::json& e = events[i];
    const std::string at = "/events/" + std::to_string(i);
    if (!e.is_object() || !e.contains("frame") || !e["frame"].is_number_unsigned())
      return fail(at, "expected an event with its frame");
    const std::uint64_t frame = e["frame"].get<std::uint64_t>();
    // Recorded events come in the order they were played: one out of order is a damaged file.
    if (frame < static_cast<std::uint64_t>(previous) || frame > static_cast<std::uint64_t>(r.frames))
      return fail(at + "/frame", "frame " + std::to_string(frame) + " is outside " + std::to_string(previous) + " to " +
                                     std::to_string(r.frames) + " (events are in frame order, within the run)");
    previous = static_cast<long long>(frame);
  }
  // Only each event's frame has been checked; its other fields are carried over as they stand.
  r.events = events;
  out = std::move(r);
  return true;
}

std::optional<std::array<int, 2>> ReadScreenSize(const nlohmann::json& value) {
  // A whole number however it was made: parsed text holds it unsigned, a platform's int signed.
  const auto side = [](const nlohmann::json& v) {
    return v.is_number_integer() && v.get<long long>() >= 1 && v.get<long long>() <= kMaxScreenSide;
  };
  // Both sides must be whole numbers, so [1920.0, 1080] and [0, 1080] give nothing.
  if (!value.is_array() || value.size() != 2 || !side(value[0]) || !side(value[1])) return std::nullopt;
  return std::array<int, 2>{value[0].get<int>(), value[1].get<int>()};
}

// Returns the reason for the first event that input alone could not cause, or "" if there is none.
// Setting a target that ends in "/InputField.text" is allowed, as it stands for typing; a "set"
// that is not a string counts as an empty target and is refused.
std::string NotAPlayersInput(const Recording& recording) {
  for (const nlohmann::json& event : recording.events) {
    if (!event.is_object()) continue;
    const std::string frame = event.contains("frame") ? event["frame"].dump() : "?";
    if (event.contains("call")) return "the event at frame " + frame + " calls an operation directly, which no player can do";
    if (const auto set = event.find("set"); set != event.end()) {
      const std::string target = set->is_string() ? set->get<std::string>() : "";
      if (!target.ends_with("/InputField.text"))
        return "the event at frame " + frame + " sets " + target + " directly, which no player can do";
    }
  }
  return "";
}

// 64-bit FNV-1a: each byte is mixed in by xor, then spread by the multiplication, which wraps
// modulo 2^64. Empty input returns the starting value, "fnv1a64:cbf29ce484222325".
std::string SceneFileHash(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Unsigned, because a signed char of 0x80 or more would extend its sign and flip the upper bits
  // of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  // Sixteen digits, zero-padded so that the length is constant, plus the terminator.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("fnv1a64:") + digits;
}

// Both must match exactly; the build is compared first, so it is the one reported when both
// differ.
std::string RecordingMismatch(const RecordingHeader& header, std::string_view build, std::string_view sceneHash) {
  if (header.build != build)
    return "the recording is of build \"" + header.build + "\", this is build \"" + std::string(build) + "\"";
  if (header.sceneHash != sceneHash)
    return "the recording is of another scene (" + header.sceneHash + ", this scene file is " + std::string(sceneHash) + ")";
  return "";
}

// Changing this text makes recordings that carry the old one fail RecordingMismatch when it is
// passed as the build.
std::string_view SimulationBuildId() { return "skyhop-sim-1"; }

}  // namespace sky
