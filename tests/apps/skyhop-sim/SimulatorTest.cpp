// Runs the built skyhop-sim as a level designer would and reads its trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// What one run left behind. The exit code stays -1 when the process could not be started or did
// not exit by itself; lines holds just the output lines that parse as JSON, while out keeps
// everything.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::vector<nlohmann::json> lines;
};

// SKYHOP_BIN replaces the build folder, not the program's path: the same
// /apps/skyhop-sim/skyhop-sim is added to either.
std::string SimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

// The command goes through a shell, so a watch path must be quoted in args: an unquoted # at the
// start of a word would turn the rest of the command into a comment. Standard error is folded into
// standard output, so out shows messages and trace together.
RunResult RunSim(const std::string& args) {
  RunResult r;
  const std::string cmd = SimPath() + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it. The status is a wait status, and its exit code means something only when
  // the process exited normally.
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a line that is not JSON gives a discarded value and is passed over, so
    // plain messages may stand among the trace lines.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded()) r.lines.push_back(j);
  }
  return r;
}

// The stream is a temporary, closed at the end of its statement, so the text is on disk before a
// simulator is started on it. A second call with the same name replaces the file.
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
  // Frames count from 1, so an event at frame 0 is refused, and the message points at it as
  // /events/0/frame. The unknown click target is at frame 2, within the 5 frames asked for, and
  // its message names that frame.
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
    // out holds both streams, so one newline means that nothing was printed besides the error, not
    // even a trace line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

TEST(Simulator, SampleRunTracesWatchesClicksSetsAndPrefs) {
  const fs::path prefs = fs::path(::testing::TempDir()) / "sim-prefs.json";
  // A best time left by an earlier run could change what the record operation writes, so the run
  // starts without a prefs file.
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
  // Two paths are watched: a first value for each, then the clock text's change at the set and
  // isGameEnd's at the click, make at least four lines.
  ASSERT_GE(watches.size(), 4u);
  EXPECT_EQ(watches[0]["frame"], 1);
  EXPECT_EQ(watches[0]["value"], false);
  bool sawStop = false, sawHundred = false;
  for (const auto& w : watches) {
    if (w["path"] == "#clock/Timer.isGameEnd" && w["value"] == true) {
      EXPECT_EQ(w["frame"], 5);
      sawStop = true;
    }
    // The script sets the clock to 100 seconds, which the text shows as 1 minute 40.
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
  // The events go on to frame 15, past the end of each run below, so the last watch line shows
  // where the run was cut off and not where the script ran out.
  for (int frame = 1; frame <= 15; ++frame)
    events.push_back({{"frame", frame}, {"set", "#clock/Timer.currentTime"}, {"value", frame * 10}});
  const std::string script = Write("recorded.json", nlohmann::json{{"frames", 7}, {"events", events}}.dump());
  struct Case {
    std::string length;
    long long lastFrame;
  };
  // With no option the script's own 7 frames count; --frames 12 overrides them upwards, and
  // --seconds 0.1 downwards, to 6 frames of 1/60 s.
  for (const Case& c : {Case{"", 7}, Case{"--frames 12", 12}, Case{"--seconds 0.1", 6}}) {
    const RunResult r = RunSim("--scene " + kSample + " --input " + script + " " + c.length +
                               " --trace - --watch '#clock/Timer.currentTime'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back()["frame"], c.lastFrame) << c.length;
  }
  // A length of 0 frames is refused as a mistake in the script file, not taken as an empty run.
  const std::string bad = Write("recorded-bad.json", R"({"frames": 0, "events": []})");
  const RunResult r = RunSim("--scene " + kSample + " --input " + bad);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find(bad + ": at /frames: the run's length is a number of frames"), std::string::npos) << r.out;
}

TEST(Simulator, SeededRunsAreIdentical) {
  // Three seconds are 180 frames, enough for the clock to leave well over 100 lines. The count
  // checked at the end keeps two nearly empty outputs from passing as identical.
  const std::string args = "--scene " + kSample + " --seconds 3 --trace - --seed 7 --watch '#clock/Timer.currentTime'";
  const RunResult a = RunSim(args), b = RunSim(args);
  ASSERT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_GT(a.lines.size(), 100u);
}

// The interstitial open from frame 41 to frame 360 (its close control works after 5 s, from frame
// 341): the clock stands still behind it and goes on from the same value once the script closes it.
TEST(Simulator, TheRunStandsStillBehindAFullScreenAd) {
  const std::string scene = Write("ad-pause.json", R"({"fixedDeltaTime": 0.02, "objects": [
    {"id": "clockText", "components": [{"type": "Text"}]},
    {"id": "clock", "components": [{"type": "Timer", "text": "#clockText"}]},
    {"id": "ads", "components": [{"type": "Ads"}]}]})");
  // The close control is clicked at 360, after it starts to work at 341. The run then goes on to
  // frame 420, which leaves 60 frames to see the clock move again.
  const std::string script = Write("ad-pause-input.json", R"({"events": [
    {"frame": 41, "call": "#ads/Ads.ShowInterstitialAd"},
    {"frame": 360, "click": "#adClose"}]})");
  const RunResult r = RunSim("--scene " + scene + " --input " + script +
                             " --frames 420 --trace - --watch '#clock/Timer.currentTime'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<std::pair<long long, double>> clock;
  long long shown = 0;
  for (const auto& l : r.lines) {
    if (l["kind"] == "watch") clock.emplace_back(l["frame"], l["value"]);
    if (l["kind"] == "ads" && l["op"] == "show") shown = l["frame"];
  }
  ASSERT_EQ(shown, 41);
  // atShow ends as the last value up to the frame of the show, and atClose takes the first one
  // from the close on. A clock value is not negative, so -1 marks that none has been taken yet.
  double atShow = 0.0, atClose = -1.0;
  for (const auto& [frame, value] : clock) {
    if (frame <= 41) atShow = value;
    // A watch line is written when the value changes, so a line between the two frames is itself
    // the proof that the clock moved.
    EXPECT_FALSE(frame > 41 && frame < 360) << "the clock moved behind the ad at frame " << frame;
    if (frame >= 360 && atClose < 0.0) atClose = value;
  }
  // 41 frames are about 0.683 s, which holds 34 whole steps of 0.02 s, or 0.68.
  EXPECT_GT(atShow, 0.6);  // about 41 frames of 1/60 s in steps of 0.02 s
  EXPECT_NEAR(atClose, atShow + 0.02, 1e-5) << "on from where it stood";
  // 60 frames are one second, or 50 steps; the tolerance of 0.021 lets the count be one step off
  // either way, depending on how steps fall into frames.
  EXPECT_NEAR(clock.back().second, atShow + 1.0, 0.021) << "the 60 frames after the close";
}

