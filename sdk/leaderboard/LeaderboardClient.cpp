/*
 * Carries leaderboard fetches, uploads and ghost requests from the main thread to the back end and
 * their answers back. Each becomes a shared Request that Submit hands to the worker thread, or in
 * the browser to the back end's Start calls; Complete then runs from the main-thread queue, traces
 * and logs the outcome and picks the handler. Uploads that carry a run also pass through Settle,
 * which drops them from the pending store or sets the time at which ResendDue sends them again.
 * The mutex covers only the queue and the busy and stopping flags.
 */
#include "sdk/leaderboard/LeaderboardClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "engine/core/Log.h"
#include "engine/prefs/DurableFile.h"
#include "engine/replay/Recording.h"
#include "engine/scene/Trace.h"

namespace sky::sdk {

// One struct serves all three kinds; members that belong to another kind keep their defaults. It
// is held by shared_ptr because the queue, the worker and the posted completion each need it, and
// a posted closure may still hold it after the client is gone.
struct LeaderboardClient::Request {
  enum class Kind { Fetch, Upload, Ghost };
  Kind kind = Kind::Fetch;
  std::string publicKey;
  LeaderboardQuery query;
  LeaderboardUpload upload;
  std::filesystem::path bestRunFile;  ///< read when the upload starts, off the main thread where there is one
  bool resend = false;  ///< a pending upload sent again by the client itself
  EntriesHandler onEntries;
  DoneHandler onDone;
  ErrorHandler onError;
  NameRefusedHandler onNameRefused;
  int rank = 0;  ///< a ghost's entry
  std::uint64_t sequence = 0;  ///< the client's count of requests when this one was sent
  GhostHandler onGhost;

  // Written by the worker before `finished` is set, read on the main thread after.
  LeaderboardFetchResult fetched;
  LeaderboardUploadResult uploaded;
  LeaderboardGhostResult ghost;
  std::promise<void> promise;
  std::shared_future<void> finished = promise.get_future().share();

