#include "server/ServiceRouter.h"

#include <algorithm>
#include <charconv>
#include <future>
#include <iostream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "server/BoardQuery.h"
#include "server/SecretHash.h"
#include "server/Validation.h"

namespace skyserver {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kBoardsPrefix = "/v1/leaderboards/";
constexpr std::string_view kEntriesSuffix = "/entries";
constexpr std::string_view kEventsPath = "/v1/events";
constexpr std::string_view kApiPrefix = "/v1/";
/// What a client waits before trying a busy verifier again: a re-run takes well under a second.
constexpr int kVerifierRetrySeconds = 5;
/// The board hands out the runs of its best entries, as far as a top-N fetch lists them; deeper
/// ranks would cost a walk down the rank index per request.
constexpr int kMaxRunRank = 100;

std::string DumpJson(const Json& json) {
  // Replace rather than throw on bytes that are not UTF-8; client text is checked before it
  // gets here, so this only guards against a hand-edited database.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ApiResponse JsonAnswer(int status, const Json& body) {
  ApiResponse response;
  response.status = status;
  response.body = DumpJson(body);
  return response;
}

ApiResponse ErrorAnswer(int status, std::string_view message) {
  return JsonAnswer(status, Json{{"error", message}});
}

ApiResponse WrongMethod(std::string_view allowed) {
  ApiResponse response = ErrorAnswer(405, "method not allowed");
  response.headers.emplace_back("Allow", std::string(allowed));
  return response;
}

ApiResponse TooManyRequests(int retryAfterSeconds) {
  ApiResponse response = ErrorAnswer(429, "too many requests");
  response.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
  return response;
}

bool IsRead(const std::string& method) { return method == "GET" || method == "HEAD"; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IfNoneMatchHas(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view item = Trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    if (item == "*") return true;
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == etag) return true;
  }
  return false;
}

namespace {
/// Whether an Accept-Encoding list takes gzip: named (or "*") without q=0.
bool AcceptsGzip(std::string_view header) {
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view item = Trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const std::size_t semicolon = item.find(';');
    const std::string_view coding = Trim(item.substr(0, semicolon));
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
    if (semicolon == std::string_view::npos) return true;
    std::string_view parameter = Trim(item.substr(semicolon + 1));
    if (parameter.substr(0, 2) != "q=" && parameter.substr(0, 2) != "Q=") return true;
    parameter.remove_prefix(2);
    return parameter.find_first_not_of("0.") != std::string_view::npos;  // "0", "0.0", "0.000": refused
  }
  return false;
}
}  // namespace

ServiceRouter::ServiceRouter(LeaderboardStore& boards, EventStore& events, const StaticFiles* web,
                             std::string instanceId, RouterSettings settings, ServiceClock clock,
                             ReplayVerifier* verifier)
    : boards_(boards),
      events_(events),
      web_(web),
      instanceId_(std::move(instanceId)),
      clock_(std::move(clock)),
      addressLimiter_(settings.perAddress),
      deviceLimiter_(settings.perDevice),
      newNameLimiter_(settings.newNamesPerAddress),
      verification_(std::move(settings.verification)),
      verifier_(verifier),
      verifyWait_(std::max(0, settings.verifyWaitMs)) {
  if (!verification_.sceneByBoard.empty() && verifier_ == nullptr)
    throw std::logic_error("boards that verify need a replay verifier");
  if (!verification_.sceneByBoard.empty()) lateVerdicts_ = std::make_unique<DeadlineTimer>();
}

ServiceRouter::~ServiceRouter() { Shutdown(); }

namespace {
ApiResponse InternalError(const ApiRequest& request, const std::exception& error) {
  std::cerr << "skyhop-server: " << request.method << ' ' << request.path << " failed: "
            << error.what() << std::endl;
  return ErrorAnswer(500, "internal error");
}
}  // namespace

/// A reply that only the first of several answers reaches.
class ServiceRouter::OnceAnswer {
 public:
  explicit OnceAnswer(Reply reply) : reply_(std::move(reply)) {}
  void Send(ApiResponse response) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      if (sent_) return;
      sent_ = true;
      reply.swap(reply_);
    }
    reply(std::move(response));
  }
  bool sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  Reply reply_;
  bool sent_ = false;
};

