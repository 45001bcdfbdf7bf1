#pragma once
// Where queued analytics events go. A sink that cannot take a batch now (no network) says so and
// gets the same events again at the next delivery.
#include <string>
#include <vector>

#include "sdk/analytics/AnalyticsEvent.h"

namespace sky::sdk {

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  /// A short name for logs ("trace", "file", "http").
  virtual std::string name() const = 0;
  /// Delivers the events in order; false keeps all of them queued for this sink.
  virtual bool Deliver(const std::vector<AnalyticsEvent>& batch) = 0;
};

}  // namespace sky::sdk
