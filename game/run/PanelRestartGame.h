#pragma once
// The pause and restart panel and the components it acts on, filled in the scene.
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace game {

class PlayerLevelBehaviour;
class SkipLevelScriptBehaviour;
class Timer;

struct PanelRestartGame {
  sky::Ref<sky::SceneObject> panel;                              ///< the pause and restart panel
  sky::Ref<Timer> timer;                                         ///< the run clock
  sky::Ref<PlayerLevelBehaviour> playerLevelBehaviour;           ///< level progression on the character
  sky::Ref<SkipLevelScriptBehaviour> skipLevelScriptBehaviour;   ///< the skip button

  /// Registers the record for scene files (after the component types it refers to).
  static void Register();
};

}  // namespace game
