/*
 * Turns the state of input controls into phase changes of one action and reports them to its
 * subscribers. Enable resolves binding paths to controls; Evaluate then watches their change
 * counters, has Candidates work out a value per control or composite, picks the one that drives
 * the action and moves the phase by action type. Dispatch calls the handlers, which may enable or
 * disable the map from within the call, so phase_ is read again after a dispatch wherever more
 * steps follow.
 */
#include "engine/input/InputAction.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/input/InputActionMap.h"
#include "engine/input/InputControl.h"
#include "engine/input/InputSystem.h"

namespace sky {

/// The controls each binding reads, found when the map is enabled, with the change counter of
/// each as the action last saw it.
struct InputAction::Resolved {
  struct Source {
    InputControl* control = nullptr;
    std::uint64_t seenVersion = 0;
    // Points into bindings_, so that vector must not change while the action is resolved.
    const CompositePartBinding* part = nullptr;  ///< for a composite's parts
  };
  std::vector<std::vector<Source>> bindings;  ///< parallel to bindings_
};

// One possible driver of the action: a simple binding yields one per matched control, a composite
// a single one for all its parts.
struct InputAction::Candidate {
  int binding = -1;
  int control = -1;  ///< -1 for a composite
  glm::vec2 value{0.0f, 0.0f};
  float magnitude = 0.0f;
  bool changed = false;
};

InputAction::InputAction(InputActionMap& map, ActionDefinition definition, std::vector<BindingDefinition> bindings)
    : map_(map), definition_(std::move(definition)), bindings_(std::move(bindings)) {}

InputAction::~InputAction() = default;

// A button goes by its phase, which keeps its state between releasePoint and pressPoint; the other
// types compare the current value with pressPoint alone.
bool InputAction::IsPressed() const {
  if (definition_.type == ActionType::Button) {
    return phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
  }
  return system_ != nullptr && phase_ != InputActionPhase::Disabled &&
         ReadInputValue<float>(definition_.expectedControlType, value_) >= system_->settings.pressPoint;
}

InputAction::CallbackId InputAction::Subscribe(Handler handler) {
  // The handler is held by shared pointer, so Dispatch's snapshot keeps it alive even if it
  // unsubscribes itself while running.
  subscriptions_.push_back({nextId_, std::nullopt, std::make_shared<Handler>(std::move(handler))});
  return nextId_++;
}

InputAction::CallbackId InputAction::Subscribe(InputActionPhase phase, Handler handler) {
  subscriptions_.push_back({nextId_, phase, std::make_shared<Handler>(std::move(handler))});
  return nextId_++;
}

bool InputAction::Unsubscribe(CallbackId id) {
  const auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(), [id](const Subscription& s) { return s.id == id; });
  if (it == subscriptions_.end()) return false;
  subscriptions_.erase(it);
  return true;
}

// Resolves from scratch, so a control that matches only later is not read until the next Enable.
// The present counters are taken as already seen: a key held at this moment does not cause an
// evaluation by itself.
void InputAction::Enable(InputSystem& system) {
  system_ = &system;
  resolved_ = std::make_unique<Resolved>();
  for (const auto& binding : bindings_) {
    auto& sources = resolved_->bindings.emplace_back();
    if (!binding.isComposite) {
      for (InputControl* control : system.MatchBindingPath(binding.path)) sources.push_back({control, control->Version(), nullptr});
      continue;
    }
    // The parts share one flat list; each source's part pointer tells which direction it feeds.
    for (const auto& part : binding.parts) {
      for (InputControl* control : system.MatchBindingPath(part.path)) sources.push_back({control, control->Version(), &part});
    }
  }
  phase_ = InputActionPhase::Waiting;
  value_ = {0.0f, 0.0f};
  driverBinding_ = -1;
  driverControl_ = -1;
  forceEvaluation_ = false;
}

void InputAction::Disable() {
  const bool underway = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
  // Cleared before the dispatch, so handlers of Canceled see a zero value.
  value_ = {0.0f, 0.0f};
  driverBinding_ = -1;
  driverControl_ = -1;
  if (underway) {
    phase_ = InputActionPhase::Canceled;
    Dispatch(InputActionPhase::Canceled, {});
    // A canceled handler that enabled the map again leaves the action Waiting.
    if (phase_ != InputActionPhase::Canceled) return;
  }
  phase_ = InputActionPhase::Disabled;
}

