/*
 * Builds a canvas with a stick area and three buttons in code, then keeps it fitted to the screen.
 * Awake creates the objects once and keeps references to the parts that change. Update shows or
 * hides the canvas and, while it is visible, has Layout recompute positions from the safe area and
 * the public fields. Touches do not pass through this component: VirtualStick and VirtualButton
 * receive them and feed the virtual gamepad.
 */
#include "engine/ui/TouchControls.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Registry.h"
#include "engine/ui/VirtualButton.h"
#include "engine/ui/VirtualStick.h"
#include "engine/ui/Widgets.h"

namespace sky {

namespace {

constexpr Color kBaseColour{1.0f, 1.0f, 1.0f, 0.18f};
constexpr Color kKnobColour{1.0f, 1.0f, 1.0f, 0.45f};
constexpr Color kButtonColour{1.0f, 1.0f, 1.0f, 0.3f};
constexpr Color kLabelColour{1.0f, 1.0f, 1.0f, 0.9f};
constexpr float kSmallButton = 0.8f;  ///< crouch and lock-on, relative to jump

SceneObject* Child(Scene& scene, SceneObject& parent, const char* name) {
  return scene.CreateObject(name, &parent.transform());
}

// Both anchors sit at the parent's bottom left, so sizeDelta is the plain size and
// anchoredPosition is measured from that corner.
RectTransform* AddRect(SceneObject& o) {
  auto* rect = o.AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.0f, 0.0f};
  return rect;
}

// The Image goes on the same object as the VirtualButton, because the button tints the Image it
// finds on its own object. Position and size are left to Layout.
VirtualButton* MakeButton(Scene& scene, SceneObject& canvas, const char* name, const char* control, const char* label) {
  SceneObject* o = Child(scene, canvas, name);
  AddRect(*o);
  o->AddComponent<Image>()->color = kButtonColour;
  auto* button = o->AddComponent<VirtualButton>();
  button->control = control;
  SceneObject* text = Child(scene, *o, "Label");
  // Anchors at opposite corners with a zero sizeDelta stretch the label over the button, so it
  // follows when Layout resizes its parent.
  auto* rect = text->AddComponent<RectTransform>();
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 1.0f};
  rect->sizeDelta = {0.0f, 0.0f};
  auto* t = text->AddComponent<Text>();
  t->text = label;
  t->color = kLabelColour;
  return button;
}

// The pivot is in the middle of the square, so centre is its midpoint, measured from the parent's
// bottom left.
void Place(RectTransform& rect, vec2 centre, float size) {
  rect.anchorMin = rect.anchorMax = {0.0f, 0.0f};
  rect.pivot = {0.5f, 0.5f};
  rect.anchoredPosition = centre;
  rect.sizeDelta = {size, size};
}

}  // namespace

