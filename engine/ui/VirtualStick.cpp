/*
 * Turns a dragging pointer into a two-axis value on the virtual gamepad. A press fixes the centre
 * where it lands; from then on Update reads the pointer's position, converts its offset from that
 * centre with ValueFor and sends the result. Lifting that pointer or disabling the component goes
 * through Release, which sends zero and hides the base. Positions are kept in screen px, and Scale
 * links them to sizes given in reference px.
 */
#include "engine/ui/VirtualStick.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Widgets.h"

namespace sky {

// Rescales what lies beyond the dead zone, so the output grows from 0 at its edge instead of
// jumping. With touchRadius 100 and deadZone 0.2, a push of 60 gives (0.6 - 0.2) / 0.8 = 0.5, and
// 100 or more gives 1.
vec2 VirtualStick::ValueFor(vec2 offset, float touchRadius, float deadZone) {
  // Written as a negation so that a NaN radius is caught along with zero and negative ones.
  if (!(touchRadius > 0.0f)) return vec2(0.0f);
  const vec2 v = offset / touchRadius;
  const float length = math::Length(v);
  // The 0.99 cap keeps the divisor 1 - dz above zero.
  const float dz = std::clamp(deadZone, 0.0f, 0.99f);
  // Also catches a zero length, which the division below could not take.
  if (length <= dz) return vec2(0.0f);
  const float scaled = std::min(1.0f, (length - dz) / (1.0f - dz));
  return v / length * scaled;
}

// Uses the nearest canvas at or above this object; outside a canvas, screen and reference px count
// as equal.
float VirtualStick::Scale() const {
  for (const Transform* t = &object().transform(); t; t = t->parent())
    if (const Canvas* c = t->object().GetComponent<Canvas>()) return c->ScaleFor(Screen::size());
  return 1.0f;
}

vec2 VirtualStick::PointerPosition() const {
  InputSystem& input = InputSceneSystem::Of(scene());
  if (pointerId_ < 0) return input.GetMouse().Position();
  // Followed by its touch id: other fingers lifting reorder the frame's list.
  if (const Touch* touch = input.GetTouchscreen().FindTouch(pointerId_)) return touch->position;
  // The touch is no longer listed but its release has not been delivered yet, so the stick holds
  // its last position.
  return last_;
}

void VirtualStick::OnPointerDown(const PointerEventData& e) {
  if (held_) return;  // the thumb that landed first keeps the stick
  held_ = true;
  pointerId_ = e.pointerId;
  centre_ = e.position;
  last_ = e.position;
  PlaceWidgets(e.position);
}

void VirtualStick::OnPointerUp(const PointerEventData& e) {
  if (held_ && e.pointerId == pointerId_) Release();
}

void VirtualStick::Update() {
  if (!held_) return;
  last_ = PointerPosition();
  // The radius is multiplied by Scale because both positions are in screen px. At a scale of 0.5,
  // a baseRadius of 110 and a touchRadiusScale of 1.5 make a full push 82.5 screen px.
  Send(ValueFor(last_ - centre_, baseRadius * touchRadiusScale * Scale(), deadZone));
  PlaceWidgets(last_);
}

void VirtualStick::OnDisable() {
  if (held_) Release();
}

void VirtualStick::Release() {
  held_ = false;
  Send(vec2(0.0f));
  if (RectTransform* b = base.get()) b->object().SetActive(false);
}

void VirtualStick::Send(vec2 value) {
  // A thumb that stays still queues nothing.
  if (value == sent_) return;
  const InputStatus status = InputSceneSystem::Of(scene()).QueueVector2("virtualGamepad/" + control, value);
  if (!status.Ok()) {
    Log::Error("VirtualStick on '" + object().name() + "': field control: " + status.error);
    return;
  }
  // Reached only when the value was accepted, so a rejected one is tried again on the next call.
  sent_ = value;
}

void VirtualStick::PlaceWidgets(vec2 thumb) {
  const float scale = Scale();
  RectTransform* b = base.get();
  if (b) {
    b->object().SetActive(true);
    b->anchorMin = b->anchorMax = {0.0f, 0.0f};
    b->pivot = {0.5f, 0.5f};
    b->anchoredPosition = centre_ / scale;
    b->sizeDelta = vec2(2.0f * baseRadius);
  }
  if (RectTransform* k = knob.get()) {
    // The knob stays on the base's rim when the thumb goes further.
    vec2 offset = (thumb - centre_) / scale;
    // With baseRadius 110, an offset of 220 is multiplied by 0.5 and keeps its direction.
    if (const float length = math::Length(offset); length > baseRadius) offset *= baseRadius / length;
    k->anchorMin = k->anchorMax = {0.5f, 0.5f};
    k->pivot = {0.5f, 0.5f};
    k->anchoredPosition = offset;
    // This is a diameter, so the knob is half as wide as the base.
    k->sizeDelta = vec2(baseRadius);
  }
}

void VirtualStick::Register() {
  Registry::Instance()
      .Type<VirtualStick>("VirtualStick")
      .Field("deadZone", &VirtualStick::deadZone, "0..1 of the touch radius: pushes shorter than this read as centred")
      .Field("baseRadius", &VirtualStick::baseRadius, "reference px: radius of the drawn base")
      .Field("touchRadiusScale", &VirtualStick::touchRadiusScale, "the full push is this many base radii from where the thumb landed")
      .Field("control", &VirtualStick::control, "the virtual gamepad's stick it drives")
      .Field("base", &VirtualStick::base, "drawn where the thumb landed while held (optional)")
      .Field("knob", &VirtualStick::knob, "drawn under the thumb, inside the base (optional)")
      .State("held", &VirtualStick::held_)
      .Members(
          [](const VirtualStick& s, const std::string& name, json& out) {
            // Offers the current value by name as an [x, y] array; the second function refuses
            // each write, so it is read-only here.
            if (name != "value") return false;
            out = json::array({s.value().x, s.value().y});
            return true;
          },
          [](VirtualStick&, const std::string&, const json&) { return false; });
}

}  // namespace sky
