// The script's device events: keys, mouse and gamepad controls go to the scene's input devices
// (and from there through the action map to the input adapter in the next frame's input step);
// pointers go to the touch screen or the mouse, and their down / up to the touch field under
// them, as a platform's user-interface event system would deliver them.
//
// Pointer ids: 0 and up are fingers (touch ids); -1, -2 and -3 are the left, right and middle
// mouse buttons. Positions are screen pixels, y up from the bottom.
#include <optional>
#include <unordered_map>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/ui/Widgets.h"
#include "game/character/FixedTouchField.h"

namespace sim {

namespace {

constexpr int kLeftMouse = -1;
constexpr int kRightMouse = -2;
constexpr int kMiddleMouse = -3;

/// Which touch field each pointer went down on, so that its up reaches the same field wherever
/// it is released; and where the script last put the mouse.
struct PointerRouting {
  std::unordered_map<int, sky::Ref<game::FixedTouchField>> pressedOn;
  bool mouseKnown = false;
  sky::vec2 mousePosition{0.0f};
};

PointerRouting& RoutingOf(sky::Scene& scene) {
  if (auto* routing = scene.GetService<PointerRouting>()) return *routing;
  return *scene.AddService(std::make_unique<PointerRouting>());
}

/// The screen rect of a widget: its rect transforms resolved from the canvas above it, the
/// canvas covering its reference resolution (the simulator's screen). No rect transform: the
/// whole screen.
bool ScreenRect(sky::SceneObject& o, sky::vec4& rect, int& sortOrder) {
  std::vector<sky::RectTransform*> chain;
  sky::Transform* t = &o.transform();
  for (; t; t = t->parent()) {
    sky::SceneObject& node = t->object();
    if (auto* canvas = node.GetComponent<sky::Canvas>()) {
      rect = {0.0f, 0.0f, canvas->referenceResolution.x, canvas->referenceResolution.y};
      sortOrder = canvas->sortOrder;
      break;
    }
    if (auto* r = node.GetComponent<sky::RectTransform>()) chain.push_back(r);
  }
  if (!t) return false;  // not on a canvas: not a screen element
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) rect = (*it)->Resolve(rect);
  return true;
}

/// The topmost live touch field under the position: the highest canvas sort order, and among
/// equals the one created last (drawn last).
game::FixedTouchField* FieldAt(sky::Scene& scene, sky::vec2 p) {
  game::FixedTouchField* best = nullptr;
  int bestOrder = 0;
  for (game::FixedTouchField* field : scene.FindComponents<game::FixedTouchField>()) {
    if (!field->isActiveAndEnabled()) continue;
    sky::vec4 r;
    int order = 0;
    if (!ScreenRect(field->object(), r, order)) continue;
    if (p.x < r.x || p.x > r.x + r.z || p.y < r.y || p.y > r.y + r.w) continue;
    if (!best || order >= bestOrder) {
      best = field;
      bestOrder = order;
    }
  }
  return best;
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
  PointerRouting& routing = RoutingOf(scene);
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
    const sky::vec2 from = routing.mouseKnown ? routing.mousePosition : input.GetMouse().Position();
    if (!Accept(input.QueueVector2("mouse/position", pos), error)) return false;
    if (!Accept(input.QueueVector2("mouse/delta", pos - from), error)) return false;
    routing.mouseKnown = true;
    routing.mousePosition = pos;
    if ((down || up) && !Accept(input.QueueButton(button, down), error)) return false;
  }

  // Then the user-interface events.
  if (down) {
    if (game::FixedTouchField* field = FieldAt(scene, pos)) {
      routing.pressedOn[id] = field;
      field->OnPointerDown(id, pos);
    }
  } else if (up) {
    auto it = routing.pressedOn.find(id);
    if (it != routing.pressedOn.end()) {
      if (game::FixedTouchField* field = it->second.get()) field->OnPointerUp(id);
      routing.pressedOn.erase(it);
    }
  }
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
    default: error = "not a device event"; return false;
  }
}

}  // namespace sim
