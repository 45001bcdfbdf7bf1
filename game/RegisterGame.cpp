#include "game/RegisterGame.h"

#include "engine/anim/RegisterAnim.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/ui/Widgets.h"
#include "game/props/RegisterProps.h"
#include "game/run/RegisterRun.h"
#include "game/services/RegisterServices.h"
#include "game/wallet/RegisterWallet.h"

namespace game {

void RegisterGameTypes() {
  sky::RegisterUiTypes();
  sky::RegisterAnimTypes();
  sky::RegisterAudioTypes();
  RegisterRunTypes();
  RegisterPropsTypes();
  RegisterServicesTypes();
  RegisterWalletTypes();
}

}  // namespace game
