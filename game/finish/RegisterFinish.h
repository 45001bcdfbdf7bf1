#pragma once

namespace game {

/// Registers the finish-flow and leaderboard-board components for scene files.
void RegisterFinishTypes();

}  // namespace game
