#pragma once
// The online leaderboard client: fetch every entry of a board and upload an entry. Requests run
// on a worker thread (in the browser, which has one thread, they are started at once and answer
// through its event loop); their handlers run on the main thread, from the scene's main-thread
// queue at the start of a frame. A failed request calls only the error handler (when one is given).
// With pending uploads kept (KeepPendingUploads), an upload given a run stays in the saved
// progress until the service has answered it; one that failed for the network is sent again,
// by itself, after a pause that grows with each failure, and at the next launch. One refused
// for what it is (its name, its score) is forgotten. One the board is still re-running (202) is
// sent again after the pause the service asks for (at most maxVerifyingWaitSeconds), to hear
// its verdict; the handlers of its first send get that verdict.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/prefs/PrefsStore.h"
#include "sdk/leaderboard/LeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardEntry.h"
#include "sdk/leaderboard/PendingUploads.h"

namespace sky::sdk {

class LeaderboardClient {
 public:
  using EntriesHandler = std::function<void(std::vector<LeaderboardEntry>)>;
  using DoneHandler = std::function<void(bool)>;
  using ErrorHandler = std::function<void(const std::string&)>;
  using NameRefusedHandler = std::function<void(const NameRefusal&)>;
  using GhostHandler = std::function<void(nlohmann::json)>;
  using Reachability = std::function<bool()>;
  using PendingNameRefusedHandler = std::function<void(const PendingUpload&, const NameRefusal&)>;
  using Clock = std::function<double()>;  ///< s on the game's frame clock

  double firstResendSeconds = 2.0;  ///< s before a pending upload that failed is sent again; doubles
  double maxResendSeconds = 300.0;  ///< s between two sends of pending uploads at most
  /// s at most before asking again for the verdict of an upload the board is re-running.
  double maxVerifyingWaitSeconds = 30.0;

  /// `mainThread` is the scene's queue and must outlive the client. `reachable` (absent = always)
  /// is asked before each request: without network a request fails at once.
  LeaderboardClient(std::unique_ptr<LeaderboardBackend> backend, MainThreadQueue& mainThread,
                    Reachability reachable = {});
  ~LeaderboardClient();
  LeaderboardClient(const LeaderboardClient&) = delete;
  LeaderboardClient& operator=(const LeaderboardClient&) = delete;

  /// Every entry of the board, in the back end's order.
  void GetEntries(const std::string& publicKey, EntriesHandler onEntries, ErrorHandler onError = {});
  /// The `top` best entries, then `around`'s own entry with its service rank when it ranks
  /// lower: what a board of `top` rows shows, however large the leaderboard. A back end that
  /// cannot cut the board delivers every entry instead.
  void GetTopEntries(const std::string& publicKey, int top, const std::string& around, EntriesHandler onEntries,
                     ErrorHandler onError = {});
  /// Sends (name, score); the service keeps one best entry per name. An upload refused because
  /// of its name calls `onNameRefused` when one is given (instead of `onError`). With a `run`
  /// from AddPendingUpload the upload is kept until answered (see the top of this file).
  void UploadNewEntry(const std::string& publicKey, const std::string& username, int score,
                      DoneHandler onDone = {}, ErrorHandler onError = {}, NameRefusedHandler onNameRefused = {},
                      std::string run = {});

