#pragma once
// A named set of actions that is enabled and disabled together.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputAction.h"
#include "engine/input/InputAssetDefinition.h"

namespace sky {

class InputSystem;

class InputActionMap {
 public:
  /// The system must outlive the map, or the map stops working when the system goes.
  InputActionMap(const MapDefinition& definition, InputSystem& system);
  ~InputActionMap();
  InputActionMap(const InputActionMap&) = delete;
  InputActionMap& operator=(const InputActionMap&) = delete;

  const std::string& Name() const { return name_; }
  InputAction* FindAction(std::string_view name) const;
  const std::vector<std::unique_ptr<InputAction>>& Actions() const { return actions_; }

  /// Finds the bound controls, and lets the actions with the initial-state check report at
  /// once what is already held (their callbacks run inside Enable). Enabling twice does nothing.
  void Enable();
  /// Cancels every action under way (its Canceled callbacks run inside Disable).
  void Disable();
  bool Enabled() const { return enabled_; }

  /// Only bindings in this group count (none: every binding counts, the default). Takes effect
  /// at the next input update.
  void SetBindingMask(std::optional<std::string> group);
  const std::optional<std::string>& BindingMask() const { return bindingMask_; }

 private:
  friend class InputSystem;
  void Evaluate();
  void OnSystemGone();

  std::string name_;
  InputSystem* system_;
  std::vector<std::unique_ptr<InputAction>> actions_;
  std::optional<std::string> bindingMask_;
  bool enabled_ = false;
};

}  // namespace sky
