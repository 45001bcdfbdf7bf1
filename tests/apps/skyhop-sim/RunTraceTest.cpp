// What a run's trace and summary tell a designer: the template course run to the finish, a
// position sampled with --every, and a script click that acts as a tap does.
#include <algorithm>

#include "tests/apps/skyhop-sim/RunSim.h"

namespace {

using nlohmann::json;
using simtest::RunSim;
using simtest::Source;

// Arguments shared by the tests that play the whole course. At 60 frames per second, 10 seconds
// make the 600 frames that the checks below count on.
const std::string kTemplate = "--scene " + Source("assets/scenes/template-course.json") + " --input " +
                              Source("assets/scenes/template-course-input.json") + " --seconds 10";

// Reduces each game line of the trace to a short phrase and compares the whole list, so a missing,
// extra or reordered line fails. The trace goes to stdout and stderr is kept apart, which lets the
// summary be compared as a complete text.
TEST(RunTrace, TheTemplateCourseRunsToTheFinishAndTheGameLinesTellTheStory) {
  const auto r = RunSim(kTemplate + " --trace -", true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> story;
  for (const json& l : r.lines) {
    // Holds for lines of every kind, not just the game lines, so it comes before the filter.
    ASSERT_TRUE(l.contains("frame") && l.contains("time") && l.contains("kind")) << l;
    if (l["kind"] != "game") continue;
    std::string s = l["event"].get<std::string>();
    // This list fixes the order of the words, whatever the order in the JSON. An event "respawned"
    // with level 1 and cause "hazard" becomes "respawned 1 hazard"; strings go in without quotes,
    // other values as their JSON text.
    for (const char* key : {"level", "cause", "panel", "name", "timeText", "record", "score"})
      if (l.contains(key)) s += " " + (l[key].is_string() ? l[key].get<std::string>() : l[key].dump());
    story.push_back(s);
  }
  const std::vector<std::string> expected{
      "level reached 1",         "respawned 1 hazard",   "end of course 1",
      "panel shown name",        "name stored template-runner",
      "finished 0:00:07 first",  "upload sent template-runner 7", "upload accepted template-runner 7",
  };
  EXPECT_EQ(story, expected);
  // The line a script's click or set causes carries its frame's own time.
  const auto stored = std::find_if(r.lines.begin(), r.lines.end(), [](const json& l) { return l.value("event", "") == "name stored"; });
  // Must stop the test here, since the next lines read through the iterator.
  ASSERT_NE(stored, r.lines.end());
  EXPECT_EQ((*stored)["frame"], 460);
  EXPECT_NEAR((*stored)["time"].get<double>(), 460.0 / 60.0, 1e-5);
  // The complete stderr text, so a single further warning or message fails the test. 600 frames /
  // 60 = 10.00 s.
  EXPECT_EQ(r.err, "skyhop-sim: 600 frames, 10.00 s of game time, level 1 of 0-2, finished in 0:00:07, 0 errors, 0 warnings\n");
}

TEST(RunTrace, WithoutATraceTheSummaryStillSaysHowTheRunWent) {
  const auto r = RunSim("--scene " + Source("assets/scenes/template-course.json") + " --frames 30", true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "skyhop-sim: 30 frames, 0.50 s of game time, level 0 of 0-2, not finished, 0 errors, 0 warnings\n");
}

// Plays the course twice: once with the position thinned by --every 30, once with each change
// printed, which supplies the true last position. --every belongs to the watch before it, so the
// level watch after it is not thinned. The single quotes keep the shell from taking # as the start
// of a comment.
TEST(RunTrace, EverySamplesAChangingValueAtMostOncePerNFramesAndEndsOnItsLastValue) {
  const auto every = RunSim(kTemplate + " --trace - --watch '#runner.position' --every 30 --watch '#runner/PlayerLevelBehaviour.levelPlayer'", true);
  const auto all = RunSim(kTemplate + " --trace - --watch '#runner.position'", true);
  ASSERT_EQ(every.exitCode, 0) << every.err;
  std::vector<json> sampled, full, levels;
  for (const json& l : every.lines)
    if (l["kind"] == "watch") (l["path"] == "#runner.position" ? sampled : levels).push_back(l);
  for (const json& l : all.lines)
    if (l["kind"] == "watch") full.push_back(l);
  // Guards front() and back() below, and makes sure the loop has at least one gap to compare.
  ASSERT_GE(sampled.size(), 2u);
  EXPECT_EQ(sampled.front()["frame"], 1);
  // The gap is checked up to the last sample, so the closing value may not come early either.
  for (size_t i = 1; i < sampled.size(); ++i)
    EXPECT_GE(sampled[i]["frame"].get<long long>() - sampled[i - 1]["frame"].get<long long>(), 30) << sampled[i];
  // 600 frames at one sample per 30 give 20; the bound leaves room for two more, 22 in all.
  EXPECT_LE(sampled.size(), 600u / 30 + 2);
  EXPECT_EQ(sampled.back()["value"], full.back()["value"]);  // the run's last position
  // A watch without --every prints every change: the level's two values.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1]["value"], 1);
}

// A coin button filling the screen: its click pulses the coin label's scale for 0.2 s up and 0.2 s down.
const char* kCoinScene = R"json({"objects": [
  {"id": "wallet", "name": "wallet", "components": [{"type": "MoneyManager", "_textMoney": "#coins", "_textContainer": "#coinBox"}]},
  {"id": "ui", "name": "ui", "components": [{"type": "Canvas"}], "children": [
    {"id": "coinBox", "name": "coinBox", "children": [{"id": "coins", "name": "coins", "components": [{"type": "Text", "text": "0"}]}]},
    {"id": "coinButton", "name": "coinButton", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image"}, {"type": "Button", "onClick": ["#wallet/MoneyManager.UpdateMoney(10)"]}]}]}]})json";

// Plays the same scene with a scripted click and with a pointer that goes down and up within frame
// 30. The button is stretched over the whole screen, so the position 100, 100 lands on it.
TEST(RunTrace, AScriptClickActsExactlyAsATapInThatFrame) {
  const std::string scene = simtest::WriteTemp("coin-scene.json", kCoinScene);
  const std::string click = simtest::WriteTemp("coin-click.json", R"({"events": [{"frame": 30, "click": "#coinButton"}]})");
  const std::string tap = simtest::WriteTemp("coin-tap.json", R"({"events": [
      {"frame": 30, "pointer": {"id": 0, "phase": "began", "pos": [100, 100]}},
      {"frame": 30, "pointer": {"id": 0, "phase": "ended", "pos": [100, 100]}}]})");
  const std::string args = "--scene " + scene + " --frames 60 --trace - --watch '#coinBox.localScale' --watch '#coins/Text.text'";
  const auto clicked = RunSim(args + " --input " + click, true);
  const auto tapped = RunSim(args + " --input " + tap, true);
  ASSERT_EQ(clicked.exitCode, 0) << clicked.err;
  ASSERT_EQ(tapped.exitCode, 0) << tapped.err;
  // Compares the two traces as text, so the frame, the order and the value of each printed line
  // must agree.
  EXPECT_EQ(clicked.out, tapped.out);
  // The pulse peaks 12 frames (0.2 s) after the tap's frame.
  const json* peak = nullptr;
  for (const json& l : clicked.lines)
    if (l["path"] == "#coinBox.localScale" && (!peak || l["value"][0] > (*peak)["value"][0])) peak = &l;
  ASSERT_NE(peak, nullptr);
  // The search replaces its pick only with a larger x scale, so this is the first frame at the
  // peak: 30 + 0.2 s * 60 = 42.
  EXPECT_EQ((*peak)["frame"], 42);
  EXPECT_FLOAT_EQ((*peak)["value"][0].get<float>(), 1.2f);
}

}  // namespace
