// The ghosts: a finished best run becomes the ghost (and its file beside the store), the next
// run sees it exactly where the best run was at the same run time, in its translucent colour,
// switchable; a later launch races the same ghost only while the stored best is its time. The
// leaderboard's best entry's ghost is raced as the world record, chosen on the same switch, and
// fetched again when the board's best entry changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/anim/Animator.h"
#include "engine/anim/ProceduralCharacter.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Widgets.h"
#include "game/RegisterGame.h"
#include "game/finish/Leaderboard.h"
#include "game/rivals/GhostRunner.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/FileLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"

namespace game::test {
namespace {

using sky::sdk::LeaderboardUpload;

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
  /// The scene; with `board`, a one-row leaderboard on the client's board whose best entry's
  /// ghost is the world record, and the switch's label.
  void Open(sky::sdk::FileLeaderboardBackend* board = nullptr) {
    scene.reset();
    prefs.reset();
    prefs = std::make_unique<sky::PrefsStore>(path);
    scene = std::make_unique<sky::Scene>();
    scene->SetService<sky::PrefsStore>(prefs.get());
    if (board)
      scene->AddService(std::make_unique<sky::sdk::LeaderboardClient>(std::unique_ptr<sky::sdk::LeaderboardBackend>(board),
                                                                      scene->mainThread()));
    const std::string world = board ? R"J(, "recordFigure": "#recordFigure", "leaderboard": "#board", "choiceText": "#label")J" : "";
    const std::string boardObjects = board ? R"J(,
        {"id": "label", "components": [{"type": "Text"}]},
        {"id": "name0", "components": [{"type": "Text"}]}, {"id": "time0", "components": [{"type": "Text"}]},
        {"id": "rank0"}, {"id": "bg0", "components": [{"type": "Image"}]}, {"id": "data"}, {"id": "load"},
        {"id": "board", "components": [{"type": "Leaderboard", "names": ["#name0"], "time": ["#time0"], "rank": ["#rank0"],
          "backgroundPlayer": ["#bg0"], "leaderboardDataPanel": "#data", "leaderboardLoadPanel": "#load",
          "playerRankLast": "#name0", "PublicKey": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]})J" : "";
    ASSERT_TRUE(sky::SceneLoader::LoadText(*scene, R"J({"fixedDeltaTime": 0.02, "objects": [
        {"id": "clockText", "components": [{"type": "Text"}]},
        {"id": "clock", "components": [{"type": "Timer", "text": "#clockText"}]},
        {"id": "runner", "components": [{"type": "Animator", "parameters": [{"name": "MoveSpeed", "kind": "float"}]}]},
        {"id": "ghost", "components": [{"type": "GhostRunner", "runner": "#runner", "timer": "#clock", "figure": "#ghostFigure")J" +
                                          world + R"J(}],
         "children": [{"id": "ghostFigure", "components": [{"type": "SkinnedMesh"}, {"type": "ProceduralCharacter", "ghostColor": [0.6, 0.8, 1, 0.35]}]},
                      {"id": "recordFigure", "active": false, "components": [{"type": "SkinnedMesh"}, {"type": "ProceduralCharacter", "ghostColor": [1, 0.8, 0.3, 0.35]}]}]})J" +
                                          boardObjects + "]}",
                                          "ghost.json"));
    timer = scene->FindById("clock")->GetComponent<Timer>();
    ghost = scene->FindById("ghost")->GetComponent<GhostRunner>();
    figure = scene->FindById("ghostFigure");
    recordFigure = scene->FindById("recordFigure");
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
  float GhostX() const { return figure->transform().position().x; }
  float RecordX() const { return recordFigure->transform().position().x; }
  std::string Label() const { return scene->FindById("label")->GetComponent<sky::Text>()->text; }

  std::filesystem::path path;
  std::unique_ptr<sky::PrefsStore> prefs;
  std::unique_ptr<sky::Scene> scene;
  Timer* timer = nullptr;
  GhostRunner* ghost = nullptr;
  sky::SceneObject* figure = nullptr;
  sky::SceneObject* recordFigure = nullptr;
};

/// A world record's pose track whose runner stands at x = offset + 10 t.
nlohmann::json RecordTrack(float offset) {
  sky::GhostTrack track;
  for (int i = 0; i <= 100; ++i) {
    sky::GhostSample s;
    s.runTime = 0.02f * static_cast<float>(i);
    s.position = {offset + 10.0f * s.runTime, 0.0f, 0.0f};
    track.Add(s);
  }
  return nlohmann::json::parse(track.Write());
}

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

