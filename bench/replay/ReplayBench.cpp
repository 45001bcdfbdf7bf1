// Recorded runs: verifying the bot's whole course run as the server does (load the course,
// re-run the recording up to its upload, compare the score; target at least 500 times faster than
// real time on one core, the "x_real_time" counter, in process CPU time), recording a frame's
// input (target under 1% of a 60 Hz frame, "frame_percent"), and the state hash of the course.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "game/RegisterGame.h"
#include "game/rivals/GhostRunner.h"
#include "game/run/Timer.h"
#include "engine/replay/RunRecorder.h"
#include "engine/replay/StateHash.h"

namespace {

const std::string kSource = SKYHOP_SOURCE_DIR;
constexpr double kFrameSeconds = 1.0 / 60.0;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

sim::SimOptions CourseOptions() {
  sim::SimOptions options;
  options.scene = kSource + "/assets/scenes/course.json";
  options.offline = true;
  return options;
}

/// The bot's run played once with a store, which leaves its best run beside it.
std::string BestRunOfTheBot() {
  static const std::string path = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("skyhop-bench-replay-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    sim::SimOptions options = CourseOptions();
    options.input = kSource + "/assets/scenes/course-bot-input.json";
    options.prefs = (folder / "prefs.json").string();
    sim::Simulator simulator(options);
    simulator.Run();
    return (folder / "prefs.best-run.json").string();
  }();
  return path;
}

void BM_VerifyBotRun(benchmark::State& state) {
  sim::SimOptions options = CourseOptions();
  options.replay = BestRunOfTheBot();
  options.verifyScore = 107;
  double cpu = 0.0;
  long long frames = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    sim::Simulator simulator(options);
    if (simulator.Run() != 0) {
      state.SkipWithError("the bot's run did not verify");
      break;
    }
    cpu += CpuSeconds() - start;
    frames = simulator.frame();
  }
  const double gameSeconds = static_cast<double>(frames) * kFrameSeconds;
  state.counters["game_seconds"] = gameSeconds;
  state.counters["cpu_seconds_per_run"] = cpu / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = gameSeconds * static_cast<double>(state.iterations()) / cpu;
}
BENCHMARK(BM_VerifyBotRun)->Unit(benchmark::kMillisecond)->Iterations(5);

/// A busy frame's input as the desktop back end records it: a key, both sticks, a finger.
void BM_RecordFrameInput(benchmark::State& state) {
  sky::RunRecorder recorder({});
  long long frame = 0;
  for (auto _ : state) {
    ++frame;
    recorder.Record(frame, sky::RunRecorder::KeyEvent("space", frame % 2 == 0));
    recorder.Record(frame, sky::RunRecorder::ControlEvent("gamepad", "leftStick", {0.25f, 0.75f}));
    recorder.Record(frame, sky::RunRecorder::ControlEvent("gamepad", "rightStick", {-0.5f, 0.125f}));
    recorder.Record(frame, sky::RunRecorder::PointerEvent(0, "moved", 312.5f, 80.0f));
  }
  benchmark::DoNotOptimize(recorder.eventCount());
  // Seconds per frame's recording over a 60 Hz frame, in percent (time / (iterations * frame / 100)).
  state.counters["frame_percent"] =
      benchmark::Counter(kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordFrameInput);

void BM_StateHashOfTheCourse(benchmark::State& state) {
  sim::Simulator simulator(CourseOptions());
  std::string error;
  if (!simulator.Setup(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(sky::HashSceneState(simulator.scene()));
}
BENCHMARK(BM_StateHashOfTheCourse)->Unit(benchmark::kMicrosecond);

/// The ghost's work in one frame of the game: sampling the player, placing the ghost from a
/// 3-minute track, posing its figure and collecting its draw items.
void BM_GhostFrame(benchmark::State& state) {
  game::RegisterGameTypes();
  const auto folder = std::filesystem::temp_directory_path() / ("skyhop-bench-ghost-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  sky::PrefsStore prefs(folder / "prefs.json");
  sky::Scene scene;
  scene.SetService<sky::PrefsStore>(&prefs);
  const auto loaded = sky::SceneLoader::LoadText(scene, R"J({"objects": [
      {"id": "clockText", "components": [{"type": "Text"}]},
      {"id": "clock", "components": [{"type": "Timer", "text": "#clockText"}]},
      {"id": "runner", "components": [{"type": "Animator", "parameters": [{"name": "MoveSpeed", "kind": "float"}]}]},
      {"id": "ghost", "components": [{"type": "GhostRunner", "runner": "#runner", "timer": "#clock", "figure": "#figure"}],
       "children": [{"id": "figure", "components": [{"type": "SkinnedMesh"},
                                                    {"type": "ProceduralCharacter", "ghostColor": [0.6, 0.8, 1, 0.35]}]}]}]})J",
                                                 "ghost.json");
  if (!loaded) {
    state.SkipWithError("the ghost scene did not load");
    return;
  }
  // A finished 3-minute best run, then the ghost raced against the next run.
  auto* timer = scene.FindById("clock")->GetComponent<game::Timer>();
  auto* runner = scene.FindById("runner");
  for (int i = 0; i < 180 * 60; ++i) {
    runner->transform().SetPosition({0.0f, 0.0f, static_cast<float>(i) * 0.1f});
    scene.Step(1.0f / 60.0f);
  }
  timer->EndGame();
  timer->GetCurrentTimeElapsedText();
  scene.Step(1.0f / 60.0f);
  timer->ResetCurrentTime();
  timer->StartGame();
  auto* ghost = scene.FindById("ghost")->GetComponent<game::GhostRunner>();
  auto* figure = scene.FindById("figure")->GetComponent<sky::ProceduralCharacter>();
  if (ghost->ghost().empty()) state.SkipWithError("no ghost was kept");
  std::vector<sky::DrawItem> items;
  int frame = 0;
  for (auto _ : state) {
    timer->currentTime = static_cast<float>(frame++ % (170 * 60)) / 60.0f;
    ghost->LateUpdate();
    figure->LateUpdate();
    items.clear();
    figure->CollectDrawItems(items);
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["frame_percent"] =
      benchmark::Counter(kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GhostFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
