#pragma once
// What the game did, as structured events for the simulator's trace (one JSON object per line
// with frame, time and kind). Subsystems emit; the app decides where it goes (or nowhere).
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace sky {

class Trace {
 public:
  using Sink = std::function<void(const std::string& kind, const nlohmann::json& fields)>;

  /// Sends one event of `kind` ("sound", "ads", ...) with its fields; nothing when no sink is set.
  static void Emit(const std::string& kind, const nlohmann::json& fields);
  static void SetSink(Sink sink);
  static bool active();
};

}  // namespace sky
