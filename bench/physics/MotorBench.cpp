// The capsule motor on the bare collision world: the cost of one Move, and of a frame's
// trigger pass, without scene objects; and the peer's own course (PeerCourse.h), run the way
// the peer runs it, so that the two figures of a row measure the same work.
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench/physics/BenchCourse.h"
#include "bench/physics/PeerCourse.h"
#include "engine/physics/CapsuleMotor.h"

namespace sky::bench {
namespace {

// Builds the seeded course in a bare collision world and walks its capsules through it. The
// constructor adds boxes, then triggers, then one capsule per walker, so index i names the same
// walker in `walkers`, `capsules`, `centers` and `grounded`, and its collider group is i + 1. Each
// Frame feeds the last centre and grounded flag into Step, moves the capsule by the result and
// stores both again for the next frame. The benchmarks run warm-up frames before they time
// anything.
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
      // BenchBox holds full sizes and the collider wants halves: the 30 x 1 x 30 floor becomes 15,
      // 0.5, 15, which around its centre at y = -0.5 puts the top at 0.
      d.shape.halfExtents = 0.5f * b.size;
      d.position = b.center;
      d.rotation = b.rotation;
      world.Add(d);
    }
    // No rotation is copied here because CourseTriggers makes every volume with a zero turn; a
    // turned trigger would need it set.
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
      // One settings object serves all walkers, so the group must be set before each Move. It has
      // to match the i + 1 given in the constructor, or the capsule would not be told to ignore
      // its own collider.
      settings.ignoreGroup = static_cast<std::uint32_t>(i + 1);
      // Step reads the grounded flag of the previous frame. On the ground the fall speed restarts
      // at -9.81 / 60 = -0.16 units/s, so even a standing walker is pushed down by about 0.003
      // units.
      const glm::vec3 d = walkers[i].Step(centers[i], grounded[i]);
      const MotorResult r = motor.Move(world, settings, centers[i], d, grounded[i]);
      centers[i] = r.center;
      grounded[i] = r.grounded;
      // The new pose goes in at once, so walkers later in the loop meet this one where it now
      // stands, while earlier ones met it at its old place. The outcome therefore depends on index
      // order.
      world.SetPose(capsules[i], r.center, glm::quat(1, 0, 0, 0));
    }
  }
};

// 120 frames are 2 s of course time; a fall from the highest start, 4 units, takes under 1 s.
constexpr int kWarmupFrames = 120;  ///< let the walkers land and spread out first

using Clock = std::chrono::steady_clock;

