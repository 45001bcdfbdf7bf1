#include "game/run/LevelEnd.h"

#include "engine/scene/Registry.h"

namespace game {

void LevelEnd::Register() { sky::Registry::Instance().Type<LevelEnd>("LevelEnd").Field("level", &LevelEnd::level); }

}  // namespace game
