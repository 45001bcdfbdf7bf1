// The bot's route file: every step form reads back as written, and a bad step is refused with
// where it is and why.
#include "apps/course-bot/Route.h"

#include <gtest/gtest.h>

namespace bot {
namespace {

// One route holds the step forms side by side, so a parser change that drops or mixes up a field
// shows here. The finish list is parsed into the same kind of steps as a level.
TEST(RouteTest, EveryStepFormReadsBack) {
  const auto root = nlohmann::json::parse(R"({"levels": [[
      {"go": [1, 2]},
      {"go": [0, 0], "on": "#ferry", "arrive": true, "jumpAtZ": 1.5, "jumpOn": "#slab"},
      {"wait": [{"path": "#p.position", "axis": 1, "below": -1.2, "falling": true}, {"path": "#q.position", "axis": 2, "above": 3}]},
      {"fallTo": [-6, 25]}, {"key": "leftCtrl", "down": true}, {"button": "rightStickPress"}, {"click": "#skip"}]],
    "finish": [{"waitActive": "#namePanel"}, {"type": "#nameInput", "text": "bot"}, {"idle": 20}]})");
  Route route;
  std::string error;
  ASSERT_TRUE(ParseRoute(root, "r.json", route, error)) << error;
  // The size checks are ASSERTs because the lines after them index into the vectors; a short list
  // must end the test before an element past the end is read.
  ASSERT_EQ(route.levels.size(), 1u);
  const auto& steps = route.levels[0];
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].kind, Step::Kind::Go);
  EXPECT_EQ(steps[0].x, 1.0);
  // Options left out of a step must read as false, so the first step, which gives only its point,
  // is checked as well as the second, which sets them.
  EXPECT_FALSE(steps[0].arrive);
  EXPECT_FALSE(steps[0].jumpAtZ);
  EXPECT_EQ(steps[1].on, "#ferry");
  EXPECT_EQ(steps[1].jumpOn, "#slab");
  EXPECT_EQ(steps[1].jumpAtZ, 1.5);
  EXPECT_TRUE(steps[1].arrive);
  ASSERT_EQ(steps[2].conditions.size(), 2u);
  EXPECT_EQ(steps[2].conditions[0].below, -1.2);
  EXPECT_TRUE(steps[2].conditions[0].falling);
  // This condition gives only "above", so its other bound must stay unset.
  EXPECT_FALSE(steps[2].conditions[1].below);
  EXPECT_EQ(steps[2].conditions[1].above, 3.0);
  EXPECT_EQ(steps[3].kind, Step::Kind::FallTo);
  EXPECT_TRUE(steps[4].down);
  // A button's name and a clicked object's path both land in target.
  EXPECT_EQ(steps[5].target, "rightStickPress");
  EXPECT_EQ(steps[6].target, "#skip");
  ASSERT_EQ(route.finish.size(), 3u);
  EXPECT_EQ(route.finish[1].text, "bot");
  EXPECT_EQ(route.finish[2].frames, 20);
}

TEST(RouteTest, ABadStepIsRefusedWithItsPlaceAndReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Places count from 0: in the fourth case the empty first level is accepted, and the bad step is
  // the first of the second level, hence /levels/1/0.
  const Case cases[] = {
      {R"({"levels": {}})", "r.json: at /: expected {\"levels\""},
      {R"({"levels": [[{"go": [1]}]]})", "r.json: at /levels/0/0: \"go\" is [x, z]"},
      {R"({"levels": [[{"go": [1, "2"]}]]})", "r.json: at /levels/0/0: expected a number"},
      {R"({"levels": [[], [{"wait": []}]]})", "r.json: at /levels/1/0: \"wait\" is a list of conditions"},
      {R"({"levels": [[{"wait": [{"path": "#p.position", "axis": 3}]}]]})", "r.json: at /levels/0/0: a condition is"},
      {R"({"levels": [[{"key": "space"}]]})", "r.json: at /levels/0/0: a key step needs \"down\""},
      {R"({"levels": [[{"jump": true}]]})", "r.json: at /levels/0/0: unknown step"},
      {R"({"levels": [], "finish": [{"idle": -1}]})", "r.json: at /finish/0: \"idle\" is a number of frames"},
      {R"({"levels": [], "finish": [{"type": "#nameInput"}]})", "r.json: at /finish/0: missing \"text\""},
  };
  for (const Case& c : cases) {
    Route route;
    std::string error;
    // The JSON parser throws on malformed text, so each case must be valid JSON that only the
    // route's rules refuse.
    EXPECT_FALSE(ParseRoute(nlohmann::json::parse(c.text), "r.json", route, error)) << c.text;
    // rfind from position 0 gives 0 only when the message begins with the expected text, so a case
    // may leave out the message's end.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
  }
}

}  // namespace
}  // namespace bot
