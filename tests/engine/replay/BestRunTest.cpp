// The best run beside the saved progress: written when the store flushes a new best time, and
// taken back only together with exactly that time.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/replay/BestRun.h"
#include "tests/sdk/TempFolder.h"

namespace skytest {
namespace {

using sky::sdk::test::TempFolder;
using sky::sdk::test::WriteFile;

sky::RunRecorder Recorder() {
  sky::RecordingHeader header;
  header.build = "b";
  header.sceneHash = sky::SceneFileHash("scene");
  sky::RunRecorder recorder(header);
  recorder.Record(1, sky::RunRecorder::KeyEvent("space", true));
  return recorder;
}

TEST(BestRun, LivesBesideThePreferencesFile) {
  EXPECT_EQ(sky::BestRunPath("/home/a/.local/share/skyhop/prefs.json"),
            std::filesystem::path("/home/a/.local/share/skyhop/prefs.best-run.json"));
}

TEST(BestRun, AFlushedNewBestSavesTheRunUpToThatFrame) {
  TempFolder folder;
  const std::string file = folder / "prefs.best-run.json";
  sky::RunRecorder recorder = Recorder();
  long long frame = 90;
  sky::BestRunKeeper keeper(file, "CurrentTime", recorder, [&] { return frame; });

  // Another key, or the time without a flush, writes nothing.
  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Set, "LevelPreviousGame", sky::PrefsValue{3}}), "");
  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Flush, "", std::nullopt}), "");
  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Set, "CurrentTime", sky::PrefsValue{61.5f}}), "");
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Flush, "", std::nullopt}), "");
  std::string why;
  const std::optional<sky::Recording> best = sky::LoadBestRun(file, 61.5f, why);
  ASSERT_TRUE(best) << why;
  EXPECT_EQ(best->frames, 90);
  EXPECT_EQ(best->events.size(), 1u);

  // A later flush without a new time saves the same best run again, up to its frame: what came
  // after the finish (the name typed for the upload) belongs to it.
  recorder.Record(95, sky::RunRecorder::KeyEvent("space", false));
  frame = 100;
  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Flush, "", std::nullopt}), "");
  std::optional<sky::Recording> longer = sky::LoadBestRun(file, 61.5f, why);
  ASSERT_TRUE(longer) << why;
  EXPECT_EQ(longer->frames, 100);
  EXPECT_EQ(longer->events.size(), 2u);

  // Long after the best, a flush leaves the file as it was.
  frame = 100 + 10LL * 60 * 60 + 1;
  recorder.Record(frame, sky::RunRecorder::KeyEvent("space", true));
  EXPECT_EQ(keeper.OnPrefs({sky::PrefsOp::Flush, "", std::nullopt}), "");
  EXPECT_EQ(sky::LoadBestRun(file, 61.5f, why)->frames, 100);
}

TEST(BestRun, IsTakenOnlyWithTheTimeItMade) {
  TempFolder folder;
  const std::string file = folder / "best.json";
  std::string why;
  EXPECT_FALSE(sky::LoadBestRun(file, 10.0f, why));
  EXPECT_EQ(why, "");  // no file is no error

  sky::Recording run = Recorder().Snapshot(5);
  run.header.time = 10.0f;
  ASSERT_EQ(sky::SaveBestRun(file, run), "");
  EXPECT_TRUE(sky::LoadBestRun(file, 10.0f, why)) << why;
  // The store holds another best (the file is from before a crash, or the store was reset).
  EXPECT_FALSE(sky::LoadBestRun(file, std::nextafter(10.0f, 0.0f), why));
  EXPECT_NE(why.find("not the one that made the best time"), std::string::npos) << why;

  WriteFile(file, sky::WriteRecording(run).substr(0, 40));
  EXPECT_FALSE(sky::LoadBestRun(file, 10.0f, why));
  EXPECT_NE(why.find("not JSON"), std::string::npos) << why;
}

}  // namespace
}  // namespace skytest