// Without a mask everything is live. With one, a part counts if its own groups or those of its
// composite name the mask; a binding in no group is then left out.
bool InputAction::Live(const std::vector<std::string>& groups, const std::vector<std::string>& outerGroups) const {
  const auto& mask = map_.BindingMask();
  if (!mask) return true;
  auto has = [&mask](const std::vector<std::string>& list) { return std::find(list.begin(), list.end(), *mask) != list.end(); };
  return has(groups) || has(outerGroups);
}

std::vector<InputAction::Candidate> InputAction::Candidates() const {
  std::vector<Candidate> candidates;
  const float pressPoint = system_->settings.pressPoint;
  const bool vectorAction = definition_.expectedControlType == ControlType::Vector2;
  for (std::size_t b = 0; b < bindings_.size(); ++b) {
    const BindingDefinition& binding = bindings_[b];
    const auto& sources = resolved_->bindings[b];
    if (!binding.isComposite) {
      if (!Live(binding.groups, {})) continue;
      for (std::size_t c = 0; c < sources.size(); ++c) {
        glm::vec2 value = sources[c].control->Value();
        for (const auto& processor : binding.processors) value = processor.Apply(value);
        // Measured after the processors. A float action drops the sign, so -0.8 on an axis
        // outranks 0.5 on another control.
        const float magnitude = vectorAction ? glm::length(value) : std::fabs(value.x);
        candidates.push_back({static_cast<int>(b), static_cast<int>(c), value, magnitude,
                              sources[c].control->Version() != sources[c].seenVersion});
      }
      continue;
    }
    // A composite: each part reads the strongest of its controls; up/down/left/right make a vector.
    float parts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool changed = false;
    for (const auto& source : sources) {
      changed = changed || source.control->Version() != source.seenVersion;
      if (!Live(source.part->groups, binding.groups)) continue;
      glm::vec2 value = source.control->Value();
      for (const auto& processor : source.part->processors) value = processor.Apply(value);
      float& part = parts[static_cast<int>(source.part->part)];
      // Starting from 0, a part ignores negative values, and two keys on the same part do not add
      // up.
      part = std::max(part, value.x);
    }
    // The digital modes make each part all or nothing: with a pressPoint of 0.5, 0.7 becomes 1 and
    // 0.3 becomes 0.
    if (binding.mode != CompositeMode::Analog) {
      for (float& part : parts) part = part >= pressPoint ? 1.0f : 0.0f;
    }
    // Opposite parts cancel out: Left and Right both at 1 give x = 0.
    glm::vec2 value{parts[static_cast<int>(CompositePart::Right)] - parts[static_cast<int>(CompositePart::Left)],
                    parts[static_cast<int>(CompositePart::Up)] - parts[static_cast<int>(CompositePart::Down)]};
    // Up and Right give (1, 1), which becomes about (0.707, 0.707), so diagonals are no stronger
    // than straight directions. Zero is skipped because it has no length to divide by.
    if (binding.mode == CompositeMode::DigitalNormalized && value != glm::vec2(0.0f)) value = glm::normalize(value);
    for (const auto& processor : binding.processors) value = processor.Apply(value);
    candidates.push_back({static_cast<int>(b), -1, value, glm::length(value), changed});
  }
  return candidates;
}

