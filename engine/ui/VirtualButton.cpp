/*
 * Turns pointer presses on a widget into button events on the virtual gamepad. held_ guards both
 * directions, so each press sent is followed by one release before the next, whether the finger
 * lifts or the component is disabled.
 */
#include "engine/ui/VirtualButton.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Widgets.h"

namespace sky {

void VirtualButton::OnPointerDown(const PointerEventData& e) {
  if (held_) return;
  held_ = true;
  pointerId_ = e.pointerId;
  ++taps_;
  Press(true);
}

void VirtualButton::OnPointerUp(const PointerEventData& e) {
  if (!held_ || e.pointerId != pointerId_) return;
  held_ = false;
  Press(false);
}

// Without this, a button disabled in mid-hold would leave its gamepad control down.
void VirtualButton::OnDisable() {
  if (!held_) return;
  held_ = false;
  Press(false);
}

void VirtualButton::Press(bool down) {
  const InputStatus status = InputSceneSystem::Of(scene()).QueueButton("virtualGamepad/" + control, down);
  // Reported once per component, since a bad control name would fail again on each press and
  // release.
  if (!status.Ok() && !warned_) {
    warned_ = true;
    Log::Error("VirtualButton on '" + object().name() + "': field control: " + status.error);
  }
  if (Image* image = object().GetComponent<Image>()) {
    if (down) {
      // Saved at each press, so a colour set between taps is kept; one set during a hold is
      // overwritten on release.
      releasedColor_ = image->color;
      image->color = {releasedColor_.r * pressedTint.r, releasedColor_.g * pressedTint.g, releasedColor_.b * pressedTint.b,
                      releasedColor_.a * pressedTint.a};
    } else {
      image->color = releasedColor_;
    }
  }
}

void VirtualButton::Register() {
  Registry::Instance()
      .Type<VirtualButton>("VirtualButton")
      .Field("control", &VirtualButton::control, "the virtual gamepad's button it presses")
      .Field("pressedTint", &VirtualButton::pressedTint, "multiplies the Image's colour while held")
      .State("held", &VirtualButton::held_)
      .State("taps", &VirtualButton::taps_);
}

}  // namespace sky
