#pragma once
// Writes every event as an "analytics" trace line {event, params}.
#include "sdk/analytics/AnalyticsSink.h"

namespace sky::sdk {

class TraceAnalyticsSink : public AnalyticsSink {
 public:
  std::string name() const override { return "trace"; }
  bool Deliver(const std::vector<AnalyticsEvent>& batch) override;
};

}  // namespace sky::sdk
