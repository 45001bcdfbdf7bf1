/*
 * Forwards the static analytics calls to one client for the process: the installed one, or a
 * built-in one while the installed pointer is null. Both sit in function-local statics, created on
 * first use, so they do not depend on the initialisation order of other globals.
 */
#include "sdk/analytics/Analytics.h"

namespace sky::sdk {

namespace {
AnalyticsClient*& installed() {
  static AnalyticsClient* client = nullptr;
  return client;
}
AnalyticsClient& builtIn() {
  static AnalyticsClient client;
  return client;
}
}  // namespace

void Analytics::LogEvent(const std::string& name, std::vector<AnalyticsParameter> params) {
  client().LogEvent({name, std::move(params)});
}

void Analytics::LogEvent(const std::string& name, const std::string& parameterName, std::int64_t value) {
  LogEvent(name, {MakeParameter(parameterName, value)});
}

DependencyCheck Analytics::CheckAndFixDependenciesAsync() { return client().CheckAndFixDependenciesAsync(); }

AnalyticsApp* Analytics::DefaultApp() { return client().DefaultApp(); }

void Analytics::Install(AnalyticsClient* client) { installed() = client; }

AnalyticsClient& Analytics::client() {
  AnalyticsClient* c = installed();
  return c ? *c : builtIn();
}

}  // namespace sky::sdk
