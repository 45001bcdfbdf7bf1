#pragma once
// The one line skyhop-sim prints on stderr at the end of every run, trace or not:
//   skyhop-sim: 600 frames, 10.00 s of game time, level 1 of 0-5, not finished, 0 errors, 2 warnings
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace sky {
class Scene;
}

namespace sim {

class RunSummary {
 public:
  /// Every log line of the run passes through here.
  void OnLog(sky::LogLevel level);
  /// Every trace event of the run passes through here (the "game" lines say how the run went).
  void OnTrace(const std::string& kind, const nlohmann::json& fields);
  /// The line, read at the end of the run while the scene is still there.
  std::string Line(sky::Scene& scene, long long frames) const;

 private:
  int errors_ = 0;
  int warnings_ = 0;
  bool finished_ = false;
  std::string finishTime_;
};

}  // namespace sim
