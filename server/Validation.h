#pragma once
// Rules for everything a client sends: leaderboard keys, user names, scores, device secrets and
// the two JSON bodies. Pure functions with no I/O, so the fuzz target can drive them directly.
//
// Upload body (POST /v1/leaderboards/{publicKey}/entries):
//   {"name": "<1-32 code points>", "score": <integer 0..2000000000>, "device": "<secret>",
//    "run": "<1-40 of 0-9, a-f and '-'>", "recording": "<the run's recording file, as its text>"}
//   run     optional: the device's own id of the finished run; a device sends the same run
//           again until it has an answer, and the server stores it at most once.
//   recording  optional, up to 4 MB: the recording of the run that made the score
// Event batch (POST /v1/events):
//   {"events": [{"name": "level_up", "params": {"level": 3}, "time": 1714567890123}, ...]}
//   name    1-40 characters, a letter first, then letters, digits or '_';
//   params  optional object, at most 25 entries, names as above, values 64-bit signed integers;
//   time    the device's clock in milliseconds since 1970-01-01 UTC (a 64-bit signed integer);
//   a batch holds 1 to 100 events and is accepted or refused as a whole.
// Fields not named here are ignored, so newer clients can add some.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sdk/leaderboard/PlayerNameRule.h"

namespace skyserver {

/// A public key is exactly this many lower-case hexadecimal digits.
constexpr std::size_t kPublicKeyLength = 64;
constexpr std::size_t kMaxNameCodePoints = sky::sdk::kMaxPlayerNameCharacters;
constexpr std::int64_t kMaxScore = 2'000'000'000;
/// Device secrets are random tokens made by the client; anything outside this range is not one.
constexpr std::size_t kMinDeviceSecretLength = 16;
constexpr std::size_t kMaxDeviceSecretLength = 256;
/// Request bodies above this size are refused with 413 before they are parsed.
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
/// An upload's recording: a 3-minute run is about 100 KB, so this holds runs of hours.
constexpr std::size_t kMaxUploadRecordingBytes = 4u << 20;
/// Uploads alone may carry a body this large: the recording, its escapes in the JSON string
/// (about a fifth more), and the rest.
constexpr std::size_t kMaxUploadBodyBytes = 5u << 20;
constexpr std::size_t kMaxEventsPerBatch = 100;
constexpr std::size_t kMaxParamsPerEvent = 25;
constexpr std::size_t kMaxEventNameLength = 40;
constexpr std::size_t kMaxRunLength = 40;

/// Every check returns an empty string when the value is fine, otherwise a message for the client.
std::string CheckPublicKey(std::string_view key);
/// The game's own player-name rule (PlayerNameRule.h), so the name panel refuses what we refuse.
std::string CheckUserName(std::string_view name);
std::string CheckDeviceSecret(std::string_view secret);
std::string CheckEventName(std::string_view name);
std::string CheckRun(std::string_view run);

/// Number of code points in valid UTF-8, or -1 when the bytes are not valid UTF-8 (overlong
/// forms, surrogates and values above U+10FFFF are invalid).
long CountUtf8CodePoints(std::string_view text);

struct UploadBody {
  std::string name;       ///< in normalisation form C, as stored
  std::string sentName;   ///< as the client sent it (a re-run of its recording uploads this one)
  std::int64_t score = 0;
  std::string device;
  std::string run;  ///< "" when the upload names no run
  std::string recording;  ///< empty when the upload carries none
};

struct AnalyticsEvent {
  std::string name;
  std::map<std::string, std::int64_t> params;
  std::int64_t deviceTimeMs = 0;
};

/// Either the parsed value or the error message for a 400 answer.
template <typename T>
using Parsed = std::variant<T, std::string>;

/// `refusedMember`, when given, is set to the member a refusal is about ("name", "score",
/// "device", "run" or "recording"; empty for a body that is not an object), so the client can tell a name it must
/// change from a request it got wrong.
Parsed<UploadBody> ParseUploadBody(std::string_view body, std::string* refusedMember = nullptr);
Parsed<std::vector<AnalyticsEvent>> ParseEventBatch(std::string_view body);

}  // namespace skyserver
