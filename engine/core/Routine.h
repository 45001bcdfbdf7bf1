#pragma once
// Routines over frames as C++20 coroutines. A routine runs at once until its first wait, then
// the scene resumes it after the frame's updates when its wait is over:
//   co_await NextFrame{};  co_await WaitSeconds{2.0f};  co_await WaitUntil{[&] { return done; }};
// It ends by returning, when stopped through its handle, or when its object is hidden or
// destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <cstddef>
#include <new>
#include <type_traits>

namespace sky {

struct NextFrame {};
struct WaitSeconds {
  float seconds;  ///< s of scaled game time
};
/// Resumes once the condition holds, checked each frame after the updates. The condition is a
/// small callable that captures only pointers and references (`[this] { return done; }`): GCC 12
/// destroys a temporary inside a co_await in a loop twice, which is harmless only for trivially
/// copyable callables, so anything else is refused at compile time.
class WaitUntil {
 public:
  static constexpr size_t kCapacity = 4 * sizeof(void*);

  template <class F>
    requires std::is_trivially_copyable_v<F> && (sizeof(F) <= kCapacity) && std::is_invocable_r_v<bool, const F&>
  WaitUntil(F condition) {  // NOLINT: implicit from a lambda
    new (storage_) F(condition);
    call_ = [](const void* p) { return static_cast<bool>((*static_cast<const F*>(p))()); };
  }
  WaitUntil() = default;

  bool operator()() const { return call_ ? call_(storage_) : true; }

 private:
  alignas(std::max_align_t) unsigned char storage_[kCapacity] = {};
  bool (*call_)(const void*) = nullptr;
};

class Routine {
 public:
  enum class WaitKind { None, NextFrame, Seconds, Until };
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0.0;
    WaitUntil condition;
    bool waitingForNewWait = false;  ///< set when suspended; the scheduler stamps the frame

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    std::suspend_always await_transform(const NextFrame&) {
      Set(WaitKind::NextFrame);
      return {};
    }
    std::suspend_always await_transform(const WaitSeconds& w) {
      Set(WaitKind::Seconds);
      resumeAt = w.seconds;  // relative until the scheduler makes it absolute
      return {};
    }
    std::suspend_always await_transform(const WaitUntil& w) {
      Set(WaitKind::Until);
      condition = w;
      return {};
    }

   private:
    void Set(WaitKind k) {
      wait = k;
      waitingForNewWait = true;
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  /// Hands the coroutine over (to the scheduler).
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Handle handle_ = nullptr;
};

/// Names a started routine so that it can be stopped early. Zero means none.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

}  // namespace sky
