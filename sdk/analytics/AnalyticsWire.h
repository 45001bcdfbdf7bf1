#pragma once
// What skyhop-server's analytics intake takes and answers, shared by the native and the browser
// delivery:  POST /v1/events  {"events": [{"name", "params": {name: int64}, "time": ms}]}
// answered by {"accepted": N}.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/analytics/AnalyticsEvent.h"

namespace sky::sdk::AnalyticsWire {

/// `{"events":[` and `]}` around the events.
constexpr std::size_t kBodyFrame = 13;

/// Names of 1 to 40 letters, digits and '_' starting with a letter, for the event and each
/// parameter, and at most 25 parameters.
bool IsAcceptable(const AnalyticsEvent& event);
nlohmann::json EventJson(const AnalyticsEvent& event, std::int64_t timeMs);
/// The 200 answer's body says all `count` events of the request were taken.
bool AcceptedAll(const std::string& body, std::size_t count);

}  // namespace sky::sdk::AnalyticsWire
