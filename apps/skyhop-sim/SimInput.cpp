// The script's device events: keys, mouse and gamepad controls go to the scene's input devices
// (and from there through the action map to the input adapter in the next frame's input step);
// pointers go to the touch screen or the mouse, and their down / up to the widget under them
// through the user-interface pointer system, as a platform back end delivers them.
//
// The device's own state changes (the screen's size, a touch screen, the network) act at once,
// before the frame's input step, as a platform sets them between its frames.
//
// Pointer ids: 0 and up are fingers (touch ids); -1, -2 and -3 are the left, right and middle
// mouse buttons. Positions are screen pixels, y up from the bottom.
#include <memory>
#include <optional>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Pointer.h"
#include "sdk/ads/NetworkReachability.h"

namespace sim {

namespace {

constexpr int kLeftMouse = -1;
constexpr int kRightMouse = -2;
constexpr int kMiddleMouse = -3;
constexpr const char* kNoNetworkState = "online: the run has no network state to change";

/// Where the script last put the mouse, so that a pointer move gives the mouse its delta.
struct MouseTrack {
  bool known = false;
  sky::vec2 position{0.0f};
};

MouseTrack& MouseTrackOf(sky::Scene& scene) {
  if (auto* track = scene.GetService<MouseTrack>()) return *track;
  return *scene.AddService(std::make_unique<MouseTrack>());
}

const char* MouseButtonControl(int id) {
  switch (id) {
    case kLeftMouse: return "mouse/leftButton";
    case kRightMouse: return "mouse/rightButton";
    case kMiddleMouse: return "mouse/middleButton";
    default: return nullptr;
  }
}

bool Accept(const sky::InputStatus& status, std::string& error) {
  if (status.Ok()) return true;
  error = status.error;
  return false;
}

bool ApplyPointer(sky::Scene& scene, const ScriptEvent& event, std::string& error) {
  sky::InputSystem& input = sky::InputSceneSystem::Of(scene);
  MouseTrack& mouse = MouseTrackOf(scene);
  const int id = event.value["id"].get<int>();
  const std::string phaseName = event.value["phase"].get<std::string>();
  const sky::vec2 pos(event.value["pos"][0].get<float>(), event.value["pos"][1].get<float>());
  const std::optional<sky::TouchPhase> phase = sky::ParseTouchPhase(phaseName);
  if (!phase) {
    error = "pointer: unknown phase \"" + phaseName + "\"";
    return false;
  }
  const bool down = *phase == sky::TouchPhase::Began;
  const bool up = *phase == sky::TouchPhase::Ended || *phase == sky::TouchPhase::Canceled;

  // The device first, so that the frame's touch list or mouse holds the pointer.
  if (id >= 0) {
    if (!Accept(input.QueueTouch(id, *phase, pos), error)) return false;
  } else {
    const char* button = MouseButtonControl(id);
    if (!button) {
      error = "pointer: id " + std::to_string(id) + " is neither a touch (0 or more) nor a mouse button (-1, -2, -3)";
      return false;
    }
    const sky::vec2 from = mouse.known ? mouse.position : input.GetMouse().Position();
    if (!Accept(input.QueueVector2("mouse/position", pos), error)) return false;
    if (!Accept(input.QueueVector2("mouse/delta", pos - from), error)) return false;
    mouse.known = true;
    mouse.position = pos;
    if ((down || up) && !Accept(input.QueueButton(button, down), error)) return false;
  }

  // Then the user-interface events, delivered in the frame's input step after the devices.
  if (down) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Down, pos);
  if (up) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Up, pos);
  return true;
}

/// The device path a key / mouse / gamepad event writes, or "" for other events.
std::string ControlPath(const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Kind::Key: return "keyboard/" + event.target;
    case ScriptEvent::Kind::Mouse: return "mouse/" + event.target;
    case ScriptEvent::Kind::Gamepad: return "gamepad/" + event.target;
    default: return "";
  }
}

}  // namespace

bool CheckDeviceEvent(sky::Scene& scene, const ScriptEvent& event, std::string& error) {
  if (event.kind == ScriptEvent::Kind::Online && !scene.GetService<sky::sdk::NetworkReachability>()) {
    error = kNoNetworkState;
    return false;
  }
  if (event.kind == ScriptEvent::Kind::Pointer) {
    const int id = event.value["id"].get<int>();
    if (id < 0 && !MouseButtonControl(id)) {
      error = "pointer: id " + std::to_string(id) + " is neither a touch (0 or more) nor a mouse button (-1, -2, -3)";
      return false;
    }
    return true;
  }
  const std::string path = ControlPath(event);
  if (path.empty()) return true;
  return Accept(sky::InputSceneSystem::Of(scene).CheckJson(path, event.value), error);
}

bool ApplyDeviceEvent(sky::Scene& scene, const ScriptEvent& event, std::string& error) {
  sky::InputSystem& input = sky::InputSceneSystem::Of(scene);
  switch (event.kind) {
    case ScriptEvent::Kind::Key:
      return Accept(input.QueueButton("keyboard/" + event.target, event.value.get<bool>()), error);
    case ScriptEvent::Kind::Mouse: return Accept(input.QueueJson("mouse/" + event.target, event.value), error);
    case ScriptEvent::Kind::Gamepad: return Accept(input.QueueJson("gamepad/" + event.target, event.value), error);
    case ScriptEvent::Kind::Pointer: return ApplyPointer(scene, event, error);
    case ScriptEvent::Kind::Screen:
      sky::Screen::SetSize(sky::vec2(event.value[0].get<int>(), event.value[1].get<int>()));
      return true;
    case ScriptEvent::Kind::Touch: sky::Device::SetTouchScreen(event.value.get<bool>()); return true;
    case ScriptEvent::Kind::Online: {
      using Status = sky::sdk::NetworkReachability::Status;
      auto* reachability = scene.GetService<sky::sdk::NetworkReachability>();
      if (!reachability) {
        error = kNoNetworkState;
        return false;
      }
      reachability->Set(event.value.get<bool>() ? Status::ReachableViaLocalAreaNetwork : Status::NotReachable);
      return true;
    }
    default: error = "not a device event"; return false;
  }
}

}  // namespace sim
