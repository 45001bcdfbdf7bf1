// Runs the built skyhop-sim as a level designer would and reads its trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::vector<nlohmann::json> lines;
};

std::string SimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

RunResult RunSim(const std::string& args) {
  RunResult r;
  const std::string cmd = SimPath() + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) r.lines.push_back(j);
  }
  return r;
}

std::string Write(const std::string& name, const std::string& text) {
  const fs::path p = fs::path(::testing::TempDir()) / name;
  std::ofstream(p) << text;
  return p.string();
}

const std::string kSample = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/sample.json";

}  // namespace

TEST(Simulator, BadInputExitsTwoWithOneLine) {
  struct Case {
    std::string args;
    std::string fragment;
  };
  const std::string badScript = Write("bad-script.json", R"({"events": [{"frame": 0, "click": "#stopButton"}]})");
  const std::string badClick = Write("bad-click.json", R"({"events": [{"frame": 2, "click": "#nothing"}]})");
  const std::string badKey = Write("bad-key.json", R"({"events": [{"frame": 2, "key": "spaec", "down": true}]})");
  const std::string truncated = Write("truncated.json", R"({"objects": [{"id": )");
  const Case cases[] = {
      {"", "--scene FILE is required"},
      {"--scene " + kSample + " --frames -3", "--frames needs a whole number"},
      {"--scene " + kSample + " --dt 0", "--dt needs a frame time"},
      {"--scene " + kSample + " --bogus", "unknown argument \"--bogus\""},
      {"--scene " + kSample + " --frames 2 --seconds 1", "not both"},
      {"--scene /no/such.json", "cannot open the file"},
      {"--scene " + truncated, "JSON syntax error"},
      {"--scene " + kSample + " --input " + badScript, "/events/0/frame"},
      {"--scene " + kSample + " --input " + badClick + " --frames 5", "frame 2: click \"#nothing\""},
      {"--scene " + kSample + " --watch '#clock/Timer.nope'", "Timer has no field \"nope\""},
      {"--scene " + kSample + " --input " + badKey, "has no control 'spaec'"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunSim(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.fragment), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

TEST(Simulator, SampleRunTracesWatchesClicksSetsAndPrefs) {
  const fs::path prefs = fs::path(::testing::TempDir()) / "sim-prefs.json";
  fs::remove(prefs);
  const std::string script = Write("sample-script.json", R"({"events": [
      {"frame": 3, "set": "#clock/Timer.currentTime", "value": 100},
      {"frame": 5, "click": "#stopButton"},
      {"frame": 6, "call": "#clock/Timer.GetCurrentTimeElapsedText"}]})");
  const RunResult r = RunSim("--scene " + kSample + " --input " + script + " --frames 10 --trace - --prefs " + prefs.string() +
                          " --watch '#clock/Timer.isGameEnd' --watch '#clockText/Text.text'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<nlohmann::json> watches, prefsLines;
  for (const auto& l : r.lines) {
    ASSERT_TRUE(l.contains("frame") && l.contains("time") && l.contains("kind")) << l;
    if (l["kind"] == "watch") watches.push_back(l);
    if (l["kind"] == "prefs") prefsLines.push_back(l);
  }
  ASSERT_GE(watches.size(), 4u);
  EXPECT_EQ(watches[0]["frame"], 1);
  EXPECT_EQ(watches[0]["value"], false);
  bool sawStop = false, sawHundred = false;
  for (const auto& w : watches) {
    if (w["path"] == "#clock/Timer.isGameEnd" && w["value"] == true) {
      EXPECT_EQ(w["frame"], 5);
      sawStop = true;
    }
    if (w["path"] == "#clockText/Text.text" && w["value"] == "0:01:40") sawHundred = true;
  }
  EXPECT_TRUE(sawStop);
  EXPECT_TRUE(sawHundred);
  // The record operation of frame 6 writes the best time, then flushes.
  ASSERT_EQ(prefsLines.size(), 2u);
  EXPECT_EQ(prefsLines[0]["op"], "set");
  EXPECT_EQ(prefsLines[0]["key"], "CurrentTime");
  EXPECT_EQ(prefsLines[0]["type"], "float");
  EXPECT_EQ(prefsLines[1]["op"], "flush");
  EXPECT_EQ(prefsLines[1]["frame"], 6);
  EXPECT_TRUE(fs::exists(prefs));  // left behind for the next run
}

TEST(Simulator, ARecordedRunLastsAsLongAsItsScriptSaysUnlessTheCommandLineSays) {
  // The clock is set to a new time at every frame, so the last watch line is the last frame run.
  nlohmann::json events = nlohmann::json::array();
  for (int frame = 1; frame <= 15; ++frame)
    events.push_back({{"frame", frame}, {"set", "#clock/Timer.currentTime"}, {"value", frame * 10}});
  const std::string script = Write("recorded.json", nlohmann::json{{"frames", 7}, {"events", events}}.dump());
  struct Case {
    std::string length;
    long long lastFrame;
  };
  for (const Case& c : {Case{"", 7}, Case{"--frames 12", 12}, Case{"--seconds 0.1", 6}}) {
    const RunResult r = RunSim("--scene " + kSample + " --input " + script + " " + c.length +
                               " --trace - --watch '#clock/Timer.currentTime'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back()["frame"], c.lastFrame) << c.length;
  }
  const std::string bad = Write("recorded-bad.json", R"({"frames": 0, "events": []})");
  const RunResult r = RunSim("--scene " + kSample + " --input " + bad);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find(bad + ": at /frames: the run's length is a number of frames"), std::string::npos) << r.out;
}

TEST(Simulator, SeededRunsAreIdentical) {
  const std::string args = "--scene " + kSample + " --seconds 3 --trace - --seed 7 --watch '#clock/Timer.currentTime'";
  const RunResult a = RunSim(args), b = RunSim(args);
  ASSERT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_GT(a.lines.size(), 100u);
}
