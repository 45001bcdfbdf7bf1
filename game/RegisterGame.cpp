#include "game/RegisterGame.h"

#include "engine/ui/Widgets.h"
#include "game/run/RegisterRun.h"

namespace game {

void RegisterGameTypes() {
  sky::RegisterUiTypes();
  RegisterRunTypes();
}

}  // namespace game
