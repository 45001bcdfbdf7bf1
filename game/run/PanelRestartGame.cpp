/*
 * Describes the panel's four references as one record, so that GameManager can hold them in a
 * single field. GameManager::Register calls this before it registers its own type.
 */
#include "game/run/PanelRestartGame.h"

#include "engine/scene/Codecs.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"

namespace game {

void PanelRestartGame::Register() {
  sky::RecordBuilder<PanelRestartGame>()
      .Field("panel", &PanelRestartGame::panel, "the pause and restart panel")
      .Field("timer", &PanelRestartGame::timer, "the run clock")
      .Field("playerLevelBehaviour", &PanelRestartGame::playerLevelBehaviour, "level progression on the character")
      .Field("skipLevelScriptBehaviour", &PanelRestartGame::skipLevelScriptBehaviour, "the skip button");
}

}  // namespace game
