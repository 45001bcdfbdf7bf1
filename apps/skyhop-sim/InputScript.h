#pragma once
// The simulator's input script: {"events": [{"frame": N, ...}]}, applied at the start of
// frame N in file order; frames count from 1. A recorded run also says how long it ran:
// {"frames": N, "events": [...]}. Besides the player's input, a recorded run holds what the
// device changed while it ran: the screen's size, a touch screen first seen, the network's state.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct ScriptEvent {
  enum class Kind { Key, Mouse, Gamepad, Pointer, Click, Call, Set, Submit, Screen, Touch, Online };
  long long frame = 1;
  Kind kind = Kind::Key;
  std::string target;     ///< key / control name, "#id" to click or submit, binding to call, path to set
  /// key: down (bool); control value; set value; pointer {id, phase, pos}; screen [w, h];
  /// touch and online: a bool
  nlohmann::json value;
};

struct InputScript {
  std::vector<ScriptEvent> events;  ///< sorted by frame, file order kept within a frame
  std::optional<long long> frames;  ///< the run's length when the script gives it
};

/// Reads and checks the script's shape; false with "FILE: at /events/3: reason".
bool LoadInputScript(const std::string& path, InputScript& out, std::string& error);
bool ParseInputScript(const nlohmann::json& root, const std::string& name, InputScript& out, std::string& error);

}  // namespace sim
