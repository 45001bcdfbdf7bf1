// What the renderer does on the CPU each frame before any GL call, on the shipped course: the
// 3D draw list (a walk over every mesh, skinned mesh and draw source, materials resolved,
// translucent shapes sorted) and the UI's triangles (every canvas laid out, text shaped). The
// frame's GL work is measured by `skyhop --stats` (README, "The desktop game").
#include <benchmark/benchmark.h>

#include <string>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/SceneDrawList.h"
#include "engine/render/UiDrawList.h"

namespace {

sim::SimOptions CourseOptions() {
  sim::SimOptions options;
  options.scene = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/course.json";
  options.offline = true;
  return options;
}

struct Course {
  Course() {
    std::string error;
    ok = simulator.Setup(error) && simulator.StepFrame(error) && font.Load(sky::FontAtlas::DefaultFontPath(), error);
    if (!ok) message = error;
  }
  sim::Simulator simulator{CourseOptions()};
  sky::FontAtlas font;
  bool ok = false;
  std::string message;
};

Course& TheCourse() {
  static Course course;
  return course;
}

void BM_CollectSceneDrawList(benchmark::State& state) {
  Course& course = TheCourse();
  if (!course.ok) return state.SkipWithError(course.message.c_str());
  sky::SceneDrawCollector collector;
  sky::SceneDrawList list;
  for (auto _ : state) {
    collector.Collect(course.simulator.scene(), list);
    benchmark::DoNotOptimize(list.opaque.data());
  }
  state.counters["shapes"] = static_cast<double>(list.opaque.size() + list.translucent.size());
}
BENCHMARK(BM_CollectSceneDrawList)->Unit(benchmark::kMicrosecond);

void BM_BuildUiDrawList(benchmark::State& state) {
  Course& course = TheCourse();
  if (!course.ok) return state.SkipWithError(course.message.c_str());
  sky::UiDrawList list;
  for (auto _ : state) {
    sky::BuildUiDrawList(course.simulator.scene(), {1280.0f, 720.0f}, course.font, 0.0, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["triangles"] = static_cast<double>(list.indices.size() / 3);
}
BENCHMARK(BM_BuildUiDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