  // The pause panel's switch: without a world record, only mine and off.
  ghost->NextGhost();
  EXPECT_EQ(ghost->ghostChoice, GhostChoice::Off);
  Frame(1021.0f);
  EXPECT_FALSE(figure->activeSelf());
  ghost->NextGhost();
  EXPECT_EQ(ghost->ghostChoice, GhostChoice::Mine);
  Frame(1022.0f);
  EXPECT_TRUE(figure->activeSelf());
  EXPECT_FALSE(recordFigure->activeSelf()) << "no world record raced without a board";
}

TEST_F(GhostRunnerTest, TheWorldRecordIsRacedWhenChosenAndFollowsTheBoardsBestEntry) {
  auto* board = new sky::sdk::FileLeaderboardBackend({{"ace", 40}, {"bob", 55}});
  board->KeepGhost(1, RecordTrack(100.0f));
  Open(board);
  std::vector<std::string> requests;
  sky::Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "leaderboard" && f["op"] == "ghost") requests.push_back(f["status"].get<std::string>());
  });
  for (int i = 1; i <= 10; ++i) Frame(static_cast<float>(i));
  ASSERT_FALSE(ghost->recordGhost().empty()) << "asked for at start";
  EXPECT_EQ(requests, (std::vector<std::string>{"sent", "ok"}));
  EXPECT_EQ(Label(), "Ghost: mine");
  EXPECT_FALSE(recordFigure->activeSelf()) << "the own ghost is the first choice";

  // The switch: record, both, off, mine.
  ghost->NextGhost();
  Frame(11.0f);
  EXPECT_EQ(Label(), "Ghost: record");
  ASSERT_TRUE(recordFigure->activeSelf());
  EXPECT_FALSE(figure->activeSelf());
  // Where the record's run was at this run time (its last pose at or before it).
  EXPECT_EQ(RecordX(), ghost->recordGhost().At(timer->currentTime)->position.x);
  EXPECT_NEAR(RecordX(), 100.0f + 10.0f * timer->currentTime, 0.21f);
  std::vector<sky::DrawItem> items;
  recordFigure->GetComponent<sky::ProceduralCharacter>()->CollectDrawItems(items);
  ASSERT_FALSE(items.empty());
  EXPECT_FLOAT_EQ(items.front().color.r, 1.0f) << "in its own colour";
  EXPECT_FLOAT_EQ(items.front().color.a, 0.35f);
  ghost->NextGhost();
  EXPECT_EQ(Label(), "Ghost: both");
  ghost->NextGhost();
  Frame(12.0f);
  EXPECT_EQ(Label(), "Ghost: off");
  EXPECT_FALSE(recordFigure->activeSelf());
  ghost->NextGhost();
  EXPECT_EQ(Label(), "Ghost: mine");

  // The same best entry at the next filling: nothing asked again.
  scene->FindById("board")->GetComponent<Leaderboard>()->GetLeaderboard();
  for (int i = 0; i < 3; ++i) Frame(12.0f);
  EXPECT_EQ(requests.size(), 2u);

  // A new record on the board, whose ghost the server has not made: no world record any more,
  // and a choice that raced it falls back to the own ghost.
  ghost->NextGhost();
  EXPECT_EQ(ghost->ghostChoice, GhostChoice::Record);
  LeaderboardUpload faster{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "cid", 30, {}, {}};
  ASSERT_TRUE(board->Upload(faster).ok);
  board->KeepGhost(1, nlohmann::json::object());  // not a pose track
  scene->FindById("board")->GetComponent<Leaderboard>()->GetLeaderboard();
  for (int i = 0; i < 3; ++i) Frame(12.0f);
  EXPECT_EQ(requests, (std::vector<std::string>{"sent", "ok", "sent", "ok"}));
  EXPECT_TRUE(ghost->recordGhost().empty());
  EXPECT_EQ(ghost->ghostChoice, GhostChoice::Mine);
  EXPECT_EQ(Label(), "Ghost: mine");
  ghost->NextGhost();
  EXPECT_EQ(ghost->ghostChoice, GhostChoice::Off) << "no world record to choose";
  sky::Trace::SetSink(nullptr);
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
