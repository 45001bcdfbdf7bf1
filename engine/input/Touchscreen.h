#pragma once
// The touch screen: the frame's list of touches, in the order the fingers went down, plus the
// read-only controls `position`, `delta` and `press` of the first touch for bindings.
#include <vector>

#include "engine/input/InputDevice.h"
#include "engine/input/Touch.h"

namespace sky {

class Touchscreen : public InputDevice {
 public:
  Touchscreen() : InputDevice("touchscreen", "touchscreen") {}

  /// The touches of this frame. A touch's place in this list is what user-interface pointer ids
  /// of touches refer to.
  const std::vector<Touch>& Touches() const { return touches_; }
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch* FindTouch(int touchId) const;

 protected:
  friend class InputSystem;
  /// A finger event. Began adds a touch (a touch id still down is treated as moved); Moved and
  /// Stationary of an unknown id add it as begun (its start was missed); Ended and Canceled of
  /// an unknown id are ignored.
  void ApplyTouch(int touchId, TouchPhase phase, glm::vec2 position);
  void BeginUpdate(const std::vector<const InputControl*>& queued, bool deviceQueued) override;
  void Reset() override;

 private:
  Touch* Find(int touchId);
  void FeedPrimary();

  std::vector<Touch> touches_;
};

}  // namespace sky
