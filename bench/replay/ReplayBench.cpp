// Recorded runs: verifying the bot's whole course run as the server does (load the course,
// re-run the recording up to its upload, compare the score; target at least 500 times faster than
// real time on one core, the "x_real_time" counter, in process CPU time), recording a frame's
// input (target under 1% of a 60 Hz frame, "frame_percent"), the state hash of the course, and
// the ghosts' work in a frame with the own best and the world record both raced (target under 5%
// of a frame), and the world record's 3-minute track read on the main thread when it arrives.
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
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "engine/anim/GhostTrack.h"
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

/// A busy frame of a played run's input as the windows hand it over: the mouse moving (its
/// position and delta), a key and a finger, each read as a script event, applied to the course's
/// devices and recorded (Simulator::ApplyEventJson), then the frame's input step takes them.
void BM_LiveFrameInput(benchmark::State& state) {
  sim::SimOptions options = CourseOptions();
  options.record = (std::filesystem::temp_directory_path() / ("skyhop-bench-live-" + std::to_string(getpid()) + ".rec")).string();
  sim::Simulator simulator(options);
  std::string error;
  if (!simulator.Setup(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  long long frame = 0;
  for (auto _ : state) {
    ++frame;
    const float x = static_cast<float>(frame % 600);
    simulator.ApplyEventJson(sky::RunRecorder::ControlEvent("mouse", "position", {x, 200.0f}), error);
    simulator.ApplyEventJson(sky::RunRecorder::ControlEvent("mouse", "delta", {1.0f, 0.0f}), error);
    simulator.ApplyEventJson(sky::RunRecorder::KeyEvent("space", frame % 2 == 0), error);
    simulator.ApplyEventJson(sky::RunRecorder::PointerEvent(0, frame % 2 ? "began" : "ended", 312.5f, 80.0f), error);
    state.PauseTiming();  // the frame itself is not the input's cost
    simulator.StepFrame(error);
    state.ResumeTiming();
  }
  state.counters["frame_percent"] =
      benchmark::Counter(kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiveFrameInput)->Iterations(2000);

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

/// A 3-minute run's pose track, as a best run leaves it and the server hands it out.
std::string ThreeMinuteTrack() {
  sky::GhostTrack track;
  for (int i = 0; i < 180 * 60; ++i) {
    sky::GhostSample s;
    s.runTime = static_cast<float>(i) / 60.0f;
    s.position = {0.5f, 0.0f, static_cast<float>(i) * 0.1f};
    s.inputs.moveSpeed = 7.0f;
    s.inputs.gait = 3;
    track.Add(s);
  }
  return track.Write();
}

/// The ghosts' work in one frame of the game with both raced: sampling the player, placing the
/// own best and the world record from 3-minute tracks, posing both figures and collecting their
/// draw items.
void BM_GhostFrame(benchmark::State& state) {
  game::RegisterGameTypes();
  const auto folder = std::filesystem::temp_directory_path() / ("skyhop-bench-ghost-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  sky::PrefsStore prefs(folder / "prefs.json");
  sky::Scene scene;
  scene.SetService<sky::PrefsStore>(&prefs);
  auto board = std::make_unique<sky::sdk::FileLeaderboardBackend>(std::vector<sky::sdk::LeaderboardEntry>{{"ace", 170}});
  board->KeepGhost(1, nlohmann::json::parse(ThreeMinuteTrack()));
  scene.AddService(std::make_unique<sky::sdk::LeaderboardClient>(std::move(board), scene.mainThread()));
  const auto loaded = sky::SceneLoader::LoadText(scene, R"J({"objects": [
      {"id": "clockText", "components": [{"type": "Text"}]},
      {"id": "clock", "components": [{"type": "Timer", "text": "#clockText"}]},
      {"id": "runner", "components": [{"type": "Animator", "parameters": [{"name": "MoveSpeed", "kind": "float"}]}]},
      {"id": "name0", "components": [{"type": "Text"}]}, {"id": "time0", "components": [{"type": "Text"}]},
      {"id": "rank0"}, {"id": "bg0", "components": [{"type": "Image"}]}, {"id": "data"}, {"id": "load"},
      {"id": "board", "components": [{"type": "Leaderboard", "names": ["#name0"], "time": ["#time0"], "rank": ["#rank0"],
        "backgroundPlayer": ["#bg0"], "leaderboardDataPanel": "#data", "leaderboardLoadPanel": "#load",
        "playerRankLast": "#name0", "PublicKey": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]},
      {"id": "ghost", "components": [{"type": "GhostRunner", "runner": "#runner", "timer": "#clock", "figure": "#figure",
                                      "recordFigure": "#record", "leaderboard": "#board", "ghostChoice": "Both"}],
       "children": [{"id": "figure", "components": [{"type": "SkinnedMesh"},
                                                    {"type": "ProceduralCharacter", "ghostColor": [0.6, 0.8, 1, 0.35]}]},
                    {"id": "record", "components": [{"type": "SkinnedMesh"},
                                                    {"type": "ProceduralCharacter", "ghostColor": [1, 0.75, 0.2, 0.4]}]}]}]})J",
                                                 "ghost.json");
  if (!loaded) {
    state.SkipWithError("the ghost scene did not load");
    return;
  }
  // A finished 3-minute best run, then both ghosts raced against the next run.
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
  sky::ProceduralCharacter* figures[] = {scene.FindById("figure")->GetComponent<sky::ProceduralCharacter>(),
                                         scene.FindById("record")->GetComponent<sky::ProceduralCharacter>()};
  if (ghost->ghost().empty() || ghost->recordGhost().empty()) state.SkipWithError("a ghost is missing");
  std::vector<sky::DrawItem> items;
  int frame = 0;
  for (auto _ : state) {
    timer->currentTime = static_cast<float>(frame++ % (170 * 60)) / 60.0f;
    ghost->LateUpdate();
    items.clear();
    for (sky::ProceduralCharacter* figure : figures) {
      figure->LateUpdate();
      figure->CollectDrawItems(items);
    }
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["figures_drawn"] = static_cast<double>(figures[0]->object().activeSelf() + figures[1]->object().activeSelf());
  state.counters["frame_percent"] =
      benchmark::Counter(kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GhostFrame)->Unit(benchmark::kMicrosecond);

/// The main thread's part when the world record's ghost arrives: the client's worker has parsed
/// the answer; the ghost runner reads the 3-minute track's samples out of it (once per fetch).
void BM_TakeWorldRecordTrack(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(ThreeMinuteTrack());
  for (auto _ : state) {
    sky::GhostTrack track;
    std::string error;
    if (!sky::GhostTrack::FromJson(parsed, track, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(track.size());
  }
  state.counters["bytes"] = static_cast<double>(ThreeMinuteTrack().size());
}
BENCHMARK(BM_TakeWorldRecordTrack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
