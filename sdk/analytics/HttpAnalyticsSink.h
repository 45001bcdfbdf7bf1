#pragma once
// Delivers the analytics queue to skyhop-server in batches:
//   POST {endpoint}/v1/events  {"events": [{"name", "params": {name: int64}, "time": ms since 1970}]}
// The client hands events over on the main thread (Take) and the sink's own worker thread sends
// them, so the main thread never waits for the network. An event counts as taken only once the
// server has accepted it; until then it stays in the client's durable queue. A failed try is
// retried with a growing pause (the server's Retry-After when it asks for one); nothing queued
// is dropped for a failure. Only an event the server can never accept (a name it refuses) is
// dropped, with one warning.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "sdk/analytics/AnalyticsSink.h"

namespace sky::sdk {

class HttpAnalyticsSink : public AnalyticsSink {
 public:
  /// `endpoint` is "http(s)://host[:port][/prefix]". Log lines and the delivered notice are posted
  /// to `mainThread`, which must outlive the sink. Settings below are read by the worker: set
  /// them before the first events arrive.
  HttpAnalyticsSink(std::string endpoint, MainThreadQueue& mainThread);
  /// Gives what is being sent up to shutdownGraceMs to arrive, then stops the worker.
  ~HttpAnalyticsSink() override;
  HttpAnalyticsSink(const HttpAnalyticsSink&) = delete;
  HttpAnalyticsSink& operator=(const HttpAnalyticsSink&) = delete;

  std::size_t maxBatchEvents = 100;    ///< events per request; the server takes 1 to 100
  std::size_t maxBatchBytes = 15000;   ///< bytes of a request body; the server takes at most 16 KB
  int firstRetryMs = 1000;             ///< ms before the first retry; doubles with each failure
  int maxRetryMs = 300000;             ///< ms between retries at most
  int connectTimeoutMs = 3000;         ///< ms to reach the server
  int readTimeoutMs = 5000;            ///< ms the server may go silent while answering
  int shutdownGraceMs = 2000;          ///< ms the destructor waits for events on their way
  std::string caFile;                  ///< PEM CAs for an https endpoint; "" = the system's store

  std::string name() const override { return "http"; }
  /// Sends the batch now, from the calling thread (never the main thread's frame), stamped with
  /// the current time; true once the server has accepted all of it.
  bool Deliver(const std::vector<AnalyticsEvent>& batch) override;
  /// Hands new entries to the worker; answers how many from the front have been delivered.
  size_t Take(const std::vector<EventQueue::Entry>& pending) override;

  /// Runs on the main thread after the server took events: the owner pumps the client there, so
  /// its queue forgets them without waiting for the next logged event.
  void SetOnDelivered(std::function<void()> onDelivered);
  /// Waits until every event handed over has been delivered (or dropped as unacceptable); false
  /// when `timeout` passes first.
  bool WaitUntilSent(std::chrono::milliseconds timeout);
  /// Events handed over and not delivered yet.
  size_t waitingCount() const;
  /// Requests that failed since the last success.
  int failuresInARow() const;

  /// Whether `url` can be an endpoint: http or https, a host, no query. False with a reason.
  static bool CheckEndpoint(const std::string& url, std::string& error);
  /// Whether the server takes the event: names of 1 to 40 letters, digits and '_' starting
  /// with a letter, for the event and each parameter, and at most 25 parameters.
  static bool IsAcceptable(const AnalyticsEvent& event);

 private:
  struct Item {
    std::uint64_t sequence = 0;
    AnalyticsEvent event;
    std::int64_t timeMs = 0;
  };
  enum class Outcome { Accepted, Refused, Failed };
  struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::string reason;   ///< for the log, when not accepted
    int retryAfterMs = 0; ///< the server's Retry-After, when it gave one
  };

  void WorkerLoop();
  /// One request with `items`; no lock held.
  Attempt Send(const std::vector<Item>& items) const;
  /// The next batch from the front of the outbox; drops unacceptable events on the way.
  std::vector<Item> NextBatch();
  /// How many items from `begin` go in one request: the event and byte limits, at least one.
  template <class Iterator>
  size_t BatchLength(Iterator begin, Iterator end) const;
  std::chrono::milliseconds RetryDelay(int retryAfterMs);
  void PostLog(bool warning, std::string text);
  void PostDelivered();

  std::string endpoint_;
  MainThreadQueue& mainThread_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  ///< posted work checks it

  mutable std::mutex mutex_;
  std::condition_variable wake_;      ///< the worker: new events or stop
  std::condition_variable progress_;  ///< waiters: something was delivered or gave up
  std::deque<Item> outbox_;           ///< handed over, not delivered, in order
  std::uint64_t handedThrough_ = 0;   ///< highest sequence handed over
  std::uint64_t deliveredThrough_ = 0;///< highest sequence delivered or dropped
  std::size_t batchLimit_ = 0;        ///< 1 after a refused batch, to find the event refused
  int failures_ = 0;
  std::uint64_t jitterState_ = 0;
  std::function<void()> onDelivered_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace sky::sdk
