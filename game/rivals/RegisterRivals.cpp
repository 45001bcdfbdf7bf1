/*
 * Gathers the registrations of the three rival components behind one call that needs only this
 * header.
 */
#include "game/rivals/RegisterRivals.h"

#include "game/rivals/AIInputReader.h"
#include "game/rivals/FakePlayerBehaviour.h"
#include "game/rivals/GhostRunner.h"

namespace game {

void RegisterRivalsTypes() {
  AIInputReader::Register();
  FakePlayerBehaviour::Register();
  GhostRunner::Register();
}

}  // namespace game
