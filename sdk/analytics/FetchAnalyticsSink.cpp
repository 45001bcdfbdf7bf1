/*
 * Sends queued events to the server with the browser's fetch, one request at a time. Take copies
 * new entries into an outbox and starts SendNext when nothing is pending; the answer reaches
 * Answered, which moves on to the next batch or leaves it to RetryLater's timer. Everything these
 * callbacks use lives in a shared State, which outlasts the sink while a request or timer holds
 * it. The result of a delivery shows in the return value of a later Take.
 */
#include "sdk/analytics/FetchAnalyticsSink.h"

#include <emscripten/eventloop.h>

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"
#include "sdk/analytics/AnalyticsWire.h"
#include "sdk/net/FetchTransport.h"

namespace sky::sdk {

FetchAnalyticsSink::FetchAnalyticsSink(std::string endpoint, MainThreadQueue& mainThread) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  state_->endpoint = std::move(endpoint);
  state_->mainThread = &mainThread;
}

// Callbacks still holding the state check this flag and stop before touching the outbox or the
// main-thread queue.
FetchAnalyticsSink::~FetchAnalyticsSink() { state_->gone = true; }

bool FetchAnalyticsSink::Deliver(const std::vector<AnalyticsEvent>&) { return false; }

// Returns how many entries at the front of pending are delivered by now, not what this call sends.
// With deliveredThrough at 5 and pending entries 4 to 8, the answer is 2.
size_t FetchAnalyticsSink::Take(const std::vector<EventQueue::Entry>& pending) {
  State& s = *state_;
  // Settings are read when events first arrive, as the native sink's worker does.
  s.maxBatchEvents = maxBatchEvents;
  s.maxBatchBytes = maxBatchBytes;
  s.firstRetryMs = firstRetryMs;
  s.maxRetryMs = maxRetryMs;
  s.timeoutMs = timeoutMs;
  s.onDelivered = onDelivered_;
  size_t delivered = 0;
  while (delivered < pending.size() && pending[delivered].sequence <= s.deliveredThrough) ++delivered;
  for (const EventQueue::Entry& e : pending) {
    // The queue offers undelivered entries again on each call; this mark keeps them from entering
    // the outbox twice.
    if (e.sequence <= s.handedThrough) continue;
    s.outbox.push_back({e.sequence, e.event, e.timeMs});
    s.handedThrough = e.sequence;
  }
  if (!s.busy) SendNext(state_);
  return delivered;
}

// Sends the next batch, if there is one. It runs only when no request or timer is pending: from
// Take when idle, after an answer, or from the retry timer.
void FetchAnalyticsSink::SendNext(const std::shared_ptr<State>& state) {
  State& s = *state;
  s.busy = false;
  if (s.gone) return;
  bool dropped = false;
  while (!s.outbox.empty() && !AnalyticsWire::IsAcceptable(s.outbox.front().event)) {
    Notify(state, true, "Analytics: event \"" + s.outbox.front().event.name +
                            "\" dropped: the server takes names of 1 to 40 letters, digits and '_' and at most 25 parameters");
    // A dropped event counts as delivered, so that the queue forgets it and does not hold back the
    // events behind it.
    s.deliveredThrough = s.outbox.front().sequence;
    s.outbox.pop_front();
    dropped = true;
  }
  if (dropped && s.onDelivered) s.mainThread->Post(s.onDelivered);
  if (s.outbox.empty()) return;

  // One batch from the front, within the server's limits; an unacceptable event ends it.
  const size_t limit = std::max<size_t>(1, s.batchLimit ? s.batchLimit : s.maxBatchEvents);
  nlohmann::json events = nlohmann::json::array();
  size_t bytes = AnalyticsWire::kBodyFrame;
  for (const Item& item : s.outbox) {
    if (events.size() >= limit || !AnalyticsWire::IsAcceptable(item.event)) break;
    nlohmann::json one = AnalyticsWire::EventJson(item.event, item.timeMs);
    // The extra byte is for the comma between events.
    const size_t size = one.dump().size() + 1;
    // The first event goes out whatever its size; otherwise an event above the limit would block
    // the outbox for good.
    if (!events.empty() && bytes + size > s.maxBatchBytes) break;
    bytes += size;
    events.push_back(std::move(one));
  }
  // Set before the offline check as well, so that a Take during the retry pause does not start a
  // second chain of requests.
  s.busy = true;
  if (!FetchTransport::BrowserOnline()) return RetryLater(state, "the browser is offline");
  // Taken before events is moved into the request body.
  const size_t count = events.size();
  FetchTransport transport;
  transport.timeoutMs = s.timeoutMs;
  transport.maxResponseBytes = 4096;  // the answer is {"accepted":N}
  transport.PostJson(s.endpoint + "/v1/events", nlohmann::json{{"events", std::move(events)}}.dump(), {},
                     [state, count](HttpResult answer) {
                       const bool accepted = answer.ok && answer.status == 200 &&
                                             AnalyticsWire::AcceptedAll(answer.body, count);
                       std::string reason = !answer.ok             ? answer.error
                                            : answer.status != 200 ? "HTTP " + std::to_string(answer.status)
                                                                   : "the answer is not {\"accepted\": " +
                                                                         std::to_string(count) + "}";
                       Answered(state, count, answer.status, accepted, reason);
                     });
}