  const char* op() const { return kind == Kind::Fetch ? "fetch" : kind == Kind::Upload ? "upload" : "ghost"; }
  bool ok() const { return kind == Kind::Fetch ? fetched.ok : kind == Kind::Upload ? uploaded.ok : ghost.ok; }
  const std::string& error() const {
    return kind == Kind::Fetch ? fetched.error : kind == Kind::Upload ? uploaded.error : ghost.error;
  }
  const std::string& warning() const {
    return kind == Kind::Fetch ? fetched.warning : kind == Kind::Upload ? uploaded.warning : ghost.warning;
  }
  // Sets the error of all three results, so error() finds it whatever the kind. The ok flags stay
  // false by default and no warning is set, so such a failure is traced but adds no log line.
  void Fail(const std::string& why) { fetched.error = uploaded.error = ghost.error = why; }
};

namespace {
constexpr const char* kNoNetwork = "the network is not reachable";
}  // namespace

std::string LeaderboardClient::BestRunRecordingFor(const std::filesystem::path& file, int score) {
  const DurableFile::ReadResult read = DurableFile::Read(file, kMaxRecordingBytes);
  if (read.status != DurableFile::ReadStatus::Ok) return "";
  Recording recording;
  std::string error;
  if (!ReadRecording(read.data, recording, error) || !recording.header.time) return "";
  // The score is the run time with its fraction dropped, as the board uploads it.
  const float time = *recording.header.time;
  // Written as !(time >= 0) so that NaN is refused along with negative times. The upper bound is
  // 2^31, the first value an int cannot hold, and must be tested before the cast. A time of 107.9
  // matches score 107, not 108.
  if (!(time >= 0.0f) || time >= 2147483648.0f || static_cast<int>(std::trunc(time)) != score) return "";
  return read.data;
}

namespace {

nlohmann::json TraceFields(const char* op, const char* status) { return {{"op", op}, {"status", status}}; }
}  // namespace

LeaderboardClient::LeaderboardClient(std::unique_ptr<LeaderboardBackend> backend, MainThreadQueue& mainThread,
                                     Reachability reachable)
    : backend_(std::move(backend)),
      mainThread_(mainThread),
      reachable_(std::move(reachable)),
      alive_(std::make_shared<bool>(true)) {
#ifndef __EMSCRIPTEN__
  // Started in the constructor's body, when every member the loop uses has been initialised.
  worker_ = std::thread([this] { WorkerLoop(); });
#endif
}

// Joins the worker before the members it uses are destroyed. A request already at the back end is
// waited for, so this can block as long as that call takes; requests still queued are dropped
// without running their handlers.
LeaderboardClient::~LeaderboardClient() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void LeaderboardClient::GetEntries(const std::string& publicKey, EntriesHandler onEntries, ErrorHandler onError) {
  GetTopEntries(publicKey, 0, "", std::move(onEntries), std::move(onError));
}

void LeaderboardClient::GetTopEntries(const std::string& publicKey, int top, const std::string& around,
                                      EntriesHandler onEntries, ErrorHandler onError) {
  auto r = std::make_shared<Request>();
  r->kind = Request::Kind::Fetch;
  r->publicKey = publicKey;
  r->query = {top, around};
  r->onEntries = std::move(onEntries);
  r->onError = std::move(onError);
  // Records this fetch as the board's latest. Complete compares the number with an upload's own to
  // tell whether a fetch was sent after that upload.
  r->sequence = lastFetchOf_[publicKey] = ++sent_;
  Trace::Emit("leaderboard", TraceFields("fetch", "sent"));
  Submit(std::move(r));
}

void LeaderboardClient::UploadNewEntry(const std::string& publicKey, const std::string& username, int score,
                                       DoneHandler onDone, ErrorHandler onError, NameRefusedHandler onNameRefused,
                                       std::string run) {
  SendUpload({publicKey, username, score, {}, deviceSecret_, std::move(run)}, false, std::move(onDone),
             std::move(onError), std::move(onNameRefused));
}

void LeaderboardClient::SendUpload(LeaderboardUpload upload, bool resend, DoneHandler onDone, ErrorHandler onError,
                                   NameRefusedHandler onNameRefused) {
  auto r = std::make_shared<Request>();
  r->kind = Request::Kind::Upload;
  r->resend = resend;
  // Copied before the next line moves the upload away.
  r->publicKey = upload.publicKey;
  r->upload = std::move(upload);
  // Read when the request starts: a pending upload sent again carries the best run too.
  r->bestRunFile = bestRunFile_;
  r->onDone = std::move(onDone);
  r->onError = std::move(onError);
  r->onNameRefused = std::move(onNameRefused);
  r->sequence = ++sent_;
  // Marks the run before the request goes out, so ResendDue skips it until Settle clears the mark.
  // An upload without a run is not tracked.
  if (!r->upload.run.empty()) inFlight_.insert(r->upload.run);
  nlohmann::json fields = TraceFields("upload", "sent");
  fields["name"] = r->upload.username;
  fields["score"] = r->upload.score;
  if (resend) fields["resend"] = true;
  Trace::Emit("leaderboard", fields);
  Submit(std::move(r));
}

void LeaderboardClient::GetGhost(const std::string& publicKey, int rank, GhostHandler onGhost, ErrorHandler onError) {
  if (!backend_->servesGhosts()) return;
  auto r = std::make_shared<Request>();
  r->kind = Request::Kind::Ghost;
  r->publicKey = publicKey;
  r->rank = rank;
  r->onGhost = std::move(onGhost);
  r->onError = std::move(onError);
  nlohmann::json fields = TraceFields("ghost", "sent");
  fields["rank"] = rank;
  Trace::Emit("leaderboard", fields);
  Submit(std::move(r));
}

void LeaderboardClient::KeepPendingUploads(PrefsStore& prefs, Clock now, PendingUploads::RandomSource random) {
  pending_ = std::make_unique<PendingUploads>(prefs, std::move(random));
  now_ = std::move(now);
  // Due at once: uploads left from an earlier launch go out at the first check that finds the
  // network reachable.
  nextResendAt_ = now_();
  ScheduleResend();
}

// The check posted here runs from the main-thread queue. The caller has to pass the run to
// UploadNewEntry before that, which marks it as in flight; otherwise the check may send the upload
// itself, without the caller's handlers.
std::string LeaderboardClient::AddPendingUpload(const std::string& publicKey, const std::string& username, int score) {
  if (!pending_) return {};
  const std::string run = pending_->Add(publicKey, username, score).run;
  ScheduleResend();
  return run;
}

void LeaderboardClient::ScheduleResend() {
  // At most one check is posted at a time. The flag is cleared before ResendDue runs, so that
  // ResendDue can post the next one.
  if (!pending_ || resendScheduled_) return;
  resendScheduled_ = true;
  mainThread_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    resendScheduled_ = false;
    ResendDue();
  });
}

