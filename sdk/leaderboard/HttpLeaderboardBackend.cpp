/*
 * Turns each leaderboard call into one blocking HTTP request and judges the answer before anything
 * reaches the caller. Fetch, Upload and FetchGhost first check the base URL and their arguments,
 * then send through a transport made for that request, and leave the reading of status and body to
 * LeaderboardAnswer. Fetch keeps the last tagged answer for each URL and delivers it again on a
 * 304. Upload obtains the device secret before it sends. The mutex guards the cache and the loaded
 * secret and is not held while a request is on its way.
 */
#include "sdk/leaderboard/HttpLeaderboardBackend.h"

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/net/HttpTransport.h"
#include "sdk/net/HttpUrl.h"

namespace sky::sdk {

namespace {
constexpr int kNotModified = 304;

template <class Result>
Result Failed(const char* op, const std::string& reason) {
  return LeaderboardAnswer::Failed<Result>(op, reason);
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
  // The entries path is appended to this URL, so after a '?' it would become part of the query
  // instead of the path.
  if (parsed->target.find('?') != std::string::npos) {
    error = "\"" + url + "\": the leaderboard URL may not carry a query";
    return false;
  }
  return true;
}

// Built anew for each request, so a changed time-out, size limit or CA file counts from the next
// request on.
HttpTransport HttpLeaderboardBackend::Transport() const {
  HttpTransport transport;
  transport.connectTimeoutMs = connectTimeoutMs;
  transport.readTimeoutMs = readTimeoutMs;
  transport.writeTimeoutMs = writeTimeoutMs;
  transport.maxResponseBytes = maxAnswerBytes;
  transport.caFile = caFile;
  return transport;
}

// The key is inserted without escaping; callers must have passed it through IsPublicKey first.
std::string HttpLeaderboardBackend::EntriesUrl(const std::string& publicKey) const {
  return baseUrl_ + "/v1/leaderboards/" + publicKey + "/entries";
}

std::string HttpLeaderboardBackend::FetchUrl(const std::string& publicKey, const LeaderboardQuery& query) const {
  return EntriesUrl(publicKey) + LeaderboardAnswer::BoardQueryString(query);
}

LeaderboardFetchResult HttpLeaderboardBackend::Fetch(const std::string& publicKey, const LeaderboardQuery& query) {
  using Result = LeaderboardFetchResult;
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return Failed<Result>("fetch", error);
  // The key goes into the path: only the shape the server knows may.
  if (!LeaderboardAnswer::IsPublicKey(publicKey))
    return Failed<Result>("fetch", "the public key is not 64 lower-case hexadecimal digits");

  // Each shape of the answer is its own resource with its own tag.
  const std::string url = FetchUrl(publicKey, query);
  HttpHeaders headers = {{"Accept", "application/json"}};
  {
    // Locked only for the look-up, so a slow server does not block other users of the cache or the
    // secret.
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(url); it != cache_.end() && !it->second.etag.empty())
      headers.push_back({"If-None-Match", it->second.etag});
  }
  const HttpResult answer = Transport().Get(url, headers);
  if (!answer.ok) return Failed<Result>("fetch", answer.error);

  std::lock_guard lock(mutex_);
  if (answer.status == kNotModified) {
    // Looked up again because the lock was released during the request: the entry that supplied
    // the tag may have been erased since. Without it a 304 has no entries to deliver, and the
    // fetch fails.
    auto it = cache_.find(url);
    if (it == cache_.end() || it->second.etag.empty())
      return Failed<Result>("fetch", "HTTP 304 to a request that had no ETag");
    Result result;
    result.ok = true;
    result.entries = it->second.entries;
    return result;
  }
  if (answer.status != 200) return Failed<Result>("fetch", LeaderboardAnswer::DescribeStatus(answer.status));

