#pragma once
// Every request of the service, from method and path to the answer:
//   GET  /v1/leaderboards/{publicKey}/entries  every entry, with an ETag (304 on If-None-Match);
//        ?top=N[&around=NAME]                  the N best and NAME's own entry (BoardQuery.h)
//   POST /v1/leaderboards/{publicKey}/entries  upload {"name", "score", "device"[, "run", "recording"]};
//        on a board that verifies, answered once the recording's re-run has ended (422 when
//        it does not hold up, 503 with Retry-After when the verifier is busy); an upload with a
//        run waits for that at most RouterSettings::verifyWaitMs, then gets 202 {"status":
//        "verifying", ...} with Retry-After, and the verdict is the answer to a repeat of it
//   GET  /v1/leaderboards/{publicKey}/entries/{rank}/recording  the run stored with that entry
//   GET  /v1/leaderboards/{publicKey}/entries/{rank}/ghost      its ghost track (verified boards)
//   POST /v1/events                            analytics batch {"events": [...]}
//   GET  /, /<file>                            the web build, when a web folder is set
// Body shapes are described in Validation.h. Errors are {"error": "<reason>"} with 400 (bad
// request), 404 (unknown path), 405 (wrong method, with Allow), 409 (name owned by another
// device), 413 (body above 16 KB; uploads 5 MB), 422 (a recording refused: {"error", "reason"}),
// 429 (too many requests, with Retry-After), 503 (verifier busy, with Retry-After) or 500.
// 202 is the one answer that is not final: the upload is being re-run, ask again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/ApiMessage.h"
#include "server/BoardCache.h"
#include "server/DeadlineTimer.h"
#include "server/EventStore.h"
#include "server/LeaderboardStore.h"
#include "server/RateLimiter.h"
#include "server/ReplayVerifier.h"
#include "server/StaticFiles.h"
#include "server/Validation.h"
#include "server/VerificationLedger.h"

namespace skyserver {

struct RouterSettings {
  RateLimit perAddress{1000, 2000};  ///< every request, keyed by the client's IP address
  RateLimit perDevice{10, 30};       ///< uploads, keyed by the device secret
  /// Uploads that add a name to a board (what every new device does), keyed by the client's
  /// address: one every 10 s, 10 at once, so a flood of junk names is slow while a family or a
  /// school behind one address still gets its names.
  RateLimit newNamesPerAddress{0.1, 10};
  /// Boards whose uploads are re-run before they are stored ("--verify-board KEY=SCENE").
  VerificationPolicy verification;
  /// How long an upload with a run waits for its re-run's verdict before it is answered 202
  /// (the re-run goes on): a lone re-run of a course run (0.2 to 0.35 s) is answered at once.
  int verifyWaitMs = 500;
};

/// Where the router reads time; tests put in their own.
struct ServiceClock {
  std::function<std::int64_t()> wallMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::function<RateLimiter::Clock::time_point()> steady = [] {
    return RateLimiter::Clock::now();
  };
};

/// True when an If-None-Match header value lists this entity tag (or is "*"); weak tags
/// ("W/...") match their strong form.
bool IfNoneMatchHas(std::string_view header, std::string_view etag);

class ServiceRouter {
 public:
  using Reply = std::function<void(ApiResponse)>;

  /// web may be null: then only the API paths exist. verifier re-runs the uploads of the boards
  /// settings.verification names; it must be given when it names any, and outlive the router.
  ServiceRouter(LeaderboardStore& boards, EventStore& events, const StaticFiles* web,
                std::string instanceId, RouterSettings settings = {}, ServiceClock clock = {},
                ReplayVerifier* verifier = nullptr);
  ~ServiceRouter();
  ServiceRouter(const ServiceRouter&) = delete;
  ServiceRouter& operator=(const ServiceRouter&) = delete;

  /// Answers through `reply`, exactly once: before this returns, or, for an upload to a board
  /// that verifies, from the verifier's thread once the re-run has ended or from the timer's
  /// thread when an upload with a run is answered 202 first. Never throws:
  /// storage failures answer 500.
  void HandleAsync(const ApiRequest& request, Reply reply);
  /// HandleAsync, waiting for the answer.
  ApiResponse Handle(const ApiRequest& request);
  /// Stops answering uploads whose verdict is late: before the HTTP side goes, once the
  /// verifier has stopped. Idempotent.
  void Shutdown();

 private:
  /// The answer, or nothing when `reply` was handed on and will be called later.
  std::optional<ApiResponse> Route(const ApiRequest& request, Reply& reply);
  ApiResponse FetchBoard(const ApiRequest& request, std::string_view publicKey);
  std::optional<ApiResponse> UploadEntry(const ApiRequest& request, std::string_view publicKey, Reply& reply);
  /// Stores an upload that may be stored (verified, or on a board that does not verify).
  ApiResponse StoreUpload(const std::string& remoteAddress, std::string_view publicKey,
                          const UploadBody& upload, std::string_view ghost);
  /// The answer to a verified upload once its verdict is in.
  ApiResponse AnswerVerdict(const Verdict& verdict, const std::string& remoteAddress, std::string_view publicKey,
                            UploadBody& upload);
  /// 202: the upload's run is being re-run, at `place` in the verifier's queue.
  ApiResponse StillVerifying(const UploadBody& upload, std::uint64_t place);
  /// The answer to a repeat of a run the ledger knows (in flight, or refused), if it knows it.
  std::optional<ApiResponse> KnownVerdict(const std::string& ledgerKey, const UploadBody& upload);
  class OnceAnswer;
  ApiResponse ServeRun(const ApiRequest& request, std::string_view publicKey, std::string_view rank,
                       std::string_view part);
  ApiResponse PostEvents(const ApiRequest& request);
  ApiResponse ServeStatic(const ApiRequest& request);
  std::string EntityTag(std::int64_t version) const;

  LeaderboardStore& boards_;
  EventStore& events_;
  const StaticFiles* web_;
  std::string instanceId_;
  ServiceClock clock_;
  RateLimiter addressLimiter_;
  RateLimiter deviceLimiter_;
  RateLimiter newNameLimiter_;
  BoardCache cache_;
  BoardCache runCache_;  ///< recordings and ghosts as sent, by board, rank and part
  VerificationPolicy verification_;
  ReplayVerifier* verifier_;
  std::chrono::milliseconds verifyWait_;
  VerificationLedger ledger_;
  std::unique_ptr<DeadlineTimer> lateVerdicts_;  ///< only with boards that verify
};

}  // namespace skyserver
