/*
 * Turns request text into checked values, or into a message for the client. A body must pass the
 * blank and nesting tests before it is parsed, and must then be a JSON object; its members are
 * taken one after another, and the first failure ends the work. The Check functions signal success
 * with an empty string, while the two body parsers return a variant holding either the value or
 * the message. The functions here keep no state between calls.
 */
#include "server/Validation.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "server/NameFolding.h"
#include "sdk/leaderboard/PlayerNameRule.h"

namespace skyserver {
namespace {

using Json = nlohmann::json;

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

/// Reads a JSON integer within [minimum, maximum]; false for floats, strings, booleans and
/// integers out of range (including unsigned values above the signed range).
bool ReadInteger(const Json& value, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
  // The library stores non-negative literals as unsigned, and is_number_integer is true for those
  // too, so this test comes first. 9223372036854775808 is refused here, before the cast could turn
  // it negative. The comparison needs a maximum that is not negative.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(maximum)) return false;
    out = static_cast<std::int64_t>(unsignedValue);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else {
    return false;
  }
  // out is already written when the range test fails (a score of -1 leaves -1 there), so callers
  // must go by the return value.
  return out >= minimum && out <= maximum;
}

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

/// No body the server takes nests deeper than a few levels; an upload may be megabytes, which
/// is room for a million brackets the parser would otherwise build into values.
constexpr std::size_t kMaxBodyNesting = 32;

// Counts open brackets outside strings in one pass, without building anything. With a limit of 32
// the 33rd open bracket is refused. Whether the brackets match is left to the parser.
bool NestedWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // A character after a backslash is content, so an escaped quote does not end the string;
      // otherwise brackets in the text after it would be counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // depth is unsigned and would wrap below zero, so a stray closing bracket at depth 0 is
      // passed over and left for the parser to refuse.
      --depth;
    }
  }
  return true;
}

/// Parses without exceptions; the error says whether the body was empty, not JSON, or JSON of
/// another shape, so a client sees which mistake it made.
Parsed<Json> ParseObject(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    // The message is made a std::string because a bare literal could convert to either alternative
    // of the variant.
    return std::string("body is empty; a JSON object is expected");
  }
  if (!NestedWithin(body, kMaxBodyNesting)) return std::string("body is nested too deeply");
  Json parsed = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value.
  if (parsed.is_discarded()) return std::string("body is not valid JSON");
  if (!parsed.is_object()) return std::string("body must be a JSON object");
  return parsed;
}

// Fills event in place and returns a message without the event's position, which ParseEventBatch
// puts in front. After a failure event may be half filled.
std::string ParseEvent(const Json& item, AnalyticsEvent& event) {
  if (!item.is_object()) return "must be an object";
  const auto name = item.find("name");
  if (name == item.end() || !name->is_string()) return "name must be a string";
  event.name = name->get<std::string>();
  // CheckEventName leaves the subject out of its messages, so the same rule reads "name must start
  // with a letter" here and "param name must start with a letter" below.
  if (std::string error = CheckEventName(event.name); !error.empty()) return "name " + error;

  const auto time = item.find("time");
  if (time == item.end() || !ReadInteger(*time, kInt64Min, kInt64Max, event.deviceTimeMs)) {
    return "time must be an integer (device milliseconds since 1970)";
  }

  const auto params = item.find("params");
  // Absent and null params both mean an event without parameters.
  if (params == item.end() || params->is_null()) return "";
  if (!params->is_object()) return "params must be an object";
  if (params->size() > kMaxParamsPerEvent) {
    return "params has more than " + std::to_string(kMaxParamsPerEvent) + " entries";
  }
  for (const auto& [key, value] : params->items()) {
    if (std::string error = CheckEventName(key); !error.empty()) return "param name " + error;
    std::int64_t number = 0;
    if (!ReadInteger(value, kInt64Min, kInt64Max, number)) {
      return "param " + key + " must be a 64-bit integer";
    }
    event.params[key] = number;
  }
  return "";
}

}  // namespace

std::string CheckPublicKey(std::string_view key) {
  if (key.size() != kPublicKeyLength) return "leaderboard key must be 64 lower-case hex digits";
  for (char c : key) {
    if (!IsLowerHexDigit(c)) return "leaderboard key must be 64 lower-case hex digits";
  }
  return "";
}

// Steps by the byte length of each code point: "aé" is 3 bytes, pos goes 0, 1, 3 and the count is
// 2. A length of 0 marks invalid bytes and has to end the loop, as pos would no longer advance.
long CountUtf8CodePoints(std::string_view text) {
  long count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    char32_t codePoint = 0;
    const std::size_t length = sky::sdk::DecodeUtf8(text, pos, codePoint);
    if (length == 0) return -1;
    pos += length;
  }
  return count;
}

std::string CheckUserName(std::string_view name) { return sky::sdk::CheckPlayerName(name); }