void ServiceRouter::Shutdown() {
  if (lateVerdicts_) lateVerdicts_->Stop();
}

void ServiceRouter::HandleAsync(const ApiRequest& request, Reply reply) {
  std::optional<ApiResponse> answer;
  try {
    answer = Route(request, reply);
  } catch (const std::exception& error) {
    answer = InternalError(request, error);
  }
  if (answer) reply(std::move(*answer));
}

ApiResponse ServiceRouter::Handle(const ApiRequest& request) {
  std::promise<ApiResponse> answer;
  std::future<ApiResponse> done = answer.get_future();
  HandleAsync(request, [&answer](ApiResponse response) { answer.set_value(std::move(response)); });
  return done.get();
}

std::optional<ApiResponse> ServiceRouter::Route(const ApiRequest& request, Reply& reply) {
  if (const int wait = addressLimiter_.TryTake(request.remoteAddress, clock_.steady()); wait > 0) {
    return TooManyRequests(wait);
  }
  const std::string_view path = request.path;
  if (path == kEventsPath) {
    if (request.method != "POST") return WrongMethod("POST");
    return PostEvents(request);
  }
  if (path.substr(0, kBoardsPrefix.size()) == kBoardsPrefix) {
    const std::string_view rest = path.substr(kBoardsPrefix.size());
    const std::size_t slash = rest.find('/');
    const std::string_view publicKey = rest.substr(0, slash);
    const std::string_view below = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (below == kEntriesSuffix) {
      if (!IsRead(request.method) && request.method != "POST") {
        return WrongMethod("GET, HEAD, POST");
      }
      if (std::string error = CheckPublicKey(publicKey); !error.empty()) {
        return ErrorAnswer(400, error);
      }
      if (request.method == "POST") return UploadEntry(request, publicKey, reply);
      return FetchBoard(request, publicKey);
    }
    // /entries/{rank}/recording and /entries/{rank}/ghost
    if (below.substr(0, kEntriesSuffix.size() + 1) == std::string(kEntriesSuffix) + "/") {
      const std::string_view tail = below.substr(kEntriesSuffix.size() + 1);
      const std::size_t partAt = tail.find('/');
      const std::string_view part = partAt == std::string_view::npos ? std::string_view() : tail.substr(partAt + 1);
      if (part == "recording" || part == "ghost") {
        if (!IsRead(request.method)) return WrongMethod("GET, HEAD");
        if (std::string error = CheckPublicKey(publicKey); !error.empty()) return ErrorAnswer(400, error);
        return ServeRun(request, publicKey, tail.substr(0, partAt), part);
      }
    }
  }
  if (path.substr(0, kApiPrefix.size()) == kApiPrefix || path == "/v1") {
    return ErrorAnswer(404, "not found");
  }
  return ServeStatic(request);
}

std::string ServiceRouter::EntityTag(std::int64_t version) const {
  return "\"" + instanceId_ + "-" + std::to_string(version) + "\"";
}

ApiResponse ServiceRouter::FetchBoard(const ApiRequest& request, std::string_view publicKey) {
  auto parsedQuery = ParseBoardQuery(request.query);
  if (const auto* error = std::get_if<std::string>(&parsedQuery)) return ErrorAnswer(400, *error);
  const BoardQuery& query = std::get<BoardQuery>(parsedQuery);
  // The store keeps each board's version in memory, so a revalidation (304) and a fetch of a
  // board that has not changed since it was last rendered read no database. Every shape of the
  // answer is made from the board at that version alone, so one tag per version serves them
  // all; a client keeps its tags per URL.
  std::int64_t version = boards_.BoardVersion(publicKey);
  ApiResponse response;
  response.headers.emplace_back("Cache-Control", "no-cache");
  if (!request.ifNoneMatch.empty() && IfNoneMatchHas(request.ifNoneMatch, EntityTag(version))) {
    response.status = 304;
    response.contentType.clear();
    response.headers.emplace_back("ETag", EntityTag(version));
    return response;
  }
  std::string cacheKey(publicKey);
  if (!query.whole) cacheKey += "?" + query.CacheKey();
  std::shared_ptr<const std::string> body = cache_.Find(cacheKey, version);
  if (!body) {
    const BoardSnapshot snapshot = query.whole ? boards_.ReadBoard(publicKey)
                                               : boards_.ReadTop(publicKey, query.top, query.around);
    version = snapshot.version;
    body = std::make_shared<const std::string>(RenderBoardJson(snapshot));
    cache_.Store(cacheKey, version, body);
  }
  response.headers.emplace_back("ETag", EntityTag(version));
  response.sharedBody = std::move(body);
  return response;
}