void TouchControls::Awake() {
  Scene& s = scene();
  SceneObject* root = Child(s, object(), "TouchControlsCanvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = kSortOrder;
  canvas->referenceResolution = referenceResolution;
  canvas_ = canvas;

  // The stick's area takes the thumb; the base and knob show where it landed.
  SceneObject* zone = Child(s, *root, "StickArea");
  // The area has no Image and draws nothing; it takes touches through the handlers of the
  // VirtualStick added next.
  zone_ = AddRect(*zone);
  auto* stick = zone->AddComponent<VirtualStick>();
  stick->deadZone = deadZone;
  stick->baseRadius = stickBaseRadius;
  SceneObject* base = Child(s, *zone, "StickBase");
  stick->base = AddRect(*base);
  base->AddComponent<Image>()->color = kBaseColour;
  // A child of the base, so it moves with the base and is hidden along with it.
  SceneObject* knob = Child(s, *base, "StickKnob");
  stick->knob = AddRect(*knob);
  knob->AddComponent<Image>()->color = kKnobColour;
  // Hidden until a thumb lands: the stick activates the base on a press and deactivates it on
  // release.
  base->SetActive(false);
  stick_ = stick;

  jump_ = MakeButton(s, *root, "JumpButton", "buttonSouth", "Jump");
  crouch_ = MakeButton(s, *root, "CrouchButton", "buttonEast", "Crouch");
  lockOn_ = MakeButton(s, *root, "LockOnButton", "rightStickPress", "Lock");
  // Placed before the canvas is first shown, so the widgets never appear at their unset positions.
  Layout();
  root->SetActive(shown());
}

bool TouchControls::shown() const { return alwaysShow || Device::touchScreen(); }

SceneObject* TouchControls::canvasObject() const {
  Canvas* c = canvas_.get();
  return c ? &c->object() : nullptr;
}

void TouchControls::Update() {
  SceneObject* root = canvasObject();
  if (!root) return;
  // Hiding the canvas disables the stick and buttons, which let go of what they hold.
  if (root->activeSelf() != shown()) root->SetActive(shown());
  // Runs after the visibility change, so controls that were hidden are placed on the same frame
  // they appear. Doing it each frame lets a rotated screen, a new safe area or an edited field
  // take effect without a notification.
  if (root->activeSelf()) Layout();
}

void TouchControls::Layout() {
  Canvas* canvas = canvas_.get();
  if (!canvas) return;
  // Set before the scale is asked for, so that everything below uses this frame's reference
  // resolution.
  canvas->referenceResolution = referenceResolution;
  const vec2 screen = Screen::size();
  const float scale = canvas->ScaleFor(screen);
  const vec4 safe = Screen::safeArea() / scale;  // in the canvas's reference px

  if (RectTransform* zone = zone_.get()) {
    zone->anchorMin = zone->anchorMax = {0.0f, 0.0f};
    zone->pivot = {0.0f, 0.0f};
    zone->anchoredPosition = {safe.x, safe.y};
    // With the default fractions, a safe area of 1920x1080 reference px gives a stick area of
    // 768x810.
    zone->sizeDelta = {safe.z * stickZoneWidth, safe.w * stickZoneHeight};
  }
  if (VirtualStick* stick = stick_.get()) {
    // Copied each frame, so edits to these fields reach the stick, while values set directly on
    // the stick are overwritten.
    stick->deadZone = deadZone;
    stick->baseRadius = stickBaseRadius;
  }
  // Jump in the bottom right corner, crouch to its left, lock-on above it.
  const float big = buttonSize;
  const float small = buttonSize * kSmallButton;
  // With a safe area of 1920x1080 at the origin, size 170 and margin 40, jump is centred at (1795,
  // 125). The small buttons are 136 wide, which puts crouch at (1602, 108) and lock-on at (1795,
  // 318). Each offset is half of both sizes plus one margin, so the gaps hold when buttonSize
  // changes.
  const vec2 jumpCentre{safe.x + safe.z - margin - big / 2, safe.y + margin + big / 2};
  if (VirtualButton* b = jump_.get()) Place(*b->object().GetComponent<RectTransform>(), jumpCentre, big);
  if (VirtualButton* b = crouch_.get())
    Place(*b->object().GetComponent<RectTransform>(), {jumpCentre.x - big / 2 - margin - small / 2, safe.y + margin + small / 2}, small);
  if (VirtualButton* b = lockOn_.get())
    Place(*b->object().GetComponent<RectTransform>(), {jumpCentre.x, jumpCentre.y + big / 2 + margin + small / 2}, small);
}

void TouchControls::Register() {
  Registry::Instance()
      .Type<TouchControls>("TouchControls")
      .Field("alwaysShow", &TouchControls::alwaysShow, "also on devices without a touch screen (desktop testing)")
      .Field("deadZone", &TouchControls::deadZone, "0..1 of the stick's touch radius")
      .Field("stickBaseRadius", &TouchControls::stickBaseRadius, "reference px: the drawn base; the touch radius is 1.5 times it")
      .Field("stickZoneWidth", &TouchControls::stickZoneWidth, "part of the safe area's width, from its left, where the thumb lands")
      .Field("stickZoneHeight", &TouchControls::stickZoneHeight, "part of the safe area's height, from its bottom (the top stays free for the game's buttons)")
      .Field("buttonSize", &TouchControls::buttonSize, "reference px: the jump button; crouch and lock-on are 0.8 of it")
      .Field("margin", &TouchControls::margin, "reference px between the buttons and from the safe area's edges")
      .Field("referenceResolution", &TouchControls::referenceResolution, "of the controls' canvas");
}

void RegisterTouchControlTypes() {
  TouchControls::Register();
  VirtualStick::Register();
  VirtualButton::Register();
}

}  // namespace sky