std::string CheckDeviceSecret(std::string_view secret) {
  if (secret.size() < kMinDeviceSecretLength || secret.size() > kMaxDeviceSecretLength) {
    return "device must be 16 to 256 characters";
  }
  for (char c : secret) {
    // Bytes above 0x7F fail whether char is signed or not: they are either negative, so below
    // 0x21, or above 0x7E.
    if (c < 0x21 || c > 0x7E) return "device must be printable ASCII without spaces";
  }
  return "";
}

std::string CheckEventName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventNameLength) return "must be 1 to 40 characters";
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // name[0] exists because an empty name was refused above.
  if (!isLetter(name[0])) return "must start with a letter";
  for (char c : name) {
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') {
      return "may hold only letters, digits and '_'";
    }
  }
  return "";
}

std::string CheckRun(std::string_view run) {
  if (run.empty() || run.size() > kMaxRunLength) return "run must be 1 to 40 characters";
  for (char c : run) {
    // A lower-case UUID of 36 characters fits this rule. VerificationLedger::Key relies on the
    // alphabet leaving out NUL, its separator.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) {
      return "run may hold only 0-9, a-f and '-'";
    }
  }
  return "";
}

// refusedMember is written only on a refusal and left untouched on success, so look at the
// returned variant first.
Parsed<UploadBody> ParseUploadBody(std::string_view body, std::string* refusedMember) {
  const auto refuse = [refusedMember](const char* member, std::string error) -> Parsed<UploadBody> {
    if (refusedMember) *refusedMember = member;
    return error;
  };
  Parsed<Json> parsed = ParseObject(body);
  if (auto* error = std::get_if<std::string>(&parsed)) return refuse("", std::move(*error));
  const Json& json = std::get<Json>(parsed);
  UploadBody upload;

  const auto name = json.find("name");
  if (name == json.end() || !name->is_string()) return refuse("name", "name must be a string");
  upload.name = name->get<std::string>();
  // Checked as sent, so NormalizeName only gets names the rule accepts. Composing turns "e" plus
  // U+0301 into one code point, which is why the length can change.
  if (std::string error = CheckUserName(upload.name); !error.empty()) return refuse("name", error);
  upload.sentName = upload.name;
  // Stored composed; composing can change the length, so the rules apply once more.
  upload.name = NormalizeName(upload.name);
  if (std::string error = CheckUserName(upload.name); !error.empty()) return refuse("name", error);

  const auto score = json.find("score");
  if (score == json.end() || !ReadInteger(*score, 0, kMaxScore, upload.score)) {
    // The limit is spelled out in this text and must change together with kMaxScore.
    return refuse("score", "score must be an integer from 0 to 2000000000");
  }

  const auto device = json.find("device");
  if (device == json.end() || !device->is_string()) return refuse("device", "device must be a string");
  upload.device = device->get<std::string>();
  if (std::string error = CheckDeviceSecret(upload.device); !error.empty()) return refuse("device", error);

  // A run that is sent may not be empty, so "" in the result means that none was sent. A null run
  // is refused as not being a string, while a null recording counts as absent.
  if (const auto run = json.find("run"); run != json.end()) {
    if (!run->is_string()) return refuse("run", "run must be a string");
    upload.run = run->get<std::string>();
    if (std::string error = CheckRun(upload.run); !error.empty()) return refuse("run", error);
  }

  // Only its size is checked here: what a recording holds is the verifier's to judge.
  if (const auto recording = json.find("recording"); recording != json.end() && !recording->is_null()) {
    if (!recording->is_string()) return refuse("recording", "recording must be a string");
    upload.recording = recording->get<std::string>();
    // This is the size after JSON unescaping, which can be smaller than the text took up in the
    // body.
    if (upload.recording.size() > kMaxUploadRecordingBytes)
      return refuse("recording", "recording must be at most " + std::to_string(kMaxUploadRecordingBytes) + " bytes");
  }
  return upload;
}

Parsed<std::vector<AnalyticsEvent>> ParseEventBatch(std::string_view body) {
  Parsed<Json> parsedJson = ParseObject(body);
  if (auto* error = std::get_if<std::string>(&parsedJson)) return std::move(*error);
  const Json& json = std::get<Json>(parsedJson);
  const auto events = json.find("events");
  if (events == json.end() || !events->is_array()) return std::string("events must be an array");
  if (events->empty() || events->size() > kMaxEventsPerBatch) {
    return std::string("events must hold 1 to 100 events");
  }
  std::vector<AnalyticsEvent> parsed(events->size());
  for (std::size_t i = 0; i < events->size(); ++i) {
    // One bad event refuses the whole batch, with a message such as "events[2]: param level must
    // be a 64-bit integer".
    if (std::string error = ParseEvent((*events)[i], parsed[i]); !error.empty()) {
      return "events[" + std::to_string(i) + "]: " + error;
    }
  }
  return parsed;
}

}  // namespace skyserver
