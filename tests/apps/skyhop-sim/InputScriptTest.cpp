// The input script's reader on the device's own changes (screen size, touch screen, network):
// each good shape reads into its event and writes back as it was read; each bad one is refused
// with where and why.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/InputScript.h"
#include "apps/skyhop-sim/Replay.h"

namespace {

using nlohmann::json;
using Kind = sim::ScriptEvent::Kind;

// One good event as the script spells it, with what the reader should make of it. Every row uses
// frame 7, because the test below checks for that number.
struct GoodEvent {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  const char* event;
  Kind kind;
};

class DeviceStateEvents : public ::testing::TestWithParam<GoodEvent> {};

// A round trip: the text is parsed as JSON, read into a ScriptEvent, written back and compared as
// JSON values, so spacing and key order do not matter.
TEST_P(DeviceStateEvents, ReadAndWriteBackUnchanged) {
  const json event = json::parse(GetParam().event);
  sim::InputScript script;
  std::string error;
  // The braces build an object whose "events" is an array of one event, the shape of a whole
  // script file.
  ASSERT_TRUE(sim::ParseInputScript({{"events", {event}}}, "s.json", script, error)) << error;
  ASSERT_EQ(script.events.size(), 1u);
  EXPECT_EQ(script.events[0].kind, GetParam().kind);
  EXPECT_EQ(script.events[0].frame, 7);
  json written = sim::ScriptEventJson(script.events[0]);
  // The frame is set here by hand, so the comparison below covers only the rest of the event;
  // reading the frame is checked above.
  written["frame"] = 7;
  EXPECT_EQ(written, event);
}

// The screen rows include both ends of the accepted range, 1 and 16384; the refused shapes further
// down take 0 and 16385, one step outside each end.
INSTANTIATE_TEST_SUITE_P(Shapes, DeviceStateEvents,
                         ::testing::Values(GoodEvent{"portrait", R"({"frame": 7, "screen": [1080, 1920]})", Kind::Screen},
                                           GoodEvent{"smallest", R"({"frame": 7, "screen": [1, 1]})", Kind::Screen},
                                           GoodEvent{"largest", R"({"frame": 7, "screen": [16384, 16384]})", Kind::Screen},
                                           GoodEvent{"touch", R"({"frame": 7, "touch": true})", Kind::Touch},
                                           GoodEvent{"offline", R"({"frame": 7, "online": false})", Kind::Online},
                                           GoodEvent{"online", R"({"frame": 7, "online": true})", Kind::Online}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case needs only a part of the message. The first one spells it out from the file name to
// the allowed range, and the others start at the path and stop once the reason is clear.
TEST(DeviceStateEvents, BadShapesAreRefusedWithWhereAndWhy) {
  const struct {
    const char* event;
    const char* error;
  } cases[] = {
      {R"({"frame": 2, "screen": [1080]})", "s.json: at /events/1/screen: expected [width, height] in pixels, 1 to 16384 each"},
      {R"({"frame": 2, "screen": [0, 720]})", "at /events/1/screen: expected [width, height]"},
      {R"({"frame": 2, "screen": [1280, 16385]})", "at /events/1/screen: expected [width, height]"},
      {R"({"frame": 2, "screen": [1280.5, 720]})", "at /events/1/screen: expected [width, height]"},
      {R"({"frame": 2, "screen": "1280x720"})", "at /events/1/screen: expected [width, height]"},
      {R"({"frame": 2, "touch": 1})", "at /events/1/touch: expected true or false, found number 1"},
      {R"({"frame": 2, "online": "no"})", "at /events/1/online: expected true or false"},
      {R"({"frame": 2, "online": false, "touch": true})", "at /events/1: an event has exactly one of"},
      {R"({"frame": 2, "screen": [800, 600], "key": "space", "down": true})", "at /events/1: an event has exactly one of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    // A good event goes first, so the bad one has index 1 and the expected path reads /events/1.
    // An error that named the wrong event would not match.
    const json root = {{"events", {json::parse(R"({"frame": 1, "touch": true})"), json::parse(c.event)}}};
    sim::InputScript script;
    std::string error;
    EXPECT_FALSE(sim::ParseInputScript(root, "s.json", script, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
