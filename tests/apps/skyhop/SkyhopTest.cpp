// The desktop game end to end on a private Xvfb display with Mesa's software renderer: a
// screenshot of the character scene shows the sky, the floor and the character.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stb/stb_image.h>

#include "tests/support/XvfbDisplay.h"

namespace {

std::string Skyhop() { return std::string(std::getenv("SKYHOP_BIN") ? std::getenv("SKYHOP_BIN") : SKYHOP_BINARY_DIR) + "/apps/skyhop/skyhop"; }

/// Runs skyhop with the arguments; its exit code, and what it wrote to stderr.
int RunSkyhop(const std::string& arguments, std::string* errors = nullptr) {
  const std::string errorFile = (std::filesystem::temp_directory_path() / ("skyhop-test-" + std::to_string(getpid()) + ".err")).string();
  const int status = std::system((Skyhop() + " " + arguments + " 2>" + errorFile).c_str());
  if (errors) {
    std::FILE* f = std::fopen(errorFile.c_str(), "r");
    char buffer[4096] = {};
    if (f) {
      errors->assign(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, f));
      std::fclose(f);
    }
  }
  std::filesystem::remove(errorFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rgb {
  double r = 0, g = 0, b = 0;
  double Saturation() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

class SkyhopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new testsupport::XvfbDisplay("1280x720x24"); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(display_->display().empty()) << "Xvfb did not start (package xvfb)"; }

  /// The mean colour of a rect of the image (x, y from the top left).
  Rgb Mean(int x0, int y0, int x1, int y1) const {
    Rgb sum;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
        sum.r += p[0];
        sum.g += p[1];
        sum.b += p[2];
      }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return {sum.r / n, sum.g / n, sum.b / n};
  }

  static testsupport::XvfbDisplay* display_;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
};

testsupport::XvfbDisplay* SkyhopTest::display_ = nullptr;

TEST_F(SkyhopTest, TheCharacterSceneRendersSkyFloorAndCharacter) {
  const auto temp = std::filesystem::temp_directory_path();
  const std::string png = (temp / ("skyhop-shot-" + std::to_string(getpid()) + ".png")).string();
  const std::string prefs = (temp / ("skyhop-prefs-" + std::to_string(getpid()) + ".json")).string();
  std::string errors;
  ASSERT_EQ(RunSkyhop("--scene " SKYHOP_SOURCE_DIR "/assets/scenes/character.json --prefs " + prefs +
                          " --offline --size 1280x720 --screenshot " + png + " --frames 30",
                      &errors),
            0)
      << errors;
  std::filesystem::remove(prefs);
  int channels = 0;
  pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  std::filesystem::remove(png);
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 720);

  const Rgb sky = Mean(540, 10, 740, 60);          // above the horizon
  const Rgb character = Mean(620, 340, 660, 400);  // the player's body, centred ahead of the camera
  const Rgb floor = Mean(200, 620, 1080, 710);     // the floor in front of the player
  // The sky is blue.
  EXPECT_GT(sky.b - sky.r, 30.0) << sky.r << " " << sky.g << " " << sky.b;
  // The character is its orange, not the floor or the sky.
  EXPECT_GT(character.r - character.b, 50.0) << character.r << " " << character.g << " " << character.b;
  // The floor is a lit, greyish surface, darker than the sky and unlike it.
  EXPECT_LT(floor.Saturation(), 60.0);
  EXPECT_GT(floor.r + floor.g + floor.b, 300.0);
  EXPECT_GT((sky.r + sky.g + sky.b) - (floor.r + floor.g + floor.b), 30.0);
  // And the character casts a shadow on it: the floor right of its feet is darker.
  const Rgb shadow = Mean(680, 470, 720, 490);
  EXPECT_LT(shadow.r + shadow.g + shadow.b, (floor.r + floor.g + floor.b) * 0.8);
  stbi_image_free(pixels);
}

TEST_F(SkyhopTest, TheFrameLoopRunsNoFasterThanTheRunClockAsks) {
  // The sample scene's run clock asks for 60 frames/s; without a cap this loop runs several
  // times faster. A slower machine only lowers the rate, so the bound cannot fail by chance.
  const auto temp = std::filesystem::temp_directory_path();
  const std::string prefs = (temp / ("skyhop-prefs-rate-" + std::to_string(getpid()) + ".json")).string();
  const std::string out = (temp / ("skyhop-stats-" + std::to_string(getpid()) + ".json")).string();
  ASSERT_EQ(RunSkyhop("--scene " SKYHOP_SOURCE_DIR "/assets/scenes/sample.json --prefs " + prefs + " --offline --frames 60 --stats >" + out), 0);
  std::FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[2048] = {};
  const size_t n = std::fread(line, 1, sizeof(line) - 1, f);
  std::fclose(f);
  std::filesystem::remove(out);
  std::filesystem::remove(prefs);
  const std::string stats(line, n);
  const size_t at = stats.find("\"framesPerSecond\":");
  ASSERT_NE(at, std::string::npos) << stats;
  const double rate = std::stod(stats.substr(at + 18));
  EXPECT_GT(rate, 0.0);
  EXPECT_LE(rate, 61.5) << stats;
}

TEST_F(SkyhopTest, BadArgumentsAndScenesStopWithTheirReason) {
  std::string errors;
  EXPECT_EQ(RunSkyhop("--size big", &errors), 2);
  EXPECT_NE(errors.find("--size: expected WIDTHxHEIGHT"), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--screenshot x.png", &errors), 2);
  EXPECT_NE(errors.find("--frames"), std::string::npos) << errors;
  EXPECT_EQ(RunSkyhop("--scene /nonexistent/scene.json --frames 1", &errors), 2);
  EXPECT_NE(errors.find("scene.json"), std::string::npos) << errors;
}

}  // namespace
