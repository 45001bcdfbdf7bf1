/*
 * Turns control paths and script values into checked events, queues them, and plays them into the
 * devices once per frame. Paths are resolved to device and control pointers at queue time, so a
 * refused call leaves the queue as it was and Update works without any lookups by path. Update
 * moves the queue aside, lets the devices close the previous frame, then alternates between
 * applying one event and evaluating the enabled maps. Maps are held as raw pointers in two lists:
 * attached ones hear of the system's end, enabled ones are evaluated.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/input/InputActionMap.h"

namespace sky {

// The pointers aim at this object's own members. Their order is also the order of MatchBindingPath
// results and of BeginUpdate calls.
InputSystem::InputSystem() : devices_{&keyboard_, &mouse_, &gamepad_, &virtualGamepad_, &touchscreen_} {}

InputSystem::~InputSystem() {
  // Reaches attached maps whether enabled or not. The loop walks attachedMaps_ itself, so
  // OnSystemGone must not call Detach.
  for (InputActionMap* map : attachedMaps_) map->OnSystemGone();
}

InputDevice* InputSystem::FindDevice(std::string_view name) const {
  for (InputDevice* device : devices_) {
    if (device->Name() == name) return device;
  }
  return nullptr;
}

InputControl* InputSystem::FindControl(std::string_view path, std::string* error) const {
  auto fail = [error](std::string why) -> InputControl* {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  // Only the first slash splits the path: "a/b/c" means device "a" and control "b/c".
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return fail("'" + std::string(path) + "' is not device/control (e.g. keyboard/space)");
  const std::string_view deviceName = path.substr(0, slash);
  const std::string_view controlName = path.substr(slash + 1);
  InputDevice* device = FindDevice(deviceName);
  if (device == nullptr) {
    std::string names;
    for (const InputDevice* d : devices_) names += (names.empty() ? "" : ", ") + d->Name();
    return fail("no device '" + std::string(deviceName) + "' (devices: " + names + ")");
  }
  InputControl* control = device->FindControl(controlName);
  if (control == nullptr) return fail("'" + std::string(deviceName) + "' has no control '" + std::string(controlName) + "'");
  return control;
}

// Devices are matched with IsA rather than by name, so one path can give several controls. A
// missing slash, an unknown layout or an unknown control gives an empty list, not an error.
std::vector<InputControl*> InputSystem::MatchBindingPath(std::string_view path) const {
  std::vector<InputControl*> controls;
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return controls;
  const std::string_view layout = path.substr(0, slash);
  const std::string_view controlName = path.substr(slash + 1);
  for (InputDevice* device : devices_) {
    if (!device->IsA(layout)) continue;
    if (InputControl* control = device->FindControl(controlName)) controls.push_back(control);
  }
  return controls;
}

InputControl* InputSystem::SettableControl(std::string_view path, glm::vec2 value, bool isVector, InputStatus& status) const {
  auto fail = [&status](std::string why) -> InputControl* {
    status = InputStatus::Fail(std::move(why));
    return nullptr;
  };
  std::string error;
  InputControl* control = FindControl(path, &error);
  if (control == nullptr) return fail(error);
  // The remaining checks run on the source control, while messages still quote the path the caller
  // gave. front() needs a MaxOf control to list at least one source.
  if (control->Layout().derived == DerivedRule::MaxOf) {
    // An either-side key (`shift`) set from a script stands for its left key.
    control = control->Device().FindControl(control->Layout().sources.front());
  }
  if (!control->Settable()) {
    return fail("'" + std::string(path) + "' is read-only: " +
                (control->Layout().derived == DerivedRule::DeviceFed ? std::string("it follows the touches; queue a touch instead")
                                                                     : "it follows its sources; set one of them instead"));
  }
  // Must come before the button range check: NaN compares false with both limits and would pass
  // it.
  if (!std::isfinite(value.x) || !std::isfinite(value.y)) return fail("'" + std::string(path) + "': the value is not a finite number");
  const bool controlIsVector = control->Type() == ControlType::Vector2;
  if (controlIsVector != isVector) {
    return fail("'" + std::string(path) + "' is a " + ToString(control->Type()) + " control and takes " +
                (controlIsVector ? "a vector [x, y]" : "a number or true/false"));
  }
  // Both ends are accepted, so 0 and 1 pass and 1.01 is refused. Axis and vector values have no
  // range limit here.
  if (control->Type() == ControlType::Button && (value.x < 0.0f || value.x > 1.0f)) {
    return fail("'" + std::string(path) + "' is a button and takes 0..1, not " + std::to_string(value.x));
  }
  status = {};
  return control;
}

InputStatus InputSystem::QueueOnControl(std::string_view path, glm::vec2 value, bool isVector) {
  InputStatus status;
  InputControl* control = SettableControl(path, value, isVector, status);
  if (control == nullptr) return status;
  QueuedEvent event;
  event.kind = QueuedEvent::Kind::Control;
  event.device = &control->Device();
  event.control = control;
  event.value = value;
  queue_.push_back(event);
  return {};
}

InputStatus InputSystem::QueueButton(std::string_view path, bool down) {
  return QueueOnControl(path, {down ? 1.0f : 0.0f, 0.0f}, false);
}

InputStatus InputSystem::QueueValue(std::string_view path, float value) { return QueueOnControl(path, {value, 0.0f}, false); }

InputStatus InputSystem::QueueVector2(std::string_view path, glm::vec2 value) { return QueueOnControl(path, value, true); }

namespace {
/// A number that fits a 32-bit float: 1e39 would reach the game as infinity.
bool IsFloat(const nlohmann::json& j) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}
}  // namespace

// True becomes (1, 0) and 0.5 becomes (0.5, 0), both as non-vectors; [0.5, -1] becomes a vector.
// On any other shape, such as null, text or three numbers, both outputs stay untouched.
bool InputSystem::FromJson(const nlohmann::json& json, glm::vec2& value, bool& isVector) {
  if (json.is_boolean()) {
    value = {json.get<bool>() ? 1.0f : 0.0f, 0.0f};
    isVector = false;
    return true;
  }
  if (IsFloat(json)) {
    value = {json.get<float>(), 0.0f};
    isVector = false;
    return true;
  }
  if (json.is_array() && json.size() == 2 && IsFloat(json[0]) && IsFloat(json[1])) {
    value = {json[0].get<float>(), json[1].get<float>()};
    isVector = true;
    return true;
  }
  return false;
}

InputStatus InputSystem::QueueJson(std::string_view path, const nlohmann::json& value) {
  const InputStatus status = CheckJson(path, value);
  if (!status.Ok()) return status;
  glm::vec2 v;
  bool isVector = false;
  // The result can be ignored because CheckJson has already parsed this same value.
  FromJson(value, v, isVector);
  return QueueOnControl(path, v, isVector);
}

InputStatus InputSystem::CheckJson(std::string_view path, const nlohmann::json& value) const {
  glm::vec2 v;
  bool isVector = false;
  if (!FromJson(value, v, isVector)) {
    return InputStatus::Fail("'" + std::string(path) + "': a value is true/false, a number or [x, y], not " + value.dump());
  }
  InputStatus status;
  // Called for its status alone; the control it returns is not needed.
  SettableControl(path, v, isVector, status);
  return status;
}

InputStatus InputSystem::QueueTouch(int touchId, TouchPhase phase, glm::vec2 position) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return InputStatus::Fail("touch position is not a finite number");
  QueuedEvent event;
  event.kind = QueuedEvent::Kind::Touch;
  // The control stays null, so Update leaves this event out of its queued controls, yet the device
  // pointer still tells the touchscreen that finger events are coming.
  event.device = &touchscreen_;
  event.touchId = touchId;
  event.phase = phase;
  event.value = position;
  queue_.push_back(event);
  return {};
}

InputStatus InputSystem::QueueDeviceReset(std::string_view device) {
  InputDevice* found = FindDevice(device);
  if (found == nullptr) return InputStatus::Fail("no device '" + std::string(device) + "'");
  QueuedEvent event;
  // Queued rather than done at once, so that events queued earlier still reach the actions before
  // the reset.
  event.kind = QueuedEvent::Kind::Reset;
  event.device = found;
  queue_.push_back(event);
  return {};
}

InputStatus InputSystem::QueueDevicePresent(std::string_view device, bool present) {
  InputDevice* found = FindDevice(device);
  if (found == nullptr) return InputStatus::Fail("no device '" + std::string(device) + "'");
  QueuedEvent event;
  event.kind = QueuedEvent::Kind::Presence;
  event.device = found;
  event.present = present;
  queue_.push_back(event);
  return {};
}

void InputSystem::Apply(const QueuedEvent& event) {
  switch (event.kind) {
    case QueuedEvent::Kind::Control: event.device->Apply(*event.control, event.value); break;
    case QueuedEvent::Kind::Touch: touchscreen_.ApplyTouch(event.touchId, event.phase, event.value); break;
    case QueuedEvent::Kind::Reset: event.device->Reset(); break;
    case QueuedEvent::Kind::Presence: event.device->SetPresent(event.present); break;
  }
}

void InputSystem::Update() {
  // A nested call leaves the queue alone; otherwise it would apply later events in the middle of
  // an evaluation.
  if (updating_) return;
  updating_ = true;
  // Only what was queued before this update; a callback's own events wait for the next one.
  const std::vector<QueuedEvent> events = std::move(queue_);
  // Callbacks may append to queue_ while `events` is being walked, so the two must stay separate
  // vectors.
  queue_.clear();
  // End of the previous frame first, so per-frame values (mouse delta) last one frame unless
  // this frame sets them again.
  std::vector<const InputControl*> queued;
  for (const auto& event : events) {
    if (event.control != nullptr) queued.push_back(event.control);
  }
  for (InputDevice* device : devices_) {
    // An event of any kind counts here, including a reset or a presence change.
    const bool deviceQueued = std::any_of(events.begin(), events.end(), [device](const QueuedEvent& e) { return e.device == device; });
    device->BeginUpdate(queued, deviceQueued);
  }
  // Runs even when nothing was queued. A press and a release in one frame therefore give three
  // evaluations: this one and one after each event.
  EvaluateActions();
  for (const auto& event : events) {
    Apply(event);
    EvaluateActions();
  }
  updating_ = false;
}

bool InputSystem::IsEnabled(const InputActionMap* map) const {
  return std::find(enabledMaps_.begin(), enabledMaps_.end(), map) != enabledMaps_.end();
}

void InputSystem::EvaluateActions() {
  // Works on a copy because callbacks may enable or disable maps. A map enabled during the pass
  // waits for the next pass; one disabled before its turn is skipped by the check below.
  const std::vector<InputActionMap*> maps = enabledMaps_;
  for (InputActionMap* map : maps) {
    if (IsEnabled(map)) map->Evaluate();
  }
}

void InputSystem::Attach(InputActionMap* map) { attachedMaps_.push_back(map); }

void InputSystem::Detach(InputActionMap* map) { std::erase(attachedMaps_, map); }

void InputSystem::OnMapEnabled(InputActionMap* map) {
  // A second entry would evaluate the map twice per pass. Disabling and enabling again moves it to
  // the end of the order.
  if (!IsEnabled(map)) enabledMaps_.push_back(map);
}

void InputSystem::OnMapDisabled(InputActionMap* map) { std::erase(enabledMaps_, map); }

}  // namespace sky