std::optional<ApiResponse> ServiceRouter::UploadEntry(const ApiRequest& request, std::string_view publicKey,
                                                      Reply& reply) {
  if (request.body.size() > kMaxUploadBodyBytes) return ErrorAnswer(413, "body larger than 5 MB");
  std::string refusedMember;
  auto parsed = ParseUploadBody(request.body, &refusedMember);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    // The member tells the game a name it must change from a request it got wrong.
    Json body{{"error", *error}};
    if (!refusedMember.empty()) body["field"] = refusedMember;
    return JsonAnswer(400, body);
  }
  UploadBody& upload = std::get<UploadBody>(parsed);

  // The bucket is keyed by a digest so the secret itself is never kept in the table.
  const Sha256Digest device = Sha256(upload.device);
  const std::string deviceKey(reinterpret_cast<const char*>(device.data()), device.size());
  if (const int wait = deviceLimiter_.TryTake(deviceKey, clock_.steady()); wait > 0) {
    return TooManyRequests(wait);
  }

  const std::string* scene = verification_.SceneOf(std::string(publicKey));
  if (scene == nullptr) return StoreUpload(request.remoteAddress, publicKey, upload, {});

  // A run this server is re-running, or has refused, is answered from what it knows.
  const std::string ledgerKey = upload.run.empty() ? std::string() : VerificationLedger::Key(publicKey, deviceKey, upload.run);
  if (!ledgerKey.empty())
    if (std::optional<ApiResponse> known = KnownVerdict(ledgerKey, upload)) return known;

  // The cheap refusals first: a name that is not this device's, or a time no better than the
  // one stored, costs no re-run.
  UploadRequest preview{publicKey, upload.name, upload.score, upload.device, 0};
  const UploadOutcome outcome = boards_.Preview(preview);
  if (outcome == UploadOutcome::NameTaken) {
    return ErrorAnswer(409, "name is taken by another device or looks like one on the board");
  }
  if (outcome == UploadOutcome::Kept) return StoreUpload(request.remoteAddress, publicKey, upload, {});

  const int score = static_cast<int>(upload.score);
  std::string recording = std::move(upload.recording);
  upload.recording.clear();
  const std::string sentName = upload.sentName;
  if (ledgerKey.empty()) {
    // Without a run the upload cannot be asked for again safely: it waits for its verdict.
    verifier_->Submit(*scene, recording, score,
                      [this, reply = std::move(reply), address = request.remoteAddress, key = std::string(publicKey),
                       upload = std::move(upload), recording](Verdict verdict) mutable {
                        upload.recording = std::move(recording);
                        reply(AnswerVerdict(verdict, address, key, upload));
                      },
                      sentName);
    return std::nullopt;
  }

  while (!ledger_.Begin(ledgerKey, clock_.steady())) {
    // Another copy of this upload got there first (and may have ended since: then look again).
    if (std::optional<ApiResponse> known = KnownVerdict(ledgerKey, upload)) return known;
  }
  // Answered once: by the verdict, or by the timer with 202 when the verdict is late.
  auto answer = std::make_shared<OnceAnswer>(std::move(reply));
  // The 202 names the run; the device secret stays with the upload being verified.
  UploadBody waiting;
  waiting.name = upload.name;
  waiting.score = upload.score;
  waiting.run = upload.run;
  const std::uint64_t place = verifier_->Submit(*scene, recording, score,
                    [this, answer, address = request.remoteAddress, key = std::string(publicKey), upload = std::move(upload),
                     recording, ledgerKey](Verdict verdict) mutable {
                      upload.recording = std::move(recording);
                      ApiResponse final = AnswerVerdict(verdict, address, key, upload);
                      // Known before it is sent, so a repeat that follows the answer finds it.
                      if (final.status == 422)
                        ledger_.Refuse(ledgerKey, final.body, clock_.steady());
                      else
                        ledger_.Forget(ledgerKey);
                      answer->Send(std::move(final));
                    },
                    sentName);
  if (place != 0) ledger_.Place(ledgerKey, place);
  if (!answer->sent())
    lateVerdicts_->After(verifyWait_, [this, answer, waiting, place] { answer->Send(StillVerifying(waiting, place)); });
  return std::nullopt;
}