void LeaderboardClient::ResendDue() {
  bool waiting = false;
  const std::vector<PendingUpload> uploads = pending_->uploads();
  // Uploads in flight need no polling, because Settle schedules a new check when their answer
  // arrives. Only one that is not in flight keeps the check going.
  for (const PendingUpload& upload : uploads) waiting = waiting || !inFlight_.count(upload.run);
  // A run that is no longer pending (a better one replaced it) will never hear its verdict.
  std::erase_if(awaitingVerdict_, [&](const auto& entry) {
    return std::none_of(uploads.begin(), uploads.end(), [&](const PendingUpload& u) { return u.run == entry.first; });
  });
  if (!waiting) return;  // the next Add or failure looks again
  // Without a network a try could only fail: the pause runs on until there is one.
  if (now_() < nextResendAt_ || (reachable_ && !reachable_())) {
    ScheduleResend();
    return;
  }
  for (const PendingUpload& upload : uploads) {
    if (inFlight_.count(upload.run)) continue;
    Handlers handlers;
    if (auto found = awaitingVerdict_.find(upload.run); found != awaitingVerdict_.end()) {
      // The handlers move into the resend, so they are called for one final answer. If that answer
      // is "verifying" again, Complete puts them back under the same run.
      handlers = std::move(found->second);
      awaitingVerdict_.erase(found);
    }
    SendUpload({upload.publicKey, upload.username, upload.score, {}, deviceSecret_, upload.run}, true,
               std::move(handlers.onDone), std::move(handlers.onError), std::move(handlers.onNameRefused));
  }
}

// Updates the pending store and the resend time from an upload's answer. There is one resend time
// and one failure count for all pending uploads, so the latest answer that needs a retry sets the
// pause for the others too.
void LeaderboardClient::Settle(const Request& r) {
  inFlight_.erase(r.upload.run);
  if (r.uploaded.ok || !r.uploaded.transient) {
    // Taken, or refused for what it is (the name is another device's): sending it again
    // cannot change the answer.
    pending_->Remove(r.upload.run);
    if (r.uploaded.ok) resendFailures_ = 0;
  } else if (r.uploaded.verifying) {
    // The service is there and busy re-running it: ask for the verdict when it says, not
    // after the network's growing pause.
    resendFailures_ = 0;
    // With the default limit, a service asking for 60 s is asked again after 30 s, one asking for
    // 5 s after 5 s.
    nextResendAt_ = now_() + std::min(maxVerifyingWaitSeconds, static_cast<double>(r.uploaded.retryAfterSeconds));
  } else {
    // With the defaults the pauses run 2, 4, 8 and so on to 256 s, then stay at 300 s, since the
    // ninth would be 512. Capping the exponent at 30 keeps the power bounded however long the
    // failures go on.
    const double pause = std::min(maxResendSeconds, firstResendSeconds * std::pow(2.0, std::min(resendFailures_, 30)));
    ++resendFailures_;
    nextResendAt_ = now_() + pause;
  }
  ScheduleResend();
}

