/*
 * Checks events against the server's limits, builds the JSON of one event and reads the server's
 * answer. Both limits apply before sending, so a sink can drop an event that would be refused
 * anyway.
 */
#include "sdk/analytics/AnalyticsWire.h"

#include <algorithm>

namespace sky::sdk::AnalyticsWire {

namespace {
// The server's limits on one event.
constexpr std::size_t kMaxNameLength = 40;
constexpr std::size_t kMaxParams = 25;

bool IsEventName(const std::string& name) {
  // Spelled-out ASCII ranges keep the answer independent of the locale, and bytes of accented
  // letters fail.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || name.size() > kMaxNameLength || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}
}  // namespace

bool IsAcceptable(const AnalyticsEvent& event) {
  if (!IsEventName(event.name) || event.params.size() > kMaxParams) return false;
  return std::all_of(event.params.begin(), event.params.end(),
                     [](const AnalyticsParameter& p) { return IsEventName(p.name); });
}

nlohmann::json EventJson(const AnalyticsEvent& event, std::int64_t timeMs) {
  nlohmann::json params = nlohmann::json::object();
  for (const AnalyticsParameter& p : event.params) params[p.name] = p.value;
  return {{"name", event.name}, {"params", std::move(params)}, {"time", timeMs}};
}

bool AcceptedAll(const std::string& body, std::size_t count) {
  // A body that is not JSON yields a discarded value instead of an exception, and so counts as not
  // accepted.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  const auto accepted = parsed.is_object() ? parsed.find("accepted") : parsed.end();
  // The count must match exactly: {"accepted": 2} for 3 events is false.
  return parsed.is_object() && accepted != parsed.end() && accepted->is_number_integer() &&
         accepted->get<std::int64_t>() == static_cast<std::int64_t>(count);
}

}  // namespace sky::sdk::AnalyticsWire
