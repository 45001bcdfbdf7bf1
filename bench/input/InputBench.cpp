// Cost of the input step: one frame of the game's Player map with typical play input.
#include <benchmark/benchmark.h>

#include "engine/input/Controls.h"
#include "engine/input/InputSystem.h"

namespace {

class CountingReceiver : public sky::Controls::IPlayerActions {
 public:
  long calls = 0;
  void OnJump(const sky::InputCallbackContext&) override { ++calls; }
  void OnMove(const sky::InputCallbackContext&) override { ++calls; }
  void OnLook(const sky::InputCallbackContext&) override { ++calls; }
  void OnSprint(const sky::InputCallbackContext&) override { ++calls; }
  void OnToggleWalk(const sky::InputCallbackContext&) override { ++calls; }
  void OnAim(const sky::InputCallbackContext&) override { ++calls; }
  void OnCrouch(const sky::InputCallbackContext&) override { ++calls; }
  void OnLockOn(const sky::InputCallbackContext&) override { ++calls; }
};

/// A frame with a stick that keeps moving, a mouse drag, a touch and a key toggled every 30 frames.
void BM_PlayerFrame(benchmark::State& state) {
  sky::InputSystem input;
  sky::Controls controls(input);
  CountingReceiver receiver;
  controls.Player().SetCallbacks(&receiver);
  controls.Player().Enable();
  long frame = 0;
  for (auto _ : state) {
    const float t = static_cast<float>(frame % 120) / 120.0f;
    (void)input.QueueVector2("gamepad/leftStick", {t, 1.0f - t});
    (void)input.QueueVector2("mouse/delta", {1.0f + t, -t});
    (void)input.QueueTouch(0, frame % 60 == 0 ? sky::TouchPhase::Began : sky::TouchPhase::Moved, {100.0f * t, 50.0f});
    if (frame % 30 == 0) (void)input.QueueButton("keyboard/space", (frame / 30) % 2 == 0);
    input.Update();
    ++frame;
  }
  benchmark::DoNotOptimize(receiver.calls);
}
BENCHMARK(BM_PlayerFrame);

/// A frame with no input at all: what every idle frame costs.
void BM_IdleFrame(benchmark::State& state) {
  sky::InputSystem input;
  sky::Controls controls(input);
  controls.Player().Enable();
  for (auto _ : state) input.Update();
}
BENCHMARK(BM_IdleFrame);

}  // namespace

BENCHMARK_MAIN();
