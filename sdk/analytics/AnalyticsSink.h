#pragma once
// Where queued analytics events go. A sink that cannot take a batch now (no network) says so and
// gets the same events again at the next delivery.
#include <string>
#include <vector>

#include "sdk/analytics/AnalyticsEvent.h"
#include "sdk/analytics/EventQueue.h"

namespace sky::sdk {

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  /// A short name for logs ("trace", "file", "http").
  virtual std::string name() const = 0;
  /// Delivers the events in order; false keeps all of them queued for this sink.
  virtual bool Deliver(const std::vector<AnalyticsEvent>& batch) = 0;
  /// The queue's side of a delivery: `pending` holds the queue's entries after the last one this
  /// sink took, in order; the answer is how many of them, from the front, it has now taken. A
  /// sink that delivers in the background answers 0 at first and counts its events once they
  /// have arrived; the rest come again at the next delivery. By default: Deliver, all or none.
  virtual size_t Take(const std::vector<EventQueue::Entry>& pending) {
    std::vector<AnalyticsEvent> batch;
    batch.reserve(pending.size());
    for (const EventQueue::Entry& e : pending) batch.push_back(e.event);
    return Deliver(batch) ? pending.size() : 0;
  }
};

}  // namespace sky::sdk
