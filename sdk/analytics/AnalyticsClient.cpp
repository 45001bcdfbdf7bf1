/*
 * Passes events through a queue to the sinks and tracks how far each sink has got. LogEvent queues
 * and then pumps; Pump offers each sink the entries past its own mark, and Trim drops those that
 * every sink has taken.
 */
#include "sdk/analytics/AnalyticsClient.h"

#include <algorithm>
#include <limits>

#include "sdk/analytics/Analytics.h"

namespace sky::sdk {

AnalyticsClient::AnalyticsClient(std::string queueFile) : queue_(std::move(queueFile)) {}

AnalyticsClient::~AnalyticsClient() {
  // The static operations must never reach a client that is gone.
  if (&Analytics::client() == this) Analytics::Install(nullptr);
}

void AnalyticsClient::LogEvent(AnalyticsEvent event) {
  queue_.Push(std::move(event));
  Pump();
}

void AnalyticsClient::AddSink(std::unique_ptr<AnalyticsSink> sink) {
  if (!sink) return;
  // A mark of 0 means that a new sink is offered everything still queued.
  sinks_.push_back({std::move(sink), 0});
  Pump();
}

void AnalyticsClient::Pump() {
  for (SinkSlot& slot : sinks_) {
    std::vector<EventQueue::Entry> pending;
    for (const EventQueue::Entry& e : queue_.entries())
      if (e.sequence > slot.delivered) pending.push_back(e);
    if (pending.empty()) continue;
    const size_t taken = std::min(slot.sink->Take(pending), pending.size());
    // Take's result counts from the front: if 7, 8 and 9 are offered and 2 are taken, the mark
    // becomes 8 and 9 is offered again at the next pump.
    if (taken > 0) slot.delivered = pending[taken - 1].sequence;
  }
  Trim();
}

void AnalyticsClient::Trim() {
  // Without sinks nothing has taken the events: they stay for the sinks still to come.
  if (sinks_.empty()) return;
  std::uint64_t takenByAll = std::numeric_limits<std::uint64_t>::max();
  // The slowest sink decides: marks of 8 and 5 drop entries through 5.
  for (const SinkSlot& slot : sinks_) takenByAll = std::min(takenByAll, slot.delivered);
  queue_.DropThrough(takenByAll);
}

size_t AnalyticsClient::pendingCount() const { return queue_.size(); }

DependencyCheck AnalyticsClient::CheckAndFixDependenciesAsync() {
  return DependencyCheck::Start(dependencyOutcome_, queue_.file());
}

}  // namespace sky::sdk
