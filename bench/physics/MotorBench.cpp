// The capsule motor on the bare collision world: the cost of one Move, and of a frame's
// trigger pass, without scene objects.
#include <benchmark/benchmark.h>

#include "bench/physics/BenchCourse.h"
#include "engine/physics/CapsuleMotor.h"

namespace sky::bench {
namespace {

struct MotorCourse {
  CollisionWorld world;
  CapsuleMotor motor;
  CapsuleMotorSettings settings;
  std::vector<Walker> walkers;
  std::vector<ColliderHandle> capsules;
  std::vector<glm::vec3> centers;
  std::vector<bool> grounded;
  std::vector<ColliderPair> entered, exited;

  MotorCourse(int count, bool crowd) : walkers(Walkers(count, crowd)) {
    for (const BenchBox& b : CourseBoxes()) {
      ColliderDesc d;
      d.shape.halfExtents = 0.5f * b.size;
      d.position = b.center;
      d.rotation = b.rotation;
      world.Add(d);
    }
    for (const BenchBox& b : CourseTriggers()) {
      ColliderDesc d;
      d.shape.halfExtents = 0.5f * b.size;
      d.position = b.center;
      d.isTrigger = true;
      world.Add(d);
    }
    settings.radius = kCapsuleRadius;
    settings.height = kCapsuleHeight;
    for (size_t i = 0; i < walkers.size(); ++i) {
      ColliderDesc d;
      d.shape.kind = geometry::ShapeKind::Capsule;
      d.shape.radius = kCapsuleRadius;
      d.shape.height = kCapsuleHeight;
      d.position = walkers[i].start;
      d.isMover = true;
      d.group = static_cast<std::uint32_t>(i + 1);
      capsules.push_back(world.Add(d));
      centers.push_back(walkers[i].start);
      grounded.push_back(false);
    }
  }

  void Frame() {
    for (size_t i = 0; i < walkers.size(); ++i) {
      settings.ignoreGroup = static_cast<std::uint32_t>(i + 1);
      const glm::vec3 d = walkers[i].Step(centers[i], grounded[i]);
      const MotorResult r = motor.Move(world, settings, centers[i], d, grounded[i]);
      centers[i] = r.center;
      grounded[i] = r.grounded;
      world.SetPose(capsules[i], r.center, glm::quat(1, 0, 0, 0));
    }
  }
};

constexpr int kWarmupFrames = 120;  ///< let the walkers land and spread out first

void BM_MotorMove(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MotorCourse course(count, state.range(1) != 0);
  for (int i = 0; i < kWarmupFrames; ++i) course.Frame();
  for (auto _ : state) course.Frame();
  // Seconds per move, printed with its unit ("1.5us").
  state.counters["per_move"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MotorMove)
    ->ArgNames({"capsules", "crowd"})
    ->Args({1, 0})->Args({10, 0})->Args({100, 0})->Args({1000, 0})
    ->Args({10, 1})->Args({100, 1})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MotorTriggerPass(benchmark::State& state) {
  MotorCourse course(static_cast<int>(state.range(0)), false);
  for (int i = 0; i < kWarmupFrames; ++i) {
    course.Frame();
    course.world.UpdateTriggers(course.entered, course.exited);
  }
  for (auto _ : state) {
    state.PauseTiming();
    course.Frame();
    state.ResumeTiming();
    course.world.UpdateTriggers(course.entered, course.exited);
  }
}
BENCHMARK(BM_MotorTriggerPass)->ArgName("capsules")->Arg(1000)->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sky::bench
