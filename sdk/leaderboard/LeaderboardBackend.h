#pragma once
// Where the leaderboard client's requests go: a file or memory (tests, the simulator) or the
// leaderboard server over HTTP. Back ends are called on a worker thread, one request at a time;
// in the single-threaded browser build they are started on the main thread and answer later.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/leaderboard/LeaderboardEntry.h"

namespace sky::sdk {

struct LeaderboardUpload {
  std::string publicKey;
  std::string username;
  int score = 0;            ///< whole seconds
  std::string extra;
  std::string deviceSecret; ///< identifies the uploading device; never logged
  std::string run;          ///< this device's identifier of the finished run; "" = none (see PendingUploads.h)
  /// The run that made the score: its recording file's text as written (engine/replay), sent
  /// for a board that re-runs uploads before taking them. Empty: none.
  std::string recording;
};

/// What a fetch asks for. A back end that cannot cut the board (a file, memory) answers every
/// entry, which fills a board the same way: the rows then find the player's rank by position.
struct LeaderboardQuery {
  int top = 0;         ///< the best `top` entries; 0 = every entry
  std::string around;  ///< with `top`: this user name's own entry too, with its rank, when it ranks lower
};

struct LeaderboardFetchResult {
  bool ok = false;
  std::vector<LeaderboardEntry> entries;
  std::string error;        ///< why it failed, when !ok
  std::string warning;      ///< a line the client logs on the main thread when it delivers; no secrets
};

/// An upload the service refused because of its name: the player has to choose another one.
struct NameRefusal {
  bool takenByAnotherDevice = false;  ///< the name is another device's; otherwise the rule refused it
  std::string reason;                 ///< the service's (or the name rule's) reason, for the player
};

struct LeaderboardUploadResult {
  bool ok = false;
  /// Failed for the network or the service's state (no connection, a time-out, a busy or
  /// failing server), not for what was sent: the same upload may pass later.
  bool transient = false;
  std::string error;
  std::string warning;      ///< lines ('\n' between) the client logs on the main thread when it delivers; no secrets
  bool nameRefused = false; ///< the failure is about the name (then `refusal` says why)
  NameRefusal refusal;
  /// Not answered yet: the board is re-running the run's recording (202). Also `transient`: the
  /// upload stays pending, and is sent again after `retryAfterSeconds` to hear the verdict.
  bool verifying = false;
  int retryAfterSeconds = 0;
};

/// A top entry's ghost: the pose track of its run (GhostTrack's file form), which the service
/// made when it re-ran the entry's recording. Parsed here, on the back end's side, so the main
/// thread only has to read the values out.
struct LeaderboardGhostResult {
  bool ok = false;
  nlohmann::json track;     ///< the parsed JSON object, when ok
  std::size_t bytes = 0;    ///< the answer's size
  std::string error;        ///< why not, when !ok ("HTTP 404 (...)" when the entry has none)
  std::string warning;      ///< a line the client logs on the main thread when it delivers
};

class LeaderboardBackend {
 public:
  virtual ~LeaderboardBackend() = default;
  virtual LeaderboardFetchResult Fetch(const std::string& publicKey, const LeaderboardQuery& query) = 0;
  /// Every entry.
  LeaderboardFetchResult Fetch(const std::string& publicKey) { return Fetch(publicKey, {}); }
  virtual LeaderboardUploadResult Upload(const LeaderboardUpload& upload) = 0;
  /// Whether the service keeps ghosts of its top entries (the server does; a file or memory
  /// board does not, and is never asked).
  virtual bool servesGhosts() const { return false; }
  /// The ghost of the entry at `rank` (from 1).
  virtual LeaderboardGhostResult FetchGhost(const std::string& /*publicKey*/, int /*rank*/) {
    LeaderboardGhostResult none;
    none.error = "this board keeps no ghosts";
    return none;
  }
  /// True when a request finishes in well under a frame (no network): the client then completes
  /// it at the next frame start instead of whenever the worker is done, so runs are reproducible.
  virtual bool local() const = 0;

  using FetchDone = std::function<void(LeaderboardFetchResult)>;
  using UploadDone = std::function<void(LeaderboardUploadResult)>;
  using GhostDone = std::function<void(LeaderboardGhostResult)>;
  /// Without threads: starts the request and calls `done` once with its result, at once (these
  /// defaults, for back ends that need no network) or later from the browser's event loop.
  virtual void StartFetch(const std::string& publicKey, const LeaderboardQuery& query, FetchDone done) {
    done(Fetch(publicKey, query));
  }
  virtual void StartUpload(const LeaderboardUpload& upload, UploadDone done) { done(Upload(upload)); }
  virtual void StartGhostFetch(const std::string& publicKey, int rank, GhostDone done) { done(FetchGhost(publicKey, rank)); }
};

}  // namespace sky::sdk
