#pragma once
// The input adapter: owns the "Player" action map, keeps the last movement and look vectors,
// and turns the button actions into argument-less events for the locomotion controller.
//
// Moving asks for sprint: every performed Move with a non-zero vector raises
// onSprintActivated, so a moving character always aims for the sprint gait.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/input/Controls.h"

namespace game {

class InputReader : public sky::Component, public sky::Controls::IPlayerActions {
 public:
  InputReader();
  ~InputReader() override;

  sky::vec2 _mouseDelta{0.0f};          ///< value of the last Look callback; no camera reads it
  sky::vec2 _moveComposite{0.0f};       ///< value of the last Move callback: x right, y forward
  float _movementInputDuration = 0.0f;  ///< s: advanced and reset by the locomotion controller only
  bool _movementInputDetected = false;  ///< the last Move callback carried a non-zero vector

  sky::Event onAimActivated;
  sky::Event onAimDeactivated;
  sky::Event onCrouchActivated;
  sky::Event onCrouchDeactivated;
  sky::Event onJumpPerformed;
  sky::Event onLockOnToggled;
  sky::Event onSprintActivated;
  sky::Event onSprintDeactivated;
  sky::Event onWalkToggled;

  void OnEnable() override;
  void OnDisable() override;

  void OnMove(const sky::InputCallbackContext& context) override;
  void OnLook(const sky::InputCallbackContext& context) override;
  void OnJump(const sky::InputCallbackContext& context) override;
  void OnToggleWalk(const sky::InputCallbackContext& context) override;
  void OnSprint(const sky::InputCallbackContext& context) override;
  void OnCrouch(const sky::InputCallbackContext& context) override;
  void OnAim(const sky::InputCallbackContext& context) override;
  void OnLockOn(const sky::InputCallbackContext& context) override;

  /// The action-map wrapper, absent until the first enable.
  sky::Controls* controls() const { return _controls.get(); }

  static void Register();

 private:
  std::unique_ptr<sky::Controls> _controls;
};

}  // namespace game
