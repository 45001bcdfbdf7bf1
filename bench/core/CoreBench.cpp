// Frame cost of a big scene, scene-file load time, and the simulator's speed on the sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "game/RegisterGame.h"

namespace {

struct Idle : sky::Component {
  float value = 0.0f;
  void Update() override {}
  void FixedUpdate() override {}
  void LateUpdate() override {}
};

void RegisterIdle() { sky::Registry::Instance().Type<Idle>("Idle").Field("value", &Idle::value); }

// A frame of 10,000 objects, each with one component whose callbacks do nothing.
void BM_FrameOf10000Objects(benchmark::State& state) {
  sky::Scene scene;
  for (int i = 0; i < state.range(0); ++i) scene.CreateObject("o")->AddComponent<Idle>();
  scene.Step(0.02f);
  for (auto _ : state) scene.Step(0.02f);  // one fixed step per frame
  state.SetLabel("target: at most 1 ms");
}
BENCHMARK(BM_FrameOf10000Objects)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::string BigSceneText(int objects) {
  std::ostringstream s;
  s << "{\"objects\": [";
  for (int i = 0; i < objects; ++i) {
    if (i) s << ",";
    s << "{\"id\": \"o" << i << "\", \"name\": \"Box" << i << "\", \"position\": [" << i % 100 << ", 0, " << i / 100
      << "], \"rotation\": [0, " << i % 360 << ", 0], \"components\": [{\"type\": \"Idle\", \"value\": " << i << "}]}";
  }
  s << "]}";
  return s.str();
}

// Loading a 5,000-object scene file (parse + build + wake).
void BM_Load5000ObjectScene(benchmark::State& state) {
  RegisterIdle();
  const std::string text = BigSceneText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    sky::Scene scene;
    auto r = sky::SceneLoader::LoadText(scene, text, "big.json");
    if (!r) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(scene.objectCount());
  }
  state.SetLabel("target: at most 200 ms");
}
BENCHMARK(BM_Load5000ObjectScene)->Arg(5000)->Unit(benchmark::kMillisecond);

// The simulator on the sample scene: simulated seconds per wall second.
void BM_SimulatorSampleSpeed(benchmark::State& state) {
  game::RegisterGameTypes();
  const double simulatedSeconds = 600.0;
  double wall = 0.0;
  for (auto _ : state) {
    sim::SimOptions o;
    o.scene = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/sample.json";
    o.seconds = simulatedSeconds;
    sim::Simulator s(o);
    const auto t0 = std::chrono::steady_clock::now();
    std::string error;
    if (!s.Setup(error)) state.SkipWithError(error.c_str());
    for (long long f = 0; f < o.FrameCount(); ++f) s.StepFrame(error);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["x_real_time"] = simulatedSeconds * static_cast<double>(state.iterations()) / wall;
  state.SetLabel("target: at least 1000x real time");
}
BENCHMARK(BM_SimulatorSampleSpeed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
