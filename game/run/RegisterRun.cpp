#include "game/run/RegisterRun.h"

#include "game/run/Timer.h"

namespace game {

void RegisterRunTypes() { Timer::Register(); }

}  // namespace game
