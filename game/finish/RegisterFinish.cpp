/*
 * Runs the static Register methods of EndGameUI, Leaderboard and LoadingDotsAnimator, one after
 * another.
 */
#include "game/finish/RegisterFinish.h"

#include "game/finish/EndGameUI.h"
#include "game/finish/Leaderboard.h"
#include "game/finish/LoadingDotsAnimator.h"

namespace game {

void RegisterFinishTypes() {
  EndGameUI::Register();
  Leaderboard::Register();
  LoadingDotsAnimator::Register();
}

}  // namespace game
