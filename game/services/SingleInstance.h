#pragma once
// The static reference of a single-instance manager. Callers reach the manager through it
// without checking; when no live manager exists, `->` gives a detached stand-in whose operations
// log one error naming the static field and do nothing, so scene data can never crash a caller.
#include <set>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"

namespace game {

template <class T>
class SingleInstance {
 public:
  /// The live manager, or nullptr (a manager whose object was destroyed counts as absent).
  T* get() const { return ref_.get(); }
  explicit operator bool() const { return get() != nullptr; }
  /// The live manager, or T::Absent(): the stand-in described above.
  T* operator->() const {
    if (T* t = get()) return t;
    return &T::Absent();
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const T* p) const { return get() == p; }

  void Set(T* manager) { ref_ = manager; }
  void Reset() { ref_.reset(); }

 private:
  sky::Ref<T> ref_;
};

/// The stand-in's errors: one per operation, until a live manager takes the static reference
/// (then a later absence is reported again).
class AbsentReports {
 public:
  /// Logs `message` as an error the first time `operation` is asked of the stand-in.
  void Report(const std::string& operation, const std::string& message) {
    if (reported_.insert(operation).second) sky::Log::Error(message);
  }
  void Clear() { reported_.clear(); }

 private:
  std::set<std::string> reported_;
};

}  // namespace game
