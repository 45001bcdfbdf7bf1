#pragma once
// Helpers for the input tests: a receiver that writes down every callback as one line, and a
// frame stepper that queues a frame's events and runs the input update.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/input/Controls.h"
#include "engine/input/InputSystem.h"

namespace sky::test {

/// "1" / "0.25" / "0.707,0.707": values to three decimals, no trailing zeros.
inline std::string FormatNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  std::string s(text);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

inline std::string Describe(const InputCallbackContext& context) {
  std::string value = context.ValueType() == ControlType::Vector2
                          ? FormatNumber(context.ReadValue<glm::vec2>().x) + "," + FormatNumber(context.ReadValue<glm::vec2>().y)
                          : FormatNumber(context.ReadValue<float>());
  return context.ActionName() + " " + ToString(context.Phase()) + " " + value;
}

class RecordingReceiver : public Controls::IPlayerActions {
 public:
  std::vector<std::string> lines;

  void OnJump(const InputCallbackContext& c) override { Check(c, "Jump"); }
  void OnMove(const InputCallbackContext& c) override { Check(c, "Move"); }
  void OnLook(const InputCallbackContext& c) override { Check(c, "Look"); }
  void OnSprint(const InputCallbackContext& c) override { Check(c, "Sprint"); }
  void OnToggleWalk(const InputCallbackContext& c) override { Check(c, "ToggleWalk"); }
  void OnAim(const InputCallbackContext& c) override { Check(c, "Aim"); }
  void OnCrouch(const InputCallbackContext& c) override { Check(c, "Crouch"); }
  void OnLockOn(const InputCallbackContext& c) override { Check(c, "LockOn"); }

  /// The lines since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    return taken;
  }

 private:
  void Check(const InputCallbackContext& context, const char* handler) {
    // A handler must only ever hear of its own action.
    EXPECT_EQ(context.ActionName(), handler);
    lines.push_back(Describe(context));
  }
};

/// One control event of a frame: a path and a script-style value (true/false, number, [x, y]).
struct ControlEvent {
  std::string path;
  nlohmann::json value;
};

inline void QueueAll(InputSystem& input, const std::vector<ControlEvent>& events) {
  for (const auto& event : events) {
    const InputStatus status = input.QueueJson(event.path, event.value);
    ASSERT_TRUE(status.Ok()) << status.error;
  }
}

/// Queues one frame's events and runs its input update.
inline void Frame(InputSystem& input, const std::vector<ControlEvent>& events = {}) {
  QueueAll(input, events);
  input.Update();
}

}  // namespace sky::test
