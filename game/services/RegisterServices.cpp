/*
 * Makes the service components known to the scene registry, after the engine's audio types have
 * been registered.
 */
#include "game/services/RegisterServices.h"

#include "engine/audio/RegisterAudio.h"
#include "game/services/Ads.h"
#include "game/services/AudioManager.h"
#include "game/services/FireBaseSetup.h"

namespace game {

void RegisterServicesTypes() {
  sky::RegisterAudioTypes();
  AudioManager::Register();
  Ads::Register();
  FireBaseSetup::Register();
}

}  // namespace game
