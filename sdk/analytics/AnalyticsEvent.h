#pragma once
// One analytics event as the game hands it over: a name and parameters of one kind only, a name
// with a signed 64-bit value.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sky::sdk {

struct AnalyticsParameter {
  std::string name;
  std::int64_t value = 0;
  bool operator==(const AnalyticsParameter&) const = default;
};

struct AnalyticsEvent {
  std::string name;
  std::vector<AnalyticsParameter> params;
  bool operator==(const AnalyticsEvent&) const = default;
};

/// {"event": name, "params": {name: value, ...}}: the shape of the trace, the file sink and the
/// queue file.
nlohmann::json ToJson(const AnalyticsEvent& event);
/// The event of a ToJson object; false when the object is not of that shape.
bool FromJson(const nlohmann::json& j, AnalyticsEvent& out);

}  // namespace sky::sdk
