/*
 * Passes one call on to the registration functions of the engine's modules and then the game's,
 * and keeps no state of its own. A module's types become known through this call only if its
 * function is in the list.
 */
#include "game/RegisterGame.h"

#include "engine/anim/RegisterAnim.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/ScriptedMover.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/Widgets.h"
#include "game/character/RegisterCharacter.h"
#include "game/finish/RegisterFinish.h"
#include "game/props/RegisterProps.h"
#include "game/rivals/RegisterRivals.h"
#include "game/run/RegisterRun.h"
#include "game/services/RegisterServices.h"
#include "game/wallet/RegisterWallet.h"

namespace game {

void RegisterGameTypes() {
  sky::RegisterUiTypes();
  sky::RegisterTouchControlTypes();
  sky::RegisterRenderTypes();
  // ScriptedMover is registered through its own static method, not as part of a module's function.
  sky::ScriptedMover::Register();
  sky::RegisterAnimTypes();
  sky::RegisterAudioTypes();
  sky::RegisterPhysicsTypes();
  RegisterRunTypes();
  RegisterFinishTypes();
  RegisterCharacterTypes();
  RegisterRivalsTypes();
  RegisterPropsTypes();
  RegisterServicesTypes();
  RegisterWalletTypes();
}

}  // namespace game
