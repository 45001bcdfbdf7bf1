/*
 * Checks how sound files in a folder become clips and get played. Real WAV and Ogg files are
 * written to a temporary folder, and the clip library decodes one when it is first asked for,
 * mixes it to mono and keeps it. Names that it refuses or cannot read give no clip and one
 * warning. The last cases go through a whole scene with a backend that only records, and through
 * the rule that finds the audio folder from a scene's path.
 */
#include "engine/audio/AudioFile.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "engine/audio/AudioClipLibrary.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

class AudioFileTest : public ::testing::Test {
 protected:
  AudioFileTest() {
    Log::SetStderr(false);
    // The process id in the name keeps test programs running at the same time out of each other's
    // folders, which matters because the destructor deletes the whole folder.
    folder_ = std::filesystem::temp_directory_path() / ("skyhop-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "steps");
    clips_.SetFolder(folder_.string());
  }
  ~AudioFileTest() override {
    std::filesystem::remove_all(folder_);
    Log::SetStderr(true);
  }

  /// A stereo file of `frames` frames: left +0.5, right -0.1 (mono average 0.2).
  void Write(const std::string& name, int format, int frames, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open((folder_ / name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // A frame holds one sample per channel, so the buffer needs two floats per frame, interleaved
    // left then right, while the write call below counts frames.
    std::vector<float> data(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      data[static_cast<std::size_t>(i) * 2] = 0.5f;
      data[static_cast<std::size_t>(i) * 2 + 1] = -0.1f;
    }
    sf_writef_float(f, data.data(), frames);
    // Closing finishes the file, header included, so it has to happen before the library reads it.
    sf_close(f);
  }

  std::filesystem::path folder_;
  AudioClipLibrary clips_;
  MemoryLog log_;
};

TEST_F(AudioFileTest, WavAndOggFilesInTheAudioFolderBecomeMonoClipsOnFirstUse) {
  Write("coin.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 44100);
  Write("steps/gravel.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 24000, 48000);
  // Find only looks among the clips already held, whereas Get loads a missing one.
  EXPECT_EQ(clips_.Find("coin.wav"), nullptr);  // not decoded before it is asked for

  const AudioClipPtr coin = clips_.Get("coin.wav");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name, "coin.wav");
  EXPECT_EQ(coin->sampleRate, 44100);
  // 22050 frames at 44100 per second last 0.5 s. The count is per channel, so mixing to mono must
  // not change the length.
  EXPECT_FLOAT_EQ(coin->duration, 0.5f);
  EXPECT_NEAR(coin->samples[1000], 0.2f, 1e-3f);
  // The same pointer comes back, so the clip is shared and not decoded again.
  EXPECT_EQ(clips_.Get("coin.wav"), coin);  // decoded once

  const AudioClipPtr gravel = clips_.Get("steps/gravel.ogg");
  ASSERT_NE(gravel, nullptr);
  EXPECT_NEAR(gravel->duration, 0.5f, 0.01f);
  EXPECT_NEAR(gravel->samples[12000], 0.2f, 0.02f);  // lossy, but close
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioFileTest, PathsOutsideTheFolderAndUnreadableFilesWarnOnceAndGiveNoClip) {
  // This file and the inner folder really exist, so "inner/../coin.wav" leads to a readable file.
  // It must be refused for the way the path is written, not because nothing is found.
  Write("coin.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100, 44100);
  std::filesystem::create_directories(folder_ / "inner");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"../coin.wav", "may not leave the audio folder"},
      {"inner/../coin.wav", "may not leave the audio folder"},
      {"/etc/coin.wav", "not an absolute path"},
      {"inner\\coin.wav", "with '/'"},
      {"missing.ogg", "cannot read"},
  };
  for (const auto& c : cases) {
    log_.Clear();
    EXPECT_EQ(clips_.Get(c.name), nullptr) << c.name;
    // The second request must fail just as the first did, but without adding a line to the log.
    EXPECT_EQ(clips_.Get(c.name), nullptr) << c.name;
    ASSERT_EQ(log_.lines().size(), 1u) << c.name;
    EXPECT_NE(log_.lines()[0].text.find(c.reason), std::string::npos) << log_.lines()[0].text;
  }
  // Not a file name at all: simply not there, no warning (the caller says what is missing).
  log_.Clear();
  EXPECT_EQ(clips_.Get("Coin"), nullptr);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AudioFileTest, ASceneNamesAFileAsAClipAndItPlaysForTheFilesLength) {
  Write("coin.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 22050);
  RegisterAudioTypes();
  NullAudioBackend backend;
  Scene scene;
  // The sources play through the system installed in the scene, so it is put in place before they
  // are loaded and stepped.
  AudioSystem::Install(scene, backend, clips_);
  const LoadResult r = SceneLoader::LoadText(scene, R"({"objects": [
    {"id": "coin", "components": [{"type": "AudioSource", "clip": "coin.wav"}]},
    {"id": "gone", "name": "Gone", "components": [{"type": "AudioSource", "clip": "missing.wav"}]}]})", "coins.json");
  ASSERT_TRUE(r.ok) << r.error;
  scene.Step(0.1f);
  AudioSource* coin = scene.FindById("coin")->GetComponent<AudioSource>();
  coin->Play();
  ASSERT_EQ(backend.records().size(), 1u);
  EXPECT_EQ(backend.records()[0].clip, "coin.wav");
  // The clip lasts 11025 / 22050 = 0.5 s. Play came after the first step, so 0.3 s have passed
  // here and 0.6 s after the next step, which is past the end.
  scene.Step(0.3f);
  EXPECT_TRUE(coin->isPlaying());
  scene.Step(0.3f);
  EXPECT_FALSE(coin->isPlaying()) << "half a second long";
  // The missing file is named once by the library and once by the source that wanted it.
  EXPECT_EQ(log_.Count(LogLevel::Warning), 2);
  EXPECT_TRUE(log_.Contains("missing.wav"));
}

TEST(AudioFolderTest, AScenesAudioFolderSitsBesideItsScenesFolder) {
  EXPECT_EQ(AudioClipLibrary::FolderForScene("assets/scenes/rules.json"), "assets/audio");
  EXPECT_EQ(AudioClipLibrary::FolderForScene("/games/sky/scenes/a.json"), "/games/sky/audio");
  // The scene's own folder is not called "scenes", so there is no neighbouring audio folder to
  // derive and the default is used.
  EXPECT_EQ(AudioClipLibrary::FolderForScene("/tmp/a.json"), AudioClipLibrary::kDefaultFolder);
}

}  // namespace
}  // namespace sky
