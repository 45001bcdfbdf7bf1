// The recording file: what is written reads back the same, and a file that is not exactly a
// recording (wrong shape, truncated, or damaged at any byte) is refused with a reason.
#include <gtest/gtest.h>

#include "engine/replay/Recording.h"
#include "engine/replay/RunRecorder.h"

namespace skytest {
namespace {

using nlohmann::json;

// The recording the tests below start from. The refusal cases rely on its shape: four events at
// frames 1, 1, 30 and 31 in a run of 40 frames. The two on frame 1 show that events may share a
// frame. Its strings hold no spaces, because a test searches the written text for one.
sky::Recording SmallRun() {
  sky::RecordingHeader header;
  header.build = "build-a";
  header.sceneHash = sky::SceneFileHash("{\"objects\": []}");
  header.seed = 7;
  // 1/60 has no exact binary form, so it comes back equal only if enough digits are written. The
  // time and the stick values below ask the same of floats.
  header.frameTime = 1.0 / 60.0;
  header.prefs = {{"version", 1}, {"entries", {{"PlayerName", {{"type", "string"}, {"value", "ana"}}}}}};
  header.time = 12.3456789f;
  sky::RunRecorder recorder(header);
  recorder.Record(1, sky::RunRecorder::KeyEvent("leftShift", true));
  recorder.Record(1, sky::RunRecorder::ControlEvent("gamepad", "leftStick", {0.1f, 0.97f}));
  recorder.Record(30, sky::RunRecorder::PointerEvent(0, "began", 100.5f, 20.25f));
  recorder.Record(31, {{"click", "#nameConfirm"}});
  return recorder.Snapshot(40);
}

TEST(Recording, ReadsBackExactlyWhatWasWritten) {
  const sky::Recording written = SmallRun();
  sky::Recording read;
  std::string error;
  ASSERT_TRUE(sky::ReadRecording(sky::WriteRecording(written), read, error)) << error;
  EXPECT_EQ(read.header.build, "build-a");
  EXPECT_EQ(read.header.sceneHash, written.header.sceneHash);
  EXPECT_EQ(read.header.seed, 7u);
  EXPECT_EQ(read.header.frameTime, 1.0 / 60.0);  // bit for bit
  EXPECT_EQ(read.header.prefs, written.header.prefs);
  ASSERT_TRUE(read.header.time);
  EXPECT_EQ(*read.header.time, 12.3456789f);
  EXPECT_EQ(read.frames, 40);
  EXPECT_EQ(read.events, written.events);
  EXPECT_EQ(read.events[2], json::parse(R"({"frame":30,"pointer":{"id":0,"phase":"began","pos":[100.5,20.25]}})"));
  // One line, as compact as JSON gets; a run on the simulator's own screen does not name it.
  const std::string text = sky::WriteRecording(written);
  // The first newline is also the last character, so the text is a single line that ends in one.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find("screen"), std::string::npos);
  EXPECT_FALSE(read.header.screen);
  EXPECT_EQ(text.find("touch"), std::string::npos);
  EXPECT_EQ(text.find("online"), std::string::npos);
  // A flag left out of the text reads back as its default, here true.
  EXPECT_TRUE(read.header.online);
}

TEST(Recording, AWindowsScreenTouchAndNetworkReadBack) {
  sky::Recording written = SmallRun();
  // These three values differ from the ones the writer leaves out, so they must be in the text to
  // read back.
  written.header.screen = std::array<int, 2>{1280, 720};
  written.header.touchScreen = true;
  written.header.online = false;
  sky::Recording read;
  std::string error;
  ASSERT_TRUE(sky::ReadRecording(sky::WriteRecording(written), read, error)) << error;
  ASSERT_TRUE(read.header.screen);
  EXPECT_EQ(*read.header.screen, (std::array<int, 2>{1280, 720}));
  EXPECT_TRUE(read.header.touchScreen);
  EXPECT_FALSE(read.header.online);
}

/// A recording rewritten with `change` and its check made to fit again: the reader's rules
/// beyond the check.
std::string Rechecked(const std::function<void(json&)>& change) {
  // The old check wouldn't fit the changed content, and the reader would refuse the file for that
  // alone. So it is taken out first and the edited content is hashed anew.
  json root = json::parse(sky::WriteRecording(SmallRun()));
  root.erase("check");
  change(root);
  std::string body = root.dump();
  // Drops the closing brace so that the check can follow as the last member: {"a":1} becomes
  // {"a":1,"check":"..."}. The hash covers the whole dump, brace included, not this shortened
  // body.
  body.pop_back();
  return body + ",\"check\":\"" + sky::SceneFileHash(root.dump()) + "\"}";
}

struct Refusal {
  const char* name;
  std::function<void(json&)> change;
  // JSON pointer to the value at fault. The test looks for it between "at " and ":", so /events/0
  // doesn't match a message about /events/0/frame.
  const char* where;
};

TEST(Recording, RefusesWhatIsNotARecording) {
  // Each edit breaks one rule. Moving event 1 to frame 35 puts it after event 2 at frame 30, and
  // the later entry is the one named; event 3 at frame 41 lies past the 40 frames.
  const Refusal cases[] = {
      {"unknown_format", [](json& r) { r["recording"]["format"] = 2; }, "/recording/format"},
      {"no_build", [](json& r) { r["recording"].erase("build"); }, "/recording/build"},
      {"negative_seed", [](json& r) { r["recording"]["seed"] = -1; }, "/recording/seed"},
      {"zero_frame_time", [](json& r) { r["recording"]["dt"] = 0; }, "/recording/dt"},
      {"prefs_not_an_object", [](json& r) { r["recording"]["prefs"] = "x"; }, "/recording/prefs"},
      {"screen_of_one_side", [](json& r) { r["recording"]["screen"] = {640}; }, "/recording/screen"},
      {"screen_of_no_pixels", [](json& r) { r["recording"]["screen"] = {0, 360}; }, "/recording/screen"},
      {"screen_beyond_any_display", [](json& r) { r["recording"]["screen"] = {640, 1 << 20}; }, "/recording/screen"},
      {"touch_not_a_flag", [](json& r) { r["recording"]["touch"] = 1; }, "/recording/touch"},
      {"online_not_a_flag", [](json& r) { r["recording"]["online"] = "no"; }, "/recording/online"},
      {"screen_in_fractions", [](json& r) { r["recording"]["screen"] = {640.5, 360}; }, "/recording/screen"},
      {"no_frames", [](json& r) { r.erase("frames"); }, "/frames"},
      {"endless", [](json& r) { r["frames"] = sky::kMaxRecordingFrames + 1; }, "/frames"},
      {"event_after_the_end", [](json& r) { r["events"][3]["frame"] = 41; }, "/events/3/frame"},
      {"events_out_of_order", [](json& r) { r["events"][1]["frame"] = 35; }, "/events/2/frame"},
      {"event_without_frame", [](json& r) { r["events"][0].erase("frame"); }, "/events/0"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    sky::Recording out;
    std::string error;
    EXPECT_FALSE(sky::ReadRecording(Rechecked(c.change), out, error));
    EXPECT_NE(error.find(std::string("at ") + c.where + ":"), std::string::npos) << error;
  }
}

TEST(Recording, RefusesEveryTruncationAndEveryDamagedByte) {
  const std::string text = sky::WriteRecording(SmallRun());
  sky::Recording out;
  std::string error;
  // Without the final newline, every shorter prefix.
  for (size_t length = 0; length + 1 < text.size(); ++length)
    EXPECT_FALSE(sky::ReadRecording(text.substr(0, length), out, error)) << "truncated to " << length;
  // A changed byte can leave well-formed JSON, such as a seed of 7 turned into 9, which the check
  // has to catch. The final newline is left alone, as in the truncations.
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    for (char replacement : {'0', '9', '"', '}', 'x'}) {
      if (text[at] == replacement) continue;
      std::string damaged = text;
      damaged[at] = replacement;
      EXPECT_FALSE(sky::ReadRecording(damaged, out, error)) << "byte " << at << " became " << replacement;
    }
  }
}

TEST(Recording, RefusesDeepNestingAndOversizedFiles) {
  sky::Recording out;
  std::string error;
  // The brackets never close, so this isn't JSON anyway; the word "nested" shows that the depth
  // limit stopped the reader before the end of the text did.
  EXPECT_FALSE(sky::ReadRecording(std::string(100000, '['), out, error));
  EXPECT_NE(error.find("nested"), std::string::npos) << error;
  EXPECT_FALSE(sky::ReadRecording(std::string(sky::kMaxRecordingBytes + 1, ' '), out, error));
}

TEST(Recording, MismatchNamesTheBuildOrTheScene) {
  const sky::RecordingHeader header = SmallRun().header;
  // An empty result means the recording fits. Otherwise the message names the build that made the
  // recording, build-a, not the one it is compared with.
  EXPECT_EQ(sky::RecordingMismatch(header, "build-a", header.sceneHash), "");
  EXPECT_NE(sky::RecordingMismatch(header, "build-b", header.sceneHash).find("build \"build-a\""), std::string::npos);
  EXPECT_NE(sky::RecordingMismatch(header, "build-a", sky::SceneFileHash("other")).find("another scene"), std::string::npos);
}

}  // namespace
}  // namespace skytest
