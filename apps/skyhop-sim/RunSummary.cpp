/*
 * Counts errors and warnings and notes the finish while the run plays, then joins them with the
 * scene's final state into one line. Line reads the live scene, so it must come before the scene
 * is destroyed.
 */
#include "apps/skyhop-sim/RunSummary.h"

#include <cstdio>

#include "engine/core/Scene.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/Respawn.h"

namespace sim {

void RunSummary::OnLog(sky::LogLevel level) {
  if (level == sky::LogLevel::Error) ++errors_;
  if (level == sky::LogLevel::Warning) ++warnings_;
}

// A repeated finish overwrites the time, so the last one is printed; an event without "timeText"
// leaves it empty.
void RunSummary::OnTrace(const std::string& kind, const nlohmann::json& fields) {
  if (kind != "game" || !fields.contains("event")) return;
  if (fields["event"] == "finished") {
    finished_ = true;
    finishTime_ = fields.value("timeText", "");
  }
}

std::string RunSummary::Line(sky::Scene& scene, long long frames) const {
  char head[96];
  std::snprintf(head, sizeof head, "%lld frames, %.2f s of game time", frames, scene.time().time);
  std::string line = std::string("skyhop-sim: ") + head;

  // Without a player the level part is replaced by a note. With six spawn points the range reads
  // "0-5", as levels count from 0.
  const auto* player = scene.FindComponent<game::PlayerLevelBehaviour>();
  if (player) {
    line += ", level " + std::to_string(player->levelPlayer);
    if (const game::Respawn* spawns = player->respawn.get())
      line += " of 0-" + std::to_string(spawns->GetSpawnPointsAmount() - 1);
  } else {
    line += ", no level (no PlayerLevelBehaviour)";
  }
  line += finished_ ? ", finished in " + finishTime_ : ", not finished";
  line += ", " + std::to_string(errors_) + (errors_ == 1 ? " error" : " errors");
  line += ", " + std::to_string(warnings_) + (warnings_ == 1 ? " warning" : " warnings");
  return line;
}

}  // namespace sim
