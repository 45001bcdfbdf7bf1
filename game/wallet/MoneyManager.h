#pragma once
// The coin wallet: loads the stored balance at start, shows it, and changes it on request,
// storing it at once and pulsing the label's container. The first wallet created becomes
// `Instance` and survives scene loads; a later one removes its own object.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"
#include "game/services/SingleInstance.h"

namespace game {

class MoneyManager : public sky::Component {
 public:
  static SingleInstance<MoneyManager> Instance;

  sky::Ref<sky::Text> _textMoney;               ///< shows the balance; its scale is the pulse's base
  sky::Ref<sky::SceneObject> _textContainer;    ///< the object whose scale is pulsed
  int money = 0;                                ///< coins; may be negative
  sky::RoutineHandle _scaleAnimationCoroutine;  ///< the pulse running, if any

  static constexpr float kPulseScale = 1.2f;     ///< peak scale, relative to the label's
  static constexpr float kPulseHalfTime = 0.2f;  ///< s to grow, and again to shrink

  void Awake() override;
  void Start() override;

  int GetCurrentMoney() const;
  /// Adds the amount (negative to spend), stores, shows, pulses. A sum beyond the 32-bit range
  /// stops at its end instead of wrapping round.
  void UpdateMoney(int moneyAdjustAmount);

  static void Register();
  /// The stand-in `Instance` gives when no wallet exists.
  static MoneyManager& Absent();

 private:
  sky::Routine ScaleAnimation();
  void ShowMoney();
  /// True for the stand-in, after logging the operation's error once.
  bool IsAbsent(const char* operation) const;
  bool absent_ = false;
};

}  // namespace game
