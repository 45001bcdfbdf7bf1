#pragma once
// Routines over frames as C++20 coroutines. A routine runs at once until its first wait, then
// the scene resumes it after the frame's updates when its wait is over:
//   co_await NextFrame{};  co_await WaitSeconds{2.0f};  co_await WaitUntil{[&] { return done; }};
// It ends by returning, when stopped through its handle, or when its object is hidden or
// destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace sky {

struct NextFrame {};
struct WaitSeconds {
  float seconds;  ///< s of scaled game time
};
struct WaitUntil {
  std::function<bool()> condition;
};

class Routine {
 public:
  enum class WaitKind { None, NextFrame, Seconds, Until };
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0.0;
    std::function<bool()> condition;
    bool waitingForNewWait = false;  ///< set when suspended; the scheduler stamps the frame

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    std::suspend_always await_transform(NextFrame) {
      Set(WaitKind::NextFrame);
      return {};
    }
    std::suspend_always await_transform(WaitSeconds w) {
      Set(WaitKind::Seconds);
      resumeAt = w.seconds;  // relative until the scheduler makes it absolute
      return {};
    }
    std::suspend_always await_transform(WaitUntil w) {
      Set(WaitKind::Until);
      condition = std::move(w.condition);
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
