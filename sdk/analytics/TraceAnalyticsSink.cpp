/*
 * Emits one trace line per event, in batch order, and reports every batch as delivered.
 */
#include "sdk/analytics/TraceAnalyticsSink.h"

#include "engine/scene/Trace.h"

namespace sky::sdk {

bool TraceAnalyticsSink::Deliver(const std::vector<AnalyticsEvent>& batch) {
  for (const AnalyticsEvent& e : batch) Trace::Emit("analytics", ToJson(e));
  return true;
}

}  // namespace sky::sdk