// Every field of the game's data model can be watched (SDK objects, static instances, the name
// lookup, constants); a misspelled member below a field stops the run with the members there are.
TEST(Simulator, DataModelFieldsCanBeWatchedAndAMisspelledMemberStopsTheRun) {
  const std::string scene = Write("watch-all.json", R"({"objects": [
    {"id": "audio", "components": [{"type": "AudioManager", "sounds": [{"name": "Jump", "volume": 0.5}]}]},
    {"id": "ads", "components": [{"type": "Ads"}]},
    {"id": "firebase", "components": [{"type": "FireBaseSetup"}]}]})");
  const std::string watches =
      " --watch '#ads/Ads.interstitialAd' --watch '#firebase/FireBaseSetup.app'"
      " --watch '#audio/AudioManager.soundDictionary' --watch '#audio/AudioManager.instance'"
      " --watch '#audio/AudioManager.sounds[0].source'";
  // 40 frames are about 0.67 s, long enough for the interstitial, which needs half a second to
  // load, to be ready at the end.
  const RunResult r = RunSim("--scene " + scene + " --frames 40 --trace -" + watches);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Trace lines come in frame order, so a later value overwrites an earlier one and the map ends
  // with the final value of each path.
  std::map<std::string, nlohmann::json> last;
  for (const auto& l : r.lines)
    if (l["kind"] == "watch") last[l["path"]] = l["value"];
  EXPECT_EQ(last["#ads/Ads.interstitialAd"]["canShow"], true) << "loaded after half a second";
  EXPECT_EQ(last["#firebase/FireBaseSetup.app"], (nlohmann::json{{"name", "[DEFAULT]"}}));
  EXPECT_EQ(last["#audio/AudioManager.soundDictionary"]["Jump"]["volume"], 0.5);
  // A reference is printed as the path of the object it leads to, so the static instance and the
  // sound's source both read #audio.
  EXPECT_EQ(last["#audio/AudioManager.instance"], "#audio");
  EXPECT_EQ(last["#audio/AudioManager.sounds[0].source"], "#audio");

  const std::string badSet = Write("bad-member-set.json", R"({"events": [
    {"frame": 2, "set": "#audio/AudioManager.sounds[0].volumme", "value": 1}]})");
  struct Case {
    std::string args;
    std::string fragment;
  };
  // Three ways to go wrong below a field: a name the record does not have, answered with the list
  // of its members; a step below a plain number, answered with its value; and the misspelling in a
  // script's set, where the message names the frame and the event.
  const Case cases[] = {
      {"--watch '#audio/AudioManager.sounds[0].bogus'",
       "--watch #audio/AudioManager.sounds[0].bogus: sounds[0] has no member \"bogus\" (members: clip, loop, name, source, volume)"},
      {"--watch '#audio/AudioManager.sounds[0].volume.x'", "sounds[0].volume is number 0.5: it has no member \"x\""},
      {"--input " + badSet + " --frames 5", "frame 2: set \"#audio/AudioManager.sounds[0].volumme\": sounds[0] has no member"},
  };
  for (const Case& c : cases) {
    const RunResult bad = RunSim("--scene " + scene + " " + c.args);
    EXPECT_EQ(bad.exitCode, 2) << c.args << "\n" << bad.out;
    EXPECT_NE(bad.out.find(c.fragment), std::string::npos) << bad.out;
  }
}

