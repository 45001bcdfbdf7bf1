#pragma once
// Weak handles: a reference to an object or component that reads as absent once the target has
// been destroyed. The scene is the only owner; everything else holds a Ref.
#include <memory>

namespace sky {

/// Base of everything a Ref can point at: carries the life token that Refs watch.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() = default;

  std::weak_ptr<char> LifeToken() const { return life_; }
  bool IsAlive() const { return life_ != nullptr; }

 protected:
  /// Called by the scene when the target is destroyed: every Ref to it now reads absent.
  void EndLife() { life_.reset(); }

 private:
  std::shared_ptr<char> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: absent reference
  Ref(T* target) {        // NOLINT: implicit from a live pointer
    if (target) {
      ptr_ = target;
      token_ = static_cast<const Tracked*>(target)->LifeToken();
    }
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}  // NOLINT: upcast

  /// The target, or nullptr when it is absent or destroyed.
  T* get() const { return (ptr_ && !token_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { *this = Ref(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};

}  // namespace sky
