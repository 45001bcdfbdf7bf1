/*
 * Makes the wallet and skin types known to the scene registry in one call, starting with the
 * engine's animation types, which include the skinned meshes' module.
 */
#include "game/wallet/RegisterWallet.h"

#include "engine/anim/RegisterAnim.h"
#include "game/wallet/ChangeSkin.h"
#include "game/wallet/ItemDatabase.h"
#include "game/wallet/MoneyManager.h"
#include "game/wallet/PlayerChangeSkin.h"
#include "game/wallet/SkinChangeAnimation.h"

namespace game {

void RegisterWalletTypes() {
  sky::RegisterAnimTypes();
  MoneyManager::Register();
  PlayerChangeSkin::Register();
  ChangeSkin::Register();
  SkinChangeAnimation::Register();
  ItemDatabase::Register();
}

}  // namespace game