#ifdef __EMSCRIPTEN__
// One thread: the back end answers from the browser's event loop (or at once, without a
// network), and the answer waits in the main-thread queue for the next frame start.
void LeaderboardClient::Submit(std::shared_ptr<Request> request) {
  if (reachable_ && !reachable_()) {
    request->Fail(kNoNetwork);
    // Settle keeps only transient failures pending; without this an upload tried offline would be
    // forgotten.
    request->uploaded.transient = true;
    mainThread_.Post([this, alive = std::weak_ptr<bool>(alive_), request] {
      if (!alive.expired()) Complete(request);
    });
    return;
  }
  Start(request);
}

void LeaderboardClient::Start(const std::shared_ptr<Request>& request) {
  std::weak_ptr<bool> alive = alive_;
  // The client may be destroyed before the back end answers, or between the post and its turn in
  // the queue, so both steps check before using it. Posting also keeps handlers from running
  // inside StartFetch and the like when the back end answers at once.
  auto deliver = [this, alive, request] {
    if (!alive.expired()) mainThread_.Post([this, alive, request] {
      if (!alive.expired()) Complete(request);
    });
  };
  if (request->kind == Request::Kind::Fetch) {
    backend_->StartFetch(request->publicKey, request->query, [request, deliver](LeaderboardFetchResult result) {
      request->fetched = std::move(result);
      deliver();
    });
  } else if (request->kind == Request::Kind::Upload) {
    // Must be filled in before StartUpload, which is given the upload as it stands.
    if (!request->bestRunFile.empty()) request->upload.recording = BestRunRecordingFor(request->bestRunFile, request->upload.score);
    backend_->StartUpload(request->upload, [request, deliver](LeaderboardUploadResult result) {
      request->uploaded = std::move(result);
      deliver();
    });
  } else {
    backend_->StartGhostFetch(request->publicKey, request->rank, [request, deliver](LeaderboardGhostResult result) {
      request->ghost = std::move(result);
      deliver();
    });
  }
}

void LeaderboardClient::WorkerLoop() {}
#else
// Queues the request for the worker and posts a poll that reposts itself until the result is
// ready, then completes it on the main thread.
void LeaderboardClient::Submit(std::shared_ptr<Request> request) {
  if (reachable_ && !reachable_()) {
    // Fails without touching the back end; the answer still comes on a later frame, as a real
    // request's would.
    request->Fail(kNoNetwork);
    request->uploaded.transient = true;
    request->promise.set_value();
  } else {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(request);
    }
    wake_.notify_one();
  }
  std::weak_ptr<bool> alive = alive_;
  // The poll holds only a weak pointer to itself, since a strong one would be a cycle that is
  // never freed. Each posted closure holds the strong pointer, so the poll lives just as long as
  // it is waiting in the queue.
  auto pollShared = std::make_shared<std::function<void()>>();
  *pollShared = [this, alive, request, weakPoll = std::weak_ptr<std::function<void()>>(pollShared)]() {
    if (alive.expired()) return;
    const bool ready = request->finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // A network request is never waited for here, so the main thread does not stall on it.
    if (!ready && !backend_->local()) {
      if (auto again = weakPoll.lock()) mainThread_.Post([again] { (*again)(); });
      return;
    }
    request->finished.wait();  // a local back end is done in well under a frame
    Complete(request);
  };
  mainThread_.Post([pollShared] { (*pollShared)(); });
}

void LeaderboardClient::WorkerLoop() {
  for (;;) {
    std::shared_ptr<Request> r;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      r = queue_.front();
      queue_.pop_front();
      // Set under the same lock as the pop, so WaitIdle cannot see an empty queue while this
      // request has yet to run.
      busy_ = true;
    }
    if (r->kind == Request::Kind::Fetch)
      r->fetched = backend_->Fetch(r->publicKey, r->query);
    else if (r->kind == Request::Kind::Upload) {
      if (!r->bestRunFile.empty()) r->upload.recording = BestRunRecordingFor(r->bestRunFile, r->upload.score);
      r->uploaded = backend_->Upload(r->upload);
    } else {
      r->ghost = backend_->FetchGhost(r->publicKey, r->rank);
    }
    // Publishes the result: the worker must not touch the request's fields after this, as the main
    // thread may now read and move them.
    r->promise.set_value();
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
}
#endif

