// The blend-shape animator's curve over time. Frames of 1/64 s keep every elapsed time exact, so
// progress p at frame k of a half is (k - 1) / 64 / duration and the ease-in-out values are
// worked out by hand: 100 · (3p² − 2p³) is 15.625 at p = 1/4, 50 at 1/2, 84.375 at 3/4.
#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "game/props/BlendShapeAnimator.h"
#include "tests/game/props/PropsFixture.h"

namespace props_test {
namespace {

constexpr float kFrame = 1.0f / 64.0f;  ///< s: binary-exact frame time

class BlendShapes : public PropsScene {
 protected:
  /// "#thing": a mesh with shapes "Smile" and "Open" (weight `openWeight`) and an animator on
  /// shape 1 with the given extra fields.
  void LoadAnimated(const std::string& fields, float openWeight = 0.0f) {
    Load(R"({"objects": [{"id": "thing", "components": [
      {"type": "SkinnedMesh", "mesh": "spikes", "blendShapes": [{"name": "Smile", "weight": 7},
                                                                {"name": "Open", "weight": )" +
         std::to_string(openWeight) + R"(}]},
      {"type": "BlendShapeAnimator", "blendShapeIndex": 1)" + fields + "}]}]}");
  }
  float Weight(int index = 1) { return Get<sky::SkinnedMesh>("thing").blendShapeSet().GetWeight(index); }
  /// Weights after each of `n` frames; element k - 1 is the weight after frame k.
  std::vector<float> Run(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      scene.Step(kFrame);
      out.push_back(Weight());
    }
    return out;
  }
};

struct CurveCase {
  const char* name;
  std::string fields;  ///< animator fields beyond the index
  float startWeight;
  std::vector<std::pair<int, float>> expected;  ///< (frame, weight); "exact" frames compare exactly
  std::vector<int> exactFrames;
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class Curve : public BlendShapes, public ::testing::WithParamInterface<CurveCase> {};

const CurveCase kCurves[] = {
    {"DefaultsRiseForOneSecondThenFall", "", 0.0f,
     {{1, 0.0f}, {17, 15.625f}, {33, 50.0f}, {49, 84.375f},   // up over 64 frames
      {65, 100.0f},                                          // exactly the top, and the fall begins
      {81, 84.375f}, {97, 50.0f}, {113, 15.625f}, {129, 0.0f},  // down
      {145, 15.625f}, {161, 50.0f}, {193, 100.0f}},          // and up again
     {65, 129, 193}},
    {"SpeedTwoMakesHalfSecondHalves", R"(, "animationSpeed": 2)", 0.0f,
     {{9, 15.625f}, {17, 50.0f}, {33, 100.0f}, {49, 50.0f}, {65, 0.0f}, {97, 100.0f}},
     {33, 65, 97}},
    {"FirstHalfRisesFromTheMeshsOwnWeight", "", 40.0f,
     {{1, 40.0f}, {17, 49.375f}, {33, 70.0f}, {65, 100.0f}, {97, 50.0f}, {129, 0.0f}},
     {65, 129}},
    {"LowerMaximum", R"(, "maxBlendShapeValue": 60)", 0.0f,
     {{33, 30.0f}, {65, 60.0f}, {97, 30.0f}, {129, 0.0f}},
     {65, 129}},
    // factor = 2p − 0.5: below 0 until p = 1/4 (the initial weight), above 1 after p = 3/4 (the
    // target). From 20 to 80: p = 1/2 gives 50.
    {"CurveOutsideZeroToOneIsClamped",
     R"(, "maxBlendShapeValue": 80, "animationCurve": [{"time": 0, "value": -0.5, "outTangent": 2},
                                                    {"time": 1, "value": 1.5, "inTangent": 2}])",
     20.0f,
     {{1, 20.0f}, {9, 20.0f}, {17, 20.0f}, {33, 50.0f}, {49, 80.0f}, {57, 80.0f}, {65, 80.0f}},
     {1, 9, 17, 49, 57, 65}},
};

TEST_P(Curve, WeightFollowsTheCurveOverTime) {
  const CurveCase& c = GetParam();
  LoadAnimated(c.fields, c.startWeight);
  int last = 0;
  for (auto& [frame, weight] : c.expected) last = std::max(last, frame);
  const std::vector<float> w = Run(last);
  for (auto& [frame, weight] : c.expected) {
    const bool exact = std::find(c.exactFrames.begin(), c.exactFrames.end(), frame) != c.exactFrames.end();
    if (exact) {
      EXPECT_EQ(w[frame - 1], weight) << "frame " << frame;
    } else {
      EXPECT_NEAR(w[frame - 1], weight, 1e-3f) << "frame " << frame;
    }
  }
  EXPECT_FLOAT_EQ(Weight(0), 7.0f) << "only the chosen shape moves";
}

