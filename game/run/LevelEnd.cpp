/*
 * Registers the marker and its level number, which PlayerLevelBehaviour compares with the spawn
 * points.
 */
#include "game/run/LevelEnd.h"

#include "engine/scene/Registry.h"

namespace game {

void LevelEnd::Register() { sky::Registry::Instance().Type<LevelEnd>("LevelEnd").Field("level", &LevelEnd::level, "the level touching this marker begins: 1 to N-1 for N spawn points"); }

}  // namespace game
