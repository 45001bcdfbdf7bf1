#pragma once
// Delivers the analytics queue to skyhop-server from the browser, with the page's fetch, in the
// same batches as the native HTTP sink (see AnalyticsWire.h). One request is on its way at a
// time; answers arrive from the browser's event loop and what they change reaches the client at
// the next frame start. An event counts as taken once the server has accepted it; a failed try
// (offline, no answer, a server error) is retried with a growing pause, nothing is dropped for
// it. Only an event the server can never accept is dropped, with one warning.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "sdk/analytics/AnalyticsSink.h"

namespace sky::sdk {

class FetchAnalyticsSink : public AnalyticsSink {
 public:
  /// `endpoint` is empty (the page's own server) or "http(s)://host[:port][/prefix]".
  /// `mainThread` must outlive the sink.
  FetchAnalyticsSink(std::string endpoint, MainThreadQueue& mainThread);
  /// Answers still on their way find the sink gone and change nothing.
  ~FetchAnalyticsSink() override;
  FetchAnalyticsSink(const FetchAnalyticsSink&) = delete;
  FetchAnalyticsSink& operator=(const FetchAnalyticsSink&) = delete;

  std::size_t maxBatchEvents = 100;   ///< events per request; the server takes 1 to 100
  std::size_t maxBatchBytes = 15000;  ///< bytes of a request body; the server takes at most 16 KB
  int firstRetryMs = 1000;            ///< ms before the first retry; doubles with each failure
  int maxRetryMs = 300000;            ///< ms between retries at most
  int timeoutMs = 10000;              ///< ms for a whole request

  std::string name() const override { return "http"; }
  /// The browser cannot wait for an answer: false, the events stay queued.
  bool Deliver(const std::vector<AnalyticsEvent>& batch) override;
  size_t Take(const std::vector<EventQueue::Entry>& pending) override;
  /// Runs at a frame start after the server took events (the owner pumps the client there).
  void SetOnDelivered(std::function<void()> onDelivered) { onDelivered_ = std::move(onDelivered); }

 private:
  struct Item {
    std::uint64_t sequence = 0;
    AnalyticsEvent event;
    std::int64_t timeMs = 0;
  };
  /// Everything a request's answer or a retry timer touches, kept alive by them.
  struct State {
    std::string endpoint;
    MainThreadQueue* mainThread = nullptr;
    std::deque<Item> outbox;          ///< handed over, not delivered, in order
    std::uint64_t handedThrough = 0;  ///< highest sequence handed over
    std::uint64_t deliveredThrough = 0;
    bool busy = false;                ///< a request or a retry timer is pending
    bool gone = false;                ///< the sink was destroyed
    std::size_t batchLimit = 0;       ///< 1 after a refused batch, to find the event refused
    std::size_t singlesLeft = 0;
    int failures = 0;
    std::size_t maxBatchEvents = 0, maxBatchBytes = 0;
    int firstRetryMs = 0, maxRetryMs = 0, timeoutMs = 0;
    std::function<void()> onDelivered;
  };
  static void SendNext(const std::shared_ptr<State>& state);
  static void Answered(const std::shared_ptr<State>& state, size_t count, int status, bool ok,
                       const std::string& reason);
  static void RetryLater(const std::shared_ptr<State>& state, const std::string& reason);
  static void Notify(const std::shared_ptr<State>& state, bool warning, std::string text);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::function<void()> onDelivered_;
};

}  // namespace sky::sdk
