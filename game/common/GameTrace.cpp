/*
 * Merges an event name and the caller's extra fields into one flat trace line.
 */
#include "game/common/GameTrace.h"

#include "engine/scene/Trace.h"

namespace game {

void TraceGame(const std::string& event, nlohmann::json fields) {
  if (!sky::Trace::active()) return;
  nlohmann::json line = {{"event", event}};
  // An extra field with the key "event" would replace the name set above.
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  sky::Trace::Emit("game", line);
}

}  // namespace game