INSTANTIATE_TEST_SUITE_P(Props, Curve, ::testing::ValuesIn(kCurves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlendShapes, TheMaximumIsReadAgainAtTheStartOfEachRise) {
  LoadAnimated("");
  Run(10);
  Get<game::BlendShapeAnimator>("thing").maxBlendShapeValue = 60.0f;  // during the first rise
  const std::vector<float> w = Run(183);                                 // frames 11..193
  EXPECT_EQ(w[65 - 11], 100.0f) << "the rise under way keeps its target";
  EXPECT_EQ(w[129 - 11], 0.0f);
  EXPECT_NEAR(w[161 - 11], 30.0f, 1e-3f);
  EXPECT_EQ(w[193 - 11], 60.0f);
}

TEST_F(BlendShapes, FindsTheFirstMeshDepthFirstAmongTheChildren) {
  Load(R"({"objects": [{"id": "root", "components": [{"type": "BlendShapeAnimator"}], "children": [
    {"id": "a", "children": [{"id": "a1", "components": [{"type": "SkinnedMesh", "blendShapes": [{"name": "s"}]}]}]},
    {"id": "b", "components": [{"type": "SkinnedMesh", "blendShapes": [{"name": "s"}]}]}]}]})");
  auto& animator = Get<game::BlendShapeAnimator>("root");
  EXPECT_EQ(animator.skinnedMeshRenderer.get(), Object("a1").GetComponent<sky::SkinnedMesh>());
  for (int i = 0; i < 33; ++i) scene.Step(kFrame);
  EXPECT_NEAR(Object("a1").GetComponent<sky::SkinnedMesh>()->blendShapeSet().GetWeight(0), 50.0f, 1e-3f);
  EXPECT_EQ(Object("b").GetComponent<sky::SkinnedMesh>()->blendShapeSet().GetWeight(0), 0.0f);
}

TEST_F(BlendShapes, WithoutAMeshOneErrorAndNothingRuns) {
  sky::MemoryLog log;
  Load(R"({"objects": [{"id": "lonely", "components": [{"type": "BlendShapeAnimator"}],
                        "children": [{"id": "child"}]}]})");
  for (int i = 0; i < 200; ++i) scene.Step(kFrame);
  EXPECT_EQ(log.Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains("#lonely/BlendShapeAnimator"));
  EXPECT_TRUE(log.Contains("no SkinnedMesh found on the object or its children"));
  EXPECT_EQ(scene.runningRoutineCount(), 0);
}

TEST_F(BlendShapes, BadSceneValuesLogOnceAndLeaveTheWeightAlone) {
  const char* cases[] = {R"(, "animationSpeed": 0)", R"(, "animationSpeed": -2)"};
  for (const char* fields : cases) {
    sky::MemoryLog log;
    LoadAnimated(fields, 30.0f);
    const std::vector<float> w = Run(100);
    EXPECT_EQ(w.back(), 30.0f) << fields;
    EXPECT_EQ(log.Count(sky::LogLevel::Error), 1) << fields;
    EXPECT_TRUE(log.Contains("animationSpeed")) << fields;
    scene.Destroy(&Object("thing"));
    scene.Step(kFrame);
  }
  sky::MemoryLog log;
  Load(R"({"objects": [{"id": "thing", "components": [
    {"type": "SkinnedMesh", "blendShapes": [{"name": "only", "weight": 30}]},
    {"type": "BlendShapeAnimator", "blendShapeIndex": 3}]}]})");
  for (int i = 0; i < 100; ++i) scene.Step(kFrame);
  EXPECT_EQ(Get<sky::SkinnedMesh>("thing").blendShapeSet().GetWeight(0), 30.0f);
  EXPECT_EQ(log.Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains("blendShapeIndex"));
  // Fixing the index from the simulator lets the cycle begin at the next frame: 65 frames later
  // the rise from 30 is over.
  Get<game::BlendShapeAnimator>("thing").blendShapeIndex = 0;
  for (int i = 0; i < 65; ++i) scene.Step(kFrame);
  EXPECT_EQ(Get<sky::SkinnedMesh>("thing").blendShapeSet().GetWeight(0), 100.0f);
}

TEST_F(BlendShapes, AnEndlessSpeedSwapsEndsEveryFrameInsteadOfSpinning) {
  LoadAnimated("");
  scene.Step(kFrame);
  Get<game::BlendShapeAnimator>("thing").animationSpeed = std::numeric_limits<float>::infinity();
  // The rise under way keeps its one-second length; after it, halves of zero length: each frame
  // finishes one and the next waits for the following frame.
  const std::vector<float> w = Run(72);
  for (size_t i = 64; i < w.size(); ++i) {
    EXPECT_TRUE(w[i] == 0.0f || w[i] == 100.0f) << "frame " << i << ": " << w[i];
    if (i > 64) {
      EXPECT_NE(w[i], w[i - 1]) << "frame " << i;
    }
  }
}

TEST_F(BlendShapes, HidingStopsTheCycleAndShowingRisesAgainFromWhereItWas) {
  LoadAnimated("");
  Run(33);  // 50, half way up
  Object("thing").SetActive(false);
  const std::vector<float> hidden = Run(20);
  EXPECT_NEAR(hidden.back(), 50.0f, 1e-3f);
  Object("thing").SetActive(true);  // the rise restarts now, from 50
  const std::vector<float> shown = Run(64);
  EXPECT_NEAR(shown[31], 75.0f, 1e-3f);  // half way from 50 to 100
  EXPECT_EQ(shown[63], 100.0f);
}

}  // namespace
}  // namespace props_test
