#pragma once
// The on-screen controls of a touch device, made by this component on a canvas of its own
// (sort order 900, above the game's interface): a floating stick on the left part of the screen
// for the virtual gamepad's left stick, and jump, crouch and lock-on buttons (south, east and
// right stick press) at the bottom right of the safe area. Shown on touch devices, or always
// when `alwaysShow` is set. What they do not cover stays free for the game's own widgets, such
// as the camera's touch field.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace sky {

class Canvas;
class RectTransform;
class VirtualButton;
class VirtualStick;

class TouchControls : public Component {
 public:
  static constexpr int kSortOrder = 900;  ///< above the game's canvases, below full-screen ads (1000)

  bool alwaysShow = false;          ///< also on devices without a touch screen (desktop testing)
  float deadZone = 0.18f;           ///< 0..1 of the stick's touch radius
  float stickBaseRadius = 110.0f;   ///< reference px: the drawn base; the touch radius is 1.5 times it
  float stickZoneWidth = 0.4f;      ///< part of the safe area's width, from its left, where the thumb lands
  float stickZoneHeight = 0.75f;    ///< part of the safe area's height, from its bottom (the top stays free for the game's buttons)
  float buttonSize = 170.0f;        ///< reference px: the jump button; crouch and lock-on are 0.8 of it
  float margin = 40.0f;             ///< reference px between the buttons and from the safe area's edges
  vec2 referenceResolution{1920.0f, 1080.0f};  ///< of the controls' canvas

  void Awake() override;
  /// Shows or hides the controls and lays them out for this frame's screen and safe area.
  void Update() override;

  bool shown() const;
  VirtualStick* stick() const { return stick_.get(); }
  VirtualButton* jumpButton() const { return jump_.get(); }
  VirtualButton* crouchButton() const { return crouch_.get(); }
  VirtualButton* lockOnButton() const { return lockOn_.get(); }
  /// The object holding the controls' canvas.
  SceneObject* canvasObject() const;

  static void Register();

 private:
  void Layout();

  Ref<Canvas> canvas_;
  Ref<RectTransform> zone_;
  Ref<VirtualStick> stick_;
  Ref<VirtualButton> jump_, crouch_, lockOn_;
};

/// Adds TouchControls, VirtualStick and VirtualButton to the component registry.
void RegisterTouchControlTypes();

}  // namespace sky
