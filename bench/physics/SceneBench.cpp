// The collider components in a scene: the cost of CapsuleController::Move with its transform
// sync and hit delivery, and of a whole frame of the 1,000-capsule course (every walker moves
// once, then the fixed step's physics step with its trigger pass).
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/physics/BenchCourse.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"

namespace sky::bench {
namespace {

/// Walks its capsule toward its waypoints, facing the way it goes, as a character would.
struct BenchWalker : Component {
  Walker plan;
  CapsuleController* capsule = nullptr;
  int hitsHeard = 0;

  void Stride() {
    const glm::vec3 d = plan.Step(transform().position(), capsule->isGrounded());
    if (d.x != 0.0f || d.z != 0.0f) transform().SetRotation(math::LookRotation({d.x, 0.0f, d.z}));
    capsule->Move(d);
  }
  void Update() override { Stride(); }
  void OnCapsuleHit(const CapsuleHit&) override { ++hitsHeard; }
};

struct SceneCourse {
  Scene scene;
  std::vector<BenchWalker*> walkers;

  SceneCourse(int count, bool crowd) {
    // A frame is one fixed step: the trigger pass runs every frame.
    scene.time().fixedDeltaTime = kFrameDt;
    auto addBox = [&](const BenchBox& b, bool trigger) {
      SceneObject* o = scene.CreateObject("box");
      o->transform().SetPositionAndRotation(b.center, b.rotation);
      auto* c = o->AddComponent<BoxCollider>();
      c->size = b.size;
      c->isTrigger = trigger;
    };
    for (const BenchBox& b : CourseBoxes()) addBox(b, false);
    for (const BenchBox& b : CourseTriggers()) addBox(b, true);
    for (Walker& plan : Walkers(count, crowd)) {
      SceneObject* o = scene.CreateObject("walker");
      o->transform().SetPosition(plan.start - glm::vec3(0, 0.5f * kCapsuleHeight, 0));
      auto* capsule = o->AddComponent<CapsuleController>();
      capsule->radius = kCapsuleRadius;
      capsule->height = kCapsuleHeight;
      capsule->center = {0.0f, 0.5f * kCapsuleHeight, 0.0f};
      auto* w = o->AddComponent<BenchWalker>();
      w->plan = std::move(plan);
      w->capsule = capsule;
      walkers.push_back(w);
    }
  }
  void Moves() {
    for (BenchWalker* w : walkers) w->Stride();
  }
};

constexpr int kWarmupFrames = 120;  ///< let the walkers land and spread out first

void BM_ControllerMove(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SceneCourse course(count, state.range(1) != 0);
  for (int i = 0; i < kWarmupFrames; ++i) course.scene.Step(kFrameDt);
  const LoopClock clock;
  for (auto _ : state) course.Moves();
  state.counters["us_per_move"] = clock.Microseconds() / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_ControllerMove)
    ->ArgNames({"capsules", "crowd"})
    ->Args({1, 0})->Args({10, 0})->Args({100, 0})->Args({1000, 0})
    ->Args({10, 1})->Args({100, 1})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SceneFrame(benchmark::State& state) {
  SceneCourse course(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (int i = 0; i < kWarmupFrames; ++i) course.scene.Step(kFrameDt);
  for (auto _ : state) course.scene.Step(kFrameDt);
}
BENCHMARK(BM_SceneFrame)
    ->ArgNames({"capsules", "crowd"})
    ->Args({1000, 0})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PhysicsStep(benchmark::State& state) {
  SceneCourse course(static_cast<int>(state.range(0)), false);
  for (int i = 0; i < kWarmupFrames; ++i) course.scene.Step(kFrameDt);
  PhysicsWorld& physics = PhysicsWorld::Of(course.scene);
  for (auto _ : state) {
    state.PauseTiming();
    course.Moves();
    state.ResumeTiming();
    physics.FixedStep(kFrameDt);
  }
}
BENCHMARK(BM_PhysicsStep)->ArgName("capsules")->Arg(1000)->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

/// Loading many static boxes: a scene batch of N box colliders (spread over a 1,000 x 1,000
/// field, or all piled in one spot as a duplicated object would be), up to the end of the
/// first frame, whose physics step brings them into the world and runs the trigger pass.
void BM_LoadStaticBoxes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool piled = state.range(1) != 0;
  for (auto _ : state) {
    Scene scene;
    scene.time().fixedDeltaTime = kFrameDt;
    BenchRandom rnd(3);
    scene.BeginBatch();
    for (int i = 0; i < count; ++i) {
      SceneObject* o = scene.CreateObject("box");
      if (!piled) o->transform().SetPosition({rnd.Range(-500, 500), rnd.Range(0, 20), rnd.Range(-500, 500)});
      o->AddComponent<BoxCollider>()->size = {2, 1, 2};
    }
    scene.CommitBatch();
    scene.Step(kFrameDt);
    state.PauseTiming();
    benchmark::DoNotOptimize(PhysicsWorld::Of(scene).colliderCount());
    state.ResumeTiming();  // the scene's teardown is not part of the load, but is timed the same in every case
  }
}
BENCHMARK(BM_LoadStaticBoxes)
    ->ArgNames({"boxes", "piled"})
    ->Args({20000, 0})->Args({20000, 1})->Args({50000, 0})->Args({50000, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sky::bench
