/*
 * Hands each action its bindings and drives the actions in order for the input system. Callbacks
 * run inside these loops and may switch the map, so enabled_ is set before them and tested again
 * between actions.
 */
#include "engine/input/InputActionMap.h"

#include "engine/input/InputSystem.h"

namespace sky {

InputActionMap::InputActionMap(const MapDefinition& definition, InputSystem& system)
    : name_(definition.name), system_(&system) {
  for (const auto& action : definition.actions) {
    std::vector<BindingDefinition> bindings;
    for (const auto& binding : definition.bindings) {
      if (binding.action == action.name) bindings.push_back(binding);
    }
    actions_.push_back(std::make_unique<InputAction>(*this, action, std::move(bindings)));
  }
  system_->Attach(this);
}

InputActionMap::~InputActionMap() {
  if (system_ == nullptr) return;
  enabled_ = false;
  system_->OnMapDisabled(this);
  system_->Detach(this);
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
  for (const auto& action : actions_) {
    if (action->Name() == name) return action.get();
  }
  return nullptr;
}

void InputActionMap::Enable() {
  if (enabled_ || system_ == nullptr) return;
  enabled_ = true;
  system_->OnMapEnabled(this);
  // All actions are enabled before the first initial check, so a callback run by that check finds
  // the others enabled too.
  for (auto& action : actions_) action->Enable(*system_);
  for (auto& action : actions_) {
    if (!enabled_) return;  // a callback disabled the map
    if (action->InitialStateCheck()) action->Evaluate(true);
  }
}

void InputActionMap::Disable() {
  if (!enabled_) return;
  enabled_ = false;
  if (system_ != nullptr) system_->OnMapDisabled(this);
  for (auto& action : actions_) {
    if (enabled_) return;  // a callback enabled the map again
    action->Disable();
  }
}

void InputActionMap::SetBindingMask(std::optional<std::string> group) {
  bindingMask_ = std::move(group);
  // A new mask changes no control, so without the mark the next Evaluate(false) would not look
  // again.
  for (auto& action : actions_) action->MarkForEvaluation();
}

void InputActionMap::Evaluate() {
  for (auto& action : actions_) {
    if (!enabled_) return;
    action->Evaluate(false);
  }
}

// Sets the phases directly, so no Canceled callbacks run; the null system_ turns a later Enable
// and the destructor into no-ops.
void InputActionMap::OnSystemGone() {
  system_ = nullptr;
  enabled_ = false;
  for (auto& action : actions_) action->phase_ = InputActionPhase::Disabled;
}

}  // namespace sky
