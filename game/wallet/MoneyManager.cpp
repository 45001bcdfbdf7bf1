/*
 * Keeps a coin balance in step between memory, the preferences and a label. Awake settles which
 * wallet lives, Start reads the stored balance, and UpdateMoney adds, stores, redraws and restarts
 * the pulse in that order. The pulse is a coroutine spread over many frames, so it fetches its
 * container again after each wait in case the object has gone.
 */
#include "game/wallet/MoneyManager.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/common/Prefs.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "MoneyManager";
constexpr const char* kMoneyKey = "money";

int SaturatingAdd(int a, int b) {
  // Two ints cannot overflow a 64-bit sum, so the clamp sees the true result: 2147483647 + 1 gives
  // 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

sky::vec3 Lerp01(sky::vec3 from, sky::vec3 to, float t) { return from + (to - from) * std::min(1.0f, std::max(0.0f, t)); }
}  // namespace

SingleInstance<MoneyManager> MoneyManager::Instance;

MoneyManager& MoneyManager::Absent() {
  static MoneyManager standIn;
  standIn.absent_ = true;
  return standIn;
}

void MoneyManager::Awake() {
  if (MoneyManager* live = Instance.get(); live && live != this) {
    scene().Destroy(&object());
    return;
  }
  Instance.Set(this);
  scene().KeepAcrossLoads(&object());
}

void MoneyManager::Start() {
  // A player with no stored balance starts from 0.
  money = Prefs(*this).GetInt(kMoneyKey, 0);
  ShowMoney();
}

void MoneyManager::UpdateMoney(int moneyAdjustAmount) {
  if (absent_) {
    sky::Log::Error(std::string(kType) + ".Instance: no wallet in the scene; UpdateMoney does nothing");
    return;
  }
  money = SaturatingAdd(money, moneyAdjustAmount);
  Prefs(*this).SetInt(kMoneyKey, money);
  ShowMoney();
  // Two pulses would write the same scale in turn, so the running one is stopped before a new one
  // starts from the base size.
  if (_scaleAnimationCoroutine) StopRoutine(_scaleAnimationCoroutine);
  _scaleAnimationCoroutine = StartRoutine(ScaleAnimation());
}

void MoneyManager::ShowMoney() {
  if (sky::Text* t = Require(*this, kType, _textMoney, "_textMoney")) t->SetText(std::to_string(money));
}

sky::Routine MoneyManager::ScaleAnimation() {
  sky::Text* label = Require(*this, kType, _textMoney, "_textMoney");
  if (!label || !Require(*this, kType, _textContainer, "_textContainer")) co_return;
  // The base comes from the label, which the pulse never touches: a pulse cut short leaves no drift.
  const sky::vec3 base = label->transform().localScale();
  const sky::vec3 peak = base * kPulseScale;

  float elapsed = 0.0f;
  // At 0.08 s per frame the growth is drawn at 0, 0.4 and 0.8 of the way; elapsed then reaches
  // 0.24 and the loop ends.
  while (elapsed < kPulseHalfTime) {
    sky::SceneObject* container = _textContainer.get();
    if (!container) co_return;
    container->transform().SetLocalScale(Lerp01(base, peak, elapsed / kPulseHalfTime));
    elapsed += time().deltaTime;
    co_await sky::NextFrame{};
  }
  // The last step of the loop falls short of the peak, so the exact value is set here before
  // shrinking begins.
  if (sky::SceneObject* container = _textContainer.get()) container->transform().SetLocalScale(peak);
  elapsed = 0.0f;
  while (elapsed < kPulseHalfTime) {
    sky::SceneObject* container = _textContainer.get();
    if (!container) co_return;
    container->transform().SetLocalScale(Lerp01(peak, base, elapsed / kPulseHalfTime));
    elapsed += time().deltaTime;
    co_await sky::NextFrame{};
  }
  // This puts the container at exactly the base scale, whatever the frame times were.
  if (sky::SceneObject* container = _textContainer.get()) container->transform().SetLocalScale(base);
}

void MoneyManager::Register() {
  sky::Registry::Instance()
      .Type<MoneyManager>(kType)
      .Needs("_textMoney", &MoneyManager::_textMoney, "shows the balance; its scale is the pulse's base")
      .Needs("_textContainer", &MoneyManager::_textContainer, "the object whose scale is pulsed")
      .State("money", &MoneyManager::money, "coins; may be negative")
      .Op("UpdateMoney", &MoneyManager::UpdateMoney);
}

}  // namespace game
