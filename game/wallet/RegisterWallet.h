#pragma once

namespace game {

/// Registers MoneyManager, ChangeSkin, PlayerChangeSkin, SkinChangeAnimation and the
/// ItemDatabase record for scene files.
void RegisterWalletTypes();

}  // namespace game