void InputAction::Evaluate(bool force) {
  if (phase_ == InputActionPhase::Disabled || resolved_ == nullptr) return;
  bool changed = force || forceEvaluation_;
  // A pending request counts for one evaluation only.
  forceEvaluation_ = false;
  for (const auto& sources : resolved_->bindings) {
    for (const auto& source : sources) changed = changed || source.control->Version() != source.seenVersion;
  }
  if (!changed) return;

  // Candidates compares against seenVersion, so the counters may be brought up to date only
  // afterwards; the other way round no candidate would count as changed.
  const std::vector<Candidate> candidates = Candidates();
  for (auto& sources : resolved_->bindings) {
    for (auto& source : sources) source.seenVersion = source.control->Version();
  }

  // The strongest control drives the action; on a tie the one already driving keeps it.
  const Candidate* driver = nullptr;
  for (const auto& candidate : candidates) {
    // Controls at rest cannot drive, so driver stays null when all magnitudes are 0.
    if (candidate.magnitude > 0.0f && (driver == nullptr || candidate.magnitude > driver->magnitude)) driver = &candidate;
  }
  // The first pass keeps the earliest of equals; without this one, a tie would hand the action to
  // whichever binding is listed first.
  for (const auto& candidate : candidates) {
    if (driver != nullptr && candidate.binding == driverBinding_ && candidate.control == driverControl_ &&
        candidate.magnitude >= driver->magnitude) {
      driver = &candidate;
    }
  }
  bool anyMoved = false;
  if (definition_.type == ActionType::PassThrough) {
    // Pass-through reports the control that moved, not the strongest one.
    for (const auto& candidate : candidates) {
      // A control that moved back to rest counts too, so its zero value is reported. If nothing
      // moved, as in a forced evaluation, the strongest one stays.
      if (candidate.changed) {
        driver = &candidate;
        anyMoved = true;
        break;
      }
    }
  }
  const glm::vec2 value = driver != nullptr ? driver->value : glm::vec2(0.0f);
  const float magnitude = driver != nullptr ? driver->magnitude : 0.0f;
  std::string controlPath;
  if (driver != nullptr) {
    const BindingDefinition& binding = bindings_[driver->binding];
    controlPath = driver->control >= 0 ? resolved_->bindings[driver->binding][driver->control].control->Path()
                                       : (binding.name.empty() ? std::string("2DVector") : binding.name);
  }
  auto follow = [this, driver, value] {
    driverBinding_ = driver != nullptr ? driver->binding : -1;
    driverControl_ = driver != nullptr ? driver->control : -1;
    value_ = value;
  };
  auto startAndPerform = [this, &follow, &controlPath] {
    follow();
    phase_ = InputActionPhase::Started;
    Dispatch(InputActionPhase::Started, controlPath);
    // Also returns if a handler disabled and re-enabled the map, since the phase is then Waiting.
    if (phase_ != InputActionPhase::Started) return;  // a handler disabled the map
    phase_ = InputActionPhase::Performed;
    Dispatch(InputActionPhase::Performed, controlPath);
  };
  auto cancel = [this, &controlPath] {
    value_ = {0.0f, 0.0f};
    driverBinding_ = -1;
    driverControl_ = -1;
    phase_ = InputActionPhase::Canceled;
    Dispatch(InputActionPhase::Canceled, controlPath);
    // If a handler disabled the map, the phase is Disabled by now and must stay so.
    if (phase_ == InputActionPhase::Canceled) phase_ = InputActionPhase::Waiting;
  };
  const bool underway = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;

  switch (definition_.type) {
    case ActionType::Button:
      // With a pressPoint of 0.5 and a releasePoint of 0.4, a trigger starts at 0.5, holds at 0.45
      // and cancels at 0.39, so it does not flicker around one threshold.
      if (!underway && magnitude >= system_->settings.pressPoint) {
        startAndPerform();
      } else if (underway && magnitude < system_->settings.releasePoint) {
        cancel();
      } else if (underway) {
        follow();
      }
      break;
    case ActionType::Value:
      if (magnitude > 0.0f && !underway) {
        startAndPerform();
      } else if (magnitude > 0.0f && value != value_) {
        follow();
        Dispatch(InputActionPhase::Performed, controlPath);
      } else if (magnitude > 0.0f) {
        // The value is the same but the driver may have changed, which matters for the next tie;
        // no handler is called.
        follow();
      } else if (underway) {
        cancel();
      }
      break;
    case ActionType::PassThrough:
      // There is no Started here: each move reports Performed, even if the value is unchanged. The
      // phase then stays Performed, so Disable sends a Canceled.
      if (anyMoved || value != value_) {
        follow();
        phase_ = InputActionPhase::Performed;
        Dispatch(InputActionPhase::Performed, controlPath);
      }
      break;
  }
}

void InputAction::Dispatch(InputActionPhase phase, const std::string& controlPath) {
  if (subscriptions_.empty()) return;
  const bool pressed = definition_.type == ActionType::Button
                           ? phase != InputActionPhase::Canceled
                           : ReadInputValue<float>(definition_.expectedControlType, value_) >= system_->settings.pressPoint;
  const InputCallbackContext context(definition_.name, phase, definition_.expectedControlType, value_, pressed, controlPath);
  // Handlers may subscribe or unsubscribe during the loop, so it runs over a copy: new
  // subscriptions wait for the next dispatch, and the check by id skips those removed meanwhile.
  const std::vector<Subscription> snapshot = subscriptions_;
  for (const auto& subscription : snapshot) {
    if (subscription.phase && *subscription.phase != phase) continue;
    const bool stillThere = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                        [&subscription](const Subscription& s) { return s.id == subscription.id; });
    if (stillThere) (*subscription.handler)(context);
  }
}

}  // namespace sky