void LeaderboardClient::Complete(const std::shared_ptr<Request>& r) {
  // An upload without a run, or without pending uploads kept, has no resend to hear the verdict,
  // so its 202 is reported as a failure.
  const bool verifying = r->kind == Request::Kind::Upload && r->uploaded.verifying && !r->upload.run.empty() && pending_;
  nlohmann::json fields = TraceFields(r->op(), r->ok() ? "ok" : verifying ? "verifying" : "failed");
  if (r->kind == Request::Kind::Fetch && r->ok()) fields["count"] = r->fetched.entries.size();
  if (r->kind == Request::Kind::Upload) {
    fields["name"] = r->upload.username;
    fields["score"] = r->upload.score;
    if (r->resend) fields["resend"] = true;
  }
  if (r->kind == Request::Kind::Ghost) {
    fields["rank"] = r->rank;
    if (r->ok()) fields["bytes"] = r->ghost.bytes;
  }
  if (!r->ok() && !verifying) fields["error"] = r->error();
  Trace::Emit("leaderboard", fields);
  // Done before any handler runs, so a handler sees the pending uploads as this answer left them.
  if (r->kind == Request::Kind::Upload && !r->upload.run.empty() && pending_) Settle(*r);
  // The back end's worker may not write the log itself: sinks belong to the main thread.
  const std::string& warning = r->warning();
  for (std::size_t start = 0; start < warning.size();) {
    // Without a further line break find gives npos, which min turns into the end of the text; an
    // empty warning logs nothing.
    const std::size_t end = std::min(warning.find('\n', start), warning.size());
    Log::Warning(warning.substr(start, end - start));
    start = end + 1;
  }
  if (verifying) {
    // Not answered yet: the resend that hears the verdict calls these.
    awaitingVerdict_[r->upload.run] = {std::move(r->onDone), std::move(r->onError), std::move(r->onNameRefused)};
    return;
  }

  if (!r->ok()) {
    // A name refusal goes to the request's own handler first, which a resend may have from its
    // first send. Failing that, a resend tells the client-wide handler, and otherwise it is an
    // ordinary error.
    if (r->kind == Request::Kind::Upload && r->uploaded.nameRefused && r->onNameRefused)
      r->onNameRefused(r->uploaded.refusal);
    else if (r->kind == Request::Kind::Upload && r->uploaded.nameRefused && r->resend && pendingNameRefused_)
      pendingNameRefused_({r->upload.run, r->upload.publicKey, r->upload.username, r->upload.score}, r->uploaded.refusal);
    else if (r->onError)
      r->onError(r->error());
    return;
  }
  if (r->kind == Request::Kind::Fetch) {
    if (r->onEntries) r->onEntries(std::move(r->fetched.entries));
  } else if (r->kind == Request::Kind::Ghost) {
    if (r->onGhost) r->onGhost(std::move(r->ghost.track));
  } else {
    if (r->onDone) r->onDone(true);
    const auto lastFetch = lastFetchOf_.find(r->publicKey);
    // If the board was fetched as request 1 and this resend is request 2, no later fetch can show
    // the score and the handler is called. A fetch sent as request 3 before this answer came
    // suppresses the call.
    const bool fetchedSince = lastFetch != lastFetchOf_.end() && lastFetch->second > r->sequence;
    if (r->resend && !fetchedSince && pendingAccepted_)
      pendingAccepted_({r->upload.run, r->upload.publicKey, r->upload.username, r->upload.score});
  }
}

void LeaderboardClient::WaitIdle() {
  if (!worker_.joinable()) return;  // nothing runs beside the main thread
  std::unique_lock lock(mutex_);
  // Idle means the worker has stored its results; the handlers still wait for the main-thread
  // queue to run.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

}  // namespace sky::sdk
