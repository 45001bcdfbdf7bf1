/*
 * Carries components from registration through Awake, OnEnable, Start and the frame callbacks to
 * OnDisable and OnDestroy, and resumes the routines they start. Register files a component in the
 * lists that Step walks, and Wake makes it live and queues its Start. Removal has two phases:
 * Destroy marks a subtree and queues its top, and FlushDestroys later runs the callbacks and frees
 * the memory. List entries of destroyed components become null until compaction, and stopped
 * routines are only flagged until a sweep, so that indices hold while a loop runs.
 */
#include "engine/core/Scene.h"

#include <algorithm>

namespace sky {

Scene::Scene() = default;

Scene::~Scene() {
  // Slots hold bare coroutine handles, so the frames must be destroyed by hand, and first, while
  // the components their locals may point to still exist.
  for (auto& slot : routines_)
    if (slot.handle) slot.handle.destroy();
  routines_.clear();
  // Children are owned through objects_ too; delete in one go without callbacks.
  components_.clear();
  objects_.clear();
  systems_.clear();
  owned_.clear();
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject* o = objects_.back().get();
  if (parent) o->transform().SetParent(parent, false);
  if (batching_) batchObjects_.push_back(o);
  return o;
}

void Scene::Register(Component& c) {
  c.order_ = nextOrder_++;
  components_.push_back(&c);
  if (c.frameCallbacks_ & kFixedUpdateCallback) fixedUpdaters_.push_back(&c);
  if (c.frameCallbacks_ & kUpdateCallback) updaters_.push_back(&c);
  if (c.frameCallbacks_ & kLateUpdateCallback) lateUpdaters_.push_back(&c);
  if (batching_)
    batch_.push_back(&c);
  else
    Wake(c);
}

// Delivers Awake (once) and OnEnable when the component can be live.
void Scene::Wake(Component& c) {
  SceneObject& o = *c.object_;
  // Activation or reparenting can lead here while the batch is still open; its components stay
  // asleep until CommitBatch.
  if (batching_ && std::find(batch_.begin(), batch_.end(), &c) != batch_.end()) return;
  if (!o.activeInHierarchy() || o.isDestroying()) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
    // Awake may have hidden or destroyed its own object, in which case OnEnable must not follow.
    if (!o.activeInHierarchy() || o.isDestroying()) return;
  }
  if (c.enabled_ && !c.live_) {
    // Set before the callback, so that a nested Wake from OnEnable does not enable the component
    // twice.
    c.live_ = true;
    c.OnEnable();
    if (!c.started_) pendingStart_.push_back(&c);
  }
}

void Scene::BeginBatch() {
  batching_ = true;
  batch_.clear();
  batchObjects_.clear();
}

void Scene::CommitBatch() {
  batching_ = false;
  // The list is moved out and batching_ is already off, so components that an Awake creates are
  // woken at once by Register and do not disturb this loop.
  auto batch = std::move(batch_);
  batch_.clear();
  batchObjects_.clear();
  for (Component* c : batch) Wake(*c);
}

void Scene::DiscardBatch() {
  batching_ = false;
  std::vector<SceneObject*> doomed = std::move(batchObjects_);
  batch_.clear();
  batchObjects_.clear();
  for (SceneObject* o : doomed) {
    for (auto& c : o->components_) {
      StopRoutinesOf(*c);
      ForEachList([&](std::vector<Component*>& list) {
        auto it = std::find(list.begin(), list.end(), c.get());
        if (it != list.end()) list.erase(it);
      });
    }
  }
  // Detaching and clearing ids comes before the first deletion, so unlinking never touches a
  // doomed object that is already gone.
  for (SceneObject* o : doomed) {
    o->transform_.DetachFromParent();
    for (auto& [id, obj] : ids_)
      if (obj == o) obj = nullptr;
  }
  std::erase_if(ids_, [](const auto& p) { return p.second == nullptr; });
  std::erase_if(objects_, [&](const auto& up) {
    return std::find(doomed.begin(), doomed.end(), up.get()) != doomed.end();
  });
}

void Scene::Destroy(SceneObject* object) {
  // An object already marked is covered by an earlier queue entry. Destroying a child and then its
  // parent queues both, which works because the child is detached before the parent's turn.
  if (!object || object->destroying_) return;
  // The subtree is marked now so nothing in it gets further callbacks this frame.
  std::vector<SceneObject*> stack{object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->destroying_ = true;
    for (Transform* t : o->transform().children()) stack.push_back(&t->object());
  }
  destroyQueue_.push_back(object);
}

void Scene::KeepAcrossLoads(SceneObject* object) {
  if (!object) return;
  // Only a root can be kept; a child is detached first, keeping its world pose.
  object->transform().SetParent(nullptr, true);
  object->keepAcrossLoads_ = true;
}

