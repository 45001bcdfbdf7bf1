// Frame cost of the course props on their own: platforms of all four kinds, the four rotators
// and blend-shape animators, in equal numbers, at 60 frames/s with 0.02 s fixed steps. Each prop
// should cost a constant few tens of nanoseconds per step or frame, whatever their number.
#include <chrono>

#include <benchmark/benchmark.h>

#include <string>

#include "engine/anim/RegisterAnim.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/props/RegisterProps.h"

namespace {

/// `perKind` objects of each of the nine prop kinds (9 × perKind objects), spread on a grid.
std::string PropsScene(int perKind) {
  static const char* kinds[] = {
      R"({"type": "MoveCube", "speed": 1, "distance": 3})",
      R"({"type": "MoveXCube", "speed": 1, "minX": 3, "maxX": -3})",
      R"({"type": "MoveYCube", "speed": 1, "minY": 3, "maxY": -3})",
      R"({"type": "MoveZCube", "speed": 1, "minZ": 3, "maxZ": -3})",
      R"({"type": "RotateObject"})",
      R"({"type": "RotateObjectY"})",
      R"({"type": "RotateObjectZ"})",
      R"({"type": "RotationScript", "rotationAxis": "X"})",
      R"({"type": "SkinnedMesh", "blendShapes": [{"name": "a"}]}, {"type": "BlendShapeAnimator"})",
  };
  std::string s = R"({"fixedDeltaTime": 0.02, "objects": [)";
  int n = 0;
  for (const char* kind : kinds)
    for (int i = 0; i < perKind; ++i, ++n) {
      if (n) s += ",";
      s += R"({"position": [)" + std::to_string(n % 100) + ", 0, " + std::to_string(n / 100) +
           R"(], "components": [)" + kind + "]}";
    }
  return s + "]}";
}

void BM_PropsFrame(benchmark::State& state) {
  sky::RegisterAnimTypes();
  game::RegisterPropsTypes();
  sky::Scene scene;
  const int perKind = static_cast<int>(state.range(0));
  if (!sky::SceneLoader::LoadText(scene, PropsScene(perKind), "bench")) {
    state.SkipWithError("scene did not load");
    return;
  }
  for (int i = 0; i < 60; ++i) scene.Step(1.0f / 60.0f);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.Step(1.0f / 60.0f);
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double props = 9.0 * perKind;
  state.counters["props"] = props;
  state.counters["ns_per_prop"] = ns / (static_cast<double>(state.iterations()) * props);
  state.SetLabel("one frame; 5 of 6 frames hold a fixed step");
}
BENCHMARK(BM_PropsFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
