#pragma once
// What an action callback receives: the phase it reports, the action and its value.
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/input/ControlType.h"
#include "engine/input/InputActionPhase.h"
#include "engine/input/InputValue.h"

namespace sky {

class InputCallbackContext {
 public:
  /// Made by the actions; public so that a receiver can be driven directly (tests, replays).
  /// `pressed` is what ReadValueAsButton gives; `controlPath` names the control that drove it.
  InputCallbackContext(std::string_view actionName, InputActionPhase phase, ControlType valueType, glm::vec2 value,
                       bool pressed, std::string_view controlPath = {})
      : actionName_(actionName), controlPath_(controlPath), phase_(phase), valueType_(valueType), value_(value), pressed_(pressed) {}

  InputActionPhase Phase() const { return phase_; }
  bool Started() const { return phase_ == InputActionPhase::Started; }
  bool Performed() const { return phase_ == InputActionPhase::Performed; }
  bool Canceled() const { return phase_ == InputActionPhase::Canceled; }

  const std::string& ActionName() const { return actionName_; }
  /// `keyboard/space`, `gamepad/leftStick`, or the composite's name ("2D Vector WASD").
  const std::string& ControlPath() const { return controlPath_; }
  ControlType ValueType() const { return valueType_; }

  /// float or glm::vec2 (see ReadInputValue). Canceled callbacks carry the zero value.
  template <typename T>
  T ReadValue() const {
    return ReadInputValue<T>(valueType_, value_);
  }
  /// Whether the action counts as pressed: true in a button's started and performed callbacks.
  bool ReadValueAsButton() const { return pressed_; }

 private:
  std::string actionName_;
  std::string controlPath_;
  InputActionPhase phase_;
  ControlType valueType_;
  glm::vec2 value_;
  bool pressed_;
};

}  // namespace sky
