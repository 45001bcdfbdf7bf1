#include "game/rivals/RegisterRivals.h"

#include "game/rivals/AIInputReader.h"
#include "game/rivals/FakePlayerBehaviour.h"

namespace game {

void RegisterRivalsTypes() {
  AIInputReader::Register();
  FakePlayerBehaviour::Register();
}

}  // namespace game
