#pragma once
// Owns the devices and runs the input step of a frame.
//
// Input reaches devices only as queued events, so that every action sees every change in the
// order it happened (a key pressed and released within one frame still gives its callbacks):
//
//   platform back end / simulator script      QueueButton("keyboard/space", true)
//                                              QueueVector2("gamepad/leftStick", {0, 1})
//                                              QueueTouch(0, TouchPhase::Began, {100, 200})
//   frame loop, input step (once per frame)    Update()
//
// Update() first ends the previous frame (mouse `delta` and `scroll` back to zero unless this
// update sets them again, touches that ended are removed, began/moved touches become
// stationary), lets the actions react to that, then applies the queued events one by one,
// letting the actions react after each. Action callbacks run inside Update(). Events queued
// from inside a callback wait for the next Update(). Several mouse `delta` events in one frame
// replace each other; a back end sums a frame's motion into one.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include "engine/input/Gamepad.h"
#include "engine/input/InputSettings.h"
#include "engine/input/InputStatus.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/input/Touchscreen.h"
#include "engine/input/VirtualGamepad.h"

namespace sky {

class InputActionMap;

class InputSystem {
 public:
  InputSystem();
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  InputSettings settings;

  Keyboard& GetKeyboard() { return keyboard_; }
  Mouse& GetMouse() { return mouse_; }
  Gamepad& GetGamepad() { return gamepad_; }
  VirtualGamepad& GetVirtualGamepad() { return virtualGamepad_; }
  Touchscreen& GetTouchscreen() { return touchscreen_; }
  const Touchscreen& GetTouchscreen() const { return touchscreen_; }
  const Mouse& GetMouse() const { return mouse_; }

  /// keyboard, mouse, gamepad, virtualGamepad, touchscreen.
  const std::vector<InputDevice*>& Devices() const { return devices_; }
  InputDevice* FindDevice(std::string_view name) const;
  /// The control at `device/control` (device by its own name), or null with `error` set.
  InputControl* FindControl(std::string_view path, std::string* error = nullptr) const;
  /// Every control that a binding path `layout/control` reads: `gamepad/leftStick` reads the
  /// gamepad and the virtual gamepad.
  std::vector<InputControl*> MatchBindingPath(std::string_view path) const;

  // Queued input, applied in order by the next Update(). Each refuses an unknown path, a
  // read-only control or a value of the wrong kind, and then queues nothing.
  /// A Button or Axis control: true = 1, false = 0.
  InputStatus QueueButton(std::string_view path, bool down);
  /// A Button (0..1) or Axis control.
  InputStatus QueueValue(std::string_view path, float value);
  /// A Vector2 control.
  InputStatus QueueVector2(std::string_view path, glm::vec2 value);
  /// A value as a script gives it: true/false, a number, or [x, y].
  InputStatus QueueJson(std::string_view path, const nlohmann::json& value);
  /// What QueueJson would say, without queuing anything (to check a whole script up front).
  InputStatus CheckJson(std::string_view path, const nlohmann::json& value) const;
  /// A finger on the touch screen (screen pixels).
  InputStatus QueueTouch(int touchId, TouchPhase phase, glm::vec2 position);
  /// Every control of the device back to rest (focus lost, gamepad unplugged).
  InputStatus QueueDeviceReset(std::string_view device);
  /// Whether a device is there, for control schemes; a device that goes away is reset.
  InputStatus QueueDevicePresent(std::string_view device, bool present);

  /// The input step of a frame; see the top of this file. A call from inside an action callback
  /// does nothing.
  void Update();

  bool IsEnabled(const InputActionMap* map) const;

 private:
  friend class InputActionMap;
  void Attach(InputActionMap* map);
  void Detach(InputActionMap* map);
  void OnMapEnabled(InputActionMap* map);
  void OnMapDisabled(InputActionMap* map);
  void EvaluateActions();

  struct QueuedEvent {
    enum class Kind { Control, Touch, Reset, Presence };
    Kind kind = Kind::Control;
    InputDevice* device = nullptr;
    InputControl* control = nullptr;
    glm::vec2 value{0.0f, 0.0f};
    int touchId = 0;
    TouchPhase phase = TouchPhase::Began;
    bool present = true;
  };
  InputStatus QueueOnControl(std::string_view path, glm::vec2 value, bool isVector);
  /// The control a value may be written to, or null with `status` saying why not.
  InputControl* SettableControl(std::string_view path, glm::vec2 value, bool isVector, InputStatus& status) const;
  /// A script value as (value, isVector), or false if it is none of the accepted shapes.
  static bool FromJson(const nlohmann::json& json, glm::vec2& value, bool& isVector);
  void Apply(const QueuedEvent& event);

  Keyboard keyboard_;
  Mouse mouse_;
  Gamepad gamepad_;
  VirtualGamepad virtualGamepad_;
  Touchscreen touchscreen_;
  std::vector<InputDevice*> devices_;
  std::vector<QueuedEvent> queue_;
  std::vector<InputActionMap*> attachedMaps_;
  std::vector<InputActionMap*> enabledMaps_;  ///< in the order they were enabled
  bool updating_ = false;
};

}  // namespace sky