void FetchAnalyticsSink::Answered(const std::shared_ptr<State>& state, size_t count, int status, bool ok,
                                  const std::string& reason) {
  State& s = *state;
  if (s.gone) return;
  if (ok) {
    // The batch is still the first count items: Take only appends, and no other request runs
    // meanwhile.
    s.deliveredThrough = s.outbox[count - 1].sequence;
    s.outbox.erase(s.outbox.begin(), s.outbox.begin() + static_cast<std::ptrdiff_t>(count));
    if (s.failures > 0) Notify(state, false, "Analytics: delivery resumed");
    s.failures = 0;
    // Example: a refused batch of 3 sets singlesLeft to 3. If all three then pass singly, the
    // third restores full batches; if one is refused alone, it is dropped and full batches return
    // at once.
    if (s.singlesLeft > 0 && --s.singlesLeft == 0) s.batchLimit = 0;
    if (s.onDelivered) s.mainThread->Post(s.onDelivered);
    return SendNext(state);
  }
  // 400 and 413 say this request will never be taken as it is; anything else may pass later.
  if (status == 400 || status == 413) {
    if (count > 1) {
      s.batchLimit = 1;  // one by one, to find the event that is refused
      s.singlesLeft = count;
    } else {
      Notify(state, true, "Analytics: event \"" + s.outbox.front().event.name + "\" dropped: the server refused it (" +
                              reason + ")");
      s.deliveredThrough = s.outbox.front().sequence;
      s.outbox.pop_front();
      s.batchLimit = 0;
      s.singlesLeft = 0;
      if (s.onDelivered) s.mainThread->Post(s.onDelivered);
    }
    return SendNext(state);
  }
  RetryLater(state, reason);
}

void FetchAnalyticsSink::RetryLater(const std::shared_ptr<State>& state, const std::string& reason) {
  State& s = *state;
  ++s.failures;
  if (s.failures == 1)
    Notify(state, true, "Analytics: " + std::to_string(s.outbox.size()) + " event(s) not delivered yet (" + reason +
                            "); they stay queued and are sent again later");
  // With the default settings the pauses are 1000, 2000, 4000 ms and so on; the tenth failure
  // would give 512000 and is cut to 300000. The cap of 20 doublings keeps the shift within an int.
  const int doublings = std::min(s.failures - 1, 20);
  const double delay = std::min<double>(static_cast<double>(s.firstRetryMs) * (1 << doublings), s.maxRetryMs);
  // The timer owns a reference to the state until it fires.
  auto* held = new std::shared_ptr<State>(state);
  emscripten_set_timeout(
      [](void* data) {
        // Takes back the pointer given to the timer, so the reference is released even when
        // SendNext returns early.
        std::unique_ptr<std::shared_ptr<State>> owner(static_cast<std::shared_ptr<State>*>(data));
        SendNext(*owner);
      },
      delay, held);
}

void FetchAnalyticsSink::Notify(const std::shared_ptr<State>& state, bool warning, std::string text) {
  // Log lines reach the log at a frame start, as every other SDK completion does.
  state->mainThread->Post([warning, text = std::move(text)] {
    if (warning)
      Log::Warning(text);
    else
      Log::Info(text);
  });
}

}  // namespace sky::sdk
