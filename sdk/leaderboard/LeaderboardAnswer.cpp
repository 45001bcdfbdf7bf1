/*
 * Holds the rules for what may be sent to the leaderboard server and what is believed of its
 * answers, apart from any transport. Before a request, RefuseUploadRequest, UploadBody,
 * BoardQueryString and IsPublicKey check or build its parts. Afterwards ParseBoard, CheckUpload
 * and ParseGhost read a body strictly and give a reason on failure, while VerifyingAnswer and
 * RefusedUploadAnswer turn an upload's other statuses into results that say whether to try again
 * or choose another name. The functions keep no state between calls. JSON is parsed without
 * exceptions, so a malformed body becomes an ordinary failure.
 */
#include "sdk/leaderboard/LeaderboardAnswer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/PlayerNameRule.h"

namespace sky::sdk {

namespace {
using Json = nlohmann::json;

// Accepts whole JSON numbers only: 12 passes, 12.0 and "12" do not. `out` may already be written
// when the range test fails, so use it only after true.
bool ReadInteger(const Json& value, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    // Checked before the cast, because a value above the signed maximum would turn negative and
    // could slip into a range that allows negative numbers.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else {
    return false;
  }
  return out >= minimum && out <= maximum;
}

/// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the year's end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: January of
  // year 0 gives y = -1 and era -1, which leaves yoe at 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March. For 1 May, m + (m > 2 ? -3 : 9) is 2, and (153 * 2 + 2) / 5 is
  // 61, the days of March and April. The wrap-around of the unsigned -3 cancels out.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves day 0 to 1970-01-01. For 2024-05-01: era 5,
  // yoe 24, doe 8827, so 730485 + 8827 - 719468 = 19844.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

/// "2024-05-01T12:51:30Z" as seconds since 1970; false for any other text.
bool ParseDate(const std::string& text, std::int64_t& seconds) {
  constexpr const char* kPattern = "dddd-dd-ddTdd:dd:ddZ";
  // The length is settled first, so the loop and the fixed offsets below stay inside both the text
  // and the pattern.
  if (text.size() != 20) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  const auto number = [&](size_t at, size_t count) {
    unsigned value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
  };
  const unsigned month = number(5, 2), day = number(8, 2);
  const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // A second of 60 is let through for leap seconds; the sum below counts it as the first second of
  // the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  // For 2024-05-01T12:51:30Z this is 19844 * 86400 + 43200 + 3060 + 30 = 1714567890.
  seconds = DaysFromCivil(number(0, 4), month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

bool ParseJson(const std::string& body, Json& out, std::string& error) {
  out = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded()) {
    error = "the answer is not JSON";
    return false;
  }
  return true;
}
}  // namespace

bool LeaderboardAnswer::IsValidName(const std::string& name) {
  // A board may still hold names padded with spaces from before the service refused them.
  const PlayerNameProblem problem = FindPlayerNameProblem(name);
  return problem == PlayerNameProblem::None || problem == PlayerNameProblem::EdgeSpace;
}

bool LeaderboardAnswer::IsPublicKey(const std::string& key) {
  return key.size() == 64 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// All or nothing: one bad entry fails the whole board, and `out` is replaced only after the last
// entry has passed. An empty array is a valid, empty board.
bool LeaderboardAnswer::ParseBoard(const std::string& body, std::vector<LeaderboardEntry>& out, std::string& error) {
  Json board;
  if (!ParseJson(body, board, error)) return false;
  if (!board.is_array()) {
    error = "the answer is " + std::string(board.type_name()) + ", not an array of entries";
    return false;
  }
  std::vector<LeaderboardEntry> entries;
  entries.reserve(board.size());
  for (size_t i = 0; i < board.size(); ++i) {
    const Json& item = board[i];
    const std::string at = "entry [" + std::to_string(i) + "]";
    if (!item.is_object()) {
      error = at + " is " + std::string(item.type_name()) + ", not an object";
      return false;
    }
    LeaderboardEntry entry;
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string() || !IsValidName(name->get<std::string>())) {
      error = at + ".name is not a name of 1 to 32 printable characters";
      return false;
    }
    entry.username = name->get<std::string>();
    std::int64_t number = 0;
    const auto score = item.find("score");
    if (score == item.end() || !ReadInteger(*score, 0, kMaxScore, number)) {
      error = at + ".score is not a whole number of seconds from 0 to " + std::to_string(kMaxScore);
      return false;
    }
    entry.score = static_cast<int>(number);
    // Rank and date may be absent, and the entry then keeps its defaults; if present they must be
    // well formed, or the board is refused.
    if (const auto rank = item.find("rank"); rank != item.end()) {
      if (!ReadInteger(*rank, 1, std::numeric_limits<int>::max(), number)) {
        error = at + ".rank is not a rank from 1";
        return false;
      }
      entry.rank = static_cast<int>(number);
    }
    if (const auto date = item.find("date"); date != item.end()) {
      if (!date->is_string() || !ParseDate(date->get<std::string>(), entry.date)) {
        error = at + ".date is not a UTC time like 2024-05-01T12:51:30Z";
        return false;
      }
    }
    entries.push_back(std::move(entry));
  }
  out = std::move(entries);
  return true;
}

// The name must come back exactly as sent, and `score` is the upper limit for the stored one,
// because the server keeps the lowest. After sending 95, an answer of 90 with "kept" passes and 96
// fails.
bool LeaderboardAnswer::CheckUpload(const std::string& body, const std::string& name, int score, std::string& error) {
  Json answer;
  if (!ParseJson(body, answer, error)) return false;
  if (!answer.is_object()) {
    error = "the answer is " + std::string(answer.type_name()) + ", not an object";
    return false;
  }
  const auto storedName = answer.find("name");
  if (storedName == answer.end() || !storedName->is_string() || storedName->get<std::string>() != name) {
    error = "the answer's name is not the name sent";
    return false;
  }
  std::int64_t stored = 0;
  const auto storedScore = answer.find("score");
  if (storedScore == answer.end() || !ReadInteger(*storedScore, 0, score, stored)) {
    error = "the answer's score is not a best time of at most the one sent";
    return false;
  }
  const auto outcome = answer.find("outcome");
  const bool known = outcome != answer.end() && outcome->is_string() &&
                     (*outcome == "created" || *outcome == "improved" || *outcome == "kept");
  if (!known) {
    error = "the answer's outcome is not created, improved or kept";
    return false;
  }
  return true;
}

// Statuses without a known meaning are given as the bare number: 503 becomes "HTTP 503 (server
// error)", 418 just "HTTP 418".
std::string LeaderboardAnswer::DescribeStatus(int status) {
  std::string meaning;
  switch (status) {
    case 400: meaning = " (the server refused the request)"; break;
    case 404: meaning = " (no such path on the server)"; break;
    case 409: meaning = " (the name belongs to another device)"; break;
    case 413: meaning = " (the request is too large)"; break;
    case 422: meaning = " (the server's re-run of the recording did not give this score)"; break;
    case 429: meaning = " (too many requests; try later)"; break;
    default:
      if (status >= 500) meaning = " (server error)";
  }
  return "HTTP " + std::to_string(status) + meaning;
}

// Only a 422 has its body's "error" text added; for other statuses, or a body without such a
// string, the plain description is returned.
std::string LeaderboardAnswer::DescribeRefusal(int status, const std::string& body) {
  constexpr std::size_t kMaxReasonBytes = 300;
  std::string described = DescribeStatus(status);
  if (status != 422) return described;
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || !answer.contains("error") || !answer["error"].is_string()) return described;
  // A log line: printable text only, and not too much of it.
  std::string reason;
  for (const char c : answer["error"].get<std::string>().substr(0, kMaxReasonBytes))
    reason += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return described + ": " + reason;
}

