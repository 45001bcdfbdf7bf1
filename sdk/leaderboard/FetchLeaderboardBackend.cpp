/*
 * Talks to the leaderboard service through callbacks, since a browser page cannot block: the
 * blocking calls fail at once and the Start calls do the work. Each Start call checks its input,
 * builds a URL under the base, sends it through a FetchTransport and turns the answer into one
 * result for `done`. Board fetches share a cache of entries by URL, so a 304 can be answered
 * without a body. Uploads also need the device secret, which is loaded on first need and then kept
 * in memory.
 */
#include "sdk/leaderboard/FetchLeaderboardBackend.h"

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/DeviceSecret.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/net/FetchTransport.h"
#include "sdk/net/HttpUrl.h"

namespace sky::sdk {

namespace {
constexpr int kNotModified = 304;

template <class Result>
Result Failed(const char* op, const std::string& reason) {
  return LeaderboardAnswer::Failed<Result>(op, reason);
}

// With start position 0, rfind can match only at the beginning, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

FetchLeaderboardBackend::FetchLeaderboardBackend(std::string baseUrl, std::string deviceSecretFile)
    : baseUrl_(std::move(baseUrl)), deviceSecretFile_(std::move(deviceSecretFile)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

bool FetchLeaderboardBackend::CheckBaseUrl(const std::string& url, std::string& error) {
  if (url.empty()) return true;
  const size_t hostStart = StartsWith(url, "http://") ? 7 : StartsWith(url, "https://") ? 8 : 0;
  const bool hasHost = hostStart > 0 && url.size() > hostStart && url[hostStart] != '/';
  if (!hasHost || url.find_first_of("?# \r\n\t") != std::string::npos) {
    error = "\"" + url + "\" is not empty (this page's server) nor an http(s)://host[:port][/path] URL";
    return false;
  }
  return true;
}

// An empty base yields a path starting with "/", which the browser resolves against the page's
// server. The key is inserted unescaped, so the fetches check its shape before calling this.
std::string FetchLeaderboardBackend::EntriesUrl(const std::string& publicKey) const {
  return baseUrl_ + "/v1/leaderboards/" + publicKey + "/entries";
}

LeaderboardFetchResult FetchLeaderboardBackend::Fetch(const std::string&, const LeaderboardQuery&) {
  return Failed<LeaderboardFetchResult>("fetch", "the browser cannot wait for an answer");
}

LeaderboardUploadResult FetchLeaderboardBackend::Upload(const LeaderboardUpload&) {
  return Failed<LeaderboardUploadResult>("upload", "the browser cannot wait for an answer");
}

// A request refused here calls `done` before this method returns, so callers must be ready for
// both an immediate and a later call.
void FetchLeaderboardBackend::StartFetch(const std::string& publicKey, const LeaderboardQuery& query, FetchDone done) {
  using Result = LeaderboardFetchResult;
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return done(Failed<Result>("fetch", error));
  // The key goes into the path: only the shape the server knows may.
  if (!LeaderboardAnswer::IsPublicKey(publicKey))
    return done(Failed<Result>("fetch", "the public key is not 64 lower-case hexadecimal digits"));

  const std::string url = EntriesUrl(publicKey) + LeaderboardAnswer::BoardQueryString(query);
  HttpHeaders headers = {{"Accept", "application/json"}};
  // The cache key is the full URL with its query, so each view of a board has its own ETag and
  // entries.
  if (auto it = cache_->find(url); it != cache_->end() && !it->second.etag.empty())
    headers.push_back({"If-None-Match", it->second.etag});
  FetchTransport transport;
  transport.timeoutMs = timeoutMs;
  transport.maxResponseBytes = maxAnswerBytes;
  // The callback holds its own copies of the cache pointer, URL and `done` instead of `this`,
  // because it runs after this method has returned.
  transport.Get(url, headers, [cache = cache_, url, done](HttpResult answer) {
    if (!answer.ok) return done(Failed<Result>("fetch", answer.error));
    if (answer.status == kNotModified) {
      // Looked up again because another answer for the same URL may have erased the entry while
      // this request was under way.
      auto it = cache->find(url);
      if (it == cache->end() || it->second.etag.empty())
        return done(Failed<Result>("fetch", "HTTP 304 to a request that had no ETag"));
      Result result;
      result.ok = true;
      result.entries = it->second.entries;
      return done(std::move(result));
    }
    if (answer.status != 200) return done(Failed<Result>("fetch", LeaderboardAnswer::DescribeStatus(answer.status)));
    std::vector<LeaderboardEntry> entries;
    std::string why;
    if (!LeaderboardAnswer::ParseBoard(answer.body, entries, why)) return done(Failed<Result>("fetch", why));
    // Entries are kept only with an ETag that can be sent back. Otherwise the old pair is erased,
    // so the next fetch asks for the full board. The cache takes a copy because the result moves
    // `entries` afterwards.
    const std::string* etag = answer.FindHeader("ETag");
    if (etag && LeaderboardAnswer::IsKeepableEtag(*etag))
      (*cache)[url] = {*etag, entries};
    else
      cache->erase(url);
    Result result;
    result.ok = true;
    result.entries = std::move(entries);
    done(std::move(result));
  });
}

// The order matters: a bad base URL or a refused request fails for good, before the secret file is
// touched. Only later failures are marked transient.
void FetchLeaderboardBackend::StartUpload(const LeaderboardUpload& upload, UploadDone done) {
  using Result = LeaderboardUploadResult;
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return done(Failed<Result>("upload", error));
  if (auto refused = LeaderboardAnswer::RefuseUploadRequest(upload)) return done(std::move(*refused));
  // Everything below may pass on a later try (see HttpLeaderboardBackend::Upload): such a
  // failure keeps a pending upload for the client to send again.
  const auto transient = [](Result result) {
    result.transient = true;
    return result;
  };
  // The secret is what binds this device's names: nobody on the way may read it. A page served
  // over plain http from another machine plays, but keeps its records until it is served over
  // https (as the native clients do).
  if (!baseUrl_.empty())
    if (auto url = HttpUrl::Parse(baseUrl_); url && url->IsPlainToAnotherMachine())
      return done(transient(Failed<Result>("upload", "not sent: \"" + baseUrl_ +
                                                         "\" is plain http to another machine and the upload carries the "
                                                         "device secret; serve the game over https")));
  std::string secret = upload.deviceSecret;
  std::string secretWarning;
  if (secret.empty()) {
    // A secret given with the upload wins over the stored one. A failed load leaves deviceSecret_
    // empty, so the next upload tries the file again.
    if (deviceSecret_.empty() && !deviceSecretFile_.empty())
      deviceSecret_ = DeviceSecret::LoadOrCreate(deviceSecretFile_, error, secretWarning);
    if (deviceSecret_.empty()) {
      Result failed = Failed<Result>("upload", deviceSecretFile_.empty()
                                                   ? "no device secret file is set"
                                                   : "the device secret cannot be loaded or saved, so nothing is uploaded: " + error);
      // LoadOrCreate can set a bad file aside and still fail to save a new secret, so both
      // messages are reported.
      if (!secretWarning.empty()) failed.warning = secretWarning + "\n" + failed.warning;
      return done(transient(std::move(failed)));
    }
    secret = deviceSecret_;
  }
  FetchTransport transport;
  transport.timeoutMs = timeoutMs;
  transport.maxResponseBytes = maxAnswerBytes;
  // Name and score are copied because `upload` is only a reference, and the answer is later
  // checked against them.
  transport.PostJson(EntriesUrl(upload.publicKey), LeaderboardAnswer::UploadBody(upload, secret), {{"Accept", "application/json"}},
                     [name = upload.username, score = upload.score, secretWarning, transient, done](HttpResult answer) {
                       // One log line each: the file set aside, then what became of the upload.
                       const auto finish = [&](Result result) {
                         if (!secretWarning.empty())
                           result.warning = result.warning.empty() ? secretWarning : secretWarning + "\n" + result.warning;
                         done(std::move(result));
                       };
                       if (!answer.ok) return finish(transient(Failed<Result>("upload", answer.error)));
                       // Tested before the plain status check, which would report any status other
                       // than 200 as a refusal.
                       if (auto verifying = LeaderboardAnswer::VerifyingAnswer(answer.status, answer.body,
                                                                               answer.FindHeader("Retry-After")))
                         return finish(std::move(*verifying));
                       if (answer.status != 200)
                         return finish(LeaderboardAnswer::RefusedUploadAnswer(answer.status, answer.body));
                       std::string why;
                       // A 200 whose body does not confirm this name and score counts as
                       // transient, so the record stays pending.
                       if (!LeaderboardAnswer::CheckUpload(answer.body, name, score, why))
                         return finish(transient(Failed<Result>("upload", why)));
                       Result result;
                       result.ok = true;
                       finish(std::move(result));
                     });
}

// Ranks start at 1. Ghosts bypass the board cache and have their own size limit, maxGhostBytes.
void FetchLeaderboardBackend::StartGhostFetch(const std::string& publicKey, int rank, GhostDone done) {
  std::string error;
  if (!CheckBaseUrl(baseUrl_, error)) return done(LeaderboardAnswer::GhostFailed(error));
  if (!LeaderboardAnswer::IsPublicKey(publicKey))
    return done(LeaderboardAnswer::GhostFailed("the public key is not 64 lower-case hexadecimal digits"));
  if (rank < 1) return done(LeaderboardAnswer::GhostFailed("rank " + std::to_string(rank) + " is not 1 or more"));
  FetchTransport transport;
  transport.timeoutMs = timeoutMs;
  transport.maxResponseBytes = maxGhostBytes;
  transport.Get(EntriesUrl(publicKey) + LeaderboardAnswer::GhostPath(rank), {{"Accept", "application/json"}}, [done](HttpResult answer) {
    if (!answer.ok) return done(LeaderboardAnswer::GhostFailed(answer.error));
    // The flag singles out a 404, so the caller can tell it from other failures.
    if (answer.status != 200)
      return done(LeaderboardAnswer::GhostFailed(LeaderboardAnswer::DescribeStatus(answer.status), answer.status == 404));
    LeaderboardGhostResult result;
    std::string why;
    if (!LeaderboardAnswer::ParseGhost(answer.body, result.track, why)) return done(LeaderboardAnswer::GhostFailed(why));
    result.ok = true;
    // Counts the answer's body as received, not the parsed track.
    result.bytes = answer.body.size();
    done(std::move(result));
  });
}

}  // namespace sky::sdk
