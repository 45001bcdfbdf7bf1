#include "sdk/leaderboard/HttpLeaderboardBackend.h"

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/net/HttpTransport.h"
#include "sdk/net/HttpUrl.h"

namespace sky::sdk {

namespace {
constexpr int kNotModified = 304;
/// An ETag longer than this, or with anything but printable ASCII, is not kept.
constexpr size_t kMaxEtagLength = 256;

/// What a status means for this API, for the log line.
std::string DescribeStatus(int status) {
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

/// A status that says the server could not take the upload now, not that it never will.
bool IsTransientStatus(int status) { return status == 408 || status == 429 || status >= 500; }

bool IsKeepableEtag(const std::string& etag) {
  if (etag.empty() || etag.size() > kMaxEtagLength) return false;
  for (char c : etag)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

template <class Result>
Result Failed(const char* op, const std::string& reason) {
  Result result;
  result.error = reason;
  result.warning = std::string("Leaderboard: ") + op + " failed: " + reason;
  return result;
}
}  // namespace

HttpLeaderboardBackend::HttpLeaderboardBackend(std::string baseUrl, std::string deviceSecretFile)
    : baseUrl_(std::move(baseUrl)), deviceSecretFile_(std::move(deviceSecretFile)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

bool HttpLeaderboardBackend::CheckBaseUrl(const std::string& url, std::string& error) {
  const std::optional<HttpUrl> parsed = HttpUrl::Parse(url);
  if (!parsed) {
    error = "\"" + url + "\" is not an http:// or https://host[:port][/path] URL";
    return false;
  }
  if (parsed->target.find('?') != std::string::npos) {
    error = "\"" + url + "\": the leaderboard URL may not carry a query";
    return false;
  }
  return true;
}

HttpTransport HttpLeaderboardBackend::Transport() const {
  HttpTransport transport;
  transport.connectTimeoutMs = connectTimeoutMs;
  transport.readTimeoutMs = readTimeoutMs;
  transport.writeTimeoutMs = writeTimeoutMs;
  transport.maxResponseBytes = maxAnswerBytes;
  transport.caFile = caFile;
  return transport;
}

std::string HttpLeaderboardBackend::EntriesUrl(const std::string& publicKey) const {
  return baseUrl_ + "/v1/leaderboards/" + publicKey + "/entries";
}

LeaderboardFetchResult HttpLeaderboardBackend::Fetch(const std::string& publicKey) {
  using Result = LeaderboardFetchResult;
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return Failed<Result>("fetch", error);
  // The key goes into the path: only the shape the server knows may.
  if (!LeaderboardAnswer::IsPublicKey(publicKey))
    return Failed<Result>("fetch", "the public key is not 64 lower-case hexadecimal digits");

  HttpHeaders headers = {{"Accept", "application/json"}};
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(publicKey); it != cache_.end() && !it->second.etag.empty())
      headers.push_back({"If-None-Match", it->second.etag});
  }
  const HttpResult answer = Transport().Get(EntriesUrl(publicKey), headers);
  if (!answer.ok) return Failed<Result>("fetch", answer.error);

  std::lock_guard lock(mutex_);
  if (answer.status == kNotModified) {
    auto it = cache_.find(publicKey);
    if (it == cache_.end() || it->second.etag.empty())
      return Failed<Result>("fetch", "HTTP 304 to a request that had no ETag");
    Result result;
    result.ok = true;
    result.entries = it->second.entries;
    return result;
  }
  if (answer.status != 200) return Failed<Result>("fetch", DescribeStatus(answer.status));

  std::vector<LeaderboardEntry> entries;
  if (!LeaderboardAnswer::ParseBoard(answer.body, entries, error)) return Failed<Result>("fetch", error);
  const std::string* etag = answer.FindHeader("ETag");
  if (etag && IsKeepableEtag(*etag))
    cache_[publicKey] = {*etag, entries};
  else
    cache_.erase(publicKey);
  Result result;
  result.ok = true;
  result.entries = std::move(entries);
  return result;
}

bool HttpLeaderboardBackend::DeviceSecretFor(const LeaderboardUpload& upload, std::string& secret, std::string& error,
                                             std::string& warning) {
  if (!upload.deviceSecret.empty()) {
    secret = upload.deviceSecret;
    return true;
  }
  std::lock_guard lock(mutex_);
  if (deviceSecret_.empty()) {
    if (deviceSecretFile_.empty()) {
      error = "no device secret file is set";
      return false;
    }
    std::string why;
    deviceSecret_ = DeviceSecret::LoadOrCreate(deviceSecretFile_, why, warning);
    if (deviceSecret_.empty()) {
      // Not sent with a secret made up for this run only: the next run would be another device
      // and could never use the name again.
      error = "the device secret cannot be loaded or saved, so nothing is uploaded: " + why;  // names the file, never the secret
      return false;
    }
  }
  secret = deviceSecret_;
  return true;
}

LeaderboardUploadResult HttpLeaderboardBackend::Upload(const LeaderboardUpload& upload) {
  using Result = LeaderboardUploadResult;
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return Failed<Result>("upload", error);
  if (!LeaderboardAnswer::IsPublicKey(upload.publicKey))
    return Failed<Result>("upload", "the public key is not 64 lower-case hexadecimal digits");
  if (!LeaderboardAnswer::IsValidName(upload.username))
    return Failed<Result>("upload", "the name is not 1 to 32 printable characters");
  if (upload.score < 0 || upload.score > LeaderboardAnswer::kMaxScore)
    return Failed<Result>("upload", "the score " + std::to_string(upload.score) + " is outside 0 to " +
                                        std::to_string(LeaderboardAnswer::kMaxScore));
  // Everything below may pass on a later try: the settings, the secret's file or the network
  // can change, a server under load recovers, and a proxy's stray page is not the server's word.
  const auto transient = [](Result result) {
    result.transient = true;
    return result;
  };
  // The secret is what binds this device's names: nobody on the way may read it.
  if (HttpUrl::Parse(baseUrl_)->IsPlainToAnotherMachine())
    return transient(Failed<Result>("upload", "not sent: \"" + baseUrl_ +
                                                  "\" is plain http to another machine and the upload carries the "
                                                  "device secret; use an https:// leaderboard URL"));
  std::string secret;
  std::string secretWarning;
  const bool haveSecret = DeviceSecretFor(upload, secret, error, secretWarning);
  const auto withSecretWarning = [&](Result result) {
    // One log line each: the file set aside, then what became of the upload.
    if (!secretWarning.empty())
      result.warning = result.warning.empty() ? secretWarning : secretWarning + "\n" + result.warning;
    return result;
  };
  if (!haveSecret) return transient(withSecretWarning(Failed<Result>("upload", error)));

  nlohmann::json body = {{"name", upload.username}, {"score", upload.score}, {"device", secret}};
  if (!upload.run.empty()) body["run"] = upload.run;
  const HttpResult answer = Transport().PostJson(EntriesUrl(upload.publicKey), body.dump(),
                                                 {{"Accept", "application/json"}});
  if (!answer.ok) return transient(withSecretWarning(Failed<Result>("upload", answer.error)));
  if (answer.status != 200) {
    Result refused = withSecretWarning(Failed<Result>("upload", DescribeStatus(answer.status)));
    refused.transient = IsTransientStatus(answer.status);
    return refused;
  }
  if (!LeaderboardAnswer::CheckUpload(answer.body, upload.username, upload.score, error))
    return transient(withSecretWarning(Failed<Result>("upload", error)));
  Result result;
  result.ok = true;
  return withSecretWarning(result);
}

}  // namespace sky::sdk
