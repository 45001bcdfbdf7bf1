#pragma once
// A floating thumb stick: its base appears where the thumb lands on the stick's area and the
// thumb's offset from there, out to the touch radius, is the stick's value on the virtual
// gamepad. The finger that landed keeps the stick wherever it slides, until it lifts.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/ui/Pointer.h"

namespace sky {

class RectTransform;

class VirtualStick : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  float deadZone = 0.18f;         ///< 0..1 of the touch radius: pushes shorter than this read as centred
  float baseRadius = 110.0f;      ///< reference px: radius of the drawn base
  float touchRadiusScale = 1.5f;  ///< the full push is this many base radii from where the thumb landed
  std::string control = "leftStick";  ///< the virtual gamepad's stick it drives
  Ref<RectTransform> base;  ///< drawn where the thumb landed while held (optional)
  Ref<RectTransform> knob;  ///< drawn under the thumb, inside the base (optional)

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;
  void Update() override;
  void OnDisable() override;

  bool held() const { return held_; }
  int pointerId() const { return pointerId_; }
  /// The value last sent to the gamepad.
  vec2 value() const { return sent_; }

  /// The stick value for a thumb `offset` px from where it landed: full length at the touch
  /// radius (longer offsets are cut to it), 0 inside the dead zone and rising from 0 just past
  /// it, so that the value has no jump at the dead zone's edge.
  static vec2 ValueFor(vec2 offset, float touchRadius, float deadZone);

  static void Register();

 private:
  /// Screen px per reference px of the canvas the stick is on.
  float Scale() const;
  vec2 PointerPosition() const;
  void Send(vec2 value);
  void Release();
  void PlaceWidgets(vec2 thumb);

  bool held_ = false;
  int pointerId_ = 0;
  vec2 centre_{0.0f};  ///< screen px where the thumb landed
  vec2 last_{0.0f};    ///< screen px of the thumb at the last sample
  vec2 sent_{0.0f};
};

}  // namespace sky