std::string LeaderboardAnswer::UploadBody(const LeaderboardUpload& upload, const std::string& deviceSecret) {
  nlohmann::json body = {{"name", upload.username}, {"score", upload.score}, {"device", deviceSecret}};
  // Run and recording are left out when empty rather than sent as empty values.
  if (!upload.run.empty()) body["run"] = upload.run;
  if (!upload.recording.empty()) body["recording"] = upload.recording;
  // Bytes that are not valid UTF-8 are replaced in the output; with the default handler dump would
  // throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The tag goes back to the server as an If-None-Match header, where a line break or other control
// byte would spoil the request. Bytes above 0x7E are refused too, whether char is signed or not.
bool LeaderboardAnswer::IsKeepableEtag(const std::string& etag) {
  if (etag.empty() || etag.size() > kMaxEtagLength) return false;
  for (char c : etag)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

namespace {
constexpr int kBadRequest = 400;
constexpr int kConflict = 409;  ///< the name belongs to another device

// Marks the failure as one of the name, with the refusal's details, so that it can be told apart
// from a failed request. It serves both names stopped before sending and names the server refused.
LeaderboardUploadResult NameRefused(const std::string& reason, NameRefusal refusal) {
  auto result = LeaderboardAnswer::Failed<LeaderboardUploadResult>("upload", reason);
  result.nameRefused = true;
  result.refusal = std::move(refusal);
  return result;
}

/// The server's reason when a 400 answer is about the upload's name ({"error", "field": "name"}),
/// otherwise empty.
std::string NameErrorOf(const std::string& body) {
  const Json answer = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) return "";
  const auto field = answer.find("field");
  const auto error = answer.find("error");
  if (field == answer.end() || *field != "name" || error == answer.end() || !error->is_string()) return "";
  return error->get<std::string>();
}

/// Query-component encoding: unreserved characters stay, every other byte becomes %XX, so a
/// name can neither end the parameter nor split the request line.
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // The unsigned copy is needed for the table look-up: where char is signed, a byte such as 0xC3
    // would give a negative index. Here it gives 12 and 3, so "%C3"; a space becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 15]);
    }
  }
  return encoded;
}
}  // namespace

