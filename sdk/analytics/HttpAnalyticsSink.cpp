/*
 * Sends queued events to the server from a worker thread. Take copies new entries into an outbox
 * and reports how far delivery has come; the worker cuts batches from the front, sends them, and
 * then removes, retries or splits them by the answer. The outbox, the sequence marks and the
 * failure count are shared under mutex_, which is released while a request runs. wake_ tells the
 * worker of new events or shutdown, and progress_ tells waiting callers that the outbox or the
 * failure count may have changed. Log lines and the delivery callback go through the main-thread
 * queue.
 */
#include "sdk/analytics/HttpAnalyticsSink.h"

#include <algorithm>
#include <charconv>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "sdk/analytics/AnalyticsWire.h"
#include "sdk/net/HttpTransport.h"
#include "sdk/net/HttpUrl.h"

namespace sky::sdk {

namespace {
using Clock = std::chrono::steady_clock;

/// The answer is `{"accepted":N}`; anything longer is not the server's.
constexpr std::size_t kMaxAnswerBytes = 4096;
/// Retry-After values above this are not believed.
constexpr int kMaxRetryAfterSeconds = 3600;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// Whole seconds of a Retry-After header, in ms; 0 when absent or not a number of seconds.
int RetryAfterMs(const HttpResult& answer) {
  const std::string* value = answer.FindHeader("Retry-After");
  if (!value) return 0;
  int seconds = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
  // The whole value must be a number, so the date form of the header gives 0. "120" gives 120000
  // ms, and "7200" is cut to 3600 seconds.
  if (error != std::errc() || end != value->data() + value->size() || seconds < 0) return 0;
  return std::min(seconds, kMaxRetryAfterSeconds) * 1000;
}
}  // namespace

HttpAnalyticsSink::HttpAnalyticsSink(std::string endpoint, MainThreadQueue& mainThread)
    : endpoint_(std::move(endpoint)), mainThread_(mainThread) {
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
  // The low bit keeps the state from being zero, a value the xorshift steps in RetryDelay could
  // not leave.
  jitterState_ = (static_cast<std::uint64_t>(std::random_device{}()) << 1) | 1u;
  // Started last, since the worker uses the endpoint and the jitter state set above.
  worker_ = std::thread([this] { WorkerLoop(); });
}

HttpAnalyticsSink::~HttpAnalyticsSink() {
  {
    // The wait releases the mutex, so the worker can go on delivering during the grace period.
    std::unique_lock lock(mutex_);
    // Events already on their way get a moment to arrive; a server that is failing gets none.
    progress_.wait_for(lock, std::chrono::milliseconds(shutdownGraceMs),
                       [this] { return outbox_.empty() || failures_ > 0; });
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the mutex, which the worker needs in order to see stopping_. A request already
  // under way runs to its end or its timeout first.
  worker_.join();
}

bool HttpAnalyticsSink::CheckEndpoint(const std::string& url, std::string& error) {
  const std::optional<HttpUrl> parsed = HttpUrl::Parse(url);
  if (!parsed) {
    error = "\"" + url + "\" is not an http:// or https://host[:port][/path] URL";
    return false;
  }
  // Send appends "/v1/events" to the endpoint, which would land inside a query.
  if (parsed->target.find('?') != std::string::npos) {
    error = "\"" + url + "\": the analytics endpoint may not carry a query";
    return false;
  }
  return true;
}

bool HttpAnalyticsSink::IsAcceptable(const AnalyticsEvent& event) { return AnalyticsWire::IsAcceptable(event); }

void HttpAnalyticsSink::SetOnDelivered(std::function<void()> onDelivered) {
  std::lock_guard lock(mutex_);
  onDelivered_ = std::move(onDelivered);
}

// Returns the count of entries at the front of pending that the worker has finished with,
// including dropped ones. With deliveredThrough_ at 5 and pending entries 4 to 8, that is 2;
// entries handed over now are counted by a later call.
size_t HttpAnalyticsSink::Take(const std::vector<EventQueue::Entry>& pending) {
  size_t delivered = 0;
  bool handed = false;
  {
    std::lock_guard lock(mutex_);
    while (delivered < pending.size() && pending[delivered].sequence <= deliveredThrough_) ++delivered;
    for (const EventQueue::Entry& e : pending) {
      // The queue offers undelivered entries again on each call; those already handed over must
      // not enter the outbox twice.
      if (e.sequence <= handedThrough_) continue;
      outbox_.push_back({e.sequence, e.event, e.timeMs});
      handedThrough_ = e.sequence;
      handed = true;
    }
  }
  if (handed) wake_.notify_one();
  return delivered;
}

// Sends on the calling thread and waits for the answers, bypassing the outbox and its sequence
// marks. Unacceptable events are left out without making the result false, and an empty batch
// gives true. It stops at the first request that is not accepted.
bool HttpAnalyticsSink::Deliver(const std::vector<AnalyticsEvent>& batch) {
  const std::int64_t now = NowMs();
  std::vector<Item> items;
  for (const AnalyticsEvent& e : batch)
    if (IsAcceptable(e)) items.push_back({0, e, now});
  for (auto start = items.begin(); start != items.end();) {
    // BatchLength is at least 1 for a range that is not empty, so the loop advances.
    const auto end = start + static_cast<std::ptrdiff_t>(BatchLength(start, items.end()));
    if (Send(std::vector<Item>(start, end)).outcome != Outcome::Accepted) return false;
    start = end;
  }
  return true;
}

// True once the outbox is empty, whether its events were accepted or dropped; false when the
// timeout passes first.
bool HttpAnalyticsSink::WaitUntilSent(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return progress_.wait_for(lock, timeout, [this] { return outbox_.empty(); });
}

size_t HttpAnalyticsSink::waitingCount() const {
  std::lock_guard lock(mutex_);
  return outbox_.size();
}

int HttpAnalyticsSink::failuresInARow() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

// Drops unacceptable events at the front, then copies the next batch out. The caller holds mutex_.
// The items stay in the outbox until the answer is known, so a failed request loses nothing.
std::vector<HttpAnalyticsSink::Item> HttpAnalyticsSink::NextBatch() {
  bool dropped = false;
  while (!outbox_.empty() && !IsAcceptable(outbox_.front().event)) {
    PostLog(true, "Analytics: event \"" + outbox_.front().event.name +
                      "\" dropped: the server takes names of 1 to 40 letters, digits and '_' and at most 25 parameters");
    deliveredThrough_ = outbox_.front().sequence;
    outbox_.pop_front();
    dropped = true;
  }
  if (dropped) {
    PostDelivered();
    // When nothing is left to send, the worker loop skips its own notification, so a caller
    // waiting for an empty outbox has to be woken here.
    progress_.notify_all();
  }
  // An unacceptable event further back ends the batch; it is dropped once it reaches the front.
  const auto acceptableEnd = std::find_if(outbox_.begin(), outbox_.end(),
                                          [](const Item& item) { return !IsAcceptable(item.event); });
  const size_t length = BatchLength(outbox_.begin(), acceptableEnd);
  return std::vector<Item>(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(length));
}

// Makes one request and sorts the answer into an outcome and a reason. It leaves the outbox alone,
// since the worker calls it without holding mutex_.
HttpAnalyticsSink::Attempt HttpAnalyticsSink::Send(const std::vector<Item>& items) const {
  nlohmann::json events = nlohmann::json::array();
  for (const Item& item : items) events.push_back(AnalyticsWire::EventJson(item.event, item.timeMs));
  HttpTransport transport;
  transport.connectTimeoutMs = connectTimeoutMs;
  transport.readTimeoutMs = readTimeoutMs;
  transport.writeTimeoutMs = readTimeoutMs;
  transport.maxResponseBytes = kMaxAnswerBytes;
  transport.caFile = caFile;
  const HttpResult answer =
      transport.PostJson(endpoint_ + "/v1/events", nlohmann::json{{"events", std::move(events)}}.dump());

  Attempt attempt;
  if (!answer.ok) {
    attempt.reason = answer.error;
    return attempt;
  }
  if (answer.status == 200) {
    if (AnalyticsWire::AcceptedAll(answer.body, items.size()))
      attempt.outcome = Outcome::Accepted;
    else
      attempt.reason = "the answer is not {\"accepted\": " + std::to_string(items.size()) + "}";
    return attempt;
  }
  attempt.reason = "HTTP " + std::to_string(answer.status);
  // 400 and 413 say this request will never be taken as it is; anything else may pass later.
  if (answer.status == 400 || answer.status == 413) attempt.outcome = Outcome::Refused;
  if (answer.status == 429) attempt.retryAfterMs = RetryAfterMs(answer);
  return attempt;
}

// Counts how many events from begin fit into one request, by number and by bytes of JSON. The
// extra byte per event is for the comma. The first event is counted whatever its size, so that an
// event above maxBatchBytes cannot block those behind it.
template <class Iterator>
size_t HttpAnalyticsSink::BatchLength(Iterator begin, Iterator end) const {
  const size_t limit = std::max<size_t>(1, batchLimit_ ? batchLimit_ : maxBatchEvents);
  size_t count = 0;
  size_t bytes = AnalyticsWire::kBodyFrame;
  for (Iterator it = begin; it != end && count < limit; ++it, ++count) {
    const size_t size = AnalyticsWire::EventJson(it->event, it->timeMs).dump().size() + 1;
    if (count > 0 && bytes + size > maxBatchBytes) break;
    bytes += size;
  }
  return count;
}

// Called after failures_ was raised, so the first failure gives no doubling. With firstRetryMs at
// 1000, the third failure gives a base of 4000 ms, unless maxRetryMs is lower.
std::chrono::milliseconds HttpAnalyticsSink::RetryDelay(int retryAfterMs) {
  const int doublings = std::min(failures_ - 1, 20);
  const long long base = std::min<long long>(static_cast<long long>(firstRetryMs) << std::max(doublings, 0), maxRetryMs);
  // Devices that failed together should not all come back in the same instant.
  jitterState_ ^= jitterState_ << 13;
  jitterState_ ^= jitterState_ >> 7;
  jitterState_ ^= jitterState_ << 17;
  // Takes off up to a quarter: a base of 4000 ms ends between 3001 and 4000.
  const long long jittered = base - static_cast<long long>((jitterState_ % 1000) * static_cast<std::uint64_t>(base) / 4000);
  // The server's Retry-After is a lower limit and may go beyond maxRetryMs.
  return std::chrono::milliseconds(std::max<long long>(jittered, retryAfterMs));
}

// Holds mutex_ except while waiting or sending. Each round starts again from the stop check, so
// every wait simply continues the loop and the conditions are tested anew.
void HttpAnalyticsSink::WorkerLoop() {
  std::unique_lock lock(mutex_);
  Clock::time_point nextTry = Clock::now();
  size_t singlesLeft = 0;  ///< events to send one by one after a refused batch
  for (;;) {
    if (stopping_) return;
    if (outbox_.empty()) {
      wake_.wait(lock, [this] { return stopping_ || !outbox_.empty(); });
      continue;
    }
    if (Clock::now() < nextTry) {
      // Only shutdown ends this pause early; newly arrived events wait for the retry time too.
      wake_.wait_until(lock, nextTry, [this] { return stopping_; });
      continue;
    }
    const std::vector<Item> batch = NextBatch();
    // Empty when every event in the outbox was unacceptable and has been dropped.
    if (batch.empty()) continue;
    // Released for the request, so that Take does not hold up its caller for as long as the
    // network needs.
    lock.unlock();
    const Attempt attempt = Send(batch);
    lock.lock();

    switch (attempt.outcome) {
      case Outcome::Accepted:
        // Only this thread removes from the outbox: the batch is still at its front.
        outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
        deliveredThrough_ = batch.back().sequence;
        if (failures_ > 0) PostLog(false, "Analytics: delivery resumed");
        failures_ = 0;
        // After a refused batch of 3, singlesLeft is 3; three events accepted singly bring it to 0
        // and full batches return.
        if (singlesLeft > 0 && --singlesLeft == 0) batchLimit_ = 0;
        PostDelivered();
        break;
      // nextTry stays as it is, so the smaller batch, or the next event, is sent without a pause.
      case Outcome::Refused:
        if (batch.size() > 1) {
          batchLimit_ = 1;  // one by one, to find the event that is refused
          singlesLeft = batch.size();
          break;
        }
        PostLog(true, "Analytics: event \"" + batch.front().event.name + "\" dropped: the server refused it (" +
                          attempt.reason + ")");
        outbox_.pop_front();
        // The dropped event counts as delivered, so that the queue forgets it too.
        deliveredThrough_ = batch.front().sequence;
        batchLimit_ = 0;
        singlesLeft = 0;
        PostDelivered();
        break;
      case Outcome::Failed:
        ++failures_;
        if (failures_ == 1)
          PostLog(true, "Analytics: " + std::to_string(outbox_.size()) + " event(s) not delivered yet (" +
                            attempt.reason + "); they stay queued and are sent again later");
        // The batch stays at the front of the outbox and is cut afresh at the next try, perhaps
        // with newer events added.
        nextTry = Clock::now() + RetryDelay(attempt.retryAfterMs);
        break;
    }
    progress_.notify_all();
  }
}

void HttpAnalyticsSink::PostLog(bool warning, std::string text) {
  // Log sinks belong to the main thread.
  mainThread_.Post([warning, text = std::move(text)] {
    if (warning)
      Log::Warning(text);
    else
      Log::Info(text);
  });
}

// Runs with mutex_ held, so the callback is posted rather than called: one that calls Take would
// need the same mutex.
void HttpAnalyticsSink::PostDelivered() {
  if (!onDelivered_) return;
  // The weak pointer lets the posted task notice that the sink was destroyed in the meantime and
  // skip the callback.
  mainThread_.Post([alive = std::weak_ptr<bool>(alive_), callback = onDelivered_] {
    if (!alive.expired()) callback();
  });
}

}  // namespace sky::sdk
