// skyhop-sim --check: clean on every shipped scene, one line per mistake on a scene made of
// mistakes, and 2 for a file that does not load.
#include <algorithm>
#include <filesystem>

#include "tests/apps/skyhop-sim/RunSim.h"

namespace {

using simtest::RunSim;
using simtest::Source;

// How long each shipped scene's own script runs (the README's commands).
struct ShippedScene {
  // The scene's file name without ".json", compared with the stem of each file in the folder.
  const char* scene;
  const char* script;  ///< "" = none
  // Kept as text because it goes straight into the command line.
  const char* seconds;
};
const ShippedScene kShipped[] = {
    {"sample", "sample-input", "5"},       {"rules", "rules-input", "40"}, {"character", "character-input", "20"},
    {"props", "", "10"},                   {"template-course", "template-course-input", "10"},
};

// Walks the scenes folder rather than the table, so a newly added scene is checked without an
// entry here; it then runs with no script and the simulator's own default length.
TEST(SceneCheck, EveryShippedSceneIsClean) {
  size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Source("assets/scenes"))) {
    const std::string name = entry.path().stem().string();
    // Input scripts lie in the same folder as the scenes and are told apart only by this ending,
    // so a script named otherwise would be checked as a scene.
    if (name.ends_with("-input")) continue;
    const auto* shipped = std::find_if(std::begin(kShipped), std::end(kShipped),
                                       [&](const ShippedScene& s) { return name == s.scene; });
    std::string args = "--check --scene " + entry.path().string();
    if (shipped != std::end(kShipped)) {
      // Tests the first character: an empty script name adds no --input.
      if (*shipped->script) args += " --input " + Source(std::string("assets/scenes/") + shipped->script + ".json");
      args += std::string(" --seconds ") + shipped->seconds;
    }
    const auto r = RunSim(args, true);
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
    ++checked;
  }
  // Keeps the test from passing on an empty or nearly empty folder, where the loop would have
  // checked little or nothing.
  EXPECT_GE(checked, 5u);
}

// Checks one scene that holds all the mistakes at once. Exit code 1 means the files loaded but
// problems were found, as against 0 for a clean scene and 2 for a file that does not load.
TEST(SceneCheck, EachMistakeIsNamedWithItsObjectFieldAndFix) {
  // A saved run on level 9, beyond the course's levels 0 to 1, gives the --prefs problem expected
  // below.
  const std::string prefs = simtest::WriteTemp(
      "check-prefs.json", R"({"version": 1, "entries": {"LevelPreviousGame": {"type": "int", "value": 9}}})");
  const auto r = RunSim("--check --scene " + Source("tests/apps/skyhop-sim/check-mistakes.json") + " --input " +
                            Source("tests/apps/skyhop-sim/check-mistakes-input.json") + " --prefs " + prefs,
                        true);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Where each problem is reported, and a part of its message.
  const std::pair<const char*, const char*> expected[] = {
      {"#runner/PlayerLevelBehaviour.endGameUI:", "is not set"},
      {"#board/Leaderboard.names:", "is empty"},
      {"#farMarker/LevelEnd.level:", "is 5, outside 1 to 1"},
      {"#untaggedMarker.tag:", "set \"tag\": \"LevelEnd\""},
      {"#triggerMarker/BoxCollider.isTrigger:", "sits on a trigger collider"},
      {"#runner/PlayerLevelBehaviour.levelPlayer:", "is 4, but the course has levels 0 to 1"},
      {"--prefs LevelPreviousGame:", "the saved run is on level 9"},
      {"#spikes.tag:", "set \"tag\": \"Enemy\""},
      {"#music/AudioSource.clip:", "\"NoSuchClip\", which does not exist"},
      {"#runner/CapsuleController.center:", "starts inside #floor"},
      {"#board/Leaderboard.PublicKey:", "no public key"},
      {"--input frame 900 click \"#levelText\": comes after the run's last frame (600)", "--frames 900"},
      {"--input frame 5 click \"#noSuchButton\":", "names no object"},
      {"--input frame 6 call \"#clock/Timer.NoSuchOperation\":", "no operation \"NoSuchOperation\""},
      {"--input frame 7 set \"#runner/ScriptedMover.velocity\":", "has no ScriptedMover"},
  };
  // Splits the report so that place, message and fix have to be found on the same line; searching
  // the whole text could match pieces of different problems.
  std::istringstream lines(r.out);
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  for (const auto& [where, what] : expected) {
    // The ": " in front ties the place to the start of a field in the line. The order of the lines
    // is free, and problems beyond the expected ones do not fail the test.
    const auto hit = std::find_if(out.begin(), out.end(), [&](const std::string& l) {
      return l.find(std::string(": ") + where) != std::string::npos && l.find(what) != std::string::npos &&
             l.find(". Fix: ") != std::string::npos;
    });
    EXPECT_NE(hit, out.end()) << where << " ... " << what << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("problems"), std::string::npos);
}

// Covers both kinds of file: a scene cut off in the middle of its JSON, and a script that is valid
// JSON but whose event has a frame and no action.
TEST(SceneCheck, AFileThatDoesNotLoadExitsTwo) {
  const std::string broken = simtest::WriteTemp("check-broken.json", R"({"objects": [{"id": )");
  const auto bad = RunSim("--check --scene " + broken, true);
  EXPECT_EQ(bad.exitCode, 2);
  // Load errors are looked for on stderr, while the problems a check finds are read from stdout.
  EXPECT_NE(bad.err.find("JSON syntax error"), std::string::npos) << bad.err;
  const std::string badScript = simtest::WriteTemp("check-bad-script.json", R"({"events": [{"frame": 0}]})");
  // The scene here is a shipped one that loads, so the exit code 2 comes from the script.
  EXPECT_EQ(RunSim("--check --scene " + Source("assets/scenes/sample.json") + " --input " + badScript, true).exitCode, 2);
}

}  // namespace
