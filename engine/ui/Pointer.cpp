/*
 * Turns queued presses and releases into handler calls on scene objects. BeginFrame drains the
 * queue into Dispatch, which hit-tests a press, records its target under the pointer id and
 * bubbles the event up the parents. A release goes to the recorded target wherever the pointer is
 * by then, and makes a click only when it ends over that target or a descendant. Text focus
 * follows presses, and a queued submit runs after the frame's pointer events.
 */
#include "engine/ui/Pointer.h"

#include <algorithm>

#include "engine/platform/Platform.h"
#include "engine/ui/CanvasOrder.h"
#include "engine/ui/Widgets.h"

namespace sky {

namespace {

// An object without an active component of these kinds lets the pointer through to whatever lies
// beneath it.
bool TakesPointers(const SceneObject& o) {
  for (const auto& c : o.components()) {
    if (!c->isActiveAndEnabled()) continue;
    Component* p = c.get();
    if (dynamic_cast<Image*>(p) || dynamic_cast<Button*>(p) || dynamic_cast<InputField*>(p) ||
        dynamic_cast<IPointerDownHandler*>(p) || dynamic_cast<IPointerUpHandler*>(p) ||
        dynamic_cast<IPointerClickHandler*>(p))
      return true;
  }
  return false;
}

// r is x, y, width, height; points exactly on an edge count as inside.
bool Inside(vec4 r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w; }

// Depth first in draw order (children after their parent, later siblings on top); the last hit
// found is the topmost.
void Walk(SceneObject& o, vec4 parentRect, vec2 p, SceneObject*& hit) {
  // An inactive object takes its whole subtree out of the test. Children are tested even where
  // they stick out of their parent, since a miss on the parent does not stop the walk.
  if (!o.activeInHierarchy()) return;
  vec4 rect = parentRect;
  if (auto* rt = o.GetComponent<RectTransform>()) {
    rect = rt->Resolve(parentRect);
    if (Inside(rect, p) && TakesPointers(o)) hit = &o;
  }
  for (Transform* child : o.transform().children()) Walk(child->object(), rect, p, hit);
}

// Stops at the first object with an active Handler, after calling each active one on that object.
// False means that nothing up to the root took the event.
template <class Handler, class Call>
bool Bubble(SceneObject* from, Call call) {
  for (SceneObject* o = from; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    bool handled = false;
    for (const auto& c : o->components())
      if (c->isActiveAndEnabled())
        if (auto* h = dynamic_cast<Handler*>(c.get())) {
          call(*h);
          handled = true;
        }
    if (handled) return true;
  }
  return false;
}

}  // namespace

SceneObject* UiPointerSystem::HitTest(vec2 p) const {
  const std::vector<Canvas*> canvases = CanvasesInDrawOrder(scene_);
  // Topmost canvas first; one without a hit passes the pointer on to the canvas below.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas* canvas = *it;
    const vec2 screen = Screen::size();
    const vec2 ref = p / canvas->ScaleFor(screen);
    const vec4 root = canvas->RootRectFor(screen);
    SceneObject* hit = nullptr;
    for (Transform* child : canvas->object().transform().children()) Walk(child->object(), root, ref, hit);
    if (hit) return hit;
  }
  return nullptr;
}

bool UiPointerSystem::IsPressed(const SceneObject& widget) const {
  for (const Press& press : presses_)
    if (press.target.get() == &widget) return true;
  return false;
}

void UiPointerSystem::Dispatch(int id, PointerAction action, vec2 pos) {
  if (action == PointerAction::Down) {
    SceneObject* target = HitTest(pos);
    // A second Down with the same id replaces the earlier press, so an id has at most one entry.
    std::erase_if(presses_, [id](const Press& p) { return p.id == id; });
    presses_.push_back({id, target, pos});
    Focus(target ? target->GetComponent<InputField>() : nullptr);
    if (!target) return;
    PointerEventData e{id, pos, pos};
    Bubble<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    return;
  }
  auto it = std::find_if(presses_.begin(), presses_.end(), [id](const Press& p) { return p.id == id; });
  if (it == presses_.end()) return;
  // Copied and erased before the handlers run, so IsPressed no longer counts this press while they
  // do.
  const Press press = *it;
  presses_.erase(it);
  SceneObject* pressed = press.target.get();
  if (!pressed) return;
  PointerEventData e{id, pos, press.at};
  Bubble<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  // A click needs the release over the pressed widget (or inside it).
  SceneObject* over = HitTest(pos);
  bool same = false;
  for (SceneObject* o = over; o && !same; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr)
    same = o == pressed;
  if (!same) return;
  // Button is the fallback: only when no click handler took the event does the nearest Button at
  // or above the pressed object get Click.
  if (!Bubble<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(e); })) {
    for (SceneObject* o = pressed; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr)
      if (auto* b = o->GetComponent<Button>()) {
        b->Click();
        break;
      }
  }
}

void UiPointerSystem::BeginFrame() {
  // Moved out first, so events that a handler queues wait for the next frame instead of growing
  // the list being walked.
  auto queued = std::move(queued_);
  queued_.clear();
  for (const auto& q : queued) Dispatch(q.id, q.action, q.pos);
  if (InputField* field = submitting_.get()) {
    // Both references are cleared before Submit runs, so a focus or a new submit requested from
    // inside it is kept.
    submitting_ = nullptr;
    if (focused_.get() == field) Focus(nullptr);
    field->Submit();
  }
}

void UiPointerSystem::Focus(InputField* field) { focused_ = field; }

void UiPointerSystem::QueueSubmit() { submitting_ = focused(); }

InputField* UiPointerSystem::focused() const {
  InputField* field = focused_.get();
  // A disabled field does not count as focused, but the reference stays, so it has the focus again
  // if it is re-enabled before another press.
  return field && field->isActiveAndEnabled() ? field : nullptr;
}

UiPointerSystem& UiPointerSystem::Of(Scene& scene) {
  if (auto* s = scene.GetService<UiPointerSystem>()) return *s;
  return *scene.AddSystem(std::make_unique<UiPointerSystem>(scene));
}

}  // namespace sky
