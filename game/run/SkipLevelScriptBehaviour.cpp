/*
 * Moves the player one level on at the press of a button and then locks that button for a
 * cool-down. The fill of targetImage is itself the countdown: SkipLevel sets it to 1, Update
 * drains it, and an empty fill unlocks the button. Changes of overlay, fill and button go through
 * ShowCoolDown together, apart from the draining. The static IsGameRunning freezes the draining
 * for all instances at once.
 */
#include "game/run/SkipLevelScriptBehaviour.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "sdk/analytics/Analytics.h"

namespace game {

namespace {
constexpr const char* kType = "SkipLevelScriptBehaviour";
constexpr const char* kSkippedEvent = "skipped_level_data";
constexpr const char* kNewLevelParameter = "new_level";
}  // namespace

// Being static, the flag outlives the instances: a value of false stays in force until something
// writes true again.
bool SkipLevelScriptBehaviour::IsGameRunning = true;

// 1 / 120 is about 0.00833 of the fill per second, so a full fill lasts 120 s whatever the frame
// rate.
void SkipLevelScriptBehaviour::Start() { _decreaseSpeed = 1.0f / Duration; }

void SkipLevelScriptBehaviour::Update() {
  if (!IsGameRunning) return;
  sky::Image* fill = Require(*this, kType, targetImage, "targetImage");
  if (!fill) return;
  // Ready: repeated every frame while the fill stays empty.
  if (fill->fillAmount() <= 0.0f) {
    ShowCoolDown(false, fill->fillAmount());
    return;
  }
  // The frame that empties the fill does not unlock the button; the next Update sees the empty
  // fill and does.
  fill->SetFillAmount(fill->fillAmount() - _decreaseSpeed * time().deltaTime);
}

void SkipLevelScriptBehaviour::SkipLevel() {
  PlayerLevelBehaviour* player = Require(*this, kType, playerLevelBehaviour, "playerLevelBehaviour");
  // The player is checked first so that no cool-down starts without a level change, and a failed
  // ShowCoolDown stops the skip, which would otherwise cost no cool-down.
  if (!player || !ShowCoolDown(true, 1.0f)) return;
  // On the last level this is -1, which is still sent to analytics, and the cool-down has already
  // begun.
  _newLevel = player->UpdateSkippedLevel();
  sky::sdk::Analytics::LogEvent(kSkippedEvent, kNewLevelParameter, static_cast<std::int64_t>(_newLevel));
}

void SkipLevelScriptBehaviour::SetButtonTimerInactive() { ShowCoolDown(true, 1.0f); }

void SkipLevelScriptBehaviour::SetSkipLevelButtonActive() {
  // The full fill then runs down behind the hidden overlay without any visible effect.
  ShowCoolDown(false, 1.0f);
}

bool SkipLevelScriptBehaviour::ShowCoolDown(bool coolingDown, float fill) {
  sky::Image* image = Require(*this, kType, targetImage, "targetImage");
  sky::SceneObject* overlay = Require(*this, kType, skipLevelImage, "skipLevelImage");
  sky::Button* button = Require(*this, kType, skipLevelButton, "skipLevelButton");
  // All three references are resolved before the first change, so a missing one never leaves the
  // button half switched.
  if (!image || !overlay || !button) return false;
  overlay->SetActive(coolingDown);
  image->SetFillAmount(fill);
  button->interactable = !coolingDown;
  return true;
}

void SkipLevelScriptBehaviour::Register() {
  sky::Registry::Instance()
      .Type<SkipLevelScriptBehaviour>(kType)
      .Needs("targetImage", &SkipLevelScriptBehaviour::targetImage, "the cool-down fill: part of the cool-down still to run")
      .Needs("skipLevelImage", &SkipLevelScriptBehaviour::skipLevelImage, "overlay shown while the cool-down runs")
      .Needs("skipLevelButton", &SkipLevelScriptBehaviour::skipLevelButton, "interactable once the cool-down is over")
      .Needs("playerLevelBehaviour", &SkipLevelScriptBehaviour::playerLevelBehaviour, "performs the level change")
      .State("_decreaseSpeed", &SkipLevelScriptBehaviour::_decreaseSpeed, "fill/s: 1 / Duration, set at start")
      .State("_newLevel", &SkipLevelScriptBehaviour::_newLevel, "result of the last skip: the new level, or -1")
      .Property("IsGameRunning", &SkipLevelScriptBehaviour::GetIsGameRunning,
                &SkipLevelScriptBehaviour::SetIsGameRunning, sky::FieldAccess::State,
                "false while the pause panel is open: the cool-down stops (shared by every skip button)")
      .Op("SkipLevel", &SkipLevelScriptBehaviour::SkipLevel)
      .Op("SetButtonTimerInactive", &SkipLevelScriptBehaviour::SetButtonTimerInactive)
      .Op("SetSkipLevelButtonActive", &SkipLevelScriptBehaviour::SetSkipLevelButtonActive);
}

}  // namespace game