std::optional<ApiResponse> ServiceRouter::KnownVerdict(const std::string& ledgerKey, const UploadBody& upload) {
  const std::optional<VerificationLedger::Known> known = ledger_.Find(ledgerKey, clock_.steady());
  if (!known) return std::nullopt;
  if (known->inFlight) return StillVerifying(upload, known->place);
  ApiResponse refused;
  refused.status = 422;
  refused.body = known->refusalBody;
  return refused;
}

ApiResponse ServiceRouter::StillVerifying(const UploadBody& upload, std::uint64_t place) {
  ApiResponse response =
      JsonAnswer(202, Json{{"status", "verifying"}, {"name", upload.name}, {"score", upload.score}, {"run", upload.run}});
  response.headers.emplace_back("Retry-After", std::to_string(verifier_->SecondsUntilVerdict(place)));
  return response;
}

ApiResponse ServiceRouter::AnswerVerdict(const Verdict& verdict, const std::string& remoteAddress,
                                         std::string_view publicKey, UploadBody& upload) {
  try {
    if (verdict.outcome == Verdict::Outcome::Refused)
      return JsonAnswer(422, Json{{"error", verdict.reason}, {"reason", RefusalCode(verdict.refusal)}});
    if (verdict.outcome == Verdict::Outcome::Unavailable) {
      ApiResponse answer = ErrorAnswer(503, verdict.reason);
      answer.headers.emplace_back("Retry-After", std::to_string(kVerifierRetrySeconds));
      return answer;
    }
    return StoreUpload(remoteAddress, publicKey, upload, verdict.ghost);
  } catch (const std::exception& error) {
    ApiRequest failed;
    failed.method = "POST";
    failed.path = std::string(kBoardsPrefix) + std::string(publicKey) + std::string(kEntriesSuffix);
    return InternalError(failed, error);
  }
}

ApiResponse ServiceRouter::StoreUpload(const std::string& remoteAddress, std::string_view publicKey,
                                       const UploadBody& upload, std::string_view ghost) {
  UploadRequest stored{publicKey, upload.name, upload.score, upload.device, clock_.wallMs()};
  stored.run = upload.run;
  stored.admitNewName = [&] { return newNameLimiter_.TryTake(remoteAddress, clock_.steady()); };
  stored.recording = upload.recording;
  stored.ghost = ghost;
  const UploadResult result = boards_.Upload(stored);
  if (result.outcome == UploadOutcome::NameTaken) {
    return ErrorAnswer(409, "name is taken by another device or looks like one on the board");
  }
  if (result.outcome == UploadOutcome::TooManyNewNames) {
    ApiResponse response = ErrorAnswer(429, "too many new names from this address");
    response.headers.emplace_back("Retry-After", std::to_string(result.retryAfterSeconds));
    return response;
  }
  // A repeated run gets its first answer again, word for word.
  return JsonAnswer(200, Json{{"name", result.repeatedName.empty() ? upload.name : result.repeatedName},
                              {"score", result.bestScore},
                              {"outcome", ToString(result.outcome)}});
}