void Scene::Clear() {
  // Destroy only marks and queues, so objects_ does not change during this loop; the flush
  // afterwards does the deleting.
  for (auto& up : objects_) {
    SceneObject* o = up.get();
    if (!o->transform().parent() && !o->keepAcrossLoads_ && !inBatch(*o)) Destroy(o);
  }
  FlushDestroys();
}

bool Scene::inBatch(const SceneObject& o) const {
  return batching_ && std::find(batchObjects_.begin(), batchObjects_.end(), &o) != batchObjects_.end();
}

SceneObject* Scene::FindById(std::string_view id) const {
  auto it = ids_.find(std::string(id));
  return it == ids_.end() ? nullptr : it->second;
}

void Scene::SetId(SceneObject& object, std::string id) {
  object.id_ = id;
  // A later object given the same id takes over the entry, which is why DestroyNow checks whose
  // entry it is before erasing it.
  ids_[std::move(id)] = &object;
}

SceneObject* Scene::Find(std::string_view name) const {
  // Scans in creation order and passes over objects already marked for destruction.
  for (const auto& up : objects_)
    if (up->name() == name && !up->isDestroying()) return up.get();
  return nullptr;
}

std::vector<SceneObject*> Scene::roots() const {
  std::vector<SceneObject*> out;
  for (const auto& up : objects_)
    if (!up->transform().parent()) out.push_back(up.get());
  return out;
}

void Scene::Step(float dt) {
  if (!(dt >= 0.0f)) dt = 0.0f;  // also catches NaN
  time_.unscaledDeltaTime = dt;
  // Only the scaled clock is capped. With a cap of 0.1 and a timeScale of 0.5, a dt of 0.3 gives a
  // deltaTime of 0.05, while unscaledTime advances by the full 0.3.
  const float frameDt = std::min(dt, time_.maximumDeltaTime);
  time_.deltaTime = frameDt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += dt;
  ++time_.frameCount;

  // 1. Completions from other threads, then input.
  mainThread_.Drain();
  for (auto& s : systems_) s->BeginFrame();

  // 2. Start.
  {
    // Moved out first, so components made live by a Start are queued for the next frame.
    auto pending = std::move(pendingStart_);
    pendingStart_.clear();
    for (Component* c : pending) {
      // A component hidden and shown again before its Start is queued more than once; Start still
      // runs once.
      if (c->started_) continue;
      if (!c->live_ || c->object_->isDestroying()) {
        if (!c->object_->isDestroying()) pendingStart_.push_back(c);  // starts when it is shown
        continue;
      }
      c->started_ = true;
      c->Start();
    }
  }

  auto each = [](const std::vector<Component*>& list, auto&& call) {
    // Index loop: components created during the loop join at the end and wait for their Start.
    for (size_t i = 0; i < list.size(); ++i) {
      Component* c = list[i];
      if (c && c->live_ && c->started_ && !c->object_->isDestroying()) call(*c);
    }
  };

  // 3. Fixed steps.
  accumulator_ += time_.deltaTime;
  // Time left over carries into the next frame: with 0.02 s steps, 0.05 s in the accumulator runs
  // two steps and leaves 0.01. A step of zero would never drain the accumulator, hence the check.
  const double step = time_.fixedDeltaTime;
  if (step > 0.0) {
    const float frameDelta = time_.deltaTime;
    time_.inFixedStep = true;
    // Code that reads deltaTime inside a fixed step sees the step length; the frame's value is put
    // back before Update.
    time_.deltaTime = time_.fixedDeltaTime;
    // The tolerance absorbs rounding so that 0.02 s steps at 50 frames/s give one step a frame.
    while (accumulator_ + 1e-9 >= step) {
      accumulator_ -= step;
      time_.fixedTime += step;
      each(fixedUpdaters_, [](Component& c) { c.FixedUpdate(); });
      for (auto& s : systems_) s->FixedStep(time_.fixedDeltaTime);
    }
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }

  // 4-6.
  each(updaters_, [](Component& c) { c.Update(); });
  RunRoutines();
  each(lateUpdaters_, [](Component& c) { c.LateUpdate(); });

  // 7.
  FlushDestroys();
  for (auto& s : systems_) s->EndFrame();
}

void Scene::FlushDestroys() {
  while (!destroyQueue_.empty()) {
    // OnDisable and OnDestroy may destroy further objects; these land in the emptied queue and the
    // outer loop picks them up.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (SceneObject* o : queue) DestroyNow(o);
  }
  if (nullsInComponents_) CompactComponents();
}