void BM_MotorMove(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MotorCourse course(count, state.range(1) != 0);
  for (int i = 0; i < kWarmupFrames; ++i) course.Frame();
  const LoopClock clock;
  for (auto _ : state) course.Frame();
  // The clock starts after the warm-up, and the figure is a share of the whole Frame, steering and
  // SetPose included.
  state.counters["us_per_move"] = clock.Microseconds() / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_MotorMove)
    ->ArgNames({"capsules", "crowd"})
    ->Args({1, 0})->Args({10, 0})->Args({100, 0})->Args({1000, 0})
    ->Args({10, 1})->Args({100, 1})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MotorTriggerPass(benchmark::State& state) {
  MotorCourse course(static_cast<int>(state.range(0)), false);
  // The trigger pass runs in the warm-up too, so the first timed pass follows on from the frame
  // before it.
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

/// The peer's run: 600 frames from the spawn (the first fall included), every character steered
/// then moved once a frame, the others' capsules in the world. Only the moves are timed, as the
/// peer times its move_and_slide loop; each move includes placing the capsule in the world.
void BM_PeerCourseMove(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool crowd = state.range(1) != 0;
  double moveSeconds = 0.0, frameSeconds = 0.0;
  peer::Tally tally;
  for (auto _ : state) {
    // Rebuilt for each iteration from the same default seed, so every run starts at the spawn
    // points with the same platforms.
    peer::Course course(count, crowd ? peer::kCrowdHalf : peer::kSpreadHalf);
    CollisionWorld world;
    for (const peer::Box& b : course.boxes()) {
      ColliderDesc d;
      d.shape.halfExtents = b.halfExtents;
      d.position = b.center;
      d.rotation = b.rotation();
      world.Add(d);
    }
    CapsuleMotor motor;
    CapsuleMotorSettings settings;
    settings.radius = peer::kRadius;
    settings.height = peer::kHeight;
    settings.slopeLimit = 45.0f;
    settings.stepOffset = 0.0f;  // the peer's slide does not step
    std::vector<ColliderHandle> capsules;
    std::vector<glm::vec3> centers;
    std::vector<glm::vec3> velocities(static_cast<size_t>(count));
    std::vector<peer::MoveOutcome> outcomes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      ColliderDesc d;
      d.shape.kind = geometry::ShapeKind::Capsule;
      d.shape.radius = peer::kRadius;
      d.shape.height = peer::kHeight;
      d.position = course.runners()[static_cast<size_t>(i)].spawn;
      d.isMover = true;
      d.group = static_cast<std::uint32_t>(i + 1);
      capsules.push_back(world.Add(d));
      centers.push_back(d.position);
    }
    std::vector<bool> grounded(static_cast<size_t>(count), false);
    const auto runStart = Clock::now();
    Clock::duration moving{};
    for (int frame = 0; frame < peer::kFrames; ++frame) {
      // Steer takes the centre by reference and resets it to the spawn point once it drops below y
      // = -10. Steering everyone before t0 keeps its cost out of the move time.
      for (size_t i = 0; i < centers.size(); ++i) velocities[i] = course.Steer(i, centers[i]);
      const auto t0 = Clock::now();
      for (size_t i = 0; i < centers.size(); ++i) {
        settings.ignoreGroup = static_cast<std::uint32_t>(i + 1);
        const MotorResult r = motor.Move(world, settings, centers[i], velocities[i] * peer::kFrameDt, grounded[i]);
        world.SetPose(capsules[i], r.center, glm::quat(1, 0, 0, 0));
        centers[i] = r.center;
        grounded[i] = r.grounded;
        // Kept for the loop after the timed section. The hit count is read before the next Move
        // because all runners share one motor.
        outcomes[i] = {r.center, r.grounded, r.sides, r.above, static_cast<int>(motor.hits().size())};
      }
      moving += Clock::now() - t0;
      // Must follow the move: it zeroes the vertical speed the floor or ceiling stopped and sets
      // the flags from which the next Steer decides on a jump.
      for (size_t i = 0; i < centers.size(); ++i) course.Moved(i, outcomes[i]);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    const double moveTime = std::chrono::duration<double>(moving).count();
    state.SetIterationTime(moveTime);
    moveSeconds += moveTime;
    frameSeconds += seconds;
    // Overwritten, not summed, so the tally counters describe one run. That is why contacts are
    // divided by count * kFrames, without `runs`, while the summed times are divided by it too.
    tally = course.tally();
  }
  const double runs = static_cast<double>(state.iterations());
  const double moves = runs * count * peer::kFrames;
  state.counters["us_per_move"] = moveSeconds * 1e6 / moves;
  state.counters["frame_us"] = frameSeconds * 1e6 / (runs * peer::kFrames);
  state.counters["contacts_per_move"] = static_cast<double>(tally.contacts) / (count * peer::kFrames);
  state.counters["jumps"] = static_cast<double>(tally.jumps);
  state.counters["landings"] = static_cast<double>(tally.landings);
  state.counters["waypoints"] = static_cast<double>(tally.waypoints);
}
BENCHMARK(BM_PeerCourseMove)
    ->ArgNames({"capsules", "crowd"})
    ->Args({1, 0})->Args({10, 0})->Args({100, 0})->Args({1000, 0})
    ->Args({1, 1})->Args({10, 1})->Args({100, 1})->Args({1000, 1})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sky::bench