ApiResponse ServiceRouter::ServeRun(const ApiRequest& request, std::string_view publicKey,
                                    std::string_view rankText, std::string_view part) {
  int rank = 0;
  const auto [end, error] = std::from_chars(rankText.data(), rankText.data() + rankText.size(), rank);
  if (rankText.empty() || error != std::errc() || end != rankText.data() + rankText.size() || rank < 1 ||
      rank > kMaxRunRank || rankText[0] == '+' || rankText[0] == '0') {
    return ErrorAnswer(400, "the rank must be a whole number from 1 to " + std::to_string(kMaxRunRank));
  }
  // The entry at a rank, and its run, change only with the board's version: one tag serves
  // the board and its runs, as for the fetch.
  ApiResponse response;
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("Vary", "Accept-Encoding");
  std::int64_t version = boards_.BoardVersion(publicKey);
  if (!request.ifNoneMatch.empty() && IfNoneMatchHas(request.ifNoneMatch, EntityTag(version))) {
    response.status = 304;
    response.contentType.clear();
    response.headers.emplace_back("ETag", EntityTag(version));
    return response;
  }
  // Kept per version as sent, plain and gzipped (a ghost shrinks from about 1.5 MB to 0.3 MB),
  // so a popular run costs one read and one compression per change of its board.
  const std::string cacheKey = std::string(publicKey) + "/" + std::string(rankText) + "/" + std::string(part);
  std::shared_ptr<const std::string> body = runCache_.Find(cacheKey, version);
  if (!body) {
    EntryRun run = boards_.ReadRun(publicKey, rank);
    const std::string at = "the entry at rank " + std::string(rankText);
    if (!run.found) return ErrorAnswer(404, "the board has no entry at rank " + std::string(rankText));
    std::string& text = part == "recording" ? run.recording : run.ghost;
    if (text.empty()) {
      if (part == "recording") return ErrorAnswer(404, at + " was uploaded without a recording");
      // A board that does not verify has no course to re-run on, so its runs never get a ghost.
      if (!verification_.SceneOf(std::string(publicKey)))
        return ErrorAnswer(404, "this board does not re-run its uploads, so its entries have no ghost");
      return ErrorAnswer(404, at + " has no ghost");
    }
    version = run.version;
    body = std::make_shared<const std::string>(std::move(text));
    runCache_.Store(cacheKey, version, body);
  }
  response.headers.emplace_back("ETag", EntityTag(version));
  if (AcceptsGzip(request.acceptEncoding)) {
    std::shared_ptr<const std::string> gzipped = runCache_.Find(cacheKey + "+gzip", version);
    if (!gzipped) {
      gzipped = std::make_shared<const std::string>(StaticFiles::Gzip(*body));
      runCache_.Store(cacheKey + "+gzip", version, gzipped);
    }
    response.headers.emplace_back("Content-Encoding", "gzip");
    response.sharedBody = std::move(gzipped);
  } else {
    response.sharedBody = std::move(body);
  }
  return response;
}

ApiResponse ServiceRouter::PostEvents(const ApiRequest& request) {
  if (request.body.size() > kMaxBodyBytes) return ErrorAnswer(413, "body larger than 16 KB");
  auto parsed = ParseEventBatch(request.body);
  if (const auto* error = std::get_if<std::string>(&parsed)) return ErrorAnswer(400, *error);
  const auto& events = std::get<std::vector<AnalyticsEvent>>(parsed);
  events_.Append(events, clock_.wallMs());
  return JsonAnswer(200, Json{{"accepted", events.size()}});
}

ApiResponse ServiceRouter::ServeStatic(const ApiRequest& request) {
  if (web_ == nullptr) return ErrorAnswer(404, "not found");
  if (!IsRead(request.method)) {
    if (!web_->Resolve(request.path)) return ErrorAnswer(404, "not found");
    return WrongMethod("GET, HEAD");
  }
  auto file = web_->Load(request.path);
  if (!file) return ErrorAnswer(404, "not found");
  // The names stay the same from build to build (the service worker keeps a build by content
  // hash), so browsers revalidate every file, and an unchanged one costs a 304.
  const bool gzip = file->gzipped && AcceptsGzip(request.acceptEncoding);
  const std::string etag = gzip ? file->etag.substr(0, file->etag.size() - 1) + "-gzip\"" : file->etag;
  ApiResponse response;
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Cache-Control", "no-cache");
  response.headers.emplace_back("ETag", etag);
  if (file->gzipped) response.headers.emplace_back("Vary", "Accept-Encoding");
  if (!request.ifNoneMatch.empty() && IfNoneMatchHas(request.ifNoneMatch, etag)) {
    response.status = 304;
    response.contentType.clear();
    return response;
  }
  response.contentType = std::move(file->contentType);
  if (gzip) {
    response.sharedBody = std::move(file->gzipped);
    response.headers.emplace_back("Content-Encoding", "gzip");
  } else {
    response.sharedBody = std::move(file->body);
  }
  // Range requests are ignored (RFC 9110 allows it): a whole file is always sent, so many
  // overlapping ranges cannot turn one small request into a huge answer.
  response.headers.emplace_back("Accept-Ranges", "none");
  return response;
}

}  // namespace skyserver
