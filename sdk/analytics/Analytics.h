#pragma once
// The analytics SDK as the game calls it: static operations on the process's one client, like
// a platform SDK. The app, the simulator or a test installs the client; until then a built-in
// client with no queue file and no sinks takes the events.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/AnalyticsEvent.h"
#include "sdk/analytics/DependencyCheck.h"

namespace sky::sdk {

class Analytics {
 public:
  /// The SDK's predefined name of its standard level-up event.
  static constexpr const char* kEventLevelUp = "level_up";
  /// The SDK's predefined name of its standard level parameter.
  static constexpr const char* kParameterLevel = "level";

  /// Hands the event to the SDK; never fails towards the caller.
  static void LogEvent(const std::string& name, std::vector<AnalyticsParameter> params);
  /// The common case: one parameter.
  static void LogEvent(const std::string& name, const std::string& parameterName, std::int64_t value);
  static AnalyticsParameter MakeParameter(const std::string& name, std::int64_t value) { return {name, value}; }

  static DependencyCheck CheckAndFixDependenciesAsync();
  static AnalyticsApp* DefaultApp();

  /// The client the static operations use; nullptr restores the built-in one. Borrowed; a client
  /// that is destroyed while installed uninstalls itself.
  static void Install(AnalyticsClient* client);
  static AnalyticsClient& client();
};

}  // namespace sky::sdk