void Scene::DestroyNow(SceneObject* object) {
  // Children first, so that a parent's OnDestroy still sees its own components.
  while (!object->transform().children().empty()) DestroyNow(&object->transform().children().back()->object());
  // All callbacks run before any life token ends, so an OnDestroy can still reach the object's
  // other components through a Ref. OnDestroy pairs with Awake: a component that never awoke gets
  // neither.
  for (auto& c : object->components_) {
    StopRoutinesOf(*c);
    if (c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
  }
  for (auto& c : object->components_) {
    c->EndLife();
    ForEachList([&](std::vector<Component*>& list) {
      auto it = std::find(list.begin(), list.end(), c.get());
      if (it != list.end()) {
        *it = nullptr;
        nullsInComponents_ = true;
      }
    });
    std::erase(pendingStart_, c.get());
  }
  object->transform().EndLife();
  object->EndLife();
  object->transform().DetachFromParent();
  if (!object->id().empty()) {
    auto it = ids_.find(object->id());
    if (it != ids_.end() && it->second == object) ids_.erase(it);
  }
  // Erasing the owning pointer frees the object and its components, so nothing may use object
  // after this.
  auto it = std::find_if(objects_.begin(), objects_.end(), [object](const auto& up) { return up.get() == object; });
  if (it != objects_.end()) objects_.erase(it);
}

void Scene::CompactComponents() {
  ForEachList([](std::vector<Component*>& list) { std::erase(list, nullptr); });
  nullsInComponents_ = false;
}

RoutineHandle Scene::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  // The body has already run up to its first wait, so it may be finished. Its final suspend keeps
  // the frame allocated even then, so it has to be destroyed here.
  if (h.done() || !owner.isActiveAndEnabled()) {
    h.destroy();
    return {};
  }
  RoutineSlot slot{nextRoutineId_++, &owner, owner.LifeToken(), h, time_.frameCount};
  ArmWait(slot);
  routines_.push_back(std::move(slot));
  return RoutineHandle{routines_.back().id};
}

void Scene::ArmWait(RoutineSlot& slot) {
  auto& p = slot.handle.promise();
  slot.suspendedFrame = time_.frameCount;
  // Turns the relative wait into a due time: 2 s requested at time 10 becomes 12. The flag,
  // cleared below, keeps the time from being added twice.
  if (p.waitingForNewWait && p.wait == Routine::WaitKind::Seconds) p.resumeAt = time_.time + p.resumeAt;
  p.waitingForNewWait = false;
}

bool Scene::WaitOver(RoutineSlot& slot) {
  // A wait never ends in the frame it began.
  if (time_.frameCount <= slot.suspendedFrame) return false;
  auto& p = slot.handle.promise();
  switch (p.wait) {
    case Routine::WaitKind::None:
    case Routine::WaitKind::NextFrame: return true;
    // Compares against scaled time, so with timeScale at 0 these waits stand still while the other
    // kinds go on.
    case Routine::WaitKind::Seconds: return time_.time >= p.resumeAt;
    case Routine::WaitKind::Until: return p.condition();
  }
  return true;
}

void Scene::RunRoutines() {
  const size_t count = routines_.size();  // routines started now wait for the next frame
  for (size_t i = 0; i < count; ++i) {
    RoutineSlot& slot = routines_[i];
    // The life token is checked first because owner is a bare pointer that may only be followed
    // while the token lives.
    if (slot.stopped || slot.ownerLife.expired()) {
      slot.stopped = true;
      continue;
    }
    if (!slot.owner->object().activeInHierarchy() || slot.owner->object().isDestroying()) {
      slot.stopped = true;
      continue;
    }
    if (!WaitOver(slot)) continue;
    // Copied out because resume may grow routines_ and leave slot dangling.
    Routine::Handle h = slot.handle;
    h.resume();
    // resume may have started routines: they are appended (slots are never removed during this
    // loop), so the index still names this routine even if the vector moved.
    RoutineSlot& after = routines_[i];
    if (h.done())
      after.stopped = true;
    else
      ArmWait(after);
  }
  // Frames are destroyed only here, after the loop: a routine may stop itself or its owner's
  // routines while running, and a coroutine must be suspended when it is destroyed.
  for (auto& slot : routines_)
    if (slot.stopped && slot.handle) {
      slot.handle.destroy();
      slot.handle = nullptr;
    }
  std::erase_if(routines_, [](const RoutineSlot& s) { return !s.handle; });
}

void Scene::StopRoutine(RoutineHandle handle) {
  // Ids start at 1 and are not reused, so an empty or outdated handle matches nothing.
  for (auto& slot : routines_)
    if (slot.id == handle.id) slot.stopped = true;
}

void Scene::StopRoutinesOf(const Component& owner) {
  for (auto& slot : routines_)
    if (slot.owner == &owner) slot.stopped = true;
}

int Scene::runningRoutineCount() const {
  int n = 0;
  for (const auto& slot : routines_) n += slot.stopped ? 0 : 1;
  return n;
}

}  // namespace sky
