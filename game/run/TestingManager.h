#pragma once
// A development aid: placed in the scene, it empties the saved progress when it starts and puts
// the player on a chosen level.
#include "engine/core/Component.h"

namespace game {

class PlayerLevelBehaviour;

class TestingManager : public sky::Component {
 public:
  sky::Ref<PlayerLevelBehaviour> playerLevelBehaviour;  ///< level progression on the character
  int level = 1;                                        ///< the level to put the player on

  void Start() override;

  static void Register();
};

}  // namespace game
