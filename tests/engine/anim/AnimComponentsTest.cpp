/*
 * Loads a small JSON scene before each test, then works on its animator and skinned mesh from two
 * sides: the components' own C++ methods and textual property paths such as
 * "#player/Animator.MoveSpeed". A value set on one side is read back on the other, which shows
 * that both reach the same state. The captured log is checked too, since some misuse is reported
 * only there. The last test loads malformed scenes and checks where each error points.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

using nlohmann::json;

// The animator parameters carry no values and "Wobble" has no weight, so the tests can see the
// defaults; "Extend" starts at 40 to show that a given weight is kept.
constexpr const char* kScene = R"({
  "objects": [
    {"id": "player", "name": "Player", "components": [
      {"type": "Animator", "parameters": [
        {"name": "MoveSpeed", "kind": "float"}, {"name": "CurrentGait", "kind": "int"},
        {"name": "IsGrounded", "kind": "bool"}]}]},
    {"id": "spikes", "name": "Spikes", "components": [
      {"type": "SkinnedMesh", "mesh": "spikeBall", "material": "red",
       "blendShapes": [{"name": "Extend", "weight": 40}, {"name": "Wobble"}]}]}
  ]})";

class AnimComponentsTest : public ::testing::Test {
 protected:
  // The component types are registered before the load because the scene names them by string. The
  // members are constructed before this body runs, so a test that expects an empty log covers the
  // load as well.
  AnimComponentsTest() {
    Log::SetStderr(false);
    RegisterAnimTypes();
    const LoadResult r = SceneLoader::LoadText(scene_, kScene, "anim.json");
    EXPECT_TRUE(r.ok) << r.error;
  }
  // The stderr switch is static, so it is turned back on for whatever test runs next in the
  // process.
  ~AnimComponentsTest() override { Log::SetStderr(true); }

  json Read(const std::string& path) {
    json out;
    std::string error;
    EXPECT_TRUE(ReadPath(scene_, path, out, error)) << error;
    return out;
  }
  // Returns the outcome instead of asserting it, so that tests can expect a refusal; the error
  // text is dropped.
  bool Write(const std::string& path, const json& value) {
    std::string error;
    return WritePath(scene_, path, value, error);
  }
  Animator& animator() { return *scene_.FindById("player")->GetComponent<Animator>(); }
  SkinnedMesh& mesh() { return *scene_.FindById("spikes")->GetComponent<SkinnedMesh>(); }

  Scene scene_;
  MemoryLog log_;
};

TEST_F(AnimComponentsTest, AnimatorParametersComeFromTheSceneAndAreReachableByName) {
  EXPECT_EQ(Read("#player/Animator.parameters"), json::parse(R"([{"name":"MoveSpeed","kind":"float"},
      {"name":"CurrentGait","kind":"int"},{"name":"IsGrounded","kind":"bool"}])"));
  EXPECT_EQ(Read("#player/Animator.MoveSpeed"), 0.0);
  EXPECT_EQ(Read("#player/Animator.IsGrounded"), false);

  animator().SetFloat(Animator::StringToHash("MoveSpeed"), 2.5f);
  animator().SetInt(Animator::StringToHash("CurrentGait"), 3);
  EXPECT_EQ(Read("#player/Animator.MoveSpeed"), 2.5);
  EXPECT_EQ(Read("#player/Animator.CurrentGait"), 3);

  EXPECT_TRUE(Write("#player/Animator.IsGrounded", true));
  EXPECT_TRUE(animator().GetBool("IsGrounded"));
  EXPECT_FALSE(Write("#player/Animator.CurrentGait", 1.5));  // an int parameter takes integers only
  EXPECT_FALSE(Write("#player/Animator.IsGrounded", 1));
  EXPECT_FALSE(Write("#player/Animator.Missing", 1.0));
  // The refused 1.5 left the earlier 3 in place, neither rounded nor reset. Refused path writes
  // are reported by their return value alone, so the log stays empty.
  EXPECT_EQ(animator().GetInt("CurrentGait"), 3);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AnimComponentsTest, AnimatorWarningsNameTheObject) {
  // "Speed" is not a declared parameter. The warning identifies the object by its name, "Player",
  // not by its id, "player".
  animator().SetFloat(Animator::StringToHash("Speed"), 1.0f);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.Contains("Animator on 'Player'"));
}

TEST_F(AnimComponentsTest, RedeclaringParametersKeepsValuesWhoseNameAndKindStay) {
  animator().SetFloat("MoveSpeed", 4.0f);
  animator().SetInt("CurrentGait", 2);
  animator().values().SetRecording(true);
  // MoveSpeed keeps its 4 because name and kind both match. CurrentGait turns from int to float,
  // so its 2 is dropped and it reads 0. IsGrounded is left out and disappears, while recording
  // stays on and the redeclaration adds no writes of its own.
  animator().SetParameters({{"MoveSpeed", AnimatorParameterKind::Float},
                            {"CurrentGait", AnimatorParameterKind::Float},
                            {"IsStopped", AnimatorParameterKind::Bool}});
  EXPECT_EQ(animator().GetFloat("MoveSpeed"), 4.0f);
  EXPECT_EQ(animator().GetFloat("CurrentGait"), 0.0f);
  EXPECT_FALSE(animator().GetBool("IsStopped"));
  EXPECT_EQ(animator().values().Find("IsGrounded"), nullptr);
  EXPECT_TRUE(animator().values().recording());
  EXPECT_TRUE(animator().values().writes().empty());
}

TEST_F(AnimComponentsTest, SkinnedMeshFieldsAndBlendShapeWeights) {
  EXPECT_EQ(Read("#spikes/SkinnedMesh.mesh"), "spikeBall");
  EXPECT_EQ(Read("#spikes/SkinnedMesh.material"), "red");
  EXPECT_EQ(Read("#spikes/SkinnedMesh.blendShapes[0].weight"), 40.0);
  EXPECT_EQ(Read("#spikes/SkinnedMesh.blendShapes[1]"), json::parse(R"({"name":"Wobble","weight":0.0})"));

  mesh().SetBlendShapeWeight(1, 62.5f);
  EXPECT_EQ(Read("#spikes/SkinnedMesh.blendShapes[1].weight"), 62.5);
  // A weight above the range is accepted and clamped, so 250 is stored as 100.
  EXPECT_TRUE(Write("#spikes/SkinnedMesh.blendShapes[0].weight", 250));
  EXPECT_EQ(mesh().GetBlendShapeWeight(0), 100.0f);
  EXPECT_EQ(mesh().GetBlendShapeIndex("Wobble"), 1);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AnimComponentsTest, ABlendShapeIndexOutsideTheMeshLogsOneErrorAndDoesNothing) {
  mesh().SetBlendShapeWeight(2, 50.0f);
  EXPECT_EQ(log_.Count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.Contains("SkinnedMesh on 'Spikes'"));
  EXPECT_TRUE(log_.Contains("blendShapes"));
  // The getter also logs on a bad index and returns 0; the count of 2 includes the error from the
  // setter above.
  EXPECT_EQ(mesh().GetBlendShapeWeight(-1), 0.0f);
  EXPECT_EQ(log_.Count(LogLevel::Error), 2);
  EXPECT_EQ(mesh().blendShapeCount(), 2);
}

TEST_F(AnimComponentsTest, BadFieldValuesFailTheLoadWithTheirPath) {
  struct Case {
    const char* json;
    const char* path;
  };
  for (const Case& c : {
           Case{R"({"type": "Animator", "parameters": [{"name": "X", "kind": "double"}]})", "/parameters/0/kind"},
           Case{R"({"type": "Animator", "parameters": {"X": "float"}})", "/parameters"},
           Case{R"({"type": "SkinnedMesh", "blendShapes": [{"name": "A", "weight": "full"}]})", "/blendShapes/0/weight"},
           Case{R"({"type": "SkinnedMesh", "mesh": 3})", "/mesh"},
       }) {
    const LoadResult r = SceneLoader::LoadText(scene_, std::string(R"({"objects": [{"components": [)") + c.json + "]}]}",
                                               "bad.json");
    EXPECT_FALSE(r.ok) << c.json;
    // The loader puts the component's position in front of the field's own path, giving for
    // example "/objects/0/components/0/parameters/0/kind".
    EXPECT_NE(r.error.find(std::string("/objects/0/components/0") + c.path), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace sky
