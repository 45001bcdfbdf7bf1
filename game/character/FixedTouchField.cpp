#include "game/character/FixedTouchField.h"

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/Registry.h"

namespace game {

void FixedTouchField::OnPointerDown(const sky::PointerEventData& e) {
  Pressed = true;
  PointerId = e.pointerId;
  PointerOld = e.position;
}

void FixedTouchField::OnPointerUp(const sky::PointerEventData& /*e*/) { Pressed = false; }

void FixedTouchField::Update() {
  if (!Pressed) {
    TouchDist = sky::vec2(0.0f);
    return;
  }
  sky::InputSystem& input = sky::InputSceneSystem::Of(scene());
  sky::vec2 p = PointerOld;
  if (PointerId < 0) {
    p = input.GetMouse().Position();
  } else if (const sky::Touch* touch = input.GetTouchscreen().FindTouch(PointerId)) {
    p = touch->position;
  }
  // A touch id that is not on the screen this frame (its end not yet delivered) holds still
  // rather than falling back to the mouse, which would jump the camera.
  TouchDist = p - PointerOld;
  PointerOld = p;
}

void FixedTouchField::Register() {
  sky::Registry::Instance()
      .Type<FixedTouchField>("FixedTouchField")
      .State("TouchDist", &FixedTouchField::TouchDist)
      .State("PointerOld", &FixedTouchField::PointerOld)
      .State("PointerId", &FixedTouchField::PointerId)
      .State("Pressed", &FixedTouchField::Pressed);
}

}  // namespace game
