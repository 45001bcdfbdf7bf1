#pragma once
// The analytics SDK object: log event -> durable queue -> sinks. Each event is written to the
// queue file before any sink sees it, so events not yet taken by every sink survive a restart
// (delivery is at least once).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/analytics/AnalyticsEvent.h"
#include "sdk/analytics/AnalyticsSink.h"
#include "sdk/analytics/DependencyCheck.h"
#include "sdk/analytics/EventQueue.h"

namespace sky::sdk {

/// The SDK's default app object; the game only keeps a pointer to it.
struct AnalyticsApp {
  std::string name = "[DEFAULT]";
};

class AnalyticsClient {
 public:
  /// queueFile empty = the queue lives in memory only.
  explicit AnalyticsClient(std::string queueFile = {});
  ~AnalyticsClient();
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  /// Queues the event and delivers everything queued to the sinks.
  void LogEvent(AnalyticsEvent event);
  /// Delivers what is queued (also what an earlier run left in the queue file).
  void Pump();

  void AddSink(std::unique_ptr<AnalyticsSink> sink);
  /// Events waiting for at least one sink.
  size_t pendingCount() const;
  const EventQueue& queue() const { return queue_; }

  /// The outcome the next dependency checks complete with (Available unless set).
  void SetDependencyOutcome(DependencyStatus status) { dependencyOutcome_ = status; }
  DependencyCheck CheckAndFixDependenciesAsync();
  AnalyticsApp* DefaultApp() { return &app_; }

 private:
  struct SinkSlot {
    std::unique_ptr<AnalyticsSink> sink;
    std::uint64_t delivered = 0;  ///< sequence number of the last event this sink took
  };
  void Trim();

  EventQueue queue_;
  std::vector<SinkSlot> sinks_;
  DependencyStatus dependencyOutcome_ = DependencyStatus::Available;
  AnalyticsApp app_;
};

}  // namespace sky::sdk
