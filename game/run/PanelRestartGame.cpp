#include "game/run/PanelRestartGame.h"

#include "engine/scene/Codecs.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"

namespace game {

void PanelRestartGame::Register() {
  sky::RecordBuilder<PanelRestartGame>()
      .Field("panel", &PanelRestartGame::panel)
      .Field("timer", &PanelRestartGame::timer)
      .Field("playerLevelBehaviour", &PanelRestartGame::playerLevelBehaviour)
      .Field("skipLevelScriptBehaviour", &PanelRestartGame::skipLevelScriptBehaviour);
}

}  // namespace game
