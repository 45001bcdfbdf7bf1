#pragma once
// The skin selector: keeps the chosen skin's index, shows the matching preview (one child object
// per skin, in skin order) and dresses the player in it. The choice is not stored.
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"
#include "game/wallet/PlayerChangeSkin.h"

namespace game {

class ChangeSkin : public sky::Component {
 public:
  sky::Ref<sky::Button> previousButton;        ///< the previous control (its clicks are scene data)
  sky::Ref<sky::Button> nextButton;            ///< the next control (its clicks are scene data)
  int currentSkinIndex = 0;                    ///< the chosen skin
  int skinAmount = 0;                          ///< skins: the selector's children, counted at start
  sky::Ref<PlayerChangeSkin> playerChangeSkin; ///< receives the choice

  void Start() override;
  /// Moves the choice by `_change` (wrapping exactly for steps of one), shows the preview and
  /// dresses the player.
  void ChangeSkinPlayer(int _change);

  static void Register();

 private:
  void SelectSkin(int _index);
};

}  // namespace game
