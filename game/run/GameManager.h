#pragma once
// Starts the background music and runs the pause and restart panel: hold the run (clock and
// skip cool-down), resume it, or restart it from level 0 with the clock at zero.
#include "engine/core/Component.h"
#include "game/run/PanelRestartGame.h"

namespace game {

class GameManager : public sky::Component {
 public:
  PanelRestartGame panelRestartGame;        ///< the panel and the components it acts on
  sky::Ref<sky::SceneObject> settingsOn;    ///< hidden when the panel opens
  sky::Ref<sky::SceneObject> settingsOff;   ///< shown when the panel opens

  void Start() override;

  /// Opens the panel and holds the run.
  void RestartGame();
  /// Closes the panel and continues the run.
  void ResumeGame();
  /// Closes the panel and restarts the run from level 0; the saved progress is not touched.
  void RestartGameConfirm();

  static void Register();
};

}  // namespace game
