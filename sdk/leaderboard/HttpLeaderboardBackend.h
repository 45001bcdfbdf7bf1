#pragma once
// The leaderboard client's back end for skyhop-server over HTTP or HTTPS:
//   fetch:  GET  {url}/v1/leaderboards/{publicKey}/entries[?top=N[&around=NAME]]
//   upload: POST {url}/v1/leaderboards/{publicKey}/entries  {"name", "score", "device"[, "run"]}
//   ghost:  GET  {url}/v1/leaderboards/{publicKey}/entries/{rank}/ghost  (404: that entry has none)
// The client calls it on its worker thread, one request at a time; each request is bounded by
// the time-outs below. Any answer that is not what the server sends (another status, not JSON,
// wrong shapes, values the server never stores, too large) fails the request, so the game's
// handlers are not called, and leaves one warning line for the log, without secrets. A fetch
// sends the board's last ETag; a 304 delivers the entries of that last answer again. An upload
// carries the device secret, so it is never sent over plain http to another machine.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardBackend.h"

namespace sky::sdk {

class HttpTransport;

class HttpLeaderboardBackend : public LeaderboardBackend {
 public:
  /// `baseUrl` is "http(s)://host[:port][/prefix]". `deviceSecretFile` holds this device's secret,
  /// created at the first upload that needs it (see DeviceSecret.h); empty = uploads carry
  /// only a secret the client sets.
  HttpLeaderboardBackend(std::string baseUrl, std::string deviceSecretFile);

  int connectTimeoutMs = 3000;             ///< ms to reach the server
  int readTimeoutMs = 5000;                ///< ms the server may go silent while answering
  int writeTimeoutMs = 5000;               ///< ms the server may stall taking the request
  std::size_t maxAnswerBytes = 4u << 20;   ///< bytes; a larger answer fails (1,000 entries are ~70 KB)
  std::size_t maxGhostBytes = 8u << 20;    ///< bytes; a larger ghost fails (a 3-minute run's is ~2.5 MB)
  std::string caFile;                      ///< PEM CAs for an https server; "" = the system's store
  /// The simulator's choice: the client completes each request at the next frame, waiting for
  /// the answer (at most the time-outs), so a run's trace does not depend on network timing.
  bool completeAtNextFrame = false;

  using LeaderboardBackend::Fetch;
  LeaderboardFetchResult Fetch(const std::string& publicKey, const LeaderboardQuery& query) override;
  LeaderboardUploadResult Upload(const LeaderboardUpload& upload) override;
  bool servesGhosts() const override { return true; }
  LeaderboardGhostResult FetchGhost(const std::string& publicKey, int rank) override;
  bool local() const override { return completeAtNextFrame; }

  /// Whether `url` can be a base URL: http or https, a host, no query. False with a reason.
  static bool CheckBaseUrl(const std::string& url, std::string& error);

 private:
  /// The last good answer for one board.
  struct CachedBoard {
    std::string etag;
    std::vector<LeaderboardEntry> entries;
  };

  HttpTransport Transport() const;
  std::string EntriesUrl(const std::string& publicKey) const;
  std::string FetchUrl(const std::string& publicKey, const LeaderboardQuery& query) const;
  /// The secret to send: the one the client set, else this device's file. False with a reason;
  /// `warning` gets a log line when the file had to be set aside.
  bool DeviceSecretFor(const LeaderboardUpload& upload, std::string& secret, std::string& error,
                       std::string& warning);

  std::string baseUrl_;  ///< without a trailing '/'
  std::string deviceSecretFile_;
  std::mutex mutex_;                          ///< guards what follows
  std::string deviceSecret_;                  ///< loaded at the first upload; never logged
  std::map<std::string, CachedBoard> cache_;  ///< by URL: each query has its own tag
};

}  // namespace sky::sdk
