#pragma once
// Argument-less notification. Subscribers are called synchronously in subscription order; the
// same handler may subscribe more than once; unsubscribing removes its most recent
// subscription only; subscribing or unsubscribing during a raise affects the next raise.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace sky {

class Event {
 public:
  /// Handler identity: the object and the member function.
  struct Key {
    const void* object = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> member{};
    bool operator==(const Key&) const = default;
  };

  template <class T>
  void Subscribe(T* object, void (T::*handler)()) {
    subscribers_.push_back({MakeKey(object, handler), [object, handler] { (object->*handler)(); }});
  }
  template <class T>
  void Unsubscribe(T* object, void (T::*handler)()) {
    UnsubscribeKey(MakeKey(object, handler));
  }
  /// A free handler identified by a key of the caller's choice.
  void Subscribe(const void* key, std::function<void()> handler) {
    subscribers_.push_back({Key{key, {}}, std::move(handler)});
  }
  void Unsubscribe(const void* key) { UnsubscribeKey(Key{key, {}}); }

  void Raise() const {
    if (subscribers_.empty()) return;
    const auto snapshot = subscribers_;
    for (const auto& s : snapshot) s.handler();
  }
  int SubscriberCount() const { return static_cast<int>(subscribers_.size()); }

 private:
  struct Subscriber {
    Key key;
    std::function<void()> handler;
  };

  template <class T>
  static Key MakeKey(T* object, void (T::*handler)()) {
    Key k;
    k.object = object;
    static_assert(sizeof(handler) <= sizeof(k.member));
    std::memcpy(k.member.data(), &handler, sizeof(handler));
    return k;
  }
  void UnsubscribeKey(const Key& key) {
    for (auto it = subscribers_.rbegin(); it != subscribers_.rend(); ++it) {
      if (it->key == key) {
        subscribers_.erase(std::next(it).base());
        return;
      }
    }
  }

  std::vector<Subscriber> subscribers_;
};

}  // namespace sky
