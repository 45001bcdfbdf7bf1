#pragma once
// One action of a map: its bindings, its phase and value, and its callbacks.
//
// Phases, as callbacks see them:
//   button   a press (magnitude reaches the press point) gives Started then Performed; the
//            release (magnitude below the release point) gives Canceled. Changes in between
//            report nothing.
//   value    the first actuation (magnitude above 0) gives Started then Performed; every later
//            change of the value gives Performed; the return to rest gives Canceled with the
//            zero value.
//   passThrough  every change of a bound control gives Performed with that control's value.
// Several bindings: the action follows the bound control with the greatest magnitude (after
// processors); on a tie it keeps the one it already follows. Disabling the map cancels an action
// that is under way (Canceled, zero value). Without the initial-state check an action ignores
// what is already held when its map is enabled until one of its controls changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/InputActionPhase.h"
#include "engine/input/InputAssetDefinition.h"
#include "engine/input/InputCallbackContext.h"

namespace sky {

class InputActionMap;
class InputControl;
class InputSystem;

class InputAction {
 public:
  using Handler = std::function<void(const InputCallbackContext&)>;
  using CallbackId = int;

  InputAction(InputActionMap& map, ActionDefinition definition, std::vector<BindingDefinition> bindings);
  ~InputAction();
  InputAction(const InputAction&) = delete;
  InputAction& operator=(const InputAction&) = delete;

  const std::string& Name() const { return definition_.name; }
  ActionType Type() const { return definition_.type; }
  ControlType ExpectedControlType() const { return definition_.expectedControlType; }
  bool InitialStateCheck() const { return definition_.initialStateCheck; }
  const std::vector<BindingDefinition>& Bindings() const { return bindings_; }
  InputActionMap& Map() const { return map_; }

  InputActionPhase Phase() const { return phase_; }
  bool Enabled() const { return phase_ != InputActionPhase::Disabled; }
  /// The value as of the last input update (zero at rest): float or glm::vec2.
  template <typename T>
  T ReadValue() const {
    return ReadInputValue<T>(definition_.expectedControlType, value_);
  }
  /// A button action is pressed between its Performed and its Canceled.
  bool IsPressed() const;

  /// `handler` gets every phase (Started, Performed, Canceled) of this action.
  CallbackId Subscribe(Handler handler);
  /// `handler` gets only `phase` (Started, Performed or Canceled).
  CallbackId Subscribe(InputActionPhase phase, Handler handler);
  /// Removes a subscription; false if it was not there. Safe inside a callback: a handler
  /// removed during a dispatch is not called for the rest of it.
  bool Unsubscribe(CallbackId id);
  int SubscriberCount() const { return static_cast<int>(subscriptions_.size()); }

 private:
  friend class InputActionMap;
  struct Resolved;
  struct Candidate;

  void Enable(InputSystem& system);
  void Disable();
  /// Reacts to the controls that changed since the last look (all of them when `force`).
  void Evaluate(bool force);
  void MarkForEvaluation() { forceEvaluation_ = true; }
  std::vector<Candidate> Candidates() const;
  bool Live(const std::vector<std::string>& groups, const std::vector<std::string>& outerGroups) const;
  void Dispatch(InputActionPhase phase, const std::string& controlPath);

  struct Subscription {
    CallbackId id;
    std::optional<InputActionPhase> phase;
    std::shared_ptr<Handler> handler;
  };

  InputActionMap& map_;
  ActionDefinition definition_;
  std::vector<BindingDefinition> bindings_;
  std::unique_ptr<Resolved> resolved_;
  InputSystem* system_ = nullptr;

  InputActionPhase phase_ = InputActionPhase::Disabled;
  glm::vec2 value_{0.0f, 0.0f};
  int driverBinding_ = -1;  ///< binding the value comes from, -1 for none
  int driverControl_ = -1;  ///< control of that binding, -1 for a composite
  bool forceEvaluation_ = false;

  std::vector<Subscription> subscriptions_;
  CallbackId nextId_ = 1;
};

}  // namespace sky