// An empty optional means the upload may be sent. The name rule is the same one the file board
// applies, so both refuse the same names.
std::optional<LeaderboardUploadResult> LeaderboardAnswer::RefuseUploadRequest(const LeaderboardUpload& upload) {
  using Result = LeaderboardUploadResult;
  if (!IsPublicKey(upload.publicKey))
    return Failed<Result>("upload", "the public key is not 64 lower-case hexadecimal digits");
  // A name the service would refuse is not sent (an older build may have stored one).
  if (std::string why = CheckPlayerName(upload.username); !why.empty())
    return NameRefused("the name is refused: " + why, {false, why});
  if (upload.score < 0 || upload.score > kMaxScore)
    return Failed<Result>("upload", "the score " + std::to_string(upload.score) + " is outside 0 to " +
                                        std::to_string(kMaxScore));
  return std::nullopt;
}

// Handles statuses other than 200 and 202. A 409, or a 400 that blames the name, becomes a name
// refusal; the refusal's first value is true only for the 409. A 400 about something else falls
// through to the general failure, where the status decides whether a later try makes sense.
LeaderboardUploadResult LeaderboardAnswer::RefusedUploadAnswer(int status, const std::string& body) {
  if (status == kConflict) return NameRefused(DescribeStatus(status), {true, "name belongs to another player"});
  if (status == kBadRequest)
    if (std::string why = NameErrorOf(body); !why.empty())
      return NameRefused(DescribeStatus(status) + ": " + why, {false, why});
  auto failed = Failed<LeaderboardUploadResult>("upload", DescribeRefusal(status, body));
  failed.transient = IsTransientStatus(status);
  return failed;
}

// Empty for statuses other than 202, so the caller goes on with its own checks. Both results for a
// 202 are transient, but only a body that says "verifying" sets the verifying flag.
std::optional<LeaderboardUploadResult> LeaderboardAnswer::VerifyingAnswer(int status, const std::string& body,
                                                                          const std::string* retryAfter) {
  constexpr int kAccepted = 202;
  if (status != kAccepted) return std::nullopt;
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  // The object test must come first, as value() throws on other JSON types. A missing "status"
  // yields null, which does not equal "verifying".
  if (!answer.is_object() || answer.value("status", nlohmann::json()) != "verifying") {
    auto failed = Failed<LeaderboardUploadResult>("upload", "HTTP 202 without {\"status\": \"verifying\"}");
    failed.transient = true;
    return failed;
  }
  LeaderboardUploadResult result;
  result.transient = true;
  result.verifying = true;
  result.error = "HTTP 202 (the board is re-running the recording)";
  // Delta-seconds only (a date would be a proxy's, not this server's); absent or odd: 1 s.
  int seconds = 1;
  if (retryAfter && !retryAfter->empty() && retryAfter->size() <= 6 &&
      retryAfter->find_first_not_of("0123456789") == std::string::npos)
    seconds = std::stoi(*retryAfter);
  // At most six digits got this far, so the conversion cannot overflow. A header of "0" still
  // waits 1 s, and long waits are cut to the maximum.
  result.retryAfterSeconds = std::clamp(seconds, 1, kMaxVerifyingWaitSeconds);
  return result;
}

// An empty string asks for the whole board, and that is also the result when `top` is out of
// range; `around` is then dropped. Top 10 around "A B" gives "?top=10&around=A%20B".
std::string LeaderboardAnswer::BoardQueryString(const LeaderboardQuery& query) {
  if (query.top <= 0 || query.top > kMaxTop) return "";
  std::string text = "?top=" + std::to_string(query.top);
  if (!query.around.empty()) text += "&around=" + PercentEncode(query.around);
  return text;
}

// Checks only the outer shape, an integer "ghost" and an array "samples"; the samples themselves
// are not looked at. `out` is written only on success.
bool LeaderboardAnswer::ParseGhost(const std::string& body, nlohmann::json& out, std::string& error) {
  nlohmann::json root = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    error = "the ghost is not JSON";
    return false;
  }
  // find is called only on an object; for other types end() stands in, so the single test below
  // covers a wrong type and a missing key alike.
  const auto format = root.is_object() ? root.find("ghost") : root.end();
  const auto samples = root.is_object() ? root.find("samples") : root.end();
  if (format == root.end() || !format->is_number_integer() || samples == root.end() || !samples->is_array()) {
    error = "the ghost is not a pose track ({\"ghost\": format, \"samples\": [...]})";
    return false;
  }
  out = std::move(root);
  return true;
}

// The error is set in either case; `quiet` only leaves out the log line, for an entry that simply
// has no ghost.
LeaderboardGhostResult LeaderboardAnswer::GhostFailed(const std::string& reason, bool quiet) {
  LeaderboardGhostResult result;
  result.error = reason;
  if (!quiet) result.warning = "Leaderboard: ghost failed: " + reason;
  return result;
}

}  // namespace sky::sdk
