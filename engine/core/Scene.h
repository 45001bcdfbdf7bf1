#pragma once
// The scene: sole owner of its objects, and the frame loop that drives their components.
//
// One frame, Step(dt), in this order:
//   1. the main-thread queue, then every system's BeginFrame (input: devices -> actions -> callbacks);
//   2. Start of components not yet started;
//   3. fixed steps: the frame time (capped at Time::maximumDeltaTime, scaled) feeds an
//      accumulator; per step of fixedDeltaTime every FixedUpdate, then every system's
//      FixedStep (the physics step: transforms -> collision world, trigger enter/exit);
//   4. every Update, in creation order;  5. routines;  6. every LateUpdate;
//   7. deferred destroys; then every system's EndFrame (the app renders after Step).
// "Every" FixedUpdate / Update / LateUpdate means every component whose type overrides that
// callback (see MakeComponent): the scene keeps one list per callback, so a component without
// per-frame work costs nothing per frame.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace sky {

/// An engine subsystem driven by the frame loop (physics, input, audio, ...).
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual void BeginFrame() {}
  virtual void FixedStep(float /*dt*/) {}
  virtual void EndFrame() {}
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Objects.
  SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
  /// Deferred to the end of the frame; the object's subtree goes with it.
  void Destroy(SceneObject* object);
  /// The object (a root) survives LoadNext / Clear.
  void KeepAcrossLoads(SceneObject* object);
  /// Destroys every object not kept across loads, at once (between frames). Objects of an open
  /// batch stay: they are the next scene being loaded.
  void Clear();
  bool inBatch(const SceneObject& o) const;
  /// Object by scene-file id.
  SceneObject* FindById(std::string_view id) const;
  void SetId(SceneObject& object, std::string id);
  /// First object with that name, depth first from the roots.
  SceneObject* Find(std::string_view name) const;
  std::vector<SceneObject*> roots() const;
  /// Every live component of that type, in creation order.
  template <class T>
  std::vector<T*> FindComponents() const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (c)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  template <class T>
  T* FindComponent() const {
    for (Component* c : components_)
      if (c)
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  size_t objectCount() const { return objects_.size(); }

  /// While a batch is open, new components are not awoken; CommitBatch wakes them in creation
  /// order (the loader sets every field first), DiscardBatch deletes the batch's objects
  /// without any callback (a scene file that failed to load).
  void BeginBatch();
  void CommitBatch();
  void DiscardBatch();

  // The frame.
  void Step(float dt);
  Time& time() { return time_; }
  const Time& time() const { return time_; }

  MainThreadQueue& mainThread() { return mainThread_; }

  /// Systems run in the order they were added; the scene owns them.
  template <class T>
  T* AddSystem(std::unique_ptr<T> system) {
    T* raw = system.get();
    systems_.push_back(std::move(system));
    SetService<T>(raw);
    return raw;
  }
  /// Services: borrowed pointers to shared facilities (stores, back ends), found by type.
  template <class T>
  void SetService(T* service) {
    services_[std::type_index(typeid(T))] = service;
  }
  /// A service the scene owns for its whole life (settings, stores made for this scene).
  template <class T>
  T* AddService(std::unique_ptr<T> service) {
    T* raw = service.get();
    owned_.push_back(std::shared_ptr<void>(std::move(service)));
    SetService<T>(raw);
    return raw;
  }
  template <class T>
  T* GetService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

  /// The one observer told of every transform change in this scene (the physics world), or null.
  void SetTransformObserver(TransformObserver* observer) { transformObserver_ = observer; }
  TransformObserver* transformObserver() const { return transformObserver_; }

  // Routines (Component::StartRoutine is the front end).
  RoutineHandle StartRoutine(Component& owner, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutinesOf(const Component& owner);
  int runningRoutineCount() const;

 private:
  friend class SceneObject;
  friend class Component;
  struct RoutineSlot {
    std::uint64_t id;
    Component* owner;
    std::weak_ptr<char> ownerLife;
    Routine::Handle handle;
    std::int64_t suspendedFrame;
    bool stopped = false;
  };

  void Register(Component& c);
  void Wake(Component& c);
  void ArmWait(RoutineSlot& slot);
  bool WaitOver(RoutineSlot& slot);
  void RunRoutines();
  void FlushDestroys();
  void DestroyNow(SceneObject* object);
  void CompactComponents();
  /// Every list a component is kept in, with the frame callbacks it has.
  template <class F>
  void ForEachList(F&& f) {
    f(components_);
    f(fixedUpdaters_);
    f(updaters_);
    f(lateUpdaters_);
  }

  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Component*> components_;  ///< creation order; destroyed ones become null until compacted
  // The components whose type has each frame callback, in creation order (nulls as above).
  std::vector<Component*> fixedUpdaters_;
  std::vector<Component*> updaters_;
  std::vector<Component*> lateUpdaters_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> batch_;
  std::vector<SceneObject*> batchObjects_;
  bool batching_ = false;
  std::vector<SceneObject*> destroyQueue_;
  std::unordered_map<std::string, SceneObject*> ids_;
  std::vector<std::unique_ptr<SceneSystem>> systems_;
  std::unordered_map<std::type_index, void*> services_;
  std::vector<std::shared_ptr<void>> owned_;
  std::vector<RoutineSlot> routines_;
  std::uint64_t nextRoutineId_ = 1;
  std::uint64_t nextOrder_ = 1;
  bool nullsInComponents_ = false;
  TransformObserver* transformObserver_ = nullptr;
  double accumulator_ = 0.0;
  Time time_;
  MainThreadQueue mainThread_;
};

}  // namespace sky
