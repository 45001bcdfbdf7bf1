#pragma once
// An ad event: handlers subscribed in order, all called with the event's arguments.
#include <functional>
#include <vector>

namespace sky::sdk {

template <class... Args>
class AdSignal {
 public:
  using Handler = std::function<void(Args...)>;
  void Subscribe(Handler handler) { handlers_.push_back(std::move(handler)); }
  void Raise(Args... args) const {
    const auto copy = handlers_;  // a handler may subscribe or destroy the ad
    for (const auto& h : copy) h(args...);
  }
  size_t subscriberCount() const { return handlers_.size(); }
  void Clear() { handlers_.clear(); }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace sky::sdk
