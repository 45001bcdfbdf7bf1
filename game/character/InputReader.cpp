/*
 * Creates the input wrapper on the first enable and receives the callbacks of its Player map. Move
 * and Look store their vectors for polling, while Move and the button actions raise events; the
 * locomotion controller reads _moveComposite and subscribes its handlers to these events.
 * Disabling the component only switches the map off: the wrapper, its callback link and the event
 * subscriptions stay for the next enable.
 */
#include "game/character/InputReader.h"

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/Registry.h"

namespace game {

InputReader::InputReader() = default;

InputReader::~InputReader() {
  // The map stops calling this receiver before the receiver goes away.
  if (_controls) _controls->Player().SetCallbacks(nullptr);
}

void InputReader::OnEnable() {
  // Runs once per component, so enabling again neither builds a second wrapper nor sets the
  // callbacks anew.
  if (!_controls) {
    _controls = std::make_unique<sky::Controls>(sky::InputSceneSystem::Of(scene()));
    _controls->Player().SetCallbacks(this);
  }
  _controls->Player().Enable();
}

void InputReader::OnDisable() {
  // The wrapper is still absent if the component was never enabled.
  if (_controls) _controls->Player().Disable();
}

void InputReader::OnMove(const sky::InputCallbackContext& context) {
  _moveComposite = context.ReadValue<sky::vec2>();
  const float length = sky::math::Length(_moveComposite);
  _movementInputDetected = length > 0.0f;
  // A zero vector stops here in any phase, so it raises neither sprint event; it has still cleared
  // _movementInputDetected, which makes the locomotion controller reset the input duration.
  if (length <= 0.0f) return;
  if (context.Performed()) onSprintActivated.Raise();
  if (context.Canceled()) onSprintDeactivated.Raise();
}

// There is no phase test, so whichever callback came last decides the value.
void InputReader::OnLook(const sky::InputCallbackContext& context) { _mouseDelta = context.ReadValue<sky::vec2>(); }

void InputReader::OnJump(const sky::InputCallbackContext& context) {
  if (context.Performed()) onJumpPerformed.Raise();
}

// A toggle carries no on or off state: one event goes out per performed press, and the subscriber
// flips its own flag.
void InputReader::OnToggleWalk(const sky::InputCallbackContext& context) {
  if (context.Performed()) onWalkToggled.Raise();
}

// Sprint, crouch and aim are held actions: Started switches them on and Canceled switches them
// off, and Performed is ignored so that a hold does not raise the activation twice.
void InputReader::OnSprint(const sky::InputCallbackContext& context) {
  if (context.Started()) onSprintActivated.Raise();
  if (context.Canceled()) onSprintDeactivated.Raise();
}

void InputReader::OnCrouch(const sky::InputCallbackContext& context) {
  if (context.Started()) onCrouchActivated.Raise();
  if (context.Canceled()) onCrouchDeactivated.Raise();
}

void InputReader::OnAim(const sky::InputCallbackContext& context) {
  if (context.Started()) onAimActivated.Raise();
  if (context.Canceled()) onAimDeactivated.Raise();
}

void InputReader::OnLockOn(const sky::InputCallbackContext& context) {
  if (!context.Performed()) return;
  // The toggle goes out before the sprint ends because the locomotion controller's
  // DeactivateSprint reads _isLockedOn to decide whether strafing resumes.
  onLockOnToggled.Raise();
  onSprintDeactivated.Raise();
}

void InputReader::Register() {
  sky::Registry::Instance()
      .Type<InputReader>("InputReader")
      .State("_mouseDelta", &InputReader::_mouseDelta)
      .State("_moveComposite", &InputReader::_moveComposite)
      .State("_movementInputDuration", &InputReader::_movementInputDuration)
      .State("_movementInputDetected", &InputReader::_movementInputDetected)
      // The wrapper once made: its "Player" map and whether it is enabled.
      .Watch("_controls",
             [](const InputReader& r) {
               // Null before the first enable, so an absent wrapper can be told from a disabled
               // map, which shows enabled as false.
               return r._controls ? sky::json{{"Player", {{"enabled", r._controls->Player().Enabled()}}}} : sky::json();
             },
             "the input wrapper once made: its \"Player\" map and whether it is enabled")
      // An event as the number of subscriptions it would call.
      .Watch("onAimActivated", [](const InputReader& r) { return sky::json(r.onAimActivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onAimDeactivated", [](const InputReader& r) { return sky::json(r.onAimDeactivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onCrouchActivated", [](const InputReader& r) { return sky::json(r.onCrouchActivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onCrouchDeactivated", [](const InputReader& r) { return sky::json(r.onCrouchDeactivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onJumpPerformed", [](const InputReader& r) { return sky::json(r.onJumpPerformed.SubscriberCount()); }, "subscribers of the event")
      .Watch("onLockOnToggled", [](const InputReader& r) { return sky::json(r.onLockOnToggled.SubscriberCount()); }, "subscribers of the event")
      .Watch("onSprintActivated", [](const InputReader& r) { return sky::json(r.onSprintActivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onSprintDeactivated", [](const InputReader& r) { return sky::json(r.onSprintDeactivated.SubscriberCount()); }, "subscribers of the event")
      .Watch("onWalkToggled", [](const InputReader& r) { return sky::json(r.onWalkToggled.SubscriberCount()); }, "subscribers of the event");
}

}  // namespace game
