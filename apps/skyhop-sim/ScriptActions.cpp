/*
 * Carries out a script's clicks, calls, sets and submits on a live scene. Queued events wait in a
 * list until the scene calls BeginFrame, which takes the whole list and hands it to Apply in
 * order, up to the first failure. Check resolves the same kinds of target without acting on them,
 * so a bad target can be reported before its frame. The failure text of one frame stays readable
 * until the next BeginFrame clears it.
 */
#include "apps/skyhop-sim/ScriptActions.h"

#include <memory>

#include "engine/scene/ClickBinding.h"
#include "engine/scene/ObjectPath.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"

namespace sim {

namespace {
// The target must be "#" followed by at least one character: "#play" looks up the id "play", while
// "play" or "#" alone gives null, as does an object that has no button.
sky::Button* ButtonOf(sky::Scene& scene, const std::string& target) {
  const std::string id = target.size() > 1 && target[0] == '#' ? target.substr(1) : "";
  sky::SceneObject* o = id.empty() ? nullptr : scene.FindById(id);
  return o ? o->GetComponent<sky::Button>() : nullptr;
}

sky::InputField* FieldOf(sky::Scene& scene, const std::string& target) {
  const std::string id = target.size() > 1 && target[0] == '#' ? target.substr(1) : "";
  sky::SceneObject* o = id.empty() ? nullptr : scene.FindById(id);
  return o ? o->GetComponent<sky::InputField>() : nullptr;
}
}  // namespace

bool ScriptActions::Check(const ScriptEvent& e, std::string& error) const {
  switch (e.kind) {
    case ScriptEvent::Kind::Click:
      if (ButtonOf(scene_, e.target)) return true;
      error = "click \"" + e.target + "\": no button with that id";
      return false;
    case ScriptEvent::Kind::Call: {
      sky::ReadContext ctx;
      // Object ids named in the call are looked up in this scene, so an id it lacks can fail here.
      ctx.findObject = [this](const std::string& id) { return scene_.FindById(id); };
      try {
        (void)sky::ParseClickBinding(e.target, ctx);
        return true;
      } catch (const sky::CodecError& codecError) {
        error = "call \"" + e.target + "\": " + codecError.what();
        return false;
      }
    }
    case ScriptEvent::Kind::Set:
      if (sky::CheckPath(scene_, e.target, error)) return true;
      error = "set \"" + e.target + "\": " + error;
      return false;
    case ScriptEvent::Kind::Submit:
      if (FieldOf(scene_, e.target)) return true;
      error = "submit \"" + e.target + "\": no input field with that id";
      return false;
    // Kinds this class does not act on pass here; device events have their own test in
    // CheckDeviceEvent. Apply is stricter and refuses them.
    default: return true;
  }
}

bool ScriptActions::Apply(const ScriptEvent& e, std::string& error) {
  switch (e.kind) {
    case ScriptEvent::Kind::Click: {
      sky::Button* b = ButtonOf(scene_, e.target);
      if (!b) {
        error = "click \"" + e.target + "\": no button with that id";
        return false;
      }
      b->Click();
      return true;
    }
    case ScriptEvent::Kind::Call:
      if (sky::CallOperation(scene_, e.target, error)) return true;
      error = "call \"" + e.target + "\": " + error;
      return false;
    case ScriptEvent::Kind::Set:
      if (sky::WritePath(scene_, e.target, e.value, error)) return true;
      error = "set \"" + e.target + "\": " + error;
      return false;
    case ScriptEvent::Kind::Submit: {
      // Enter in the field, as a player presses it: the field submits in this frame's pointer step.
      sky::InputField* field = FieldOf(scene_, e.target);
      if (!field) {
        error = "submit \"" + e.target + "\": no input field with that id";
        return false;
      }
      sky::UiPointerSystem& pointers = sky::UiPointerSystem::Of(scene_);
      // Focus comes first because QueueSubmit names no field.
      pointers.Focus(field);
      pointers.QueueSubmit();
      return true;
    }
    default: error = "not a click, call, set or submit"; return false;
  }
}

void ScriptActions::BeginFrame() {
  error_.clear();
  // The list is taken out before the loop, so an event queued while one is being applied waits for
  // the next frame and cannot disturb the iteration.
  auto due = std::move(due_);
  due_.clear();
  for (const ScriptEvent& e : due) {
    std::string why;
    if (!Apply(e, why)) {
      error_ = why;
      return;  // the rest of the frame's events are not applied, as if the run had stopped here
    }
  }
}

ScriptActions& ScriptActions::Install(sky::Scene& scene) {
  // The scene takes ownership, so the returned reference must not outlive it.
  return *scene.AddSystem(std::make_unique<ScriptActions>(scene));
}

}  // namespace sim
