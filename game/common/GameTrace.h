#pragma once
// Game-level lines of the simulator's trace (kind "game"): what happened in a run, in the
// player's terms (a level reached, a fall, a pause, the finish), so that a designer reading a
// trace does not have to infer them from sounds and analytics events.
//
//   {"kind": "game", "event": "respawned", "cause": "fell", "level": 2, ...}
#include <string>

#include <nlohmann/json.hpp>

namespace game {

/// Sends one "game" line with `event` and the extra fields (nothing when no trace is set).
void TraceGame(const std::string& event, nlohmann::json fields = nlohmann::json::object());

}  // namespace game
