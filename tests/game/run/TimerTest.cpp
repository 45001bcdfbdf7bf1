/*
 * Checks how run time is formatted and how the Timer component counts, stops, resets and keeps a
 * best time. The fixture loads a small scene in which the clock writes to a Text found by id, with
 * a preferences store on a temporary file as a service. Tests step the scene by 0.02 s or call the
 * timer directly, then read the timer, the text or a second store opened on the same file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/SceneLoader.h"
#include "game/RegisterGame.h"
#include "game/run/TimeText.h"
#include "game/run/Timer.h"

using namespace sky;
using game::Timer;

TEST(TimeText, FormatsHoursMinutesSeconds) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are dropped, not rounded, so 59.99 still reads 0:00:59. Hours are neither padded nor
  // wrapped at 24: 360000 s reads 100:00:00.
  for (const Case& c : {Case{0, "0:00:00"}, Case{59.9f, "0:00:59"}, Case{59.99f, "0:00:59"}, Case{3725.5f, "1:02:05"},
                        Case{36000, "10:00:00"}, Case{125, "0:02:05"}, Case{360000, "100:00:00"}})
    EXPECT_EQ(game::FormatTime(c.seconds), c.text) << c.seconds;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::RegisterGameTypes();
    // The process id keeps test processes that run side by side off each other's file.
    path = std::filesystem::path(::testing::TempDir()) / ("timer-" + std::to_string(::getpid()) + ".json");
    std::filesystem::remove(path);
    Open();
  }
  void TearDown() override {
    scene.reset();
    prefs.reset();
    std::filesystem::remove(path);
  }
  void Open() {
    // The scene holds a plain pointer to the store, so it must go before the store is replaced.
    // TearDown keeps the same order.
    scene.reset();
    prefs = std::make_unique<PrefsStore>(path);
    scene = std::make_unique<Scene>();
    scene->SetService<PrefsStore>(prefs.get());
    ASSERT_TRUE(SceneLoader::LoadText(*scene, R"J({"fixedDeltaTime": 0.02, "objects": [
        {"id": "t", "components": [{"type": "Text", "text": "start"}]},
        {"id": "clock", "components": [{"type": "Timer", "text": "#t"}]}]})J",
                                      "timer.json"));
    timer = scene->FindById("clock")->GetComponent<Timer>();
    text = scene->FindById("t")->GetComponent<Text>();
  }
  // Runs n fixed steps (one per frame at the fixed rate).
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene->Step(0.02f);
  }

  std::filesystem::path path;
  std::unique_ptr<PrefsStore> prefs;
  std::unique_ptr<Scene> scene;
  // Both pointers belong to the scene and dangle once Open or TearDown resets it.
  Timer* timer = nullptr;
  Text* text = nullptr;
};

TEST_F(TimerTest, CountsFixedStepsAndSetsTheFrameRate) {
  // Fifty float additions of 0.02 stay a hair under one second, as the run time is a float sum.
  Steps(50);
  EXPECT_NEAR(timer->currentTime, 1.0f, 1e-4f);
  EXPECT_EQ(text->text, "0:00:00");
  Steps(1);
  EXPECT_EQ(text->text, "0:00:01");
  EXPECT_EQ(scene->time().targetFrameRate, 60);
}

TEST_F(TimerTest, AStoppedClockChangesNothing) {
  Steps(10);
  timer->EndGame();
  const float t = timer->currentTime;
  const std::string shown = text->text;
  // Two seconds of steps: a running clock would reach 2.2 s and show 0:00:02.
  Steps(100);
  EXPECT_EQ(timer->currentTime, t);
  EXPECT_EQ(text->text, shown);
}

TEST_F(TimerTest, ResetShowsTheOldTimeUntilTheNextStep) {
  timer->SetCurrentTime(3725.5f);
  EXPECT_EQ(text->text, "1:02:05");  // at once
  timer->EndGame();
  timer->ResetCurrentTime();
  timer->StartGame();
  EXPECT_EQ(text->text, "1:02:05");
  Steps(1);
  EXPECT_FLOAT_EQ(timer->currentTime, 0.02f);
  EXPECT_EQ(text->text, "0:00:00");
}

TEST_F(TimerTest, RecordOperationKeepsOnlyStrictlyBetterTimes) {
  struct Case {
    float run;
    float storedBefore;  // -1: clean store
    // The best time read before the comparison, so the better run of 90 still leaves 100 here.
    float storedTimeAfter;
    float bestAfter;
  };
  const Case cases[] = {
      {100, -1, -1, 100},   // first finish: written
      {120, 100, 100, 100}, // slower: nothing written
      {100, 100, 100, 100}, // equal: nothing written
      {90, 100, 100, 90},   // better: written
  };
  for (const Case& c : cases) {
    prefs->DeleteAll();
    if (c.storedBefore != -1) prefs->SetFloat("CurrentTime", c.storedBefore);
    // Puts the starting state on disk, so a case that writes nothing is still read back correctly
    // below.
    prefs->Flush();
    timer->SetCurrentTime(c.run);
    // This getter is the record operation: besides returning the text, it fills storedTime and
    // saves a better run.
    EXPECT_EQ(timer->GetCurrentTimeElapsedText(), game::FormatTime(c.run));
    EXPECT_EQ(timer->storedTime, c.storedTimeAfter);
    // What is on disk is what the record operation flushed.
    PrefsStore reread(path);
    EXPECT_EQ(reread.GetFloat("CurrentTime", -1), c.bestAfter) << c.run << " vs " << c.storedBefore;
  }
}

TEST_F(TimerTest, MissingTextIsOneSceneErrorNotACrash) {
  MemoryLog errors;
  Scene s;
  s.SetService<PrefsStore>(prefs.get());
  ASSERT_TRUE(SceneLoader::LoadText(s, R"J({"objects": [{"id": "clock", "components": [{"type": "Timer"}]}]})J", "t.json"));
  // The missing text is reported on one step only, and the clock still counts 5 x 0.02 = 0.1 s.
  for (int i = 0; i < 5; ++i) s.Step(0.02f);
  EXPECT_EQ(errors.Count(LogLevel::Error), 1);
  EXPECT_TRUE(errors.Contains("#clock/Timer.text"));
  EXPECT_NEAR(s.FindById("clock")->GetComponent<Timer>()->currentTime, 0.1f, 1e-5f);
}
