// What the drawn figures cost a frame: posing a character from its parameters, collecting its
// draw items, and morphing a blend-shape prop whose weight changes every frame. Headless runs
// pay the posing only (the renderer asks for the items).
#include <benchmark/benchmark.h>

#include "engine/anim/HumanoidPose.h"
#include "engine/anim/MorphMesh.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"

namespace {

void BM_PoseFromParameters(benchmark::State& state) {
  sky::HumanoidPoser poser;
  sky::HumanoidInputs in;
  in.moveSpeed = 7.0f;
  in.gait = 3;
  in.headLook = {0.3f, -0.1f};
  for (auto _ : state) {
    poser.Update(in, 1.0f / 60);
    benchmark::DoNotOptimize(poser.pose());
  }
}
BENCHMARK(BM_PoseFromParameters);

void BM_CollectFigureItems(benchmark::State& state) {
  sky::RegisterAnimTypes();
  sky::Scene scene;
  const auto r = sky::SceneLoader::LoadText(scene, R"({"objects": [{"id": "hero", "components": [
    {"type": "SkinnedMesh", "mesh": "robot", "material": "hero"}, {"type": "ProceduralCharacter"}]}]})", "bench.json");
  if (!r) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  scene.Step(1.0f / 60);
  const auto* figure = scene.FindById("hero")->GetComponent<sky::ProceduralCharacter>();
  std::vector<sky::DrawItem> items;
  for (auto _ : state) {
    items.clear();
    figure->CollectDrawItems(items);
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_CollectFigureItems);

void BM_Morph(benchmark::State& state) {
  const sky::MorphMesh* spikes = sky::FindMorphMesh(state.range(0) ? "blob" : "spikes");
  sky::MeshData out;
  float weight = 0.0f;
  for (auto _ : state) {
    weight = weight >= 100.0f ? 0.0f : weight + 1.0f;
    spikes->Morph({{"a", weight}}, out);
    benchmark::DoNotOptimize(out.positions.data());
  }
  state.counters["vertices"] = static_cast<double>(out.positions.size());
}
BENCHMARK(BM_Morph)->ArgName("blob")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
