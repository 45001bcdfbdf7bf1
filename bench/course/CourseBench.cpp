// The shipped course in the simulator: loading it (the file read, parsed and built, the
// services installed; target at most 300 ms) and the bot's whole run replayed from its script
// (target at least 200 times faster than real time; the "x_real_time" counter).
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/scene/SceneLoader.h"

namespace {

const std::string kSource = SKYHOP_SOURCE_DIR;

sim::SimOptions CourseOptions() {
  sim::SimOptions options;
  options.scene = kSource + "/assets/scenes/course.json";
  options.offline = true;  // no network: the run is the game's own work
  return options;
}

void BM_LoadCourse(benchmark::State& state) {
  for (auto _ : state) {
    sim::Simulator simulator(CourseOptions());
    std::string error;
    if (!simulator.Setup(error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(&simulator.scene());
  }
}
BENCHMARK(BM_LoadCourse)->Unit(benchmark::kMillisecond);

void BM_BotRun(benchmark::State& state) {
  sim::SimOptions options = CourseOptions();
  options.input = kSource + "/assets/scenes/course-bot-input.json";
  std::string text, error;
  nlohmann::json script;
  if (!sky::ReadFileCapped(options.input, 16u << 20, text, error) || !sky::ParseJsonText(text, script, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const long long frames = script["frames"].get<long long>();
  options.frames = frames;
  for (auto _ : state) {
    sim::Simulator simulator(options);
    if (!simulator.Setup(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    for (long long f = 0; f < frames; ++f)
      if (!simulator.StepFrame(error)) {
        state.SkipWithError(error.c_str());
        break;
      }
  }
  const double gameSeconds = static_cast<double>(frames) * options.dt;
  state.counters["game_seconds"] = gameSeconds;
  // Game seconds per wall-clock second.
  state.counters["x_real_time"] =
      benchmark::Counter(gameSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BotRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
