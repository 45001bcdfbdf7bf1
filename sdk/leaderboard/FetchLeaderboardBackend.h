#pragma once
// The leaderboard client's back end in the browser: the same requests to skyhop-server as the
// native HTTP back end (see HttpLeaderboardBackend.h), sent with the page's fetch. The base URL
// is empty for the page's own origin (the server that served the game), or an http(s) URL.
// Answers are read just as strictly; a failed request leaves one warning line, without secrets.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardBackend.h"

namespace sky::sdk {

class FetchLeaderboardBackend : public LeaderboardBackend {
 public:
  /// `deviceSecretFile` holds this device's secret (in the persistent folder), created at the
  /// first upload that needs it.
  FetchLeaderboardBackend(std::string baseUrl, std::string deviceSecretFile);

  int timeoutMs = 10000;                  ///< ms for a whole request
  std::size_t maxAnswerBytes = 4u << 20;  ///< bytes; a larger answer fails
  std::size_t maxGhostBytes = 8u << 20;   ///< bytes; a larger ghost fails (a 3-minute run's is ~2.5 MB)

  /// What the query asks for (see HttpLeaderboardBackend::Fetch): the board's top rows and the
  /// player's own entry, or every entry.
  void StartFetch(const std::string& publicKey, const LeaderboardQuery& query, FetchDone done) override;
  void StartUpload(const LeaderboardUpload& upload, UploadDone done) override;
  bool servesGhosts() const override { return true; }
  /// GET {url}/v1/leaderboards/{publicKey}/entries/{rank}/ghost, as the native back end.
  void StartGhostFetch(const std::string& publicKey, int rank, GhostDone done) override;
  /// The browser cannot wait for an answer: these fail at once (the client uses the Start forms).
  using LeaderboardBackend::Fetch;
  LeaderboardFetchResult Fetch(const std::string& publicKey, const LeaderboardQuery& query) override;
  LeaderboardUploadResult Upload(const LeaderboardUpload& upload) override;
  bool local() const override { return false; }

  /// Empty (same origin), or http:// or https:// with a host and no query. False with a reason.
  static bool CheckBaseUrl(const std::string& url, std::string& error);

 private:
  struct CachedBoard {
    std::string etag;
    std::vector<LeaderboardEntry> entries;
  };

  std::string EntriesUrl(const std::string& publicKey) const;

  std::string baseUrl_;  ///< without a trailing '/'
  std::string deviceSecretFile_;
  std::string deviceSecret_;  ///< loaded at the first upload; never logged
  /// By URL (each query has its own tag); shared with requests on their way, which may answer
  /// after the back end is gone.
  std::shared_ptr<std::map<std::string, CachedBoard>> cache_ = std::make_shared<std::map<std::string, CachedBoard>>();
};

}  // namespace sky::sdk
