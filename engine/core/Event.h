#pragma once
// Argument-less notification. Subscribers are called synchronously in subscription order; the
// same handler may subscribe more than once; unsubscribing removes its most recent
// subscription only; subscribing or unsubscribing during a raise affects the next raise.
//
// A subscriber that is a scene object or component is held weakly: once it is destroyed it is
// never called again (its subscriptions go), so a controller that goes before the adapter it
// listens to cannot be called on freed memory, also not by a raise already under way.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Ref.h"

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
    Subscriber s{MakeKey(object, handler), [object, handler] { (object->*handler)(); }, {}, false};
    if constexpr (std::is_base_of_v<Tracked, T>) {
      s.life = static_cast<const Tracked*>(object)->LifeToken();
      s.tracked = true;
    }
    PruneGone();
    subscribers_.push_back(std::move(s));
  }
  template <class T>
  void Unsubscribe(T* object, void (T::*handler)()) {
    UnsubscribeKey(MakeKey(object, handler));
  }
  /// A free handler identified by a key of the caller's choice.
  void Subscribe(const void* key, std::function<void()> handler) {
    subscribers_.push_back({Key{key, {}}, std::move(handler), {}, false});
  }
  void Unsubscribe(const void* key) { UnsubscribeKey(Key{key, {}}); }

  void Raise() const {
    if (subscribers_.empty()) return;
    const auto snapshot = subscribers_;
    // Checked at each call: an earlier handler of this raise may destroy a later subscriber.
    for (const auto& s : snapshot)
      if (!s.Gone()) s.handler();
  }
  /// Subscriptions of subscribers that still exist.
  int SubscriberCount() const {
    return static_cast<int>(std::count_if(subscribers_.begin(), subscribers_.end(), [](const Subscriber& s) { return !s.Gone(); }));
  }

 private:
  struct Subscriber {
    Key key;
    std::function<void()> handler;
    std::weak_ptr<char> life;  ///< the subscriber's life token, when it is a scene object or component
    bool tracked = false;
    bool Gone() const { return tracked && life.expired(); }
  };

  void PruneGone() {
    std::erase_if(subscribers_, [](const Subscriber& s) { return s.Gone(); });
  }

  template <class T>
  static Key MakeKey(T* object, void (T::*handler)()) {
    Key k;
    k.object = object;
    static_assert(sizeof(handler) <= sizeof(k.member));
    std::memcpy(k.member.data(), &handler, sizeof(handler));
    return k;
  }
  void UnsubscribeKey(const Key& key) {
    PruneGone();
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
