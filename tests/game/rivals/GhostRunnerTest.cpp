// The ghost: a finished best run becomes the ghost (and its file beside the store), the next
// run sees it exactly where the best run was at the same run time, in its translucent colour,
// switchable; a later launch races the same ghost only while the stored best is its time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/anim/Animator.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "game/RegisterGame.h"
#include "game/rivals/GhostRunner.h"
#include "game/run/Timer.h"

namespace game::test {
namespace {

class GhostRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameTypes();
    path = std::filesystem::path(::testing::TempDir()) / ("ghost-" + std::to_string(::getpid()) + ".json");
    Cleanup();
    Open();
  }
  void TearDown() override {
    scene.reset();
    prefs.reset();
    Cleanup();
  }
  void Cleanup() {
    std::filesystem::remove(path);
    std::filesystem::remove(GhostRunner::GhostPath(path));
  }
  void Open() {
    scene.reset();
    prefs.reset();
    prefs = std::make_unique<sky::PrefsStore>(path);
    scene = std::make_unique<sky::Scene>();
    scene->SetService<sky::PrefsStore>(prefs.get());
    ASSERT_TRUE(sky::SceneLoader::LoadText(*scene, R"J({"fixedDeltaTime": 0.02, "objects": [
        {"id": "clockText", "components": [{"type": "Text"}]},
        {"id": "clock", "components": [{"type": "Timer", "text": "#clockText"}]},
        {"id": "runner", "components": [{"type": "Animator", "parameters": [{"name": "MoveSpeed", "kind": "float"}]}]},
        {"id": "ghost", "components": [{"type": "GhostRunner", "runner": "#runner", "timer": "#clock", "figure": "#ghostFigure"}],
         "children": [{"id": "ghostFigure", "components": [{"type": "SkinnedMesh"}, {"type": "ProceduralCharacter", "ghostColor": [0.6, 0.8, 1, 0.35]}]}]}]})J",
                                          "ghost.json"));
    timer = scene->FindById("clock")->GetComponent<Timer>();
    ghost = scene->FindById("ghost")->GetComponent<GhostRunner>();
    figure = scene->FindById("ghostFigure");
  }
  /// One frame with the runner at x (and running at `speed`), one fixed step of the clock.
  void Frame(float x, float speed = 3.0f) {
    scene->FindById("runner")->transform().SetPosition({x, 0.0f, 0.0f});
    scene->FindById("runner")->GetComponent<sky::Animator>()->SetFloat("MoveSpeed", speed);
    scene->Step(0.02f);
  }
  /// The clock's finish: stop, record the best time (stored and flushed when it is one).
  void Finish() {
    timer->EndGame();
    timer->GetCurrentTimeElapsedText();
  }
  float GhostX() const { return scene->FindById("ghost")->transform().position().x; }

  std::filesystem::path path;
  std::unique_ptr<sky::PrefsStore> prefs;
  std::unique_ptr<sky::Scene> scene;
  Timer* timer = nullptr;
  GhostRunner* ghost = nullptr;
  sky::SceneObject* figure = nullptr;
};

TEST_F(GhostRunnerTest, TheBestRunIsRacedAsAGhostExactlyWhereItWas) {
  for (int i = 1; i <= 50; ++i) Frame(static_cast<float>(i));
  EXPECT_FALSE(figure->activeSelf()) << "no ghost before a finished run";
  Finish();
  Frame(50.0f);
  ASSERT_FALSE(ghost->ghost().empty());
  EXPECT_TRUE(std::filesystem::exists(GhostRunner::GhostPath(path)));

  // The next run, somewhere else: the ghost is where the best run was at the same run time.
  timer->ResetCurrentTime();
  timer->StartGame();
  for (int i = 1; i <= 20; ++i) {
    Frame(1000.0f + static_cast<float>(i), 0.0f);
    ASSERT_TRUE(figure->activeSelf());
    EXPECT_EQ(GhostX(), static_cast<float>(i)) << "frame " << i;
  }
  // Drawn translucent in the ghost colour, posed from the recorded inputs (running, not idle).
  std::vector<sky::DrawItem> items;
  figure->GetComponent<sky::ProceduralCharacter>()->CollectDrawItems(items);
  ASSERT_FALSE(items.empty());
  for (const sky::DrawItem& item : items) {
    EXPECT_TRUE(item.material.empty());
    EXPECT_FLOAT_EQ(item.color.a, 0.35f);
  }
  EXPECT_NE(figure->GetComponent<sky::ProceduralCharacter>()->poser().posture(), sky::Posture::Idle);

  // The pause panel's switch.
  ghost->ToggleGhost();
  Frame(1021.0f);
  EXPECT_FALSE(figure->activeSelf());
  ghost->ToggleGhost();
  Frame(1022.0f);
  EXPECT_TRUE(figure->activeSelf());
}

TEST_F(GhostRunnerTest, ASlowerRunKeepsTheGhostAndALaterLaunchRacesIt) {
  for (int i = 1; i <= 30; ++i) Frame(static_cast<float>(i));
  Finish();
  Frame(30.0f);
  const std::size_t bestSamples = ghost->ghost().size();
  timer->ResetCurrentTime();
  timer->StartGame();
  for (int i = 1; i <= 60; ++i) Frame(-static_cast<float>(i));
  Finish();  // slower: not a best
  Frame(-60.0f);
  EXPECT_EQ(ghost->ghost().size(), bestSamples);

  prefs->Flush();
  Open();
  Frame(500.0f);
  ASSERT_TRUE(figure->activeSelf());
  EXPECT_EQ(GhostX(), 1.0f);

  // A store whose best is not the ghost's time (reset, or the ghost is from before a crash).
  prefs->SetFloat("CurrentTime", 99.0f);
  prefs->Flush();
  Open();
  Frame(500.0f);
  EXPECT_FALSE(figure->activeSelf());
}

}  // namespace
}  // namespace game::test
