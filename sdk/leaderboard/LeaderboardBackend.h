#pragma once
// Where the leaderboard client's requests go: a file or memory (tests, the simulator) or the
// leaderboard server over HTTP. Back ends are called on a worker thread, one request at a time.
#include <string>
#include <vector>

#include "sdk/leaderboard/LeaderboardEntry.h"

namespace sky::sdk {

struct LeaderboardUpload {
  std::string publicKey;
  std::string username;
  int score = 0;            ///< whole seconds
  std::string extra;
  std::string deviceSecret; ///< identifies the uploading device; never logged
  std::string run;          ///< this device's identifier of the finished run; "" = none (see PendingUploads.h)
};

struct LeaderboardFetchResult {
  bool ok = false;
  std::vector<LeaderboardEntry> entries;
  std::string error;        ///< why it failed, when !ok
  std::string warning;      ///< a line the client logs on the main thread when it delivers; no secrets
};

struct LeaderboardUploadResult {
  bool ok = false;
  /// Failed for the network or the service's state (no connection, a time-out, a busy or
  /// failing server), not for what was sent: the same upload may pass later.
  bool transient = false;
  std::string error;
  std::string warning;      ///< lines ('\n' between) the client logs on the main thread when it delivers; no secrets
};

class LeaderboardBackend {
 public:
  virtual ~LeaderboardBackend() = default;
  virtual LeaderboardFetchResult Fetch(const std::string& publicKey) = 0;
  virtual LeaderboardUploadResult Upload(const LeaderboardUpload& upload) = 0;
  /// True when a request finishes in well under a frame (no network): the client then completes
  /// it at the next frame start instead of whenever the worker is done, so runs are reproducible.
  virtual bool local() const = 0;
};

}  // namespace sky::sdk