// --seconds far beyond the frame limit is refused, not wrapped round to a run of no frame.
TEST(Simulator, AHugeSecondsIsRefused) {
  // The first two give frame counts that no 64-bit integer can hold: 1e18 seconds are already 6e19
  // frames. 2000000 seconds are 120 million frames, which fit a 32-bit integer, so there the limit
  // itself has to refuse the run.
  for (const char* seconds : {"1e300", "1e18", "2000000"}) {
    const RunResult r = RunSim("--scene " + kSample + " --seconds " + seconds);
    EXPECT_EQ(r.exitCode, 2) << seconds << "\n" << r.out;
    EXPECT_NE(r.out.find("the run is longer than"), std::string::npos) << r.out;
  }
}

// Enter in a text field is a player's input like a key: as a script event the field submits and
// its bindings run (the course's name field stores the typed name), so a recorded run that
// entered a name with Enter re-runs the same.
TEST(Simulator, ASubmitEventConfirmsTheFieldLikeEnter) {
  const std::string course = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/course.json";
  struct Case {
    const char* name;
    const char* events;
    bool stored;
  };
  // The second case drops the submit and the third drops the step that shows the panel. The name
  // must be stored only with both, so typing alone does not store it and a hidden field does not
  // take Enter.
  const Case cases[] = {
      {"typed and submitted", R"([{"frame": 1, "set": "#namePanel.active", "value": true},
                                  {"frame": 2, "set": "#nameInput/InputField.text", "value": "Ada"},
                                  {"frame": 3, "submit": "#nameInput"}])", true},
      {"typed only", R"([{"frame": 1, "set": "#namePanel.active", "value": true},
                         {"frame": 2, "set": "#nameInput/InputField.text", "value": "Ada"}])", false},
      {"submitted while the field is hidden", R"([{"frame": 2, "set": "#nameInput/InputField.text", "value": "Ada"},
                                                  {"frame": 3, "submit": "#nameInput"}])", false},
  };
  for (const Case& c : cases) {
    const fs::path prefs = fs::path(::testing::TempDir()) / "sim-submit-prefs.json";
    // All cases share one prefs file, so it is removed each time: a name stored by the first must
    // not be there for the next.
    fs::remove(prefs);
    const std::string script = Write("submit-script.json", std::string(R"({"events": )") + c.events + "}");
    const RunResult r = RunSim("--scene " + course + " --input " + script + " --frames 8 --offline --trace - --prefs " + prefs.string());
    // Submitting to a hidden field is not an error: that run also ends with 0 and just stores
    // nothing.
    ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
    bool stored = false;
    for (const auto& l : r.lines)
      if (l.value("kind", "") == "game" && l.value("event", "") == "name stored" && l.value("name", "") == "Ada") stored = true;
    EXPECT_EQ(stored, c.stored) << c.name << "\n" << r.out;
  }
  // A target that does not exist is different from a hidden one: it stops the run with exit code
  // 2.
  const std::string badSubmit = Write("bad-submit.json", R"({"events": [{"frame": 2, "submit": "#nothing"}]})");
  const RunResult bad = RunSim("--scene " + course + " --input " + badSubmit + " --frames 4 --offline");
  EXPECT_EQ(bad.exitCode, 2) << bad.out;
}
