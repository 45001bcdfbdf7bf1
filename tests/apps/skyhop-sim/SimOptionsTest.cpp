// skyhop-sim's command line as a newcomer meets it: --help, and the arguments refused at start.
#include "tests/apps/skyhop-sim/RunSim.h"

namespace {

using simtest::RunSim;
using simtest::Source;

TEST(SimOptions, HelpPrintsTheWholeOptionTableToStdoutAndExitsZero) {
  const auto r = RunSim("--help", true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // The newline and two spaces in front of each option pin it to the start of a table row, so a
  // mention inside another option's description does not count.
  for (const char* option : {"--scene FILE", "--input FILE", "--frames N", "--seconds S", "--dt S", "--prefs FILE",
                             "--leaderboard FILE", "--leaderboard-url URL", "--settings FILE", "--device-secret FILE",
                             "--offline", "--trace FILE|-", "--watch PATH", "--every N", "--seed N", "--check",
                             "--list-types [TYPE]", "--help"})
    EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos) << option;
}

TEST(SimOptions, MistakesAreRefusedAtStartWithExitTwoAndOneLine) {
  // The cases start from a scene that exists, so the refusal comes from the mistake that follows
  // and not from the scene path.
  const std::string sample = Source("assets/scenes/sample.json");
  // Pairs of command line and the text its refusal must contain. The order of arguments counts:
  // --every before its --watch is refused for its place, and --every 0 after the --watch for its
  // value.
  const std::pair<std::string, std::string> cases[] = {
      {"--scene " + sample + " --scene " + Source("assets/scenes/rules.json"), "--scene is given twice"},
      {"--scene " + sample + " --prefs /no/such/folder/prefs.json", "--prefs /no/such/folder/prefs.json: the folder"},
      {"--scene " + sample + " --leaderboard /no/such/folder/board.json", "--leaderboard /no/such/folder/board.json: the folder"},
      {"--scene " + sample + " --every 5 --watch '#clock.position'", "--every N goes after the --watch PATH"},
      {"--scene " + sample + " --watch '#clock.position' --every 0", "--every needs a whole number of frames"},
  };
  for (const auto& [args, fragment] : cases) {
    const auto r = RunSim(args, true);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_NE(r.err.find(fragment), std::string::npos) << args << "\n" << r.err;
    // One newline in all means the message is a single finished line, with no usage table after
    // it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