  std::vector<LeaderboardEntry> entries;
  if (!LeaderboardAnswer::ParseBoard(answer.body, entries, error)) return Failed<Result>("fetch", error);
  // An answer without a tag that can be sent back also removes the older cached one, so the next
  // fetch of this URL asks for the full board. The cache takes a copy, as the entries are moved
  // into the result below.
  const std::string* etag = answer.FindHeader("ETag");
  if (etag && LeaderboardAnswer::IsKeepableEtag(*etag))
    cache_[url] = {*etag, entries};
  else
    cache_.erase(url);
  Result result;
  result.ok = true;
  result.entries = std::move(entries);
  return result;
}

// A secret set in the upload wins and is not remembered. Otherwise the file is loaded once and
// kept for later uploads; the lock stays held meanwhile, so two uploads cannot both create a
// secret. After a failure deviceSecret_ is still empty, and the next upload tries the file again.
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
  // This check must stay ahead of the plain-http test below, which dereferences the parsed URL
  // without testing it.
  if (!CheckBaseUrl(baseUrl_, error)) return Failed<Result>("upload", error);
  if (auto refused = LeaderboardAnswer::RefuseUploadRequest(upload)) return *refused;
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
  // Every return from here on goes through this wrapper; otherwise the warning about the secret's
  // file would be lost, as later uploads use the secret in memory and do not load the file again.
  const auto withSecretWarning = [&](Result result) {
    // One log line each: the file set aside, then what became of the upload.
    if (!secretWarning.empty())
      result.warning = result.warning.empty() ? secretWarning : secretWarning + "\n" + result.warning;
    return result;
  };
  if (!haveSecret) return transient(withSecretWarning(Failed<Result>("upload", error)));

  const HttpResult answer = Transport().PostJson(EntriesUrl(upload.publicKey), LeaderboardAnswer::UploadBody(upload, secret),
                                                 {{"Accept", "application/json"}});
  if (!answer.ok) return transient(withSecretWarning(Failed<Result>("upload", answer.error)));
  // Must come before the test for 200: a 202 means the server is still checking the run, and would
  // otherwise be reported as a refusal.
  if (auto verifying = LeaderboardAnswer::VerifyingAnswer(answer.status, answer.body, answer.FindHeader("Retry-After")))
    return withSecretWarning(std::move(*verifying));
  // A refused name is final; another status may be the server's state, not the upload's.
  if (answer.status != 200) return withSecretWarning(LeaderboardAnswer::RefusedUploadAnswer(answer.status, answer.body));
  // A 200 alone is no proof that the score was stored; the body has to confirm the name and a
  // score no worse than the one sent.
  if (!LeaderboardAnswer::CheckUpload(answer.body, upload.username, upload.score, error))
    return transient(withSecretWarning(Failed<Result>("upload", error)));
  Result result;
  result.ok = true;
  return withSecretWarning(result);
}

LeaderboardGhostResult HttpLeaderboardBackend::FetchGhost(const std::string& publicKey, int rank) {
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return LeaderboardAnswer::GhostFailed(error);
  if (!LeaderboardAnswer::IsPublicKey(publicKey))
    return LeaderboardAnswer::GhostFailed("the public key is not 64 lower-case hexadecimal digits");
  if (rank < 1) return LeaderboardAnswer::GhostFailed("rank " + std::to_string(rank) + " is not 1 or more");
  HttpTransport transport = Transport();
  // Changes only this request's transport; board fetches and uploads keep the smaller
  // maxAnswerBytes.
  transport.maxResponseBytes = maxGhostBytes;
  const HttpResult answer = transport.Get(EntriesUrl(publicKey) + LeaderboardAnswer::GhostPath(rank), {{"Accept", "application/json"}});
  if (!answer.ok) return LeaderboardAnswer::GhostFailed(answer.error);
  // A 404 is the ordinary answer for an entry without a ghost, so it is passed on as quiet and
  // leaves no warning line.
  if (answer.status != 200) return LeaderboardAnswer::GhostFailed(LeaderboardAnswer::DescribeStatus(answer.status), answer.status == 404);
  LeaderboardGhostResult result;
  if (!LeaderboardAnswer::ParseGhost(answer.body, result.track, error)) return LeaderboardAnswer::GhostFailed(error);
  result.ok = true;
  result.bytes = answer.body.size();
  return result;
}

}  // namespace sky::sdk
