/*
 * Converts an analytics event to a JSON object and back; reading builds a local event first, so a
 * refused object leaves the caller's event untouched.
 */
#include "sdk/analytics/AnalyticsEvent.h"

namespace sky::sdk {

nlohmann::json ToJson(const AnalyticsEvent& event) {
  // Starts as an object so that an event without parameters writes {}; a null here would be
  // refused by FromJson.
  nlohmann::json params = nlohmann::json::object();
  for (const AnalyticsParameter& p : event.params) params[p.name] = p.value;
  return {{"event", event.name}, {"params", params}};
}

bool FromJson(const nlohmann::json& j, AnalyticsEvent& out) {
  if (!j.is_object() || !j.contains("event") || !j["event"].is_string()) return false;
  AnalyticsEvent event;
  event.name = j["event"].get<std::string>();
  if (j.contains("params")) {
    const nlohmann::json& params = j["params"];
    if (!params.is_object()) return false;
    for (auto it = params.begin(); it != params.end(); ++it) {
      if (!it.value().is_number_integer()) return false;
      event.params.push_back({it.key(), it.value().get<std::int64_t>()});
    }
  }
  out = std::move(event);
  return true;
}

}  // namespace sky::sdk
