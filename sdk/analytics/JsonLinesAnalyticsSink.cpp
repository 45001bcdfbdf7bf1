/*
 * Builds the whole batch as one string before opening the file in append mode, so a failed open
 * writes nothing.
 */
#include "sdk/analytics/JsonLinesAnalyticsSink.h"

#include <fstream>

namespace sky::sdk {

bool JsonLinesAnalyticsSink::Deliver(const std::vector<AnalyticsEvent>& batch) {
  std::string data;
  for (const AnalyticsEvent& e : batch) data += ToJson(e).dump() + "\n";
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) return false;
  out << data;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace sky::sdk