  /// Keeps pending uploads in `prefs` (which must outlive the client), timed by `now`; those an
  /// earlier launch left are sent at the next frame, or once the network is reachable.
  void KeepPendingUploads(PrefsStore& prefs, Clock now, PendingUploads::RandomSource random = {});
  /// Adds an upload to the pending ones without flushing (see PendingUploads::Add) and returns
  /// its run for UploadNewEntry; "" when pending uploads are not kept. Not sent before a frame
  /// has passed, so the caller's UploadNewEntry is its first try.
  std::string AddPendingUpload(const std::string& publicKey, const std::string& username, int score);
  /// Null unless pending uploads are kept.
  const PendingUploads* pendingUploads() const { return pending_.get(); }
  /// Called when a pending upload the client sent again by itself is refused for its name (the
  /// upload is forgotten): the game's say in what becomes of the name. One handler; {} = none.
  void OnPendingNameRefused(PendingNameRefusedHandler handler) { pendingNameRefused_ = std::move(handler); }
  /// Called when a pending upload the client sent again by itself is taken after every fetch of
  /// its board so far was sent: a board filled by them may lack the time. One handler; {} = none.
  void OnPendingAccepted(std::function<void(const PendingUpload&)> handler) { pendingAccepted_ = std::move(handler); }

  /// The ghost of the entry at `rank` (from 1): its pose track, parsed on the worker. A back
  /// end that keeps no ghosts is not asked (nothing is traced, no handler runs); a ghost that
  /// is missing (404), too large or not a pose track calls only `onError`.
  void GetGhost(const std::string& publicKey, int rank, GhostHandler onGhost, ErrorHandler onError = {});

  /// The secret sent with uploads to identify this device (see DeviceSecret.h).
  void SetDeviceSecret(std::string secret) { deviceSecret_ = std::move(secret); }
  /// The best run's recording beside the saved progress (engine/replay/BestRun.h): an upload
  /// carries it when the run's time in whole seconds is the uploaded score, so a board that
  /// re-runs uploads can check it. Empty (the default): uploads carry no recording.
  void SetBestRunFile(std::filesystem::path file) { bestRunFile_ = std::move(file); }
  /// The recording in `file` when it is one whose run time in whole seconds is `score`, else "".
  static std::string BestRunRecordingFor(const std::filesystem::path& file, int score);
  /// Waits until every request made so far has run on the worker (tests, shutdown).
  void WaitIdle();

  LeaderboardBackend& backend() { return *backend_; }

 private:
  struct Request;
  /// Traces the upload as sent and submits it; `resend` = the client's own try of a pending one.
  void SendUpload(LeaderboardUpload upload, bool resend, DoneHandler onDone, ErrorHandler onError,
                  NameRefusedHandler onNameRefused);
  void Submit(std::shared_ptr<Request> request);
  void Start(const std::shared_ptr<Request>& request);
  void WorkerLoop();
  void Complete(const std::shared_ptr<Request>& request);
  /// The pending upload's answer: forget it, or try again after the next pause.
  void Settle(const Request& request);
  /// Checks once a frame whether pending uploads are due, until none waits.
  void ScheduleResend();
  void ResendDue();

  std::unique_ptr<LeaderboardBackend> backend_;
  MainThreadQueue& mainThread_;
  Reachability reachable_;
  std::string deviceSecret_;
  std::filesystem::path bestRunFile_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::shared_ptr<Request>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;

  // Pending uploads: main thread only.
  std::unique_ptr<PendingUploads> pending_;
  PendingNameRefusedHandler pendingNameRefused_;
  std::function<void(const PendingUpload&)> pendingAccepted_;
  struct Handlers {
    DoneHandler onDone;
    ErrorHandler onError;
    NameRefusedHandler onNameRefused;
  };
  /// The handlers of uploads answered "verifying", by run: their verdict comes with a resend.
  std::map<std::string, Handlers> awaitingVerdict_;
  std::uint64_t sent_ = 0;                            ///< requests sent so far, counted in order
  std::map<std::string, std::uint64_t> lastFetchOf_;  ///< by board: the count at its last fetch
  Clock now_;
  std::set<std::string> inFlight_;  ///< runs sent and not answered yet
  int resendFailures_ = 0;          ///< pending uploads that failed for the network in a row
  double nextResendAt_ = 0.0;       ///< s on now_'s clock
  bool resendScheduled_ = false;

  std::shared_ptr<bool> alive_;  ///< posted completions check it: none run after destruction
};

}  // namespace sky::sdk
